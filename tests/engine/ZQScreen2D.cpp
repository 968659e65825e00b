/*
 * Checks the 16-bit software renderer pixel by pixel against small reference formulas and
 * hand-worked values. The main fixture draws into a back screen in memory while image handles live
 * in its parent's store; images are built from a function of position, drawn, and read straight
 * from the surface. Creating the back screen marks all of it dirty, and with tracking on, blits
 * and fills reach only the bounding box of the dirty areas, so a test that resets the list must
 * mark an area before it expects pixels. Further tests cover lines, dirty lists, locking and
 * re-creation.
 */
#include "engine/render/ZQScreen2D.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "support/MemoryScreen.h"

namespace {

// Channel masks of the 5-5-5 layout, used in place: a channel is masked out of the pixel but not
// shifted down, so red runs from 0 to 0x7C00 in steps of 0x0400.
constexpr uint32_t kRed = 0x7C00;
constexpr uint32_t kGreen = 0x03E0;
constexpr uint32_t kBlue = 0x001F;
using ChannelMasks = std::array<uint32_t, 3>;
constexpr ChannelMasks kMasks = {kRed, kGreen, kBlue};
constexpr ChannelMasks kMasks565 = {0xF800, 0x07E0, 0x001F};

// Takes channel values from 0 to 31, not 0 to 255. Nothing is masked, so a larger value would
// spill into the next channel: Rgb(1, 1, 1) is 0x0421 and Rgb(31, 31, 31) is 0x7FFF.
uint16_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r << 10) | (g << 5) | b); }

// The blend written as the renderer's rule states it: the signed channel
// difference scaled and shifted arithmetically, in place.
uint16_t ReferenceBlend(uint32_t s, uint32_t d, int32_t a, const ChannelMasks& masks = kMasks) {
    uint32_t out = 0;
    for (uint32_t m : masks) {
        // Signed, because the difference is negative wherever the source is darker than the
        // destination.
        const int32_t sm = int32_t(s & m);
        const int32_t dm = int32_t(d & m);
        // The final mask drops the fraction bits that the product leaves below the channel. White
        // over black at 128: red 0x7C00 * 128 >> 8 is 0x3E00, masked to 0x3C00, which is 15 of 31.
        // At 256 the result is exactly the source, at 0 the destination.
        out |= uint32_t(dm + (((sm - dm) * a) >> 8)) & m;
    }
    return uint16_t(out);
}

uint16_t ReferenceTint(uint32_t x, const ZQColour& c, const ChannelMasks& masks = kMasks) {
    // Alpha scales the colour before the pixel is touched, in whole numbers: red 200 with alpha
    // 128 becomes 200 * 128 / 255 = 100. With alpha 0 every factor is 0 and the result is black.
    const uint32_t k[] = {c.red * c.alpha / 255u, c.green * c.alpha / 255u, c.blue * c.alpha / 255u};
    uint32_t out = 0;
    // Half the mask is added before the shift to round, and the shift divides by 256 and not 255.
    // Full white therefore maps 31 to (31 * 255 + 15) >> 8 = 30, while 3 stays (3 * 255 + 15) >> 8
    // = 3.
    for (int i = 0; i < 3; ++i) out |= (((x & masks[i]) * k[i] + masks[i] / 2) >> 8) & masks[i];
    return uint16_t(out);
}

uint16_t ReferenceAdditive(uint32_t s, uint32_t d, uint32_t a, const ChannelMasks& masks) {
    uint32_t out = 0;
    // The sum of two masked channels can carry out of the channel, and min caps it at the mask
    // before the channels are joined: 20 + 16 = 36 becomes 31. The source part is scaled and
    // masked first, so no fraction reaches the sum.
    for (uint32_t m : masks) out |= std::min(m, (d & m) + ((((s & m) * a + m / 2) >> 8) & m));
    return uint16_t(out);
}

uint16_t ReferenceWrap(uint32_t s, uint32_t p, const ChannelMasks& masks) {
    uint32_t out = 0;
    // Masking after the addition throws the carry away, so 31 + 1 gives 0 and the neighbouring
    // channel is not changed.
    for (uint32_t m : masks) out |= ((s & m) + (p & m)) & m;
    return uint16_t(out);
}

// A back screen on a main screen in memory: drawing lands in the back
// screen's own surface, handles live in the parent's store.
class Screen2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.Open(64, 48));
        Open(64, 48);
    }

    // May be called again to resize the back screen; its pixels are then cleared and all of it is
    // dirty. An ASSERT in here leaves only this helper, not the calling test.
    void Open(int32_t w, int32_t h) {
        ZQScreenMode mode;
        mode.width = w;
        mode.height = h;
        ASSERT_TRUE(screen.Create(&mode, ""));
    }

    // A handle of a w x h image whose pixels come from value(x, y).
    int32_t MakeImage(uint32_t w, uint32_t h, const std::function<uint16_t(uint32_t, uint32_t)>& value) {
        auto surface = std::make_unique<ZQImageSurface>();
        surface->Allocate(w, h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) surface->Row(y)[x] = value(x, y);
        int32_t handle = -1;
        EXPECT_TRUE(parent.AddImage(surface.release(), &handle));
        return handle;
    }

    int32_t Solid(uint32_t w, uint32_t h, uint16_t value) {
        return MakeImage(w, h, [value](uint32_t, uint32_t) { return value; });
    }

    // Each pixel tells its own position, never the key.
    int32_t Numbered(uint32_t w, uint32_t h) {
        // Positions are told apart in images up to 100 wide; in a wider one (100, 0) and (0, 1)
        // both hold 101. The largest image here, 128 x 128, ends at 12828, well inside 15 bits.
        return MakeImage(w, h, [](uint32_t x, uint32_t y) { return uint16_t(1 + x + 100 * y); });
    }

    ZQImageSurface* Pixels(int32_t handle) {
        ZQImageSurface* image = nullptr;
        EXPECT_TRUE(parent.GetImage(handle, &image));
        return image;
    }
    // No bounds check: x and y must lie on the surface, since a negative y turns into a huge row
    // number.
    uint16_t At(int32_t x, int32_t y) const { return screen.GetSurface()->Row(uint32_t(y))[x]; }
    // Writes past the drawing calls straight into the surface, so it ignores the dirty region and
    // marks nothing.
    void Fill(uint16_t value) {
        ZQImageSurface* s = screen.GetSurface();
        for (uint32_t y = 0; y < s->Height(); ++y)
            for (uint32_t x = 0; x < s->Width(); ++x) s->Row(y)[x] = value;
    }
    int CountNot(uint16_t background) const {
        int n = 0;
        for (int32_t y = 0; y < screen.GetHeight(); ++y)
            for (int32_t x = 0; x < screen.GetWidth(); ++x) n += At(x, y) != background;
        return n;
    }
    // The bounding box of the pixels that differ from background.
    ZQRect Changed(uint16_t background) const {
        // Starts empty, and the union with an empty box takes the other box as it is, so (0, 0) is
        // not included by accident. With no changed pixel the result stays the zero rectangle.
        // ZQRect lists left, right, top, bottom, with right and bottom exclusive.
        ZQRect box{};
        for (int32_t y = 0; y < screen.GetHeight(); ++y)
            for (int32_t x = 0; x < screen.GetWidth(); ++x)
                if (At(x, y) != background) box.UnionRect(ZQRect{x, x + 1, y, y + 1});
        return box;
    }
    void DirtyOnly(const ZQRect& rect) {
        screen.ResetDirtyRects();
        screen.AddDirtyRect(&rect, false);
    }

    MemoryScreen parent;
    ZQBackScreen2D screen{&parent, nullptr};
};

// ---- per-pixel rules ----

