// Every message a networked match reads, cut at every shorter length: the
// cut message changes nothing in the match, sends nothing and is counted
// once, by the match, or by the lobby when the cut takes the game id.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/BoardWorld.h"
#include "support/RecordingLobby.h"

namespace {

constexpr int32_t kGameId = 5;
// Connection indexes, which identify the sender of a message. They are kept distinct from the
// player ids below, so mixing up the two would show.
constexpr int32_t kRedProgram = 3, kBlueProgram = 7;
constexpr int32_t kRoom = KLVLobbyCallback::kRoomLink;
constexpr uint32_t kRedId = 101, kBlueId = 102;

// The assertions return from this function only, so the caller has to wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well. The types must exist before a World is built, because
// whole messages create objects from them.
void DefineEventTypes(BoardWorld& world)
{
    world.DefineStandardTypes();
    for (const char* effect : {"ballsplit", "ballswap"})
        ASSERT_TRUE(world.Define(std::string("class KLVBoardObject\ntype ") + effect +
                                 "\nNumStates 1\nState1 @{\nclass KLVObjectState\nDeleteObj 1\n}\n"));
    ASSERT_TRUE(world.Define("class KLVPowerUp\ntype puscore2x\nNumStates 2\nState1 " + RectState(-10, 10, -10, 10) +
                             "\nState2 " + RectState(-10, 10, -10, 10) + "\nFlyingState 2\nPowerUpEnt Score2X,score2x\n"));
    ASSERT_TRUE(world.Define("class KLVLightning\ntype lightning\n"));
    ASSERT_TRUE(world.Define("class KLVCatchBall\ntype catchball\n"));
    // Must follow the definition of puscore2x: the spawn message carries a kind rather than a type
    // name, and the type for it is looked up among the gathered ones.
    world.registry.GatherPowerUpTypes();
}

// Which program's copy of the match reads the message.
enum class Copy {
    kPlayer,     // red is played here, blue by the program at kBlueProgram
    kReferee,    // the room's: both players are driven by their programs
    kSpectator,  // both players are driven by their programs, the room referees
};

// One copy of the match with its lobby, fresh for every delivery, so that
// nothing an earlier message did decides what a later one does.
struct World {
    // The match is started first, and then its lobby, ids and roles are put in place. The copy
    // decides who is driven by messages: blue in every copy, red only where it is not played
    // locally. That in turn decides which senders the match accepts.
    World(BoardWorld& types, Copy copy) : match(types)
    {
        match.Start();
        game = match.game.get();
        game->lobby = &lobby;
        game->isNetworked = 1;
        game->gameId = kGameId;
        lobby.AddGame(game);
        match.red->id = kRedId;
        match.blue->id = kBlueId;
        Drive(match.blue.get(), kBlueProgram);
        if (copy == Copy::kPlayer)
            match.red->networkRole = 1;
        else
            Drive(match.red.get(), kRedProgram);
        if (copy == Copy::kReferee) {
            game->isReferee = 1;
            lobby.mode = KLVLobbyCallback::kServer;
        }
        // Both programs subscribe in every copy, so that anything the match passes on has a
        // receiver and shows in the count of sent messages.
        for (int32_t program : {kRedProgram, kBlueProgram})
            game->AddSubscriber(program, 0);
    }
    // The match is destroyed before the lobby, so the game is taken off the lobby's list while
    // both still exist.
    ~World() { lobby.RemoveGame(game); }

    // Makes a player remote: its control takes its input from messages, and clientIndex ties it to
    // the one connection that may speak for it.
    static void Drive(KLVPlayer* player, int32_t program)
    {
        player->SetControl(std::make_unique<KLVNetPlayerControl>(player));
        player->clientIndex = program;
        // A known delay of zero, so a ball from this player is not run ahead to make up for time
        // on the way and its position follows from the message alone.
        player->ping = 0;
    }
    // Places a ball moving straight down under an id that a message can name. Owner and next owner
    // are made equal and the ball is marked active, as for a ball already in play.
    KLVEntityBallBase* AddBall(int32_t id, uint32_t colour, uint32_t owner, float x, float y)
    {
        const float at[2] = {x, y}, dir[2] = {0.0f, 1.0f};
        auto* ball =
            static_cast<KLVEntityBallBase*>(match.layer->SpawnObject("KLVBallBase", "simpleball", at, dir, 0.3f, 0));
        ball->id = id;
        ball->SetColour(colour);
        ball->ownerColour = ball->nextOwnerColour = owner;
        ball->flags |= KLVObjectFlag::Active;
        return ball;
    }
    // The id is what a lightning message aims at, so it has to match the targets listed there.
    void AddBrick(int32_t id, float x, float y) { match.Place("KLVSpriteBrick", "testbrick", x, y)->id = id; }

