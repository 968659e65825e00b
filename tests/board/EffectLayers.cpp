/*
 * Checks the burning pixel maps, EffectsLayer and GlowLayer, first through their common base
 * EffectCellMap and then as a match draws them. A test writes pixels directly or by stamp, line or
 * rectangle, then calls Update, which sweeps the map by cell columns and cools what it passes. A
 * pixel byte holds a mode bit, 0x80, above seven bits of intensity, so the brightest value is 127.
 * The plain tests give the layers a null first argument, while the EffectFrames tests let Activate
 * create both layers in a match and read the result back from the screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "board/effects/EffectsLayer.h"
#include "app/KLVGameRegistry.h"
#include "board/effects/GlowLayer.h"
#include "board/match/KLVGameInstance.h"
#include "engine/render/ZQRawImage.h"
#include "support/BoardWorld.h"
#include "support/TestFrames.h"

namespace {

// One value throughout lets the expected burn be worked out by hand: value x intensity >> 9, so
// 255 at intensity 255 gives 127.
ZQRawImage Filled(int32_t w, int32_t h, uint8_t value)
{
    ZQRawImage image;
    image.Create(w, h, 8);
    std::fill(image.Pixels(), image.Pixels() + image.PixelBytes(), value);
    return image;
}

// A soft round 8-bit spot, brightest in the middle.
ZQRawImage Spot(int32_t size)
{
    ZQRawImage image;
    image.Create(size, size, 8);
    const float r = size / 2.0f;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            // Distance is taken from the pixel's centre, as a share of the radius. With size 20,
            // pixel (10, 10) has d * d = 0.005 and gets 253.
            const float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
            // Corner pixels lie beyond the radius: at (0, 0) of a 20 pixel spot 1 - d * d is about
            // -0.8. The lower limit matters because converting a negative float to uint8_t is
            // undefined.
            image.Row(y)[x] = uint8_t(255.0f * std::max(0.0f, 1.0f - d * d));
        }
    return image;
}

// Only the intensity bits count, so a pixel that holds nothing but the mode bit is dark here.
int32_t LitPixels(const EffectCellMap& map)
{
    int32_t lit = 0;
    for (int32_t y = 0; y < map.Height(); ++y)
        for (int32_t x = 0; x < map.Width(); ++x)
            lit += (map.PixelAt(x, y) & EffectCellMap::kIntensityMask) != 0;
    return lit;
}

// Runs one sweep step over a single pixel and compares it with (sum of neighbours - loss) >> 2,
// where the loss is 4 for the effects and 20 for the glow. With both lit neighbours at 10 the sum
// is 20: the effects layer keeps 16 >> 2 = 4, the glow keeps nothing.
TEST(EffectLayers, OneSweepAveragesTheNeighboursLessTheLayersLoss)
{
    // The pixel at (10, 10) has only its right and lower neighbours lit
    // (those are swept after it, so they still hold their old values).
    struct Case {
        bool glow;
        uint8_t centre, right, below, expected;
    } cases[] = {
        {false, 10, 100, 100, 49},  // (200 - 4) >> 2
        {true, 10, 100, 100, 45},   // (200 - 20) >> 2
        {false, 10, 10, 10, 4},
        {true, 10, 10, 10, 0},      // a sum of 20 or less dies in the glow
        {false, 10, 0, 0, 0},       // its own value does not count
        {false, 0x80 | 10, 100, 100, 0x80 | 49},  // the mode bit stays
        {false, 0, 100, 100, 0},    // a cold pixel never lights up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "glow " << c.glow << " centre " << int(c.centre) << " right "
                                        << int(c.right));
        std::unique_ptr<EffectCellMap> map;
        if (c.glow)
            map = std::make_unique<GlowLayer>(nullptr, 640, 480);
        else
            map = std::make_unique<EffectsLayer>(nullptr, 640, 480);
        map->SetPixel(10, 10, c.centre);
        map->SetPixel(11, 10, c.right);
        map->SetPixel(10, 11, c.below);
        map->MarkCells(10, 10, 10, 10);
        map->Update(1.0f);  // one column: column 0
        EXPECT_EQ(map->PixelAt(10, 10), c.expected);
    }
}

TEST(EffectLayers, SweepsBorderPixelsAwayAndCoolsAStampToNothing)
{
    for (bool glow : {false, true}) {
        SCOPED_TRACE(glow ? "glow" : "effects");
        std::unique_ptr<EffectCellMap> map;
        if (glow)
            map = std::make_unique<GlowLayer>(nullptr, 640, 480);
        else
            map = std::make_unique<EffectsLayer>(nullptr, 640, 480);
        map->SetPixel(0, 5, 100);
        // This pixel lies in the last cell column, which the second 100 ms frame reaches, and the
        // one above in the first column.
        map->SetPixel(639, 479, 100);
        map->MarkCells(0, 0, 639, 479);
        const ZQRawImage spot = Filled(20, 20, 255);
        // The stamp covers x 300 to 319 and y 200 to 219, which is inside the one cell (9, 6) of
        // 32 pixels. Mode 1 sets the 0x80 bit.
        map->Stamp(&spot, 300, 200, 1, 255);
        EXPECT_EQ(map->PixelAt(310, 210), 0x80 | 127);  // 255 x 255 >> 9
        EXPECT_TRUE(map->CellActive(9, 6));
        // 100 ms a frame sweeps 10 columns; two frames pass every column.
        map->Update(100.0f);
        EXPECT_EQ(map->SweepColumn(), 10u);
        map->Update(100.0f);
        // Twenty columns have been swept, so the position is back at the start.
        EXPECT_EQ(map->SweepColumn(), 0u);
        EXPECT_EQ(map->PixelAt(0, 5), 0);
        EXPECT_EQ(map->PixelAt(639, 479), 0);
        // The frame limit turns a map that never cools into a failed expectation instead of an
        // endless loop.
        for (int frame = 0; frame < 200 && LitPixels(*map) > 0; ++frame)
            map->Update(16.0f);
        EXPECT_EQ(LitPixels(*map), 0);
        // A further 1600 ms, well past the quiet period. The cell's time must end at exactly zero,
        // not below it.
        for (int frame = 0; frame < 100; ++frame)
            map->Update(16.0f);
        // Once nothing burns, the cells go quiet 250 ms later.
        EXPECT_FALSE(map->CellActive(9, 6));
        EXPECT_EQ(map->CellTime(9, 6), 0.0f);
    }
}

TEST(EffectLayers, CellTablesCoverTheSurfaceTheyAreGiven)
{
    // Cells are 32 pixels square and a partial cell counts as a whole one: 100 x 50 gives 3.1 and
    // 1.6, hence 4 x 2, and 600 rows of pixels give 19 rows of cells.
    struct Case {
        int32_t w, h, columns, rows;
    } cases[] = {{640, 480, 20, 15}, {100, 50, 4, 2}, {800, 600, 25, 19}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EffectsLayer map(nullptr, c.w, c.h);
        EXPECT_EQ(map.Columns(), c.columns);
        EXPECT_EQ(map.Rows(), c.rows);
        map.MarkCells(0, 0, 0, 0);
        EXPECT_TRUE(map.CellActive(0, 0));
        map.MarkCells(100000, 100000, 100000, 100000);  // clamps to the last cell
        EXPECT_TRUE(map.CellActive(c.columns - 1, c.rows - 1));
        // A stamp over the far corner burns inside the map and sweeps.
        const ZQRawImage full = Filled(40, 40, 255);
        map.Stamp(&full, map.Width() - 20, map.Height() - 20, 0, 255);
        // Nothing is compared after these updates; they take the sweep through the far corner,
        // where an index past the tables would do harm.
        for (int frame = 0; frame < 30; ++frame)
            map.Update(100.0f);
    }
    EffectsLayer map(nullptr, 640, 480);
    map.MarkCells(0, 0, 0, 0);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r)
            EXPECT_EQ(map.CellTime(c, r) > 0.0f, c <= 1 && r <= 1) << c << "," << r;
}

TEST(EffectLayers, StampsAndLinesKeepOffTheOuterRing)
{
    const ZQRawImage full = Filled(10, 10, 255);
    {
        EffectsLayer map(nullptr, 640, 480);
        // Only column 639 of the map lies under this stamp, and only row 479 under the next. Both
        // belong to the outer ring, so nothing may light.
        map.Stamp(&full, 639, 0, 0, 255);
        map.Stamp(&full, 0, 479, 0, 255);
        EXPECT_EQ(LitPixels(map), 0);
        // The stamp spans -5 to 4 both ways. Clipping drops the negative part and the ring drops
        // 0, which leaves 1 to 4.
        map.Stamp(&full, -5, -5, 0, 255);
        EXPECT_EQ(LitPixels(map), 16);  // (1 ... 4) x (1 ... 4)
        EXPECT_EQ(map.PixelAt(4, 4), 127);
        EXPECT_EQ(map.PixelAt(5, 5), 0);
    }
    // Pixels 1 to 638 across and 1 to 478 down may be lit, which gives the two full-length counts.
    // The vertical line is 4,000,000,000 long, more than an int32_t holds, so its length cannot be
    // taken in 32 bits before clipping.
    struct Line {
        int32_t x1, y1, x2, y2, lit;
        int32_t litX, litY;  // one pixel the line must light, or -1
    } lines[] = {
        {10, 10, 20, 10, 10, 19, 10},                       // the end point is not drawn
        {30, 30, 30, 30, 0, -1, -1},                        // equal ends draw nothing
        {-1000000000, 240, 1000000000, 240, 638, 638, 240}, // far ends clip before scaling
        {320, -2000000000, 320, 2000000000, 478, 320, 1},
        {-500, -500, -10, 900, 0, -1, -1},                  // wholly outside
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(testing::Message() << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2);
        EffectsLayer map(nullptr, 640, 480);
        map.DrawLine(l.x1, l.y1, l.x2, l.y2, 1, 255);
        EXPECT_EQ(LitPixels(map), l.lit);
        if (l.litX >= 0) {
            EXPECT_EQ(map.PixelAt(l.litX, l.litY), 0x80 | 127);
        }
    }
}

TEST(EffectLayers, AFilledRectangleBurnsFullInsideTheOuterRing)
{
    // The rectangle's values run left, right, top, bottom, with right and bottom exclusive. In the
    // second row x runs from 630 to 638 and y from 470 to 478, so 9 x 9 = 81 pixels light.
    const struct {
        ZQRect rect;
        int32_t lit;
        int32_t cornerX, cornerY;  // the rectangle's last inside pixel, or -1
    } rows[] = {
        {{-10, 5, -10, 5}, 16, 4, 4},       // (1 ... 4) x (1 ... 4)
        {{630, 700, 470, 500}, 81, 638, 478}, // up to width - 2 and height - 2
        {{100, 100, 50, 60}, 0, -1, -1},      // empty
        {{700, 800, 10, 20}, 0, -1, -1},      // wholly outside
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rect.left << "," << row.rect.top);
        EffectsLayer map(nullptr, 640, 480);
        map.FillRect(row.rect);
        EXPECT_EQ(LitPixels(map), row.lit);
        EXPECT_EQ(map.PixelAt(0, 0) | map.PixelAt(639, 479), 0);
        if (row.cornerX < 0)
            continue;
        EXPECT_EQ(map.PixelAt(row.cornerX, row.cornerY), 0xFF);
        // FillRect wakes the cells itself, as no MarkCells call comes before this check.
        EXPECT_TRUE(map.CellActive(row.cornerX / 32, row.cornerY / 32));
    }
}

TEST(EffectLayers, AStampFromASixteenBitImageBurnsHalfItsChannelSum)
{
    // Five-bit channels widen to at most 248, so pure red sums to 248 and burns at 124. At
    // intensity 255 that is 124 x 255 >> 9 = 61, and at 128 it is 31.
    const ZQPixelFormat format = ZQPixelFormat::Rgb555();
    ZQRawImage image;
    image.Create(4, 1, 16);
    const uint16_t pixels[4] = {uint16_t(format.PackColour(255, 255, 255)), uint16_t(format.PackColour(255, 0, 0)),
                                uint16_t(format.PackColour(0, 0, 0)), uint16_t(format.PackColour(255, 255, 0))};
    std::memcpy(image.Pixels(), pixels, sizeof pixels);
    const struct {
        int32_t intensity;
        uint8_t expected[4];
    } rows[] = {
        // white's 744 / 2 caps at 255; red gives 124, yellow 248
        {255, {127, 61, 0, 123}},
        {128, {63, 31, 0, 62}},
    };
    for (const auto& row : rows) {
        EffectsLayer map(nullptr, 640, 480);
        map.StampImage16(&image, format, 10, 20, 1, row.intensity);
        // The black pixel is still written: it takes the mode bit with no intensity, so it reads
        // 0x80 and not 0.
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(map.PixelAt(10 + x, 20), x == 2 ? 0x80 : 0x80 | row.expected[x])
                << "pixel " << x << " at " << row.intensity;
    }
    EffectsLayer map(nullptr, 640, 480);
    const ZQRawImage eightBits = Filled(4, 4, 255);
    map.StampImage16(&eightBits, format, 10, 20, 0, 255);
    EXPECT_EQ(LitPixels(map), 0) << "only a 16-bit image is read";
}

// The phase falls by 1 every 20 ms and wraps by adding 119, so 0.5 goes to -0.5 and then to 118.5.
// The huge frame lowers it by 50 million, far more than a single added 119 could bring back.
TEST(EffectLayers, GlowPhaseWrapsInOneStep)
{
    GlowLayer glow(nullptr, 640, 480);
    EXPECT_EQ(glow.Phase(), 119.0f);
    glow.Update(20.0f);
    EXPECT_FLOAT_EQ(glow.Phase(), 118.0f);
    glow.SetPhase(0.5f);
    glow.Update(20.0f);
    EXPECT_FLOAT_EQ(glow.Phase(), 118.5f);
    glow.Update(1.0e9f);  // an absurd frame still lands inside the range
    EXPECT_GE(glow.Phase(), 0.0f);
    EXPECT_LE(glow.Phase(), 119.0f);
}

// The pack's palette and texture, drawn over a dark board.
class EffectFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.backScreen = &world.screen;
        game.Activate();  // no board set: the layers exist all the same
        ASSERT_NE(game.effects, nullptr);
        ASSERT_NE(game.glow, nullptr);
        ASSERT_TRUE(game.glow->HasTexture());
        // A known dark value, which the glow test compares against to find the pixels that
        // changed.
        world.screen.Fill(0x0C63);
    }

    // Declared before the game so that it is destroyed after it: the game keeps a pointer to this
    // world's screen.
    BoardWorld world{BoardWorld::WithContentPack{KV_DATA_DIR}};
    KLVGameInstance game;
};

TEST_F(EffectFrames, BurnsTrailInTheirTeamsColour)
{
    const ZQRawImage spot = Spot(20);
    // Two burning balls crossing the board, and a lightning bolt.
    for (int step = 0; step < 60; ++step) {
        const int32_t x = 40 + step * 9;
        game.effects->Stamp(&spot, x - 10, 150 + int32_t(40 * std::sin(step * 0.2f)) - 10, 0, 255);
        game.effects->Stamp(&spot, 600 - x - 10, 330 + int32_t(40 * std::cos(step * 0.2f)) - 10, 1, 255);
        // Updating after each pair of stamps lets the older ones cool, which leaves a trail behind
        // each ball.
        game.effects->Update(16.0f);
    }
    const ZQPoint bolt[] = {{320, 20}, {300, 90}, {345, 160}, {310, 240}, {350, 320}, {325, 400}, {335, 460}};
    for (size_t i = 0; i + 1 < std::size(bolt); ++i)
        game.effects->DrawLine(bolt[i].x, bolt[i].y, bolt[i + 1].x, bolt[i + 1].y, 1, 255);
    game.effects->Update(16.0f);
    game.Draw(&world.screen);
    SaveTestFrame("EffectLayers", "burns", world.screen);

    uint8_t r, g, b;
    // At the last step, 59, x is 40 + 59 * 9 = 571, and the other ball is at 600 - 571 = 29. Both
    // samples sit in the middle of the newest stamp, where the burn is strongest.
    world.screen.GetPixelFormat().UnpackPixel(world.screen.Pixel(571, 150 + int32_t(40 * std::sin(59 * 0.2f))), r, g, b);
    EXPECT_GT(r, b);  // red burns red
    world.screen.GetPixelFormat().UnpackPixel(world.screen.Pixel(29, 330 + int32_t(40 * std::cos(59 * 0.2f))), r, g, b);
    EXPECT_GT(b, r);  // and blue blue
}

TEST_F(EffectFrames, GlowAddsTheScrollingDigitsAndSaturates)
{
    const ZQRawImage spot = Spot(20);
    const ZQRawImage streak = Spot(60);
    for (int step = 0; step < 40; ++step) {
        game.glow->Stamp(&spot, 60 + step * 12 - 10, 240 - 10, 1, 255);
        game.glow->Stamp(&streak, 100 + step * 10 - 30, 420 - 30, 1, 255);
        game.glow->Update(16.0f);
    }
    auto brighter = [&] {
        int32_t count = 0;
        // The last small spot is centred at x = 528, y = 240, so this stretch of the row runs
        // through the freshest glow.
        for (int32_t x = 500; x < 540; ++x)
            count += world.screen.Pixel(x, 240) != 0x0C63;
        return count;
    };
    // The digits are a diagnostic: a match shows them with the overlay only.
    game.DrawEffects(&world.screen);
    EXPECT_EQ(brighter(), 0);
    DebugOverlayEnabled = 1;
    game.DrawEffects(&world.screen);
    SaveTestFrame("EffectLayers", "glow", world.screen);
    EXPECT_GT(brighter(), 5);

    // A channel already at its maximum stays there under any glow.
    world.screen.Fill(0x7FFF);
    game.DrawEffects(&world.screen);
    EXPECT_EQ(world.screen.Pixel(520, 240), 0x7FFF);
    // The flag is global, so it is put back for the tests that follow in the same process.
    DebugOverlayEnabled = 0;
}

}  // namespace
