/*
 * Plays the blue side of a test match with a KLVAIPlayerControl and checks its decisions step by
 * step: where a ball will cross the player's line, what a paddle position is worth, which position
 * is selected, how the paddle gets there and when held balls are let go. The fixture builds the
 * world and the match, and Start gives blue a control whose clock and power-up answers the test
 * decides. Some tests write tracked records by hand and call the scoring methods directly; others
 * run Update frame by frame. Candidate index i stands for paddle x = i + 40, so index 280 is the
 * middle, 320.
 */
#include "board/controls/KLVAIPlayerControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQRandom.h"
#include "support/BoardWorld.h"

namespace {

// Milliseconds in one frame at 60 frames a second, about 16.7.
constexpr float kFrame = 1000.0f / 60.0f;

// A computer player whose power-up answers come from the test.
class TestControl : public KLVAIPlayerControl {
public:
    // The clock stands at 0, so real time has no part in a run; time passes through the
    // milliseconds given to Update.
    explicit TestControl(KLVPlayer* owner) : KLVAIPlayerControl(owner) { clock = [] { return 0u; }; }
    std::map<const KLVEntityBoardObject*, KLVAIPowerUpInfo> powerUps;

protected:
    // An object missing from the map is reported as no power-up and info is left as it was. Tests
    // change the map between frames to make a power-up turn or change its kind.
    bool QueryPowerUp(const KLVEntityBoardObject* object, KLVAIPowerUpInfo& info) const override
    {
        auto found = powerUps.find(object);
        if (found == powerUps.end())
            return false;
        info = found->second;
        return true;
    }
};

class AIPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        // A type with a single bare state. It gives the tests something to place on the board,
        // while its kind, target and crossing come from the powerUps map.
        ASSERT_TRUE(world.Define("class KLVBoardObject\ntype fakepowerup\nNumStates 1\nState1 @{\nclass "
                                 "KLVObjectState\n}\n"));
        match = std::make_unique<TestMatch>(world);
    }
    // Kept apart from SetUp so that a test can place objects before the match starts, as ShotTest
    // does with its brick.
    void Start()
    {
        match->Start();
        auto owned = std::make_unique<TestControl>(match->blue.get());
        // Taken before the move, which leaves owned null. The player owns the control from then
        // on, so this pointer is good only until SetControl is called again.
        control = owned.get();
        match->blue->SetControl(std::move(owned));
        paddle = match->blue->paddle.get();
    }
    // A ball whose preview is the given points (no simulation runs).
    KLVEntityBallBase* Ball(float x, float y, std::initializer_list<KLVPathPoint> path, uint32_t colour = 0)
    {
        auto* ball = static_cast<KLVEntityBallBase*>(match->Place("KLVBallBase", "simpleball", x, y));
        ball->SetColour(colour);
        // The expected crossing times below are worked out with this same speed.
        ball->speed = 0.3f;
        ball->trajectory.assign(path.begin(), path.end());
        return ball;
    }
    // Updates the control alone, not the match or the layer. Balls therefore stay where they were
    // placed, and a removed object stays in the layer until a test updates it.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            control->Update(kFrame);
    }
    bool Tracks(const KLVEntityBoardObject* object) const
    {
        for (const auto& record : control->tracked)
            if (record.object == object)
                return true;
        return false;
    }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    TestControl* control = nullptr;
    KLVEntityPaddleBase* paddle = nullptr;
};

