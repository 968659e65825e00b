#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "engine/entities/ZQEntityManager.h"
#include "lobby/KLVLobbyCallback.h"
#include "support/BoardWorld.h"
#include "support/RecordingLobby.h"

namespace {

constexpr int32_t kBlueProgram = 7;  // the client index of the peer that drives blue
constexpr int32_t kSpectator = 9;
constexpr int32_t kStranger = 11;
constexpr int32_t kRoom = KLVLobbyCallback::kRoomLink;

using CaptureLobby = RecordingLobby;

// A networked match on this program: red is played here, blue is driven by
// the program at client index 7; this program is not the referee.
class NetMatch : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        match->Start();
        game = match->game.get();
        game->lobby = &lobby;
        game->isNetworked = 1;
        game->gameId = 5;
        match->red->networkRole = 1;
        match->blue->SetControl(std::make_unique<KLVNetPlayerControl>(match->blue.get()));
        match->blue->clientIndex = kBlueProgram;
        match->blue->ping = 0;
        game->AddSubscriber(kBlueProgram, 0);
        game->AddSubscriber(kSpectator, 1);
    }

    template <class Message>
    void Deliver(int32_t from, const Message& message)
    {
        DeliverBytes(from, EncodeGameMessage(5, message));
    }
    void DeliverBytes(int32_t from, const std::vector<uint8_t>& bytes)
    {
        ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
        uint32_t code = 0, id = 0;
        reader.ReadBits(&code, 32);
        reader.ReadBits(&id, 32);
        game->ProcessGameMessage(from, code, reader);
    }

    KLVEntityBallBase* AddBall(int32_t id, uint32_t owner, float x, float y, float dirX, float dirY, float speed)
    {
        auto ball = ZQEntityAs<KLVEntityBallBase>(
            world.manager.CreateInstance("KLVBallBase", "simpleball", KLVKindBall));
        KLVEntityBallBase* raw = ball.release();
        raw->id = id;
        raw->ownerColour = raw->nextOwnerColour = owner;
        raw->game = game;
        const float at[2] = {x, y}, dir[2] = {dirX, dirY};
        match->layer->AddObject(raw, at, dir, speed, 0.0f);
        return raw;
    }

    // A blue ball update of one moving ball at (320, y), speed 0.3.
    static KLVBallUpdateMsg BlueBallAt(uint32_t order, uint32_t id, float y, float dirY)
    {
        KLVBallUpdateMsg m;
        m.order = order;
        m.colour = 1;
        KLVBallRecord rec;
        rec.id = id;
        rec.nextOwner = 1;
        rec.active = 1;
        rec.colour = 1;
        rec.x = 320.0f;
        rec.y = y;
        rec.dirY = dirY;
        rec.speed = 0.3f;
        m.balls.push_back(rec);
        return m;
    }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVGameInstance* game = nullptr;
    CaptureLobby lobby;
};

