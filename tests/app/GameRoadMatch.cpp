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

namespace {

constexpr int32_t kSprint = 50;

TEST(GameRoad, QuickStartResumesTheLastPlayersSavedMatchOneLifeDown)
{
    GameRoad road;
    enum Stage { ToMenu, Go, Check, Done };
    Stage stage = ToMenu;
    int32_t waited = 0;
    StageClock stageTime;
    KLVPlayer* ray = nullptr;
    bool resumed = false;
    std::string profileFile;
    const int status = road.Run([&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        ++waited;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* scene = GameRoad::Showing<KLVEntityLocalGameScene>(game);
        switch (stage) {
        case ToMenu: {
            if (!SceneSettled(menu, waited))
                return stageTime.Within(frame, kRoadLoadSeconds);
            // A profile with a match saved on Sprint's second board, blue, four lives.
            auto profile = std::make_unique<KLVPlayer>();
            profile->name = "RAY";
            auto saved = std::make_unique<SavedMatch>();
            saved->boardsetId = kSprint;
            saved->boardIndex = 1;
            saved->lives = 4;
            saved->score = 120;
            saved->colour = 1;
            saved->opponentIsComputer = 1;
            EXPECT_TRUE(TextToGuid(KLVEntityMenuScene::kDefaultComputerId, &saved->opponentId));
            profile->savedMatch = std::move(saved);
            ray = profile.get();
            EXPECT_TRUE(game.AddPlayer(std::move(profile)));
            profileFile = KLVGame::ProfileFolder() + KLVProfileFile::FileName(*ray);
            GameSettings::Get().lastPlayerId = GuidToText(ray->playerId);
            ClickQuickStart(*menu, 0);
            stage = Go;
            waited = 0;
            stageTime.Restart(frame);
            return true;
        }
        case Go:
            if (!scene)
                return stageTime.Within(frame, 10.0);
            EXPECT_EQ(scene->game->board->id, uint32_t(kSprint)) << "the saved match's arena";
            EXPECT_EQ(scene->game->levelIndex, 1);
            EXPECT_EQ(scene->game->lives[1], 4);
            EXPECT_EQ(scene->game->PlayerOf(1), ray);
            EXPECT_TRUE(ray->savedMatch && ray->savedMatch->lives == 3) << "a quit from here resumes one life down";
            resumed = true;
            stage = Done;
            GameRoad::PushQuit();
            return true;
        default:
            return stageTime.Within(frame, 10.0);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(resumed);
    // The profile on disk holds the match one life down.
    std::ifstream file(profileFile, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    KLVPlayer reread;
    ASSERT_EQ(KLVProfileFile::Read(bytes.data(), bytes.size(), reread, nullptr), KLVProfileFile::ReadResult::kOk)
        << profileFile;
    ASSERT_NE(reread.savedMatch, nullptr);
    EXPECT_EQ(reread.savedMatch->lives, 3);
    EXPECT_EQ(reread.savedMatch->boardIndex, 1);
}

}  // namespace
