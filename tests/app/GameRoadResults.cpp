// The road of a whole arcade match through the real game and its content
// pack: Quick Start against the default computer on "Sprint", the intro
// banners, the loading wait with its tip, every round played with the
// mouse, its tally counted with the result bars standing at the round
// totals, the verdict fading in once the logo has turned, a click on to the
// next round or the replay, and after the match the high scores, where a
// typed name lands in the table file of the common folder's "scores".
#include "support/GameRoad.h"

#include "RoadSteps.h"
#include "support/RoadStages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/GameSettings.h"
#include "app/KLVEntityHighScoreScene.h"
#include "app/KLVGame.h"
#include "app/KLVHighScore.h"
#include "app/KLVPlayer.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQGuid.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQSurfaceDesc.h"
#include "gui/highscores/HighScoreTable.h"

namespace {

using Scene = KLVEntityLocalGameScene;

const char* const kTest = "GameRoadResults";
// The id that Quick Start is asked for; it is expected again as the running board's id and in the
// high score entry.
constexpr int32_t kSprint = 50;
const char* const kName = "ROADIE";

// Accepts null and objects without a type, and asks for the kind, so derived ball types count too.
bool IsBall(const KLVEntityBoardObject* object)
{
    return object && object->GetType() && object->GetType()->IsA(KLVKindBall);
}

// The ball the human at the bottom should meet: the lowest one coming
// down, else the lowest one; null when none is in play.
const KLVEntityBoardObject* BallToMeet(const KLVGameInstance& game)
{
    if (!game.layer)
        return nullptr;
    // One pass keeps both candidates. The y axis grows downwards, so the larger y is the lower
    // ball and a positive dirY is falling: with one ball rising at 400 and one falling at 200, the
    // one at 200 is met.
    const KLVEntityBoardObject *coming = nullptr, *lowest = nullptr;
    for (const KLVEntityBoardObject* object : game.layer->Objects()) {
        if (!IsBall(object))
            continue;
        if (!lowest || object->y > lowest->y)
            lowest = object;
        if (object->dirY > 0.0f && (!coming || object->y > coming->y))
            coming = object;
    }
    return coming ? coming : lowest;
}

// Reads one 16-bit pixel. A failed lock and a point outside the surface both give 0, which a black
// pixel gives as well.
uint16_t PixelOf(ZQScreen2D& screen, int32_t x, int32_t y)
{
    ZQSurfaceDesc desc;
    if (!screen.Lock(&desc))
        return 0;
    uint16_t value = 0;
    // The pitch counts bytes and a pixel takes two: x 10, y 2 with a pitch of 1280 is byte 2580.
    // Nothing may return between here and the unlock.
    if (x >= 0 && y >= 0 && x < desc.width && y < desc.height)
        std::memcpy(&value, desc.pixels + size_t(y) * size_t(desc.pitch) + size_t(x) * 2, 2);
    screen.Unlock();
    return value;
}

// Each bar stands at 462 - total × 400 / M, M the larger round total,
// with the totals worked out here from the round's four rows: just inside
// its top the bar covers the darkened board, just above it the board shows.
void ExpectBarsAtTheRoundTotals(KLVGame& game, Scene& scene, int32_t round)
{
    uint32_t totals[2];
    for (int32_t c = 0; c < 2; ++c) {
        const ColourTally& r = scene.game->levelResults[c];
        // The sum must match the total the scene shows on the board, so the bar heights below rest
        // on a figure worked out independently.
        totals[c] = r.brickPoints + r.goalPoints + r.blockingBonus + r.lastBrickBonus;
        EXPECT_EQ(scene.tally[size_t(c)][Scene::kBoardShown], int32_t(totals[c])) << "round " << round;
    }
    const uint32_t most = std::max(totals[0], totals[1]);
    // Keeps the division below from a zero divisor. The fatal check leaves only this helper; the
    // match itself plays on.
    ASSERT_GT(most, 0u) << "round " << round << ": somebody scored";
    ZQScreen2D& board = *scene.snapshot;
    for (int32_t c = 0; c < 2; ++c) {
        // Totals of 3000 and 1500 give tops of 62 and 262. The product is taken in 64 bits because
        // 32 would overflow for totals above about 10.7 million.
        const int32_t top = 462 - int32_t(uint64_t(totals[c]) * 400 / most);
        // The player's side picks the bar's column, not the colour; the 4 moves the sample in from
        // the edge.
        const int32_t x = (scene.game->PlayerOf(uint32_t(c))->side == 1 ? 300 : 440) + 4;
        SCOPED_TRACE("round " + std::to_string(round) + ", colour " + std::to_string(c) + ", top " +
                     std::to_string(top));
        EXPECT_NE(GameRoad::Pixel(game, x, top + 12), PixelOf(board, x, top + 12)) << "the bar";
        // The larger total always gives a top of 62, so its bar is left out here and only a
        // clearly shorter one is checked for board above it.
        if (top >= 64) {
            EXPECT_EQ(GameRoad::Pixel(game, x, top - 2), PixelOf(board, x, top - 2)) << "the board above it";
        }
    }
}

TEST(GameRoad, QuickStartPlaysAWholeMatchToTheHighScores)
{
    GameRoad road;
    // Same order as the waits listed below. Intro, Setup, Ready, Play, Tally and Verdict repeat
    // for each round; the rest are passed once.
    enum Stage { ToMenu, Go, Intro, Setup, Ready, Play, Tally, Verdict, Scores, Named, Back, Done };
    RoadStages stages(kTest, {
                                 {"the menu", kRoadLoadSeconds},
                                 {"the match", 10},
                                 {"the intro's end", 10},
                                 {"READY TO PLAY", 20},
                                 {"play", 1},
                                 {"the round's end", 600},
                                 {"the verdict", 33.4},
                                 {"the verdict faded in", 5},
                                 {"the high scores", 10},
                                 {"the name entered", 5},
                                 {"the menu again", 10},
                                 {"the game's end", 10},
                             });
    const int32_t& waited = stages.waited;
    int32_t rounds = 0, boards = 0, tallies = 0, verdicts = 0, replays = 0;
    bool introSaved = false, bannersSlid = false, loadingSaved = false, tipShown = false;
    bool paddleFollowed = false, ballMoved = false, scoreChanged = false, tallySaved = false;
    bool rowCounted = false, verdictEarly = false, verdictAfterTurn = false, named = false, pressed = false;
    // Minus one means that no ball has been seen yet in this round; the Verdict stage sets it
    // back.
    float firstBallY = -1.0f;
    std::string firstScores, lastVerdict;
    int32_t introRedX = 0, lastVerdictCode = 0, playedBoards = 0;
    uint32_t humanTotal = 0;
    ZQGuid opponentId;
    const bool played = stages.Run(
        road, Done,
        [&](GameRoad::Frame& frame) {
            KLVGame& game = frame.game;
            auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
            auto* scene = GameRoad::Showing<Scene>(game);
            auto* scores = GameRoad::Showing<KLVEntityHighScoreScene>(game);
            // Counts from 1 for the picture names, while rounds holds the number already finished.
            const std::string round = std::to_string(rounds + 1);
            switch (stages.step) {
            case ToMenu:
                if (!SceneSettled(menu, waited))
                    return true;
                // 1. Quick Start on the last arena, "Sprint".
                ClickQuickStart(*menu, kSprint);
                stages.Next(Go);
                return true;
            case Go:
                if (!scene)
                    return true;
                EXPECT_EQ(scene->game->board->id, uint32_t(kSprint));
                // Colour 0 is the computer here and colour 1 the human; the later reads of player
                // 1 and result 1 rely on that.
                EXPECT_TRUE(scene->game->PlayerOf(0)->HasComputerControl());
                // Copied while the match exists, to be compared with the table entry after the
                // game has ended.
                opponentId = scene->game->PlayerOf(0)->playerId;
                stages.Next(Intro);
                // Goes on in the same frame, so the intro is watched from the first frame the
                // scene shows.
                [[fallthrough]];
            case Intro:
                // 2. The banners slide in from both sides.
                if (scene->phase == Scene::kIntro) {
                    // The banner's place is noted once, part of the way in, to be compared with
                    // where it stands when the intro is over.
                    if (!introSaved && scene->bannerPosition > 0.3f) {
                        introSaved = true;
                        introRedX = scene->Element(KLVGE_BannerNameTxt)->x;
                        if (rounds == 0)
                            GameRoad::SaveFrame(game, kTest, round + "-1-intro");
                    }
                    return true;
                }
                // Needs a place noted during this intro; a larger x afterwards shows that the
                // banner moved right. One round that shows it is enough.
                bannersSlid = bannersSlid || (introSaved && scene->Element(KLVGE_BannerNameTxt)->x > introRedX);
                stages.Next(Setup);
                [[fallthrough]];
            case Setup:
                // Taken on the first frame after the intro, before the ready text is waited for.
                if (!loadingSaved) {
                    loadingSaved = true;
                    if (rounds == 0)
                        GameRoad::SaveFrame(game, kTest, round + "-2-loading");
                }
                // 3. The tip and "READY TO PLAY"; a click starts play.
                if (TextOf(*scene, KLVGE_InitStatusTxt).find("READY TO PLAY ... CLICK TO START") == std::string::npos)
                    return true;
                tipShown = tipShown || scene->Element(KLVGE_InitTipTxt)->IsVisible();
                boards = int32_t(scene->game->board->layers.size());
                // A search from the end limited to position 0 matches only at the start: the first
                // of three boards must begin with "ROUND 1 of 3" and a line end.
                EXPECT_EQ(TextOf(*scene, KLVGE_InitStatusTxt)
                              .rfind("ROUND " + std::to_string(scene->game->levelIndex + 1) + " of " +
                                         std::to_string(boards) + "\r\n",
                                     0),
                          0u);
                GameRoad::Click(320, 240);
                stages.Next(Ready);
                return true;
            case Ready:
                if (scene->phase != Scene::kPlay)
                    return true;
                stages.Next(Play);
                // The score texts as play begins; any difference from this joined pair later
                // counts as a changed score.
                firstScores = TextOf(*scene, KLVGE_ScoreTxt) + "/" + TextOf(*scene, KLVGE_ScoreTxt + 1);
                [[fallthrough]];
            case Play: {
                // 4. The mouse meets the ball coming down; clicks release a caught one.
                KLVGameInstance& match = *scene->game;
                KLVPlayer* human = match.PlayerOf(1);
                const KLVEntityBoardObject* ball = BallToMeet(match);
                // Keeps the mouse within the field, so a ball at x 12 is met at 40. With no ball
                // to follow the mouse sweeps instead.
                const int32_t mouseX = ball ? std::clamp(int32_t(ball->x), 40, 600) : SweptX(waited);
                PlayTheMouseAt(mouseX, waited);
                // Looked at once per round, after the paddle has had time to come up; 60 pixels
                // allow for its lag. A round that ends sooner leaves the answer to the others.
                if (waited == 120) {
                    if (rounds == 0)
                        GameRoad::SaveFrame(game, kTest, round + "-3-play");
                    if (human->paddle)
                        paddleFollowed = paddleFollowed || std::fabs(human->paddle->x - float(mouseX)) < 60.0f;
                }
                if (ball) {
                    if (firstBallY < 0.0f)
                        firstBallY = ball->y;
                    // More than 20 pixels from the first height seen, so a ball resting on a
                    // paddle doesn't count as moving.
                    ballMoved = ballMoved || std::fabs(ball->y - firstBallY) > 20.0f;
                }
                const std::string shown = TextOf(*scene, KLVGE_ScoreTxt) + "/" + TextOf(*scene, KLVGE_ScoreTxt + 1);
                scoreChanged = scoreChanged || shown != firstScores;
                if (scene->phase == Scene::kPlay)
                    return true;
                stages.Next(Tally);
                // Cleared for each round, because each round's tally gets its own picture.
                tallySaved = false;
                // Out of the way of the bars.
                GameRoad::PushMouseMove(600, 300);
                return true;
            }
            case Tally:
                // 5. The round's rows count on the darkened board.
                if (!scene || scene->phase < Scene::kRoundOver)
                    return false;
                if (scene->phase >= Scene::kBricksRow && scene->phase <= Scene::kLastBrickRow) {
                    // Each row takes two places in the tally, the running count and then its full
                    // value: the first row uses 0 and 1, the second 2 and 3.
                    const size_t row = size_t(2 * (scene->phase - Scene::kBricksRow));
                    for (const auto& t : scene->tally)
                        rowCounted = rowCounted || (t[row] > 0 && t[row] < t[row + 1]);
                    if (!tallySaved && scene->tally[1][0] > 0) {
                        tallySaved = true;
                        GameRoad::SaveFrame(game, kTest, round + "-4-tally");
                    }
                }
                // After the first round's, the tally is hurried along as a
                // player may: a press ends the wait, releases skip rows. The
                // last row runs out by itself, so no release reaches the verdict.
                if (rounds > 0 && scene->phase == Scene::kRoundOver && !pressed) {
                    GameRoad::PushButton(600, 300, true);
                    pressed = true;
                } else if (rounds > 0 && scene->phase == Scene::kBricksRow && pressed) {
                    GameRoad::PushButton(600, 300, false);
                    pressed = false;
                } else if (rounds > 0 && (scene->phase == Scene::kGoalsRow || scene->phase == Scene::kBlockingRow)) {
                    GameRoad::Click(600, 300);
                }
                if (scene->phase != Scene::kVerdict)
                    return true;
                ++tallies;
                // The rows are all counted by now, so the bars stand at full height; it must be
                // done before the click that leaves the verdict.
                ExpectBarsAtTheRoundTotals(game, *scene, rounds + 1);
                stages.Next(Verdict);
                return true;
            case Verdict: {
                // 6. The verdict fades in after the logo's half turn; a click goes on.
                ZQEntity2DGUIElement* verdict = scene ? scene->Element(KLVGE_VerdictTxt) : nullptr;
                ZQEntity2DGUIElement* logo = scene ? scene->Element(KLVGE_Logo) : nullptr;
                if (!verdict || !logo)
                    return false;
                float angle = 0.0f;
                // Both start values stand for a logo still turning, so a verdict seen then counts
                // as early.
                int32_t spinning = 1;
                logo->GetFloatProperty(GuiProp_SpinAngle, &angle);
                logo->GetIntProperty(GuiProp_SpinEnabled, &spinning);
                // Checked on each frame before the wait for full alpha, so a verdict that only
                // begins to fade in too soon is caught too. The limit lies just under a half turn,
                // pi, to allow for rounding.
                if (verdict->IsVisible() && (spinning || angle < 3.14f))
                    verdictEarly = true;
                if (verdict->GetAlpha() < 255 || !verdict->IsVisible())
                    return true;
                verdictAfterTurn = true;
                ++verdicts;
                lastVerdict = TextOf(*scene, KLVGE_VerdictTxt);
                lastVerdictCode = scene->verdict;
                // Overwritten at every verdict; the last one is compared with the score in the
                // table.
                humanTotal = scene->game->levelResults[1].award;
                // The index starts at 0, so a match that ends on index 1 has played two boards. A
                // replay stays on its board, which is why replays are counted apart.
                playedBoards = scene->game->levelIndex + 1;
                replays += scene->verdict == Scene::kReplay;
                GameRoad::SaveFrame(game, kTest, round + "-5-verdict");
                GameRoad::Click(150, 300);
                ++rounds;
                // These belong to one round and must be clear before the next intro, or its
                // banners would be judged by the old position.
                introSaved = loadingSaved = false;
                firstBallY = -1.0f;
                // A next round and a replay both start with an intro again; the other verdicts
                // lead to the high scores.
                stages.Next(lastVerdictCode == Scene::kNextRound || lastVerdictCode == Scene::kReplay ? Intro : Scores);
                // Stops the walk at the twelfth verdict, so a match of endless replays can't go
                // on.
                return rounds < 12;
            }
            case Scores:
                // 7. The high scores, with the name dialog when the human scored.
                if (!scores)
                    return true;
                if (scores->entering) {
                    // The scene can want a name before its dialog is open; keys typed then would
                    // miss the field.
                    if (scores->GetOpenDialogCount() == 0)
                        return true;
                    GameRoad::TypeText(kName);
                    GameRoad::PressKey(SDLK_RETURN);
                    named = true;
                }
                // Without a score there is nothing to enter, so the walk goes on with no name
                // typed and named stays false.
                stages.Next(Named);
                return true;
            case Named:
                // Stays until the name has been taken, so that the picture shows the finished
                // table.
                if (scores && scores->entering)
                    return true;
                if (stages.Within(0.1))
                    return true;
                GameRoad::SaveFrame(game, kTest, "6-highscores");
                GameRoad::PressKey(SDLK_ESCAPE);
                stages.Next(Back);
                return true;
            case Back:
                if (!menu)
                    return true;
                // 8. Closing the window ends the game cleanly.
                stages.ShotThenQuit("7-menu-again", Done);
                return true;
            case Done:
                return true;
            }
            return false;
        },
        5000.0);
    EXPECT_TRUE(played);
    EXPECT_TRUE(bannersSlid);
    EXPECT_TRUE(tipShown);
    EXPECT_TRUE(paddleFollowed);
    EXPECT_TRUE(ballMoved);
    EXPECT_TRUE(scoreChanged);
    EXPECT_TRUE(rowCounted) << "a row counted up over frames";
    EXPECT_EQ(tallies, rounds) << "every round's tally";
    EXPECT_EQ(verdicts, rounds);
    EXPECT_TRUE(verdictAfterTurn);
    EXPECT_FALSE(verdictEarly) << "the verdict waits for the logo's half turn";
    EXPECT_TRUE(lastVerdictCode == Scene::kMatchOver || lastVerdictCode == Scene::kGameOver) << lastVerdict;
    // Four rounds with one replay must come to three boards.
    EXPECT_EQ(rounds - replays, playedBoards) << "a round per board, and the replays";
    // Only a finished match has gone through all the boards; a game over may come earlier.
    if (lastVerdictCode == Scene::kMatchOver) {
        EXPECT_EQ(playedBoards, boards);
    }

    // 9. The name stands in the board set's table, in the common folder.
    HighScoreTable table;
    // Tells the table which kind of entry to read, the one the cast below asks for.
    KLVHighScore prototype;
    table.Load(road.home.Common() + "/scores/Sprint.ts", prototype);
    // A human without points gets no name dialog, so the right outcome is an empty table and the
    // entry checks are skipped.
    if (humanTotal == 0) {
        EXPECT_FALSE(named);
        EXPECT_TRUE(table.Empty());
        return;
    }
    ASSERT_TRUE(named);
    // Fatal, since the first entry is read next; the single entry also shows that the name was
    // stored once.
    ASSERT_EQ(table.Size(), 1u);
    const auto* entry = dynamic_cast<const KLVHighScore*>(table.At(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, kName);
    EXPECT_EQ(uint32_t(entry->score), humanTotal);
    EXPECT_EQ(entry->boardsetId, kSprint);
    EXPECT_EQ(entry->boardsPlayed, playedBoards);
    // Compared as text, so that a mismatch prints both ids readably.
    EXPECT_EQ(GuidToText(entry->opponentId), GuidToText(opponentId));
}

}  // namespace
