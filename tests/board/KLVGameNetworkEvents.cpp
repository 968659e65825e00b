// The events of a networked match: what a program sends when it sees or
// causes one, and what the peer's copy does with it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVGameRegistry.h"
#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityEndZone.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "board/weapons/KLVEntityCatchBall.h"
#include "board/weapons/KLVEntityLightning.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/BoardWorld.h"
#include "support/RecordingLobby.h"

namespace {

constexpr int32_t kGameId = 5;
constexpr int32_t kRedProgram = 3;   // the client index of the program that plays red
constexpr int32_t kBlueProgram = 7;  // ... and of the one that plays blue
constexpr int32_t kSpectator = 9;

// The body of a sent message, read back with the message's own reader.
template <class Message>
Message Decode(const std::vector<uint8_t>& bytes)
{
    ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
    uint32_t code = 0, id = 0;
    reader.ReadBits(&code, 32);
    reader.ReadBits(&id, 32);
    EXPECT_EQ(code, Message::kCode);
    EXPECT_EQ(id, uint32_t(kGameId));
    KLVMessageReader r(reader);
    Message m;
    EXPECT_TRUE(m.Read(r)) << r.Error();
    return m;
}

void Deliver(KLVGameInstance& game, int32_t from, const std::vector<uint8_t>& bytes)
{
    ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
    uint32_t code = 0, id = 0;
    reader.ReadBits(&code, 32);
    reader.ReadBits(&id, 32);
    game.ProcessGameMessage(from, code, reader);
}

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
    ASSERT_TRUE(world.Define("class KLVGattling\ntype minigun\n"));
    ASSERT_TRUE(world.Define("class KLVFlamer\ntype flamer\n"));
    world.registry.GatherPowerUpTypes();
}

// One program's copy of a networked match: `local` is played here by the
// computer player and reported to the recipients, the other colour is
// driven by the program at `peerClient`.
struct ProgramCopy {
    ProgramCopy(BoardWorld& world, uint32_t local, int32_t peerClient) : match(world)
    {
        match.Start();
        game = match.game.get();
        game->lobby = &lobby;
        game->isNetworked = 1;
        game->gameId = kGameId;
        KLVPlayer* mine = local == 0 ? match.red.get() : match.blue.get();
        KLVPlayer* theirs = local == 0 ? match.blue.get() : match.red.get();
        mine->SetControl(std::make_unique<KLVPlayerControl>(mine, KLVPlayerControl::kComputer));
        mine->networkRole = 1;
        theirs->SetControl(std::make_unique<KLVNetPlayerControl>(theirs));
        theirs->clientIndex = peerClient;
        theirs->ping = 0;
        game->AddSubscriber(peerClient, 0);
    }

    KLVEntityBallBase* AddBall(int32_t id, uint32_t colour, uint32_t owner, float x, float y, float dirX = 0.0f,
                               float dirY = 1.0f, float speed = 0.3f)
    {
        const float at[2] = {x, y}, dir[2] = {dirX, dirY};
        auto* ball =
            static_cast<KLVEntityBallBase*>(match.layer->SpawnObject("KLVBallBase", "simpleball", at, dir, speed, 0));
        ball->id = id;
        ball->SetColour(colour);
        ball->ownerColour = ball->nextOwnerColour = owner;
        ball->flags |= KLVObjectFlag::Active;
        return ball;
    }
    KLVEntityBoardObject* Find(int32_t id) const
    {
        for (KLVEntityBoardObject* object : match.layer->Objects())
            if (object && object->id == id && !object->HasFlag(KLVObjectFlag::Removed))
                return object;
        return nullptr;
    }
    template <class Kind>
    std::vector<Kind*> All(uint32_t code) const
    {
        std::vector<Kind*> out;
        for (KLVEntityBoardObject* object : match.layer->Objects())
            if (object && object->IsA(code) && !object->HasFlag(KLVObjectFlag::Removed))
                out.push_back(static_cast<Kind*>(object));
        return out;
    }

    TestMatch match;
    KLVGameInstance* game = nullptr;
    RecordingLobby lobby;
};

