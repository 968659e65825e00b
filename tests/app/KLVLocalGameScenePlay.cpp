// The in-game scene's intro, setup and play steps on the built content
// pack: the banner names' slide and the setup's wait for a click, one intro
// sound per intro, no start before the boards are in, the
// announcement's slide, and the sirens that a goal at an end sets off.
#include "LocalGameSceneWorld.h"

#include "app/scenes/play/KLVEntitySiren.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "support/TestFrames.h"

namespace {

using Scene = KLVEntityLocalGameScene;

class LocalGamePlay : public LocalGameSceneWorld {};

TEST_F(LocalGamePlay, TheIntroSlidesTheBannerNamesThenTheSetupWaitsForAClick)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->bannerPosition = 0.5f;
    scene->Think(0.0f);
    EXPECT_EQ(At(KLVGE_BannerNameTxt), (std::pair{155, 140}));
    EXPECT_EQ(At(KLVGE_BannerNameTxt + 1), (std::pair{485, 300}));
    EXPECT_EQ(scene->introVoice, -1) << "no sound on a frame of no time";
    for (int k = 0; k < 100 && scene->phase == KLVEntityLocalGameScene::kIntro; ++k)
        scene->Think(20.0f);
    ASSERT_EQ(scene->phase, KLVEntityLocalGameScene::kSetup);
    EXPECT_EQ(At(KLVGE_BannerNameTxt), (std::pair{430, 140}));
    scene->Think(20.0f);
    EXPECT_EQ(Text(KLVGE_InitStatusTxt), "ROUND 1 of " + std::to_string(game->board->layers.size()) +
                                             "\r\n\r\nREADY TO PLAY ... CLICK TO START");
    scene->OnMouseUp({320, 240}, 1);
    EXPECT_EQ(scene->phase, KLVEntityLocalGameScene::kPlay);
}

TEST_F(LocalGamePlay, TheIntroSoundPlaysOncePerIntro)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    game->soundOn = 1;
    Frame(0.0f);
    EXPECT_EQ(VoicesOf(KLVSound_BannerIntro), 0) << "not on a frame of no time";
    int32_t frames = 0;
    for (; scene->phase == Scene::kIntro && frames < 200; ++frames)
        Frame();
    EXPECT_GT(frames, 20) << "the slide lasts about half a second";
    EXPECT_EQ(VoicesOf(KLVSound_BannerIntro), 1);
    scene->SetPhase(Scene::kIntro);
    for (int k = 0; k < 10; ++k)
        Frame();
    EXPECT_EQ(VoicesOf(KLVSound_BannerIntro), 2) << "the next intro plays it again, once";
}

TEST_F(LocalGamePlay, NoStartBeforeTheBoardsAreLoaded)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kSetup);
    // The loader's levels have not been handed over yet.
    ASSERT_TRUE(FinishBoardsetLoading(*game));
    game->boardsetLoaded = 0;
    Frame();
    EXPECT_EQ(Text(KLVGE_InitStatusTxt), "LOADING BOARDS ...");
    EXPECT_TRUE(scene->Element(KLVGE_InitStatusTxt)->IsPulsing());
    scene->OnMouseDown({320, 240}, 1);
    scene->OnMouseUp({320, 240}, 1);
    scene->OnKeyUp(' ');
    Frame();
    EXPECT_EQ(scene->phase, Scene::kSetup);

    game->boardsetLoaded = 1;
    Frame();
    EXPECT_NE(Text(KLVGE_InitStatusTxt).find("READY TO PLAY ... CLICK TO START"), std::string::npos);
    EXPECT_FALSE(scene->Element(KLVGE_InitStatusTxt)->IsPulsing());
    scene->OnKeyUp(' ');
    EXPECT_EQ(scene->phase, Scene::kPlay) << "a key release starts it too";
}

