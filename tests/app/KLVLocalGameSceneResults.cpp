// The round's result screen of the in-game scene on the content pack: the
// rows counting at their rate and waiting between them, the counting sound
// and its pitch, the set totals, the free life and the verdict of every
// kind of match, with frames of a tally and a verdict.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "support/ResultScreenWorld.h"
#include "support/TestFrames.h"

namespace {

using Scene = KLVEntityLocalGameScene;

// Each row takes three ids, red's value, blue's value and the title, so rows 0 to 4 fill offsets 0
// to 14 and row 4 is the round total. Value(4, 0) is offset 12 and Title(2) is offset 8. The ids
// after them, 15 to 18, are spelled out by hand below, so another row would shift them all.
int32_t Value(int32_t row, int32_t colour) { return KLVGE_FirstTally + 3 * row + colour; }
int32_t Title(int32_t row) { return KLVGE_FirstTally + 3 * row + 2; }
constexpr int32_t kDifficultyMult = KLVGE_FirstTally + 15;
int32_t SetTotal(int32_t colour) { return KLVGE_FirstTally + 16 + colour; }
constexpr int32_t kSetTitle = KLVGE_FirstTally + 18;

using ResultScreen = ResultScreenTest;

// The verdict's lines stand inside the plate's rim with a margin, whatever
// the plate's size, and its block within the plate's height.
void ExpectVerdictOnThePlate(KLVEntityLocalGameScene& scene)
{
    // The value is taken off on each of the four sides, so the text block loses 40 in width and in
    // height.
    constexpr int32_t kRimAndMargin = 20;
    auto* verdict = dynamic_cast<ZQEntity2DGUIText*>(scene.Element(KLVGE_VerdictTxt));
    ASSERT_NE(verdict, nullptr);
    ASSERT_NE(verdict->GetFont(), nullptr);
    // The plate turns round (147, 110): its own size once it has one, else
    // the content's 272 x 190.
    ZQRect rect;
    // With this fallback the plate spans x 11 to 283 and y 15 to 205, which leaves the lines x 31
    // to 263 and the block a height of 150.
    int32_t w = 272, h = 190;
    if (scene.Element(KLVGE_Logo)->GetRect(&rect) && !rect.IsEmpty())
        w = rect.Width(), h = rect.Height();
    const ZQRect plate{147 - w / 2, 147 + w / 2, 110 - h / 2, 110 + h / 2};
    // Without a line the loop below would check nothing and pass.
    ASSERT_FALSE(verdict->lines.empty());
    for (const std::string& line : verdict->lines) {
        // Half the width is rounded up, so an odd width cannot hide a pixel over the edge: 81
        // gives 41, not 40. The line is measured from verdict->x to both sides, since the text is
        // centred there.
        const int32_t half = (int32_t(verdict->GetFont()->TextWidth(line, false)) + 1) / 2;
        EXPECT_GE(verdict->x - half, plate.left + kRimAndMargin) << line;
        EXPECT_LE(verdict->x + half, plate.right - kRimAndMargin) << line;
    }
    int32_t tall = 0;
    verdict->GetIntProperty(GuiProp_TextHeight, &tall);
    EXPECT_LE(tall, plate.Height() - 2 * kRimAndMargin);
}

TEST_F(ResultScreen, ARowCountsAtItsRateUntilItsTarget)
{
    // 25 ms frames; rate max(target / 2, 400) points a second.
    struct Case {
        // The points red gets for bricks; blue gets none, so red's count alone is measured.
        uint32_t target;
        int32_t firstStep;
        // Thinks until the target shows, the first step included. 1000 at 12 a frame needs 83 full
        // steps and a shorter last one, hence 84.
        int32_t frames;
    } cases[] = {
        {300, 10, 30},
        {1000, 12, 84},  // 12.5 a frame, truncated
        {150, 10, 15},   // 0.375 s
        // 2000 points at 1000 a second take 2 s (not the 1 s one might
        // expect): the rate decides.
        {2000, 25, 80},
    };
    ASSERT_NO_FATAL_FAILURE(Build());
    for (const Case& c : cases) {
        Results(0, c.target, 0, 0, 0, 0);
        Results(1, 0, 0, 0, 0, 0);
        // Entering the round's end first sets up the tally from the results. Going straight on to
        // the bricks then skips the wait of a second, so the first Think already counts.
        scene->SetPhase(Scene::kRoundOver);
        scene->SetPhase(Scene::kBricksRow);
        scene->Think(25.0f);
        EXPECT_EQ(scene->tally[0][0], c.firstStep) << c.target;
        int32_t frames = 1;
        // The limit of 1000 frames turns a count that never arrives into a failed comparison
        // instead of an endless loop.
        while (scene->tally[0][0] != int32_t(c.target) && frames < 1000) {
            scene->Think(25.0f);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.target;
        EXPECT_EQ(Text(Value(0, 0)), std::to_string(c.target));
        EXPECT_EQ(Text(Value(4, 0)), std::to_string(c.target)) << "the round total follows the row";
    }
}

TEST_F(ResultScreen, RowsWaitLongerWhenNobodyScoredInThem)
{
    // Bricks and blocking have points; goals and the last brick none.
    Results(0, 300, 0, 300, 0, 0);
    // Each colour counts at its own pace, and the row lasts as long as the slower one. At 10
    // points a frame, red's 300 takes 30 frames in both rows, while blue is done after 12 with the
    // bricks and after 20 with the blocking.
    Results(1, 120, 0, 200, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kRoundOver);
    // Phase 4: 1000 ms. Bricks: 30 counting frames and the first row's
    // 500 ms. Goals: empty, 1000 ms. Blocking: 30 frames and 200 ms. The
    // empty last-brick row: 1000 ms. A timer runs out once below 0.
    const int32_t expected[] = {41, 50, 41, 38, 41};
    // FramesInPhase runs the scene until the phase changes, so each call measures the next phase
    // and the order of the expected values matters.
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(FramesInPhase(), expected[k]) << "phase " << k + 4;
    EXPECT_EQ(scene->phase, Scene::kVerdict);
    EXPECT_EQ(scene->tally[0][Scene::kBoardShown], 600);
    EXPECT_EQ(scene->tally[1][Scene::kBoardShown], 320);
}

TEST_F(ResultScreen, ANegativeTargetIsReachedFromAbove)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kRoundOver);
    scene->SetPhase(Scene::kBricksRow);
    // The target is written straight into the tally. In a row's pair of slots, 0 holds the number
    // shown and 1 the number it moves to.
    scene->tally[0][1] = -500;
    scene->Think(25.0f);
    // Half of -500 is below the least rate of 400 a second, so that least rate applies, downwards:
    // 400 * 0.025 s = 10 points.
    EXPECT_EQ(scene->tally[0][0], -10);
    EXPECT_LT(FramesInPhase(), 200);
    EXPECT_EQ(scene->phase, Scene::kGoalsRow);
    EXPECT_EQ(scene->tally[0][0], -500);
    // Either side, always at least a point, never past the target.
    EXPECT_EQ(Scene::CountToward(10, 11, 0.0f), 11);
    EXPECT_EQ(Scene::CountToward(10, 9, 0.001f), 9);
    // The two ends lie 4294967295 apart, more than an int32_t can hold, so the distance and the
    // step must be worked out in a wider type before the result is held at the target.
    EXPECT_EQ(Scene::CountToward(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1.0e9f),
              std::numeric_limits<int32_t>::max());
}

