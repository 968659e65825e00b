/*
 * Handles the traffic of a networked match between the packet processor and the games and players
 * registered here. Update opens a client's port and pumps the processor; what arrives ends in
 * OnMessage or, without a connection, in OnOutOfBandMessage. From there match codes go to the game
 * with the named id, while pings, subscriptions and start messages are handled on the spot. A
 * match starts in two steps: OnGameInit waits for a report from both players and then sends the
 * start message, which OnStartGame reads on the player's side. The games and players lists hold
 * plain pointers, so a listed object must outlive its entry.
 */
#include "lobby/KLVLobbyCallback.h"

#include <algorithm>
#include <cstdio>

#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyPlayer.h"
#include "net/ZQ2NetworkClock.h"

namespace {

// The codes the lobby hands to the match named by the game id after them.
bool IsMatchCode(uint32_t code)
{
    using namespace KLVGameMsg;
    // A code listed here bypasses the switch in OnMessage, which reads the next 32 bits as a game
    // id and leaves the rest to that game. A new match code must therefore carry the game id in
    // exactly that place.
    switch (code) {
    case kPaddleUpdate: case kReserved101:
    case kBallUpdate: case kBallSpawn: case kBallLost: case kReserved113:
    case kBrickHit: case kBrickUpdate:
    case kServerUpdate: case kCatchUp: case kReady:
    case kPowerUpSpawn: case kLightning: case kBallSwap: case kBallExplosion: case kBallSplit: case kTimeOut:
    case kLevelEndState: case kBonusResults: case kResultsDone: case kLevelChange:
    case kLobbyGameData:
        return true;
    default:
        return false;
    }
}

std::vector<uint8_t> PingBytes(uint32_t type, uint32_t playerId, uint32_t pingId)
{
    // 32 + 32 + 8 bits make 72 bits, which is nine bytes. OnOutOfBandMessage refuses anything
    // shorter, so the two sizes belong together.
    std::vector<uint8_t> bytes(9, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    w.WriteBits(type, 32);
    w.WriteBits(playerId, 32);
    w.WriteBits(pingId, 8);
    return bytes;
}

sockaddr_in AddressOf(uint32_t address, uint16_t port)
{
    // Address and port are copied as they are, so both must already be in network byte order, the
    // order sockaddr_in keeps.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    return to;
}

}  // namespace

void KLVLobbyCallback::Pump()
{
    if (ZQ2::PacketProcessor* processor = Packets())
        processor->Update(this);
}

void KLVLobbyCallback::Update(float)
{
    ZQ2::PacketProcessor* processor = Packets();
    // Skipped once the connections are ready, so a client opens its port on its first Update and
    // not in the constructor. It only calls out, so accepting is turned off after Start.
    if (processor && mode == kClient && !processor->AreConnectionsReady()) {
        processor->StartNetworking();
        processor->SetTimeouts(30000, 2000, 15000, 20000);
        processor->Start(uint16_t(clientPort + clientPortOffset), 10, 20);
        processor->acceptsConnections = false;
    }
    // No port is probed here: a running search counts as found at the next Update, and the current
    // port offset stays.
    if (GetSearchState() == kSearchRunning)
        searchState.store(kSearchFound, std::memory_order_release);
    Pump();
}

void KLVLobbyCallback::StartSafePortSearch() { searchState.store(kSearchRunning, std::memory_order_release); }

bool KLVLobbyCallback::Send(int32_t clientIndex, int32_t channel, const uint8_t* data, int32_t length)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->IsConnected(clientIndex))
        return false;
    return processor->Send(clientIndex, channel, data, length, 0);
}

void KLVLobbyCallback::SendToClientList(const std::list<Subscriber>& recipients, int32_t channel,
                                        const uint8_t* data, int32_t length)
{
    for (const Subscriber& recipient : recipients)
        Send(recipient.clientIndex, channel, data, length);
}

// ---------------------------------------------------------------- receiving