TEST(OrderNumbers, StaleDroppedAndWrapAccepted)
{
    struct {
        uint32_t n, last;
        bool accepted;
    } const cases[] = {
        {1, 0, true}, {7, 3, true}, {99, 100, false}, {100, 100, false}, {0, 65535, true}, {255, 15001, true},
        {256, 15001, false}, {5, 15000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KLVGameInstance::AcceptOrder("Ball", c.n, c.last), c.accepted) << c.n << " after " << c.last;

    KLVGameInstance game;
    game.orders[1].paddleSent = 0xFFFE;
    EXPECT_EQ(game.NextPaddleOrder(1), 0xFFFFu);
    EXPECT_EQ(game.NextPaddleOrder(1), 0u);
    EXPECT_EQ(game.NextBallOrder(0), 1u);
    EXPECT_EQ(game.NextBrickOrder(0), 1u);
}

TEST_F(NetMatch, SendCycleRunsOnePhasePerFrame)
{
    AddBall(40000, 0, 320, 240, 0, 1, 0.3f);
    std::vector<uint32_t> codes;
    auto frame = [&](float ms) {
        lobby.sent.clear();
        game->RunSendCycle(ms);
        codes.clear();
        for (const auto& s : lobby.sent)
            if (s.client == kBlueProgram)
                codes.push_back(CodeOf(s.bytes));
    };
    frame(25);  // the clock starts at 0: nothing yet
    EXPECT_TRUE(codes.empty());
    const uint32_t expected[] = {KLVGameMsg::kPaddleUpdate, KLVGameMsg::kBallUpdate, KLVGameMsg::kBrickUpdate,
                                 KLVGameMsg::kBallUpdate, KLVGameMsg::kPaddleUpdate};
    for (uint32_t code : expected) {
        frame(25);
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(codes[0], code);
    }
    // Every recipient gets each update, on the unreliable channel.
    EXPECT_EQ(lobby.sent.size(), 2u);
    EXPECT_EQ(lobby.sent[0].channel, 0);
    // A long frame sends one phase and the clock drops below 25.
    game->sendClock = 0;
    frame(80);
    EXPECT_FLOAT_EQ(game->sendClock, 80.0f);
    frame(0);
    EXPECT_EQ(codes.size(), 1u);
    EXPECT_FLOAT_EQ(game->sendClock, 5.0f);
}

TEST_F(NetMatch, NoBallUpdateWithoutBallsButBricksAlways)
{
    game->sendPhase = 1;  // next is ball phase 2
    game->sendClock = 25;
    game->RunSendCycle(0);
    EXPECT_TRUE(lobby.sent.empty());
    game->sendClock = 25;
    game->RunSendCycle(0);
    ASSERT_FALSE(lobby.sent.empty());
    EXPECT_EQ(CodeOf(lobby.sent[0].bytes), KLVGameMsg::kBrickUpdate);
}

// Forged messages: each from a program that may not send it; none changes
// the match.
TEST_F(NetMatch, ForgedSendersAreRefused)
{
    KLVEntityBallBase* redBall = AddBall(41000, 0, 300, 300, 0, 1, 0.3f);
    struct Snapshot {
        int32_t state, levelIndex;
        uint8_t timedOut, peerReady, resultsDone0;
        size_t objects;
        float paddleTarget, redX, redY;
        uint32_t blueScore;
        bool operator==(const Snapshot&) const = default;
    };
    auto snap = [&] {
        return Snapshot{game->state,
                        game->levelIndex,
                        game->timedOut,
                        game->peerReady,
                        game->resultsDone[0],
                        match->layer->Objects().size(),
                        static_cast<KLVNetPlayerControl*>(match->blue->control.get())->targetX,
                        redBall->dirX,
                        redBall->dirY,
                        game->TallyFor(match->blue.get(), 1).score};
    };
    KLVPaddleUpdateMsg redPaddle;  // red is played here
    redPaddle.order = 1;
    redPaddle.colour = 0;
    redPaddle.x = 100;
    KLVPaddleUpdateMsg bluePaddle = redPaddle;
    bluePaddle.colour = 1;
    bluePaddle.scores[1] = 999;
    KLVBallUpdateMsg redBalls;
    redBalls.order = 1;
    redBalls.colour = 0;
    KLVBallRecord rec;
    rec.id = 41000;
    rec.x = 10;
    rec.y = 10;
    rec.dirX = 1;
    rec.speed = 0.4f;
    rec.active = 1;
    redBalls.balls.push_back(rec);
    KLVBallSpawnMsg spawn;
    spawn.colour = 1;
    spawn.ballId = 42000;
    KLVLevelChangeMsg change;
    change.levelIndex = 0;
    KLVBonusResultsMsg results;
    KLVResultsDoneMsg done;
    struct Case {
        const char* name;
        int32_t from;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"red paddle from the blue program", kBlueProgram, EncodeGameMessage(5, redPaddle)},
        {"blue paddle from a stranger", kStranger, EncodeGameMessage(5, bluePaddle)},
        {"blue paddle from a spectator", kSpectator, EncodeGameMessage(5, bluePaddle)},
        {"blue paddle from the room", kRoom, EncodeGameMessage(5, bluePaddle)},
        {"red balls from the blue program", kBlueProgram, EncodeGameMessage(5, redBalls)},
        {"ball spawn from a player", kBlueProgram, EncodeGameMessage(5, spawn)},
        {"time-out from a player", kBlueProgram, EncodeGameMessage(5, KLVTimeOutMsg{})},
        {"time-out from a spectator", kSpectator, EncodeGameMessage(5, KLVTimeOutMsg{})},
        {"level change from a player", kBlueProgram, EncodeGameMessage(5, change)},
        {"results from a player", kBlueProgram, EncodeGameMessage(5, results)},
        {"results done to a non-referee", kBlueProgram, EncodeGameMessage(5, done)},
        {"ready from a spectator", kSpectator, EncodeGameMessage(5, KLVReadyMsg{})},
        {"ready from a stranger", kStranger, EncodeGameMessage(5, KLVReadyMsg{})},
    };
    for (const Case& c : cases) {
        const Snapshot before = snap();
        DeliverBytes(c.from, c.bytes);
        EXPECT_TRUE(snap() == before) << c.name;
    }
    // The same messages from the programs that may send them do act.
    Deliver(kBlueProgram, bluePaddle);
    EXPECT_FLOAT_EQ(static_cast<KLVNetPlayerControl*>(match->blue->control.get())->targetX, 100.0f);
    EXPECT_EQ(game->TallyFor(match->blue.get(), 1).score, 999u);
    Deliver(kRoom, KLVTimeOutMsg{});
    EXPECT_EQ(game->timedOut, 1);
    Deliver(kBlueProgram, KLVReadyMsg{});
    EXPECT_EQ(game->peerReady, 1);
}