TEST_F(ResultScreen, TheCountingSoundLoopsAndRisesFromOneToOneAndAHalf)
{
    // Every row has points for at least one colour, so none is passed over without the counting
    // sound. The round totals come to 1200 for red and 500 for blue.
    Results(0, 300, 500, 200, 200, 0);
    Results(1, 100, 0, 400, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kRoundOver);
    // The call in the condition does the work: it runs one whole phase each time. A result of 2000
    // or more ends the loop, so a phase that hangs cannot hold up the test.
    while (scene->phase != Scene::kVerdict && FramesInPhase() < 2000) {
    }
    const auto counting = VoicesOf(KLVSound_TallyScore);
    ASSERT_EQ(counting.size(), 4u) << "one for each row with points";
    // Kept across the voices on purpose. Every voice starts at 1.0 again, but its next pitch must
    // not be below the last one of the row before, because the pitch follows the round total and
    // not the single row.
    float previous = 1.0f;
    for (const RecordingVoices::Voice* voice : counting) {
        EXPECT_TRUE(voice->loop);
        EXPECT_TRUE(voice->destroyed) << "gone once its row is counted";
        ASSERT_FALSE(voice->frequencies.empty());
        EXPECT_FLOAT_EQ(voice->frequencies.front(), 1.0f) << "it starts at its own pitch";
        // Then each frame sets it from the fuller of the two round totals.
        for (size_t k = 1; k < voice->frequencies.size(); ++k) {
            EXPECT_GE(voice->frequencies[k], previous);
            EXPECT_LE(voice->frequencies[k], 1.5f);
            previous = voice->frequencies[k];
        }
    }
    // At the end of the last row the fuller total is complete, so the pitch must have come close
    // to its upper end of 1.5.
    EXPECT_GT(previous, 1.45f);
    std::vector<float> steps;
    for (const RecordingVoices::Voice* voice : VoicesOf(KLVSound_TallyScoreStep)) {
        EXPECT_FALSE(voice->loop);
        steps.push_back(voice->frequencies.front());
    }
    // The vectors are compared without a tolerance, so the scene's pitches must be the very floats
    // of these literals. A step worked out by another order of operations could differ in the last
    // bit.
    EXPECT_EQ(steps, (std::vector<float>{1.0f, 1.05f, 1.1f, 1.15f, 1.2f}));
}

