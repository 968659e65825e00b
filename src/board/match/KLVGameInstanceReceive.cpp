// What a received game message does: the dispatch, and the paddle, brick
// and ball updates with the reconciliation of remote balls. Every message
// is outside input: the reader refuses malformed bodies, and the sender is
// checked against what its program may say about the match before anything
// changes.
#include <algorithm>
#include <cmath>

#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQEntityManager.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

constexpr float kMaxLatency = 5000.0f;

float MirrorY(float y) { return 240.0f - (y - 240.0f); }

// A player's ping as the reconciliation reads it: unsigned, so "none
// measured" (-1) counts as very large, limited to 5000 ms.
float LatencyOf(const KLVPlayer* player)
{
    if (!player)
        return kMaxLatency;
    return std::min(float(uint32_t(player->ping)), kMaxLatency);
}


KLVEntityBallBase* BallOn(BoardLayer* layer, uint32_t id)
{
    KLVEntityBoardObject* object = layer ? layer->FindObjectById(int32_t(id)) : nullptr;
    if (!object || !object->IsA(KLVKindBall) || object->HasFlag(KLVObjectFlag::Removed))
        return nullptr;
    return static_cast<KLVEntityBallBase*>(object);
}

}  // namespace

// ---------------------------------------------------------------- receiving