// Blue's line is at y 436. The sloped path passes it between (310, 420) and (320, 440), 16/20 of
// the way along, which gives x 318. The flat ball is already 14 past the line, so it is met at its
// own x.
TEST_F(AIPlayerTest, BallsAreInterceptedWhereTheirPreviewFirstCrossesTheGoalLine)
{
    Start();
    struct Case {
        const char* name;
        float x, y;
        std::initializer_list<KLVPathPoint> path;
        bool crosses;
        float interceptX, distance;
    } cases[] = {
        {"sloped", 300, 400, {{310, 420}, {320, 440}, {330, 460}, {340, 480}}, true, 318, 44.72136f + 4.472136f},
        {"vertical", 200, 400, {{200, 420}, {200, 450}}, true, 200, 36},
        // Already past the line and moving along it: no slope to divide by.
        {"flat", 100, 450, {{120, 450}}, true, 100, 14},
        {"never", 100, 300, {{100, 200}, {150, 100}}, false, 0, 0},
        {"empty", 100, 300, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        KLVEntityBallBase* ball = Ball(c.x, c.y, c.path);
        float x = -1, t = -1;
        EXPECT_EQ(control->FindCrossing(*ball, x, t), c.crosses) << c.name;
        if (c.crosses) {
            EXPECT_NEAR(x, c.interceptX, 1e-3) << c.name;
            EXPECT_NEAR(t, match->game->EstimateTravelTime(c.distance, 0.3f), 1e-2) << c.name;
        }
        // One frame is enough to record a crossing ball and raise its follower count; a ball that
        // does not cross gets neither.
        Frames(1);
        EXPECT_EQ(Tracks(ball), c.crosses) << c.name;
        EXPECT_EQ(ball->followerCount, c.crosses ? 1 : 0) << c.name;
        // Takes the ball off the board so that the next case is judged on its own ball.
        match->layer->RemoveObject(ball, true);
    }
    // The top player's line is at 44, and a player of no side tracks nothing.
    KLVAIPlayerControl top(match->red.get());
    // Moving straight up from y 100 to the line at 44 makes a way of 56.
    KLVEntityBallBase* up = Ball(300, 100, {{300, 30}});
    float x = 0, t = 0;
    ASSERT_TRUE(top.FindCrossing(*up, x, t));
    EXPECT_FLOAT_EQ(x, 300);
    EXPECT_NEAR(t, match->game->EstimateTravelTime(56, 0.3f), 1e-2);
    match->red->side = 2;
    EXPECT_FALSE(top.FindCrossing(*up, x, t));
    match->red->side = 0;
}

// Colour 1 is blue's own, so letting such a ball pass matters less: dead centre gives 120 against
// 520 for a ball of colour 0. Index 260 is x 300, right on the crossing; index 290 is x 330, 30
// off, which leaves (1 - 30/35) of the 10 points for centring.
TEST_F(AIPlayerTest, CandidatesScoreWhatTheyCoverAndWhatTheyCanReach)
{
    Start();
    // Targeting is off, so no shot is traced and shotScore must stay 0.
    match->blue->ai.useTargeting = 0;
    paddle->PlaceAt(320, 450);
    KLVEntityBallBase* ball = Ball(300, 300, {});
    struct Case {
        const char* name;
        uint32_t colour;
        float time;
        uint32_t index;
        float score;
    } cases[] = {
        {"covered goal ball", 0, 2000, 260, 520},
        {"covered off-centre", 0, 2000, 290, 500 + (1 - 30 / 35.0f) * 10 + 10},
        {"covered and soon", 0, 500, 260, 525},
        {"covered own ball", 1, 2000, 260, 120},
        {"too late", 0, 10, 260, 5},
        {"reachable", 0, 2000, 360, (560 - 62) / 560.0f * 10 + 400},
        {"reachable own ball", 1, 2000, 360, (560 - 62) / 560.0f * 10 + 90},
        {"out of reach", 0, 100, 360, (560 - 62) / 560.0f * 5},
    };
    for (const Case& c : cases) {
        ball->SetColour(c.colour);
        control->tracked.clear();
        // The record is written by hand with a crossing at x 300 and the time of the case, so
        // neither a preview nor a frame is needed.
        control->tracked.push_back({ball, 300, c.time, 1});
        control->ResetCandidates();
        control->ScoreCandidate(c.index);
        EXPECT_NEAR(control->candidates[c.index].objectScore, c.score, 1e-3) << c.name;
        EXPECT_EQ(control->candidates[c.index].shotScore, 0) << c.name;
    }
    // The handmade record did not raise the ball's follower count, so it is cleared here and not
    // left for the control to give back.
    control->tracked.clear();
}

TEST_F(AIPlayerTest, AStillOrBackwardPaddleSpeedNeverMakesAScoreNotANumber)
{
    Start();
    paddle->PlaceAt(320, 450);
    KLVEntityBallBase* ball = Ball(300, 300, {});
    for (float speed : {0.0f, -1.0f, 1.28f}) {
        match->blue->ai.maxPaddleSpeed = speed;
        control->tracked.assign(1, {ball, 300, 2000, 1});
        control->ResetCandidates();
        // Steps through the whole table by 3, from one edge of the board to the other, so
        // positions on both sides of the crossing are tried.
        for (uint32_t i = 0; i < KLVAIPlayerControl::kCandidateCount; i += 3) {
            control->ScoreCandidate(i);
            ASSERT_TRUE(std::isfinite(control->candidates[i].Total())) << speed << " " << i;
        }
        // The paddle's own spot is covered in time whatever the speed.
        control->ScoreCandidate(280);
        // Index 280 is x 320, where the paddle stands, 20 from the crossing at 300: 500 + 15/35 of
        // 10 + 10, about 514.3, with no travel to work out.
        EXPECT_NEAR(control->candidates[280].objectScore, 500 + (1 - 20 / 35.0f) * 10 + 10, 1e-3) << speed;
    }
    control->tracked.clear();
    match->blue->ai.maxPaddleSpeed = 0;
    // The movement has to cope with a speed of 0 as well: the target is 80 away, yet ten frames
    // leave the paddle where it was.
    control->SetTarget(400, 0);
    Frames(10);
    EXPECT_FLOAT_EQ(paddle->x, 320);
}

// The middle is index 280, but the winners lie on multiples of 3: 279 and 282, which are x 319 and
// 322. Selection starts at a random index, so several seeds are tried and both results accepted.
TEST_F(AIPlayerTest, WithNothingTrackedThePaddleHeadsForTheMiddle)
{
    Start();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SeedRandom(seed);
        // Set away from the expected winners, because selecting the entry already chosen would
        // leave the target as it was.
        control->chosenIndex = 320;
        control->ResetCandidates();
        Frames(8);  // seven frames fill the table, the eighth selects
        EXPECT_EQ(control->scanIndex, 0u);
        // 322 wins only when the random start falls in 280 ... 282.
        EXPECT_TRUE(control->targetX == 319 || control->targetX == 322) << control->targetX;
    }
    // The paddle gets there and stops.
    Frames(60);
    EXPECT_FALSE(control->moving);
    EXPECT_TRUE(paddle->x == 319 || paddle->x == 322) << paddle->x;
}

