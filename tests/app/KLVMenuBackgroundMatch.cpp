// The computer match behind the main menu, on the built content pack: it
// starts from the two menu players, plays on, restarts an ended round, and
// is drawn dimmed with a blue tint or framed by the attract mode's bars.
#include <gtest/gtest.h>

#include "app/KLVPlayer.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "board/match/KLVGameInstance.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/TestFrames.h"

namespace {

// Starts a background match straight from player files and a board set, without a menu around it,
// and looks at both its state and its pixels. Start already draws a first frame onto the 640 by
// 480 surface; after that the match moves on only when Play or a test calls Update. Summing the
// colour channels of the surface turns dimming and tint into plain numbers that can be compared.
struct ChannelSums {
    uint64_t red = 0, green = 0, blue = 0;
};

ChannelSums Sum(const ZQImageSurface& surface)
{
    ChannelSums sums;
    const uint16_t* p = surface.Pixels();
    for (uint32_t i = 0; i < surface.Width() * surface.Height(); ++i) {
        // A pixel has five bits a channel, red highest: 0x7C00 adds 31 to red alone and 0x7FFF
        // adds 31 to all three.
        sums.red += (p[i] >> 10) & 31;
        sums.green += (p[i] >> 5) & 31;
        sums.blue += p[i] & 31;
    }
    return sums;
}

class MenuBackground : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first: it sets up the content the player files are read from and fills in the
        // board set path that the tests hand to Start.
        ASSERT_NO_FATAL_FAILURE(LoadClassicsContent(world, path));
        ZQScreenMode mode;
        mode.width = 640;
        mode.height = 480;
        ASSERT_TRUE(surface.Create(&mode, ""));
        ASSERT_TRUE(Load(blue, "players\\showman.plyr"));
        ASSERT_TRUE(Load(red, "players\\rookie.plyr"));
    }

    bool Load(KLVPlayer& player, const char* file)
    {
        ZQFile* opened = world.files.OpenFile(file, 1);
        ZQDefinitionText text;
        const bool ok = opened && text.LoadFromFile(opened);
        if (opened)
            world.files.CloseFile(opened);
        // Only a text that was read successfully reaches the player; a missing or unreadable file
        // leaves it as it was and gives false.
        if (ok)
            player.LoadDefinition(text);
        return ok;
    }

    void Play(int steps)
    {
        for (int k = 0; k < steps; ++k) {
            match.Update(KLVMenuBackgroundMatch::kMatchStepMs);
            match.Draw(false);
            surface.ResetDirtyRects();
        }
    }

    BoardWorld world{BoardWorld::WithContentPack{KV_DATA_DIR}};
    std::string path;
    ZQBackScreen2D surface{&world.screen, nullptr};
    KLVPlayer blue, red;
    KLVMenuBackgroundMatch match;
};

TEST_F(MenuBackground, TwoComputersPlayDimmedInBlue)
{
    const ZQRect all{0, 640, 0, 480};
    // The whole surface is marked dirty, so the first frame drawn by Start covers all of it.
    surface.AddDirtyRect(&all, false);
    ASSERT_TRUE(match.Start(&blue, &red, path, false, &surface, false));
    KLVGameInstance* game = match.Game();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->state, 2);
    EXPECT_EQ(game->soundOn, 0);
    // The match plays copies: the players' own records stay as they were.
    KLVPlayer* bottom = game->sidePlayers[1];
    KLVPlayer* top = game->sidePlayers[0];
    ASSERT_TRUE(bottom && top);
    EXPECT_NE(bottom, &blue);
    EXPECT_EQ(bottom->playerId, blue.playerId);
    EXPECT_EQ(top->playerId, red.playerId);
    EXPECT_FLOAT_EQ(bottom->ai.maxPaddleSpeed, blue.ai.maxPaddleSpeed);
    EXPECT_EQ(bottom->colour, 1);
    EXPECT_EQ(top->colour, 0);
    ASSERT_NE(bottom->control, nullptr);
    EXPECT_EQ(bottom->control->kind, KLVPlayerControl::kComputer);
    EXPECT_EQ(blue.paddle, nullptr);
    EXPECT_EQ(blue.control, nullptr);
    EXPECT_EQ(blue.game, nullptr);
    const ChannelSums dimmed = Sum(*surface.GetSurface());
    EXPECT_GT(dimmed.blue, dimmed.red);
    EXPECT_GT(dimmed.blue, dimmed.green);
    SaveTestFrame("menu-background", "first-frame-dimmed", *surface.GetSurface());

    const float topX = top->paddle->x, bottomX = bottom->paddle->x;
    // 400 steps of 25 ms are 10 s of play, after which at least one of the paddles must have
    // moved.
    Play(400);
    EXPECT_TRUE(top->paddle->x != topX || bottom->paddle->x != bottomX);
    SaveTestFrame("menu-background", "after-10s", *surface.GetSurface());
}

TEST_F(MenuBackground, AttractFramesAreBrightWithBlackBars)
{
    const ZQRect all{0, 640, 0, 480};
    surface.AddDirtyRect(&all, false);
    ASSERT_TRUE(match.Start(&blue, &red, path, true, &surface, true));
    EXPECT_EQ(match.Game()->soundOn, 1);
    const ZQImageSurface& pixels = *surface.GetSurface();
    // Samples the outer and inner edges of two bars of 15 rows: 0 to 14 at the top and 465 to 479
    // at the bottom.
    for (int32_t y : {0, 14, 465, 479})
        for (int32_t x : {0, 320, 639})
            EXPECT_EQ(pixels.Pixels()[y * pixels.Width() + x], 0x0000) << x << "," << y;
    const ChannelSums bright = Sum(pixels);
    SaveTestFrame("menu-background", "attract", pixels);

    // Leaving the attract mode silences the match and dims the last frame.
    match.SetSound(false);
    EXPECT_EQ(match.Game()->soundOn, 0);
    surface.AddDirtyRect(&all, false);
    KLVMenuBackgroundMatch::Dim(surface);
    // The reference still names the same surface, so this reads the dimmed picture. Red must fall
    // below half of what it was.
    const ChannelSums dim = Sum(pixels);
    EXPECT_LT(dim.red * 2, bright.red);
}

TEST_F(MenuBackground, AnEndedRoundStartsAgainAtOnce)
{
    ASSERT_TRUE(match.Start(&blue, &red, path, false, &surface, false));
    KLVGameInstance* game = match.Game();
    // Ends the round by hand instead of playing it out. One update is then enough to bring back a
    // running match on level index 0.
    game->levelOver = 1;
    match.Update(KLVMenuBackgroundMatch::kMatchStepMs);
    EXPECT_EQ(game->levelOver, 0);
    EXPECT_EQ(game->state, 2);
    EXPECT_EQ(game->levelIndex, 0);
    ASSERT_NE(game->layer, nullptr);
}

TEST_F(MenuBackground, NothingStartsWithoutPlayersOrABoardSet)
{
    // Start refuses a missing player, one player on both sides and a board set that isn't there. A
    // refusal leaves no match behind, and the same object can still start with good arguments.
    EXPECT_FALSE(match.Start(nullptr, &red, path, false, &surface, false));
    EXPECT_FALSE(match.Start(&blue, &blue, path, false, &surface, false));
    EXPECT_FALSE(match.Start(&blue, &red, "boards\\missing.tbs", false, &surface, false));
    EXPECT_EQ(match.Game(), nullptr);
    EXPECT_TRUE(match.Start(&blue, &red, path, false, &surface, false));
}

} // namespace