void KLVGameInstance::ProcessGameMessage(int32_t from, uint32_t code, ZQBitReader& reader)
{
    KLVMessageReader r(reader);
    const bool playing = state == kPlaying || state == kPlayingToo;
    auto refuse = [&](const char* why) {
        LogMessage("Game message 0x%08X from client %d dropped: %s", code, from, why);
    };
    auto read = [&](auto& m) {
        if (m.Read(r))
            return true;
        refuse(r.Error());
        return false;
    };
    auto allowed = [&](int32_t colour) {
        if (SenderMayAct(from, code, colour))
            return true;
        refuse("sender may not send it");
        return false;
    };

    switch (code) {
    case KLVGameMsg::kPaddleUpdate:
        if (playing)
            ReceivePaddleUpdate(from, reader);
        return;
    case KLVGameMsg::kBallUpdate:
        if (playing && layer)
            ReceiveBallUpdate(from, reader);
        return;
    case KLVGameMsg::kBrickUpdate:
        if (playing && layer)
            ReceiveBrickUpdate(from, reader);
        return;
    case KLVGameMsg::kBallSpawn: {
        KLVBallSpawnMsg m;
        if (!playing || !read(m) || !allowed(int32_t(m.colour)) || !colourPlayers[m.colour])
            return;
        KLVPlayer* player = colourPlayers[m.colour];
        if (KLVEntityBallBase* ball = CreateNetworkBall(m.ballId, m.colour, m.colour)) {
            if (player->paddle && player->paddle->layer)
                player->paddle->ServeBall(ball);
            else {
                const float centre[2] = {320.0f, 240.0f}, none[2] = {0.0f, 0.0f};
                layer->AddObject(ball, centre, none, 0.0f, 0.0f);
            }
        }
        if (ZQLobby::HasRoom())
            ZQLobby::Log("<<< Ball Spawn Received (Player Col: %d, Ball ID: %d)", int(m.colour), int(m.ballId));
        return;
    }
    case KLVGameMsg::kBallLost: {
        KLVBallLostMsg m;
        if (!layer || !read(m) || !allowed(-1))
            return;
        const bool bottom = (m.mirrored != mirrored) ? !m.bottom : m.bottom != 0;
        OnRemoteBallLost(int32_t(m.ballId), m.colour, bottom ? 1u : 0u, float(m.x), m.goal != 0);
        return;
    }
    case KLVGameMsg::kServerUpdate: {
        KLVServerUpdateMsg m;
        if (!isReferee || !hostPlayer || !opponentPlayer || !read(m))
            return;
        KLVPlayer* rows[2] = {hostPlayer, opponentPlayer};
        for (int row = 0; row < 2; ++row) {
            KLVPlayer* player = rows[row];
            if (player->id != m.playerId || !player->HasNetworkControl())
                continue;
            const uint32_t c = uint32_t(player->colour) & 1;
            if (!allowed(int32_t(c)))
                return;
            ownedBalls[row][0] = m.redBalls;
            ownedBalls[row][1] = m.blueBalls;
            serveBlocked[c] = 0;
            idleTime[c] = m.idleTime;
            return;
        }
        if (ZQLobby::HasRoom())
            ZQLobby::Log("<<< Received Unknown Server Update (Client: %d, Player: %u, Red: %u, Blue: %u", from,
                         m.playerId, m.redBalls, m.blueBalls);
        return;
    }
    case KLVGameMsg::kCatchUp:
        if (allowed(-1))
            ReceiveCatchUp(reader);
        return;
    case KLVGameMsg::kReady:
        if (allowed(-1))
            peerReady = 1;
        return;
    case KLVGameMsg::kPowerUpSpawn: {
        KLVPowerUpSpawnMsg m;
        if (!layer || !read(m) || !allowed(int32_t(m.colour)))
            return;
        float at[2] = {m.x, m.y}, v[2] = {m.velocityX, m.velocityY};
        float ay = m.accelerationY;
        if (m.mirrored != mirrored)
            at[1] = MirrorY(at[1]), v[1] = -v[1], ay = -ay;
        const float lat = LatencyOf(colourPlayers[m.colour]);
        const float placed[2] = {at[0] + v[0] * lat, at[1] + v[1] * lat};
        const float velocity[2] = {v[0], v[1] + ay * lat};
        NetSpawnPowerUp(m.colour, m.powerUpId, m.kind, placed, velocity, ay);
        return;
    }
    case KLVGameMsg::kLightning: {
        KLVLightningMsg m;
        if (!layer || !read(m) || !allowed(int32_t(m.colour)))
            return;
        std::vector<std::pair<int32_t, float>> targets;
        for (const KLVLightningTargetRecord& t : m.targets)
            targets.emplace_back(int32_t(t.objectId), float(t.delay));
        NetLightning(m.colour, targets);
        return;
    }
    case KLVGameMsg::kBallSwap:
    case KLVGameMsg::kBallExplosion: {
        KLVBallSwapMsg m;
        if (!layer || !read(m) || !allowed(int32_t(m.colour)))
            return;
        if (code == KLVGameMsg::kBallSwap)
            NetSwapBalls(m.colour);
        else
            NetDestroyOpponentBalls(m.colour);
        return;
    }
    case KLVGameMsg::kBallSplit:
        if (layer && allowed(-1))
            OnNetworkSplit(reader);
        return;
    case KLVGameMsg::kTimeOut:
        if (!allowed(-1))
            return;
        timedOut = 1;
        NetStrikeLightning(0);
        NetStrikeLightning(1);
        return;
    case KLVGameMsg::kLevelEndState: {
        KLVLevelEndStateMsg m;
        if (!read(m) || !allowed(int32_t(m.colour)))
            return;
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
        lastBrickColour = levelEndReceived[other] && lastBrickColour >= 0 && uint32_t(lastBrickColour) != m.lastBrickColour
                              ? 2
                              : int32_t(m.lastBrickColour);
        return;
    }
    case KLVGameMsg::kBonusResults: {
        KLVBonusResultsMsg m;
        if (!read(m) || !allowed(-1))
            return;
        LogMessage("Received Bonus Results (ID: %d, Ptr: %p)", gameId, static_cast<void*>(this));
        for (int c = 0; c < 2; ++c) {
            levelResults[c].brickPoints = m.rows[c].brickPoints;
            levelResults[c].goalPoints = m.rows[c].goalPoints;
            levelResults[c].blockingBonus = m.rows[c].blockingBonus;
            levelResults[c].lastBrickBonus = m.rows[c].lastBrickBonus;
            levelResults[c].award = m.rows[c].award;
            levelResults[c].score = m.rows[c].brickPoints + m.rows[c].goalPoints + m.rows[c].blockingBonus +
                                    m.rows[c].lastBrickBonus;
        }
        nextLevelIndex = int32_t(m.nextLevel);
        levelOver = 1;
        state = kLevelChange;
        return;
    }
    case KLVGameMsg::kResultsDone: {
        KLVResultsDoneMsg m;
        if (!read(m) || !allowed(int32_t(m.colour)))
            return;
        MarkResultsDone(m.colour);
        return;
    }
    case KLVGameMsg::kLevelChange: {
        KLVLevelChangeMsg m;
        if (!read(m) || !allowed(-1))
            return;
        if (!board || m.levelIndex >= board->layers.size()) {
            refuse("no such level");
            return;
        }
        if (int32_t(m.levelIndex) != levelIndex)
            StartLevel(int32_t(m.levelIndex));
        FollowLevelChangeInScene();
        resultsDone[0] = resultsDone[1] = 0;
        state = kPlaying;
        levelStartCountdown = kLevelStartCountdown;
        return;
    }
    case KLVGameMsg::kLobbyGameData: {
        KLVGameDataMsg m;
        const KLVLobbyCallback* room = Lobby();
        if (!room || room->mode != KLVLobbyCallback::kServer || state != kConfirming || !read(m) || !allowed(-1))
            return;
        if (hostPlayer && m.clientId == hostPlayer->id) {
            hostConfirmed = 1;
            TRACE_LIMITED("Received Connection Confirmation from Host\n");
        } else if (opponentPlayer && m.clientId == opponentPlayer->id) {
            opponentConfirmed = 1;
            TRACE_LIMITED("Received Connection Confirmation from Opponent\n");
        } else {
            TRACE_LIMITED("Received Unknown Connection Confirmation\n");
        }
        return;
    }
    default:
        return;  // reserved and unknown codes
    }
}

