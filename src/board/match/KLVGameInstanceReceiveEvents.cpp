// What a received event or level-flow message does, once it was read whole
// and its sender may send it (the routing is in KLVGameInstanceReceive.cpp).
#include <utility>
#include <vector>

#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "lobby/service/KLVGameRoom.h"

// The referee's brick tells the player of the other colour; the match
// takes no action on it.
void KLVGameInstance::ApplyBrickHit(int32_t, const KLVBrickHitMsg&) {}

// Puts a new ball into play for the colour named, which becomes both its owner and its colour.
void KLVGameInstance::ApplyBallSpawn(int32_t, const KLVBallSpawnMsg& m)
{
    KLVPlayer* player = colourPlayers[m.colour];
    if (!player)
        return;
    // This route does not ask for a level, so the layer used below is known to exist only because
    // CreateNetworkBall returned a ball. A repeated spawn gives null and is merely logged.
    if (KLVEntityBallBase* ball = CreateNetworkBall(m.ballId, m.colour, m.colour)) {
        if (player->paddle && player->paddle->layer) {
            player->paddle->ServeBall(ball);
        } else {
            // Fallback without a paddle on a layer: the ball rests in the middle. The y of 240
            // lies on the mirror line, so it needs no flipping.
            const float centre[2] = {320.0f, 240.0f}, none[2] = {0.0f, 0.0f};
            layer->AddObject(ball, centre, none, 0.0f, 0.0f);
        }
    }
    if (ZQLobby::HasRoom())
        ZQLobby::Log("<<< Ball Spawn Received (Player Col: %d, Ball ID: %d)", int(m.colour), int(m.ballId));
}

void KLVGameInstance::ApplyBallLost(int32_t, const KLVBallLostMsg& m)
{
    // Top and bottom trade places when the two programs see the board from opposite sides: a loss
    // at the sender's bottom is one at the top here.
    const bool bottom = (m.mirrored != mirrored) ? !m.bottom : m.bottom != 0;
    OnRemoteBallLost(int32_t(m.ballId), m.colour, bottom ? 1u : 0u, float(m.x), m.goal != 0);
}

// Takes over a remote player's count of its balls. The message names a player id and not a colour,
// so the colour has to be found from the player before Admit can be asked; this is why the route
// leaves the sender check to the handler.
void KLVGameInstance::ApplyServerUpdate(int32_t from, const KLVServerUpdateMsg& m)
{
    KLVPlayer* rows[2] = {hostPlayer, opponentPlayer};
    for (int row = 0; row < 2; ++row) {
        KLVPlayer* player = rows[row];
        // A locally controlled player is passed over, so a message cannot overwrite the counts
        // this program keeps for it.
        if (player->id != m.playerId || !player->HasNetworkControl())
            continue;
        const uint32_t c = uint32_t(player->colour) & 1;
        if (!Admit(from, m.kCode, int32_t(c)))
            return;
        // Mind the indexes: ownedBalls goes by row, host first, then by ball colour with red as 0,
        // whereas serveBlocked and idleTime go by the player's colour.
        ownedBalls[row][0] = m.redBalls;
        ownedBalls[row][1] = m.blueBalls;
        serveBlocked[c] = 0;
        idleTime[c] = m.idleTime;
        return;
    }
    if (ZQLobby::HasRoom())
        ZQLobby::Log("<<< Received Unknown Server Update (Client: %d, Player: %u, Red: %u, Blue: %u", from, m.playerId,
                     m.redBalls, m.blueBalls);
}

void KLVGameInstance::ApplyReady(int32_t, const KLVReadyMsg&) { peerReady = 1; }

void KLVGameInstance::ApplyLightning(int32_t, const KLVLightningMsg& m)
{
    // Built as plain pairs of object id and delay, in the order of the message, so NetLightning
    // does not depend on the message's record type.
    std::vector<std::pair<int32_t, float>> targets;
    for (const KLVLightningTargetRecord& t : m.targets)
        targets.emplace_back(int32_t(t.objectId), float(t.delay));
    NetLightning(m.colour, targets);
}

void KLVGameInstance::ApplyBallSwap(int32_t, const KLVBallSwapMsg& m) { NetSwapBalls(m.colour); }

void KLVGameInstance::ApplyBallExplosion(int32_t, const KLVBallExplosionMsg& m) { NetDestroyOpponentBalls(m.colour); }