TEST_F(LocalGamePlay, TheAnnouncementSlidesInAndOut)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kPlay);
    Frame(100.0f);
    // Play opens with its message, which slides in at 3 a second.
    EXPECT_EQ(scene->announcement, "Left-Click to Release Ball");
    EXPECT_EQ(Text(KLVGE_AnnouncementTxt), "Left-Click to Release Ball");
    EXPECT_NEAR(scene->announcementSlide, 0.3f, 1e-4f);
    EXPECT_EQ(At(KLVGE_AnnouncementTxt), (std::pair{144 - 240, 2}));
    EXPECT_EQ(At(KLVGE_AnnouncementTxt + 1), (std::pair{144 - 240, 467}));
    EXPECT_EQ(At(KLVGE_AnnouncementBanner), (std::pair{144 - 480, 0}));
    EXPECT_EQ(At(KLVGE_AnnouncementBanner + 1), (std::pair{144 - 480, 465}));
    for (int k = 0; k < 5; ++k)
        Frame(100.0f);
    EXPECT_FLOAT_EQ(scene->announcementSlide, 1.0f);
    EXPECT_EQ(At(KLVGE_AnnouncementTxt), (std::pair{240, 2}));
    EXPECT_EQ(At(KLVGE_AnnouncementBanner + 1), (std::pair{0, 465}));

    // Gone from the match, it slides out, keeping its text as it goes.
    game->bannerText.clear();
    game->bannerTime = 0.0f;
    Frame(100.0f);
    EXPECT_NEAR(scene->announcementSlide, 0.7f, 1e-4f);
    EXPECT_EQ(Text(KLVGE_AnnouncementTxt), "Left-Click to Release Ball");
    for (int k = 0; k < 5; ++k)
        Frame(100.0f);
    EXPECT_FLOAT_EQ(scene->announcementSlide, 0.0f);
    EXPECT_EQ(At(KLVGE_AnnouncementBanner), (std::pair{-480, 0}));
}

TEST_F(LocalGamePlay, AGoalSetsOffTheSirensAtThatEndForAtLeast600Ms)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kPlay);
    owner.gameTime = 50000;
    auto* bottomLeft = dynamic_cast<KLVEntitySiren*>(scene->Element(KLVGE_BottomLeftSiren));
    auto* bottomRight = dynamic_cast<KLVEntitySiren*>(scene->Element(KLVGE_BottomRightSiren));
    auto* topLeft = dynamic_cast<KLVEntitySiren*>(scene->Element(KLVGE_TopLeftSiren));
    ASSERT_TRUE(bottomLeft && bottomRight && topLeft);
    EXPECT_FALSE(bottomLeft->IsVisible());

    // Blue plays at the bottom: a goal against blue lights the bottom pair.
    game->goalAgainst[1] = 1;
    Frame();
    EXPECT_EQ(game->goalAgainst[1], 0) << "the scene takes the flag";
    EXPECT_EQ(scene->bottomSirenTime, owner.gameTime);
    EXPECT_GT(bottomLeft->fadeRate, 0.0f);
    EXPECT_GT(bottomRight->fadeRate, 0.0f);
    EXPECT_LE(topLeft->fadeRate, 0.0f);
    const uint32_t lit = owner.gameTime;

    // Fully lit, it stays until 600 ms have passed since the goal.
    while (owner.gameTime - lit < 600) {
        Frame(20.0f);
        game->goalAgainst[0] = game->goalAgainst[1] = 0;
        ASSERT_GE(bottomLeft->fadeRate, 0.0f) << owner.gameTime - lit << " ms after the goal";
    }
    EXPECT_GT(bottomLeft->GetAlpha(), 127);
    Frame(20.0f);
    EXPECT_LT(bottomLeft->fadeRate, 0.0f) << "past 600 ms it fades out";
    EXPECT_LT(bottomRight->fadeRate, 0.0f);

    // A goal at the top lights the top pair, and only those.
    game->goalAgainst[0] = 1;
    Frame();
    EXPECT_GT(topLeft->fadeRate, 0.0f);
    EXPECT_EQ(scene->topSirenTime, owner.gameTime);
    EXPECT_LT(bottomLeft->fadeRate, 0.0f);
}