TEST_F(AIPlayerTest, ASelectionOfTheSameEntryKeepsTheTarget)
{
    Start();
    control->chosenIndex = 279;
    // Index 279 stands for x 319, so a target of 500 disagrees on purpose: a selection that set
    // the target again would show.
    control->targetX = 500;
    // A full scan index makes the next Update the selecting frame, with no scan before it.
    control->scanIndex = KLVAIPlayerControl::kCandidateCount;
    control->candidates[279].objectScore = 10;
    control->Update(kFrame);
    EXPECT_FLOAT_EQ(control->targetX, 500);
    EXPECT_EQ(control->scanIndex, 0u);
}

TEST_F(AIPlayerTest, TargetsStayOnTheBoardAndTheErrorNeverExceedsTheWayLeft)
{
    Start();
    paddle->PlaceAt(320, 450);
    // An error this large would throw nearly any target off the board, so it shows the limits of
    // 40 and 600 at work.
    match->blue->ai.overshoot = 10000;
    for (int i = 0; i < 200; ++i) {
        control->SetTarget(i % 2 ? 45.0f : 595.0f, 0);
        ASSERT_GE(control->targetX, 40);
        ASSERT_LE(control->targetX, 600);
    }
    match->blue->ai.overshoot = 100;
    for (int i = 0; i < 200; ++i) {
        // The paddle is at 320, so the way left is 10 and the target may miss 330 by no more than
        // 10, though the overshoot is 100.
        control->SetTarget(330, 0);
        ASSERT_GE(control->targetX, 320);
        ASSERT_LE(control->targetX, 340);
    }
    match->blue->ai.punchFrequency = 0;
    match->blue->ai.punchStrength = 2.5f;
    control->SetTarget(330, 0);
    EXPECT_EQ(paddle->punchStrength, 2.5f);
}

