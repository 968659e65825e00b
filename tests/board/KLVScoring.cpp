/*
 * Checks the arithmetic of a match's score and the life of a power-up from its drop to its
 * collection. The scoring tests call static functions or set up a bare KLVGameInstance with no
 * board, write tallies and meters straight into it and compare the computed results. The power-up
 * tests need a board, so their fixture defines small object types and starts a match on them, then
 * moves objects by hand with fixed time steps. Colours index the arrays throughout, 0 for red and
 * 1 for blue.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQRandom.h"
#include "support/BoardWorld.h"

namespace {

TEST(Scoring, BlockingBonus)
{
    // The expected bonuses lie on a line over the share of balls lost: 1000 at 3%, then 40 less
    // for each further percent, kept between 0 and 1000. One lost in 10 gives 1000 - 7 * 40 = 720,
    // and 24 in 100 gives 1000 - 21 * 40 = 160. At 30% the line is already below zero. With
    // nothing stopped there is no share to take, and the bonus is 0.
    struct {
        uint32_t stopped, lost, bonus;
    } const cases[] = {{10, 0, 1000}, {10, 1, 720}, {10, 3, 0}, {0, 0, 0}, {4, 4, 0}, {3, 5, 0}, {100, 3, 1000},
                       {100, 24, 160}};
    for (const auto& c : cases)
        EXPECT_EQ(KLVGameInstance::BlockingBonus(c.stopped, c.lost), c.bonus) << c.stopped << "/" << c.lost;
}

TEST(Scoring, DifficultyFactor)
{
    EXPECT_FLOAT_EQ(KLVGameInstance::DifficultyFactor(1), 1.0f);
    EXPECT_FLOAT_EQ(KLVGameInstance::DifficultyFactor(6), 2.0f);
    // Each difficulty step adds 0.2, so 3 gives 1 + 2 * 0.2 = 1.4.
    EXPECT_FLOAT_EQ(KLVGameInstance::DifficultyFactor(3), 1.4f);
}

TEST(Scoring, PopupTextsShowTheRunningMultiplier)
{
    struct {
        float score2x, score5x;
        const char* text;
    } const cases[] = {{0, 0, "50"}, {100, 0, "50 x2"}, {0, 100, "50 x5"}, {100, 100, "50 x10"}};
    KLVGameInstance game;
    for (const auto& c : cases) {
        // A meter above zero means its multiplier is running, and two running together multiply to
        // x10. The amount left in the meter doesn't show in the text.
        game.meters[1].score2x = c.score2x;
        game.meters[1].score5x = c.score5x;
        game.AddScorePopup(10, 10, 1, 50);
        EXPECT_EQ(game.popups.back().text, c.text);
        EXPECT_EQ(game.ScorePopupText(0, 50), "50");  // the other colour's meters are its own
    }
    // Fading at 128 a second from 255, they are gone after about two seconds.
    game.UpdateScorePopups(1990.0f);
    // After 1990 ms a popup has lost 254.72 of its 255, so all four still exist with about 0.28
    // left, and the next 20 ms finish them. They have also moved up from y = 10.
    EXPECT_EQ(game.popups.size(), 4u);
    EXPECT_LT(game.popups.front().y, 10.0f);
    game.UpdateScorePopups(20.0f);
    EXPECT_TRUE(game.popups.empty());
}

TEST(Scoring, LevelResultsWithLastBrickAndTieBreak)
{
    KLVGameInstance game;
    game.hostTally[0].brickPoints = 300;
    game.opponentTally[0].brickPoints = 100;
    game.hostTally[0].ballsStopped = 10;
    game.hostTally[0].ballsLost = 1;       // 720
    game.hostTally[1].goalPoints = 500;
    game.opponentTally[1].ballsStopped = 5;  // lost 0: 1000
    game.lastBrickColour = 0;
    game.ComputeLevelResults();
    // Points of a colour are summed over both players' tallies: 300 + 100 = 400 for red. With 200
    // for the last brick and 720 for blocking, red's score is 1320, against blue's 500 + 1000 =
    // 1500.
    EXPECT_EQ(game.levelResults[0].brickPoints, 400u);
    EXPECT_EQ(game.levelResults[0].lastBrickBonus, 200u);
    EXPECT_EQ(game.levelResults[0].blockingBonus, 720u);
    EXPECT_EQ(game.levelResults[0].score, 1320u);
    EXPECT_EQ(game.levelResults[1].score, 1500u);
    EXPECT_EQ(game.levelResults[1].award, 1u);  // between two humans a round win
    EXPECT_EQ(game.levelResults[0].award, 0u);

    // A timed-out level gives no last-brick bonus; equal scores are broken.
    KLVGameInstance tie;
    tie.timedOut = 1;
    tie.lastBrickColour = 2;
    tie.ComputeLevelResults();
    EXPECT_EQ(tie.levelResults[0].lastBrickBonus + tie.levelResults[1].lastBrickBonus, 0u);
    // Both scores start equal at zero. Only the sum is checked, so the test doesn't fix which
    // colour the tie-break favours.
    EXPECT_EQ(tie.levelResults[0].score + tie.levelResults[1].score, 20u);
}

TEST(Scoring, StartLevelWithoutABoardSetDoesNothing)
{
    KLVGameInstance game;
    // The 7 is a marker: had StartLevel begun resetting the tallies before finding that there is
    // no board set, it would be gone.
    game.hostTally[0].score = 7;
    game.StartLevel(0);
    EXPECT_EQ(game.hostTally[0].score, 7u);
    EXPECT_EQ(game.levelIndex, -1);
}

TEST(Scoring, PowerUpKindBitsRefuseOutOfRangeKinds)
{
    // A shift by a negative count or by 32 and more is undefined for a 32-bit value, so the range
    // must be tested before shifting. 10 and 31 could be shifted but are not kinds.
    for (int32_t kind : {-1, 10, 31, 32, 64, int32_t(0x80000000)})
        EXPECT_EQ(KLVPowerUpKindBit(kind), 0u) << kind;
    for (int32_t kind = 0; kind < 10; ++kind)
        EXPECT_EQ(KLVPowerUpKindBit(kind), 1u << kind);
    KLVEntityPowerUpType type;
    type.SetKindFromClassName("splitball");
    EXPECT_EQ(type.kind, KLVPowerUp_SplitBall);
    EXPECT_EQ(type.kindBit, 64u);
    // The same object is reused on purpose: an unknown name must clear the bit 64 left by the
    // split ball, and the type then counts as a weapon.
    type.SetKindFromClassName("SomeNewWeapon");
    EXPECT_EQ(type.kindBit, 0u);
    EXPECT_TRUE(type.IsWeapon());
}

class PowerUpTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        for (const char* effect : {"Score2X,score2x", "SplitBall,splitball", "Score5X,score5x"}) {
            // The part after the comma names the type, so "Score2X,score2x" defines puscore2x.
            // States in these definitions count from 1 and stateIndex from 0, hence FlyingState 2
            // is seen as stateIndex 1.
            const std::string name = std::string(effect).substr(std::string(effect).find(',') + 1);
            ASSERT_TRUE(world.Define("class KLVPowerUp\ntype pu" + name + "\nNumStates 2\nState1 " +
                                     RectState(-10, 10, -10, 10) + "\nState2 " + RectState(-10, 10, -10, 10) +
                                     "\nFlyingState 2\nPowerUpEnt " + effect + "\n"));
        }
        match = std::make_unique<TestMatch>(world);
        match->Start();
    }
    KLVEntityPowerUp* Drop(const char* type, float x, float y)
    {
        return static_cast<KLVEntityPowerUp*>(match->Place("KLVPowerUp", type, x, y));
    }

    BoardWorld world;
    // Declared after the world it is built on, so it is destroyed first.
    std::unique_ptr<TestMatch> match;
};

TEST_F(PowerUpTest, LaunchPredictsArrivalAndReflectsOnce)
{
    KLVEntityPowerUp* p = Drop("puscore2x", 320, 240);
    ASSERT_NE(p, nullptr);
    p->Launch(true);
    EXPECT_EQ(p->stateIndex, 1);
    EXPECT_NEAR(p->TimeToArrival(), 2000.0f, 0.5f);
    EXPECT_NEAR(p->ArrivalX(), 320.0f + p->vx * p->TimeToArrival(), 0.01f);
    // Put back in the middle of the board, so that the flight the other way covers the same
    // distance and takes the same 2000 ms.
    p->PlaceAt(320, 240);
    p->Launch(false);
    EXPECT_NEAR(p->TimeToArrival(), 2000.0f, 0.5f);
    // Beyond its goal line it has arrived: no square root of a negative.
    p->PlaceAt(300, 470);
    p->Launch(true);
    EXPECT_EQ(p->TimeToArrival(), 0.0f);
    EXPECT_FLOAT_EQ(p->ArrivalX(), 300.0f);
    // Reflections about 639 - h and h (h = 10): 650 -> 608, -30 -> 50.
    struct {
        float x, expected;
    } const cases[] = {{650, 608}, {-30, 50}, {320, 320}, {629, 629}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(KLVReflectArrival(c.x, 10), c.expected) << c.x;
}

TEST_F(PowerUpTest, FliesToAPaddleAndIsCollectedWithMultipliers)
{
    match->game->meters[1].score2x = 5000;
    match->game->meters[1].score5x = 3000;
    KLVEntityPowerUp* p = Drop("puscore2x", 320, 300);
    ASSERT_NE(p, nullptr);
    SeedRandom(3);
    p->Launch(true);
    // Removes any sideways speed from the launch, so the power-up comes down at x = 320, right
    // over the paddle placed below.
    p->vx = 0;
    match->blue->paddle->PlaceAt(320, 450);
    bool attracted = false;
    for (int i = 0; i < 400 && !p->HasFlag(KLVObjectFlag::Removed); ++i) {
        p->Think(10);
        // Remembered across the steps, because the power-up may no longer be attracted once it has
        // been collected.
        attracted = attracted || p->IsAttracted();
    }
    EXPECT_TRUE(attracted);
    EXPECT_TRUE(p->HasFlag(KLVObjectFlag::Removed));
    // The base value is 20, and both meters are running, so 20 * 2 * 5 = 200 is credited, and it
    // counts among the brick points.
    EXPECT_EQ(match->game->opponentTally[1].score, 200u);
    EXPECT_EQ(match->game->opponentTally[1].brickPoints, 200u);
    ASSERT_FALSE(match->game->popups.empty());
    EXPECT_EQ(match->game->popups.back().text, "20 x10");
    EXPECT_EQ(match->game->meters[1].score2x, 5000.0f);  // collected again: double score restarts
}

TEST_F(PowerUpTest, LeavingTheBoardRemovesIt)
{
    KLVEntityPowerUp* p = Drop("puscore2x", 320, 500);
    p->SetState(1, false);
    p->vy = 0.5f;
    // The paddle stands far to the side, so the power-up is not caught. At 0.5 per millisecond it
    // moves 5 per step, 100 in all, from y = 500 away from the board.
    match->blue->paddle->PlaceAt(40, 450);
    for (int i = 0; i < 20; ++i)
        p->Think(10);
    EXPECT_TRUE(p->HasFlag(KLVObjectFlag::Removed));
}

TEST_F(PowerUpTest, SplitTurnsEachBallOfTheColourAndNumbersTheNewOnes)
{
    const float dirs[][2] = {{0.6f, 0.8f}, {0, -1}, {1, 0}};
    std::vector<KLVEntityBallBase*> blues;
    for (const auto& d : dirs) {
        const float at[2] = {200, 200};
        auto* ball = static_cast<KLVEntityBallBase*>(match->layer->SpawnObject("KLVBallBase", "simpleball", at, d, 0.3f, 0));
        ball->SetColour(1);
        // The owner differs from the colour, so the test can tell that a new ball inherits the two
        // separately.
        ball->ownerColour = 0;
        blues.push_back(ball);
    }
    auto* red = static_cast<KLVEntityBallBase*>(match->Place("KLVBallBase", "simpleball", 300, 200));
    red->SetColour(0);
    // New balls are appended to the object list, so whatever stands from this index on was made by
    // the split. The red ball must add nothing.
    const size_t before = match->layer->Objects().size();
    match->game->SplitBalls(1);
    std::vector<KLVEntityBallBase*> made;
    for (size_t i = before; i < match->layer->Objects().size(); ++i) {
        KLVEntityBoardObject* o = match->layer->Objects()[i];
        if (o && o->IsA(KLVKindBall))
            made.push_back(static_cast<KLVEntityBallBase*>(o));
    }
    ASSERT_EQ(made.size(), 3u);
    for (size_t i = 0; i < made.size(); ++i) {
        const float dx = dirs[i][0], dy = dirs[i][1];
        EXPECT_EQ(made[i]->id, int32_t(55001 + i));
        EXPECT_EQ(made[i]->colour, 1u);
        EXPECT_EQ(made[i]->ownerColour, 0u);
        // The new direction is the old one turned by 45 degrees and shortened to about 0.71 of its
        // length: (0.6, 0.8) becomes (-0.1, 0.7).
        EXPECT_NEAR(made[i]->dirX, (dx - dy) / 2, 1e-5f);
        EXPECT_NEAR(made[i]->dirY, (dx + dy) / 2, 1e-5f);
    }
}

TEST_F(PowerUpTest, DropsAreRefusedByTheRules)
{
    // The types must be gathered before the level starts, since StartLevel picks the enabled ones
    // from them. All three defined by the fixture are expected.
    world.registry.GatherPowerUpTypes();
    match->game->StartLevel(0);
    ASSERT_EQ(match->game->enabledTypes.size(), 3u);
    auto* brick = match->Place("KLVSpriteBrick", "testbrick", 320, 240);
    const auto powerUps = [&] {
        int n = 0;
        for (KLVEntityBoardObject* o : match->layer->Objects())
            n += o && o->IsA(KLVKindPowerUp) && !o->HasFlag(KLVObjectFlag::Removed);
        return n;
    };
    // Far ahead, red never gets quintuple score; a split ball never drops
    // while one is on the level.
    match->game->hostTally[0].score = 1500;
    int splits = 0;
    for (int i = 0; i < 60; ++i)
        match->game->SpawnPowerUp(brick, 0);
    for (KLVEntityBoardObject* o : match->layer->Objects()) {
        if (!o || !o->IsA(KLVKindPowerUp))
            continue;
        EXPECT_NE(static_cast<KLVEntityPowerUp*>(o)->Kind(), KLVPowerUp_QuintupleScore);
        splits += static_cast<KLVEntityPowerUp*>(o)->Kind() == KLVPowerUp_SplitBall;
    }
    EXPECT_EQ(splits, 1);
    EXPECT_GT(powerUps(), 10);
    // Ids count on per target colour.
    EXPECT_EQ(match->game->nextPowerUpId[0], 1000u + uint32_t(powerUps()));
}

}  // namespace