void KLVGameInstance::ReceivePaddleUpdate(int32_t from, ZQBitReader& reader)
{
    KLVMessageReader r(reader);
    KLVPaddleUpdateMsg m;
    if (!m.Read(r)) {
        LogMessage("Paddle update from client %d dropped: %s", from, r.Error());
        return;
    }
    KLVPlayer* player = colourPlayers[m.colour];
    if (!player || !player->paddle || !player->HasNetworkControl())
        return;
    if (!SenderMayAct(from, KLVGameMsg::kPaddleUpdate, int32_t(m.colour))) {
        LogMessage("Paddle update for colour %u from client %d refused: not its program", m.colour, from);
        return;
    }
    OrderRecord& order = orders[m.colour];
    if (!AcceptOrder("Paddle", m.order, order.paddleReceived))
        return;
    KLVEntityPaddleBase* paddle = player->paddle.get();
    for (const KLVHeldBallRecord& held : m.held) {
        const float offset[2] = {held.offsetX, m.mirrored != mirrored ? -held.offsetY : held.offsetY};
        paddle->SetHeldOffset(int32_t(held.id), offset);
    }
    NetApplyWeapon(player, m);
    player->fireHeld = uint8_t(m.fireHeld);
    TallyFor(player, 0).score = m.scores[0];
    TallyFor(player, 1).score = m.scores[1];
    const KLVLobbyCallback* room = Lobby();
    if (IsNetworkDriven(0) && IsNetworkDriven(1) && room && room->mode == KLVLobbyCallback::kClient) {
        levelResults[0].award = m.awards[0];
        levelResults[1].award = m.awards[1];
    }
    if (float(m.x) != paddle->x)
        player->control->SetTargetX(float(m.x));
    int kind = 0;
    for (float& meter : meters[m.colour])
        meter = KLVPaddleUpdateMsg::MeterFromWire(m.meters[kind], kind), ++kind;
    order.paddleReceived = m.order;
}

void KLVGameInstance::ReceiveBrickUpdate(int32_t from, ZQBitReader& reader)
{
    KLVMessageReader r(reader);
    KLVBrickUpdateMsg m;
    if (!m.Read(r)) {
        LogMessage("Brick update from client %d dropped: %s", from, r.Error());
        return;
    }
    if (!SenderMayAct(from, KLVGameMsg::kBrickUpdate, int32_t(m.colour))) {
        LogMessage("Brick update for colour %u from client %d refused: not its program", m.colour, from);
        return;
    }
    OrderRecord& order = orders[m.colour];
    if (!AcceptOrder("Brick", m.order, order.brickReceived))
        return;
    if (int32_t(m.levelIndex) == levelIndex) {
        const auto& objects = layer->PlacedObjects();
        if (objects.size() != m.states.size()) {
            LogMessage("Brick update from client %d dropped: %zu entries for %zu objects", from, m.states.size(),
                       objects.size());
            return;
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            KLVEntityBoardObject* object = objects[i];
            if (!object)
                continue;
            const bool hadShape = object->HasCollisionShape();
            object->SetNetState(m.states[i]);
            if (hadShape && !object->HasCollisionShape())
                lastBrickColour = int32_t(m.colour);
        }
    }
    order.brickReceived = m.order;
}