// Red is played on this program, blue by the program at client index 7; a
// spectator listens too.
class NetworkEvents : public testing::Test {
protected:
    void SetUp() override
    {
        DefineEventTypes(world);
        copy = std::make_unique<ProgramCopy>(world, 0, kBlueProgram);
        game = copy->game;
        game->AddSubscriber(kSpectator, 1);
    }
    template <class Message>
    void FromBlue(const Message& m)
    {
        Deliver(*game, kBlueProgram, EncodeGameMessage(kGameId, m));
    }
    KLVEntityBoardObject* Brick(int32_t id, float x, float y)
    {
        KLVEntityBoardObject* brick = copy->match.Place("KLVSpriteBrick", "testbrick", x, y);
        brick->id = id;
        return brick;
    }
    KLVPaddleUpdateMsg BluePaddle(uint32_t weapon)
    {
        KLVPaddleUpdateMsg m;
        m.order = ++paddleOrder;
        m.colour = 1;
        m.weapon = weapon;
        m.x = 320;
        return m;
    }

    BoardWorld world;
    std::unique_ptr<ProgramCopy> copy;
    KLVGameInstance* game = nullptr;
    uint32_t paddleOrder = 0;
};

// Each event this program causes goes out once, to every recipient, on the
// reliable channel, with the fields the peer needs.
TEST_F(NetworkEvents, EachSenderSendsOneWellFormedMessage)
{
    struct Case {
        const char* name;
        uint32_t code;
        std::function<void()> cause;
        std::function<void(const std::vector<uint8_t>&)> check;
    };
    KLVEntityBoardObject* brick = Brick(700, 200, 200);
    for (int i = 0; i < 3; ++i)
        Brick(701 + i, 260 + 60 * i, 200);
    const Case cases[] = {
        {"ball lost", KLVGameMsg::kBallLost,
         [&] {
             KLVEntityBallBase* ball = copy->AddBall(40001, 0, 0, 211.7f, 470);
             game->OnBallLost(game->endZoneBottom, ball);
         },
         [&](const std::vector<uint8_t>& bytes) {
             const auto m = Decode<KLVBallLostMsg>(bytes);
             EXPECT_EQ(m.ballId, 40001u);
             EXPECT_EQ(m.colour, 0u);
             EXPECT_EQ(m.bottom, 1u);
             EXPECT_EQ(m.x, 211u);
             EXPECT_EQ(m.goal, 1u);  // a red ball in blue's zone
             EXPECT_EQ(game->orders[0].brickSent, 1u);
         }},
        {"power-up drop", KLVGameMsg::kPowerUpSpawn,
         [&] {
             game->enabledTypes = world.registry.powerUpTypes;
             game->SpawnPowerUp(brick, 1);
         },
         [&](const std::vector<uint8_t>& bytes) {
             const auto m = Decode<KLVPowerUpSpawnMsg>(bytes);
             const auto dropped = copy->All<KLVEntityPowerUp>(KLVKindPowerUp);
             ASSERT_EQ(dropped.size(), 1u);
             EXPECT_EQ(m.colour, 0u);  // told in the name of the colour played here
             EXPECT_EQ(m.powerUpId, 5501u);
             EXPECT_EQ(m.kind, uint32_t(KLVPowerUp_DoubleScore));
             EXPECT_FLOAT_EQ(m.x, 200.0f);
             EXPECT_FLOAT_EQ(m.y, 200.0f);
             EXPECT_FLOAT_EQ(m.velocityX, dropped[0]->vx);
             EXPECT_FLOAT_EQ(m.velocityY, dropped[0]->vy);
             EXPECT_FLOAT_EQ(m.accelerationY, dropped[0]->ay);
         }},
        {"lightning", KLVGameMsg::kLightning, [&] { game->StrikeLightning(0); },
         [&](const std::vector<uint8_t>& bytes) {
             const auto m = Decode<KLVLightningMsg>(bytes);
             const auto bolts = copy->All<KLVEntityLightning>(KLVKindLightning);
             ASSERT_EQ(bolts.size(), 1u);
             ASSERT_EQ(m.targets.size(), bolts[0]->targets.size());
             ASSERT_EQ(m.targets.size(), 1u);  // fewer than 15 bricks: one
             EXPECT_EQ(m.colour, 0u);
             EXPECT_EQ(int32_t(m.targets[0].objectId), bolts[0]->targets.front().brick.object->id);
             EXPECT_EQ(m.targets[0].delay, 300u);
         }},
        {"ball swap", KLVGameMsg::kBallSwap, [&] { game->SwapBalls(0); },
         [&](const std::vector<uint8_t>& bytes) { EXPECT_EQ(Decode<KLVBallSwapMsg>(bytes).colour, 0u); }},
        {"ball explosion", KLVGameMsg::kBallExplosion, [&] { game->DestroyOpponentBalls(0); },
         [&](const std::vector<uint8_t>& bytes) { EXPECT_EQ(Decode<KLVBallExplosionMsg>(bytes).colour, 0u); }},
        {"ball split", KLVGameMsg::kBallSplit,
         [&] {
             copy->AddBall(41001, 0, 0, 100, 150, 0.6f, 0.8f);
             copy->AddBall(41002, 0, 1, 300, 300);  // blue's program simulates this one
             copy->AddBall(41003, 1, 1, 400, 300);  // another colour: neither split nor asked for
             game->SplitBalls(0);
         },
         [&](const std::vector<uint8_t>& bytes) {
             const auto m = Decode<KLVBallSplitMsg>(bytes);
             EXPECT_EQ(m.colour, 0u);
             EXPECT_EQ(m.owner, 0u);
             ASSERT_EQ(m.balls.size(), 1u);
             EXPECT_EQ(m.balls[0].id, 55001u);
             EXPECT_FLOAT_EQ(m.balls[0].x, 100.0f);
             EXPECT_FLOAT_EQ(m.balls[0].y, 150.0f);
             EXPECT_NEAR(m.balls[0].dirX, (0.6f - 0.8f) / 2, 1e-6f);
             EXPECT_NEAR(m.balls[0].dirY, (0.6f + 0.8f) / 2, 1e-6f);
             EXPECT_EQ(m.requests, std::vector<uint32_t>{41002});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copy->lobby.sent.clear();
        c.cause();
        for (int32_t client : {kBlueProgram, kSpectator}) {
            const auto sent = copy->lobby.To(client);
            ASSERT_EQ(sent.size(), 1u) << client;
            EXPECT_EQ(CodeOf(sent[0].bytes), c.code);
            EXPECT_EQ(sent[0].channel, KLVLobbyCallback::kReliable);
        }
        c.check(copy->lobby.sent[0].bytes);
    }
}

// Effects of a colour this program does not report send nothing: an offline
// match, a player without a network role, and the peer's own colour.
TEST_F(NetworkEvents, ColoursNotReportedHereSendNothing)
{
    Brick(700, 200, 200);
    copy->AddBall(41001, 1, 1, 100, 150);
    const std::function<void()> events[] = {
        [&] { game->SwapBalls(1); },
        [&] { game->DestroyOpponentBalls(1); },
        [&] { game->StrikeLightning(1); },
    };
    for (const auto& event : events)
        event();
    EXPECT_TRUE(copy->lobby.sent.empty());
    copy->match.red->networkRole = 0;
    game->SwapBalls(0);
    game->StrikeLightning(0);
    EXPECT_TRUE(copy->lobby.sent.empty());
}

// The referee announces every served ball on the ordered channel.
TEST_F(NetworkEvents, ServedBallsAreAnnounced)
{
    Brick(700, 200, 200);  // the level goes on
    game->isReferee = 1;
    game->Update(3500.0f);
    std::vector<KLVBallSpawnMsg> spawns;
    for (const auto& s : copy->lobby.To(kBlueProgram))
        if (CodeOf(s.bytes) == KLVGameMsg::kBallSpawn) {
            EXPECT_EQ(s.channel, KLVLobbyCallback::kOrdered);
            spawns.push_back(Decode<KLVBallSpawnMsg>(s.bytes));
        }
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[0].colour, 0u);
    EXPECT_EQ(spawns[0].ballId, 32769u);
    EXPECT_EQ(spawns[1].colour, 1u);
    EXPECT_EQ(spawns[1].ballId, 32770u);
}

// The referee's time-out goes to the recipients; its own copy strikes only
// when it is shown here. A player's program waits for the referee's word.
TEST_F(NetworkEvents, TheRefereesTimeOutIsAnnounced)
{
    Brick(700, 200, 200);
    game->idleTime[0] = game->idleTime[1] = 25000.0f;
    game->UpdateTimeOut();
    EXPECT_EQ(game->timedOut, 0);
    EXPECT_TRUE(copy->lobby.sent.empty());

    game->isReferee = 1;
    game->UpdateTimeOut();
    EXPECT_EQ(game->timedOut, 1);
    ASSERT_EQ(copy->lobby.To(kBlueProgram).size(), 1u);
    EXPECT_EQ(CodeOf(copy->lobby.sent[0].bytes), KLVGameMsg::kTimeOut);
    EXPECT_EQ(copy->lobby.sent[0].channel, KLVLobbyCallback::kReliable);
    EXPECT_TRUE(copy->All<KLVEntityLightning>(KLVKindLightning).empty());

    // Shown here, it strikes both colours, and the time-out's lightning is
    // not told as lightning of its own.
    game->timedOut = 0;
    copy->lobby.sent.clear();
    CurrentGameInstance = game;
    game->UpdateTimeOut();
    CurrentGameInstance = nullptr;
    EXPECT_EQ(copy->All<KLVEntityLightning>(KLVKindLightning).size(), 2u);
    ASSERT_EQ(copy->lobby.To(kBlueProgram).size(), 1u);
    EXPECT_EQ(CodeOf(copy->lobby.sent[0].bytes), KLVGameMsg::kTimeOut);
}

TEST_F(NetworkEvents, RemoteBallLossDeactivatesAndScoresNothing)
{
    // Red's zone is at the top, blue's at the bottom. A mirrored sender's
    // bottom is this program's top.
    struct {
        uint32_t mirrored, bottom, goalAgainst;
    } const cases[] = {{0, 1, 1}, {1, 1, 0}, {1, 0, 1}};
    int32_t id = 42000;
    for (const auto& c : cases) {
        game->goalAgainst[0] = game->goalAgainst[1] = 0;
        KLVEntityBallBase* ball = copy->AddBall(++id, c.goalAgainst == 1 ? 0 : 1, 1, 320, 240);
        KLVBallLostMsg m;
        m.ballId = uint32_t(id);
        m.colour = ball->colour;
        m.bottom = c.bottom;
        m.mirrored = c.mirrored;
        m.x = 300;
        m.goal = 1;
        FromBlue(m);
        EXPECT_FALSE(ball->HasFlag(KLVObjectFlag::Active)) << id;
        EXPECT_FALSE(ball->HasFlag(KLVObjectFlag::Removed)) << id;  // it leaves with the next sweep
        EXPECT_EQ(game->goalAgainst[c.goalAgainst], 1) << id;
        EXPECT_EQ(game->goalAgainst[1 - c.goalAgainst], 0) << id;
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(game->hostTally[c].score + game->opponentTally[c].score, 0u);
        EXPECT_EQ(game->hostTally[c].ballsLost + game->opponentTally[c].ballsLost, 0u);
        EXPECT_EQ(game->hostTally[c].goals + game->opponentTally[c].goals, 0u);
    }
    EXPECT_EQ(game->orders[0].brickSent, 0u);
    EXPECT_TRUE(copy->lobby.sent.empty());
}

TEST_F(NetworkEvents, PeerPowerUpIsPlacedWhereItHasFlownBy)
{
    // Sent at (320, 200) moving (0.05, 0.1), pulled by -0.0002; blue's ping
    // is 100 ms. A mirrored receiver flips the y values first.
    struct {
        uint8_t mirrored;
        float x, y, vy, ay;
    } const cases[] = {{0, 325.0f, 210.0f, 0.08f, -0.0002f}, {1, 325.0f, 270.0f, -0.08f, 0.0002f}};
    copy->match.blue->ping = 100;
    uint32_t id = 5500;
    for (const auto& c : cases) {
        game->mirrored = c.mirrored;
        KLVPowerUpSpawnMsg m;
        m.colour = 1;
        m.powerUpId = ++id;
        m.kind = KLVPowerUp_DoubleScore;
        m.x = 320.0f;
        m.y = 200.0f;
        m.velocityX = 0.05f;
        m.velocityY = 0.1f;
        m.accelerationY = -0.0002f;
        FromBlue(m);
        auto* p = static_cast<KLVEntityPowerUp*>(copy->Find(int32_t(id)));
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->IsA(KLVKindPowerUp));
        EXPECT_EQ(p->Kind(), KLVPowerUp_DoubleScore);
        EXPECT_EQ(p->targetColour, 1);
        EXPECT_TRUE(p->launched);
        EXPECT_NEAR(p->x, c.x, 1e-3f);
        EXPECT_NEAR(p->y, c.y, 1e-3f);
        EXPECT_FLOAT_EQ(p->vx, 0.05f);
        EXPECT_NEAR(p->vy, c.vy, 1e-6f);
        EXPECT_FLOAT_EQ(p->ay, c.ay);
    }
    // A kind no type of the game answers creates nothing.
    KLVPowerUpSpawnMsg unknown;
    unknown.colour = 1;
    unknown.powerUpId = 5600;
    unknown.kind = KLVPowerUp_Lightning;
    unknown.x = unknown.y = 100.0f;
    FromBlue(unknown);
    EXPECT_EQ(copy->Find(5600), nullptr);
    EXPECT_TRUE(copy->lobby.sent.empty());
}

