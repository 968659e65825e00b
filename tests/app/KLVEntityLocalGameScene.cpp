// The in-game scene on the built content pack: its HUD arrangement, the
// lives text and HUD pictures in play, the board darkened under the tally,
// the scene without a match, and a scene destroyed while its boards still load.
#include "LocalGameSceneWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "app/scenes/play/KLVEntityHUD.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "app/scenes/play/KLVEntitySiren.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/render/ZQBackScreen2D.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/TestFrames.h"

namespace {

using LocalGameSceneTest = LocalGameSceneWorld;

// The sum of every pixel's three 5-bit channels.
uint64_t Lightness(ZQScreen2D& surface)
{
    // Gives 0 when the surface cannot be locked, so a caller has to rule out 0 before comparing
    // two results.
    ZQSurfaceDesc desc;
    if (!surface.Lock(&desc))
        return 0;
    uint64_t sum = 0;
    for (int32_t y = 0; y < desc.height; ++y)
        for (int32_t x = 0; x < desc.width; ++x) {
            uint16_t p = 0;
            // The pitch is in bytes and may exceed width * 2, so each row is found by pitch.
            // Copying the two bytes avoids reading a uint16_t through a byte pointer.
            std::memcpy(&p, desc.pixels + size_t(y) * size_t(desc.pitch) + size_t(x) * 2, 2);
            // The top bit is left out: 0x7FFF adds 31 + 31 + 31 = 93, and 0xFFFF adds the same.
            sum += (p & 31u) + ((p >> 5) & 31u) + ((p >> 10) & 31u);
        }
    surface.Unlock();
    return sum;
}

TEST_F(LocalGameSceneTest, BuildsIntoTheIntroWithTheHudArrangedByTheRedPlayersSide)
{
    // A fatal failure inside Build only returns from Build, so the macro is needed to stop the
    // test before it uses a half-made scene.
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(taken);
    EXPECT_EQ(scene->phase, KLVEntityLocalGameScene::kIntro);
    EXPECT_EQ(CurrentGameInstance, game);
    EXPECT_EQ(game->scene, scene.get());

    // Red plays at the top.
    EXPECT_EQ(At(KLVGE_InfoBar), (std::pair{0, 0}));
    // Elements that exist once for each player are numbered in pairs: the base id is red's and the
    // next one blue's.
    EXPECT_EQ(At(KLVGE_InfoBar + 1), (std::pair{0, 465}));
    EXPECT_EQ(At(KLVGE_ScoreTxt), (std::pair{492, 1}));
    EXPECT_EQ(At(KLVGE_NameTxt + 1), (std::pair{270, 466}));
    // Power-up elements are numbered 2 * slot + player, so 2 * 2 + 1 is blue's slot 2, and 2 * 5
    // below is red's slot 5, counting from 0.
    EXPECT_EQ(At(KLVGE_PowerUpIcon + 2 * 2 + 1), (std::pair{69, 466}));
    EXPECT_EQ(At(KLVGE_PowerUpBar + 2 * 5), (std::pair{111, 1}));
    // The sirens keep their corners and change channel instead, so after the arrangement is
    // swapped the top left one must carry channel 1.
    EXPECT_EQ(dynamic_cast<KLVEntitySiren*>(scene->Element(KLVGE_TopLeftSiren))->channel, 0);
    EXPECT_EQ(dynamic_cast<KLVEntitySiren*>(scene->Element(KLVGE_BottomRightSiren))->channel, 1);
    EXPECT_EQ(Text(KLVGE_NameTxt), "ROOKIE");

    // And the other way round.
    scene->ArrangeHud(1);
    EXPECT_EQ(At(KLVGE_InfoBar), (std::pair{0, 465}));
    EXPECT_EQ(At(KLVGE_HUD + 1), (std::pair{0, 0}));
    EXPECT_EQ(At(KLVGE_LivesTxt), (std::pair{240, 466}));
    EXPECT_EQ(At(KLVGE_PingTxt + 1), (std::pair{10, 1}));
    EXPECT_EQ(dynamic_cast<KLVEntitySiren*>(scene->Element(KLVGE_TopLeftSiren))->channel, 1);
}

TEST_F(LocalGameSceneTest, PlayShowsLivesBeyondThreeAndTheHumansPaddlesAgainstTheComputer)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(KLVEntityLocalGameScene::kPlay);
    auto* hud = dynamic_cast<KLVEntityHUD*>(scene->Element(KLVGE_HUD + 1));
    ASSERT_NE(hud, nullptr);
    // Pairs of lives and the pictures expected for them. Pictures() works from the current lives
    // on each call, so no Think is needed between the rows.
    const std::pair<int32_t, int32_t> pictures[] = {{0, 0}, {2, 2}, {3, 3}, {9, 3}};
    for (auto [lives, count] : pictures) {
        game->lives[1] = lives;
        EXPECT_EQ(hud->Pictures(), count) << lives << " lives";
    }
    game->lives[1] = 5;
    // The text, unlike the count of pictures, is refreshed in Think. Five lives are three pictures
    // and "+2".
    scene->Think(16.0f);
    EXPECT_EQ(Text(KLVGE_LivesTxt + 1), "+2");
    EXPECT_TRUE(scene->Element(KLVGE_LivesTxt + 1)->IsVisible());
    EXPECT_FALSE(scene->Element(KLVGE_LivesTxt)->IsVisible()) << "the computer's lives are not shown";
    // The computer's HUD shows nothing, nor a human's against a human.
    EXPECT_EQ(dynamic_cast<KLVEntityHUD*>(scene->Element(KLVGE_HUD))->Pictures(), 0);
    scene->Draw();
    SaveTestFrame("LocalGameScene", "play", world.screen);
    // The pictures are the paddle as it is now, not a separate life icon.
    auto* paddleType = static_cast<KLVEntityPaddleBaseType*>(blue.paddle->GetType());
    // Kept so they can be put back: with the icons gone, anything the HUD draws must come from the
    // paddle itself.
    ZQImageEntry* const icons[2] = {paddleType->lifeIcons[0], paddleType->lifeIcons[1]};
    paddleType->lifeIcons[0] = paddleType->lifeIcons[1] = nullptr;
    // A black screen lets the loops below take every pixel that is not zero as drawn by the HUD.
    world.screen.Fill(0);
    hud->Draw();
    paddleType->lifeIcons[0] = icons[0], paddleType->lifeIcons[1] = icons[1];
    for (int32_t i = 0; i < 3; ++i) {
        int32_t lit = 0;
        for (int32_t x = 0; x < KLVEntityHUD::kPictureWidth; ++x)
            for (int32_t y = 0; y < KLVEntityHUD::kPictureHeight; ++y)
                lit += world.screen.Pixel(KLVEntityHUD::kFirstX + KLVEntityHUD::kStepX * i + x, hud->y + 5 + y) != 0;
        EXPECT_GT(lit, 20) << "picture " << i;
    }
    // Blue still has five lives here, so a fourth picture would light this spot if the limit of
    // three did not hold.
    EXPECT_EQ(world.screen.Pixel(KLVEntityHUD::kFirstX + KLVEntityHUD::kStepX * 3 + 4, hud->y + 10), 0)
        << "three at most";
    // With a human on red's side as well, blue's HUD must fall to no pictures at once, although
    // its lives are unchanged.
    red.SetControl(std::make_unique<KLVLocalPlayerControl>(&red));
    EXPECT_EQ(hud->Pictures(), 0);
}