TEST_F(Screen2DTest, ConstantAlphaMatchesTheChannelRuleForEveryPairOfValues) {
    // Source channel value = column, destination channel value = row, the
    // same in all three channels, so one draw covers all 32 x 32 pairs.
    Open(32, 32);
    const int32_t image = MakeImage(32, 32, [](uint32_t x, uint32_t) { return Rgb(x, x, x); });
    // 0 must leave the destination and 256 must give the source exactly, while 255 still falls
    // short: 31 over 0 yields 31 * 255 >> 8 = 30.
    for (int32_t alpha : {0, 1, 77, 128, 200, 255, 256}) {
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) screen.GetSurface()->Row(y)[x] = Rgb(y, y, y);
        // After the handle come the destination, the source offset and the size, where -1 runs to
        // the image's edge; the last two arguments are the alpha and whether zero pixels are
        // skipped.
        ASSERT_TRUE(screen.BlitAlpha(image, 0, 0, 0, 0, -1, -1, alpha, false));
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(At(x, y), ReferenceBlend(Rgb(x, x, x), Rgb(y, y, y), alpha))
                    << "alpha " << alpha << " source " << x << " destination " << y;
    }
}

TEST_F(Screen2DTest, ConstantAlphaExamples) {
    const int32_t white = Solid(2, 1, 0x7FFF);
    Fill(0);
    screen.BlitAlpha(white, 0, 0, 0, 0, -1, -1, 128, false);
    EXPECT_EQ(At(0, 0), 0x3DEF);

    // Above 256 is a plain copy; keyed, zero source pixels leave the screen.
    const int32_t mixed = MakeImage(2, 1, [](uint32_t x, uint32_t) { return x ? 0x1234 : 0; });
    Fill(0x0421);
    screen.BlitAlpha(mixed, 0, 0, 0, 0, -1, -1, 300, true);
    EXPECT_EQ(At(0, 0), 0x0421);
    EXPECT_EQ(At(1, 0), 0x1234);
    // Unkeyed, a zero source pixel is blended like any other.
    screen.BlitAlpha(mixed, 0, 0, 0, 0, -1, -1, 128, false);
    // The shift rounds down, so a difference of -1 is not lost: blue becomes 1 + ((0 - 1) * 128 >>
    // 8) = 1 - 1 = 0, and the other channels also end at 0.
    EXPECT_EQ(At(0, 0), ReferenceBlend(0, 0x0421, 128));
}

