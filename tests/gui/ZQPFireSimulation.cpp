/*
 * Exercises the fire effect from its colour tables to its pixels. Several tests start from one
 * quiet parameter set and switch on just what they need, so heat values can be worked out by hand.
 * Tests write and read the heat cells directly through Heat().Row(y)[x]; Propagate carries heat
 * upward, FeedEdge and DrawTrails add to it, and Blit turns cells into palette pixels on a 16-bit
 * surface. The two tests that rely on random numbers seed the generator first, so a failure can be
 * repeated.
 */
#include "gui/widgets/ZQPFireSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/ZQRandom.h"
#include "engine/render/ZQPixelFormat.h"

namespace {

// A quiet fire: no particles, no edge feed, no random effects to speak of.
ZQPFireParams QuietParams(int32_t w = 32, int32_t h = 16)
{
    ZQPFireParams p;
    p.width = w;
    p.height = h;
    // The chance works inversely: 0 has an effect considered on every frame, while this huge
    // number makes one practically impossible within a short test.
    p.randEffectChance = 1 << 30;
    p.gravTime = 0;
    return p;
}

struct Rgb {
    int r, g, b;
};

Rgb At(const std::array<ZQColour, 256>& palette, int i)
{
    return {palette[size_t(i)].red, palette[size_t(i)].green, palette[size_t(i)].blue};
}

} // namespace

TEST(PFirePalette, SchemesGiveTheirColoursAndFadeToWhite)
{
    // Channels grow with the index and stop at 255: scheme 0 has red at twice the index, so entry
    // 100 gives 200, while entry 200 would give 400 and stays at 255. At entry 224 green is (6944
    // + 255) >> 5 = 224 and blue 255 >> 5 = 7.
    struct Case {
        int scheme, index;
        Rgb want;
    } cases[] = {
        {0, 100, {200, 100, 0}}, {0, 200, {255, 200, 0}}, {1, 100, {0, 100, 200}}, {1, 200, {0, 200, 255}},
        {2, 100, {50, 50, 100}}, {2, 200, {136, 136, 200}}, {3, 100, {25, 100, 25}}, {3, 200, {104, 200, 104}},
        {4, 100, {200, 50, 50}}, {4, 200, {255, 136, 136}},
        // Entry 224 is the first of the fade: (c * 31 + 255) >> 5.
        {0, 224, {255, (224 * 31 + 255) >> 5, 255 >> 5}},
    };
    for (const Case& c : cases) {
        const Rgb got = At(ZQPFireSimulation::BuildPalette(c.scheme), c.index);
        EXPECT_EQ(got.r, c.want.r) << "scheme " << c.scheme << " entry " << c.index;
        EXPECT_EQ(got.g, c.want.g) << "scheme " << c.scheme << " entry " << c.index;
        EXPECT_EQ(got.b, c.want.b) << "scheme " << c.scheme << " entry " << c.index;
    }
    for (int scheme = 0; scheme <= 4; ++scheme) {
        const auto palette = ZQPFireSimulation::BuildPalette(scheme);
        const Rgb top = At(palette, 255);
        EXPECT_EQ(top.r + top.g + top.b, 3 * 255) << scheme;
        for (const ZQColour& c : palette)
            EXPECT_EQ(c.alpha, 255);
    }
    EXPECT_EQ(ZQPFireSimulation::BuildPalette(7), ZQPFireSimulation::BuildPalette(0));
    EXPECT_EQ(ZQPFireSimulation::BuildPalette(-1), ZQPFireSimulation::BuildPalette(0));
}