    // Everything a message may change in the match, and what it sent.
    std::string Footprint()
    {
        const KLVGameInstance& g = *game;
        std::ostringstream out;
        out << "state " << g.state << " level " << g.levelIndex << "/" << g.nextLevelIndex << " over "
            << int(g.levelOver) << " ready " << int(g.peerReady) << " timed out " << int(g.timedOut) << " countdown "
            << g.levelStartCountdown << " last brick " << g.lastBrickColour << " confirmed " << int(g.hostConfirmed)
            << int(g.opponentConfirmed) << " sent " << lobby.sent.size() << "\n";
        for (int c = 0; c < 2; ++c) {
            const OrderRecord& order = g.orders[c];
            out << "colour " << c << ": orders " << order.paddleReceived << " " << order.ballReceived << " "
                << order.brickReceived << " level end " << int(g.levelEndReceived[c]) << " done "
                << int(g.resultsDone[c]) << " serve blocked " << int(g.serveBlocked[c]) << " idle " << g.idleTime[c]
                << " owned " << g.ownedBalls[c][0] << " " << g.ownedBalls[c][1] << " goal against "
                << int(g.goalAgainst[c]) << " meters";
            for (float meter : game->meters[c])
                out << " " << meter;
            for (const ColourTally* tally : {g.hostTally, g.opponentTally, g.levelResults}) {
                const ColourTally& t = tally[c];
                out << " | " << t.score << " " << t.award << " " << t.brickPoints << " " << t.goalPoints << " "
                    << t.ballsLost << " " << t.ballsStopped << " " << t.blockingBonus << " " << t.lastBrickBonus;
            }
            out << "\n";
        }
        for (const KLVPlayer* player : {match.red.get(), match.blue.get()}) {
            out << "player " << player->colour << ": fire " << int(player->fireHeld);
            // A locally played red has no such control, so in that copy no target is printed for
            // it.
            if (const auto* control = dynamic_cast<const KLVNetPlayerControl*>(player->control.get()))
                out << " target " << control->targetX;
            if (const KLVEntityPaddleBase* paddle = player->paddle.get())
                out << " paddle " << paddle->x << " weapon " << (paddle->weapon != nullptr) << " held "
                    << paddle->heldBalls.size();
            out << "\n";
        }
        for (const KLVEntityBoardObject* object : match.layer->Objects()) {
            // The object list can hold empty slots. An object marked as removed but still listed
            // shows through its flags.
            if (!object)
                continue;
            out << "object " << object->id << " flags " << object->flags << " at " << object->x << " " << object->y
                << " going " << object->dirX << " " << object->dirY << " " << object->speed;
            if (object->IsA(KLVKindBall)) {
                const auto* ball = static_cast<const KLVEntityBallBase*>(object);
                out << " ball " << ball->colour << " " << ball->ownerColour << " " << ball->nextOwnerColour << " "
                    << ball->fireTime << " path " << ball->trajectory.size();
            }
            out << "\n";
        }
        return out.str();
    }
    // The lobby counts a cut that loses the game id, since it cannot tell which match is meant,
    // and the match counts the rest. Summing the two lets the tests demand exactly one for any
    // length, which also catches a message counted by both.
    uint64_t CutShortCounted() const { return lobby.GetRefusals().cutShort + game->GetMessageRefusals().cutShort; }
    uint64_t OtherRefusals() const
    {
        return game->GetMessageRefusals().malformed + game->GetMessageRefusals().wrongSender;
    }