TEST_F(ResultScreen, AClickDuringTheBricksShowsThemCompleteWhenTheGoalsStart)
{
    Results(0, 900, 500, 0, 200, 0);
    Results(1, 400, 0, 0, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kRoundOver);
    // The press and the release act in different phases here: the press ends the wait, and the
    // release further down ends the running row.
    scene->OnMouseDown({320, 240}, 1);
    EXPECT_EQ(scene->phase, Scene::kBricksRow) << "a press ends the wait of phase 4";
    scene->Think(25.0f);
    scene->Think(25.0f);
    // Two frames at 450 points a second show only 22 of the 900, so the full numbers checked below
    // can come only from the click.
    ASSERT_LT(scene->tally[0][0], 900);
    scene->OnMouseUp({320, 240}, 1);
    ASSERT_EQ(scene->phase, Scene::kGoalsRow);
    EXPECT_EQ(Text(Value(0, 0)), "900");
    EXPECT_EQ(Text(Value(0, 1)), "400");
    EXPECT_EQ(Text(Value(4, 0)), "900");
    // The round total has to be completed together with the row. Otherwise the goals would be
    // added to a partial sum and the total would end too low.
    EXPECT_EQ(scene->tally[0][Scene::kBoardShown], 900);
    ZQEntity2DGUIElement* bricks = scene->Element(Title(0));
    ZQEntity2DGUIElement* goals = scene->Element(Title(1));
    EXPECT_EQ(bricks->colour.alpha, 0) << "the finished row's title is plain again";
    // The row being counted has its title tinted at full alpha, with red at 255 and blue at 0. The
    // tint must move on with the phase, so that one title at a time stands out.
    EXPECT_EQ(goals->colour.alpha, 255);
    EXPECT_EQ(goals->colour.blue, 0);
    EXPECT_EQ(goals->colour.red, 255);
}

