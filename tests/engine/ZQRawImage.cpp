/*
 * Tests an in-memory pixel buffer with an optional palette: how its sizes follow from width,
 * height and depth, what a refused Create or a Free leaves behind, and how mirroring, flipping and
 * palette halving change the bytes. Rows lie back to back from Pixels(), so the tests fill an
 * image through Pixels() or Row() and then compare whole rows.
 */
#include "engine/render/ZQRawImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct DepthCase {
    int32_t bitsPerPixel, bytesPerPixel;
};

class RawImageDepth : public testing::TestWithParam<DepthCase> {};

// Rows carry no padding: three pixels at 24 bits take 9 bytes, not 12, and row 1 starts at
// Pixels() + 9. A new image is zeroed and has no palette even at 8 bits; that takes a separate
// CreatePalette call.
TEST_P(RawImageDepth, CreateSizesRowsByBytesPerPixel) {
    ZQRawImage image;
    ASSERT_TRUE(image.Create(3, 2, GetParam().bitsPerPixel));
    EXPECT_EQ(image.BytesPerPixel(), GetParam().bytesPerPixel);
    EXPECT_EQ(image.RowBytes(), size_t(3 * GetParam().bytesPerPixel));
    EXPECT_EQ(image.PixelBytes(), 2 * image.RowBytes());
    EXPECT_EQ(image.Row(1), image.Pixels() + image.RowBytes());
    EXPECT_EQ(image.Palette(), nullptr);
    for (size_t i = 0; i < image.PixelBytes(); ++i) ASSERT_EQ(image.Pixels()[i], 0);
}

// 15 bits fill two bytes just as 16 do, so the depth cannot simply be divided by eight, which
// would give 1.
INSTANTIATE_TEST_SUITE_P(Depths, RawImageDepth,
                         testing::Values(DepthCase{8, 1}, DepthCase{15, 2}, DepthCase{16, 2}, DepthCase{24, 3},
                                         DepthCase{32, 4}));

TEST(ZQRawImage, CreateRefusesUnknownDepthsAndNegativeSizes) {
    ZQRawImage image;
    image.SetName("kept");
    for (int32_t bpp : {0, 1, 4, 12, 40}) {
        // A good image is made before each bad depth, so the zeros afterwards prove that the
        // failed Create dropped the old pixels.
        ASSERT_TRUE(image.Create(2, 2, 8));
        EXPECT_FALSE(image.Create(2, 2, bpp)) << bpp;
        EXPECT_EQ(image.PixelBytes(), 0u);
        EXPECT_EQ(image.BitsPerPixel(), 0);
    }
    EXPECT_FALSE(image.Create(-1, 2, 8));
    EXPECT_FALSE(image.Create(2, -1, 8));
    EXPECT_EQ(image.Name(), "kept");
}

TEST(ZQRawImage, FreeKeepsTheName) {
    ZQRawImage image;
    image.Create(4, 4, 8);
    image.CreatePalette({});
    image.SetName("ball");
    image.Free();
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.BitsPerPixel(), 0);
    EXPECT_EQ(image.Palette(), nullptr);
    EXPECT_EQ(image.Name(), "ball");
}

std::vector<uint8_t> RowBytes(const ZQRawImage& image, int32_t y) {
    // Two pointers cannot be uint8_t elements, so the braces select the vector's range constructor
    // and copy the row.
    return {image.Row(y), image.Row(y) + image.RowBytes()};
}

TEST(ZQRawImage, MirrorReversesWholePixelsOfEveryRow) {
    ZQRawImage image;
    image.Create(3, 2, 16);
    // The two bytes of each pixel differ, so reversing bytes instead of pixels would show: A0 A1
    // moves to the end in that order. With three pixels the middle one stays in place.
    const uint8_t pixels[] = {0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 1, 2, 3, 4, 5, 6};
    std::copy(std::begin(pixels), std::end(pixels), image.Pixels());
    image.MirrorHorizontal();
    EXPECT_EQ(RowBytes(image, 0), (std::vector<uint8_t>{0xC0, 0xC1, 0xB0, 0xB1, 0xA0, 0xA1}));
    EXPECT_EQ(RowBytes(image, 1), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));

    // Three-byte pixels in an even count: there is no middle pixel, and a swap of two or four
    // bytes at a time would mix neighbours.
    ZQRawImage wide;
    wide.Create(2, 1, 24);
    const uint8_t bgr[] = {1, 2, 3, 4, 5, 6};
    std::copy(std::begin(bgr), std::end(bgr), wide.Pixels());
    wide.MirrorHorizontal();
    EXPECT_EQ(RowBytes(wide, 0), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(ZQRawImage, FlipReversesRowOrder) {
    ZQRawImage image;
    image.Create(2, 3, 8);
    // Rows hold 10, 11 and 12, so the outer two trade places and the middle one stays.
    for (int y = 0; y < 3; ++y) image.Row(y)[0] = image.Row(y)[1] = uint8_t(10 + y);
    image.FlipVertical();
    EXPECT_EQ(RowBytes(image, 0), (std::vector<uint8_t>{12, 12}));
    EXPECT_EQ(RowBytes(image, 1), (std::vector<uint8_t>{11, 11}));
    EXPECT_EQ(RowBytes(image, 2), (std::vector<uint8_t>{10, 10}));

    ZQRawImage single;
    single.Create(2, 1, 8);
    single.Row(0)[0] = 7;
    single.FlipVertical();
    EXPECT_EQ(single.Row(0)[0], 7);
}

TEST(ZQRawImage, HalvingShiftsEveryPaletteByteAlphaIncluded) {
    ZQRawImage image;
    image.Create(1, 1, 8);
    // The given colour fills the whole palette, so entry 255, not set again here, shows that the
    // halving reaches the end.
    ZQColour* palette = image.CreatePalette(ZQColour{0, 0, 0, 255});
    palette[0] = ZQColour{200, 101, 3, 255};
    image.HalvePaletteBrightness();
    // Each byte is halved and rounded down: 101 becomes 50, 3 becomes 1 and alpha 255 becomes 127.
    EXPECT_EQ(image.Palette()[0], (ZQColour{100, 50, 1, 127}));
    EXPECT_EQ(image.Palette()[255], (ZQColour{0, 0, 0, 127}));
}

}  // namespace
