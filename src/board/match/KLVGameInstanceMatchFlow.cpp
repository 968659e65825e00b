// The course of a networked match around the play itself: the two players'
// programs finding and connecting to each other, the ready exchange and the
// start report, the client's reports to the referee, the level end and the
// level change the referee runs, and the wait for connection confirmations.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>

#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQLog.h"
#include "lobby/service/KLVGameRoom.h"
#include "net/ZQ2PacketProcessor.h"

namespace {

constexpr int32_t kUnreliable = KLVLobbyCallback::kUnreliable;
constexpr int32_t kReliable = KLVLobbyCallback::kReliable;
constexpr int32_t kOrdered = KLVLobbyCallback::kOrdered;

constexpr float kDetailsInterval = 5000.0f;   // ms between requests for the peer's details
constexpr float kHostPingInterval = 250.0f;   // ms between the host's out-of-band pings
constexpr float kStartupPingInterval = 500.0f;
constexpr float kSettleTime = 3000.0f;        // ms both ready before the start report
constexpr float kScoreReportInterval = 250.0f;
constexpr float kPlayPingInterval = 5000.0f;
constexpr int32_t kGameInitClient = 0x7FFFFFFF;  // the room's own program reporting to itself

// A ping as the serve rule reads it: none measured counts as 0.
float PingOf(const KLVPlayer* player)
{
    return player && player->ping > 0 ? float(player->ping) : 0.0f;
}

bool DetailsMissing(const KLVPlayer* player)
{
    return (player->status & ZQLobbyPlayer::kDetailsRequested) || player->address == 0 || player->port == 0;
}

}  // namespace

bool KLVGameInstance::IsLocallyDriven(const KLVPlayer* player)
{
    return player && player->control &&
           (player->control->kind == KLVPlayerControl::kLocal || player->control->kind == KLVPlayerControl::kComputer);
}

float KLVGameInstance::NetworkServeWait() const
{
    return std::max(500.0f, 3.0f * std::max(PingOf(PlayerOf(0)), PingOf(PlayerOf(1))));
}

// ---------------------------------------------------------------- start-up