// Adds a brick straight above the middle of blue's side and a ball well away from it. The brick is
// placed before Start, so it is on the board when the match begins.
class ShotTest : public AIPlayerTest {
protected:
    void SetUp() override
    {
        AIPlayerTest::SetUp();
        brick = match->Place("KLVSpriteBrick", "testbrick", 320, 300);
        Start();
        ball = Ball(100, 200, {});
    }
    KLVEntityBoardObject* brick = nullptr;
    KLVEntityBallBase* ball = nullptr;
};

// The third argument is the paddle's x. At 320 it meets the ball in its centre and sends it
// straight up into the brick; at 300 the ball leaves at an angle and misses. With one brick left
// the points decide: 100 behind gives 30 + 200, 300 behind gives -100.
TEST_F(ShotTest, ReturnShotsAreWorthTheBricksTheyHit)
{
    struct Case {
        const char* name;
        int32_t brickState;
        float paddleX;
        float score2x;
        int32_t bricksLeft;
        uint32_t ownPoints, otherPoints;
        uint8_t lastHits;
        float value;
    } cases[] = {
        {"straight at a fresh brick", 0, 320, 0, 30, 0, 0, 1, 30},
        {"a brick one hit from breaking", 2, 320, 0, 30, 0, 0, 1, 10 + 25},
        {"last hits not sought", 2, 320, 0, 30, 0, 0, 0, 10},
        {"double score", 0, 320, 100, 30, 0, 0, 1, 60},
        {"last brick, level close", 0, 320, 0, 1, 0, 100, 1, 230},
        {"last brick, far behind", 0, 320, 0, 1, 0, 300, 1, -100},
        {"aimed past the brick", 0, 300, 0, 30, 0, 0, 1, 0},
    };
    KLVGameInstance& game = *match->game;
    for (const Case& c : cases) {
        brick->SetState(c.brickState, false);
        game.meters[1].score2x = c.score2x;
        game.bricksLeft = c.bricksLeft;
        game.opponentTally[1].brickPoints = c.ownPoints;
        game.hostTally[0].brickPoints = c.otherPoints;
        match->blue->ai.targetLastHitBricks = c.lastHits;
        EXPECT_FLOAT_EQ(control->ScoreShot(ball, 320, c.paddleX), c.value) << c.name;
    }
    brick->SetState(0, false);
    // A ball between states has nothing to trace with.
    KLVEntityObjectState* state = ball->state;
    // Borrowed for one call and put back below, since the ball stays in the layer until the match
    // is torn down.
    ball->state = nullptr;
    EXPECT_EQ(control->ScoreShot(ball, 320, 320), 0);
    ball->state = state;
}

TEST_F(ShotTest, EachTraceSeesTheBoardAsItIsNow)
{
    // Between scanning frames nothing of an earlier trace is kept: a brick
    // moved off the path or back onto it counts as it stands.
    match->game->bricksLeft = 30;
    brick->SetPosition(500, 300);
    EXPECT_EQ(control->ScoreShot(ball, 320, 320), 0);
    brick->SetPosition(320, 300);
    EXPECT_FLOAT_EQ(control->ScoreShot(ball, 320, 320), 30);
    // Sets the flag directly and does not call RemoveObject, so the brick stays in the layer and
    // can be brought back by clearing the flag.
    brick->flags |= KLVObjectFlag::Removed;
    EXPECT_EQ(control->ScoreShot(ball, 320, 320), 0);
    brick->flags &= ~KLVObjectFlag::Removed;
}

TEST_F(ShotTest, CoveredBallsAddTheirShotAndHeldBallsTheirRelease)
{
    match->game->bricksLeft = 30;
    paddle->PlaceAt(320, 450);
    control->tracked.assign(1, {ball, 320, 2000, 1});
    // Index 280 is x 320, right under both the crossing and the brick, so the covered ball's
    // return adds the brick's 30.
    control->ScoreCandidate(280);
    EXPECT_FLOAT_EQ(control->candidates[280].shotScore, 30);
    control->tracked.clear();

    ball->trajectory.clear();
    paddle->HoldBall(ball);
    ASSERT_EQ(paddle->heldBalls.size(), 1u);
    // Held at the paddle's centre, the ball would be released straight up at the brick.
    paddle->heldBalls.front().offsetX = 0;
    control->ResetCandidates();
    control->ScoreCandidate(280);
    // A held ball counts 1 by itself, and the release adds the 30 of the brick it would hit. With
    // targeting off, below, the 1 is left.
    EXPECT_FLOAT_EQ(control->candidates[280].heldBallScore, 1 + 30);
    match->blue->ai.useTargeting = 0;
    // Index 283 has not been scored since the reset, so its result comes from this call alone.
    control->ScoreCandidate(283);
    EXPECT_FLOAT_EQ(control->candidates[283].heldBallScore, 1);
}