KLVEntityBallBase* KLVGameInstance::CreateNetworkBall(uint32_t id, uint32_t owner, uint32_t colour)
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager || !layer || layer->FindObjectById(int32_t(id)))
        return nullptr;
    if (uint32_t(layer->CountOwnedBalls(owner, 0) + layer->CountOwnedBalls(owner, 1)) >= kMaxNetworkBalls) {
        LogMessage("Ball %u not created: colour %u already has %u balls", id, owner, kMaxNetworkBalls);
        return nullptr;
    }
    auto ball = ZQEntityAs<KLVEntityBallBase>(manager->CreateInstance("KLVBallBase", "simpleball", KLVKindBall));
    if (!ball)
        return nullptr;
    ball->id = int32_t(id);
    ball->ownerColour = ball->nextOwnerColour = owner;
    ball->game = this;
    ball->SetColour(colour);
    return ball.release();  // the caller puts it on the layer, which owns it
}

void KLVGameInstance::ReceiveCatchUp(ZQBitReader& reader)
{
    KLVMessageReader r(reader);
    KLVCatchUpMsg m;
    if (!m.Read(r)) {
        LogMessage("Catch-up dropped: %s", r.Error());
        return;
    }
    // A catch-up is a spectator's: a program that plays a colour of the
    // match (and subscribed to its host) has its board already.
    for (const KLVPlayer* player : colourPlayers)
        if (player && !player->HasNetworkControl())
            return;
    if (!board || m.levelIndex >= board->layers.size()) {
        LogMessage("Catch-up dropped: no level %u", m.levelIndex);
        return;
    }
    if (!layer || int32_t(m.levelIndex) != levelIndex)
        StartLevel(int32_t(m.levelIndex));
    if (!layer)
        return;
    for (const KLVCatchUpBall& b : m.balls) {
        if (layer->FindObjectById(int32_t(b.id)))
            continue;
        KLVEntityBallBase* ball = CreateNetworkBall(b.id, b.owner, b.colour);
        if (!ball)
            continue;
        ball->nextOwnerColour = b.nextOwner;
        ball->flags |= KLVObjectFlag::Active | KLVObjectFlag::Moving;
        const float at[2] = {b.x, m.mirrored != mirrored ? MirrorY(b.y) : b.y}, none[2] = {0.0f, 0.0f};
        layer->AddObject(ball, at, none, 0.0f, 0.0f);
        KLVPlayer* player = colourPlayers[b.colour];
        if (b.held && b.active && player && player->paddle)
            player->paddle->HoldBall(ball);
        TRACE_LIMITED("New Ball Created in catchup. (ID: %u, Owner: %u, Col: %u\n", b.id, b.nextOwner, b.colour);
    }
}