void KLVGameInstance::ApplyTimeOut(int32_t, const KLVTimeOutMsg&)
{
    // Set before the two strikes, so whatever they call already sees the time as run out.
    timedOut = 1;
    NetStrikeLightning(0);
    NetStrikeLightning(1);
}

// ---------------------------------------------------------------- level flow

void KLVGameInstance::ApplyLevelEndState(int32_t, const KLVLevelEndStateMsg& m)
{
    // Each side reports figures for both colours, and each report has its own tally: the colour
    // says whose report it is, the index which colour's figures.
    ColourTally* tally = colourPlayers[m.colour] == hostPlayer ? hostTally : opponentTally;
    tally[0].brickPoints = m.redBrickPoints;
    tally[0].goalPoints = m.redGoalPoints;
    tally[1].brickPoints = m.blueBrickPoints;
    tally[1].goalPoints = m.blueGoalPoints;
    tally[1].ballsLost = m.blueBallsLost;
    tally[0].ballsLost = m.redBallsLost;
    tally[1].ballsStopped = m.blueBallsStopped;
    tally[0].ballsStopped = m.redBallsStopped;
    levelEndReceived[m.colour] = 1;
    const uint32_t other = 1 - m.colour;
    // Settles who took the last brick once both sides have reported. If the first report said 0
    // and the second says 1, the result is 2, for disagreement. A first report, or a matching
    // second one, is taken as it stands.
    lastBrickColour = levelEndReceived[other] && lastBrickColour >= 0 && uint32_t(lastBrickColour) != m.lastBrickColour
                          ? 2
                          : int32_t(m.lastBrickColour);
}

void KLVGameInstance::ApplyBonusResults(int32_t, const KLVBonusResultsMsg& m)
{
    LogMessage("Received Bonus Results (ID: %d, Ptr: %u)", gameId, instanceNumber);
    for (int c = 0; c < 2; ++c) {
        const KLVResultsRow& row = m.rows[c];
        levelResults[c].brickPoints = row.brickPoints;
        levelResults[c].goalPoints = row.goalPoints;
        levelResults[c].blockingBonus = row.blockingBonus;
        levelResults[c].lastBrickBonus = row.lastBrickBonus;
        levelResults[c].award = row.award;
        // The score is rebuilt from its four parts and not sent; 300 + 200 + 50 + 100 gives 650.
        // The award stays outside the sum.
        levelResults[c].score = row.brickPoints + row.goalPoints + row.blockingBonus + row.lastBrickBonus;
    }
    nextLevelIndex = int32_t(m.nextLevel);
    levelOver = 1;
    // Leaving the playing state makes TakesNow drop paddle, ball and brick updates until
    // ApplyLevelChange sets it back.
    state = kLevelChange;
}

void KLVGameInstance::ApplyResultsDone(int32_t, const KLVResultsDoneMsg& m) { MarkResultsDone(m.colour); }

void KLVGameInstance::ApplyLevelChange(int32_t from, const KLVLevelChangeMsg& m)
{
    // Checked before anything changes, so a bad index leaves the match in its present state.
    if (!board || m.levelIndex >= board->layers.size()) {
        Refuse(messageRefusals.malformed, from, m.kCode, "no such level");
        return;
    }
    // A level that is already running is not started afresh.
    if (int32_t(m.levelIndex) != levelIndex)
        StartLevel(int32_t(m.levelIndex));
    FollowLevelChangeInScene();
    // Cleared for the coming level, or the marks of the last results would still count at its end.
    resultsDone[0] = resultsDone[1] = 0;
    state = kPlaying;
    levelStartCountdown = kLevelStartCountdown;
}

// The player is found by the client id in the message. A repeated confirmation just sets the same
// flag again, and an unknown id changes nothing.
void KLVGameInstance::ApplyConnectionConfirmation(int32_t, const KLVGameDataMsg& m)
{
    if (hostPlayer && m.clientId == hostPlayer->id) {
        hostConfirmed = 1;
        TRACE_LIMITED("Received Connection Confirmation from Host\n");
    } else if (opponentPlayer && m.clientId == opponentPlayer->id) {
        opponentConfirmed = 1;
        TRACE_LIMITED("Received Connection Confirmation from Opponent\n");
    } else {
        TRACE_LIMITED("Received Unknown Connection Confirmation\n");
    }
}
