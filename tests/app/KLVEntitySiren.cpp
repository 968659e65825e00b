// The siren's extra channel pass and the in-game scene's small rules: lives
// text, pop-up opacity, stage seconds and the round headings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/KLVPlayer.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "app/scenes/play/KLVEntitySiren.h"
#include "engine/render/ZQSurfaceDesc.h"

namespace {

// Feeds small pixel buffers and plain numbers to the siren's drawing function and to the scene's
// static helpers, then compares exact results, so no scene or screen is set up. A buffer is filled
// in one shade, handed over as a surface description, drawn on and read back pixel by pixel. The
// masks here split a 16-bit pixel into five bits per channel.
constexpr uint32_t kRed = 0x7C00, kGreen = 0x03E0, kBlue = 0x001F;

struct Surface {
    // The count uses the parameters, not the members: pixels is declared first, so it is
    // initialised before width and height.
    Surface(int32_t w, int32_t h, uint16_t fill) : pixels(size_t(w * h), fill), width(w), height(h) {}
    // The description borrows the vector's memory, so the Surface must outlive it. A row is width
    // * 2 bytes, with no padding.
    ZQSurfaceDesc Desc() { return {2, width, height, width * 2, reinterpret_cast<uint8_t*>(pixels.data())}; }
    uint16_t At(int32_t x, int32_t y) const { return pixels[size_t(y * width + x)]; }
    std::vector<uint16_t> pixels;
    int32_t width, height;
};

struct PassCase {
    uint16_t source, dest;
    uint32_t alpha, channel, keep;
    uint16_t expected;
};

TEST(SirenChannelPass, AddsTheChannelScaledByAlphaAndCapped)
{
    // In the first row 8 * 196 / 256 is 6.1, which leaves 6. In the third row 20 + 15 would be 35,
    // so it stops at 31. The last row shows that the source's blue is ignored while the
    // destination's green survives.
    const PassCase cases[] = {
        {uint16_t(8 << 10), 0, 255, kRed, kGreen | kBlue, uint16_t(6 << 10)},       // alpha 255 acts as 196
        {uint16_t(31 << 10), 0, 128, kRed, kGreen | kBlue, uint16_t(15 << 10)},
        {20, 20, 255, kBlue, kGreen | kRed, 31},                                     // capped at the mask
        {uint16_t(31 << 10), uint16_t(3 << 5), 0, kRed, kGreen | kBlue, uint16_t(3 << 5)},  // alpha 0 adds nothing
        {0, 0x1234, 255, kRed, kGreen | kBlue, 0x1234},                              // key pixels are skipped
        {uint16_t((8 << 10) | 31), uint16_t(5 << 5), 255, kRed, kGreen | kBlue, uint16_t((6 << 10) | (5 << 5))},
    };
    for (const PassCase& c : cases) {
        Surface src(1, 1, c.source), dest(1, 1, c.dest);
        SirenChannelPass(src.Desc(), dest.Desc(), 0, 0, {0, 1, 0, 1}, c.channel, c.keep, c.alpha);
        EXPECT_EQ(dest.At(0, 0), c.expected) << std::hex << c.source << " over " << c.dest << " at " << std::dec
                                             << c.alpha;
    }
}

TEST(SirenChannelPass, ClipsToTheScreenAndTheDirtyRegion)
{
    // The source is nonzero everywhere, so a nonzero destination pixel marks exactly where the
    // pass drew. The clip is given as left, right, top, bottom.
    Surface src(8, 8, uint16_t(31 << 10)), dest(16, 16, 0);
    // Half off the left and top edges, and clipped to x < 3 on the right.
    SirenChannelPass(src.Desc(), dest.Desc(), -4, -4, {0, 3, 0, 16}, kRed, kGreen | kBlue, 196);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(dest.At(x, y) != 0, x < 3 && y < 4) << x << "," << y;
    // Wholly outside: nothing is touched, nothing is read out of bounds.
    SirenChannelPass(src.Desc(), dest.Desc(), 100, 100, {0, 640, 0, 480}, kRed, kGreen | kBlue, 196);
    // This clip rectangle is larger than the 16 x 16 destination, so the destination's own size
    // has to bound the drawing as well.
    SirenChannelPass(src.Desc(), dest.Desc(), -100, 4, {0, 640, 0, 480}, kRed, kGreen | kBlue, 196);
}

TEST(LocalGameScene, LivesBeyondThreeShowAsPlusesAndPopupsAndTimersClamp)
{
    // The text counts lives above three and has room for one digit: 12 gives +9, and from 13 on a
    // second plus replaces the digit.
    const std::pair<int32_t, const char*> lives[] = {{2, ""}, {3, ""}, {4, "+1"}, {5, "+2"}, {11, "+8"},
                                                     {12, "+9"}, {13, "++"}, {20, "++"}};
    for (auto [count, text] : lives)
        EXPECT_EQ(KLVEntityLocalGameScene::LivesText(count), text) << count;

    EXPECT_EQ(KLVEntityLocalGameScene::PopupAlpha(256.0f), 255u);
    EXPECT_EQ(KLVEntityLocalGameScene::PopupAlpha(1000.0f), 255u);
    EXPECT_EQ(KLVEntityLocalGameScene::PopupAlpha(127.9f), 127u);
    EXPECT_EQ(KLVEntityLocalGameScene::PopupAlpha(-3.0f), 0u);
    // NaN fails ordinary range comparisons, so it needs its own way to 0.
    EXPECT_EQ(KLVEntityLocalGameScene::PopupAlpha(std::nanf("")), 0u);

    EXPECT_EQ(KLVEntityLocalGameScene::StageSeconds(2100.0f), 2u);
    EXPECT_EQ(KLVEntityLocalGameScene::StageSeconds(-500.0f), 0u);
    EXPECT_EQ(KLVEntityLocalGameScene::StageSeconds(std::nanf("")), 0u);
    // Converting an infinite float to an integer is undefined in C++, so the time must be limited
    // first. The largest 32-bit millisecond count is about 4.29 million seconds, below this bound.
    EXPECT_LT(KLVEntityLocalGameScene::StageSeconds(std::numeric_limits<float>::infinity()), 5000000u);
}

TEST(LocalGameScene, RoundHeadings)
{
    KLVPlayer ray, zoe, computer;
    ray.name = "RAY";
    zoe.name = "ZOE";
    computer.name = "ROOKIE";
    computer.computer = 1;
    struct Row {
        int32_t n, count;
        const KLVPlayer* red;
        const KLVPlayer* blue;
        uint32_t redWon, blueWon;
        const char* heading;
    };
    // A best of 7 is won with 4 rounds, so 3 wins bring the one-more-round line, while 2 to 1 is a
    // plain lead. At 3 to 3 the last-round line replaces the tie line. A computer on either side
    // selects the short form, which leaves out the score.
    const Row rows[] = {
        {1, 7, &ray, &zoe, 0, 0, "ROUND 1 - BEST OF 7\r\n"},
        {4, 7, &ray, &zoe, 1, 2, "ROUND 4 - BEST OF 7\r\nZOE LEADS 2 ROUNDS TO 1\r\n"},
        {5, 7, &ray, &zoe, 2, 2, "ROUND 5 - BEST OF 7\r\nTHE MATCH IS TIED AT 2 ROUNDS EACH\r\n"},
        {6, 7, &ray, &zoe, 3, 2, "ROUND 6 - BEST OF 7\r\nRAY ONLY NEEDS ONE MORE ROUND TO WIN THE MATCH\r\n"},
        {7, 7, &ray, &zoe, 3, 3, "ROUND 7 - BEST OF 7\r\nLAST ROUND. THIS ROUNDS DECIDES MATCH WINNER\r\n"},
        {2, 5, &ray, &zoe, 1, 0, "ROUND 2 - BEST OF 5\r\nRAY LEADS 1 ROUNDS TO 0\r\n"},
        {12, 25, &ray, &computer, 4, 0, "ROUND 12 of 25\r\n"},
        {1, 25, &computer, &zoe, 0, 0, "ROUND 1 of 25\r\n"},
        {1, 0, &ray, &computer, 0, 0, "ROUND 1 of 0\r\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KLVEntityLocalGameScene::RoundHeading(row.n, row.count, *row.red, *row.blue, row.redWon,
                                                        row.blueWon),
                  row.heading)
            << "round " << row.n;
}

}  // namespace