TEST_F(NetMatch, StalePaddleUpdatesAreDropped)
{
    KLVPaddleUpdateMsg m;
    m.colour = 1;
    auto target = [&] { return static_cast<KLVNetPlayerControl*>(match->blue->control.get())->targetX; };
    for (auto [order, x, expectX] : {std::tuple{5u, 100u, 100.0f}, {4u, 200u, 100.0f}, {5u, 300u, 100.0f},
                                     {6u, 400u, 400.0f}}) {
        m.order = order;
        m.x = x;
        Deliver(kBlueProgram, m);
        EXPECT_FLOAT_EQ(target(), expectX) << order;
    }
    game->orders[1].paddleReceived = 65535;
    m.order = 0;
    m.x = 500;
    Deliver(kBlueProgram, m);
    EXPECT_FLOAT_EQ(target(), 500.0f);
}

TEST_F(NetMatch, BrickUpdateWithTheWrongCountIsDroppedWhole)
{
    // The test level was built in code, so it has no objects from a file.
    ASSERT_TRUE(match->layer->PlacedObjects().empty());
    KLVBrickUpdateMsg m;
    m.order = 1;
    m.colour = 1;
    m.levelIndex = 0;
    m.states.assign(1, 2);
    Deliver(kBlueProgram, m);
    EXPECT_EQ(game->orders[1].brickReceived, 0u);
    m.states.clear();
    Deliver(kBlueProgram, m);
    EXPECT_EQ(game->orders[1].brickReceived, 1u);
}

TEST_F(NetMatch, BallCreationIsBoundedAndIdsUnique)
{
    KLVCatchUpMsg m;
    m.levelIndex = 0;
    for (uint32_t i = 0; i < 80; ++i)
        m.balls.push_back({100 + i, 1, 1, 0, 1, 1, 320.0f, 240.0f});
    m.balls.push_back({100, 1, 1, 0, 1, 1, 320.0f, 240.0f});  // a repeated id
    for (const KLVCatchUpMsg& part : KLVCatchUpMsg::Split(0, 0, m.balls))
        Deliver(kRoom, part);
    EXPECT_EQ(match->layer->CountOwnedBalls(1, 0) + match->layer->CountOwnedBalls(1, 1),
              int32_t(KLVGameInstance::kMaxNetworkBalls));
    // A spawn for an id already on the level creates nothing.
    KLVBallSpawnMsg spawn;
    spawn.colour = 0;
    spawn.ballId = 100;
    const size_t count = match->layer->Objects().size();
    Deliver(kRoom, spawn);
    EXPECT_EQ(match->layer->Objects().size(), count);
}

TEST_F(NetMatch, ReconciliationSteersTheLocalBallOntoThePeers)
{
    // Ping 0, no path, speed 0.3: 10 px behind speeds up to 0.32, 10 px
    // ahead slows to 0.27.
    struct {
        float localY, expectSpeed;
    } const cases[] = {{190.0f, 0.32f}, {210.0f, 0.27f}};
    uint32_t order = 1;
    for (const auto& c : cases) {
        KLVEntityBallBase* ball = AddBall(int32_t(43000 + order), 1, 320.0f, c.localY, 0.0f, 1.0f, 0.3f);
        Deliver(kBlueProgram, BlueBallAt(order++, uint32_t(ball->id), 200.0f, 1.0f));
        EXPECT_NEAR(ball->speed, c.expectSpeed, 2e-3f) << c.localY;
        EXPECT_GT(ball->dirY, 0.9f);
    }
    // A mirrored sender's position arrives flipped: the remote ball is at
    // 480 - 200 = 280 going up, so the local one at 290 is 10 px behind.
    game->mirrored = 1;
    KLVEntityBallBase* ball = AddBall(44000, 1, 320.0f, 290.0f, 0.0f, -1.0f, 0.3f);
    Deliver(kBlueProgram, BlueBallAt(order++, 44000, 200.0f, 1.0f));  // direction arrives as -1
    EXPECT_NEAR(ball->speed, 0.32f, 2e-3f);
    EXPECT_LT(ball->dirY, -0.9f);
}

TEST_F(NetMatch, HandOverSwitchesOwnerThenApplies)
{
    KLVEntityBallBase* ball = AddBall(45000, 0, 320.0f, 190.0f, 0.0f, 1.0f, 0.3f);
    ball->nextOwnerColour = 1;
    Deliver(kBlueProgram, BlueBallAt(1, 45000, 200.0f, 1.0f));
    EXPECT_EQ(ball->ownerColour, 1u);
    EXPECT_NEAR(ball->speed, 0.32f, 2e-3f);
}

TEST_F(NetMatch, SplitCreatesThePeersBallsOnce)
{
    KLVBallSplitMsg m;
    m.colour = 1;
    m.owner = 1;
    m.balls.push_back({46000, 100.0f, 100.0f, 0.0f, 1.0f, 0.3f, 0.0f, 0});
    Deliver(kBlueProgram, m);
    Deliver(kBlueProgram, m);
    int found = 0;
    for (KLVEntityBoardObject* object : match->layer->Objects())
        if (object && object->id == 46000 && !object->HasFlag(KLVObjectFlag::Removed))
            ++found;
    EXPECT_EQ(found, 1);
}

}  // namespace