TEST_F(ResultScreen, TheColumnsFollowTheSidesAndATieGoesToRed)
{
    // With two humans the bottom line counts rounds won instead of match points, and both columns
    // show their set total.
    Controls(kHuman, kHuman);
    Results(0, 500, 0, 200, 0, 1);  // red at the top, 700: the round just won
    Results(1, 700, 0, 0, 0, 0);    // blue at the bottom, 700
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kRoundOver);
    EXPECT_EQ(At(Value(0, 0)), (std::pair{480, 210})) << "a player at the top has the right column";
    EXPECT_EQ(At(Value(3, 1)), (std::pair{340, 315}));
    EXPECT_EQ(At(Value(4, 0)), (std::pair{480, 365}));
    EXPECT_EQ(At(SetTotal(1)), (std::pair{340, 440}));
    EXPECT_EQ(At(KLVGE_ScoringNameTxt), (std::pair{480, 165}));
    EXPECT_EQ(Text(KLVGE_ScoringNameTxt + 1), "BLUE");
    EXPECT_EQ(Text(Title(2)), "Blocking Bonus");
    EXPECT_EQ(Text(kSetTitle), "Rounds Won");
    // The tied round is red's: its set total rises from 0 to 1.
    EXPECT_EQ(scene->tally[0][Scene::kSetShown], 0);
    // The result given for red already includes the round just won, so the shown value starts one
    // lower and counts up to it during the verdict.
    EXPECT_EQ(scene->tally[0][Scene::kSetTarget], 1);
    EXPECT_EQ(Text(SetTotal(1)), "0");
    ToVerdict();
    EXPECT_EQ(At(KLVGE_Trophy), (std::pair{460, 10}));
    // The line breaks on both sides make this match only a line that consists of the name alone.
    EXPECT_NE(Text(KLVGE_VerdictTxt).find("\r\nRED\r\n"), std::string::npos);
    // The set total starts to move only in the verdict phase, so it needs some frames there before
    // its text can be checked.
    for (int k = 0; k < 10; ++k)
        scene->Think(25.0f);
    EXPECT_EQ(Text(SetTotal(0)), "1");
}

TEST_F(ResultScreen, AgainstTheComputerTheSetTotalsAreMatchPoints)
{
    // Blue earned 1200 (600 at 2.0) this round and has 20700 now.
    Results(0, 100, 0, 0, 0, 8000, 2.0f);
    Results(1, 600, 0, 0, 0, 20700, 2.0f);
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kRoundOver);
    EXPECT_EQ(Text(kSetTitle), "Match Total");
    EXPECT_FALSE(Visible(SetTotal(0))) << "the computer's total is not shown";
    // The match points already contain this round, so the count starts from what was there before
    // it: 20700 - 600 * 2.0 = 19500.
    EXPECT_EQ(scene->tally[1][Scene::kSetShown], 19500);
    EXPECT_EQ(Text(SetTotal(1)), "19500");
    // A start below 0 is 0, worked out in 64 bits.
    Results(1, 4000000000u, 0, 0, 0, 10, 2.0f);
    scene->SetPhase(Scene::kRoundOver);
    EXPECT_EQ(scene->tally[1][Scene::kSetShown], 0);
}

