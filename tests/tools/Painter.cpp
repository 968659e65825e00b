/*
 * Checks the painting helpers from both ends: what they draw on a canvas, and what becomes of it
 * as screen pixels or as a bitmap. OnScreen converts an image to 15-bit pixels, where 0 is the
 * key, and ThroughBmp sends one through the encoder and the engine's reader. The shading and shape
 * tests look at canvas pixels directly and compare places or count edge pixels, so they do not fix
 * exact colours.
 */
#include "Painter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "BmpWriter.h"
#include "engine/files/ZQBuffer.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQPixelFormat.h"

namespace {

// Ranges from 0 to 3 for colours within 0 to 1, and leaves opacity out.
float Brightness(const Rgba& p) { return p.r + p.g + p.b; }

ZQImageSurface OnScreen(const ZQRawImage& image)
{
    ZQImageSurface surface;
    EXPECT_TRUE(surface.CreateFromRawImage(image, ZQPixelFormat::Rgb555(), 0));
    return surface;
}

// The encoded bytes are copied into an engine buffer, so writer and reader have to agree on the
// format without a file on disk.
ZQRawImage ThroughBmp(const ZQRawImage& image)
{
    const std::vector<uint8_t> bytes = EncodeBmp(image);
    ZQBuffer file;
    file.Allocate(int32_t(bytes.size()), 0);
    std::memcpy(file.GetData(), bytes.data(), bytes.size());
    ZQRawImage back;
    EXPECT_TRUE(back.ReadBmp(&file, 0));
    return back;
}

// The screen's transparent key is pixel 0: what should show must never
// become 0, and what should not show must.
TEST(PainterOutput, TransparencyMapsToTheKeyAndOpaqueBlackDoesNot)
{
    // The four pixels tell the modes apart: Alpha keys only the one with opacity 0, Half also keys
    // the one at 0.4 but keeps 0.6, and Opaque keys none.
    Canvas canvas(4, 1);
    canvas.At(0, 0) = Rgba{0, 0, 0, 1};     // opaque black
    canvas.At(1, 0) = Rgba{1, 1, 1, 0};     // fully transparent
    canvas.At(2, 0) = Rgba{1, 0, 0, 0.4f};  // faint
    canvas.At(3, 0) = Rgba{0, 0, 1, 0.6f};  // mostly there
    const ZQImageSurface alpha = OnScreen(ToImage24(canvas, KeyMode::Alpha));
    EXPECT_NE(alpha.Row(0)[0], 0);
    EXPECT_EQ(alpha.Row(0)[1], 0);
    EXPECT_NE(alpha.Row(0)[2], 0);
    EXPECT_NE(alpha.Row(0)[3], 0);
    const ZQImageSurface half = OnScreen(ToImage24(canvas, KeyMode::Half));
    EXPECT_NE(half.Row(0)[0], 0);
    EXPECT_EQ(half.Row(0)[1], 0);
    EXPECT_EQ(half.Row(0)[2], 0);
    EXPECT_NE(half.Row(0)[3], 0);
    const ZQImageSurface opaque = OnScreen(ToImage24(canvas, KeyMode::Opaque));
    for (int x = 0; x < 4; ++x)
        EXPECT_NE(opaque.Row(0)[x], 0) << x;
}

TEST(PainterOutput, FifteenBitFramesShowTheSameColoursAsBitmaps)
{
    Canvas canvas(16, 4);
    // Red rises and blue falls along x while green rises along y, so a channel misplaced in just
    // one of the two conversions shows.
    canvas.Paint([](float x, float y) { return Rgba{x / 16, y / 4, 1 - x / 16, 1}; });
    const ZQImageSurface a = OnScreen(ToImage24(canvas, KeyMode::Alpha));
    const ZQImageSurface b = OnScreen(ToImage15(canvas, KeyMode::Alpha));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(a.Row(y)[x], b.Row(y)[x]) << x << "," << y;
}

// Error diffusion keeps a flat area's average colour, which plain rounding
// to 5 bits would shift.
TEST(PainterOutput, DitheringKeepsTheAverageAndUsesScreenLevels)
{
    // 100 lies midway between the levels 96 and 104. Rounding every pixel alike would miss the
    // average by 4, far more than the 1.5 allowed below.
    Canvas canvas(32, 32, Rgba{100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1});
    const ZQRawImage image = ToImage24(canvas, KeyMode::Opaque);
    double sum = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32 * 3; ++x) {
            const uint8_t v = image.Row(y)[x];
            // Of the 8 bits only the top five may be used, so that the later cut to 5 bits loses
            // nothing of the dithering.
            EXPECT_EQ(v % 8, 0);
            sum += v;
        }
    EXPECT_NEAR(sum / (32 * 32 * 3), 100.0, 1.5);
}

TEST(PainterOutput, AlphaMapsReadBackAsEightBitOpacity)
{
    // Three 8-bit pixels need a pad byte per row in a BMP, so the check in the second row also
    // covers stepping over it.
    Canvas canvas(3, 2);
    canvas.At(0, 0).a = 1.0f;
    canvas.At(1, 0).a = 0.5f;
    canvas.At(2, 1).a = 0.0f;
    const ZQRawImage back = ThroughBmp(ToAlphaMap(canvas));
    ASSERT_EQ(back.BitsPerPixel(), 8);
    ASSERT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Row(0)[0], 255);
    // 0.5 * 255 is 127.5, which has to round up.
    EXPECT_EQ(back.Row(0)[1], 128);
    EXPECT_EQ(back.Row(1)[2], 0);
}

// One light for everything: from the top-left.
TEST(PainterShading, SpheresAndBevelsAreLitFromTheTopLeft)
{
    Canvas sphere(40, 40);
    DrawSphere(sphere, 20, 20, 16, Rgb(200, 60, 60));
    // The two points mirror each other about the centre, 8 pixels off in x and y, or about 11.3
    // away and well inside the radius of 16.
    EXPECT_GT(Brightness(sphere.At(12, 12)), Brightness(sphere.At(28, 28)) + 0.3f);
    EXPECT_EQ(sphere.At(0, 0).a, 0.0f);

    Canvas raised(40, 20), sunken(40, 20);
    BevelStyle style;
    DrawBevelBox(raised, 0, 0, 40, 20, Rgb(100, 100, 160), style);
    style.sunken = true;
    DrawBevelBox(sunken, 0, 0, 40, 20, Rgb(100, 100, 160), style);
    // Rows 2 and 17 lie equally deep inside the top and bottom edges, as columns 2 and 37 do at
    // the sides. Sinking the box must turn the order round.
    EXPECT_GT(Brightness(raised.At(20, 2)), Brightness(raised.At(20, 17)));
    EXPECT_GT(Brightness(raised.At(2, 10)), Brightness(raised.At(37, 10)));
    EXPECT_LT(Brightness(sunken.At(20, 2)), Brightness(sunken.At(20, 17)));
}

TEST(PainterShapes, EdgesAreAntiAliased)
{
    Canvas canvas(20, 20);
    FillCircle(canvas, 10, 10, 6.3f, Rgb(255, 255, 255));
    EXPECT_FLOAT_EQ(canvas.At(10, 10).a, 1.0f);
    EXPECT_FLOAT_EQ(canvas.At(0, 0).a, 0.0f);
    int partial = 0;
    // Counts pixels that are clearly neither full nor empty; a hard-edged circle would give 0.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            partial += canvas.At(x, y).a > 0.05f && canvas.At(x, y).a < 0.95f;
    EXPECT_GT(partial, 8);
}

} // namespace