TEST(PFireParams, DefinitionNumbersAreBounded)
{
    // Each row spoils one field through set, and check names the value Bound must leave there. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*set)(ZQPFireParams&);
        bool (*check)(const ZQPFireParams&);
    } cases[] = {
        {"width below 12", [](ZQPFireParams& p) { p.width = 0; }, [](const ZQPFireParams& p) { return p.width == 12; }},
        {"width not a multiple of 4", [](ZQPFireParams& p) { p.width = 103; },
         [](const ZQPFireParams& p) { return p.width == 100; }},
        {"huge width", [](ZQPFireParams& p) { p.width = 1 << 30; },
         [](const ZQPFireParams& p) { return p.width == ZQPFireParams::kMaxSize; }},
        {"height below 7", [](ZQPFireParams& p) { p.height = -5; },
         [](const ZQPFireParams& p) { return p.height == 7; }},
        {"negative particles", [](ZQPFireParams& p) { p.numParticles = -1; },
         [](const ZQPFireParams& p) { return p.numParticles == 0; }},
        {"too many particles", [](ZQPFireParams& p) { p.numParticles = 1 << 28; },
         [](const ZQPFireParams& p) { return p.numParticles == ZQPFireParams::kMaxParticles; }},
        {"FlameHalf 8 empties the feed range", [](ZQPFireParams& p) { p.flameHalf = 8; },
         [](const ZQPFireParams& p) { return p.flameHalf == 7; }},
        {"negative FlameHalf", [](ZQPFireParams& p) { p.flameHalf = -2; },
         [](const ZQPFireParams& p) { return p.flameHalf == 0; }},
        {"negative effect chance", [](ZQPFireParams& p) { p.randEffectChance = -1; },
         [](const ZQPFireParams& p) { return p.randEffectChance == 0; }},
        {"non-finite gravity", [](ZQPFireParams& p) { p.gravity = NAN; },
         [](const ZQPFireParams& p) { return p.gravity == 0.1f; }},
    };
    for (const Case& c : cases) {
        // A fresh set per row, so a false result comes from that row's field alone. Bound repairs
        // the values in place and returns false when it had to change one.
        ZQPFireParams p = QuietParams();
        c.set(p);
        EXPECT_FALSE(p.Bound()) << c.what;
        EXPECT_TRUE(c.check(p)) << c.what;
    }
    ZQPFireParams fine = QuietParams();
    EXPECT_TRUE(fine.Bound());
}

TEST(PFirePropagation, HeatRisesAndFades)
{
    ZQPFireSimulation fire(QuietParams());
    *(fire.Heat().Row(8) + 10) = 20;
    fire.Propagate();
    // (20 - 6) >> 2 in the row above, for the cell and both neighbours.
    EXPECT_EQ(fire.Heat().Row(7)[9], 3);
    EXPECT_EQ(fire.Heat().Row(7)[10], 3);
    EXPECT_EQ(fire.Heat().Row(7)[11], 3);
    EXPECT_EQ(fire.Heat().Row(7)[12], 0);
    // The cell itself was the target of the row below: (0 + 20 - 6) >> 2.
    EXPECT_EQ(fire.Heat().Row(8)[10], 3);
    EXPECT_EQ(fire.Heat().Row(8)[9], 0);

    // A cold buffer stays cold frame after frame.
    ZQPFireSimulation cold(QuietParams());
    // Cooling subtracts 6 even from cells that hold 0, so a result not held at 0 would show up
    // here as heat from nowhere.
    for (int frame = 0; frame < 20; ++frame) {
        cold.Step(16, {});
        cold.Burn(nullptr);
    }
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(cold.Heat().Row(y)[x], 0);
}

TEST(PFirePropagation, EdgeFeedStaysBelowTheFlameHalfLimit)
{
    SeedRandom(7);
    ZQPFireParams p = QuietParams(64, 24);
    p.burnEdges = true;
    // One halving of the full range: 255 >> 1 = 127, the limit checked below.
    p.flameHalf = 1;
    ZQPFireSimulation fire(p);
    int hottest = 0;
    for (int frame = 0; frame < 30; ++frame) {
        // The check sits between feeding and propagating, while row 22, the second from the bottom
        // of 24, still holds the raw feed.
        fire.FeedEdge();
        for (int32_t x = 0; x < 64; ++x) {
            const int v = fire.Heat().Row(22)[x];
            ASSERT_LE(v, 127) << x;
            hottest = std::max(hottest, v);
        }
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(fire.Heat().Row(2)[x], 0);
        fire.Propagate();
    }
    // The upper limit alone would also pass with a feed that writes nothing, so the hottest cell
    // must exceed about half of it.
    EXPECT_GT(hottest, 64);
    // Heat climbed from the feed row toward the top.
    int risen = 0;
    for (int32_t x = 0; x < 64; ++x)
        risen += fire.Heat().Row(12)[x];
    EXPECT_GT(risen, 0);
}