    RecordingLobby lobby;  // outlives the match, which may still talk through it as it ends
    TestMatch match;
    KLVGameInstance* game = nullptr;
};

struct Case {
    const char* what;
    Copy copy;
    // The connection the message is delivered on. The same bytes can be accepted from one sender
    // and refused from another.
    int32_t from;
    std::vector<uint8_t> bytes;
    // What the copy holds before the message comes (balls, bricks, a state).
    std::function<void(World&)> prepare;
    // Whether the whole message changes the match (a brick hit does not).
    bool acts = true;
};

template <class Message>
Case Make(const char* what, Copy copy, int32_t from, const Message& m, std::function<void(World&)> prepare = {},
          bool acts = true)
{
    // Encoded for kGameId, the id each World registers with its lobby, so the whole message finds
    // its match.
    return {what, copy, from, EncodeGameMessage(kGameId, m), std::move(prepare), acts};
}

// Builds one valid example of every message kind, paired with a copy and a sender that accept it
// and with the objects it needs. The values are chosen so that the whole message leaves a trace in
// the footprint. Lists are filled where possible, so that cuts fall inside entries and between
// them, not just in the fixed fields.
std::vector<Case> EveryKind()
{
    // The ids used here tie the preparation to the messages: 43000 is the ball that the ball
    // update and the lost ball name.
    auto blueBall = [](World& w) { w.AddBall(43000, 1, 1, 320, 190); };
    auto redBall = [](World& w) { w.AddBall(43001, 0, 0, 200, 300); };

    KLVPaddleUpdateMsg paddle;
    // Order 1 will do for every update below, because each is delivered to a fresh match that has
    // received none.
    paddle.order = 1;
    paddle.colour = 1;
    paddle.held = {{43010, 5.0f, -5.0f}, {43011, -20.0f, 10.0f}};
    paddle.weapon = KLVPaddleUpdateMsg::kCatchBall;
    paddle.caught = {{43012, 1.0f, 2.0f, 30.0f}};
    paddle.fireHeld = 1;
    paddle.x = 400;
    paddle.scores[0] = 120;
    paddle.scores[1] = 340;
    paddle.awards[1] = 2;
    const uint32_t meters[6] = {1, 2, 3, 4, 5, 6};
    std::copy(std::begin(meters), std::end(meters), paddle.meters);

    KLVBallRecord ball;
    ball.id = 43000;
    ball.nextOwner = 1;
    ball.pathValue = 40.0f;
    ball.active = 1;
    ball.colour = 1;
    ball.x = 320.0f;
    ball.y = 200.0f;
    ball.dirY = 1.0f;
    ball.speed = 0.3f;
    // Two path points give the record a variable length. Each ends in a unit direction, such as
    // (0.6, 0.8).
    ball.path = {{320.0f, 300.0f, 0.0f, 1.0f}, {320.0f, 400.0f, 0.6f, 0.8f}};
    // A second record with an unknown id and an empty path follows the long one. The whole message
    // must still be accepted and the known ball updated.
    KLVBallRecord other = ball;
    other.id = 43005;  // not on this copy's level
    other.path.clear();
    KLVBallUpdateMsg balls;
    balls.order = 1;
    balls.colour = 1;
    balls.balls = {ball, other};

    KLVBrickUpdateMsg bricks;
    bricks.order = 1;
    // With no entries, the order is what can show that the update was taken in.
    bricks.colour = 1;  // the test level has no objects from a file: no entries
    // No objects with these ids are prepared for this case and it is marked as not acting, so the
    // whole message need only be accepted without a refusal.
    KLVBrickHitMsg hit{700, 43000, 1, 200.0f, 200.0f};
    KLVBallSpawnMsg spawn;
    spawn.colour = 1;
    spawn.ballId = 33001;
    KLVBallLostMsg lost;
    lost.ballId = 43000;
    lost.colour = 1;
    lost.bottom = 1;
    lost.x = 300;
    lost.goal = 1;
    KLVServerUpdateMsg server;
    // The player named here is the one whose program sends the message.
    server.playerId = kBlueId;
    server.idleTime = 12.5f;
    server.redBalls = 2;
    server.blueBalls = 3;
    KLVCatchUpMsg catchUp;
    // Two balls of different colours, so that a cut within the second leaves a complete first one
    // that must not be created.
    catchUp.balls = {{43020, 1, 1, 0, 1, 1, 100.0f, 100.0f}, {43021, 0, 0, 0, 1, 0, 500.0f, 300.0f}};
    KLVPowerUpSpawnMsg powerUp;
    powerUp.colour = 1;
    powerUp.powerUpId = 5501;
    powerUp.kind = KLVPowerUp_DoubleScore;
    powerUp.x = 300.0f;
    powerUp.y = 200.0f;
    powerUp.velocityY = 0.1f;
    KLVLightningMsg lightning;
    lightning.colour = 1;
    // These ids are the two bricks that the case places before delivery.
    lightning.targets = {{700, 300}, {701, 350}};
    KLVBallSwapMsg swap;
    swap.colour = 1;
    KLVBallExplosionMsg explosion;
    explosion.colour = 1;
    KLVBallSplitMsg split;
    split.colour = 1;
    split.owner = 1;
    split.balls = {{46000, 100.0f, 100.0f, 0.0f, 1.0f, 0.3f, 0.0f, 0}, {46001, 150.0f, 100.0f, 0.6f, 0.8f, 0.3f, 0.0f, 0}};
    split.requests = {49999};
    KLVLevelEndStateMsg end;
    end.colour = 1;
    end.blueBrickPoints = 300;
    end.blueGoalPoints = 200;
    end.blueBallsStopped = 4;
    end.lastBrickColour = 1;
    KLVBonusResultsMsg bonus;
    bonus.rows[0] = {100, 200, 30, 0, 1};
    bonus.rows[1] = {300, 100, 60, 50, 2};
    bonus.nextLevel = 1;
    KLVResultsDoneMsg done;
    done.colour = 1;
    KLVLevelChangeMsg change;
    // Level 0 is the only level of the test board. The case puts the match into the level change
    // state first, so the change has something to act on.
    change.levelIndex = 0;
    KLVGameDataMsg confirmation;
    confirmation.clientId = kRedId;
    using C = Copy;
    return {
        Make("paddle update", C::kPlayer, kBlueProgram, paddle),
        Make("ball update", C::kPlayer, kBlueProgram, balls, blueBall),
        Make("brick update", C::kPlayer, kBlueProgram, bricks),
        Make("brick hit", C::kPlayer, kRoom, hit, {}, false),
        Make("ball spawn", C::kPlayer, kRoom, spawn),
        Make("ball lost", C::kPlayer, kBlueProgram, lost, blueBall),
        Make("server update", C::kReferee, kBlueProgram, server),
        Make("catch-up", C::kSpectator, kRoom, catchUp),
        Make("ready", C::kPlayer, kBlueProgram, KLVReadyMsg{}),
        Make("power-up spawn", C::kPlayer, kBlueProgram, powerUp),
        Make("lightning", C::kPlayer, kBlueProgram, lightning,
             [](World& w) {
                 // Both targets are placed, so the whole message strikes bricks that exist.
                 w.AddBrick(700, 200, 200);
                 w.AddBrick(701, 260, 200);
             }),
        Make("ball swap", C::kPlayer, kBlueProgram, swap, redBall),
        Make("ball explosion", C::kPlayer, kBlueProgram, explosion, redBall),
        Make("ball split", C::kPlayer, kBlueProgram, split),
        Make("time-out", C::kPlayer, kRoom, KLVTimeOutMsg{}),
        Make("level end state", C::kReferee, kBlueProgram, end),
        Make("bonus results", C::kPlayer, kRoom, bonus),
        Make("results done", C::kReferee, kBlueProgram, done),
        Make("level change", C::kPlayer, kRoom, change, [](World& w) { w.game->state = ZQLobbyGame::kLevelChange; }),
        Make("connection confirmation", C::kReferee, kRoom, confirmation,
             [](World& w) { w.game->state = ZQLobbyGame::kConfirming; }),
        {"reserved 0x101", C::kPlayer, kBlueProgram, Words({KLVGameMsg::kReserved101, uint32_t(kGameId)}), {}, false},
        {"reserved 0x113", C::kPlayer, kBlueProgram, Words({KLVGameMsg::kReserved113, uint32_t(kGameId)}), {}, false},
    };
}

class MatchCutShort : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(DefineEventTypes(types)); }

    // Builds the copy the case asks for and adds its objects before anything is measured, so the
    // preparation never counts as a change. The empty check is needed because calling an empty
    // std::function throws.
    std::unique_ptr<World> MakeWorld(const Case& c)
    {
        auto world = std::make_unique<World>(types, c.copy);
        if (c.prepare)
            c.prepare(*world);
        return world;
    }

    // The definitions are made once per test and shared by the worlds, each of which is built on
    // them and goes away before they do.
    BoardWorld types;
};

