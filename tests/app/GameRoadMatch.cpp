// The road from the menu into a whole match against the computer, through
// the real game: Quick Start on the arena "Sprint", the intro banners, the
// loading wait with its tip, play with the mouse, the darkened board after
// each round, board after board, and the menu again.
#include "support/GameRoad.h"

#include "RoadSteps.h"
#include "MenuTestSteps.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/KLVProfileFile.h"
#include "engine/core/ZQGuid.h"
#include "app/scenes/KLVEntityLocalGameScene.h"
#include "app/scenes/KLVEntityMenuScene.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "gui/ZQGuiProperty.h"

namespace {

const char* const kTest = "GameRoadMatch";
constexpr int32_t kSprint = 50;

std::string TextOf(KLVEntityLocalGameScene& scene, int32_t element)
{
    std::string text;
    if (ZQEntity2DGUIElement* e = scene.Element(element))
        e->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

// The first ball on the board, null when none is in play.
const KLVEntityBoardObject* FirstBall(const KLVGameInstance& game)
{
    if (!game.layer)
        return nullptr;
    for (const KLVEntityBoardObject* object : game.layer->Objects())
        if (object && object->GetType() && object->GetType()->IsA(KLVKindBall))
            return object;
    return nullptr;
}

TEST(GameRoad, QuickStartPlaysAWholeMatchAgainstTheComputer)
{
    GameRoad road;
    enum Stage { ToMenu, Go, Intro, Setup, Ready, Play, Over, Back, Done };
    Stage stage = ToMenu;
    int32_t waited = 0, rounds = 0, boards = 0;
    bool introSaved = false, bannersSlid = false, loadingSaved = false, tipShown = false;
    bool paddleFollowed = false, ballMoved = false, scoreChanged = false, darkened = false;
    float firstBallY = -1.0f;
    std::string firstScores;
    int32_t introRedX = 0;
    const int status = road.Run(
        [&](GameRoad::Frame& frame) {
            KLVGame& game = frame.game;
            ++waited;
            auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
            auto* scene = GameRoad::Showing<KLVEntityLocalGameScene>(game);
            switch (stage) {
            case ToMenu:
                if (!SceneSettled(menu, waited))
                    return waited < 3000;
                // 1. Quick Start on the last arena, "Sprint".
                ClickQuickStart(*menu, kSprint);
                stage = Go;
                waited = 0;
                return true;
            case Go:
                if (!scene)
                    return waited < 600;
                EXPECT_EQ(scene->game->board->id, uint32_t(kSprint));
                stage = Intro;
                [[fallthrough]];
            case Intro:
                // 2. The banners slide in from both sides.
                if (scene->phase == KLVEntityLocalGameScene::kIntro) {
                    if (!introSaved && scene->bannerPosition > 0.3f) {
                        introSaved = true;
                        introRedX = scene->Element(KLVGE_BannerNameTxt)->x;
                        GameRoad::SaveFrame(game, kTest, std::to_string(rounds + 1) + "-1-intro");
                    }
                    return waited < 600;
                }
                bannersSlid = bannersSlid || (introSaved && scene->Element(KLVGE_BannerNameTxt)->x > introRedX);
                stage = Setup;
                waited = 0;
                [[fallthrough]];
            case Setup:
                if (!loadingSaved) {
                    loadingSaved = true;
                    GameRoad::SaveFrame(game, kTest, std::to_string(rounds + 1) + "-2-loading");
                }
                // 3. The tip and "READY TO PLAY"; a click starts play.
                if (TextOf(*scene, KLVGE_InitStatusTxt).find("READY TO PLAY ... CLICK TO START") == std::string::npos)
                    return waited < 1200;
                tipShown = tipShown || scene->Element(KLVGE_InitTipTxt)->IsVisible();
                boards = int32_t(scene->game->board->layers.size());
                GameRoad::SaveFrame(game, kTest, std::to_string(rounds + 1) + "-3-ready");
                EXPECT_EQ(TextOf(*scene, KLVGE_InitStatusTxt).rfind("ROUND " + std::to_string(rounds + 1) + " of " +
                                                                        std::to_string(boards) + "\r\n",
                                                                    0),
                          0u);
                GameRoad::Click(320, 240);
                stage = Ready;
                waited = 0;
                return true;
            case Ready:
                if (scene->phase != KLVEntityLocalGameScene::kPlay)
                    return waited < 60;
                stage = Play;
                waited = 0;
                firstScores = TextOf(*scene, KLVGE_ScoreTxt) + "/" + TextOf(*scene, KLVGE_ScoreTxt + 1);
                [[fallthrough]];
            case Play: {
                KLVGameInstance& match = *scene->game;
                KLVPlayer* human = match.PlayerOf(1)->HasLocalControl() ? match.PlayerOf(1) : match.PlayerOf(0);
                // The synthetic mouse sweeps across the band; clicks release a caught ball.
                const int32_t mouseX = 320 + int32_t(200.0 * std::sin(waited / 40.0));
                GameRoad::PushMouseMove(mouseX, 240);
                if (waited % 90 == 0)
                    GameRoad::Click(mouseX, 240);
                if (waited == 120) {
                    GameRoad::SaveFrame(game, kTest, std::to_string(rounds + 1) + "-4-play");
                    if (human->paddle)
                        paddleFollowed = paddleFollowed || std::fabs(human->paddle->x - float(mouseX)) < 60.0f;
                }
                if (const KLVEntityBoardObject* ball = FirstBall(match)) {
                    if (firstBallY < 0.0f)
                        firstBallY = ball->y;
                    ballMoved = ballMoved || std::fabs(ball->y - firstBallY) > 20.0f;
                }
                const std::string scores = TextOf(*scene, KLVGE_ScoreTxt) + "/" + TextOf(*scene, KLVGE_ScoreTxt + 1);
                scoreChanged = scoreChanged || scores != firstScores;
                if (scene->phase == KLVEntityLocalGameScene::kPlay)
                    return waited < 36000;
                stage = Over;
                waited = 0;
                return true;
            }
            case Over:
                // 4. The round ends on the darkened board.
                if (scene && scene->phase == KLVEntityLocalGameScene::kRoundOver) {
                    if (waited == 1) {
                        darkened = true;
                        GameRoad::SaveFrame(game, kTest, std::to_string(rounds + 1) + "-5-darkened");
                    }
                    return waited < 600;
                }
                ++rounds;
                waited = 0;
                introSaved = loadingSaved = false;
                firstBallY = -1.0f;
                if (scene && scene->phase == KLVEntityLocalGameScene::kIntro) {
                    stage = Intro;
                    return true;
                }
                stage = Back;
                return true;
            case Back:
                if (!menu)
                    return waited < 600;
                GameRoad::SaveFrame(game, kTest, "9-menu-again");
                stage = Done;
                // 5. Closing the window ends the game cleanly.
                GameRoad::PushQuit();
                return true;
            case Done:
                return waited < 600;
            }
            return false;
        },
        "", 200000);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stage, Done) << "stopped at stage " << int(stage) << " after " << road.FramesRun() << " frames";
    EXPECT_TRUE(bannersSlid);
    EXPECT_TRUE(tipShown);
    EXPECT_TRUE(paddleFollowed);
    EXPECT_TRUE(ballMoved);
    EXPECT_TRUE(scoreChanged);
    EXPECT_TRUE(darkened);
    EXPECT_EQ(rounds, boards);
}

TEST(GameRoad, QuickStartResumesTheLastPlayersSavedMatchOneLifeDown)
{
    GameRoad road;
    enum Stage { ToMenu, Go, Check, Done };
    Stage stage = ToMenu;
    int32_t waited = 0;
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
                return waited < 3000;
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
            GameSettings::Get().lastArenaId = 0;
            const ZQPoint go = PlacementCentre(menu->MenuType()->modeButtons[2]);
            GameRoad::Click(go.x, go.y);
            stage = Go;
            waited = 0;
            return true;
        }
        case Go:
            if (!scene)
                return waited < 600;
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
            return waited < 600;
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