void KLVGameInstance::UpdateStarting(float elapsedMs)
{
    if (connectStep == 7 || !hostPlayer || !opponentPlayer)
        return;
    KLVLobbyCallback* room = Lobby();
    ZQ2::PacketProcessor* packets = room ? room->Packets() : nullptr;
    if (!packets)
        return;
    // The joining side is the opponent's program, the hosting side the
    // host's; the peer is the player driven over the network. A referee or
    // spectator without a player of its own has nothing to connect.
    KLVPlayer* peer = nullptr;
    bool joining = false;
    if (IsLocallyDriven(opponentPlayer) && hostPlayer->HasNetworkControl()) {
        peer = hostPlayer;
        joining = true;
    } else if (IsLocallyDriven(hostPlayer) && opponentPlayer->HasNetworkControl()) {
        peer = opponentPlayer;
    } else {
        return;
    }

    if (DetailsMissing(peer)) {
        if (connectStep != 1) {
            connectStep = 1;
            connectTime = kDetailsInterval;
        }
        if (connectTime >= kDetailsInterval) {
            room->RequestPlayerUpdate(peer->id, 0);
            connectTime = 0.0f;
        } else {
            connectTime += elapsedMs;
        }
        return;
    }

    if (!joining)
        packets->acceptsConnections = true;
    if (packets->IsConnected(peer->clientIndex)) {
        UpdateConnected(peer, elapsedMs);
        return;
    }

    if (!joining) {
        // The joining side makes the connection; the host keeps knocking on
        // the peer's address so that a router between them lets it through.
        connectStep = 4;
        const float before = connectTime;
        connectTime += elapsedMs;
        if (std::floor(connectTime / kHostPingInterval) > std::floor(before / kHostPingInterval))
            room->SendPing(peer, true);
        return;
    }

    connectStep = 3;
    connectTime += elapsedMs;
    // While a connection attempt is under way its slot is busy.
    if (peer->clientIndex != ZQLobbyPlayer::kNoClient && packets->GetState(peer->clientIndex) != ZQ2::ConnFree)
        return;
    if (packets->GetAddress(room->serverLink) == peer->address && packets->GetPort(room->serverLink) == peer->port) {
        // The host is the room's own program: its link is already there,
        // and a second connection to the same address would replace it.
        peer->clientIndex = room->serverLink;
        return;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (peer->localAddress != 0) {
        target.sin_addr.s_addr = peer->localAddress;
        target.sin_port = peer->localPort != 0 ? peer->localPort : peer->port;
    } else {
        target.sin_addr.s_addr = peer->address;
        target.sin_port = peer->port;
    }
    peer->clientIndex = packets->Connect(target);
    // The next attempt, once this one failed, goes to the public address.
    peer->localAddress = 0;
    room->FindLocalPlayer(peer->id, ntohs(peer->localPort != 0 ? peer->localPort : peer->port));
}

void KLVGameInstance::UpdateConnected(KLVPlayer* peer, float elapsedMs)
{
    KLVLobbyCallback* room = Lobby();
    room->Packets()->acceptsConnections = true;
    if (boardsetLoaded && !readySent) {
        const auto ready = EncodeGameMessage(uint32_t(gameId), KLVReadyMsg{});
        // Tried again next frame when the message could not be queued.
        if (room->Send(peer->clientIndex, kReliable, ready.data(), int32_t(ready.size())))
            readySent = 1;
    }
    PingEvery(peer, orders[0].pingTime, kStartupPingInterval, elapsedMs);
    if (!boardsetLoaded || !peerReady) {
        connectStep = 5;
        connectTime += elapsedMs;
        return;
    }
    if (connectStep != 6) {
        connectStep = 6;
        connectTime = 0.0f;
        AddSubscriber(peer->clientIndex, 0);
        return;
    }
    connectTime += elapsedMs;
    if (connectTime < kSettleTime)
        return;
    const uint32_t opponentId = opponentPlayer->id, hostId = hostPlayer->id;
    if (room->mode == KLVLobbyCallback::kClient) {
        const auto init = KLVGameInitMsg{opponentId, hostId, uint32_t(gameId)}.Encode();
        room->Send(room->serverLink, kOrdered, init.data(), int32_t(init.size()));
    } else {
        room->OnGameInit(kGameInitClient, opponentId, hostId, uint32_t(gameId));
    }
    connectStep = 7;
}

// ---------------------------------------------------------------- playing

void KLVGameInstance::RunClientDuties(uint32_t c, float elapsedMs)
{
    KLVPlayer* player = colourPlayers[c];
    if (!IsLocallyDriven(player))
        return;
    if (scoreReportTime <= kScoreReportInterval) {
        scoreReportTime += elapsedMs;
        return;
    }
    const uint32_t* row = ownedBalls[IsHostRow(player) ? 0 : 1];
    KLVServerUpdateMsg m;
    m.playerId = player->id;
    m.idleTime = idleTime[c];
    m.redBalls = std::min(row[0], 255u);
    m.blueBalls = std::min(row[1], 255u);
    SendToRoom(kUnreliable, EncodeGameMessage(uint32_t(gameId), m));
    scoreReportTime = 0.0f;
}

void KLVGameInstance::PingRemotePlayer(uint32_t c, float elapsedMs)
{
    PingEvery(colourPlayers[c], orders[c].pingTime, kPlayPingInterval, elapsedMs);
}

void KLVGameInstance::PingEvery(KLVPlayer* player, float& sincePing, float interval, float elapsedMs)
{
    if (sincePing > interval) {
        if (KLVLobbyCallback* room = Lobby())
            room->SendPing(player, false);
        sincePing = 0.0f;
    } else {
        sincePing += elapsedMs;
    }
}

void KLVGameInstance::ReportLevelEnd()
{
    if (levelEndSent)
        return;
    for (uint32_t c = 0; c < 2; ++c) {
        KLVPlayer* player = colourPlayers[c];
        if (!player || player->HasNetworkControl())
            continue;
        if (isReferee) {
            levelEndReceived[c] = 1;
            continue;
        }
        const ColourTally& red = TallyFor(player, 0);
        const ColourTally& blue = TallyFor(player, 1);
        KLVLevelEndStateMsg m;
        m.colour = c;
        m.redBrickPoints = red.brickPoints;
        m.redGoalPoints = red.goalPoints;
        m.blueBrickPoints = blue.brickPoints;
        m.blueGoalPoints = blue.goalPoints;
        m.blueBallsLost = blue.ballsLost;
        m.redBallsLost = red.ballsLost;
        m.blueBallsStopped = blue.ballsStopped;
        m.redBallsStopped = red.ballsStopped;
        m.lastBrickColour = uint32_t(lastBrickColour) & 1;
        SendToRoom(kReliable, EncodeGameMessage(uint32_t(gameId), m));
    }
    levelEndSent = 1;
}

void KLVGameInstance::UpdateLevelResults()
{
    if (!levelEndReceived[0] || !levelEndReceived[1])
        return;
    ComputeLevelResults();
    // The last board's results end the match: the next level named is
    // never past the board set's end.
    const int32_t lastLevel = board ? int32_t(board->layers.size()) - 1 : levelIndex;
    nextLevelIndex = std::max(std::min(levelIndex + 1, lastLevel), 0);
    lastResultsSent = ResultsEndMatch();
    KLVBonusResultsMsg m;
    for (int c = 0; c < 2; ++c) {
        const ColourTally& r = levelResults[c];
        m.rows[c] = {r.brickPoints, r.goalPoints, r.blockingBonus, r.lastBrickBonus, r.award};
    }
    m.nextLevel = uint32_t(nextLevelIndex) & 0xFF;
    SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), m));
    levelOver = 1;
    LogMessage("Changing Levels (ID %d, Ptr: %u)", gameId, instanceNumber);
    state = kLevelChange;
    levelChangeTime = 0.0f;
    for (int c = 0; c < 2; ++c) {
        resultsDone[c] = 0;
        levelEndReceived[c] = 0;
        serveBlocked[c] = 1;
    }
}

