/*
 * Checks the 16-bit surface: conversion from raw images of several depths, with and without
 * dithering, then the plain, scaled and tiled copies between surfaces, and the lock count. The
 * copy tests fill a source with values that tell their own position and a destination with one
 * background value, so an expected pixel shows where it came from or that it was left untouched.
 * Copies are expected to clip to both surfaces and to return true even when nothing is left to
 * draw. A failed conversion, by contrast, returns false and leaves a surface of size zero.
 */
#include "engine/render/ZQImageSurface.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQRawImage.h"

namespace {

// Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; bit 15 is unused.
const ZQPixelFormat kRgb555 = ZQPixelFormat::Rgb555();

std::vector<uint16_t> PixelsOf(const ZQImageSurface& s) {
    return {s.Pixels(), s.Pixels() + size_t(s.Width()) * s.Height()};
}

// ---- Conversion of decoded images ----

// A 1 x 1 image of the given depth holding bytes.
ZQRawImage OnePixel(int32_t bpp, std::vector<uint8_t> bytes) {
    ZQRawImage image;
    image.Create(1, 1, bpp);
    // The bytes must fill no more than the one pixel: two for depths 15 and 16, three for 24, four
    // for 32.
    std::copy(bytes.begin(), bytes.end(), image.Pixels());
    return image;
}

ZQRawImage Palettised(int32_t width, int32_t height, ZQColour entry0) {
    ZQRawImage image;
    image.Create(width, height, 8);
    // Only entry 0 is set to the given colour. Tests that write no indices count on Create leaving
    // them 0, so that the whole image shows entry0.
    image.CreatePalette(ZQColour{})[0] = entry0;
    return image;
}

struct ConversionCase {
    const char* what;
    int32_t bpp;
    // In memory order, low byte first: {0xFF, 0x7F} is the value 0x7FFF.
    std::vector<uint8_t> bytes;
    uint16_t pixel;
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, GivesTheRgb555Pixel) {
    ZQImageSurface surface;
    ASSERT_TRUE(surface.CreateFromRawImage(OnePixel(GetParam().bpp, GetParam().bytes), kRgb555, 0));
    ASSERT_EQ(surface.Width(), 1u);
    EXPECT_EQ(surface.Pixels()[0], GetParam().pixel);
}

// For the 24-bit case each byte loses its low three bits: blue 0x10 gives 2, green 0x20 gives 4,
// red 0x30 gives 6, and 6 << 10 | 4 << 5 | 2 is 0x1882. In 565 green has six bits, so 0x07E0 holds
// 63 and becomes 31, or 0x03E0.
INSTANTIATE_TEST_SUITE_P(
    Depths, Conversion,
    testing::Values(ConversionCase{"x555 white", 15, {0xFF, 0x7F}, 0x7FFF},
                    ConversionCase{"x555 ignores bit 15", 15, {0x21, 0x84}, 0x0421},
                    ConversionCase{"565 white", 16, {0xFF, 0xFF}, 0x7FFF},
                    ConversionCase{"565 green drops its low bit", 16, {0xE0, 0x07}, 0x03E0},
                    ConversionCase{"565 red", 16, {0x00, 0xF8}, 0x7C00},
                    ConversionCase{"565 blue", 16, {0x1F, 0x00}, 0x001F},
                    ConversionCase{"24 is blue green red", 24, {0x10, 0x20, 0x30}, 0x1882},
                    ConversionCase{"32 ignores the fourth byte", 32, {0x10, 0x20, 0x30, 0xFF}, 0x1882}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(ZQImageSurfaceConversion, PalettisedLooksUpEachIndex) {
    ZQRawImage image = Palettised(2, 1, ZQColour::FromRGBA(255, 255, 255));
    // 4 is below the first five-bit step of 8, so this entry converts to 0.
    image.Palette()[7] = ZQColour::FromRGBA(4, 4, 4);
    image.Row(0)[1] = 7;
    image.SetName("bricks");
    ZQImageSurface surface;
    ASSERT_TRUE(surface.CreateFromRawImage(image, kRgb555, 0));
    EXPECT_EQ(PixelsOf(surface), (std::vector<uint16_t>{0x7FFF, 0x0000}));
    EXPECT_EQ(surface.name, "bricks");
}

TEST(ZQImageSurfaceConversion, SmallAndLargePalettisedImagesConvertAlike) {
    // Images of fewer pixels than palette entries convert pixel by pixel,
    // larger ones through the whole table: both give each entry's pixel.
    for (const auto& [width, height] : {std::pair{15, 17}, std::pair{16, 16}, std::pair{1, 1}, std::pair{40, 9}}) {
        // The sizes lie around the 256 palette entries: 15 by 17 is 255 pixels, 16 by 16 is
        // exactly 256, and 40 by 9 is 360.
        ZQRawImage image = Palettised(width, height, ZQColour::FromRGBA(0, 0, 0));
        for (int32_t i = 0; i < ZQRawImage::kPaletteSize; ++i)
            image.Palette()[i] = ZQColour::FromRGBA(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                image.Row(y)[x] = uint8_t(y * width + x + 3);
        ZQImageSurface surface;
        ASSERT_TRUE(surface.CreateFromRawImage(image, kRgb555, 0));
        const std::vector<uint16_t> pixels = PixelsOf(surface);
        ASSERT_EQ(pixels.size(), size_t(width * height));
        for (size_t k = 0; k < pixels.size(); ++k) {
            const ZQColour& c = image.Palette()[uint8_t(k + 3)];
            EXPECT_EQ(pixels[k], kRgb555.PackColour(c.red, c.green, c.blue)) << width << "x" << height << " " << k;
        }
    }
}

TEST(ZQImageSurfaceConversion, DitheringWhiteNeverOverflows) {
    ZQImageSurface surface;
    ASSERT_TRUE(surface.CreateFromRawImage(Palettised(5, 5, ZQColour::FromRGBA(255, 255, 255)), kRgb555,
                                           ZQImageFlag_Dither));
    // White is 31 * 8 + 7 in each channel, so there is error to carry at a value already at the
    // top. Without a limit the sum would pass 255 and spill into the neighbouring channel.
    for (uint16_t p : PixelsOf(surface)) ASSERT_EQ(p, 0x7FFF);
}

// Red 4 carries its lost bits right and down until the second row crosses
// 8; green 0 has nothing to carry and blue 255 is already at the top.
TEST(ZQImageSurfaceConversion, DitheringCarriesEachChannelsErrorRightAndDown) {
    const ZQRawImage image = Palettised(4, 2, ZQColour::FromRGBA(4, 0, 255));
    ZQImageSurface plain, dithered;
    ASSERT_TRUE(plain.CreateFromRawImage(image, kRgb555, 0));
    ASSERT_TRUE(dithered.CreateFromRawImage(image, kRgb555, ZQImageFlag_Dither));
    EXPECT_EQ(PixelsOf(plain), std::vector<uint16_t>(8, 0x001F));
    // 0x041F is blue 31 plus one step of red, 0x0400. It appears from index 5 on, which is column
    // 1 of the second row in an image 4 pixels wide.
    EXPECT_EQ(PixelsOf(dithered),
              (std::vector<uint16_t>{0x001F, 0x001F, 0x001F, 0x001F, 0x001F, 0x041F, 0x041F, 0x041F}));
}

TEST(ZQImageSurfaceConversion, DitheringOfNearBlackBreaksTheTransparentKey) {
    ZQImageSurface surface;
    ASSERT_TRUE(surface.CreateFromRawImage(Palettised(8, 8, ZQColour::FromRGBA(4, 4, 4)), kRgb555,
                                           ZQImageFlag_Dither));
    int zeros = 0, lifted = 0;
    for (uint16_t p : PixelsOf(surface)) {
        // The channels are equal, so their errors move together: a pixel is black or one step up
        // in all three, 0x0421. Without dithering the whole image would be 0, the value a keyed
        // copy skips; lifted pixels would be drawn.
        ASSERT_TRUE(p == 0 || p == 0x0421) << p;
        (p == 0 ? zeros : lifted)++;
    }
    EXPECT_GT(zeros, 0);
    EXPECT_GT(lifted, 0);
}

TEST(ZQImageSurfaceConversion, FailuresLeaveTheSurfaceEmpty) {
    ZQPixelFormat thirtyTwo;
    thirtyTwo.SetFromMasks(32, 0xFF0000, 0x00FF00, 0x0000FF);
    ZQRawImage noPalette;
    noPalette.Create(2, 2, 8);
    ZQRawImage fourBit;
    fourBit.Create(2, 2, 4);
    struct Case {
        const char* what;
        const ZQRawImage& image;
        const ZQPixelFormat& format;
        int flags;
    };
    const ZQRawImage good = Palettised(2, 2, {});
    for (const Case& c : {Case{"32-bit format", good, thirtyTwo, 0},
                          Case{"no palette", noPalette, kRgb555, 0},
                          Case{"no palette, dithered", noPalette, kRgb555, ZQImageFlag_Dither},
                          Case{"undecodable depth", fourBit, kRgb555, 0},
                          Case{"empty record", ZQRawImage{}, kRgb555, 0}}) {
        ZQImageSurface surface;
        // The surface starts with a size, so the zeros checked below show that a failure clears
        // earlier content.
        surface.Allocate(3, 3);
        EXPECT_FALSE(surface.CreateFromRawImage(c.image, c.format, c.flags)) << c.what;
        EXPECT_EQ(surface.Width(), 0u) << c.what;
        EXPECT_EQ(surface.Height(), 0u) << c.what;
    }
}

// ---- Copies between surfaces ----

// Pixel values that name their position: 0x100 * (row + 1) + column + 1.
ZQImageSurface Numbered(uint32_t width, uint32_t height) {
    // Column 1 of row 2 holds 0x0302, for example. No value is 0, so a keyed copy takes all of
    // them, and they are distinct up to 255 columns and 255 rows.
    ZQImageSurface s;
    s.Allocate(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) s.Row(y)[x] = uint16_t(0x100 * (y + 1) + x + 1);
    return s;
}

uint16_t At(const ZQImageSurface& s, uint32_t x, uint32_t y) { return s.Row(y)[x]; }

// In a Numbered surface this value would first occur at column 118 of row 118, well outside the
// small sources whose borders are checked against it.
constexpr uint16_t kBackground = 0x7777;

ZQImageSurface Filled(uint32_t width, uint32_t height, uint16_t value = kBackground) {
    ZQImageSurface s;
    s.Allocate(width, height);
    std::fill(s.Pixels(), s.Pixels() + width * height, value);
    return s;
}

TEST(ZQImageSurfaceBlit, MinusOneCopiesTheWholeSourceClippedToTheDestination) {
    const ZQImageSurface source = Numbered(4, 3);
    ZQImageSurface dest = Filled(4, 3);
    // The arguments are destination x and y, source x and y, width and height, then whether zero
    // pixels are skipped. Here a 4 by 3 source at (2, 1) keeps 2 by 2 visible pixels.
    ASSERT_TRUE(dest.BlitFrom(source, 2, 1, 0, 0, -1, -1, false));
    EXPECT_EQ(At(dest, 1, 1), kBackground);
    EXPECT_EQ(At(dest, 2, 1), At(source, 0, 0));
    EXPECT_EQ(At(dest, 3, 2), At(source, 1, 1));
    EXPECT_EQ(At(dest, 3, 0), kBackground);
}

TEST(ZQImageSurfaceBlit, NegativePositionSkipsTheHiddenSourceColumns) {
    const ZQImageSurface source = Numbered(8, 2);
    ZQImageSurface dest = Filled(6, 2);
    ASSERT_TRUE(dest.BlitFrom(source, -5, 0, 0, 0, -1, -1, false));
    EXPECT_EQ(At(dest, 0, 0), At(source, 5, 0));
    EXPECT_EQ(At(dest, 2, 1), At(source, 7, 1));
    EXPECT_EQ(At(dest, 3, 0), kBackground);
}

TEST(ZQImageSurfaceBlit, SourceOffsetAndSizeSelectTheRectangle) {
    const ZQImageSurface source = Numbered(4, 4);
    ZQImageSurface dest = Filled(4, 4);
    ASSERT_TRUE(dest.BlitFrom(source, 0, 0, 1, 2, 2, 1, false));
    EXPECT_EQ(At(dest, 0, 0), At(source, 1, 2));
    EXPECT_EQ(At(dest, 1, 0), At(source, 2, 2));
    EXPECT_EQ(At(dest, 2, 0), kBackground);
    EXPECT_EQ(At(dest, 0, 1), kBackground);
}

// Only the part of the rectangle inside the source is drawn, where it
// would have landed.
TEST(ZQImageSurfaceBlit, SourceRectangleOverTheSourceEdgeIsCut) {
    const ZQImageSurface source = Numbered(3, 3);
    ZQImageSurface dest = Filled(5, 5);
    // The rectangle covers source columns -2 to 0 and rows -1 to 1, of which column 0 and rows 0
    // and 1 exist. They keep their distance from the corner: 1 + 2 is column 3, 1 + 1 is row 2.
    ASSERT_TRUE(dest.BlitFrom(source, 1, 1, -2, -1, 3, 3, false));
    EXPECT_EQ(At(dest, 3, 2), At(source, 0, 0));
    EXPECT_EQ(At(dest, 3, 3), At(source, 0, 1));
    EXPECT_EQ(At(dest, 2, 2), kBackground);
    EXPECT_EQ(At(dest, 4, 2), kBackground);
    EXPECT_EQ(At(dest, 3, 1), kBackground);
}

struct NothingCase {
    const char* what;
    int32_t x, y, srcX, srcY, w, h;
};

class BlitDrawsNothing : public testing::TestWithParam<NothingCase> {};

TEST_P(BlitDrawsNothing, AndSucceeds) {
    const NothingCase& c = GetParam();
    const ZQImageSurface source = Numbered(4, 4);
    ZQImageSurface dest = Filled(4, 4);
    EXPECT_TRUE(dest.BlitFrom(source, c.x, c.y, c.srcX, c.srcY, c.w, c.h, false));
    EXPECT_TRUE(dest.BlitFrom(source, c.x, c.y, c.srcX, c.srcY, c.w, c.h, true));
    EXPECT_EQ(PixelsOf(dest), PixelsOf(Filled(4, 4)));
}

// The near misses end exactly at the edge: x = -4 plus width 4 is 0, the first column no longer
// covered. The extreme values test the clipping arithmetic, since INT_MIN has no positive
// counterpart in 32 bits and INT_MAX plus a width does not fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlitDrawsNothing,
    testing::Values(NothingCase{"x at width", 4, 0, 0, 0, -1, -1}, NothingCase{"y at height", 0, 4, 0, 0, -1, -1},
                    NothingCase{"far left", -4, 0, 0, 0, -1, -1}, NothingCase{"far up", 0, -4, 0, 0, -1, -1},
                    NothingCase{"zero width", 0, 0, 0, 0, 0, -1}, NothingCase{"srcX at width", 0, 0, 4, 0, -1, -1},
                    NothingCase{"srcY past height", 0, 0, 0, 9, -1, -1},
                    NothingCase{"srcX huge", 0, 0, INT_MAX, 0, -1, -1},
                    NothingCase{"srcX most negative", 0, 0, INT_MIN, 0, 2, 2},
                    NothingCase{"x most negative", INT_MIN, 0, 0, 0, -1, -1},
                    NothingCase{"rectangle left of source", 0, 0, -3, 0, 3, 3}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names. Only spaces are
        // replaced here, so a description must be made of letters, digits and spaces.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST(ZQImageSurfaceBlit, KeyedCopySkipsZeroPixels) {
    ZQImageSurface source = Numbered(2, 1);
    source.Row(0)[0] = 0;
    ZQImageSurface keyed = Filled(2, 1), plain = Filled(2, 1);
    keyed.BlitFrom(source, 0, 0, 0, 0, -1, -1, true);
    plain.BlitFrom(source, 0, 0, 0, 0, -1, -1, false);
    EXPECT_EQ(PixelsOf(keyed), (std::vector<uint16_t>{kBackground, At(source, 1, 0)}));
    EXPECT_EQ(PixelsOf(plain), (std::vector<uint16_t>{0, At(source, 1, 0)}));
}

TEST(ZQImageSurfaceScale, HalvingTakesEverySecondPixelOfEverySecondRow) {
    const ZQImageSurface source = Numbered(128, 128);
    ZQImageSurface dest = Filled(64, 64);
    ASSERT_TRUE(dest.ScaleFrom(source, 0, 0, 64, 64, 0, 0, -1, -1));
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(At(dest, x, y), At(source, 2 * x, 2 * y)) << x << "," << y;
}

TEST(ZQImageSurfaceScale, DoublingRepeatsEachPixelAndCopiesZeros) {
    ZQImageSurface source = Numbered(2, 2);
    source.Row(1)[1] = 0;
    ZQImageSurface dest = Filled(5, 5);
    ASSERT_TRUE(dest.ScaleFrom(source, 0, 0, 4, 4, 0, 0, -1, -1));
    EXPECT_EQ(At(dest, 1, 1), At(source, 0, 0));
    EXPECT_EQ(At(dest, 2, 1), At(source, 1, 0));
    // Scaling has no transparent value: the source's 0 at (1, 1) overwrites the background.
    EXPECT_EQ(At(dest, 3, 3), 0);
    EXPECT_EQ(At(dest, 4, 0), kBackground);
    EXPECT_EQ(At(dest, 0, 4), kBackground);
}

// Moving the area partly off the surface hides part of the picture but does
// not change its scale.
TEST(ZQImageSurfaceScale, ClippingTheAreaKeepsTheScale) {
    const ZQImageSurface source = Numbered(4, 4);
    ZQImageSurface whole = Filled(8, 8), clipped = Filled(8, 8);
    whole.ScaleFrom(source, 0, 0, 8, 8, 0, 0, -1, -1);
    // An area 8 wide starting at -3 shows its columns 3 to 7 in columns 0 to 4; from -2, six rows
    // remain. The step must come from the full 8, not from the 5 visible, or the two pictures
    // would differ.
    clipped.ScaleFrom(source, -3, -2, 8, 8, 0, 0, -1, -1);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 5; ++x) ASSERT_EQ(At(clipped, x, y), At(whole, x + 3, y + 2)) << x << "," << y;
    EXPECT_EQ(At(clipped, 5, 0), kBackground);
    EXPECT_EQ(At(clipped, 0, 6), kBackground);
}

TEST(ZQImageSurfaceScale, SourceWindowIsStretchedOverTheArea) {
    const ZQImageSurface source = Numbered(4, 4);
    ZQImageSurface dest = Filled(4, 4);
    ASSERT_TRUE(dest.ScaleFrom(source, 0, 0, 4, 4, 2, 2, 2, 2));
    EXPECT_EQ(At(dest, 0, 0), At(source, 2, 2));
    EXPECT_EQ(At(dest, 1, 1), At(source, 2, 2));
    EXPECT_EQ(At(dest, 3, 3), At(source, 3, 3));
}

TEST(ZQImageSurfaceScale, EmptyOrOutsideRequestsDrawNothing) {
    const ZQImageSurface source = Numbered(4, 4);
    ZQImageSurface dest = Filled(4, 4);
    EXPECT_TRUE(dest.ScaleFrom(source, 0, 0, 0, 4, 0, 0, -1, -1));
    // -1 stands for the whole picture only as a source size; as an area size it is just empty.
    EXPECT_TRUE(dest.ScaleFrom(source, 0, 0, 4, -1, 0, 0, -1, -1));
    EXPECT_TRUE(dest.ScaleFrom(source, 4, 0, 4, 4, 0, 0, -1, -1));
    EXPECT_TRUE(dest.ScaleFrom(source, 0, -4, 4, 4, 0, 0, -1, -1));
    EXPECT_TRUE(dest.ScaleFrom(source, 0, 0, 4, 4, 4, 0, -1, -1));
    EXPECT_TRUE(dest.ScaleFrom(source, 0, 0, 4, 4, INT_MIN, INT_MIN, 2, 2));
    EXPECT_EQ(PixelsOf(dest), PixelsOf(Filled(4, 4)));
}

TEST(ZQImageSurfaceTile, RepeatsTheTileToTheRightAndBottomEdges) {
    const ZQImageSurface source = Numbered(3, 3);
    ZQImageSurface dest = Filled(5, 4);
    // The tile is source columns and rows 1 and 2. Starting at -1, column 0 shows the tile's
    // second column, source column 2, and the pattern goes on from there.
    ASSERT_TRUE(dest.TileFrom(source, -1, 0, 1, 1, 2, 2, false));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            ASSERT_EQ(At(dest, x, y), At(source, 1 + (x + 1) % 2, 1 + y % 2)) << x << "," << y;
}

TEST(ZQImageSurface, LockDescribesThePixelsAndCountsLocks) {
    ZQImageSurface s = Filled(3, 2);
    ZQSurfaceDesc desc;
    EXPECT_FALSE(s.Lock(nullptr));
    ASSERT_TRUE(s.Lock(&desc));
    ASSERT_TRUE(s.Lock(&desc));
    EXPECT_EQ(desc.bytesPerPixel, 2);
    EXPECT_EQ(desc.width, 3);
    EXPECT_EQ(desc.height, 2);
    EXPECT_EQ(desc.pitch, 6);
    EXPECT_EQ(desc.pixels, reinterpret_cast<uint8_t*>(s.Pixels()));
    EXPECT_EQ(s.lockCount, 2);
    s.Unlock();
    s.Unlock();
    s.Unlock();
    EXPECT_EQ(s.lockCount, 0);
}

}  // namespace
