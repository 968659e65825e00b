// The road a new player takes, through the real game: start-up on the
// loading picture, then the page curl into the first real scene. Later
// parts of the game lengthen it.
#include "support/GameRoad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/KLVGame.h"

namespace {

const char* const kTest = "GameRoad";

// Pixels of the frame that are not black.
int32_t LitPixels(KLVGame& game, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int32_t lit = 0;
    for (int32_t y = y0; y < y1; y += 4)
        for (int32_t x = x0; x < x1; x += 4)
            lit += GameRoad::Pixel(game, x, y) != 0 ? 1 : 0;
    return lit;
}

TEST(GameRoad, LoadingPictureThenPageCurlIntoTheFirstScene)
{
    GameRoad road;
    bool sawLoading = false;
    bool sawCurl = false;
    bool curlStartsRight = false;
    int32_t curlFrames = 0;
    bool afterCurl = false;
    const int status = road.Run([&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        if (!sawLoading) {
            // 1. The loading picture: the wordmark over the bricks, lit.
            if (frame.index < 3)
                return true;
            EXPECT_EQ(GameRoad::SceneClass(game), "KLVLoadingScene");
            EXPECT_GT(LitPixels(game, 0, 0, 640, 480), 15000) << "the loading picture is mostly black";
            GameRoad::SaveFrame(game, kTest, "1-loading");
            sawLoading = true;
            return true;
        }
        if (!sawCurl) {
            if (!game.IsTransitionActive())
                return true;
            // 2. The curl's first frame: row 5 shows the menu's row 90.
            sawCurl = true;
            const KLVFrameSnapshot& in = game.IncomingSnapshot();
            curlStartsRight = !in.Empty() && GameRoad::RowEquals(game, 5, in.pixels.data() + 90 * in.desc.pitch,
                                                                 size_t(in.desc.width) * 2);
            GameRoad::SaveFrame(game, kTest, "2-curl-first");
            return true;
        }
        if (game.IsTransitionActive()) {
            if (++curlFrames == 30)
                GameRoad::SaveFrame(game, kTest, "2-curl-middle");
            return true;
        }
        GameRoad::SaveFrame(game, kTest, "2-after-curl");
        EXPECT_EQ(GameRoad::SceneClass(game), "KLVMenuScene");
        afterCurl = true;
        return false;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sawLoading);
    ASSERT_TRUE(sawCurl) << "no page curl after " << road.FramesRun() << " frames";
    EXPECT_TRUE(curlStartsRight);
    // One second of curl at 60 frames a second, the two held frames included.
    EXPECT_GE(curlFrames, 58);
    EXPECT_LE(curlFrames, 62);
    EXPECT_TRUE(afterCurl);

    // The log was written from the start and names the switch.
    std::ifstream log(road.home.LogFile());
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Kolvane starting"), std::string::npos);
    EXPECT_NE(text.str().find("Scene"), std::string::npos);
}

}  // namespace