void KLVLobbyCallback::OnConnected(int32_t index)
{
    // A connection from a known player's address is that player's: this is
    // how a hosting side learns which connection its opponent came in on.
    const ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return;
    // The accepting side speaks first: its first message completes the
    // connection on the side that asked for it.
    const auto hello = PingBytes(KLVLobbyMsg::kPing, 0, 0);
    Send(index, kReliable, hello.data(), int32_t(hello.size()));
    const uint32_t address = processor->GetAddress(index);
    const uint16_t port = processor->GetPort(index);
    for (ZQLobbyPlayer* player : players) {
        if (player->id == localPlayerId)
            continue;
        // An opponent on the same network may come in from its local address and not its public
        // one, so either pair counts. The port must match too, which tells apart two players
        // behind one public address.
        const bool isPublic = player->address == address && player->port == port;
        const bool isLocal = player->localAddress == address && player->localPort == port;
        // A record whose address is still unknown holds 0, so without the zero test a connection
        // with no known address could be taken for such a player.
        if (address != 0 && (isPublic || isLocal)) {
            player->clientIndex = index;
            if (ZQLobby::HasRoom())
                ZQLobby::Log("*** Connected to game Opponent (PlayerID: %u, Client: %d)", player->id, index);
        }
    }
}

void KLVLobbyCallback::OnMessage(int32_t index, const uint8_t* data, int32_t length)
{
    if (!data || length < 4)
        return;
    ZQBitReader reader(data, length);
    uint32_t code = 0;
    reader.ReadBits(&code, 32);
    // Match codes are taken out first. A message for a game id that is not listed is dropped
    // without a reply, and the game gets the reader already past the eight bytes of code and game
    // id.
    if (IsMatchCode(code)) {
        uint32_t gameId = 0;
        if (!reader.ReadBits(&gameId, 32))
            return;
        if (KLVGameInstance* game = FindGame(int32_t(gameId)))
            game->ProcessGameMessage(index, code, reader);
        return;
    }
    switch (code) {
    case KLVGameMsg::kSubscribe:
    case KLVGameMsg::kUnsubscribe: {
        uint32_t playerId = 0, gameId = 0;
        // The player id is read only to move the reader on to the game id; who subscribes is
        // decided by the connection.
        if (!reader.ReadBits(&playerId, 32) || !reader.ReadBits(&gameId, 32))
            return;
        KLVGameInstance* game = FindGame(int32_t(gameId));
        if (!game)
            return;
        // The subscriber is the connection the request came in on, never a
        // client index that the request names.
        if (code == KLVGameMsg::kSubscribe) {
            game->AddSubscriber(index, 1);
            SendCatchUp(index, game);
        } else {
            // A player's own connection stays subscribed even when it asks to leave, because the
            // room's copy tells both players its decisions through this same list. Other
            // subscribers are removed.
            const bool isPlayer = (game->hostPlayer && game->hostPlayer->clientIndex == index) ||
                                  (game->opponentPlayer && game->opponentPlayer->clientIndex == index);
            if (!isPlayer)
                game->RemoveSubscriber(index);
        }
        return;
    }
    case KLVLobbyMsg::kGameInit: {
        uint32_t opponentId = 0, hostId = 0, gameId = 0;
        if (mode != kServer || !reader.ReadBits(&opponentId, 32) || !reader.ReadBits(&hostId, 32) ||
            !reader.ReadBits(&gameId, 32))
            return;
        OnGameInit(index, opponentId, hostId, gameId);
        return;
    }
    case KLVLobbyMsg::kStartGame: {
        uint32_t gameId = 0;
        // The start message counts only on the link to the room, so a direct connection to the
        // opponent can carry match codes but cannot start a match.
        if (mode != kClient || index != roomLink || !reader.ReadBits(&gameId, 32))
            return;
        OnStartGame(int32_t(gameId), reader);
        return;
    }
    case KLVLobbyMsg::kPing:
    case KLVLobbyMsg::kPong:
        HandlePing(code, reader, [&](const std::vector<uint8_t>& pong) {
            Send(index, kUnreliable, pong.data(), int32_t(pong.size()));
        });
        return;
    default:
        return;
    }
}

void KLVLobbyCallback::OnOutOfBandMessage(const sockaddr_in& from, const uint8_t* data, int32_t length)
{
    if (!data || length < 9)
        return;
    ZQBitReader reader(data, length);
    uint32_t code = 0;
    reader.ReadBits(&code, 32);
    if (code != KLVLobbyMsg::kPing && code != KLVLobbyMsg::kPong)
        return;
    HandlePing(code, reader, [&](const std::vector<uint8_t>& pong) {
        if (ZQ2::PacketProcessor* processor = Packets())
            processor->SendOutOfBand(from, pong.data(), int32_t(pong.size()));
    });
}