TEST_F(ResultScreen, AFreeLifeComesWithEachStepOfTheMultiplier)
{
    struct Case {
        const char* what;
        // A free life comes at each multiple of 10000 times this value, so at 1.5 they stand at
        // 15000, 30000 and so on. With 0, a negative value or no number there is no such step,
        // hence neither a life nor a text. No number compares false with everything, so a test for
        // <= 0 alone would let it through.
        float multiplier;
        bool humanWins;
        // The match points include the round's points times the multiplier. In the first case they
        // go from 19500 to 20700 and cross 20000; in the second from 14000 to 15200 and cross
        // 15000; in the third from 13800 to 15000, which is short of 20000.
        uint32_t roundTotal, matchAfter;
        // Each case starts with three lives: 4 means one was gained, 2 that the lost round cost
        // one.
        int32_t livesAfter;
        const char* nextLife;  // null: no text
    } cases[] = {
        {"crosses 20000", 2.0f, true, 600, 20700, 4, "NEXT FREE\r\nLIFE AT\r\n40000\r\nPOINTS"},
        {"crosses 15000", 1.5f, true, 800, 15200, 4, "NEXT FREE\r\nLIFE AT\r\n30000\r\nPOINTS"},
        {"short of 20000", 2.0f, true, 600, 15000, 3, "NEXT FREE\r\nLIFE AT\r\n20000\r\nPOINTS"},
        {"the human loses the round", 2.0f, false, 600, 19500, 2, "NEXT FREE\r\nLIFE AT\r\n20000\r\nPOINTS"},
        {"a multiplier of 0", 0.0f, true, 600, 20700, 3, nullptr},
        {"a negative multiplier", -1.5f, true, 600, 20700, 3, nullptr},
        {"a multiplier that is no number", std::nanf(""), true, 600, 20700, 3, nullptr},
    };
    ASSERT_NO_FATAL_FAILURE(Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reaching the verdict changes the lives, so every case has to set them again.
        game->lives[1] = 3;
        // Half or double the human's points keeps the winner clear of a tie: 300 or 1200 against
        // 600.
        const uint32_t computer = c.humanWins ? c.roundTotal / 2 : c.roundTotal * 2;
        Results(0, computer, 0, 0, 0, 5000, c.multiplier);
        Results(1, c.roundTotal, 0, 0, 0, c.matchAfter, c.multiplier);
        // The recorded voices pile up over the cases, so only the difference to this count tells
        // what the case itself played.
        const size_t lifeSounds = VoicesOf(KLVSound_FreeLife).size();
        ToVerdict();
        EXPECT_EQ(game->lives[1], c.livesAfter);
        const bool gained = c.livesAfter == 4;
        EXPECT_EQ(Visible(KLVGE_FreeLife), gained);
        EXPECT_EQ(VoicesOf(KLVSound_FreeLife).size(), lifeSounds + (gained ? 1 : 0));
        EXPECT_EQ(Visible(KLVGE_NextLifeTxt), c.nextLife != nullptr);
        if (c.nextLife) {
            EXPECT_EQ(Text(KLVGE_NextLifeTxt), c.nextLife);
        }
        if (!gained)
            continue;
        EXPECT_EQ(At(KLVGE_FreeLife), (std::pair{324, 420}));
        // Forty frames of 25 ms make one second, so x grows by 40 and y falls by 90.
        for (int k = 0; k < 40; ++k)
            scene->Think(25.0f);
        EXPECT_EQ(At(KLVGE_FreeLife), (std::pair{364, 330})) << "it flies up and away, 40 and 90 px a second";
        // From y 330 it must pass -50, which is 380 px at 2.25 a frame, or 169 frames. The limit
        // of 200 leaves some room.
        for (int k = 0; k < 200 && Visible(KLVGE_FreeLife); ++k)
            scene->Think(25.0f);
        EXPECT_FALSE(Visible(KLVGE_FreeLife));
        EXPECT_LT(scene->freeLifeY, -50.0f);
    }
}