void KLVGameInstance::ReceiveBallUpdate(int32_t from, ZQBitReader& reader)
{
    KLVMessageReader r(reader);
    KLVBallUpdateMsg head;
    uint32_t n = 0;
    if (!head.ReadHead(r, &n)) {
        LogMessage("Ball update from client %d dropped: %s", from, r.Error());
        return;
    }
    const uint32_t c = head.colour;
    KLVPlayer* player = colourPlayers[c];
    if (!player || !player->HasNetworkControl())
        return;
    if (!SenderMayAct(from, KLVGameMsg::kBallUpdate, int32_t(c))) {
        LogMessage("Ball update for colour %u from client %d refused: not its program", c, from);
        return;
    }
    if (!AcceptOrder("Ball", head.order, orders[c].ballReceived))
        return;
    // Read everything first, so a body that breaks halfway changes nothing.
    KLVBallUpdateMsg m;
    {
        ZQBitReader copy = reader;
        KLVMessageReader whole(copy);
        m.balls.assign(n, KLVBallRecord{});
        for (KLVBallRecord& ball : m.balls) {
            uint32_t k = 0;
            ball.ReadFixed(whole, &k);
            ball.path.resize(k);
            for (KLVPathPointRecord& point : ball.path)
                KLVBallRecord::ReadPoint(whole, &point);
        }
        if (!whole.Ok()) {
            LogMessage("Ball update from client %d dropped: %s", from, whole.Error());
            return;
        }
    }
    const bool flip = head.mirrored != mirrored;
    for (const KLVBallRecord& rec : m.balls) {
        KLVEntityBallBase* ball = BallOn(layer, rec.id);
        if (!ball)
            continue;
        if (ball->ownerColour != ball->nextOwnerColour && ball->nextOwnerColour == c) {
            if (ZQLobby::HasRoom())
                ZQLobby::Log("Received ball update from new owner. (ID: %d, Old Owner: %u, New Owner: %u)", ball->id,
                             ball->ownerColour, ball->nextOwnerColour);
            ball->ownerColour = ball->nextOwnerColour;
            ball->nextOwnerColour = rec.nextOwner;
            ball->trajectory.clear();
        }
        if (ball->ownerColour != c) {
            TRACE_LIMITED("Ball update received from spectator (source = %d)\n", from);
            continue;
        }
        ball->Invalidate();
        ball->trajectory.clear();
        for (const KLVPathPointRecord& p : rec.path)
            ball->trajectory.push_back({p.x, flip ? MirrorY(p.y) : p.y, p.dirX, flip ? -p.dirY : p.dirY});
        const float position[2] = {rec.x, flip ? MirrorY(rec.y) : rec.y};
        const float direction[2] = {rec.dirX, flip ? -rec.dirY : rec.dirY};
        ball->launchSpeed = rec.speed;
        ball->SetColour(rec.colour);
        ball->nextOwnerColour = rec.nextOwner;
        ball->fireTime = rec.fireTime;
        if (ball->HasFlag(KLVObjectFlag::Active) && !rec.active) {
            ball->flags &= ~KLVObjectFlag::Active;
            ball->Invalidate();
        }
        KLVEntityPaddleBase* paddle = player->paddle.get();
        const bool heldHere = ball->HasFlag(KLVObjectFlag::Held);
        if (rec.speed == 0.0f || rec.held) {
            if (!heldHere && rec.held && paddle)
                paddle->HoldBall(ball);
            const float own[2] = {ball->dirX, ball->dirY};
            ball->SetVelocity(own, 0.0f, 0.0f);
            continue;
        }
        if (heldHere && paddle)
            paddle->ReleaseBall(ball->id);
        ReconcileBall(ball, c, position, direction, rec.speed, rec.pathValue);
        ball->Invalidate();
    }
    orders[c].ballReceived = head.order;
}

