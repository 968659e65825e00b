// The select screens' pictures: the difficulty star, the "new" badge of an
// arena pack, the campaign's small trophy and X mark, and the two backdrops.
#include <array>
#include <cmath>

#include "Select.h"

namespace {

constexpr float kPi = 3.14159265f;

std::vector<std::pair<float, float>> StarPoints(float cx, float cy, float outer, float inner, float turn = 0.0f)
{
    std::vector<std::pair<float, float>> points;
    for (int k = 0; k < 10; ++k) {
        const float a = -kPi / 2 + turn + float(k) * kPi / 5;
        const float r = k % 2 == 0 ? outer : inner;
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return points;
}

// A gold star with a dark rim, 16 × 16: drawn keyed, one a point of
// difficulty, 18 pixels apart.
Canvas DifficultyStar()
{
    Canvas c(16, 16);
    FillPolygon(c, StarPoints(8, 8.6f, 8.0f, 3.6f), Palette::Ink);
    FillPolygon(c, StarPoints(8, 8.6f, 6.6f, 2.8f), Palette::Gold);
    FillPolygon(c, {{8, 2.5f}, {6.4f, 7.5f}, {8, 7.0f}}, Rgb(255, 240, 170));
    return c;
}

// The "new" mark over a 22 × 22 pack picture: a ring round the picture and
// a corner star, lit in frame 0 and dimmer in frame 1, so that it blinks.
Canvas NewBadge(bool lit)
{
    Canvas c(26, 26);
    const Rgba ring = lit ? Rgb(255, 214, 80) : Rgb(200, 120, 40);
    FillBox(c, 0.5f, 0.5f, 25.5f, 25.5f, 4.0f, Palette::Ink);
    FillBox(c, 1.5f, 1.5f, 24.5f, 24.5f, 3.5f, ring);
    // The picture shows through the middle: pixel 0 is the key.
    for (int y = 3; y < 23; ++y)
        for (int x = 3; x < 23; ++x)
            c.At(x, y) = Rgba{};
    FillPolygon(c, StarPoints(20, 6, 6.0f, 2.6f, lit ? 0.0f : 0.3f), Palette::Ink);
    FillPolygon(c, StarPoints(20, 6, 4.8f, 2.0f, lit ? 0.0f : 0.3f), lit ? Rgb(255, 250, 220) : Rgb(255, 200, 90));
    return c;
}

// A backdrop: the dark steel of the menu, a title plate, and the panels the
// screen's parts sit on.
struct Panel {
    float x0, y0, x1, y1;
    Rgba tint;
};
Canvas Backdrop(const Fonts& fonts, const std::string& title, const std::vector<Panel>& panels)
{
    Canvas c(640, 480, Rgb(14, 18, 28));
    c.Paint([](float px, float py) {
        const float n = FractalNoise(px / 90.0f, py / 90.0f, 7, 4);
        const float fall = 1.0f - std::fabs(py - 240.0f) / 400.0f;
        return Rgba{0.05f + 0.06f * n * fall, 0.07f + 0.07f * n * fall, 0.12f + 0.10f * n * fall, 1.0f};
    });
    DrawMetal(c, 150, 6, 490, 42, 10.0f, Rgb(70, 90, 130), 11);
    BevelStyle plate;
    plate.radius = 10.0f;
    plate.bevel = 4.0f;
    DrawBevelBox(c, 150, 6, 490, 42, Rgba{0.36f, 0.46f, 0.64f, 0.55f}, plate);
    fonts.title.Draw(c, title, 321, 24 - fonts.title.LineHeight() / 2 + 1, Palette::Ink, 0.7f);
    fonts.title.Draw(c, title, 320, 24 - fonts.title.LineHeight() / 2, Rgb(255, 255, 255));
    for (const Panel& p : panels) {
        BevelStyle rim;
        rim.radius = 9.0f;
        rim.bevel = 4.0f;
        rim.grain = 0.06f;
        DrawBevelBox(c, p.x0, p.y0, p.x1, p.y1, Mix(Palette::Steel, p.tint, 0.25f), rim);
        BevelStyle glass;
        glass.radius = 6.0f;
        glass.bevel = 3.0f;
        glass.sunken = true;
        glass.faceGradient = 0.3f;
        DrawBevelBox(c, p.x0 + 6, p.y0 + 6, p.x1 - 6, p.y1 - 6, Mix(Palette::Panel, p.tint, 0.12f), glass);
    }
    return c;
}

bool SaveOpaque(const std::string& path, const Canvas& canvas) { return SaveBmp(path, ToImage24(canvas, KeyMode::Opaque)); }

} // namespace

bool BuildPictures(const Fonts& fonts)
{
    bool ok = SaveBmp(kGuiImages + "DifficultyStar.bmp", ToImage24(DifficultyStar(), KeyMode::Half));
    ok = SaveImageList(kGuiImages + "NewPack.img",
                       {ToImage15(NewBadge(true), KeyMode::Half), ToImage15(NewBadge(false), KeyMode::Half)}) && ok;

    const Rgba red = Palette::Red, blue = Palette::Blue;
    ok = SaveOpaque(kSelectImages + "playerselectback.bmp",
                    Backdrop(fonts, "CHOOSE YOUR PLAYERS", {{8, 48, 316, 400, blue}, {324, 48, 632, 400, red}})) && ok;
    ok = SaveOpaque(kSelectImages + "boardselectback.bmp",
                    Backdrop(fonts, "CHOOSE AN ARENA",
                             {{6, 48, 208, 232, blue}, {214, 48, 426, 190, Palette::Gold}, {432, 48, 634, 232, red},
                              {6, 238, 634, 432, Palette::Steel}})) && ok;
    return ok;
}
