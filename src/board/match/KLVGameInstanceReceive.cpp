// What a received game message does: the table that routes each code to
// its handler, and the paddle, brick and ball updates with the
// reconciliation of remote balls (the events and the level flow are in
// KLVGameInstanceReceiveEvents.cpp). Every message is outside input: it is
// read whole before anything changes, one cut short or malformed is refused
// and counted, and the sender is checked against what its program may say
// about the match.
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

// Also the answer for a missing player, so a latency of "unknown" extrapolates a long but bounded
// way.
constexpr float kMaxLatency = 5000.0f;

// Reflection about the middle line y = 240, which equals 480 - y: 100 becomes 380, and a second
// call gives 100 back. Positions go through this; directions, velocities and offsets just change
// sign.
float MirrorY(float y) { return 240.0f - (y - 240.0f); }

// A player's ping as the reconciliation reads it: unsigned, so "none
// measured" (-1) counts as very large, limited to 5000 ms.
float LatencyOf(const KLVPlayer* player)
{
    if (!player)
        return kMaxLatency;
    // The cast makes -1 into 4294967295, which the minimum then brings down to 5000; a measured
    // ping of 80 stays 80.
    return std::min(float(uint32_t(player->ping)), kMaxLatency);
}

// The ball with this id, or null when there is no layer, no such object, an object of another
// kind, or one already flagged as removed. The kind test is what makes the downcast below valid,
// so it has to stay ahead of it.
KLVEntityBallBase* BallOn(BoardLayer* layer, uint32_t id)
{
    KLVEntityBoardObject* object = layer ? layer->FindObjectById(int32_t(id)) : nullptr;
    if (!object || !object->IsA(KLVKindBall) || object->HasFlag(KLVObjectFlag::Removed))
        return nullptr;
    return static_cast<KLVEntityBallBase*>(object);
}

// What the match must be doing to take a message of a code.
enum Needs : uint8_t {
    // The values are bits, so a route can combine them: kWhilePlaying | kWithLevel is 3 and asks
    // for both. Zero sets no bit and passes every test in TakesNow.
    kAnyTime = 0,
    kWhilePlaying = 1,
    kWithLevel = 2,
    kRefereeOfTwo = 4,    // the referee, with both its players
    kConfirmingRoom = 8,  // the room's own copy, waiting for the players' confirmations
};

// Who checks the sender before the handler runs.
enum SenderCheck : uint8_t {
    kForTheMatch,    // a program that may send the code (SenderMayAct without a colour)
    kForItsColour,   // ... about the colour the message names
    kByTheHandler,   // the handler, after checks of its own
};

// Chosen at compile time: a message type with a colour member gives its value, any other gives -1,
// which Admit passes on as "no colour".
template <class Message>
int32_t ColourNamed(const Message& m)
{
    if constexpr (requires { m.colour; })
        return int32_t(m.colour);
    else
        return -1;
}

}  // namespace

// ---------------------------------------------------------------- routing

struct KLVGameInstance::MessageRoute {
    uint32_t code;
    uint8_t needs;
    uint8_t sender;
    // One instantiation of Take for each message type. They share this signature, which lets rows
    // for different message types stand in one table.
    void (*take)(KLVGameInstance& game, const MessageRoute& route, int32_t from, ZQBitReader& reader);
};

// The common path of every routed message: read into a local message, check the sender, then call
// the handler. A return before the last line leaves the match unchanged apart from the refusal
// counters, because the handler is the first to touch its state.
template <class Message, void (KLVGameInstance::*Handle)(int32_t, const Message&)>
void KLVGameInstance::Take(KLVGameInstance& game, const MessageRoute& route, int32_t from, ZQBitReader& reader)
{
    KLVMessageReader r(reader);
    Message m;
    if (!m.Read(r)) {
        game.RefuseRead(from, route.code, r);
        return;
    }
    // Handlers marked kByTheHandler must call Admit themselves, since nothing here has checked the
    // sender for them. For the others, a kForItsColour message naming colour 1 is admitted for
    // colour 1, while a kForTheMatch message is admitted with -1 even if it has a colour member.
    if (route.sender != kByTheHandler &&
        !game.Admit(from, route.code, route.sender == kForItsColour ? ColourNamed(m) : -1))
        return;
    (game.*Handle)(from, m);
}