TEST_F(NetworkEvents, PeerLightningStrikesTheNamedBricks)
{
    KLVEntityBoardObject* first = Brick(700, 200, 200);
    KLVEntityBoardObject* second = Brick(701, 300, 200);
    copy->AddBall(702, 1, 1, 320, 240);
    KLVLightningMsg m;
    m.colour = 1;
    m.targets = {{700, 300}, {702, 320}, {701, 350}, {999, 400}};  // a ball and a missing id are no targets
    FromBlue(m);
    const auto bolts = copy->All<KLVEntityLightning>(KLVKindLightning);
    ASSERT_EQ(bolts.size(), 1u);
    EXPECT_EQ(bolts[0]->colour, 1u);
    EXPECT_FLOAT_EQ(bolts[0]->x, 320.0f);
    EXPECT_FLOAT_EQ(bolts[0]->y, 240.0f);
    ASSERT_EQ(bolts[0]->targets.size(), 2u);
    EXPECT_EQ(bolts[0]->targets.front().brick.object, first);
    EXPECT_FLOAT_EQ(bolts[0]->targets.front().delay, 300.0f);
    EXPECT_EQ(bolts[0]->targets.back().brick.object, second);
    EXPECT_FLOAT_EQ(bolts[0]->targets.back().delay, 350.0f);
    EXPECT_TRUE(copy->lobby.sent.empty());
}