bool KLVGameInstance::ResultsEndMatch() const
{
    // The next level named is never past the last, so the end is read off
    // the level played, and off the rounds a player has now won.
    if (!board)
        return false;
    const int32_t lastLevel = int32_t(board->layers.size()) - 1;
    return levelIndex >= lastLevel || levelResults[0].award >= kRoundsToWinMatch ||
           levelResults[1].award >= kRoundsToWinMatch;
}

int32_t KLVGameInstance::DecidedResult() const
{
    if (!hostPlayer || !opponentPlayer)
        return 0;
    const uint32_t host = levelResults[hostPlayer->colour & 1].award;
    const uint32_t opponent = levelResults[opponentPlayer->colour & 1].award;
    return opponent > host ? 9 : 8;
}

void KLVGameInstance::ClearLiveMatch()
{
    ClearEffectLayers();
    ClearPopups();
    bannerTime = 0.0f;
    bannerText.clear();
    if (!layer)
        return;
    // Only a paddle on this level is this match's to disarm: a player's
    // record may be seated in another match by now.
    for (KLVPlayer* player : sidePlayers)
        if (player && player->paddle && player->paddle->layer == layer)
            player->paddle->DropWeapon();
    for (uint32_t kind : {KLVKindWeapon, KLVKindLightning})
        layer->RemoveObjectsOfKind(kind, true);
}

// ---------------------------------------------------------------- between levels

void KLVGameInstance::FollowLevelChangeInScene()
{
    KLVLobbyCallback* room = Lobby();
    KLVOnlineScene* shown = room ? room->onlineScene : nullptr;
    if (shown && shown->OnlineKind() == KLVOnlineScene::kGameScene && shown->OnlineGame() == this)
        shown->FollowLevelChange();
}

void KLVGameInstance::EnterResults()
{
    levelOver = 0;
    levelEndSent = 0;
    levelEndReceived[0] = levelEndReceived[1] = 0;
}

void KLVGameInstance::LeaveResults()
{
    if (!isNetworked) {
        AdvanceLevel();
        return;
    }
    StartLevel(nextLevelIndex);
    for (uint32_t c = 0; c < 2; ++c) {
        if (!IsLocallyDriven(colourPlayers[c]))
            continue;
        MarkResultsDone(c);
        if (!isReferee)
            SendToRoom(kReliable, EncodeGameMessage(uint32_t(gameId), KLVResultsDoneMsg{c}));
    }
}

void KLVGameInstance::MarkResultsDone(uint32_t colour)
{
    resultsDone[std::min(colour, 1u)] = 1;
    if (isReferee && resultsDone[0] != resultsDone[1])
        levelChangeTime = kResultsCutOff;
}

void KLVGameInstance::UpdateLevelChange(float elapsedMs)
{
    if (!isNetworked || !isReferee)
        return;
    if (resultsDone[0] == resultsDone[1]) {
        if (!resultsDone[0])
            return;
    } else {
        levelChangeTime -= elapsedMs;
        if (levelChangeTime > 0.0f)
            return;
    }
    // After the last level the match ends; there is no level to change to.
    if (lastResultsSent)
        return;
    LogMessage("Ending Level Change (%d, %u)", gameId, instanceNumber);
    KLVLevelChangeMsg m;
    m.levelIndex = uint32_t(nextLevelIndex) & 0xFF;
    SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), m));
    state = kPlaying;
    resultsDone[0] = resultsDone[1] = 0;
    levelChangeTime = 0.0f;
    if (levelIndex != nextLevelIndex)
        StartLevel(nextLevelIndex);
    // Blocked after the level started, which clears the flags: nothing is
    // served until the players' programs report from the new level.
    serveBlocked[0] = serveBlocked[1] = 1;
    // A referee watching two remote players has no round of its own to start.
    if (!(IsNetworkDriven(0) && IsNetworkDriven(1))) {
        FollowLevelChangeInScene();
        levelStartCountdown = kLevelStartCountdown;
    }
}

// ---------------------------------------------------------------- confirmations

void KLVGameInstance::UpdateConfirming(float elapsedMs)
{
    if (!isReferee) {
        state = kEnded;
        return;
    }
    // Repeated every frame until the lobby acts on the verdict.
    if (confirmTime <= 0.0f || (hostConfirmed && opponentConfirmed))
        if (KLVLobbyCallback* room = Lobby())
            room->ReportConnectionResult(gameId, hostConfirmed, opponentConfirmed);
    confirmTime -= elapsedMs;
}