// The returned route points into a static table, so it stays valid after the call. Null means the
// match does not take the code. A new message needs a row here, and its needs must cover whatever
// its handler uses without testing.
const KLVGameInstance::MessageRoute* KLVGameInstance::FindMessageRoute(uint32_t code)
{
    namespace Msg = KLVGameMsg;  // spelt out: the match's states share some of the names
    using G = KLVGameInstance;
    // Every code the match takes; the reserved codes and any other are
    // ignored.
    static const MessageRoute kRoutes[] = {
        {Msg::kPaddleUpdate, kWhilePlaying, kByTheHandler, &Take<KLVPaddleUpdateMsg, &G::ApplyPaddleUpdate>},
        {Msg::kBallUpdate, kWhilePlaying | kWithLevel, kByTheHandler, &Take<KLVBallUpdateMsg, &G::ApplyBallUpdate>},
        {Msg::kBrickUpdate, kWhilePlaying | kWithLevel, kForItsColour, &Take<KLVBrickUpdateMsg, &G::ApplyBrickUpdate>},
        {Msg::kBrickHit, kAnyTime, kByTheHandler, &Take<KLVBrickHitMsg, &G::ApplyBrickHit>},
        {Msg::kBallSpawn, kWhilePlaying, kForItsColour, &Take<KLVBallSpawnMsg, &G::ApplyBallSpawn>},
        {Msg::kBallLost, kWithLevel, kForTheMatch, &Take<KLVBallLostMsg, &G::ApplyBallLost>},
        {Msg::kServerUpdate, kRefereeOfTwo, kByTheHandler, &Take<KLVServerUpdateMsg, &G::ApplyServerUpdate>},
        {Msg::kCatchUp, kAnyTime, kForTheMatch, &Take<KLVCatchUpMsg, &G::ApplyCatchUp>},
        {Msg::kReady, kAnyTime, kForTheMatch, &Take<KLVReadyMsg, &G::ApplyReady>},
        {Msg::kPowerUpSpawn, kWithLevel, kForItsColour, &Take<KLVPowerUpSpawnMsg, &G::ApplyPowerUpSpawn>},
        {Msg::kLightning, kWithLevel, kForItsColour, &Take<KLVLightningMsg, &G::ApplyLightning>},
        {Msg::kBallSwap, kWithLevel, kForItsColour, &Take<KLVBallSwapMsg, &G::ApplyBallSwap>},
        {Msg::kBallExplosion, kWithLevel, kForItsColour, &Take<KLVBallExplosionMsg, &G::ApplyBallExplosion>},
        {Msg::kBallSplit, kWithLevel, kForTheMatch, &Take<KLVBallSplitMsg, &G::ApplyBallSplit>},
        {Msg::kTimeOut, kAnyTime, kForTheMatch, &Take<KLVTimeOutMsg, &G::ApplyTimeOut>},
        {Msg::kLevelEndState, kAnyTime, kForItsColour, &Take<KLVLevelEndStateMsg, &G::ApplyLevelEndState>},
        {Msg::kBonusResults, kAnyTime, kForTheMatch, &Take<KLVBonusResultsMsg, &G::ApplyBonusResults>},
        {Msg::kResultsDone, kAnyTime, kForItsColour, &Take<KLVResultsDoneMsg, &G::ApplyResultsDone>},
        {Msg::kLevelChange, kAnyTime, kForTheMatch, &Take<KLVLevelChangeMsg, &G::ApplyLevelChange>},
        {Msg::kLobbyGameData, kConfirmingRoom, kForTheMatch, &Take<KLVGameDataMsg, &G::ApplyConnectionConfirmation>},
    };
    // A linear search; the first row with the code wins, so a second row for the same code would
    // never be reached.
    for (const MessageRoute& route : kRoutes)
        if (route.code == code)
            return &route;
    return nullptr;
}

// Each set bit adds a condition and the first one not met ends the test. Handlers rely on this:
// ApplyBrickUpdate uses the layer without a null test because its route asks for kWithLevel, and
// ApplyServerUpdate does the same with both players.
bool KLVGameInstance::TakesNow(uint8_t needs) const
{
    // Two state values count as playing, so both must be compared.
    if ((needs & kWhilePlaying) && state != kPlaying && state != kPlayingToo)
        return false;
    if ((needs & kWithLevel) && !layer)
        return false;
    if ((needs & kRefereeOfTwo) && (!isReferee || !hostPlayer || !opponentPlayer))
        return false;
    // This branch returns its result directly, so a test for a further bit has to go above it.
    if (needs & kConfirmingRoom) {
        const KLVLobbyCallback* room = Lobby();
        return room && room->mode == KLVLobbyCallback::kServer && state == kConfirming;
    }
    return true;
}