TEST_F(AIPlayerTest, HeldBallsGoOnlyWhileStandingAndNotBeforeASecond)
{
    Start();
    KLVEntityBallBase* ball = Ball(320, 440, {});
    paddle->HoldBall(ball);
    ASSERT_EQ(paddle->heldBalls.size(), 1u);
    float held = 0;
    bool released = false;
    // At most 600 frames, ten seconds, so a ball that is not let go fails the test and does not
    // hang it.
    for (int i = 0; i < 600 && !released; ++i) {
        control->Update(kFrame);
        held += kFrame;
        released = paddle->heldBalls.empty();
        if (released) {
            // The release must come while the paddle stands still, and it starts the hold time
            // again from 0.
            EXPECT_FALSE(control->moving);
            EXPECT_FLOAT_EQ(control->holdTime, 0);
        }
    }
    EXPECT_TRUE(released);
    EXPECT_GT(held, 1000);

    // Past five seconds a hold ends even where releasing scores nothing.
    KLVEntityBallBase* second = Ball(320, 440, {});
    paddle->HoldBall(second);
    control->ResetCandidates();
    // Sets up a selecting frame by hand: table full, its scores just reset, paddle standing and
    // the hold one millisecond past five seconds.
    control->scanIndex = KLVAIPlayerControl::kCandidateCount;
    control->chosenIndex = 0;
    control->moving = 0;
    control->holdTime = 5001;
    control->Update(kFrame);
    EXPECT_TRUE(paddle->heldBalls.empty());
}

TEST_F(AIPlayerTest, RecordsGoWithTheirObjectsAndGiveTheirFollowerCountsBack)
{
    Start();
    KLVEntityBallBase* ball = Ball(300, 400, {{310, 450}});
    Frames(1);
    ASSERT_TRUE(Tracks(ball));
    ASSERT_EQ(ball->followerCount, 1);
    Frames(1);
    EXPECT_EQ(ball->followerCount, 1);  // found again, counted once

    // A removed ball is dropped at the next frame and the layer deletes it.
    match->layer->RemoveObject(ball, true);
    Frames(1);
    EXPECT_FALSE(Tracks(ball));
    EXPECT_EQ(ball->followerCount, 0);
    // The control let go of the ball in the frame before, so no record points at it when the layer
    // deletes it.
    match->layer->Update(0);
    // The object list can hold null entries, so the pointer is tested before IsA.
    for (KLVEntityBoardObject* object : match->layer->Objects())
        EXPECT_FALSE(object && object->IsA(KLVKindBall));

    // A level start drops every record, though each was seen last frame.
    Ball(300, 400, {{310, 450}});
    Frames(1);
    ASSERT_EQ(control->tracked.size(), 1u);
    match->game->RestartLevel();
    EXPECT_TRUE(control->tracked.empty());
    for (KLVEntityBoardObject* object : match->layer->Objects())
        EXPECT_FALSE(object && object->IsA(KLVKindBall));

    // Replacing the control gives its counts back.
    KLVEntityBallBase* last = Ball(300, 400, {{310, 450}});
    Frames(1);
    ASSERT_EQ(last->followerCount, 1);
    // This destroys the test's control, so the control pointer must not be used after it.
    match->blue->SetControl(nullptr);
    EXPECT_EQ(last->followerCount, 0);
}