void KLVGameInstance::ReconcileBall(KLVEntityBallBase* ball, uint32_t c, const float P[2], const float D[2], float s,
                                    float T)
{
    const float lat = LatencyOf(colourPlayers[c]);
    const float dist = EstimateTravelDistance(lat, s);
    const float a = ball->acceleration;
    const float v = s + a * lat;
    const float B[2] = {ball->x, ball->y}, Bd[2] = {ball->dirX, ball->dirY};
    float Q[2] = {P[0], P[1]}, Dq[2] = {D[0], D[1]};
    float steer[2];
    float e = 0.0f;
    bool ahead = false;
    auto dot = [](const float u[2], const float w[2]) { return u[0] * w[0] + u[1] * w[1]; };
    auto toward = [](const float from[2], const float to[2]) {
        float d[2] = {to[0] - from[0], to[1] - from[1]};
        NormaliseVector(d);
        return std::pair<float, float>{d[0], d[1]};
    };
    std::list<KLVPathPoint>& L = ball->trajectory;
    if (L.empty()) {
        Q[0] = P[0] + D[0] * dist, Q[1] = P[1] + D[1] * dist;
        e = std::hypot(Q[0] - B[0], Q[1] - B[1]);
        steer[0] = D[0] * 50.0f + Q[0] - B[0], steer[1] = D[1] * 50.0f + Q[1] - B[1];
        NormaliseVector(steer);
        const float bp[2] = {B[0] - P[0], B[1] - P[1]}, pb[2] = {P[0] - B[0], P[1] - B[1]};
        ahead = dot(bp, D) > dot(pb, Bd);
    } else {
        const uint32_t n = AdvanceAlongPath(L, Q, Dq, dist, false);
        uint32_t passed = 0, j = 0;
        for (auto it = L.begin(); it != L.end(); ++it) {
            ++j;
            float bp[2] = {B[0] - it->x, B[1] - it->y};
            NormaliseVector(bp);
            const float pd[2] = {it->dirX, it->dirY};
            if (dot(bp, Bd) >= 0.9659f && dot(pd, Bd) >= 0.9659f) {
                L.erase(L.begin(), std::next(it));
                passed = j;
                break;
            }
        }
        auto firstPoint = [&](float out[2], bool& any) {
            any = !L.empty();
            if (any) {
                const float p[2] = {L.front().x, L.front().y};
                auto d = toward(B, p);
                out[0] = d.first, out[1] = d.second;
            }
        };
        bool any = false;
        if (passed < n) {
            float from[2] = {B[0], B[1]};
            e = 0.0f;
            for (auto it = L.begin(); it != L.end() && passed < n; ++it, ++passed) {
                e += std::hypot(it->x - from[0], it->y - from[1]);
                from[0] = it->x, from[1] = it->y;
            }
            e += std::hypot(Q[0] - from[0], Q[1] - from[1]);
            firstPoint(steer, any);
            if (!any)
                steer[0] = Bd[0], steer[1] = Bd[1];
            ahead = false;
        } else if (passed > n) {
            ahead = true;
            e = std::hypot(Q[0] - B[0], Q[1] - B[1]);
            firstPoint(steer, any);
            if (!any)
                steer[0] = Bd[0], steer[1] = Bd[1];
        } else {
            float bq[2] = {B[0] - Q[0], B[1] - Q[1]}, qb[2] = {Q[0] - B[0], Q[1] - B[1]};
            NormaliseVector(bq);
            NormaliseVector(qb);
            ahead = dot(bq, Dq) > dot(qb, Bd);
            e = std::hypot(Q[0] - B[0], Q[1] - B[1]);
            firstPoint(steer, any);
            if (!any) {
                steer[0] = Dq[0] * 50.0f + Q[0] - B[0], steer[1] = Dq[1] * 50.0f + Q[1] - B[1];
                NormaliseVector(steer);
            }
        }
    }
    float speed;
    if (T > 0.0f && T < 2.0f * dist && lat > 0.0f)
        speed = ((T - dist + (ahead ? -e : e)) / lat) * 0.85f + v * 0.15f;
    else
        speed = ahead ? v - (e + 5.0f) / 500.0f : v + e / 500.0f;
    if (!(speed > 0.02f))
        speed = 0.02f;
    ball->SetVelocity(steer, speed, a);
}

void KLVGameInstance::OnNetworkSplit(ZQBitReader& reader)
{
    KLVMessageReader r(reader);
    KLVBallSplitMsg m;
    if (!m.Read(r)) {
        LogMessage("Ball split dropped: %s", r.Error());
        return;
    }
    const bool flip = m.mirrored != mirrored;
    KLVPlayer* player = colourPlayers[m.colour];
    for (const KLVSplitBallRecord& rec : m.balls) {
        KLVEntityBallBase* ball = CreateNetworkBall(rec.id, m.owner, m.colour);
        if (!ball)
            continue;
        ball->fireTime = rec.fireTime;
        const float at[2] = {rec.x, flip ? MirrorY(rec.y) : rec.y};
        const float dir[2] = {rec.dirX, flip ? -rec.dirY : rec.dirY};
        layer->AddObject(ball, at, dir, rec.speed, 0.0f);
        if (rec.held && player && player->paddle)
            player->paddle->HoldBall(ball);
        if (ZQLobby::HasRoom())
            ZQLobby::Log("Network Ball Split (ID: %u, Colour: %u, Owner: %u, Held: %u", rec.id, m.colour, m.owner,
                         rec.held);
        const float none[2] = {0.0f, 0.0f};
        layer->SpawnObject("KLVBoardObject", "ballsplit", at, none, 0.0f, 0.0f);
    }
    std::vector<KLVEntityBallBase*> split;
    for (uint32_t id : m.requests) {
        KLVEntityBallBase* ball = BallOn(layer, id);
        if (ball && !IsNetworkDriven(ball->ownerColour))
            if (KLVEntityBallBase* added = NetSplitRequested(ball, m.colour))
                split.push_back(added);
    }
    // The answer names the owner of the balls split here, which this program
    // simulates: the requester must not take them for its own.
    if (!split.empty())
        SendBallSplit(m.colour, split.front()->ownerColour, split, {});
}
