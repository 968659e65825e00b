// The five board backgrounds, 640 × 480: dark, so bricks and balls stand
// out, each with a faint centre line and darker corners.
#include <cmath>

#include "Art.h"

namespace {

// The plates of SteelHall are 80 pixels square, so both sizes must stay multiples of 80 for the
// plates to fill the picture: 8 across and 6 down.
constexpr int kWidth = 640, kHeight = 480;

// Distances are scaled so that an edge's middle lies at 1. The centre keeps full brightness, an
// edge's middle gets 1 - 0.45 * 0.6 = 0.73, and a corner, where the sum 2 * 0.6 = 1.2 is cut to 1,
// gets 0.55.
float Vignette(float x, float y)
{
    const float dx = (x - kWidth / 2.0f) / (kWidth / 2.0f), dy = (y - kHeight / 2.0f) / (kHeight / 2.0f);
    return 1.0f - 0.45f * std::min(1.0f, (dx * dx + dy * dy) * 0.6f);
}

// Everything but the scene itself: the corners, the centre line.
Rgba Finish(Rgba colour, float x, float y)
{
    // Darkening comes before the line is mixed in, so the centre line keeps its strength out to
    // the left and right edges.
    colour = Scaled(colour, Vignette(x, y));
    // A bell curve around row 240: 12% at its peak and about 4% at 1.2 pixels away.
    const float line = std::exp(-std::pow((y - 240.0f) / 1.2f, 2.0f)) * 0.12f;
    return WithAlpha(Mix(colour, Rgb(180, 200, 255), line), 1.0f);
}

// The picture is cut into 6 × 6 cells and a cell holds one star at most, decided by its own noise
// value. With noise from 0 to 1 the star shifts at most 2 pixels sideways from the cell's middle
// and has a radius of 1, so it stays inside its cell and neighbouring cells need no look. A value
// of 0.965 gives a star of half brightness.
float Star(float x, float y, uint32_t seed)
{
    const int cx = int(x / 6), cy = int(y / 6);
    const float n = Noise(cx * 7.13f, cy * 3.71f, seed);
    if (n < 0.93f)
        return 0.0f;
    const float sx = cx * 6 + 3 + (Noise(cx * 1.3f, cy * 9.1f, seed) - 0.5f) * 4, sy = cy * 6 + 3;
    return std::max(0.0f, 1.0f - std::hypot(x - sx, y - sy)) * (n - 0.93f) / 0.07f;
}

Canvas DeepSpace()
{
    Canvas c(kWidth, kHeight);
    c.Paint([](float x, float y) {
        const float cloud = FractalNoise(x * 0.006f, y * 0.008f, 51, 5);
        const float wisp = FractalNoise(x * 0.015f + 9, y * 0.012f, 52, 4);
        // Squaring keeps the violet to the thick parts of the cloud: noise of 0.5 mixes in just a
        // quarter of it.
        Rgba col = Mix(Rgb(6, 8, 22), Rgb(40, 20, 70), std::pow(cloud, 2.0f));
        col = Mix(col, Rgb(20, 60, 110), std::pow(wisp, 3.0f) * 0.8f);
        col = Mix(col, Rgb(230, 235, 255), Star(x, y, 53));
        return Finish(col, x, y);
    });
    return c;
}

Canvas Circuit()
{
    Canvas c(kWidth, kHeight);
    c.Paint([](float x, float y) {
        Rgba col = Mix(Rgb(6, 22, 26), Rgb(10, 36, 40), FractalNoise(x * 0.01f, y * 0.01f, 61, 3));
        // Traces on a 20-pixel grid, where the noise lets them run.
        const float gx = std::fmod(x, 20.0f), gy = std::fmod(y, 20.0f);
        // One draw covers a block two grid cells long, 40 × 20 here and 20 × 40 for the vertical
        // ones, so a trace runs at least 40 pixels before it can stop.
        const bool horizontal = Noise(std::floor(x / 40) * 1.7f, std::floor(y / 20) * 2.3f, 62) > 0.55f;
        const bool vertical = Noise(std::floor(x / 20) * 3.1f, std::floor(y / 40) * 1.9f, 63) > 0.6f;
        // The larger of the two is taken, not the sum, so a crossing is no brighter than the
        // traces that meet there.
        const float trace = std::max(horizontal ? std::exp(-std::pow((gy - 10) / 0.8f, 2.0f)) : 0.0f,
                                     vertical ? std::exp(-std::pow((gx - 10) / 0.8f, 2.0f)) : 0.0f);
        col = Mix(col, Rgb(30, 120, 110), trace * 0.6f);
        const float node = std::max(0.0f, 1.0f - std::hypot(gx - 10, gy - 10) / 2.5f);
        if (horizontal && vertical)
            col = Mix(col, Rgb(90, 220, 190), node * 0.8f);
        return Finish(col, x, y);
    });
    return c;
}

Canvas SteelHall()
{
    Canvas c(kWidth, kHeight, Rgb(20, 22, 28));
    for (int py = 0; py < kHeight / 80; ++py)
        for (int px = 0; px < kWidth / 80; ++px) {
            BevelStyle plate;
            plate.radius = 3.0f;
            plate.bevel = 4.0f;
            plate.strength = 0.5f;
            plate.grain = 0.35f;
            // Eight plates to a row make the seeds run from 70 to 117 without a repeat, so no two
            // plates share a seed.
            plate.seed = uint32_t(70 + px + py * 8);
            plate.outline = 0.7f;
            // The box stops 1 pixel short of its square on each side, which leaves a 2-pixel seam
            // of the canvas colour between plates.
            DrawBevelBox(c, px * 80.0f + 1, py * 80.0f + 1, px * 80.0f + 79, py * 80.0f + 79, Rgb(44, 50, 62), plate);
            // The first pair names its type, and the list's element type is deduced from it; the
            // bare braces after it rely on that.
            for (auto [rx, ry] : {std::pair{8.0f, 8.0f}, {72.0f, 8.0f}, {8.0f, 72.0f}, {72.0f, 72.0f}})
                DrawSphere(c, px * 80 + rx, py * 80 + ry, 2.2f, Rgb(80, 88, 104), 20.0f);
        }
    Canvas out(kWidth, kHeight);
    out.Paint([&](float x, float y) { return Finish(c.At(int(x), int(y)), x, y); });
    return out;
}

Canvas Aurora()
{
    Canvas c(kWidth, kHeight);
    c.Paint([](float x, float y) {
        Rgba col = Mix(Rgb(4, 14, 20), Rgb(8, 24, 40), y / kHeight);
        for (int band = 0; band < 3; ++band) {
            // The bands lie around rows 110, 240 and 370 and sway by up to 40 rows. The noise is
            // sampled at a fixed second coordinate, so this shift depends on the column alone.
            const float centre = 110.0f + band * 130.0f + 40.0f * std::sin(x * 0.012f + band * 2.0f) +
                                 25.0f * (FractalNoise(x * 0.01f, band * 3.0f, 81, 3) - 0.5f);
            const float glow = std::exp(-std::pow((y - centre) / (18.0f + 8.0f * band), 2.0f));
            const float curtain = 0.6f + 0.4f * FractalNoise(x * 0.05f, y * 0.004f, 82 + band, 3);
            col = Mix(col, band == 1 ? Rgb(60, 120, 200) : Rgb(40, 170, 120), glow * curtain * 0.45f);
        }
        col = Mix(col, Rgb(220, 240, 255), Star(x, y, 83) * 0.7f);
        return Finish(col, x, y);
    });
    return c;
}

Canvas Ember()
{
    Canvas c(kWidth, kHeight);
    c.Paint([](float x, float y) {
        const float smoke = FractalNoise(x * 0.007f, y * 0.009f, 91, 5);
        Rgba col = Mix(Rgb(18, 6, 6), Rgb(60, 18, 10), std::pow(smoke, 1.5f));
        const float cracks = std::fabs(FractalNoise(x * 0.02f, y * 0.02f, 92, 4) - 0.5f);
        // Cracks appear where the noise passes through 0.5. Within 0.04 of that value the glow
        // rises to 0.55, so a distance of 0.02 gives 0.275.
        col = Mix(col, Rgb(220, 80, 20), std::max(0.0f, 0.04f - cracks) / 0.04f * 0.55f);
        const float spark = Star(x, y, 93);
        col = Mix(col, Rgb(255, 190, 90), spark * 0.8f);
        return Finish(col, x, y);
    });
    return c;
}

} // namespace

bool BuildBackgrounds()
{
    const std::string folder = "resources/images/backgrounds/";
    // The save stands before "&& ok" in the lines that follow, so a failed picture still lets the
    // others be written while the result stays false.
    bool ok = SaveBmp(folder + "deepspace.bmp", ToImage24(DeepSpace(), KeyMode::Opaque));
    ok = SaveBmp(folder + "circuit.bmp", ToImage24(Circuit(), KeyMode::Opaque)) && ok;
    ok = SaveBmp(folder + "steelhall.bmp", ToImage24(SteelHall(), KeyMode::Opaque)) && ok;
    ok = SaveBmp(folder + "aurora.bmp", ToImage24(Aurora(), KeyMode::Opaque)) && ok;
    return SaveBmp(folder + "ember.bmp", ToImage24(Ember(), KeyMode::Opaque)) && ok;
}