// Serves both ways of receiving: the caller supplies how a pong travels back, over the connection
// or to the bare address. A message too short for both ids ends here unanswered. The pong echoes
// both ids, which is what lets OnPong on the asking side match it to its ping.
template <class Reply>
void KLVLobbyCallback::HandlePing(uint32_t code, ZQBitReader& reader, Reply reply)
{
    uint32_t playerId = 0, pingId = 0;
    if (!reader.ReadBits(&playerId, 32) || !reader.ReadBits(&pingId, 8))
        return;
    if (code == KLVLobbyMsg::kPing)
        reply(PingBytes(KLVLobbyMsg::kPong, playerId, pingId));
    else
        OnPong(playerId, pingId);
}

void KLVLobbyCallback::OnPong(uint32_t playerId, uint32_t pingId)
{
    ZQLobbyPlayer* player = FindPlayer(playerId);
    if (!player || pingId != player->pingId)
        return;  // unknown, or the answer to an older ping
    // Half the round trip: a ping sent at 1000 ms and answered at 1080 ms gives 40.
    player->ping = int32_t((ZQ2::NetworkClock() - player->pingSentAt) / 2);
}

void KLVLobbyCallback::OnStartGame(int32_t gameId, ZQBitReader& reader)
{
    KLVGameInstance* game = FindGame(gameId);
    // Only a game that waits to start takes the message, so a repeated start cannot overwrite a
    // match already being played.
    if (!game || game->state != ZQLobbyGame::kStarting)
        return;
    game->ReadGameInfo(reader);
    // The layer shows whether the description gave the game something to play. Without one the
    // state stays at starting, so a later start message can still be taken.
    if (game->layer) {
        game->state = ZQLobbyGame::kPlaying;
        if (ZQLobby::HasRoom())
            ZQLobby::Log("<<< Processing start game. (GameID: %d)", gameId);
    } else {
        game->state = ZQLobbyGame::kStarting;
        LogMessage("Start of game %d refused: the match has no level", gameId);
    }
}

// ---------------------------------------------------------------- sending

void KLVLobbyCallback::SendPing(ZQLobbyPlayer* player, bool outOfBand)
{
    if (!player)
        return;
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return;
    // This test comes before the ping id and send time change, so a ping that has nowhere to go
    // does not make the answer to an earlier one look outdated.
    if (outOfBand && (player->address == 0 || player->port == 0))
        return;
    player->pingId = uint8_t(player->pingId + 1);
    player->pingSentAt = ZQ2::NetworkClock();
    const auto ping = PingBytes(KLVLobbyMsg::kPing, player->id, player->pingId);
    if (outOfBand)
        processor->SendOutOfBand(AddressOf(player->address, player->port), ping.data(), int32_t(ping.size()));
    else
        Send(player->clientIndex, kUnreliable, ping.data(), int32_t(ping.size()));
}

void KLVLobbyCallback::RequestPlayerUpdate(uint32_t, uint32_t) {}

void KLVLobbyCallback::FindLocalPlayer(uint32_t, uint16_t) {}

void KLVLobbyCallback::OnGameInit(int32_t clientIndex, uint32_t opponentId, uint32_t hostId, uint32_t gameId)
{
    KLVGameInstance* game = FindGame(int32_t(gameId));
    if (mode != kServer || !game || !game->hostPlayer || !game->opponentPlayer ||
        game->hostPlayer->id != hostId || game->opponentPlayer->id != opponentId)
        return;
    // A report counts only from a player's own connection (or from this
    // program for its own player), so nobody can start someone else's match.
    uint8_t& reported = initReports[gameId];
    // Bit 1 is the host's report and bit 2 the opponent's. The host's report gives 1, a repeated
    // one still gives 1, and the opponent's then makes 3, which lets the start go on. With any
    // other value the method returns and waits.
    if (clientIndex == game->hostPlayer->clientIndex || (clientIndex == kRoomLink && hostId == localPlayerId))
        reported |= 1;
    else if (clientIndex == game->opponentPlayer->clientIndex ||
             (clientIndex == kRoomLink && opponentId == localPlayerId))
        reported |= 2;
    else
        return;
    if (reported != 3)
        return;
    // The variable reported refers into this map, so it must not be touched after the erase. With
    // the entry gone, a later start of the same game id needs both reports again.
    initReports.erase(gameId);
    game->isReferee = 1;
    game->isNetworked = 1;
    game->mirrored = 0;
    game->Activate();
    game->state = ZQLobbyGame::kPlaying;
    // The room's copy tells both players' programs what it decides.
    for (const KLVPlayer* player : {game->hostPlayer, game->opponentPlayer})
        if (player->clientIndex != kRoomLink && player->clientIndex != kNoClient)
            game->AddSubscriber(player->clientIndex, 0);
    // The buffer starts larger than needed and is cut to the bytes the writer used, so no unused
    // tail is sent. The description is written after Activate, from the game as the referee has
    // it.
    std::vector<uint8_t> start(64, 0);
    ZQBitWriter w(start.data(), int32_t(start.size()));
    w.WriteBits(KLVLobbyMsg::kStartGame, 32);
    w.WriteBits(gameId, 32);
    game->WriteGameInfo(w);
    start.resize(size_t(w.GetBytesUsed()));
    for (const KLVPlayer* player : {game->hostPlayer, game->opponentPlayer}) {
        if (player->clientIndex == kRoomLink) {
            // The offset of 8 steps over the code and the game id, which OnMessage has already
            // consumed when a remote program reaches OnStartGame.
            ZQBitReader reader(start.data() + 8, int32_t(start.size()) - 8);
            OnStartGame(int32_t(gameId), reader);
        } else {
            Send(player->clientIndex, kOrdered, start.data(), int32_t(start.size()));
        }
        if (ZQLobby::HasRoom())
            ZQLobby::Log(">>> Sending start game. (GameID: %u, Client: %d)", gameId, player->clientIndex);
    }
}