TEST_F(MatchCutShort, EveryMessageCutAtAnyLengthChangesNothingAndIsCountedOnce)
{
    for (const Case& c : EveryKind()) {
        // Ensures that the loop below has at least one length to try.
        ASSERT_GT(c.bytes.size(), 4u) << c.what;
        {
            // The whole message goes first, because a cut message that changes nothing proves
            // little unless the complete one is accepted and, where it should, acts.
            auto world = MakeWorld(c);
            const std::string before = world->Footprint();
            world->lobby.Deliver(c.from, c.bytes);
            EXPECT_EQ(world->CutShortCounted() + world->OtherRefusals(), 0u) << c.what << ": the whole message";
            if (c.acts) {
                EXPECT_NE(world->Footprint(), before) << c.what << ": the whole message changed nothing";
            }
        }
        // Four bytes hold just the message type, so the shortest cut is still recognised for what
        // it is. A reserved message is only a type and a game id, 8 bytes, and gives the cuts 4 to
        // 7, all of which lose part of the id.
        for (size_t length = 4; length < c.bytes.size(); ++length) {
            auto world = MakeWorld(c);
            const std::string before = world->Footprint();
            world->lobby.Deliver(c.from, std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(length)));
            EXPECT_EQ(world->CutShortCounted(), 1u) << c.what << " cut to " << length << " bytes";
            EXPECT_EQ(world->OtherRefusals(), 0u) << c.what << " cut to " << length << " bytes";
            // This requires a handler to read a message to its end before applying any of it. If
            // the catch-up created balls while reading, a cut in the second would leave the first
            // one behind.
            EXPECT_EQ(world->Footprint(), before) << c.what << " cut to " << length << " bytes changed something";
        }
    }
}