TEST_F(AIPlayerTest, PowerUpsAreTrackedOnlyWhenFlyingToThisPlayer)
{
    Start();
    KLVEntityBoardObject* mine = match->Place("KLVBoardObject", "fakepowerup", 200, 300);
    KLVEntityBoardObject* theirs = match->Place("KLVBoardObject", "fakepowerup", 400, 300);
    control->powerUps[mine] = {KLVPowerUp_SplitBall, 1, 210, 800};
    control->powerUps[theirs] = {KLVPowerUp_SwapBall, 0, 400, 800};
    // Blue's colour has 2 + 1 = 3 balls over both first indices, and SplitBall is expected at 150,
    // which is 50 for each.
    match->game->ownedBalls[0][1] = 2;
    match->game->ownedBalls[1][1] = 1;
    Frames(1);
    EXPECT_TRUE(Tracks(mine));
    EXPECT_FALSE(Tracks(theirs));
    EXPECT_FLOAT_EQ(control->powerUpValues[KLVPowerUp_SplitBall], 150);
    EXPECT_FLOAT_EQ(control->powerUpValues[KLVPowerUp_SwapBall], 0);  // never seen

    // Covering it is worth its value.
    paddle->PlaceAt(210, 450);
    // Index 170 is x 210, where the power-up comes down, so the paddle covers it exactly and its
    // value of 150 goes into the score.
    control->ResetCandidates();
    control->ScoreCandidate(170);
    EXPECT_NEAR(control->candidates[170].objectScore, 150 + 20 + 2, 1e-3);

    // One that turns toward the other side is let go.
    control->powerUps[mine].targetColour = 0;
    Frames(1);
    EXPECT_FALSE(Tracks(mine));
    EXPECT_EQ(mine->followerCount, 0);
}

// SwapBall follows the difference in balls at 50 each: 1 against 3 gives 100, while 4 against 1
// stops at -100 and not -150. SplitBall stops at 300 for 9 balls. A CatchBall whose meter still
// has 2000 is worth nothing.
TEST_F(AIPlayerTest, PowerUpValuesFollowTheMetersAndTheBallCounts)
{
    Start();
    KLVEntityBoardObject* object = match->Place("KLVBoardObject", "fakepowerup", 200, 300);
    KLVGameInstance& game = *match->game;
    struct Case {
        int32_t kind;
        uint32_t ownBalls, otherBalls;
        PowerUpMeters meters;
        int32_t bricksLeft;
        float value;
    } cases[] = {
        {KLVPowerUp_Fireball, 2, 0, {}, 30, 125},
        {KLVPowerUp_Minigun, 0, 0, {}, 30, 200},
        {KLVPowerUp_Minigun, 0, 0, {5000, 0, 0, 0, 2000, 2000}, 30, 200},
        {KLVPowerUp_CatchBall, 0, 0, {2000, 0, 0, 0, 0, 0}, 30, 0},
        {KLVPowerUp_CatchBall, 0, 0, {}, 30, 150},
        {KLVPowerUp_SplitBall, 9, 0, {}, 30, 300},
        {KLVPowerUp_SwapBall, 4, 1, {}, 30, -100},
        {KLVPowerUp_SwapBall, 1, 3, {}, 30, 100},
        {KLVPowerUp_DestroyOpponentBalls, 0, 3, {}, 30, 150},
        {KLVPowerUp_Lightning, 0, 0, {}, 1, 250},
        {KLVPowerUp_Lightning, 0, 0, {}, -1, 150},
        {KLVPowerUp_Lightning, 0, 0, {}, 20, 100},
        {KLVPowerUp_Lightning, 0, 0, {0, 0, 0, 0, 600, 600}, 3, 500},
        {KLVPowerUp_DoubleScore, 0, 0, {0, 0, 0, 0, 5000, 0}, 30, 50},
        {KLVPowerUp_QuintupleScore, 0, 0, {}, 30, 200},
    };
    for (const Case& c : cases) {
        control->powerUps[object] = {c.kind, 1, 200, 800};
        // The second index is the ball's colour: 1 for blue, 0 for the other side.
        game.ownedBalls[0][1] = c.ownBalls;
        game.ownedBalls[0][0] = c.otherBalls;
        game.meters[1] = c.meters;
        game.bricksLeft = c.bricksLeft;
        // The values are worked out during Update, so one frame has to run after the meters and
        // counts are set.
        Frames(1);
        EXPECT_FLOAT_EQ(control->powerUpValues[c.kind], c.value) << c.kind << " " << c.bricksLeft;
    }
}

}  // namespace