void KLVLobbyCallback::ReportConnectionResult(int32_t gameId, uint8_t hostConfirmed, uint8_t opponentConfirmed)
{
    KLVGameInstance* game = FindGame(gameId);
    if (!game || game->state != ZQLobbyGame::kConfirming)
        return;
    // The result is 1 when both confirmed, 3 when only the host did, 2 when only the opponent did
    // and 4 when neither did. The state test above lets only the first verdict through, since the
    // game then counts as ended.
    game->connectionResult = hostConfirmed && opponentConfirmed ? 1 : hostConfirmed ? 3 : opponentConfirmed ? 2 : 4;
    game->state = ZQLobbyGame::kEnded;
}

void KLVLobbyCallback::SendCatchUp(int32_t clientIndex, KLVGameInstance* game)
{
    // A game without a layer has nothing to catch up on. The caller has already added the
    // subscriber, so it still hears what the game sends later.
    if (!game || !game->layer)
        return;
    TRACE_LIMITED("Sending game update to spectator ...\n");
    game->SendCatchUp(clientIndex);
    if (ZQLobby::HasRoom())
        ZQLobby::Log(">>> Sending catch-up (GameID: %d, Client: %d)", game->gameId, clientIndex);
}

bool KLVLobbyCallback::Subscribe(int32_t clientIndex, uint32_t playerId, uint32_t gameId)
{
    // Three 32-bit words fill the twelve bytes exactly, in the order OnMessage reads them: code,
    // player id, game id.
    uint8_t bytes[12] = {};
    ZQBitWriter w(bytes, int32_t(sizeof bytes));
    w.WriteBits(KLVGameMsg::kSubscribe, 32);
    w.WriteBits(playerId, 32);
    w.WriteBits(gameId, 32);
    return Send(clientIndex, kOrdered, bytes, int32_t(sizeof bytes));
}

// ---------------------------------------------------------------- records

void KLVLobbyCallback::AddGame(KLVGameInstance* game)
{
    // Null and repeated pointers are refused, so FindGame can use each entry without a test. Two
    // different games with the same id are not refused; FindGame then returns the one added first.
    if (game && std::find(games.begin(), games.end(), game) == games.end())
        games.push_back(game);
}

void KLVLobbyCallback::RemoveGame(KLVGameInstance* game) { std::erase(games, game); }

KLVGameInstance* KLVLobbyCallback::FindGame(int32_t gameId) const
{
    for (KLVGameInstance* game : games)
        if (game->gameId == gameId)
            return game;
    return nullptr;
}

void KLVLobbyCallback::AddPlayer(ZQLobbyPlayer* player)
{
    if (player && std::find(players.begin(), players.end(), player) == players.end())
        players.push_back(player);
}

ZQLobbyPlayer* KLVLobbyCallback::FindPlayer(uint32_t playerId) const
{
    for (ZQLobbyPlayer* player : players)
        if (player->id == playerId)
            return player;
    return nullptr;
}

void KLVLobbyCallback::EndGame(uint32_t, int32_t, int32_t) {}