// A message with an unknown code, or one that comes at the wrong time, is dropped here unread.
// That is not a refusal: no counter moves and nothing is logged.
void KLVGameInstance::ProcessGameMessage(int32_t from, uint32_t code, ZQBitReader& reader)
{
    const MessageRoute* route = FindMessageRoute(code);
    if (route && TakesNow(route->needs))
        route->take(*this, *route, from, reader);
}

// The caller picks the counter, one of messageRefusals, and it is passed by reference. It is
// raised before the log line, so the printed total includes this message.
void KLVGameInstance::Refuse(uint64_t& counter, int32_t from, uint32_t code, const char* why)
{
    ++counter;
    LogMessage("Game message 0x%08X from client %d refused: %s (%llu so far)", code, from, why,
               static_cast<unsigned long long>(counter));
}

// Sorts a failed read by cause: data that ended too early goes to cutShort, everything else to
// malformed.
void KLVGameInstance::RefuseRead(int32_t from, uint32_t code, const KLVMessageReader& r)
{
    Refuse(r.CutShort() ? messageRefusals.cutShort : messageRefusals.malformed, from, code, r.Error());
}

// Wraps SenderMayAct so that a rejected sender is always counted and logged. A false result has
// therefore been reported already, and the caller just returns.
bool KLVGameInstance::Admit(int32_t from, uint32_t code, int32_t colour)
{
    if (SenderMayAct(from, code, colour))
        return true;
    Refuse(messageRefusals.wrongSender, from, code, "its program may not send it");
    return false;
}

// ---------------------------------------------------------------- updates

void KLVGameInstance::ApplyPaddleUpdate(int32_t from, const KLVPaddleUpdateMsg& m)
{
    KLVPlayer* player = colourPlayers[m.colour];
    // Admit comes last on purpose: an update for a colour with no player, no paddle or no network
    // control is dropped quietly, and only one that could have been applied can count as a wrong
    // sender.
    if (!player || !player->paddle || !player->HasNetworkControl() || !Admit(from, m.kCode, int32_t(m.colour)))
        return;
    OrderRecord& order = orders[m.colour];
    // The number is compared with the last one applied for this colour and stored at the very end,
    // after the update has taken effect.
    if (!AcceptOrder("Paddle", m.order, order.paddleReceived))
        return;
    KLVEntityPaddleBase* paddle = player->paddle.get();
    for (const KLVHeldBallRecord& held : m.held) {
        // The offset is relative to the paddle, so when the two programs see the board from
        // opposite sides its y changes sign instead of going through MirrorY: 12 becomes -12.
        const float offset[2] = {held.offsetX, m.mirrored != mirrored ? -held.offsetY : held.offsetY};
        paddle->SetHeldOffset(int32_t(held.id), offset);
    }
    NetApplyWeapon(player, m);
    player->fireHeld = uint8_t(m.fireHeld);
    TallyFor(player, 0).score = m.scores[0];
    TallyFor(player, 1).score = m.scores[1];
    const KLVLobbyCallback* room = Lobby();
    // Awards are taken over only where neither colour is driven locally and the room is a client.
    if (IsNetworkDriven(0) && IsNetworkDriven(1) && room && room->mode == KLVLobbyCallback::kClient) {
        levelResults[0].award = m.awards[0];
        levelResults[1].award = m.awards[1];
    }
    // The remote paddle is moved through its control by setting a target, not by writing its x. No
    // target is set when it already stands there.
    if (float(m.x) != paddle->x)
        player->control->SetTargetX(float(m.x));
    int kind = 0;
    // The comma makes the assignment finish before kind goes up, so each meter is converted with
    // its own index.
    for (float& meter : meters[m.colour])
        meter = KLVPaddleUpdateMsg::MeterFromWire(m.meters[kind], kind), ++kind;
    order.paddleReceived = m.order;
}