// Every line of the verdict table, and the match's end after the last board.
TEST_F(ResultScreen, TheVerdictNamesTheWinnerAndSaysWhatComesNext)
{
    constexpr int32_t kNone = -1;
    struct Row {
        const char* what;
        Kind red, blue;
        // The colour that wins, 0 for red and 1 for blue; the other one is the loser whose lives
        // are checked.
        int32_t winner;
        bool networked;
        // The level counts from 0, so 4 of 5 is the last board.
        int32_t level, boards;
        // Rounds won, this one included, between humans or over the network. Against the computer
        // they are match points, which is why those rows hold 4000 or 900 and say nothing about a
        // majority. A match is won early with more than half the boards: 3 of 5 is enough, 2 of 5
        // is not.
        uint32_t winnerRounds, loserRounds;
        int32_t stage;  // kNone: no campaign
        bool tutorial;
        int32_t loserLives;
        const char* text;
        int32_t code;
        // A round lost to the computer costs the human a life. On the tutorial the last one is
        // kept, so 2 becomes 1 but 1 stays 1; elsewhere 1 becomes 0 and the game is over. A loser
        // that is the computer, or any loser in a match between people, keeps its lives.
        int32_t loserLivesAfter;
    } rows[] = {
        {"networked, the third round of a local winner", kRemote, kHuman, 1, true, 2, 5, 3, 0, kNone, false, 3,
         "Congratulations!\r\nBLUE\r\nwins the round and the match!\r\n\r\n", Scene::kMatchOver, 3},
        {"networked, a round of a local winner", kRemote, kHuman, 1, true, 1, 5, 2, 0, kNone, false, 3,
         "Congratulations!\r\nBLUE\r\nis the winner!\r\n\r\n", Scene::kNextRound, 3},
        {"two humans, over half the boards", kHuman, kHuman, 1, false, 2, 5, 3, 0, kNone, false, 3,
         "Congratulations!\r\nBLUE\r\nwins the round and the match!\r\n\r\n", Scene::kMatchOver, 3},
        {"two humans, not yet", kHuman, kHuman, 1, false, 2, 5, 2, 1, kNone, false, 3,
         "Congratulations!\r\nBLUE\r\nis the winner!\r\n\r\n", Scene::kNextRound, 3},
        {"the human beats the computer with boards to go", kComputer, kHuman, 1, false, 3, 5, 4000, 0, kNone, false,
         3, "Congratulations!\r\nBLUE\r\nis the winner!\r\n\r\n", Scene::kNextRound, 3},
        {"the last board of a campaign stage", kComputer, kHuman, 1, false, 4, 5, 4000, 0, 4, false, 3,
         "Congratulations!\r\nBLUE\r\nis the winner!\r\n\r\nYou have defeated ROOKIE!\r\nAdvancing to next opponent",
         Scene::kMatchOver, 3},
        {"the last board of the campaign", kComputer, kHuman, 1, false, 4, 5, 4000, 0, 5, false, 3,
         "Congratulations!\r\nBLUE\r\nis the winner!\r\n\r\nYou have defeated ROOKIE\r\nand completed the campaign!",
         Scene::kMatchOver, 3},
        {"the last board of an arcade match", kComputer, kHuman, 1, false, 4, 5, 4000, 0, kNone, false, 3,
         "Congratulations!\r\nBLUE\r\nis the winner!\r\n\r\nYou have won the match!", Scene::kMatchOver, 3},
        {"networked, a remote winner's third round", kRemote, kHuman, 0, true, 3, 5, 3, 1, kNone, false, 3,
         "Sorry!\r\nRED\r\nwins the round and the match!\r\n\r\n", Scene::kMatchOver, 3},
        {"networked, a remote winner's round", kRemote, kHuman, 0, true, 1, 5, 1, 1, kNone, false, 3,
         "Sorry!\r\nRED\r\nis the winner.\r\n\r\n", Scene::kNextRound, 3},
        {"the computer wins a tutorial board", kComputer, kHuman, 0, false, 1, 5, 900, 0, kNone, true, 1,
         "ROOKIE\r\nis the winner!\r\n\r\n", Scene::kNextRound, 1},
        {"the computer wins the last tutorial board", kComputer, kHuman, 0, false, 4, 5, 900, 0, kNone, true, 2,
         "ROOKIE\r\nis the winner!\r\n\r\n", Scene::kMatchOver, 1},
        {"the computer takes the last life", kComputer, kHuman, 0, false, 2, 5, 900, 0, kNone, false, 1,
         "ROOKIE\r\nis the winner!\r\n\r\nYou have no more lives remaining.\r\n\r\nGame Over!\r\n\r\n",
         Scene::kGameOver, 0},
        {"the computer wins against three lives", kComputer, kHuman, 0, false, 2, 5, 900, 0, kNone, false, 3,
         "ROOKIE\r\nis the winner!\r\n\r\nYou must win this board before advancing to the next.\r\n\r\n"
         "You have 2 chances remaining.\r\n\r\n",
         Scene::kReplay, 2},
        {"the computer wins against two lives", kComputer, kHuman, 0, false, 4, 5, 900, 0, kNone, false, 2,
         "ROOKIE\r\nis the winner!\r\n\r\nYou must win this board before advancing to the next.\r\n\r\n"
         "This is your last chance.\r\n",
         Scene::kReplay, 1},
        // After the last board the match ends: the leader's, or a draw.
        {"two humans tie on the last of four boards", kHuman, kHuman, 1, false, 3, 4, 2, 2, kNone, false, 3,
         "The match is a draw!\r\n\r\n", Scene::kMatchOver, 3},
        {"networked, a tie on the last of four boards", kRemote, kHuman, 1, true, 3, 4, 2, 2, kNone, false, 3,
         "The match is a draw!\r\n\r\n", Scene::kMatchOver, 3},
        {"networked, two rounds of the last of three boards", kRemote, kHuman, 1, true, 2, 3, 2, 1, kNone, false, 3,
         "Congratulations!\r\nBLUE\r\nwins the round and the match!\r\n\r\n", Scene::kMatchOver, 3},
    };
    ASSERT_NO_FATAL_FAILURE(Build());
    // Declared outside the loop because the global pointer set below refers to it while the scene
    // runs.
    CampaignProgress campaign;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_LE(row.boards, int32_t(game->board->layers.size())) << "rows go from more boards to fewer";
        // The boards cut off here do not come back for later rows. A new row with 5 boards
        // therefore has to stand before those with 4, and one with 4 before the row with 3.
        game->board->layers.resize(size_t(row.boards));
        Controls(row.red, row.blue);
        // The exclusive or swaps the two colours: 0 gives 1 and 1 gives 0.
        const int32_t loser = row.winner ^ 1;
        // The winner's 1600 points against 300 decide the round, so the row's winner is also the
        // one the scene works out from the totals.
        Results(row.winner, 900, 500, 0, 200, row.winnerRounds, 1.4f);
        Results(loser, 300, 0, 0, 0, row.loserRounds, 1.4f);
        game->levelIndex = row.level;
        game->lives[loser] = row.loserLives;
        game->boardsetId = row.tutorial ? Scene::kTutorialBoardset : 2;
        campaign.stage = row.stage;
        CurrentCampaign = row.stage == kNone ? nullptr : &campaign;
        game->isNetworked = row.networked ? 1 : 0;
        const size_t wins = VoicesOf(KLVSound_WinRound).size(), losses = VoicesOf(KLVSound_LoseRound).size();
        ToVerdict();
        // The flag is needed only on the way to the verdict; the checks below go by the row and
        // not by the game.
        game->isNetworked = 0;
        EXPECT_EQ(Text(KLVGE_VerdictTxt), row.text);
        ExpectVerdictOnThePlate(*scene);
        EXPECT_EQ(scene->verdict, row.code);
        EXPECT_EQ(game->lives[loser], row.loserLivesAfter);
        // Only a human at this machine counts as local. A remote player's or the computer's win
        // plays the losing sound instead, and between two humans here the winner is local
        // whichever side it is.
        const bool localWinner = row.winner == 0 ? row.red == kHuman : row.blue == kHuman;
        EXPECT_EQ(VoicesOf(KLVSound_WinRound).size(), wins + (localWinner ? 1 : 0));
        EXPECT_EQ(VoicesOf(KLVSound_LoseRound).size(), losses + (localWinner ? 0 : 1));
        const bool computerLost = (loser == 0 ? row.red : row.blue) == kComputer;
        EXPECT_EQ(Visible(kDifficultyMult), computerLost);
        if (computerLost) {
            EXPECT_EQ(Text(kDifficultyMult), "DIFFICULTY MULTIPLIER     1.4");
        }
        // Save & Quit: a local match off the tutorial, usable after 1 or 2.
        const bool exitShown = !row.networked && !row.tutorial;
        EXPECT_EQ(Visible(KLVGE_ExitButton), exitShown);
        EXPECT_EQ(!scene->Element(KLVGE_ExitButton)->IsDisabled(),
                  exitShown && (row.code == Scene::kNextRound || row.code == Scene::kReplay));
        EXPECT_TRUE(Visible(KLVGE_NextButton));
        EXPECT_FALSE(Visible(KLVGE_VerdictTxt)) << "until the logo has turned";
        // This comes after the row's checks, because it shows the text early. The next row expects
        // it hidden again, so entering the verdict has to hide it anew each time.
        if (row.code == Scene::kReplay && row.loserLives == 3) {
            // The longest verdict, shown at once to be looked at.
            scene->Element(KLVGE_VerdictTxt)->SetVisible(true);
            scene->Element(KLVGE_VerdictTxt)->SetAlpha(255);
            scene->Draw();
            SaveTestFrame("LocalGameSceneResults", "verdict-longest", world.screen);
        }
    }
    // The progress object lives on this function's stack, so the global pointer must not outlast
    // it.
    CurrentCampaign = nullptr;
}

