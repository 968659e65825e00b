/*
 * Checks alpha blending into a locked 4×4 surface of 16-bit 5-5-5 pixels. Each test starts from a
 * uniform fill, draws through the descriptor, then reads the surface back to see which pixels
 * changed and to what.
 */
#include "engine/render/ZQSurfaceDesc.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "engine/render/ZQImageSurface.h"

namespace {

const ZQPixelFormat kRgb555 = ZQPixelFormat::Rgb555();

class Blend : public testing::Test {
protected:
    void SetUp() override { Reset(0x0000); }
    // Fills 16 pixels in one run, which relies on rows lying back to back. Locking again refreshes
    // desc after the allocation.
    void Reset(uint16_t value) {
        surface.Allocate(4, 4);
        std::fill(surface.Pixels(), surface.Pixels() + 16, value);
        surface.Lock(&desc);
    }
    // Positions that no longer hold the value every pixel started with.
    std::set<std::pair<int, int>> Changed(uint16_t start) const {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (surface.Row(uint32_t(y))[x] != start) out.insert({x, y});
        return out;
    }
    uint16_t At(int x, int y) const { return surface.Row(uint32_t(y))[x]; }

    ZQImageSurface surface;
    ZQSurfaceDesc desc;
};

TEST_F(Blend, MixesEachChannelByAlpha) {
    struct Case {
        uint16_t pixel;
        uint8_t alpha, r, g, b;
        uint16_t expected;
    };
    // Results are cut down, not rounded: in the last case red is 31 × 64/255 = 7 and blue 31 ×
    // 191/255 = 23, giving 0x1C17.
    for (const Case& c : {Case{0x0000, 128, 255, 255, 255, 0x3DEF}, Case{0x7FFF, 0, 255, 0, 0, 0x7FFF},
                          Case{0x0000, 255, 255, 255, 255, 0x7FFF}, Case{0x7FFF, 255, 0, 0, 0, 0x0000},
                          Case{0x001F, 64, 255, 0, 0, 0x1C17}}) {
        Reset(c.pixel);
        BlendPixel(desc, kRgb555, 1, 2, c.alpha, c.r, c.g, c.b);
        EXPECT_EQ(At(1, 2), c.expected) << "alpha " << int(c.alpha) << " over " << c.pixel;
        EXPECT_EQ(Changed(c.pixel).size(), c.pixel == c.expected ? 0u : 1u);
    }
}

TEST_F(Blend, CrossTouchesThePixelAndItsFourNeighbours) {
    BlendCross(desc, kRgb555, 1, 1, 255, 255, 255, 255);
    EXPECT_EQ(Changed(0), (std::set<std::pair<int, int>>{{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}}));
}

// Only x and y of 1 or 2 are accepted here. For a cross the limit applies to its centre, so its
// arms may still reach the edge.
TEST_F(Blend, NothingWithinOnePixelOfAnEdge) {
    for (auto [x, y] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{3, 1}, std::pair{1, 3}, std::pair{-1, -1},
                        std::pair{9, 9}}) {
        BlendPixel(desc, kRgb555, x, y, 255, 255, 255, 255);
        BlendCross(desc, kRgb555, x, y, 255, 255, 255, 255);
    }
    EXPECT_TRUE(Changed(0).empty());
}

}  // namespace