// Sets the state of every placed object of the level from one message, matching the two lists by
// position.
void KLVGameInstance::ApplyBrickUpdate(int32_t from, const KLVBrickUpdateMsg& m)
{
    OrderRecord& order = orders[m.colour];
    if (!AcceptOrder("Brick", m.order, order.brickReceived))
        return;
    // An update for another level changes no object, but its order number is still recorded below.
    if (int32_t(m.levelIndex) == levelIndex) {
        const auto& objects = layer->PlacedObjects();
        // Compared before the loop, so a list of the wrong length changes no object, and the
        // return also leaves the order number unrecorded.
        if (objects.size() != m.states.size()) {
            Refuse(messageRefusals.malformed, from, m.kCode, "not one entry for each object of the level");
            return;
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            KLVEntityBoardObject* object = objects[i];
            // An empty slot still uses up its entry, which keeps the later indexes in step.
            if (!object)
                continue;
            // Taken before the state is set, to notice an object that loses its collision shape
            // through this very update. The sender's colour then becomes lastBrickColour, which
            // ApplyLevelEndState later compares with the reported one.
            const bool hadShape = object->HasCollisionShape();
            object->SetNetState(m.states[i]);
            if (hadShape && !object->HasCollisionShape())
                lastBrickColour = int32_t(m.colour);
        }
    }
    order.brickReceived = m.order;
}

// Builds a ball for another program's message without placing it. Callers must expect null: no
// layer, an id already in use, an owner at the limit, or a failed creation. A result that is not
// null also proves that the layer exists.
KLVEntityBallBase* KLVGameInstance::CreateNetworkBall(uint32_t id, uint32_t owner, uint32_t colour)
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    // Refusing an id already on the layer means a repeated message cannot make a second ball.
    if (!manager || !layer || layer->FindObjectById(int32_t(id)))
        return nullptr;
    // The owner's balls are added up over both values of the second argument, and the limit itself
    // is already too many: with kMaxNetworkBalls in play, no further one is made.
    if (uint32_t(layer->CountOwnedBalls(owner, 0) + layer->CountOwnedBalls(owner, 1)) >= kMaxNetworkBalls) {
        LogMessage("Ball %u not created: colour %u already has %u balls", id, owner, kMaxNetworkBalls);
        return nullptr;
    }
    auto ball = ZQEntityAs<KLVEntityBallBase>(manager->CreateInstance("KLVBallBase", "simpleball", KLVKindBall));
    if (!ball)
        return nullptr;
    ball->id = int32_t(id);
    // Equal owners mean that no handover is pending; ApplyBallUpdate reads a difference between
    // the two as one.
    ball->ownerColour = ball->nextOwnerColour = owner;
    ball->game = this;
    ball->SetColour(colour);
    return ball.release();  // the caller puts it on the layer, which owns it
}

void KLVGameInstance::ApplyCatchUp(int32_t from, const KLVCatchUpMsg& m)
{
    // A catch-up is a spectator's: a program that plays a colour of the
    // match (and subscribed to its host) has its board already.
    for (const KLVPlayer* player : colourPlayers)
        if (player && !player->HasNetworkControl())
            return;
    // The index is checked against the board before StartLevel gets it.
    if (!board || m.levelIndex >= board->layers.size()) {
        Refuse(messageRefusals.malformed, from, m.kCode, "no such level");
        return;
    }
    // A catch-up for the level already running does not restart it, so the balls on it stay.
    if (!layer || int32_t(m.levelIndex) != levelIndex)
        StartLevel(int32_t(m.levelIndex));
    // Tested again because StartLevel may just have run, and the loop below needs a layer.
    if (!layer)
        return;
    for (const KLVCatchUpBall& b : m.balls) {
        // Balls already here keep their state; a repeated catch-up adds only the missing ones.
        if (layer->FindObjectById(int32_t(b.id)))
            continue;
        KLVEntityBallBase* ball = CreateNetworkBall(b.id, b.owner, b.colour);
        if (!ball)
            continue;
        // CreateNetworkBall made both owners equal, so a handover that was pending at the sender
        // is put back here.
        ball->nextOwnerColour = b.nextOwner;
        ball->flags |= KLVObjectFlag::Active | KLVObjectFlag::Moving;
        // The ball is placed with no direction or speed. Its motion comes with a later ball
        // update, through ReconcileBall.
        const float at[2] = {b.x, m.mirrored != mirrored ? MirrorY(b.y) : b.y}, none[2] = {0.0f, 0.0f};
        layer->AddObject(ball, at, none, 0.0f, 0.0f);
        KLVPlayer* player = colourPlayers[b.colour];
        if (b.held && b.active && player && player->paddle)
            player->paddle->HoldBall(ball);
        TRACE_LIMITED("New Ball Created in catchup. (ID: %u, Owner: %u, Col: %u\n", b.id, b.nextOwner, b.colour);
    }
}