TEST_F(LocalGamePlay, ARealGoalInPlaySetsOffTheSirens)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kPlay);
    blue.paddle->PlaceAt(100, 450);  // out of the way
    const float at[2] = {600, 400}, down[2] = {0, 1};
    auto* ball = static_cast<KLVEntityBallBase*>(
        game->layer->SpawnObject("KLVBallBase", "simpleball", at, down, 0.4f, 0));
    ASSERT_NE(ball, nullptr);
    ball->SetColour(0);
    ball->ownerColour = ball->nextOwnerColour = 0;
    auto* bottomLeft = scene->Element(KLVGE_BottomLeftSiren);
    for (int k = 0; k < 40 && !(bottomLeft->fadeRate > 0.0f); ++k)
        Frame();
    EXPECT_GT(bottomLeft->fadeRate, 0.0f) << "red's goal in blue's end zone";
    EXPECT_LE(scene->Element(KLVGE_TopLeftSiren)->fadeRate, 0.0f);
}

// A 5-5-5 pixel as dark as the logo's empty socket.
bool IsDark(uint16_t pixel)
{
    return (pixel & 0x1F) + ((pixel >> 5) & 0x1F) + ((pixel >> 10) & 0x1F) < 12;
}

// Seen from the other end of the board (a member's program), the banners
// turn round with it: the top row names the player at the top, and each
// banner's socket lies under the logo drawn in its row, never at the other
// end, where an empty one would show.
TEST_F(LocalGamePlay, TheBannersTurnRoundWithAMirroredBoard)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    for (uint8_t mirrored : {0, 1}) {
        SCOPED_TRACE(int(mirrored));
        game->mirrored = mirrored;
        scene->SetPhase(Scene::kIntro);
        scene->bannerPosition = 1.0f;
        scene->Think(0.0f);
        EXPECT_EQ(Text(KLVGE_BannerNameTxt), mirrored ? "PLAYER" : "ROOKIE");
        EXPECT_EQ(Text(KLVGE_BannerNameTxt + 1), mirrored ? "ROOKIE" : "PLAYER");
        scene->Draw();
        SaveTestFrame("LocalGamePlay", mirrored ? "intro-mirrored" : "intro", world.screen);
        // The far ends of the two rows at rest: (40, 160) on the top banner,
        // (600, 320) on the bottom one.
        EXPECT_FALSE(IsDark(world.screen.Pixel(40, 160))) << "an empty socket at the top row's left end";
        EXPECT_FALSE(IsDark(world.screen.Pixel(600, 320))) << "an empty socket at the bottom row's right end";
        scene->SetPhase(Scene::kSetup);
        EXPECT_EQ(Text(KLVGE_BannerNameTxt), mirrored ? "PLAYER" : "ROOKIE");
    }
}

// The longest round heading, with a player's longest name, stays in the
// band between the two banners (their flags end at y 188 and start at 292).
TEST_F(LocalGamePlay, TheLongestRoundHeadingFitsBetweenTheBanners)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    scene->SetPhase(Scene::kSetup);
    scene->roundText = "ROUND 4 - BEST OF 5\r\nMMMMMMMMMMMMMM ONLY NEEDS ONE MORE ROUND TO WIN THE MATCH\r\n";
    scene->Think(20.0f);
    ASSERT_NE(Text(KLVGE_InitStatusTxt).find("ONE MORE ROUND"), std::string::npos);
    int32_t height = 0;
    ASSERT_TRUE(scene->Element(KLVGE_InitStatusTxt)->GetIntProperty(0x507, &height));
    const int32_t top = At(KLVGE_InitStatusTxt).second;
    EXPECT_GT(height, 0);
    EXPECT_GE(top, 188);
    EXPECT_LE(top + height, 292);
    scene->Draw();
    SaveTestFrame("LocalGamePlay", "longest-round-heading", world.screen);
}

}  // namespace
