/*
 * Plays single balls in a started TestMatch and checks how they age, change owner, preview their
 * path and break bricks. ComputeTrajectory looks ahead: it fills the trajectory and pathSlack and
 * proposes nextOwnerColour, and a later Think decides whether the ball takes that owner. The tests
 * set fields such as aliveTime or y directly to reach a situation without playing up to it.
 */
#include "board/objects/KLVEntityBallBase.h"

#include <gtest/gtest.h>

#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "support/BoardWorld.h"

namespace {

class BallTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        match->Start();
    }
    KLVEntityBallBase* Ball(float x, float y, float dx, float dy, float speed)
    {
        const float at[2] = {x, y}, dir[2] = {dx, dy};
        return static_cast<KLVEntityBallBase*>(
            match->layer->SpawnObject("KLVBallBase", "simpleball", at, dir, speed, KLVEntityBallBase::kDeceleration));
    }
    size_t CountOf(const char* typeName)
    {
        size_t n = 0;
        // The object list can hold null entries, hence the check before the type is read.
        for (KLVEntityBoardObject* object : match->layer->Objects())
            if (object && object->GetType()->GetNames().typeName == typeName)
                ++n;
        return n;
    }

    // Declared first so that the match built on it is destroyed before it.
    BoardWorld world;
    std::unique_ptr<TestMatch> match;
};

TEST_F(BallTest, ABallInPlayForThirtySecondsExplodesAndGoesFiveSecondsLater)
{
    KLVEntityBallBase* ball = Ball(320, 240, 1, 0, 0.2f);
    // Both limits are exclusive: at exactly 30000 ms the ball is still active and 1 ms more
    // explodes it. The removal likewise needs more than 5000 ms.
    ball->aliveTime = 29990;
    ball->Think(10);
    EXPECT_TRUE(ball->HasFlag(KLVObjectFlag::Active));
    ball->Think(1);
    EXPECT_FALSE(ball->HasFlag(KLVObjectFlag::Active));
    EXPECT_EQ(CountOf("ballexplosion"), 1u);
    ball->Think(5000);
    EXPECT_FALSE(ball->HasFlag(KLVObjectFlag::Removed));
    ball->Think(1);
    EXPECT_TRUE(ball->HasFlag(KLVObjectFlag::Removed));
}

TEST_F(BallTest, ThePreviewProposesTheOwnerItHeadsForAndOnlyALocalHumanTakesIt)
{
    KLVEntityBallBase* ball = Ball(320, 200, 0, -1, 0.2f);
    ball->ownerColour = ball->nextOwnerColour = 1;
    const float move[2] = {0, -750};
    ball->ComputeTrajectory(move, true);
    EXPECT_EQ(ball->nextOwnerColour, 0u);  // the top player is red
    ASSERT_FALSE(ball->trajectory.empty());
    EXPECT_NEAR(ball->pathSlack, 200 - 44, 1e-3);  // the distance to the goal line
    // Red has no control: the change waits.
    ball->y = 40;
    ball->Think(0);
    EXPECT_EQ(ball->ownerColour, 1u);
    match->red->SetControl(std::make_unique<KLVLocalPlayerControl>(match->red.get()));
    ball->speed = 0.33f;
    ball->Think(0);
    EXPECT_EQ(ball->ownerColour, 0u);
    EXPECT_FLOAT_EQ(ball->y, 45);
    EXPECT_FLOAT_EQ(ball->speed, 0.33f);  // offline there is no peer speed to take
}

TEST_F(BallTest, ThePreviewStopsAtItsBounceLimit)
{
    // Between two walls, heading sideways: it bounces and never reaches a goal line.
    KLVEntityBallBase* ball = Ball(320, 240, 1, 0.01f, 0.2f);
    match->layer->BuildGrid();
    const float move[2] = {750, 7.5f};
    // The preview may record two steps and then stops. A pathSlack of -1 means that no goal line
    // was reached.
    match->game->previewStep = 2;
    ball->ComputeTrajectory(move, true);
    EXPECT_EQ(ball->trajectory.size(), 2u);
    EXPECT_FLOAT_EQ(ball->pathSlack, -1);
    match->game->previewStep = 0;
    ball->ComputeTrajectory(move, true);
    // Empty after the earlier two entries, so each preview replaces the last one.
    EXPECT_TRUE(ball->trajectory.empty());
    EXPECT_FLOAT_EQ(ball->pathSlack, -1);
}

TEST_F(BallTest, ABallBreaksABrickInItsPathAndBounces)
{
    KLVEntityBoardObject* brick = match->Place("KLVSpriteBrick", "testbrick", 320, 200);
    match->layer->BuildGrid();
    KLVEntityBallBase* ball = Ball(320, 240, 0, -1, 0.4f);
    // The ball needs about 22 pixels, some four frames at 0.4 a millisecond, so twenty frames are
    // ample and still end the loop if it never bounces.
    for (int i = 0; i < 20 && ball->dirY < 0; ++i)
        ball->Think(16);
    EXPECT_GT(ball->dirY, 0);
    EXPECT_EQ(brick->stateIndex, 1);
    // Brick's lower edge plus the ball's radius, with one pixel of tolerance.
    EXPECT_GT(ball->y, 210 + 8 - 1);
}

}  // namespace