// Applies one player's report on its balls. For each it settles ownership first, then copies path
// and attributes, and at last either stops the ball or lets ReconcileBall steer it towards the
// reported course.
void KLVGameInstance::ApplyBallUpdate(int32_t from, const KLVBallUpdateMsg& m)
{
    const uint32_t c = m.colour;
    KLVPlayer* player = colourPlayers[c];
    if (!player || !player->HasNetworkControl() || !Admit(from, m.kCode, int32_t(c)))
        return;
    if (!AcceptOrder("Ball", m.order, orders[c].ballReceived))
        return;
    const bool flip = m.mirrored != mirrored;
    for (const KLVBallRecord& rec : m.balls) {
        KLVEntityBallBase* ball = BallOn(layer, rec.id);
        if (!ball)
            continue;
        // Completes a handover: the first update from the colour named as next owner makes it the
        // owner. With owner 0 and next owner 1, an update for colour 1 turns the owner to 1 and
        // takes the new next owner from the record. The old owner's path no longer applies and is
        // dropped.
        if (ball->ownerColour != ball->nextOwnerColour && ball->nextOwnerColour == c) {
            if (ZQLobby::HasRoom())
                ZQLobby::Log("Received ball update from new owner. (ID: %d, Old Owner: %u, New Owner: %u)", ball->id,
                             ball->ownerColour, ball->nextOwnerColour);
            ball->ownerColour = ball->nextOwnerColour;
            ball->nextOwnerColour = rec.nextOwner;
            ball->trajectory.clear();
        }
        // Must follow the handover above, or the new owner's first update would be thrown away
        // here.
        if (ball->ownerColour != c) {
            TRACE_LIMITED("Ball update received from spectator (source = %d)\n", from);
            continue;
        }
        ball->Invalidate();
        // The reported path replaces the old one entirely; points left over would make
        // ReconcileBall count passed points wrongly.
        ball->trajectory.clear();
        for (const KLVPathPointRecord& p : rec.path)
            ball->trajectory.push_back({p.x, flip ? MirrorY(p.y) : p.y, p.dirX, flip ? -p.dirY : p.dirY});
        const float position[2] = {rec.x, flip ? MirrorY(rec.y) : rec.y};
        const float direction[2] = {rec.dirX, flip ? -rec.dirY : rec.dirY};
        ball->launchSpeed = rec.speed;
        ball->SetColour(rec.colour);
        ball->nextOwnerColour = rec.nextOwner;
        ball->fireTime = rec.fireTime;
        // An update can take the Active flag away but does not set it here.
        if (ball->HasFlag(KLVObjectFlag::Active) && !rec.active) {
            ball->flags &= ~KLVObjectFlag::Active;
            ball->Invalidate();
        }
        KLVEntityPaddleBase* paddle = player->paddle.get();
        const bool heldHere = ball->HasFlag(KLVObjectFlag::Held);
        // A resting or held ball needs no prediction. It keeps its own direction at speed zero,
        // and is handed to the paddle only if it is not held yet.
        if (rec.speed == 0.0f || rec.held) {
            if (!heldHere && rec.held && paddle)
                paddle->HoldBall(ball);
            const float own[2] = {ball->dirX, ball->dirY};
            ball->SetVelocity(own, 0.0f, 0.0f);
            continue;
        }
        // The ball has to leave the paddle before it gets a velocity of its own.
        if (heldHere && paddle)
            paddle->ReleaseBall(ball->id);
        ReconcileBall(ball, c, position, direction, rec.speed, rec.pathValue);
        ball->Invalidate();
    }
    orders[c].ballReceived = m.order;
}