TEST_F(LocalGameSceneTest, RoundOverDarkensTheBoardAndAPressStartsTheTally)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NE(scene->snapshot, nullptr) << "the intro's";
    // Measured before the phase changes, since the same pointer is read again later for the
    // tally's background.
    const uint64_t introLight = Lightness(*scene->snapshot);
    scene->SetPhase(KLVEntityLocalGameScene::kPlay);
    // Set by hand in place of playing the level out; Think sees the flag and moves the scene to
    // the results.
    game->levelOver = 1;
    scene->Think(16.0f);
    ASSERT_EQ(scene->phase, KLVEntityLocalGameScene::kRoundOver);
    EXPECT_EQ(game->levelOver, 0) << "entering the results clears the flag";
    ASSERT_NE(scene->snapshot, nullptr);
    // The tally stands on the board with the intro's tint, not darkened a
    // second time.
    EXPECT_GT(introLight, 0u);
    // Leaves room for small differences in the picture: from 1,000,000 the tally must keep more
    // than 800,000. A second tint would cost more than that.
    EXPECT_GT(Lightness(*scene->snapshot), introLight * 80 / 100);
    // A release waits; a press goes on to the tally's first row.
    scene->OnMouseUp({320, 240}, 1);
    EXPECT_EQ(scene->phase, KLVEntityLocalGameScene::kRoundOver);
    scene->OnMouseDown({320, 240}, 1);
    EXPECT_EQ(scene->phase, KLVEntityLocalGameScene::kBricksRow);
    EXPECT_EQ(game->levelIndex, 0);
}