// The peer's swap and explosion act on this copy's own balls only, and the
// copy tells nobody.
TEST_F(NetworkEvents, PeerSwapAndExplosionAreAppliedNotRetold)
{
    KLVEntityBallBase* mine = copy->AddBall(43001, 0, 0, 100, 200);
    KLVEntityBallBase* theirs = copy->AddBall(43002, 1, 1, 200, 200);
    KLVBallSwapMsg swap;
    swap.colour = 1;
    FromBlue(swap);
    EXPECT_EQ(mine->colour, 1u);
    EXPECT_EQ(theirs->colour, 1u);
    // Blue's explosion takes out the red balls that are simulated here.
    mine->SetColour(0);
    theirs->SetColour(0);
    KLVBallExplosionMsg explosion;
    explosion.colour = 1;
    FromBlue(explosion);
    EXPECT_FALSE(mine->HasFlag(KLVObjectFlag::Active));
    EXPECT_TRUE(theirs->HasFlag(KLVObjectFlag::Active));
    EXPECT_TRUE(copy->lobby.sent.empty());
}

// Swapping many balls spawns an effect per ball while the level's list is
// walked; every ball is still swapped once.
TEST_F(NetworkEvents, SwapReachesEveryBallWhileEffectsJoinTheLevel)
{
    std::vector<KLVEntityBallBase*> balls;
    for (int i = 0; i < 40; ++i)
        balls.push_back(copy->AddBall(44000 + i, 0, 0, 20.0f + 15.0f * float(i), 240));
    game->SwapBalls(0);
    for (KLVEntityBallBase* ball : balls)
        EXPECT_EQ(ball->colour, 1u) << ball->id;
    game->DestroyOpponentBalls(0);
    for (KLVEntityBallBase* ball : balls)
        EXPECT_FALSE(ball->HasFlag(KLVObjectFlag::Active)) << ball->id;
}