// Brings the local ball onto the remote course without a jump. P, D and s are the reported
// position, direction and speed; B and Bd are the local ones. It works out Q, where the reported
// ball should be by now, the gap e to it and which ball leads, then sets a direction and a faster
// or slower speed. The position itself is never written.
void KLVGameInstance::ReconcileBall(KLVEntityBallBase* ball, uint32_t c, const float P[2], const float D[2], float s,
                                    float T)
{
    const float lat = LatencyOf(colourPlayers[c]);
    const float dist = EstimateTravelDistance(lat, s);
    const float a = ball->acceleration;
    // The reported speed carried forward by the latency: 0.3 with acceleration 0.0001 over 100 ms
    // gives 0.31.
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
    // Without path points the reported ball is taken to fly straight on from P.
    if (L.empty()) {
        Q[0] = P[0] + D[0] * dist, Q[1] = P[1] + D[1] * dist;
        e = std::hypot(Q[0] - B[0], Q[1] - B[1]);
        // Aims 50 units beyond Q along the course, so the ball joins it at a slant instead of
        // turning sharply to Q. With Q (100, 100), D (1, 0) and B (90, 110) the aim is (60, -10)
        // before normalising.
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
            // 0.9659 is the cosine of 15 degrees. A point counts as passed if the line from it to
            // the ball and its own direction both lie that close to the ball's direction. For a
            // point at (100, 100) heading (1, 0) and a ball at (130, 104) heading the same way,
            // the first product is about 0.991, so it is passed.
            if (dot(bp, Bd) >= 0.9659f && dot(pd, Bd) >= 0.9659f) {
                // Drops this point and all before it, leaving the next one in front for
                // firstPoint. The loop must end here, as its iterator is gone.
                L.erase(L.begin(), std::next(it));
                passed = j;
                break;
            }
        }
        // Direction from the ball to the next path point. With no point left it leaves the output
        // alone, so each caller supplies its own fallback.
        auto firstPoint = [&](float out[2], bool& any) {
            any = !L.empty();
            if (any) {
                const float p[2] = {L.front().x, L.front().y};
                auto d = toward(B, p);
                out[0] = d.first, out[1] = d.second;
            }
        };
        bool any = false;
        // The local ball has passed fewer points, so it is behind. The gap is measured along the
        // path, not straight across: with n = 2 and none passed it is ball to first point, first
        // to second, and second to Q.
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
            // Both are on the same stretch, so the directions decide. If both head (1, 0) and the
            // ball is 10 to the right of Q, the products are 1 and -1 and the local ball leads.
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
    // The speed covers T - dist, plus the gap if behind or minus it if ahead, within one latency,
    // blended 85 to 15 with v. With T 50, dist 30, e 5, latency 100 and v 0.3, a ball behind gets
    // 0.2575 and one ahead 0.1725. Otherwise v is only nudged: a gap of 20 gives 0.34 behind and
    // 0.25 ahead. The latency test also prevents a division by zero.
    if (T > 0.0f && T < 2.0f * dist && lat > 0.0f)
        speed = ((T - dist + (ahead ? -e : e)) / lat) * 0.85f + v * 0.15f;
    else
        speed = ahead ? v - (e + 5.0f) / 500.0f : v + e / 500.0f;
    // Written as a negated comparison so that a NaN is caught too, along with zero and negative
    // speeds.
    if (!(speed > 0.02f))
        speed = 0.02f;
    ball->SetVelocity(steer, speed, a);
}

void KLVGameInstance::ApplyBallSplit(int32_t, const KLVBallSplitMsg& m) { OnNetworkSplit(m); }

// Handles both directions of a split: m.balls are balls the sender has already made and are copied
// here, while m.requests name balls this program is asked to split itself.
void KLVGameInstance::OnNetworkSplit(const KLVBallSplitMsg& m)
{
    const bool flip = m.mirrored != mirrored;
    KLVPlayer* player = colourPlayers[m.colour];
    for (const KLVSplitBallRecord& rec : m.balls) {
        KLVEntityBallBase* ball = CreateNetworkBall(rec.id, m.owner, m.colour);
        // A ball that could not be made, for instance because its id exists already, also gets no
        // split effect.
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
        // Only the program that drives a ball may split it; requests for balls driven over the
        // network are passed over.
        if (ball && !IsNetworkDriven(ball->ownerColour))
            if (KLVEntityBallBase* added = NetSplitRequested(ball, m.colour))
                split.push_back(added);
    }
    // The answer names the owner of the balls split here, which this program
    // simulates: the requester must not take them for its own.
    if (!split.empty())
        SendBallSplit(m.colour, split.front()->ownerColour, split, {});
}

void KLVGameInstance::ApplyPowerUpSpawn(int32_t, const KLVPowerUpSpawnMsg& m)
{
    float at[2] = {m.x, m.y}, v[2] = {m.velocityX, m.velocityY};
    float ay = m.accelerationY;
    // The position is reflected, while velocity and acceleration only change sign.
    if (m.mirrored != mirrored)
        at[1] = MirrorY(at[1]), v[1] = -v[1], ay = -ay;
    // Where the power-up is by now on the dropping program.
    const float lat = LatencyOf(colourPlayers[m.colour]);
    // With y 100, velocity 0.1, acceleration 0.0001 and a latency of 200 ms, the power-up starts
    // at y 120 with velocity 0.12.
    const float placed[2] = {at[0] + v[0] * lat, at[1] + v[1] * lat};
    const float velocity[2] = {v[0], v[1] + ay * lat};
    NetSpawnPowerUp(m.colour, m.powerUpId, m.kind, placed, velocity, ay);
}