TEST_F(ResultScreen, TheVerdictFadesInAfterTheLogosHalfTurnAndTheBarsMatchTheTotals)
{
    // The round totals are 1500 + 1000 + 350 + 200 = 3050 for red and 2400 + 500 + 720 = 3620 for
    // blue.
    Results(0, 1500, 1000, 350, 200, 0, 1.4f);
    Results(1, 2400, 500, 720, 0, 4600, 1.4f);
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kRoundOver);
    // Of these 1500 ms the wait takes 41 frames, so 19 fall into the bricks row. Blue then stands
    // at 19 * 30 = 570 of 2400, and the saved frame shows the tally in mid-count.
    for (int k = 0; k < 60; ++k)
        scene->Think(25.0f);
    ASSERT_EQ(scene->phase, Scene::kBricksRow);
    scene->Draw();
    SaveTestFrame("LocalGameSceneResults", "tally", world.screen);
    while (scene->phase != Scene::kVerdict && FramesInPhase() < 2000) {
    }
    // Bars: the larger round total (3620) reaches y 62; red's 3050 stands
    // at 462 - 3050 * 400 / 3620.
    EXPECT_EQ(Scene::BarTop(scene->tally[1][Scene::kBoardShown], 3620), 62);
    EXPECT_EQ(Scene::BarTop(scene->tally[0][Scene::kBoardShown], 3620), 462 - 337);
    EXPECT_EQ(Scene::BarTop(-5, 3620), 462) << "a negative total stands at the base line";
    // When nobody has scored the larger total is 0, and the bar must stay at the base line without
    // dividing by it.
    EXPECT_EQ(Scene::BarTop(0, 0), 462);
    ZQEntity2DGUIElement* verdict = scene->Element(KLVGE_VerdictTxt);
    ZQEntity2DGUIElement* logo = scene->Element(KLVGE_Logo);
    int32_t frames = 0;
    float angle = 0.0f;
    // The angle is read after every step, so the frame that shows the text also leaves the logo's
    // final angle for the checks below.
    while (!verdict->IsVisible() && frames < 200) {
        scene->Think(25.0f);
        ++frames;
        logo->GetFloatProperty(GuiProp_SpinAngle, &angle);
        if (!verdict->IsVisible()) {
            EXPECT_LT(angle, 3.2f);
        }
    }
    // A second is 40 frames of 25 ms; the bounds leave room for rounding in the summed angle and
    // for the frame on which the text appears.
    EXPECT_GE(frames, 39) << "a half turn at the logo's speed of one half turn a second";
    EXPECT_LE(frames, 42);
    EXPECT_FLOAT_EQ(angle, 3.14159f);
    // Starts at 1 so that the check fails if the property is not written at all.
    int32_t spinning = 1;
    logo->GetIntProperty(GuiProp_SpinEnabled, &spinning);
    EXPECT_EQ(spinning, 0);
    // Twelve frames are 300 ms, just over the fade's 250.
    for (int k = 0; k < 12; ++k)
        scene->Think(25.0f);
    EXPECT_EQ(verdict->GetAlpha(), 255u) << "faded in over 250 ms";
    int32_t h = 0;
    verdict->GetIntProperty(GuiProp_TextHeight, &h);
    // The y of the text is its top edge, so half its height is taken off to centre the block on
    // the plate's middle at 110.
    EXPECT_EQ(At(KLVGE_VerdictTxt), (std::pair{147, 110 - h / 2}));
    // The round's 3620 at 1.4 is 5068, more than the 4600 held, so this total started from 0. With
    // these 40 frames about 92 have passed since the verdict began; at the rate of the rows, 57
    // points a frame, the count needs 81.
    for (int k = 0; k < 40; ++k)
        scene->Think(25.0f);
    EXPECT_EQ(Text(SetTotal(1)), "4600") << "the set total counted up meanwhile";
    scene->Draw();
    SaveTestFrame("LocalGameSceneResults", "verdict", world.screen);
}

}  // namespace