TEST_F(NetworkEvents, PeerWeaponIsAttachedKeptOrDropped)
{
    KLVEntityPaddleBase* paddle = copy->match.blue->paddle.get();
    FromBlue(BluePaddle(KLVPaddleUpdateMsg::kMinigun));
    ASSERT_NE(paddle->weapon, nullptr);
    EXPECT_TRUE(paddle->weapon->IsA(ZQFourCC("GATL")));
    KLVEntityBoardObject* minigun = paddle->weapon;
    FromBlue(BluePaddle(KLVPaddleUpdateMsg::kMinigun));
    EXPECT_EQ(paddle->weapon, minigun);  // carried already: kept as it is
    FromBlue(BluePaddle(KLVPaddleUpdateMsg::kFlamer));
    ASSERT_NE(paddle->weapon, nullptr);
    EXPECT_TRUE(paddle->weapon->IsA(ZQFourCC("FLMR")));
    FromBlue(BluePaddle(KLVPaddleUpdateMsg::kCatchBall));
    ASSERT_NE(paddle->weapon, nullptr);
    EXPECT_TRUE(paddle->weapon->IsA(KLVKindCatchBall));
    FromBlue(BluePaddle(KLVPaddleUpdateMsg::kNone));
    EXPECT_EQ(paddle->weapon, nullptr);
    EXPECT_TRUE(copy->lobby.sent.empty());
}