TEST(PFireParticles, TrailsAndBounces)
{
    ZQPFireSimulation fire(QuietParams(40, 20));
    fire.SetFlags(false, false, false);
    PFireParticle p;
    // The trail runs 10 cells across and 2 down, so it is stepped along x. Both ends get the full
    // heat of 200, the row above gets half of it, and column 25 lies past the end.
    p.prevX = 10, p.prevY = 10, p.x = 20, p.y = 12, p.heat = 200;
    fire.Particles().push_back(p);
    fire.DrawTrails();
    EXPECT_EQ(fire.Heat().Row(10)[10], 200);
    EXPECT_EQ(fire.Heat().Row(12)[20], 200);
    EXPECT_EQ(fire.Heat().Row(9)[10], 100);  // x-major: glow above and below
    EXPECT_EQ(fire.Heat().Row(10)[25], 0);

    // A particle pushed to x = 2 is set to 5 and sent right with 95 % of its speed.
    fire.Particles().clear();
    // Particles can be added by hand, since Step moves whatever the list holds. Here 4 - 2 = 2
    // falls short of the left margin, and the speed turns from -2 to 2 * 0.95 = 1.9.
    PFireParticle edge;
    edge.x = 4, edge.y = 10, edge.vx = -2, edge.heat = 150;
    fire.Particles().push_back(edge);
    fire.Step(16, {});
    EXPECT_FLOAT_EQ(fire.Particles()[0].x, 5);
    EXPECT_FLOAT_EQ(fire.Particles()[0].vx, 1.9f);

    // GravTime 0: gravity stays downward, never inverted.
    for (int frame = 0; frame < 50; ++frame)
        fire.Step(16, {});
    EXPECT_FALSE(fire.Inverted());
    EXPECT_FLOAT_EQ(fire.GravityX(), 0);
    EXPECT_FLOAT_EQ(fire.GravityY(), 0.1f);
}

TEST(PFireParticles, RestlessFireKeepsEveryParticleInsideTheBuffer)
{
    SeedRandom(12345);
    ZQPFireParams p;
    p.width = 48;
    p.height = 20;
    p.numParticles = 300;
    p.burnEdges = true;
    p.randEffectChance = 0;  // an effect is considered every frame
    p.gravTime = 50;
    // These values are already legal, so Bound leaves them alone and the limits below follow from
    // 48 and 20: x from 5 to 43, y from 5 to 17.
    ASSERT_TRUE(p.Bound());
    ZQPFireSimulation fire(p);
    for (int frame = 0; frame < 400; ++frame) {
        if (frame % 7 == 0)
            fire.Ring();
        // The x passed in runs from -5 to 54, past both sides of the 48-wide buffer.
        fire.Step(16, {int32_t(frame % 60) - 5, 10});
        fire.Burn(nullptr);
        for (const PFireParticle& q : fire.Particles()) {
            ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
            ASSERT_GE(q.x, 5);
            ASSERT_LE(q.x, 48 - 5);
            ASSERT_GE(q.y, 5);
            ASSERT_LE(q.y, 20 - 3);
        }
    }
}

TEST(PFireBlit, OpaquePaintsEveryPixelTransparentBlends)
{
    const ZQPixelFormat format = ZQPixelFormat::Rgb555();
    ZQPFireSimulation fire(QuietParams(12, 7));
    uint16_t pixels[256];
    format.PaletteToPixels16(pixels, fire.Palette().data(), 256);
    fire.Heat().Row(3)[4] = 128;

    std::vector<uint16_t> screen(20 * 10, 0x7FFF);
    // The surface borrows the vector's memory, 2 bytes per pixel and 40 per row. The later
    // std::fill does not reallocate, so desc stays valid for the second Blit.
    ZQSurfaceDesc desc{2, 20, 10, 40, reinterpret_cast<uint8_t*>(screen.data())};
    // Partly off the right edge: the part outside is skipped.
    fire.Blit(desc, format, pixels, 10, 2);
    // Drawn at column 10, the 12-wide fire would reach column 21, so its last two columns are cut.
    // Its hot cell at column 4, row 3 lands at column 14, row 5. Cold cells are painted as entry
    // 0, which is black and so stands out from the white screen.
    EXPECT_EQ(screen[2 * 20 + 10], pixels[0]);
    EXPECT_EQ(screen[5 * 20 + 14], pixels[128]);
    EXPECT_EQ(screen[2 * 20 + 9], 0x7FFF);
    EXPECT_EQ(pixels[0], 0);

    ZQPFireParams see = QuietParams(12, 7);
    see.transparent = true;
    ZQPFireSimulation glass(see);
    glass.Heat().Row(3)[4] = 128;
    std::fill(screen.begin(), screen.end(), uint16_t(0x7FFF));
    glass.Blit(desc, format, pixels, 0, 0);
    EXPECT_EQ(screen[0], 0x7FFF);  // cold cells leave the screen alone
    // Half way (128 / 256) from white toward palette entry 128.
    const int32_t s = pixels[128], white = 0x7FFF;
    // Each 5-bit field is blended on its own, and the mask removes the fraction that would spill
    // into the field below. A palette blue of 0 gives (-31 * 128) >> 8 = -16, and adding 31 leaves
    // 15.
    int32_t want = 0;
    for (int32_t m : {0x7C00, 0x03E0, 0x001F})
        want |= (((((s & m) - (white & m)) * 128) >> 8) + (white & m)) & m;
    EXPECT_EQ(screen[3 * 20 + 4], want);
}