// A whole message is refused for what it says, each reason counted apart
// from cut messages: a field out of its range, a level the match lacks, a
// program that may not send it.
TEST_F(MatchCutShort, MalformedMessagesAndWrongSendersAreCountedApart)
{
    KLVBallSpawnMsg spawn;
    spawn.colour = 2;  // no such colour
    spawn.ballId = 33001;
    KLVLevelChangeMsg change;
    change.levelIndex = 9;  // the test board has one level
    struct Refused {
        Case delivery;
        // The expected counters after one delivery. Each case sets one of them to 1 and the other
        // to 0, so a refusal booked under the wrong reason fails.
        uint64_t malformed, wrongSender;
    };
    // The two sender cases are valid messages that are accepted elsewhere: the time-out when it
    // comes from the room, the results message when the referee's copy reads it. Here only the
    // sender or the copy is wrong. The two malformed ones come from the room, which may send them,
    // so only their content is at fault.
    const Refused cases[] = {
        {Make("a colour of 2", Copy::kPlayer, kRoom, spawn), 1, 0},
        {Make("a level the board lacks", Copy::kPlayer, kRoom, change), 1, 0},
        {Make("a time-out from a player", Copy::kPlayer, kBlueProgram, KLVTimeOutMsg{}), 0, 1},
        {Make("results done to a player's copy", Copy::kPlayer, kBlueProgram, KLVResultsDoneMsg{1}), 0, 1},
    };
    for (const Refused& r : cases) {
        auto world = MakeWorld(r.delivery);
        const std::string before = world->Footprint();
        world->lobby.Deliver(r.delivery.from, r.delivery.bytes);
        const auto& refusals = world->game->GetMessageRefusals();
        EXPECT_EQ(refusals.malformed, r.malformed) << r.delivery.what;
        EXPECT_EQ(refusals.wrongSender, r.wrongSender) << r.delivery.what;
        // Nothing is missing from these messages, so the cut counters of both the lobby and the
        // match must stay at zero.
        EXPECT_EQ(world->CutShortCounted(), 0u) << r.delivery.what;
        // A refused message must leave the match as it was and send nothing, just like a cut one.
        EXPECT_EQ(world->Footprint(), before) << r.delivery.what;
    }
}

}  // namespace