// The catch ball's records steer the balls it already holds; a catch ball
// that arrives with the message keeps what it noted itself.
TEST_F(NetworkEvents, CatchRecordsApplyOnlyToACatchBallCarriedBefore)
{
    game->mirrored = 1;  // the sender is not: y offsets arrive negated
    KLVEntityPaddleBase* paddle = copy->match.blue->paddle.get();
    KLVEntityBallBase* ball = copy->AddBall(45001, 1, 1, paddle->x + 12.0f, paddle->y - 14.0f);
    paddle->HoldBall(ball);
    FromBlue(BluePaddle(KLVPaddleUpdateMsg::kMinigun));
    auto record = [&] {
        KLVPaddleUpdateMsg m = BluePaddle(KLVPaddleUpdateMsg::kCatchBall);
        m.caught.push_back({45001, 30.0f, 20.0f, 60.0f});
        return m;
    };
    FromBlue(record());
    ASSERT_NE(paddle->weapon, nullptr);
    ASSERT_TRUE(paddle->weapon->IsA(KLVKindCatchBall));
    auto* catchBall = static_cast<KLVEntityCatchBall*>(paddle->weapon);
    ASSERT_EQ(catchBall->caught.size(), 1u);
    const KLVCaughtBall noted = catchBall->caught.front();
    EXPECT_GT(std::fabs(noted.aim - 60.0f), 5.0f);
    FromBlue(record());
    ASSERT_EQ(catchBall->caught.size(), 1u);
    const KLVCaughtBall& steered = catchBall->caught.front();
    EXPECT_NEAR(steered.aim, 60.0f, 1.0f);
    EXPECT_NEAR(steered.offsetX, 30.0f, 1.0f);
    EXPECT_NEAR(steered.offsetY, -20.0f, 1.0f);
}

// This program's catch ball goes out with its records in the paddle update.
TEST_F(NetworkEvents, PaddleUpdateCarriesTheCatchBallsRecords)
{
    KLVEntityPaddleBase* paddle = copy->match.red->paddle.get();
    ASSERT_NE(paddle->AttachWeapon({"KLVCatchBall", "catchball"}), nullptr);
    KLVEntityBallBase* ball = copy->AddBall(46001, 0, 0, paddle->x - 20.0f, paddle->y + 15.0f);
    static_cast<KLVEntityCatchBall*>(paddle->weapon)->NoteHeldBall(ball, -25.0f);
    game->sendPhase = 0;
    game->sendClock = 25.0f;
    game->RunSendCycle(0);  // phase 1: paddles
    const auto sent = copy->lobby.To(kBlueProgram);
    ASSERT_EQ(sent.size(), 1u);
    const auto m = Decode<KLVPaddleUpdateMsg>(sent[0].bytes);
    EXPECT_EQ(m.weapon, uint32_t(KLVPaddleUpdateMsg::kCatchBall));
    ASSERT_EQ(m.caught.size(), 1u);
    const KLVCaughtBall& record = static_cast<KLVEntityCatchBall*>(paddle->weapon)->caught.front();
    EXPECT_EQ(m.caught[0].id, 46001u);
    EXPECT_NEAR(m.caught[0].offsetX, record.offsetX, 1.0f);
    EXPECT_NEAR(m.caught[0].offsetY, record.offsetY, 1.0f);
    EXPECT_NEAR(m.caught[0].aim, -25.0f, 1.0f);
}

