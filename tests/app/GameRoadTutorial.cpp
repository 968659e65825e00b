// The road through the real game from the menu into the tutorial, whose
// first tip box shows and closes with OK, and into the high-score screen as
// the end of a match leaves it: a name typed key by key, then Enter, lands
// in the board set's table file in the common folder.
#include "support/GameRoad.h"

#include "MenuTestSteps.h"
#include "RoadSteps.h"
#include "support/RoadStages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "app/KLVEntityHighScoreScene.h"
#include "app/KLVGame.h"
#include "app/KLVHighScore.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "app/scenes/play/KLVEntityTutorialScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQGuid.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/highscores/HighScoreTable.h"

namespace {

const char* const kTest = "GameRoadTutorial";
constexpr int32_t kTutorial = 1;
// One board set id goes into the pending entry, picks the path of the table and is checked in the
// entry read back.
constexpr int32_t kSprint = 50;
constexpr int32_t kTipDialog = 200;
const char* const kRookieId = "891D6B1E-3439-4F42-BC7A-23EC4CC46A84";

// Gives the tutorial scene inside the top dialog, or null when no dialog is open, the top one has
// another id, or it holds another kind of scene. The stages call it afresh on each frame, so no
// pointer to a tip is kept past its dialog.
KLVEntityTutorialScene* TipOf(ZQEntity2DScene& scene)
{
    ZQEntityDialogBox* top = scene.GetTopDialog();
    auto* box = dynamic_cast<ZQEntityDialogScene*>(top);
    if (!box || top->dialogId != kTipDialog)
        return nullptr;
    return dynamic_cast<KLVEntityTutorialScene*>(box->GetScene());
}

TEST(GameRoad, TutorialTipThenAHighScoreNamedByKeys)
{
    GameRoad road;
    // Seven stages in the order of the seven rows below; a stage added here needs its row at the
    // same place.
    enum Stage { ToMenu, Tutorial, Tip, Closed, Scores, Naming, Done };
    RoadStages stages(kTest, {
                                 {"the menu", kRoadLoadSeconds},
                                 {"the tutorial", 10},
                                 {"the first tip", 50},
                                 {"the tip closed", 10},
                                 {"the name dialog of the high scores", 10},
                                 {"the name entered", 10},
                                 {"done", 1},
                             });
    const int32_t& waited = stages.waited;
    bool tipSeen = false, tipClosed = false, named = false;
    std::string tablePath;
    const bool walked = stages.Run(road, Done, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* play = GameRoad::Showing<KLVEntityLocalGameScene>(game);
        switch (stages.step) {
        case ToMenu: {
            if (!SceneSettled(menu, waited))
                return true;
            const ScenePlacement* button = menu->MenuType()->modeButtons[1];
            // The lambda returns bool while GoogleTest's ASSERT macros return nothing, so checks
            // inside it use EXPECT and the walk goes on after a failed one.
            EXPECT_FALSE(button->element->IsDisabled()) << "the tutorial is there to play";
            const ZQPoint at = PlacementCentre(button);
            GameRoad::Click(at.x, at.y);
            stages.Next(Tutorial);
            return true;
        }
        case Tutorial:
            if (!play)
                return true;
            EXPECT_EQ(play->game->board->id, uint32_t(kTutorial));
            stages.Next(Tip);
            return true;
        case Tip: {
            // The first board's tip comes with the start of play, which
            // waits for a click once the board is ready.
            KLVEntityTutorialScene* tip = play ? TipOf(*play) : nullptr;
            if (!tip) {
                // A click before the board is ready may not start play, so it is repeated at
                // counts 0, 60, 120 and so on. Once the phase is kPlay the clicks stop and the
                // stage just waits for the tip.
                if (play && play->phase != KLVEntityLocalGameScene::kPlay && waited % 60 == 0)
                    GameRoad::Click(320, 240);
                return true;
            }
            // The first call that finds the tip checks it and takes the picture. OK is clicked on
            // a later one, so the picture shows the box still open.
            if (!tipSeen) {
                tipSeen = true;
                EXPECT_EQ(tip->tip, game.Registry().tutorials[0].get()) << "the first tip";
                GameRoad::SaveFrame(game, kTest, "1-first-tip");
                return true;
            }
            const ZQPoint ok = PlacementCentre(tip->TutorialType()->okButton);
            GameRoad::Click(ok.x, ok.y);
            stages.Next(Closed);
            return true;
        }
        case Closed:
            // No dialog of whatever kind may be left open, so a second tip in place of the first
            // keeps this stage waiting.
            if (play && play->GetOpenDialogCount() == 0 && TipOf(*play) == nullptr) {
                tipClosed = true;
                GameRoad::SaveFrame(game, kTest, "2-tip-closed");
                // The end of a match against the computer: the pending entry,
                // the congratulations and the board set's table, then the
                // high scores.
                auto entry = std::make_unique<KLVHighScore>("Player", 2750);
                entry->boardsetId = kSprint;
                entry->boardsPlayed = 3;
                EXPECT_TRUE(TextToGuid(kRookieId, &entry->opponentId));
                entry->opponentDifficulty = 1;
                // Ownership moves to the global here and entry is null afterwards, so its fields
                // are filled above. The name "Player" is there for the typed one to replace.
                PendingHighScore = std::move(entry);
                HighScoreMessage = "Congratulations! Player scored 2750 points!";
                HighScoreMessage2.clear();
                tablePath = game.Registry().GetHighScoreFilePath(kSprint);
                KLVHighScore prototype;
                CurrentHighScoreTable.Load(tablePath, prototype);
                game.ChangeScene("KLVHighScores", "highscores", 3);
                stages.Next(Scores);
                return true;
            }
            return true;
        case Scores: {
            auto* scores = GameRoad::Showing<KLVEntityHighScoreScene>(game);
            if (!scores || scores->GetOpenDialogCount() == 0)
                return true;
            GameRoad::TypeText("ZOE");
            stages.Next(Naming);
            return true;
        }
        case Naming: {
            auto* scores = GameRoad::Showing<KLVEntityHighScoreScene>(game);
            if (!scores)
                return false;
            // Enter waits until count 5, which gives the typed keys time to arrive before the
            // picture. Setting named then opens the second half of the stage.
            if (!named && waited == 5) {
                GameRoad::SaveFrame(game, kTest, "3-name-typed");
                GameRoad::PressKey(SDLK_RETURN);
                named = true;
                return true;
            }
            // The scene has to have left its entering state, and 0.2 seconds of the stage must be
            // over, before the last picture ends the walk.
            if (named && !scores->entering && !stages.Within(0.2)) {
                return stages.ShotThenEnd("4-high-scores", Done);
            }
            return true;
        }
        case Done:
            return false;
        }
        return false;
    });
    // These come before the ASSERT so that a walk that stopped early still tells how far it got.
    EXPECT_TRUE(tipSeen);
    EXPECT_TRUE(tipClosed);
    ASSERT_TRUE(walked);

    // The table file, read back as the next start would.
    ASSERT_EQ(tablePath, road.home.Common() + "/scores/Sprint.ts");
    // A new table, not CurrentHighScoreTable, so what is checked can only have come from the file.
    HighScoreTable table;
    KLVHighScore prototype;
    table.Load(tablePath, prototype);
    ASSERT_EQ(table.Size(), 1u);
    const auto* saved = dynamic_cast<const KLVHighScore*>(table.At(0));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "ZOE");
    EXPECT_EQ(saved->score, 2750);
    EXPECT_EQ(saved->boardsetId, kSprint);
    EXPECT_EQ(saved->boardsPlayed, 3);
    EXPECT_EQ(GuidToText(saved->opponentId), kRookieId);
    EXPECT_EQ(saved->opponentDifficulty, 1);
}

} // namespace
