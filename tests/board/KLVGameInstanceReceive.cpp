// What a received paddle, brick and ball update does on a networked match:
// stale and malformed updates dropped, bounded ball creation, the
// reconciliation of remote balls, hand-overs and splits.
#include "NetMatchFixture.h"

#include <gtest/gtest.h>

namespace {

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
    // A catch-up is a spectator's: this program watches both players.
    match->red->SetControl(std::make_unique<KLVNetPlayerControl>(match->red.get()));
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

TEST_F(NetMatch, APlayersProgramTakesNoCatchUp)
{
    // Its board is its own match's: a host that catches every subscriber
    // up changes nothing on it.
    KLVCatchUpMsg m;
    m.levelIndex = 0;
    m.balls.push_back({100, 1, 1, 0, 1, 1, 320.0f, 240.0f});
    const size_t count = match->layer->Objects().size();
    Deliver(kRoom, m);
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