// Two programs' copies pass their messages to each other: red's program
// splits its own ball and asks blue's to split the one blue simulates; blue's
// program splits it and answers; red's copy takes the answer's ball once.
TEST(NetworkSplit, RequestSplitAnswerCreatesEachBallOnceOnBothCopies)
{
    BoardWorld world;
    DefineEventTypes(world);
    ProgramCopy red(world, 0, kBlueProgram);
    ProgramCopy blue(world, 1, kRedProgram);
    blue.game->mirrored = 1;  // blue's program shows the board upside down
    for (ProgramCopy* copy : {&red, &blue}) {
        const bool flip = copy == &blue;
        const float y1 = flip ? 330.0f : 150.0f, y2 = flip ? 180.0f : 300.0f, dy = flip ? -0.8f : 0.8f;
        copy->AddBall(47001, 0, 0, 100, y1, 0.6f, dy);  // red simulates it
        copy->AddBall(47002, 0, 1, 300, y2, 0.0f, flip ? -1.0f : 1.0f);  // blue simulates it
    }
    auto pass = [](ProgramCopy& from, int32_t fromClient, int32_t toClient, ProgramCopy& to) {
        const auto sent = from.lobby.To(toClient);
        from.lobby.sent.clear();
        for (const auto& s : sent)
            Deliver(*to.game, fromClient, s.bytes);
        return sent;
    };

    red.game->SplitBalls(0);
    const auto request = pass(red, kRedProgram, kBlueProgram, blue);
    ASSERT_EQ(request.size(), 1u);
    const auto answer = pass(blue, kBlueProgram, kRedProgram, red);
    ASSERT_EQ(answer.size(), 1u);
    const auto m = Decode<KLVBallSplitMsg>(answer[0].bytes);
    EXPECT_TRUE(m.requests.empty());
    ASSERT_EQ(m.balls.size(), 1u);
    EXPECT_EQ(m.balls[0].id, 60001u);
    EXPECT_EQ(m.owner, 1u);  // blue simulates the ball it split
    EXPECT_EQ(m.mirrored, 1u);
    // The answer ends the exchange, and a repeat of it changes nothing.
    Deliver(*red.game, kBlueProgram, answer[0].bytes);
    EXPECT_TRUE(red.lobby.sent.empty());

    for (ProgramCopy* copy : {&red, &blue}) {
        SCOPED_TRACE(copy == &red ? "red's copy" : "blue's copy");
        const bool flip = copy == &blue;
        int found55001 = 0, found60001 = 0;
        for (KLVEntityBoardObject* object : copy->match.layer->Objects())
            if (object && !object->HasFlag(KLVObjectFlag::Removed)) {
                found55001 += object->id == 55001;
                found60001 += object->id == 60001;
            }
        EXPECT_EQ(found55001, 1);
        EXPECT_EQ(found60001, 1);
        auto* fromRed = static_cast<KLVEntityBallBase*>(copy->Find(55001));
        auto* fromBlue = static_cast<KLVEntityBallBase*>(copy->Find(60001));
        ASSERT_NE(fromRed, nullptr);
        ASSERT_NE(fromBlue, nullptr);
        EXPECT_EQ(fromRed->ownerColour, 0u);
        EXPECT_EQ(fromBlue->ownerColour, 1u);
        EXPECT_EQ(fromRed->colour, 0u);
        EXPECT_EQ(fromBlue->colour, 0u);
        EXPECT_NEAR(fromRed->y, flip ? 330.0f : 150.0f, 1e-3f);
        EXPECT_NEAR(fromBlue->y, flip ? 180.0f : 300.0f, 1e-3f);
        EXPECT_NEAR(fromRed->dirY, flip ? -(0.6f + 0.8f) / 2 : (0.6f + 0.8f) / 2, 1e-5f);
    }
}

}  // namespace