// Rows of every length up to past two of the widest vector steps, at every
// alignment, so that each row's vector part and its tail both run, for the
// constant alphas and the alpha map.
TEST_F(Screen2DTest, AlphaRowsOfEveryLengthAndAlignment) {
    Open(80, 4);
    std::mt19937 random(7);
    const int32_t image = MakeImage(80, 4, [&](uint32_t x, uint32_t) { return uint16_t(x % 5 == 0 ? 0 : random()); });
    ZQRawImage map;
    ASSERT_TRUE(map.Create(80, 4, 8));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 80; ++x) map.Row(y)[x] = uint8_t(random());
    std::vector<uint16_t> before(80 * 4);
    for (uint16_t& p : before) p = uint16_t(random() & 0x7FFF);
    enum Kind { kPlain, kKeyed, kMapped };
    for (const Kind kind : {kPlain, kKeyed, kMapped}) {
        for (int32_t width = 1; width <= 70; ++width) {
            for (int32_t left = 0; left < 4; ++left) {
                // Blending reads what is already there, so the whole background, 80 pixels or 160
                // bytes a row, is put back before each draw.
                for (int32_t y = 0; y < 4; ++y) std::memcpy(screen.GetSurface()->Row(y), &before[size_t(y) * 80], 160);
                // Source and destination start at the same column, so screen column x shows source
                // column x, and screen row y shows source row y - 1. The widest draw ends at 3 +
                // 70 = 73, inside the 80 columns.
                if (kind == kMapped)
                    ASSERT_TRUE(screen.BlitAlphaMap(image, left, 1, left, 0, width, 2, &map));
                else
                    ASSERT_TRUE(screen.BlitAlpha(image, left, 1, left, 0, width, 2, 100, kind == kKeyed));
                for (int32_t y = 0; y < 4; ++y)
                    for (int32_t x = 0; x < 80; ++x) {
                        const uint16_t d = before[size_t(y) * 80 + size_t(x)];
                        const bool inside = y >= 1 && y < 3 && x >= left && x < left + width;
                        const uint16_t s = inside ? Pixels(image)->Row(uint32_t(y - 1))[x] : 0;
                        const int32_t a = kind == kMapped && inside ? map.Row(y - 1)[x] : 100;
                        // Pixels outside the drawn part must keep the background, which catches a
                        // vector step that writes past the row's end. The map variant skips zero
                        // source pixels without being asked, like a keyed draw.
                        const uint16_t want = !inside || (kind != kPlain && s == 0) ? d : ReferenceBlend(s, d, a);
                        ASSERT_EQ(At(x, y), want)
                            << "kind " << kind << " width " << width << " left " << left << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST_F(Screen2DTest, KeyedAlpha65535AddsWithSaturation) {
    const int32_t grey = Solid(1, 1, 0x3DEF);
    const int32_t white = Solid(1, 1, 0x7FFF);
    Fill(0x3DEF);
    // Each channel adds to 15 + 15 = 30, which is 0x7BDE; the white case further down reaches 31 +
    // 1 and is held at 31.
    screen.BlitAlpha(grey, 0, 0, 0, 0, -1, -1, 65535, true);
    EXPECT_EQ(At(0, 0), 0x7BDE);
    Fill(0x0421);
    screen.BlitAlpha(white, 0, 0, 0, 0, -1, -1, 65535, true);
    EXPECT_EQ(At(0, 0), 0x7FFF);
    // Unkeyed, 65535 is only a large alpha: a copy.
    Fill(0x3DEF);
    screen.BlitAlpha(grey, 0, 0, 0, 0, -1, -1, 65535, false);
    EXPECT_EQ(At(0, 0), 0x3DEF);
}

TEST_F(Screen2DTest, ModulatedAddsTheColourAndWrapsEachChannel) {
    const int32_t image = MakeImage(3, 1, [](uint32_t x, uint32_t) {
        return std::array<uint16_t, 3>{0x7C00, Rgb(3, 31, 4), 0}[x];
    });
    const ZQColour colour = ZQColour::FromRGBA(8, 8, 16);  // packs to 1, 1, 2
    Fill(0x1111);
    ASSERT_TRUE(screen.BlitModulated(image, 0, 0, 0, 0, -1, -1, true, &colour));
    EXPECT_EQ(At(0, 0), Rgb(0, 1, 2));  // red 31 + 1 wraps to 0
    EXPECT_EQ(At(1, 0), Rgb(4, 0, 6));  // green 31 + 1 wraps to 0
    EXPECT_EQ(At(2, 0), 0x1111);        // key skipped
}

TEST_F(Screen2DTest, TintMultipliesEachChannel) {
    const int32_t image = MakeImage(32, 1, [](uint32_t x, uint32_t) { return Rgb(x, x, x); });
    const ZQColour colours[] = {ZQColour::FromRGBA(255, 255, 255, 255), ZQColour::FromRGBA(255, 128, 0, 255),
                                ZQColour::FromRGBA(200, 100, 50, 128), ZQColour::FromRGBA(255, 255, 255, 0)};
    for (const ZQColour& colour : colours) {
        Fill(0x5555);
        ASSERT_TRUE(screen.BlitTinted(image, 0, 0, 0, 0, -1, -1, false, &colour));
        for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(At(x, 0), ReferenceTint(Rgb(x, x, x), colour)) << x;
    }
    // White keeps small values and takes one off the brightest.
    EXPECT_EQ(ReferenceTint(Rgb(31, 31, 31), colours[0]), Rgb(30, 30, 30));
    EXPECT_EQ(ReferenceTint(Rgb(3, 3, 3), colours[0]), Rgb(3, 3, 3));
}

TEST_F(Screen2DTest, AdditiveLightSaturatesAndAlwaysSkipsTheKey) {
    const int32_t image = MakeImage(3, 1, [](uint32_t x, uint32_t) {
        return std::array<uint16_t, 3>{Rgb(20, 10, 2), 0, Rgb(31, 31, 31)}[x];
    });
    Fill(Rgb(16, 4, 30));
    ASSERT_TRUE(screen.BlitAdditive(image, 0, 0, 0, 0, -1, -1, 1000));  // counts as 256
    // 20 + 16 is held at 31, 10 + 4 is 14, and 2 + 30 is held at 31. There is no key argument; the
    // zero pixel at column 1 is skipped regardless.
    EXPECT_EQ(At(0, 0), Rgb(31, 14, 31));
    EXPECT_EQ(At(1, 0), Rgb(16, 4, 30));
    EXPECT_EQ(At(2, 0), Rgb(31, 31, 31));

    Fill(Rgb(1, 1, 1));
    screen.BlitAdditive(image, 0, 0, 0, 0, -1, -1, 128);
    // Half of (20, 10, 2), rounded by the half-mask: 10, 5, 1.
    EXPECT_EQ(At(0, 0), Rgb(11, 6, 2));
}

// The game's screen is 5-5-5, which the renderer runs with constant shifts;
// any other 16-bit layout goes through the same rules read from its masks.
TEST(ZQScreen2D, OtherSixteenBitLayoutsFollowTheirOwnMasks) {
    class Rgb565Screen : public MemoryScreen {
    public:
        // Changes only how the 16-bit words are read; the surface keeps its size. The masks must
        // match kMasks565, from which the expected values are computed.
        void Use565() { pixelFormat.SetFromMasks(16, 0xF800, 0x07E0, 0x001F); }
    } screen;
    ASSERT_TRUE(screen.Open(64, 8));
    screen.Use565();
    std::mt19937 random(7);
    auto surface = std::make_unique<ZQImageSurface>();
    surface->Allocate(64, 8);
    for (uint32_t i = 0; i < 64 * 8; ++i) surface->Pixels()[i] = uint16_t(random());
    // Kept so the test can read the source after release() has given the surface to the screen;
    // the pointer is valid while the screen's store holds the image.
    const ZQImageSurface* image = surface.get();
    int32_t handle = -1;
    ASSERT_TRUE(screen.AddImage(surface.release(), &handle));
    std::vector<uint16_t> back(64 * 8);
    for (uint16_t& p : back) p = uint16_t(random());
    const auto paint = [&] {
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 64; ++x) screen.SetPixel(x, y, back[size_t(y) * 64 + size_t(x)]);
    };
    const ZQColour colour = ZQColour::FromRGBA(200, 120, 40, 180);
    const uint16_t packed = uint16_t(screen.GetPixelFormat().PackColour(200, 120, 40));
    struct Case {
        const char* name;
        std::function<bool()> draw;
        std::function<uint16_t(uint16_t, uint16_t)> expected;
    };
    // Additive light is the one case that tests s for 0, since it always skips the key; the others
    // are drawn unkeyed, so zero source pixels are worked out like the rest. The tint and
    // modulated rules ignore the destination.
    const Case cases[] = {
        {"alpha", [&] { return screen.BlitAlpha(handle, 0, 0, 0, 0, -1, -1, 77, false); },
         [](uint16_t s, uint16_t d) { return ReferenceBlend(s, d, 77, kMasks565); }},
        {"tint", [&] { return screen.BlitTinted(handle, 0, 0, 0, 0, -1, -1, false, &colour); },
         [&](uint16_t s, uint16_t) { return ReferenceTint(s, colour, kMasks565); }},
        {"additive", [&] { return screen.BlitAdditive(handle, 0, 0, 0, 0, -1, -1, 200); },
         [](uint16_t s, uint16_t d) { return s ? ReferenceAdditive(s, d, 200, kMasks565) : d; }},
        {"modulated", [&] { return screen.BlitModulated(handle, 0, 0, 0, 0, -1, -1, false, &colour); },
         [&](uint16_t s, uint16_t) { return ReferenceWrap(s, packed, kMasks565); }},
    };
    for (const Case& c : cases) {
        paint();
        ASSERT_TRUE(c.draw()) << c.name;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint16_t s = image->Row(uint32_t(y))[x];
                const uint16_t d = back[size_t(y) * 64 + size_t(x)];
                ASSERT_EQ(screen.Pixel(x, y), c.expected(s, d)) << c.name << " at " << x << "," << y;
            }
    }
}

// ---- alpha maps ----

class AlphaMapTest : public Screen2DTest {
protected:
    void SetUp() override {
        Screen2DTest::SetUp();
        image = MakeImage(4, 1, [](uint32_t x, uint32_t) { return x == 3 ? 0 : Rgb(31, 16, 8); });
        map.Create(4, 1, 8);
        const uint8_t alphas[] = {0, 128, 255, 255};
        std::memcpy(map.Row(0), alphas, 4);
        Fill(Rgb(1, 2, 3));
    }
    int32_t image = -1;
    ZQRawImage map;
};

TEST_F(AlphaMapTest, EachPixelBlendsByItsMapByte) {
    ASSERT_TRUE(screen.BlitAlphaMap(image, 0, 0, 0, 0, -1, -1, &map));
    const uint16_t source = Rgb(31, 16, 8);
    const uint16_t back = Rgb(1, 2, 3);
    EXPECT_EQ(At(0, 0), back);
    // Halfway from (1, 2, 3) to (31, 16, 8): 1 + 15, 2 + 7 and 3 + 2, so Rgb(16, 9, 5).
    EXPECT_EQ(At(1, 0), ReferenceBlend(source, back, 128));
    EXPECT_EQ(At(2, 0), ReferenceBlend(source, back, 255));
    EXPECT_EQ(At(3, 0), back);  // zero source pixel, whatever the map says
}

TEST_F(AlphaMapTest, FadedTintedAndColouredVariants) {
    const uint16_t source = Rgb(31, 16, 8);
    const uint16_t back = Rgb(1, 2, 3);
    ASSERT_TRUE(screen.BlitAlphaMapFaded(image, 0, 0, 0, 0, -1, -1, &map, 900));  // counts as 255
    EXPECT_EQ(At(2, 0), ReferenceBlend(source, back, (255 * 255) >> 8));
    Fill(back);
    screen.BlitAlphaMapFaded(image, 0, 0, 0, 0, -1, -1, &map, 100);
    EXPECT_EQ(At(1, 0), ReferenceBlend(source, back, (128 * 100) >> 8));

    const ZQColour half = ZQColour::FromRGBA(128, 128, 128, 255);
    Fill(back);
    ASSERT_TRUE(screen.BlitAlphaMapTinted(image, 0, 0, 0, 0, -1, -1, &map, &half));
    // The tint is applied to the source before the blend: (31, 16, 8) becomes (15, 8, 4), which is
    // then mixed with the background at 128.
    EXPECT_EQ(At(1, 0), ReferenceBlend(ReferenceTint(source, half), back, 128));

    const ZQColour add = ZQColour::FromRGBA(8, 128, 0, 255);  // packs to 1, 16, 0
    Fill(back);
    ASSERT_TRUE(screen.BlitAlphaMapColour(image, 0, 0, 0, 0, -1, -1, &map, &add));
    EXPECT_EQ(At(2, 0), ReferenceBlend(Rgb(0, 0, 8), back, 255));  // red and green wrap
}

TEST_F(AlphaMapTest, AMapOfAnotherSizeOrDepthIsRefused) {
    ZQRawImage narrow;
    narrow.Create(3, 1, 8);
    ZQRawImage deep;
    deep.Create(4, 1, 16);
    // A map must have the image's size and 8 bits per pixel. These entries break the width, break
    // the depth, and give no map at all; the count at the end shows that a refusal draws nothing.
    const ZQRawImage* const maps[] = {&narrow, &deep, nullptr};
    for (const ZQRawImage* bad : maps) {
        EXPECT_FALSE(screen.BlitAlphaMap(image, 0, 0, 0, 0, -1, -1, bad));
        EXPECT_FALSE(screen.BlitAlphaMapFaded(image, 0, 0, 0, 0, -1, -1, bad, 255));
    }
    EXPECT_EQ(CountNot(Rgb(1, 2, 3)), 0);
}

TEST_F(AlphaMapTest, TheMapIsSampledAtTheSourcePosition) {
    // Drawn from source column 1 onwards and shifted left of the screen.
    ASSERT_TRUE(screen.BlitAlphaMap(image, 5, 0, 1, 0, -1, -1, &map));
    // Screen column 5 shows source column 1, whose map byte is 128. In the next draw two columns
    // are cut off, so screen column 0 shows source column 2 with map byte 255.
    EXPECT_EQ(At(5, 0), ReferenceBlend(Rgb(31, 16, 8), Rgb(1, 2, 3), 128));
    ASSERT_TRUE(screen.BlitAlphaMap(image, -2, 1, 0, 0, -1, -1, &map));
    EXPECT_EQ(At(0, 1), ReferenceBlend(Rgb(31, 16, 8), Rgb(1, 2, 3), 255));
}

// ---- geometry and clipping ----

TEST_F(Screen2DTest, SizesOfMinusOneReachTheImageEdgeFromTheSourceOffset) {
    const int32_t image = Numbered(64, 64);
    EXPECT_FALSE(screen.BlitImage(nullptr, 0, 0, 0, 0, 1, 1, false));
    ASSERT_TRUE(screen.Blit(image, 0, 0, 10, 20, -1, -1, false));
    EXPECT_EQ(Changed(0), (ZQRect{0, 54, 0, 44}));
    EXPECT_EQ(At(0, 0), 1 + 10 + 100 * 20);
    EXPECT_EQ(At(53, 27), 1 + 63 + 100 * 47);
}

TEST_F(Screen2DTest, DestinationsOffTheScreenAreClipped) {
    const int32_t image = Numbered(10, 10);
    ASSERT_TRUE(screen.Blit(image, -5, -3, 0, 0, -1, -1, false));
    EXPECT_EQ(Changed(0), (ZQRect{0, 5, 0, 7}));
    EXPECT_EQ(At(0, 0), 1 + 5 + 100 * 3);
    screen.Clear();
    ASSERT_TRUE(screen.Blit(image, 60, 45, 0, 0, -1, -1, false));
    EXPECT_EQ(Changed(0), (ZQRect{60, 64, 45, 48}));
    screen.Clear();
    // Fully off the screen counts as success: nothing to draw is not an error.
    EXPECT_TRUE(screen.Blit(image, 64, 0, 0, 0, -1, -1, false));
    EXPECT_TRUE(screen.Blit(image, -10, 0, 0, 0, -1, -1, false));
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(Screen2DTest, SourceWindowsReachingOutsideTheImageDrawOnlyTheImagePart) {
    const int32_t image = Numbered(10, 10);
    // Left of and above the image: the window keeps its place on screen.
    ASSERT_TRUE(screen.Blit(image, 20, 20, -3, -2, 6, 6, false));
    // The window covers source columns -3 to 2 and rows -2 to 3. Only columns 0 to 2 and rows 0 to
    // 3 exist, and they land 3 right of and 2 below the asked position, at 23 and 22.
    EXPECT_EQ(Changed(0), (ZQRect{23, 26, 22, 26}));
    EXPECT_EQ(At(23, 22), 1);
    screen.Clear();
    // Starting beyond the image: nothing at all.
    EXPECT_TRUE(screen.Blit(image, 0, 0, 10, 0, -1, -1, false));
    EXPECT_TRUE(screen.Blit(image, 0, 0, 0, 50, -1, -1, false));
    EXPECT_TRUE(screen.BlitFlipped(image, 0, 0, 0, 12, -1, -1, false));
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(Screen2DTest, TheHotspotIsSubtractedFromThePosition) {
    const int32_t image = Numbered(4, 4);
    const ZQPoint hotspot{2, 1};
    ASSERT_TRUE(parent.SetImageHotspot(image, &hotspot));
    screen.Blit(image, 10, 10, 0, 0, -1, -1, false);
    EXPECT_EQ(Changed(0), (ZQRect{8, 12, 9, 13}));
}

TEST_F(Screen2DTest, DrawingIsLimitedToTheBoundingBoxOfTheDirtyParts) {
    const int32_t image = Solid(40, 40, 0x1234);
    screen.ResetDirtyRects();
    EXPECT_TRUE(screen.Blit(image, 0, 0, 0, 0, -1, -1, false));
    EXPECT_EQ(CountNot(0), 0);

    const ZQRect a{5, 10, 5, 10};
    const ZQRect b{20, 25, 30, 35};
    screen.AddDirtyRect(&a, false);
    screen.AddDirtyRect(&b, false);
    screen.Blit(image, 0, 0, 0, 0, -1, -1, false);
    // One box spans both marks, so the gap between them is drawn too: 20 x 30 = 600 pixels,
    // although the two marks cover only 25 each.
    EXPECT_EQ(Changed(0), (ZQRect{5, 25, 5, 35}));
    EXPECT_EQ(CountNot(0), 20 * 30);
}

TEST_F(Screen2DTest, UntrackedScreensMarkEverythingForTheFiveWholeFrameOperations) {
    const int32_t image = Solid(4, 4, 0x1234);
    const ZQColour colour = ZQColour::FromRGBA(10, 20, 30, 255);
    // Each draw touches at most 8 x 8 pixels, yet with tracking off it must leave one entry for
    // the whole 64 x 48 surface.
    const std::function<void()> marking[] = {
        [&] { screen.Blit(image, 0, 0, 0, 0, -1, -1, false); },
        [&] { screen.BlitTinted(image, 0, 0, 0, 0, -1, -1, false, &colour); },
        [&] { screen.BlitScaled(image, 0, 0, 8, 8, 0, 0, -1, -1, false); },
        [&] { screen.BlitModulated(image, 0, 0, 0, 0, -1, -1, false, &colour); },
        [&] { screen.FillRectBlend(0, 0, 4, 4, &colour); },
    };
    screen.SetDirtyTracking(false);
    for (const auto& draw : marking) {
        screen.ResetDirtyRects();
        draw();
        ASSERT_EQ(screen.GetDirtyRects()->GetCount(), 1);
        EXPECT_EQ((*screen.GetDirtyRects())[0], (ZQRect{0, 64, 0, 48}));
    }
    // The others still need marked areas.
    screen.ResetDirtyRects();
    Fill(0);
    screen.BlitAlpha(image, 0, 0, 0, 0, -1, -1, 256, false);
    EXPECT_EQ(screen.GetDirtyRects()->GetCount(), 0);
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(Screen2DTest, FlippedCopiesRowsUpsideDownCountingSourceRowsFromTheBottom) {
    const int32_t image = Numbered(3, 5);
    ASSERT_TRUE(screen.BlitFlipped(image, 0, 0, 0, 0, -1, -1, false));
    for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(At(1, y), 1 + 1 + 100 * (4 - y));
    screen.Clear();
    // srcY 1 skips the bottom row; two rows are drawn.
    screen.BlitFlipped(image, 0, 0, 1, 1, -1, 2, false);
    // Source column 1 leaves two of three columns. Rows are counted from the bottom: srcY 1 is
    // source row 3, shown first, and row 2 follows.
    EXPECT_EQ(Changed(0), (ZQRect{0, 2, 0, 2}));
    EXPECT_EQ(At(0, 0), 1 + 1 + 100 * 3);
    EXPECT_EQ(At(1, 1), 1 + 2 + 100 * 2);
}

TEST_F(Screen2DTest, KeyedCopiesSkipZeroPixels) {
    const int32_t image = MakeImage(4, 4, [](uint32_t x, uint32_t y) { return uint16_t((x + y) % 2 ? 0x7000 : 0); });
    Fill(0x0003);
    screen.Blit(image, 0, 0, 0, 0, -1, -1, true);
    EXPECT_EQ(At(0, 0), 0x0003);
    EXPECT_EQ(At(1, 0), 0x7000);
    // Flipped, screen row 0 shows source row 3: column 1 there is a key.
    screen.BlitFlipped(image, 10, 0, 0, 0, -1, -1, true);
    EXPECT_EQ(At(10, 0), 0x7000);
    EXPECT_EQ(At(11, 0), 0x0003);
    screen.Blit(image, 20, 0, 0, 0, -1, -1, false);
    EXPECT_EQ(At(20, 0), 0);
}

// ---- scaling ----

TEST_F(Screen2DTest, ScaledDownTakesEverySecondPixelAndUpRepeatsThem) {
    Open(128, 128);
    const int32_t big = Numbered(128, 128);
    // After the position come the drawn size, the source offset and the source size. Going from
    // 128 to 64 steps two source pixels each time, so screen (3, 5) takes source (6, 10).
    ASSERT_TRUE(screen.BlitScaled(big, 0, 0, 64, 64, 0, 0, -1, -1, false));
    EXPECT_EQ(Changed(0), (ZQRect{0, 64, 0, 64}));
    EXPECT_EQ(At(0, 0), 1);
    EXPECT_EQ(At(3, 5), 1 + 6 + 100 * 10);
    EXPECT_EQ(At(63, 63), 1 + 126 + 100 * 126);

    screen.Clear();
    const int32_t small = Numbered(2, 2);
    screen.BlitScaled(small, 10, 10, 6, 4, 0, 0, -1, -1, false);
    EXPECT_EQ(Changed(0), (ZQRect{10, 16, 10, 14}));
    // Six columns share two source pixels: column 2 takes 2 * 2 / 6 = 0 and column 4 takes 4 * 2 /
    // 6 = 1, in whole numbers. For the rows, 1 * 2 / 4 = 0 and 2 * 2 / 4 = 1.
    EXPECT_EQ(At(12, 11), 1);
    EXPECT_EQ(At(14, 12), 1 + 1 + 100);
}

TEST_F(Screen2DTest, ScaledClipsAgainstTheScreenAndKeepsTheSampling) {
    const int32_t small = Numbered(2, 2);
    // Starting off the screen: the visible part samples as if drawn whole.
    screen.BlitScaled(small, -3, -2, 8, 8, 0, 0, -1, -1, false);
    EXPECT_EQ(Changed(0), (ZQRect{0, 5, 0, 6}));
    // Screen column 0 is column 3 of the full picture and takes source 3 * 2 / 8 = 0; screen
    // column 1 is column 4 and takes source 1. Sampling from the clipped edge would put the change
    // elsewhere.
    EXPECT_EQ(At(0, 0), 1);
    EXPECT_EQ(At(1, 2), 1 + 1 + 100);
    // A source offset selects the window that is scaled.
    const int32_t strip = Numbered(8, 1);
    screen.Clear();
    screen.BlitScaled(strip, 0, 0, 8, 1, 4, 0, 4, 1, false);
    EXPECT_EQ(At(0, 0), 1 + 4);
    EXPECT_EQ(At(7, 0), 1 + 7);
}

// Twice the size, cut by the screen's edges or the dirty region at odd and
// even pixels: every drawn pixel is the source pixel at half its distance
// from the unclipped corner, and nothing outside the drawn part changes.
TEST_F(Screen2DTest, ScaledTwiceSamplesHalfTheDistanceWhereverItIsCut) {
    struct Case {
        const char* what;
        uint32_t w, h;
        int32_t x, y;
        ZQRect dirty;
        bool keyed;
    };
    const ZQRect all{0, 64, 0, 48};
    const Case cases[] = {
        {"odd width", 5, 3, 4, 4, all, false},
        {"one pixel", 1, 1, 7, 9, all, false},
        {"cut at an odd left edge", 7, 4, -3, 2, all, false},
        {"cut at the right edge", 9, 2, 57, 0, all, false},
        {"cut at the top and bottom", 4, 30, 10, -5, all, false},
        {"dirty part from an odd column", 12, 6, 3, 3, {8, 21, 4, 11}, false},
        {"keyed, odd width, cut left", 11, 5, -1, 1, all, true},
        {"keyed, dirty part", 20, 4, 2, 2, {5, 30, 0, 48}, true},
        {"wide rows", 32, 3, 0, 20, all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t image = MakeImage(c.w, c.h, [&](uint32_t x, uint32_t y) {
            return uint16_t(c.keyed && (x + y) % 3 == 0 ? 0 : 1 + x + 100 * y);
        });
        Fill(0x0007);
        DirtyOnly(c.dirty);
        ASSERT_TRUE(screen.BlitScaled(image, c.x, c.y, int32_t(2 * c.w), int32_t(2 * c.h), 0, 0, -1, -1, c.keyed));
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // Distances from the unclipped corner. With the picture at x = -3, screen column 0
                // is at distance 3 and shows source column 1, and screen column 1 at distance 4
                // shows source column 2, so a cut can split a doubled pixel.
                const int64_t u = x - c.x, v = y - c.y;
                const bool drawn = u >= 0 && v >= 0 && u < 2 * int64_t(c.w) && v < 2 * int64_t(c.h) &&
                                   c.dirty.Contains(ZQRect{x, x + 1, y, y + 1});
                const uint16_t source = drawn ? Pixels(image)->Row(uint32_t(v / 2))[u / 2] : 0;
                const uint16_t want = !drawn || source == 0 ? 0x0007 : source;
                ASSERT_EQ(At(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(Screen2DTest, ScaledKeyedSkipsZeroPixelsOnEveryRow) {
    const int32_t image = MakeImage(2, 1, [](uint32_t x, uint32_t) { return uint16_t(x ? 0x1234 : 0); });
    Fill(0x0003);
    ASSERT_TRUE(screen.BlitScaled(image, 0, 0, 4, 3, 0, 0, -1, -1, true));
    for (int32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(At(1, y), 0x0003) << y;
        EXPECT_EQ(At(2, y), 0x1234) << y;
    }
    EXPECT_EQ(At(0, 3), 0x0003);
}

TEST_F(Screen2DTest, ScaledAtTheSameSizeIsAPlainBlitWithItsHotspot) {
    const int32_t image = Numbered(4, 4);
    const ZQPoint hotspot{1, 1};
    parent.SetImageHotspot(image, &hotspot);
    screen.BlitScaled(image, 10, 10, 4, 4, 0, 0, -1, -1, false);
    EXPECT_EQ(Changed(0), (ZQRect{9, 13, 9, 13}));
    screen.Clear();
    // Scaled: no hotspot.
    screen.BlitScaled(image, 10, 10, 8, 8, 0, 0, -1, -1, false);
    EXPECT_EQ(Changed(0), (ZQRect{10, 18, 10, 18}));
    screen.Clear();
    EXPECT_TRUE(screen.BlitScaled(image, 10, 10, 0, 8, 0, 0, -1, -1, false));
    EXPECT_TRUE(screen.BlitScaled(image, 10, 10, -4, 8, 0, 0, -1, -1, false));
    EXPECT_EQ(CountNot(0), 0);
}

// ---- raw 16-bit images ----

TEST_F(Screen2DTest, Raw16CopiesTheStoredValuesUnconverted) {
    ZQRawImage raw;
    raw.Create(2, 2, 16);
    // Low byte first, as memcpy lays them into 16-bit pixels on a little-endian machine: 0x34,
    // 0x12 is read as 0x1234. 0xFFFF and 0x8001 show that the top bit, unused in 5-5-5, survives
    // the copy.
    const uint8_t bytes[] = {0xFF, 0xFF, 0x00, 0x00, 0x34, 0x12, 0x01, 0x80};
    std::memcpy(raw.Pixels(), bytes, sizeof bytes);
    Fill(0x0055);
    ASSERT_TRUE(screen.BlitRaw16(&raw, 1, 1, 0, 0, -1, -1, true));
    EXPECT_EQ(At(1, 1), 0xFFFF);
    EXPECT_EQ(At(2, 1), 0x0055);
    EXPECT_EQ(At(1, 2), 0x1234);
    EXPECT_EQ(At(2, 2), 0x8001);

    ZQRawImage eight;
    eight.Create(2, 2, 8);
    EXPECT_FALSE(screen.BlitRaw16(&eight, 0, 0, 0, 0, -1, -1, false));
    const ZQRawImage empty;
    EXPECT_FALSE(screen.BlitRaw16(&empty, 0, 0, 0, 0, -1, -1, false));
}

// ---- tiling ----

TEST_F(Screen2DTest, TilesRepeatAndTheLastOnesAreCut) {
    Open(128, 64);
    const int32_t image = Numbered(32, 32);
    // 70 is 32 + 32 + 6 and 40 is 32 + 8, so the last column of tiles is cut to 6 pixels and the
    // last row to 8.
    ASSERT_TRUE(screen.BlitTiled(image, 4, 2, 70, 40, false));
    EXPECT_EQ(Changed(0), (ZQRect{4, 74, 2, 42}));
    for (int32_t y = 2; y < 42; ++y)
        for (int32_t x = 4; x < 74; ++x) ASSERT_EQ(At(x, y), 1 + (x - 4) % 32 + 100 * ((y - 2) % 32)) << x << "," << y;
}

TEST_F(Screen2DTest, OffsetTilesStartInsideTheImage) {
    const int32_t image = Numbered(8, 4);
    ASSERT_TRUE(screen.BlitTiledOffset(image, 3, 1, 0, 0, 20, 10, false));
    EXPECT_EQ(Changed(0), (ZQRect{0, 20, 0, 10}));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(At(x, y), 1 + (x + 3) % 8 + 100 * ((y + 1) % 4)) << x << "," << y;
    // An offset beyond the image wraps round it.
    screen.Clear();
    screen.BlitTiledOffset(image, 11, -3, 0, 0, 20, 10, false);
    // 11 wraps to 3 in a width of 8, and -3 wraps to 1 in a height of 4; a plain remainder would
    // leave -3 negative.
    EXPECT_EQ(At(0, 0), 1 + 3 + 100 * 1);
}

TEST_F(Screen2DTest, TilesOfAnAreaFarOffTheScreenAreSkippedNotWalked) {
    // Millions of tiles left of and above the screen: only the visible ones
    // cost anything, and they line up with the area's start.
    const int32_t image = Numbered(3, 2);
    ASSERT_TRUE(screen.BlitTiled(image, -30000001, -20000000, 40000000, 20000010, false));
    // The area ends at row -20000000 + 20000010 = 10. Screen column 0 lies 30000001 from its left
    // edge, and 30000001 % 3 = 1, so it shows source column 1.
    EXPECT_EQ(Changed(0), (ZQRect{0, 64, 0, 10}));
    EXPECT_EQ(At(0, 0), 1 + 1);
    EXPECT_EQ(At(4, 9), 1 + 2 + 100);
}

TEST_F(Screen2DTest, AlphaTilesBlendAndEmptyImagesTileNothing) {
    const int32_t image = Solid(5, 5, Rgb(30, 30, 30));
    Fill(Rgb(10, 10, 10));
    ASSERT_TRUE(screen.BlitTiledAlpha(image, 0, 0, 12, 7, 128, false));
    // The pixel lies in a cut tile. Each pixel may be blended once only: (30 - 10) * 128 >> 8 adds
    // 10, giving 20, and a second pass would go further.
    EXPECT_EQ(At(11, 6), ReferenceBlend(Rgb(30, 30, 30), Rgb(10, 10, 10), 128));
    EXPECT_EQ(At(12, 6), Rgb(10, 10, 10));

    auto empty = std::make_unique<ZQImageSurface>();
    int32_t none = -1;
    parent.AddImage(empty.release(), &none);
    EXPECT_TRUE(screen.BlitTiled(none, 0, 0, 64, 48, false));
    EXPECT_FALSE(screen.BlitTiled(12345, 0, 0, 64, 48, false));
}

// ---- fills ----

TEST_F(Screen2DTest, FillRectBlendDarkensNonZeroPixelsToTheEdge) {
    Fill(Rgb(31, 20, 10));
    screen.GetSurface()->Row(10)[10] = 0;
    const ZQColour half = ZQColour::FromRGBA(255, 128, 0, 255);
    ASSERT_TRUE(screen.FillRectBlend(8, 8, -1, -1, &half));
    EXPECT_EQ(Changed(Rgb(31, 20, 10)), (ZQRect{8, 64, 8, 48}));
    EXPECT_EQ(At(9, 9), ReferenceTint(Rgb(31, 20, 10), half));
    EXPECT_EQ(At(10, 10), 0);
}

TEST_F(Screen2DTest, FillRectIsSolidOrBlendedInsideTheDirtyRegion) {
    const ZQColour solid = ZQColour::FromRGBA(255, 0, 0, 255);
    const ZQColour glass = ZQColour::FromRGBA(0, 0, 255, 64);
    DirtyOnly(ZQRect{0, 20, 0, 20});
    const ZQRect rect{10, 100, -5, 5};
    ASSERT_TRUE(screen.FillRect(&rect, &solid));
    EXPECT_EQ(Changed(0), (ZQRect{10, 20, 0, 5}));
    // Alpha 255 stores the colour as it is; blended by the rule it would reach only red 30.
    EXPECT_EQ(At(10, 0), 0x7C00);
    ASSERT_TRUE(screen.FillRect(&rect, &glass));
    EXPECT_EQ(At(10, 0), ReferenceBlend(0x001F, 0x7C00, 64));
}

TEST_F(Screen2DTest, FillsStayOnTheSurfaceWhenTransferredListsReachBeyondIt) {
    // Lists transferred from other screens are not clipped to this one.
    ZQDirtyRectList wide;
    wide.Add(ZQRect{0, 1000, 0, 1000});
    screen.ResetDirtyRects();
    screen.AddDirtyRects(&wide);
    const ZQColour solid = ZQColour::FromRGBA(255, 255, 255, 255);
    const ZQRect huge{-100, 2000, -100, 2000};
    EXPECT_TRUE(screen.FillRect(&huge, &solid));
    EXPECT_TRUE(screen.FillRectBlend(-100, -100, 5000, 5000, &solid));
    // Both fills must be cut to 64 x 48 even though the list allows 1000 x 1000. White tinting
    // white leaves 30 per channel, so no pixel turns 0.
    EXPECT_EQ(CountNot(0), 64 * 48);
}

// ---- lines and boxes ----

TEST_F(Screen2DTest, HorizontalAndVerticalLinesAreClampedAndInclusive) {
    const ZQColour white = ZQColour::FromRGBA(255, 255, 255, 255);
    screen.ResetDirtyRects();  // lines ignore the dirty region
    // Arguments are the row, then the first and last column, both drawn. -5 to 4 is cut to 0 to 4,
    // five pixels.
    ASSERT_TRUE(screen.DrawHLine(3, -5, 4, &white));
    EXPECT_EQ(Changed(0), (ZQRect{0, 5, 3, 4}));
    EXPECT_TRUE(screen.DrawHLine(48, 0, 10, &white));
    EXPECT_TRUE(screen.DrawHLine(10, 9, 8, &white));
    EXPECT_TRUE(screen.DrawVLine(64, 0, 10, &white));
    EXPECT_EQ(CountNot(0), 5);
    ASSERT_TRUE(screen.DrawVLine(63, 40, 100, &white));
    EXPECT_EQ(Changed(0), (ZQRect{0, 64, 3, 48}));
    EXPECT_EQ(CountNot(0), 5 + 8);
    EXPECT_EQ(screen.GetDirtyRects()->GetCount(), 0);

    const ZQColour faint = ZQColour::FromRGBA(255, 255, 255, 100);
    screen.DrawHLine(20, 0, 0, &faint);
    EXPECT_EQ(At(0, 20), ReferenceBlend(0x7FFF, 0, 100));
}

TEST_F(Screen2DTest, LinesLeaveOutTheEndPoint) {
    const ZQColour white = ZQColour::FromRGBA(255, 255, 255, 255);
    struct Case {
        ZQPoint p0, p1;
        std::vector<ZQPoint> plotted;
    };
    // The fourth case takes 4 steps with x moving -2 * 256 / 4 = -128 each: 10, 9.5, 9, 8.5,
    // rounded down to 10, 9, 9, 8. A line from a point to itself has no steps and draws nothing.
    const Case cases[] = {
        {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}}, {{5, 5}, {5, 5}, {}},
        {{2, 2}, {5, 5}, {{2, 2}, {3, 3}, {4, 4}}}, {{10, 0}, {8, 4}, {{10, 0}, {9, 1}, {9, 2}, {8, 3}}},
        {{-2, 0}, {2, 0}, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        screen.Clear();
        ASSERT_TRUE(screen.DrawLine(&c.p0, &c.p1, &white));
        EXPECT_EQ(CountNot(0), int(c.plotted.size())) << c.p0.x << "," << c.p0.y;
        for (const ZQPoint& p : c.plotted) EXPECT_EQ(At(p.x, p.y), 0x7FFF) << p.x << "," << p.y;
    }
}

// The line rule stepped naively over every point, clipped per point.
std::vector<ZQPoint> ReferenceLine(ZQPoint p0, ZQPoint p1, int32_t w, int32_t h) {
    const int64_t dx = p1.x - p0.x, dy = p1.y - p0.y;
    const int64_t n = std::max(std::abs(dx), std::abs(dy));
    const int64_t div = std::max<int64_t>(std::abs(dy) < std::abs(dx) ? std::abs(dx) : std::abs(dy), 1);
    std::vector<ZQPoint> out;
    // Positions carry 8 fraction bits. Stepping adds a truncated slope, so the error builds up
    // along the line and has to match: a slope of 1 in 3 adds 85 and not 85.33. The shift rounds
    // down, so -0.5 counts as column -1 and is off the screen.
    int64_t x = p0.x * 256, y = p0.y * 256;
    for (int64_t i = 0; i < n; ++i, x += dx * 256 / div, y += dy * 256 / div)
        if ((x >> 8) >= 0 && (x >> 8) < w && (y >> 8) >= 0 && (y >> 8) < h)
            out.push_back({int32_t(x >> 8), int32_t(y >> 8)});
    return out;
}

TEST_F(Screen2DTest, LinesCrossingTheEdgesPlotWhatTheFullWalkWould) {
    const ZQColour white = ZQColour::FromRGBA(255, 255, 255, 255);
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(-90, 150);
    for (int round = 0; round < 300; ++round) {
        const ZQPoint p0{coordinate(random), coordinate(random)};
        const ZQPoint p1{coordinate(random), coordinate(random)};
        Fill(0);
        ASSERT_TRUE(screen.DrawLine(&p0, &p1, &white));
        const std::vector<ZQPoint> expected = ReferenceLine(p0, p1, 64, 48);
        int plotted = 0;
        for (const ZQPoint& p : expected) plotted += At(p.x, p.y) == 0x7FFF;
        // Equal counts rule out extra pixels, and the loop after it finds missing ones. This works
        // because the longer axis moves a whole pixel each step, so no point is listed twice.
        ASSERT_EQ(plotted, CountNot(0)) << p0.x << "," << p0.y << " to " << p1.x << "," << p1.y;
        for (const ZQPoint& p : expected)
            ASSERT_EQ(At(p.x, p.y), 0x7FFF) << p0.x << "," << p0.y << " to " << p1.x << "," << p1.y;
    }
}

TEST_F(Screen2DTest, LinesWithFarOffEndsDrawOnlyTheirVisiblePart) {
    const ZQColour white = ZQColour::FromRGBA(255, 255, 255, 255);
    // The distance, 4000000000, does not fit in 32 bits, and walking it step by step would take
    // far too long for 64 pixels.
    const ZQPoint p0{-2000000000, 5};
    const ZQPoint p1{2000000000, 5};
    ASSERT_TRUE(screen.DrawLine(&p0, &p1, &white));
    EXPECT_EQ(Changed(0), (ZQRect{0, 64, 5, 6}));
    EXPECT_EQ(CountNot(0), 64);
}

TEST_F(Screen2DTest, RectanglesIncludeTheirExclusiveEdges) {
    const ZQColour white = ZQColour::FromRGBA(255, 255, 255, 255);
    const ZQRect rect{10, 20, 10, 20};
    ASSERT_TRUE(screen.DrawRect(&rect, &white));
    // Columns and rows 10 to 20 are all used, an outline of 11 x 11: 4 * 10 = 40 pixels. Fills and
    // bevel boxes stop one short of right and bottom.
    EXPECT_EQ(Changed(0), (ZQRect{10, 21, 10, 21}));
    EXPECT_EQ(CountNot(0), 40);
    EXPECT_EQ(At(20, 20), 0x7FFF);
    EXPECT_EQ(At(15, 15), 0);
}

TEST_F(Screen2DTest, BevelBoxEdges) {
    const ZQColour fill = ZQColour::FromRGBA(0, 0, 128, 255);
    const ZQColour light = ZQColour::FromRGBA(255, 255, 255, 255);
    const ZQColour shadow = ZQColour::FromRGBA(8, 8, 8, 255);
    const uint16_t f = 0x0010, l = 0x7FFF, s = 0x0421;
    const ZQRect box{2, 6, 2, 6};

    ASSERT_TRUE(screen.DrawBevelBox(&box, &fill, &light, &shadow));
    // Where light and shadow would meet (top-right, bottom-left) the fill
    // shows.
    const uint16_t differing[4][4] = {{l, l, l, f}, {l, f, f, s}, {l, f, f, s}, {f, s, s, s}};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(2 + x, 2 + y), differing[y][x]) << x << "," << y;
    EXPECT_EQ(Changed(0), (ZQRect{2, 6, 2, 6}));

    screen.Clear();
    // With one colour for both edges the two corners are no longer left to the fill, so the border
    // closes.
    ASSERT_TRUE(screen.DrawBevelBox(&box, &fill, &light, &light));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(At(2 + x, 2 + y), (x == 0 || y == 0 || x == 3 || y == 3) ? l : f) << x << "," << y;

    // Boxes at the ends of the coordinate range lie off the surface; their
    // inner edges must not wrap round onto it.
    const ZQRect farOff[] = {{INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX},
                             {70, 80, INT32_MAX, INT32_MAX},
                             {70, INT32_MIN, 60, INT32_MIN}};
    // Taking 1 from INT32_MIN or adding 1 to INT32_MAX does not fit in 32 bits, so edges have to
    // be cut before such steps. The last two boxes are also empty or reversed, which is no error
    // either.
    for (const ZQRect& far : farOff) {
        screen.Clear();
        ASSERT_TRUE(screen.DrawBevelBox(&far, &fill, &light, &shadow));
        EXPECT_EQ(CountNot(0), 0) << far.left << " " << far.right << " " << far.top << " " << far.bottom;
    }
}

// ---- dirty rectangles through the screen ----

TEST_F(Screen2DTest, AddDirtyRectClipsToTheSurfaceAndRefusesEmptyRectangles) {
    screen.ResetDirtyRects();
    const ZQRect partly{-10, 10, -10, 10};
    EXPECT_TRUE(screen.AddDirtyRect(&partly, false));
    ASSERT_EQ(screen.GetDirtyRects()->GetCount(), 1);
    EXPECT_EQ((*screen.GetDirtyRects())[0], (ZQRect{0, 10, 0, 10}));
    const ZQRect empty{5, 5, 0, 10};
    // Zero width is refused with false, whereas a proper rectangle off the surface answers true
    // and records nothing.
    EXPECT_FALSE(screen.AddDirtyRect(&empty, false));
    const ZQRect outside{100, 200, 0, 10};
    EXPECT_TRUE(screen.AddDirtyRect(&outside, false));
    EXPECT_EQ(screen.GetDirtyRects()->GetCount(), 1);
}

TEST_F(Screen2DTest, AFullDirtyListCollapsesIntoTheWholeSurface) {
    screen.ResetDirtyRects();
    for (int32_t i = 0; i < 99; ++i) {
        // Twenty dots to a row, three pixels apart, so no two touch. The last, i = 98, is at
        // column 54, row 12, inside the surface.
        const ZQRect dot{(i % 20) * 3, (i % 20) * 3 + 1, (i / 20) * 3, (i / 20) * 3 + 1};
        ASSERT_TRUE(screen.AddDirtyRect(&dot, false));
    }
    EXPECT_EQ(screen.GetDirtyRects()->GetCount(), 99);
    const ZQRect last{62, 63, 46, 47};
    // The hundredth mark does not fit as an entry of its own; the list is replaced by one
    // rectangle that covers the surface and so every earlier mark.
    EXPECT_TRUE(screen.AddDirtyRect(&last, false));
    ASSERT_EQ(screen.GetDirtyRects()->GetCount(), 1);
    EXPECT_EQ((*screen.GetDirtyRects())[0], (ZQRect{0, 64, 0, 48}));

    ZQDirtyRectList many;
    for (int32_t i = 0; i < 99; ++i) many.Add(ZQRect{i * 3, i * 3 + 1, 0, 1});
    const ZQPoint none{};
    EXPECT_TRUE(screen.AddDirtyRectsOffset(&many, &none));
    EXPECT_EQ(screen.GetDirtyRects()->GetCount(), 1);
}

TEST_F(Screen2DTest, AddDirtyRectCanClearTheArea) {
    Fill(0x1111);
    const ZQRect rect{60, 70, 40, 50};
    screen.AddDirtyRect(&rect, true);
    // The clear is cut to the surface: 4 columns and 8 rows of the 10 x 10 asked for remain.
    EXPECT_EQ(CountNot(0x1111), 4 * 8);
    EXPECT_EQ(At(60, 40), 0);
}

TEST_F(Screen2DTest, BackScreenListsTransferWithAnOffset) {
    screen.ResetDirtyRects();
    const ZQRect rect{10, 50, 4, 40};
    screen.AddDirtyRect(&rect, false);
    parent.ResetDirtyRects();
    const ZQPoint offset{-4, 2};
    EXPECT_TRUE(parent.AddDirtyRectsOffset(screen.GetDirtyRects(), &offset));
    ASSERT_EQ(parent.GetDirtyRects()->GetCount(), 1);
    EXPECT_EQ((*parent.GetDirtyRects())[0], (ZQRect{6, 50, 6, 40}));
    // Presenting uses up the list: one entry is recorded in presented and no mark is left for the
    // next frame.
    parent.Present();
    ASSERT_EQ(parent.presented.size(), 1u);
    EXPECT_EQ(parent.GetDirtyRects()->GetCount(), 0);
}

// ---- back screen and lock failures ----

TEST(ZQBackScreen2D, RefusesToDrawUntilCreatedAndCreatesCleared) {
    MemoryScreen parent;
    ASSERT_TRUE(parent.Open(8, 8));
    ZQBackScreen2D back(&parent, nullptr);
    auto surface = std::make_unique<ZQImageSurface>();
    surface->Allocate(2, 2);
    EXPECT_FALSE(back.BlitImage(surface.get(), 0, 0, 0, 0, -1, -1, false));
    EXPECT_FALSE(back.Clear());
    EXPECT_FALSE(back.Present());

    ZQScreenMode mode;
    mode.width = 0;
    mode.height = 5;
    EXPECT_FALSE(back.Create(&mode, ""));
    EXPECT_FALSE(back.Create(nullptr, ""));
    mode.width = 6;
    mode.fullScreen = 1;
    // Full-screen and title have no meaning for a back screen and are dropped. Create writes the
    // pixel format into the caller's mode and marks the cleared surface dirty as a whole.
    ASSERT_TRUE(back.Create(&mode, "ignored"));
    EXPECT_EQ(mode.format, ZQPixelFormat::Rgb555());
    EXPECT_FALSE(back.IsFullScreen());
    EXPECT_EQ(back.GetTitle(), "");
    ASSERT_EQ(back.GetDirtyRects()->GetCount(), 1);
    EXPECT_EQ((*back.GetDirtyRects())[0], (ZQRect{0, 6, 0, 5}));
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(back.GetSurface()->Row(y)[x], 0);

    // Re-creating while locked is refused.
    ZQSurfaceDesc desc;
    ASSERT_TRUE(back.Lock(&desc));
    EXPECT_EQ(desc.pitch, 12);
    EXPECT_FALSE(back.Create(&mode, ""));
    back.Unlock();
    // This second call has no lock to match; the count must stop at 0 and not go below.
    back.Unlock();
    EXPECT_EQ(back.GetLockCount(), 0);
}

TEST(ZQScreen2D, OperationsFailWhenTheSurfaceCannotBeLocked) {
    MemoryScreen screen;
    ASSERT_TRUE(screen.Open(8, 8));
    auto surface = std::make_unique<ZQImageSurface>();
    surface->Allocate(2, 2);
    int32_t handle = -1;
    // Stored before locks start to fail, so the refusals below come from the lock and not from a
    // bad handle.
    ASSERT_TRUE(screen.AddImage(surface.release(), &handle));
    ZQImageSurface* image = nullptr;
    ASSERT_TRUE(screen.GetImage(handle, &image));
    screen.FailLocks(true);
    const ZQColour c = ZQColour::FromRGBA(1, 2, 3, 255);
    const ZQRect r{0, 4, 0, 4};
    const ZQPoint p0{0, 0}, p1{4, 4};
    EXPECT_FALSE(screen.Blit(handle, 0, 0, 0, 0, -1, -1, false));
    EXPECT_FALSE(screen.BlitImageAlpha(image, 0, 0, 0, 0, -1, -1, 128, false));
    EXPECT_FALSE(screen.BlitScaled(handle, 0, 0, 4, 4, 0, 0, -1, -1, false));
    EXPECT_FALSE(screen.BlitTiled(handle, 0, 0, 4, 4, false));
    EXPECT_FALSE(screen.FillRect(&r, &c));
    EXPECT_FALSE(screen.FillRectBlend(0, 0, 4, 4, &c));
    EXPECT_FALSE(screen.DrawHLine(0, 0, 4, &c));
    EXPECT_FALSE(screen.DrawLine(&p0, &p1, &c));
    // Marking an area of a lost surface records nothing but is no error.
    screen.ResetDirtyRects();
    EXPECT_TRUE(screen.AddDirtyRect(&r, false));
    EXPECT_EQ(screen.GetDirtyRects()->GetCount(), 0);
}

TEST(ZQScreen, ToggleFullScreenTwiceReturnsToTheFirstModeAndDropsImages) {
    MemoryScreen screen;
    ASSERT_TRUE(screen.Open(16, 8));
    ZQRawImage raw;
    raw.Create(2, 2, 24);
    int32_t handle = -1;
    ASSERT_TRUE(screen.CreateImage(&raw, &handle, 0));
    EXPECT_TRUE(screen.ToggleFullScreen());
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_TRUE(screen.ToggleFullScreen());
    EXPECT_FALSE(screen.IsFullScreen());
    EXPECT_EQ(screen.GetWidth(), 16);
    EXPECT_EQ(screen.GetHeight(), 8);
    EXPECT_EQ(screen.GetTitle(), "test");
    // Each toggle re-creates the screen, and the images do not survive it, so callers must load
    // them again; the size and title are kept.
    EXPECT_FALSE(screen.IsImageValid(handle));
    // A failed re-creation answers false.
    ZQSurfaceDesc desc;
    // A held lock is what makes the re-creation fail here.
    screen.Lock(&desc);
    EXPECT_FALSE(screen.ToggleFullScreen());
    screen.Unlock();
}

}  // namespace
