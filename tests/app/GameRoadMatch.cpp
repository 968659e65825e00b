// The road from the menu into a saved match, through the real game: Quick
// Start resumes the last player's match on its board, one life down. (The
// whole match from Quick Start to the high scores is GameRoadResults.)
#include "support/GameRoad.h"

#include "RoadSteps.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/KLVProfileFile.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQGuid.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "support/RoadStages.h"

namespace {

// The test builds a profile with a saved match in memory, gives it to the running game and lets
// Quick Start pick it up as the last player's. It then compares three states: the match in play,
// the saved match still held by the profile, and the profile file read back after the game has
// ended. The callback passes from the menu to the game scene and then asks the game to quit. The
// order matters: the profile must be added and remembered before the click, and the file is read
// only after the run.
const char* const kTest = "GameRoadMatch";
constexpr int32_t kSprint = 50;

TEST(GameRoad, QuickStartResumesTheLastPlayersSavedMatchOneLifeDown)
{
    GameRoad road;
    enum Stage { ToMenu, Go, Done };
    RoadStages stages(kTest, {
                                 {"the menu", kRoadLoadSeconds},
                                 {"the saved match resumed", 10},
                                 {"the game's end", 10},
                             });
    KLVPlayer* ray = nullptr;
    bool resumed = false;
    std::string profileFile;
    stages.Run(road, Done, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* scene = GameRoad::Showing<KLVEntityLocalGameScene>(game);
        switch (stages.step) {
        case ToMenu: {
            if (!SceneSettled(menu, stages.waited))
                return true;
            // A profile with a match saved on Sprint's second board, blue, four lives.
            auto profile = std::make_unique<KLVPlayer>();
            profile->name = "RAY";
            auto saved = std::make_unique<SavedMatch>();
            saved->boardsetId = kSprint;
            // Boards count from 0, so 1 is the second board, and the running match is expected to
            // show the same number as its levelIndex.
            saved->boardIndex = 1;
            saved->lives = 4;
            saved->score = 120;
            // The colour also picks the seat: the resumed match is expected to have RAY at
            // PlayerOf(1) and his lives in lives[1].
            saved->colour = 1;
            saved->opponentIsComputer = 1;
            EXPECT_TRUE(TextToGuid(KLVEntityMenuScene::kDefaultComputerId, &saved->opponentId));
            profile->savedMatch = std::move(saved);
            // Adding the profile moves it into the game and leaves profile empty, so this plain
            // pointer is taken first. It owns nothing and serves only while the game holds the
            // player.
            ray = profile.get();
            EXPECT_TRUE(game.AddPlayer(std::move(profile)));
            profileFile = KLVGame::ProfileFolder() + KLVProfileFile::FileName(*ray);
            GameSettings::Get().lastPlayerId = GuidToText(ray->playerId);
            ClickQuickStart(*menu, 0);
            stages.Next(Go);
            return true;
        }
        case Go:
            if (!scene)
                return true;
            EXPECT_EQ(scene->game->board->id, uint32_t(kSprint)) << "the saved match's arena";
            EXPECT_EQ(scene->game->levelIndex, 1);
            // The match in play keeps the four lives it was saved with, while the saved copy below
            // already stands at 4 - 1 = 3. The life is taken from the copy on resuming, not from
            // the round being played.
            EXPECT_EQ(scene->game->lives[1], 4);
            EXPECT_EQ(scene->game->PlayerOf(1), ray);
            EXPECT_TRUE(ray->savedMatch && ray->savedMatch->lives == 3) << "a quit from here resumes one life down";
            resumed = true;
            // The step moves on before the quit is pushed, so frames that still come before the
            // game ends fall to the default case and do not repeat these checks.
            stages.Next(Done);
            GameRoad::PushQuit();
            return true;
        default:
            return true;
        }
    });
    EXPECT_TRUE(resumed);
    // The profile on disk holds the match one life down.
    std::ifstream file(profileFile, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A new player is filled from the bytes on disk, so the three lives found here come from what
    // was written and not from the object that ray pointed to.
    KLVPlayer reread;
    ASSERT_EQ(KLVProfileFile::Read(bytes.data(), bytes.size(), reread, nullptr), KLVProfileFile::ReadResult::kOk)
        << profileFile;
    ASSERT_NE(reread.savedMatch, nullptr);
    EXPECT_EQ(reread.savedMatch->lives, 3);
    EXPECT_EQ(reread.savedMatch->boardIndex, 1);
}

}  // namespace
