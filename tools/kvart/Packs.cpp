// The arena packs' pictures: 22 × 22 tiles beside the pack lists, one emblem
// each on a bevelled tile in the pack's colours. Drawn four times larger and
// reduced, so the small emblem keeps clean edges.
#include <cmath>
#include <functional>

#include "Art.h"

namespace {

// Coordinates, radii and stroke widths in the emblems are in the 88 × 88 space, where four units
// make one final pixel: a stroke of 3 ends up three quarters of a pixel wide.
constexpr int kSize = 22, kScale = 4, kBig = kSize * kScale;

// The mean of each kScale × kScale block.
Canvas Reduce(const Canvas& big)
{
    Canvas small(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            Rgba sum{};
            for (int v = 0; v < kScale; ++v)
                for (int u = 0; u < kScale; ++u) {
                    const Rgba& p = big.At(x * kScale + u, y * kScale + v);
                    // Colour is weighted by alpha, so clear pixels cannot darken an edge. With 8
                    // of 16 pixels opaque red and 8 clear, red and alpha both sum to 8, which
                    // gives full red at alpha 0.5; a plain mean would give half red.
                    sum = Rgba{sum.r + p.r * p.a, sum.g + p.g * p.a, sum.b + p.b * p.a, sum.a + p.a};
                }
            const float a = sum.a / (kScale * kScale);
            // A wholly clear block has no alpha to divide by and stays clear.
            small.At(x, y) = sum.a > 0 ? Rgba{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, a} : Rgba{};
        }
    return small;
}

Canvas Tile(Rgba base)
{
    Canvas c(kBig, kBig);
    BevelStyle style;
    style.radius = 10.0f;
    style.bevel = 7.0f;
    style.strength = 0.6f;
    style.faceGradient = 0.3f;
    DrawBevelBox(c, 0, 0, kBig, kBig, base, style);
    return c;
}

void Brick(Canvas& c, float x0, float y0, float x1, float y1, Rgba colour)
{
    BevelStyle style;
    style.radius = 3.0f;
    style.bevel = 4.0f;
    DrawBevelBox(c, x0, y0, x1, y1, colour, style);
}

// Classics: a short wall of the first board's bricks.
Canvas Classics()
{
    Canvas c = Tile(Scaled(Palette::Steel, 0.55f));
    Brick(c, 14, 16, 74, 34, Palette::Red);
    Brick(c, 14, 35, 74, 53, Palette::Gold);
    Brick(c, 14, 54, 74, 72, Palette::Blue);
    return c;
}

// Neon Grid: a glowing chip with its pins.
Canvas NeonGrid()
{
    Canvas c = Tile(Rgb(14, 44, 52));
    const Rgba cyan = Rgb(80, 235, 240);
    DrawGlow(c, 44, 44, 40, Rgb(40, 200, 220), 0.55f);
    for (int k = 0; k < 4; ++k) {
        // The pins sit at 30, 39.3, 48.6 and 57.9, which centres the row at about 44, the tile's
        // middle.
        const float p = 30 + k * 9.3f;
        StrokeLine(c, p, 14, p, 28, 3.0f, cyan);
        StrokeLine(c, p, 60, p, 74, 3.0f, cyan);
        StrokeLine(c, 14, p, 28, p, 3.0f, cyan);
        StrokeLine(c, 60, p, 74, p, 3.0f, cyan);
    }
    // Drawn after the pins, so that the body covers their inner two units (26 to 28 at the top)
    // and they seem to come out from under it.
    FillBox(c, 26, 26, 62, 62, 4, Rgb(10, 30, 40));
    StrokeLine(c, 27, 27, 61, 27, 3.0f, cyan);
    StrokeLine(c, 27, 61, 61, 61, 3.0f, Scaled(cyan, 0.7f));
    StrokeLine(c, 27, 27, 27, 61, 3.0f, cyan);
    StrokeLine(c, 61, 27, 61, 61, 3.0f, Scaled(cyan, 0.7f));
    DrawSphere(c, 44, 44, 8, Rgb(170, 110, 255));
    return c;
}

// Frontier: a snow-capped peak under the aurora.
Canvas Frontier()
{
    Canvas c = Tile(Rgb(16, 26, 62));
    c.Paint([](float x, float y) {
        const float band = 30 + 7 * std::sin(x * 0.09f);
        // The band's middle swings between y 23 and 37; 7 units above or below it, exp(-1) leaves
        // about 0.37 of the glow.
        const float glow = std::exp(-std::pow((y - band) / 7.0f, 2.0f));
        const bool inside = x > 6 && x < kBig - 6 && y > 6 && y < kBig - 6;
        return inside ? WithAlpha(Rgb(70, 230, 150), glow * 0.85f) : Rgba{};
    });
    FillPolygon(c, {{8, 78}, {40, 34}, {56, 54}, {64, 46}, {80, 78}}, Rgb(70, 90, 130));
    FillPolygon(c, {{40, 34}, {31, 47}, {37, 45}, {42, 50}, {47, 44}}, Rgb(240, 245, 255));
    FillPolygon(c, {{64, 46}, {58, 52}, {64, 51}, {69, 54}}, Rgb(225, 235, 250));
    StrokeLine(c, 40, 34, 56, 54, 2.0f, Rgb(150, 170, 210));
    return c;
}

// The Forge: a flame over glowing coals.
Canvas Forge()
{
    Canvas c = Tile(Rgb(72, 40, 34));
    DrawGlow(c, 44, 60, 36, Rgb(255, 120, 30), 0.6f);
    // The three tongues go from large and dark to small and pale. Each covers part of the one
    // before, so their order matters.
    FillPolygon(c, {{44, 12}, {60, 38}, {66, 56}, {58, 72}, {44, 76}, {30, 72}, {22, 56}, {30, 40}, {36, 46}},
                Rgb(235, 95, 30));
    FillPolygon(c, {{46, 32}, {56, 52}, {54, 66}, {44, 72}, {34, 66}, {34, 54}, {40, 58}}, Rgb(250, 190, 60));
    FillPolygon(c, {{45, 50}, {50, 60}, {48, 68}, {44, 70}, {40, 66}, {41, 58}}, Rgb(255, 245, 190));
    return c;
}

// Sprint: a gold bolt.
Canvas Sprint()
{
    Canvas c = Tile(Scaled(Palette::Blue, 0.6f));
    DrawGlow(c, 44, 44, 34, Palette::Gold, 0.35f);
    FillPolygon(c, {{52, 10}, {22, 50}, {42, 50}, {34, 78}, {66, 36}, {46, 36}}, Palette::Gold);
    StrokeLine(c, 52, 11, 23, 50, 2.5f, Rgb(255, 240, 170));
    return c;
}

}  // namespace

bool BuildPackPictures()
{
    const std::function<Canvas()> packs[] = {Classics, NeonGrid, Frontier, Forge, Sprint};
    bool ok = true;
    // File names count from 1 and the table from 0, so the table's order decides which pack gets
    // which picture: pack1.bmp is Classics, pack5.bmp Sprint. A new entry needs a higher bound
    // here too.
    for (int id = 1; id <= 5; ++id) {
        const std::string path = "resources/images/packs/pack" + std::to_string(id) + ".bmp";
        // The save stands before "&& ok", so one failure does not keep the later pictures from
        // being written.
        ok = SaveBmp(path, ToImage24(Reduce(packs[id - 1]()), KeyMode::Opaque)) && ok;
    }
    return ok;
}