TEST_F(LocalGameSceneTest, ServedBallIdsStayWithinSixteenBitsAndSkipIdsInUse)
{
    // Red's ball takes the next id, 65535, the last that fits 16 bits. Blue's must then wrap round
    // to the upper half, pass over 32769, which the line below gives to another object, and get
    // 32770.
    game->nextBallId = 65534;
    game->layer->Objects().front()->id = 32769;
    // Serving takes some updates, so the loop runs until both paddles hold a ball, and gives up
    // after 40.
    for (int k = 0; k < 40 && (red.paddle->heldBalls.empty() || blue.paddle->heldBalls.empty()); ++k)
        game->Update(10.0f);
    ASSERT_FALSE(red.paddle->heldBalls.empty());
    ASSERT_FALSE(blue.paddle->heldBalls.empty());
    EXPECT_EQ(red.paddle->heldBalls.front().ball->id, 65535);
    EXPECT_EQ(blue.paddle->heldBalls.front().ball->id, 32770) << "32769 is taken";
}

TEST_F(LocalGameSceneTest, AnOfflineLevelIsAwardedOnceEvenAfterItsResultsAreLeft)
{
    game->layer->RemoveObjectsOfKind(KLVKindBrick, true);
    for (int k = 0; k < 3 && !game->levelOver; ++k)
        game->Update(10.0f);
    ASSERT_EQ(game->levelOver, 1);
    // Read before the results are entered, as the sum that must not change later.
    const uint32_t awards = game->levelResults[0].award + game->levelResults[1].award;
    EXPECT_GT(awards, 0u);
    game->EnterResults();
    // The layer still has no bricks and levelOver is cleared, so each of these updates could find
    // the level finished again. The awards must not be added a second time.
    for (int k = 0; k < 5; ++k)
        game->Update(10.0f);
    EXPECT_EQ(game->levelOver, 0);
    EXPECT_EQ(game->levelResults[0].award + game->levelResults[1].award, awards);
}

TEST(LocalGameSceneAlone, WithoutAMatchTheSceneDoesNothingAndAsksForTheMenu)
{
    BoardWorld world{BoardWorld::WithContentPack{KV_DATA_DIR}};
    world.manager.LoadAllDefinitions();
    // Cleared before the scene is created, because the scene takes its match from this global.
    CurrentGameInstance = nullptr;
    auto scene = ZQEntityAs<KLVEntityLocalGameScene>(
        world.manager.CreateInstance("KLVLocalGameScene", "KLVLocalGameScene", ZQKindScene));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->game, nullptr);
    EXPECT_EQ(scene->phase, 0);
    // Nothing is checked after these calls: the point is that they return without touching the
    // match that is not there.
    scene->Think(16.0f);
    scene->Draw();
    scene->OnMouseUp({320, 240}, 1);
}

TEST(LocalGameSceneAlone, DestroyedWhileItsBoardsLoadTheLoaderIsJoinedFirst)
{
    BoardWorld world{BoardWorld::WithContentPack{KV_DATA_DIR}};
    std::string path;
    ASSERT_NO_FATAL_FAILURE(LoadClassicsContent(world, path));
    KLVPlayer red, blue;
    auto* game = new KLVGameInstance;
    game->soundOn = 0;
    // The loader gets its files through this callback, which refers to world, so world has to
    // outlive any loading.
    game->loaderFiles = [&world] { return world.ThreadFiles(); };
    ASSERT_TRUE(game->LoadBoardset(path));
    ASSERT_NO_FATAL_FAILURE(GiveDefaultPaddles(world, red, blue));
    game->SetPlayer(0, &red);
    game->SetPlayer(1, &blue);
    game->StartLevel(0);
    // Published only once the players are set and the level started, and before the scene is
    // created, which picks the match up from here.
    CurrentGameInstance = game;
    auto scene = ZQEntityAs<KLVEntityLocalGameScene>(
        world.manager.CreateInstance("KLVLocalGameScene", "KLVLocalGameScene", ZQKindScene));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->game, game);
    scene->SetPhase(KLVEntityLocalGameScene::kSetup);  // starts the loader
    // Destroyed by hand while loading may still be going on, and while the players and the world
    // it reads are alive. The global must be null afterwards.
    scene.reset();
    EXPECT_EQ(CurrentGameInstance, nullptr);
    world.registry.ClearBoardsets();
}

}  // namespace
