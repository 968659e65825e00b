/*
 * Pins how a pixel format is derived from channel masks and then used to pack, unpack and convert
 * palettes. SetFromMasks works out shift, bit count and loss for each channel, and packing and
 * unpacking give results that follow from those values. The palette tests run the same packing
 * over arrays and check the count and null rules.
 */
#include "engine/render/ZQPixelFormat.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct MaskCase {
    uint32_t red, green, blue;
    // Shift is the position of the mask's lowest set bit, bits is its width, and loss is 8 minus
    // bits. Green 0x07E0 covers bits 5 to 10, giving shift 5, 6 bits and loss 2.
    std::array<int32_t, 3> shifts, bits, losses;  // red, green, blue
};

class SetFromMasks : public testing::TestWithParam<MaskCase> {};

TEST_P(SetFromMasks, DerivesShiftBitsAndLossPerChannel) {
    const MaskCase& c = GetParam();
    ZQPixelFormat f;
    f.SetFromMasks(16, c.red, c.green, c.blue);
    EXPECT_EQ(f.bitsPerPixel, 16);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::array{f.redShift, f.greenShift, f.blueShift}), c.shifts);
    EXPECT_EQ((std::array{f.redBits, f.greenBits, f.blueBits}), c.bits);
    EXPECT_EQ((std::array{f.redLoss, f.greenLoss, f.blueLoss}), c.losses);
    EXPECT_EQ(uint32_t(f.redMask), c.red);
    EXPECT_EQ(uint32_t(f.blueMask), c.blue);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, SetFromMasks,
    testing::Values(MaskCase{0x7C00, 0x03E0, 0x001F, {10, 5, 0}, {5, 5, 5}, {3, 3, 3}},
                    MaskCase{0xF800, 0x07E0, 0x001F, {11, 5, 0}, {5, 6, 5}, {3, 2, 3}},
                    MaskCase{0xFF0000, 0x00FF00, 0x0000FF, {16, 8, 0}, {8, 8, 8}, {0, 0, 0}},
                    // A missing channel packs to nothing and unpacks to 0.
                    MaskCase{0, 0x03E0, 0, {0, 5, 0}, {0, 5, 0}, {8, 3, 8}}));

TEST(ZQPixelFormat, PacksRgb555) {
    const ZQPixelFormat f = ZQPixelFormat::Rgb555();
    struct Case {
        uint8_t r, g, b;
        uint32_t pixel;
    };
    // Channels are cut down, not rounded: 7 >> 3 is 0, so 7,7,7 packs to black. For 255,128,0 red
    // gives 31 << 10 = 0x7C00 and green 16 << 5 = 0x0200, together 0x7E00.
    for (const Case& c : {Case{255, 128, 0, 0x7E00}, Case{8, 8, 8, 0x0421}, Case{7, 7, 7, 0x0000},
                          Case{255, 255, 255, 0x7FFF}, Case{0, 0, 255, 0x001F}, Case{0, 255, 0, 0x03E0}})
        EXPECT_EQ(f.PackColour(c.r, c.g, c.b), c.pixel) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(ZQPixelFormat, PacksThirtyTwoBitUnchanged) {
    ZQPixelFormat f;
    f.SetFromMasks(32, 0xFF0000, 0x00FF00, 0x0000FF);
    EXPECT_EQ(f.PackColour(0x12, 0x34, 0x56), 0x123456u);
}

// Every channel value survives a round trip with its low loss bits cleared.
TEST(ZQPixelFormat, UnpackInvertsPackUpToLoss) {
    const ZQPixelFormat f = ZQPixelFormat::Rgb555();
    for (int v = 0; v < 256; ++v) {
        uint8_t r, g, b;
        // Green runs against red and blue, so taking it for either of them would show. With v =
        // 13, red comes back as 8 and green, from 242, as 240.
        f.UnpackPixel(f.PackColour(uint8_t(v), uint8_t(255 - v), uint8_t(v)), r, g, b);
        ASSERT_EQ(r, v & 0xF8);
        ASSERT_EQ(g, (255 - v) & 0xF8);
        ASSERT_EQ(b, v & 0xF8);
    }
}

TEST(ZQPixelFormat, PaletteToPixelsConvertsCountEntriesIgnoringAlpha) {
    const ZQPixelFormat f = ZQPixelFormat::Rgb555();
    // The first entry has alpha 0 and must still convert to full white.
    const ZQColour palette[3] = {ZQColour::FromRGBA(255, 255, 255, 0), ZQColour::FromRGBA(8, 8, 8, 255),
                                 ZQColour::FromRGBA(255, 0, 0)};
    // The third slot holds a marker that must survive, since only two entries are converted.
    uint16_t out16[3] = {1, 1, 0xABCD};
    ASSERT_TRUE(f.PaletteToPixels16(out16, palette, 2));
    EXPECT_EQ(out16[0], 0x7FFF);
    EXPECT_EQ(out16[1], 0x0421);
    EXPECT_EQ(out16[2], 0xABCD);

    uint32_t out32[3] = {};
    ASSERT_TRUE(f.PaletteToPixels32(out32, palette, 3));
    // The wider output changes the slot size, not the format: red is still packed as 5-5-5.
    EXPECT_EQ(out32[2], 0x7C00u);
}

TEST(ZQPixelFormat, PaletteToPixelsRefusesNullArraysAndNegativeCounts) {
    const ZQPixelFormat f = ZQPixelFormat::Rgb555();
    const ZQColour palette[1] = {};
    uint16_t out16[1];
    uint32_t out32[1];
    EXPECT_FALSE(f.PaletteToPixels16(nullptr, palette, 1));
    EXPECT_FALSE(f.PaletteToPixels16(out16, nullptr, 1));
    EXPECT_FALSE(f.PaletteToPixels16(out16, palette, -1));
    EXPECT_FALSE(f.PaletteToPixels32(nullptr, palette, 1));
    EXPECT_FALSE(f.PaletteToPixels32(out32, palette, -1));
    // A count of zero succeeds, unlike a negative one.
    EXPECT_TRUE(f.PaletteToPixels16(out16, palette, 0));
}

TEST(ZQPixelFormat, ClearZeroesEveryField) {
    ZQPixelFormat f = ZQPixelFormat::Rgb555();
    f.Clear();
    EXPECT_EQ(f, ZQPixelFormat{});
}

}  // namespace
