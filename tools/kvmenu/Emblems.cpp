// The five mode emblems of the main menu, drawn as medallions: a steel rim
// round a dark field, the symbol lit from the top-left. Spinning sprites draw
// keyed, so every pixel is either solid or empty.
#include "Menu.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws the menu's emblems and writes them with their sprite definitions. BuildEmblems runs a
// table that pairs a type name with a drawing function; the functions return a finished canvas and
// share no state. A front starts as a Medallion, gets a Glow on the field and then its symbol,
// while BackFace goes straight from the medallion to the engraving. Later strokes cover earlier
// ones, so the order of the calls in a function is the layering. Positions are in pixels, mostly
// as offsets from kCentre.
constexpr float kSize = 144.0f;
constexpr float kCentre = kSize / 2;
constexpr float kRimRadius = 68.0f;
constexpr float kFieldRadius = 58.0f;

using Points = std::vector<std::pair<float, float>>;

// Points rotated by angle (radians) about the medallion's centre.
Points Rotated(const Points& points, float angle)
{
    Points out;
    const float c = std::cos(angle), s = std::sin(angle);
    for (auto [x, y] : points) {
        const float dx = x - kCentre, dy = y - kCentre;
        // y grows downwards, so a positive angle turns clockwise on screen: a point straight above
        // the centre moves to the right.
        out.push_back({kCentre + dx * c - dy * s, kCentre + dx * s + dy * c});
    }
    return out;
}

Points Offset(const Points& points, float dx, float dy)
{
    Points out;
    for (auto [x, y] : points)
        out.push_back({x + dx, y + dy});
    return out;
}

// Layers the shared disc: shadow, steel, rivets, then the field, which covers the middle of the
// steel and leaves a rim 10 pixels wide between radius 58 and 68.
Canvas Medallion(Rgba rim, Rgba field)
{
    Canvas c{int(kSize), int(kSize)};
    FillCircle(c, kCentre + 2.5f, kCentre + 3.0f, kRimRadius, Rgb(8, 8, 12));
    c.Paint([&](float px, float py) {
        const float dx = (px - kCentre) / kRimRadius, dy = (py - kCentre) / kRimRadius;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > 1.0f)
            return Rgba{};
        // A rounded rim: its slope faces the light on the upper left.
        const float lit = -(dx * Light::x + dy * Light::y) / std::max(d, 0.001f);
        // The light counts only towards the edge: the clamp is 0 up to d = 0.75, giving a flat
        // 0.78, and rises to 1 at d = 1, where the shade changes by the full 0.42 times lit.
        const float shade = 0.78f + 0.42f * lit * std::clamp((d - 0.75f) * 4.0f, 0.0f, 1.0f);
        return WithAlpha(Scaled(rim, shade), Coverage((d - 1.0f) * kRimRadius));
    });
    StrokeCircle(c, kCentre, kCentre, kRimRadius - 1.0f, 1.5f, Scaled(rim, 0.45f));
    // Rivets round the rim.
    for (int k = 0; k < 12; ++k) {
        const float a = k * 6.28318f / 12;
        DrawSphere(c, kCentre + std::cos(a) * 63.5f, kCentre + std::sin(a) * 63.5f, 2.2f, Scaled(rim, 1.2f), 20.0f);
    }
    c.Paint([&](float px, float py) {
        const float d = CircleDistance(px, py, kCentre, kCentre, kFieldRadius);
        // Runs from 0 at the field's top (y 14) to 1 at its bottom (y 130), fading the colour from
        // 1.25 to 0.55 of its strength.
        const float t = std::clamp((py - (kCentre - kFieldRadius)) / (2 * kFieldRadius), 0.0f, 1.0f);
        return WithAlpha(Mix(Scaled(field, 1.25f), Scaled(field, 0.55f), t), Coverage(d));
    });
    StrokeCircle(c, kCentre, kCentre, kFieldRadius, 2.0f, Rgb(10, 12, 20));
    StrokeCircle(c, kCentre, kCentre, kFieldRadius + 1.8f, 1.0f, Scaled(rim, 1.35f));
    return c;
}

void Glow(Canvas& c, Rgba colour) { DrawGlow(c, kCentre, kCentre, kFieldRadius - 4, WithAlpha(colour, 0.55f)); }

// A rounded plank between two points: its outline, then the lit body.
void DrawPaddle(Canvas& c, float angle, Rgba team)
{
    // The parts are laid out upright round the centre and turned by the same angle at drawing
    // time, so the paddle swings about its middle and the shapes stay aligned.
    const Points body{{kCentre - 8, kCentre - 46}, {kCentre + 8, kCentre - 46}, {kCentre + 8, kCentre + 46},
                      {kCentre - 8, kCentre + 46}};
    const Points grip{{kCentre - 6, kCentre + 18}, {kCentre + 6, kCentre + 18}, {kCentre + 6, kCentre + 44},
                      {kCentre - 6, kCentre + 44}};
    const Points highlight{{kCentre - 6, kCentre - 43}, {kCentre - 2, kCentre - 43}, {kCentre - 2, kCentre + 14},
                           {kCentre - 6, kCentre + 14}};
    // The shift comes after the turn, so the shadow falls down and to the right whatever the
    // paddle's angle.
    FillPolygon(c, Offset(Rotated(body, angle), 3, 3), Rgba{0, 0, 0, 0.55f});
    FillPolygon(c, Rotated(Offset(body, 0, 0), angle), Palette::Ink);
    const Points inner{{kCentre - 6.5f, kCentre - 44.5f}, {kCentre + 6.5f, kCentre - 44.5f},
                       {kCentre + 6.5f, kCentre + 44.5f}, {kCentre - 6.5f, kCentre + 44.5f}};
    // The team colour is 1.5 pixels smaller on each side than the ink shape under it, and that
    // difference is the outline.
    FillPolygon(c, Rotated(inner, angle), team);
    FillPolygon(c, Rotated(highlight, angle), Mix(team, Palette::White, 0.55f));
    FillPolygon(c, Rotated(grip, angle), Scaled(Palette::Steel, 0.7f));
    for (float y : {24.0f, 31.0f, 38.0f}) {
        const Points band{{kCentre - 6, kCentre + y}, {kCentre + 6, kCentre + y}, {kCentre + 6, kCentre + y + 2},
                          {kCentre - 6, kCentre + y + 2}};
        FillPolygon(c, Rotated(band, angle), Scaled(Palette::Steel, 1.25f));
    }
}

Canvas BallEmblem()
{
    Canvas c = Medallion(Palette::Steel, Rgb(24, 34, 60));
    Glow(c, Palette::Gold);
    // The ball splits the teams: red above, blue below, a gold seam.
    FillCircle(c, kCentre + 3, kCentre + 4, 30, Rgba{0, 0, 0, 0.5f});
    DrawSphere(c, kCentre, kCentre, 30, Palette::Red, 30.0f);
    // The blue ball is drawn whole on its own canvas so that its shading is that of a full sphere,
    // and then only the rows from y 72 down are copied over the red one. The gold seam hides the
    // join.
    Canvas lower{int(kSize), int(kSize)};
    DrawSphere(lower, kCentre, kCentre, 30, Palette::Blue, 30.0f);
    for (int y = int(kCentre); y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x)
            if (lower.At(x, y).a > 0)
                c.Blend(x, y, lower.At(x, y));
    StrokeLine(c, kCentre - 29.5f, kCentre, kCentre + 29.5f, kCentre, 3.0f, Palette::Gold);
    DrawSphere(c, kCentre - 10, kCentre - 11, 6, Rgb(255, 236, 226), 60.0f);
    return c;
}

Canvas BookEmblem()
{
    Canvas c = Medallion(Palette::Steel, Rgb(22, 46, 40));
    Glow(c, Rgb(120, 220, 150));
    const float top = kCentre - 26, bottom = kCentre + 30;
    FillPolygon(c, {{kCentre - 44, top + 8}, {kCentre, top + 2}, {kCentre + 44, top + 8}, {kCentre + 44, bottom + 6},
                    {kCentre, bottom + 2}, {kCentre - 44, bottom + 6}},
                Rgb(90, 40, 30));
    for (int side : {-1, 1}) {
        const float s = float(side);
        Points page{{kCentre, top}, {kCentre + s * 40, top + 4}, {kCentre + s * 40, bottom},
                    {kCentre, bottom - 4}};
        FillPolygon(c, page, side < 0 ? Rgb(246, 238, 214) : Rgb(226, 214, 186));
        for (int line = 0; line < 6; ++line) {
            const float y = top + 10 + line * 7.0f;
            StrokeLine(c, kCentre + s * 7, y, kCentre + s * 34, y + 3, 1.2f, Rgb(120, 110, 100));
        }
    }
    StrokeLine(c, kCentre, top, kCentre, bottom - 4, 2.0f, Rgb(120, 90, 60));
    // A bookmark ribbon and a ball resting on the pages.
    FillPolygon(c, {{kCentre + 16, top + 2}, {kCentre + 24, top + 3}, {kCentre + 24, bottom + 14},
                    {kCentre + 20, bottom + 9}, {kCentre + 16, bottom + 14}},
                Palette::Red);
    DrawSphere(c, kCentre - 18, top - 6, 10, Palette::Gold, 40.0f);
    return c;
}

Canvas BattleEmblem()
{
    Canvas c = Medallion(Palette::Steel, Rgb(48, 24, 30));
    Glow(c, Rgb(255, 120, 80));
    DrawPaddle(c, -0.62f, Palette::Blue);
    DrawPaddle(c, 0.62f, Palette::Red);
    DrawGlow(c, kCentre, kCentre - 30, 16, WithAlpha(Palette::Gold, 0.9f));
    DrawSphere(c, kCentre, kCentre - 30, 9, Palette::Gold, 40.0f);
    return c;
}

Canvas BannerEmblem()
{
    Canvas c = Medallion(Palette::Steel, Rgb(40, 26, 60));
    Glow(c, Rgb(190, 130, 255));
    const float pole = kCentre - 30;
    StrokeLine(c, pole + 2, kCentre - 40, pole + 2, kCentre + 46, 5.0f, Rgba{0, 0, 0, 0.5f});
    StrokeLine(c, pole, kCentre - 42, pole, kCentre + 44, 4.5f, Rgb(150, 110, 60));
    StrokeLine(c, pole - 1, kCentre - 40, pole - 1, kCentre + 42, 1.2f, Rgb(220, 180, 120));
    DrawSphere(c, pole, kCentre - 44, 5, Palette::Gold, 40.0f);
    // A swallow-tailed banner with a gentle wave.
    Points flag;
    // The outline is one closed path: the top edge left to right, the notched tail, then the lower
    // edge right to left. Running both edges the same way would make the shape cross itself. Both
    // use the same sine, so the cloth stays 48 high along the wave.
    for (int k = 0; k <= 12; ++k) {
        const float x = pole + 2 + k * 4.5f;
        flag.push_back({x, kCentre - 38 + std::sin(k * 0.5f) * 3});
    }
    flag.push_back({pole + 56, kCentre + 4});
    flag.push_back({pole + 42, kCentre - 8});
    flag.push_back({pole + 56, kCentre + 14});
    for (int k = 12; k >= 0; --k) {
        const float x = pole + 2 + k * 4.5f;
        flag.push_back({x, kCentre + 10 + std::sin(k * 0.5f) * 3 - (k == 12 ? 0 : 0)});
    }
    FillPolygon(c, Offset(flag, 3, 3), Rgba{0, 0, 0, 0.5f});
    FillPolygon(c, flag, Rgb(150, 60, 200));
    for (int k = 0; k < 12; ++k) {
        const float x = pole + 4 + k * 4.5f;
        // These strokes show only where the wave's sine is positive, which is k = 1 to 6; the
        // others are drawn with alpha 0.
        StrokeLine(c, x, kCentre - 36 + std::sin(k * 0.5f) * 3, x, kCentre + 8 + std::sin(k * 0.5f) * 3, 1.0f,
                   WithAlpha(Palette::White, std::sin(k * 0.5f) > 0 ? 0.16f : 0.0f));
    }
    // Three stars, one for each stage won.
    for (int k = 0; k < 3; ++k) {
        // The third star is centred over the notch's tip at pole + 42. Its lowest points reach
        // about kCentre - 9, just above the tip at kCentre - 8.
        const float sx = pole + 16 + k * 13.0f, sy = kCentre - 14;
        Points star;
        for (int p = 0; p < 10; ++p) {
            const float a = -1.5708f + p * 0.6283f, r = p % 2 ? 2.6f : 6.0f;
            star.push_back({sx + std::cos(a) * r, sy + std::sin(a) * r});
        }
        FillPolygon(c, star, Palette::Gold);
    }
    return c;
}

Canvas GlobeEmblem()
{
    Canvas c = Medallion(Palette::Steel, Rgb(16, 34, 60));
    Glow(c, Rgb(100, 190, 255));
    const float r = 40;
    FillCircle(c, kCentre + 3, kCentre + 4, r, Rgba{0, 0, 0, 0.5f});
    DrawSphere(c, kCentre, kCentre, r, Rgb(40, 120, 210), 25.0f);
    // Land masses from noise, clipped to the sphere.
    c.Paint([&](float px, float py) {
        const float dx = (px - kCentre) / r, dy = (py - kCentre) / r;
        const float d2 = dx * dx + dy * dy;
        // Land stops at about 0.96 of the radius, which leaves a band of sea at the edge and keeps
        // the square root below away from negative values.
        if (d2 >= 0.92f)
            return Rgba{};
        const float z = std::sqrt(1 - d2);
        // Dividing by a term that shrinks with z squeezes the pattern sideways towards the edge,
        // as on a real ball; the 0.6 keeps the divisor well above 0.
        const float land = FractalNoise(dx / (z + 0.6f) * 2.2f + 5, dy * 2.2f + 3, 11, 3);
        const float lit = std::max(0.25f, -(dx * Light::x + dy * Light::y) + z * Light::z);
        return land > 0.56f ? Scaled(Rgb(90, 180, 100), 0.5f + 0.6f * lit) : Rgba{};
    });
    // Meridians and parallels of a network's reach.
    for (float k : {-0.66f, -0.33f, 0.0f, 0.33f, 0.66f}) {
        // Half the width of the globe at that height: for k = 0.66 it is 40 × √(1 - 0.4356), about
        // 30, so the line ends on the globe's edge.
        const float y = kCentre + k * r, half = r * std::sqrt(1 - k * k);
        StrokeLine(c, kCentre - half, y, kCentre + half, y, 1.1f, Rgba{0.8f, 0.92f, 1.0f, 0.55f});
    }
    for (float k : {0.35f, 0.7f}) {
        Canvas ring{int(kSize), int(kSize)};
        // An ellipse of full height, with its width scaled by k, gives two meridians at once, one
        // on either side of the straight middle one drawn below.
        for (int s = 0; s < 120; ++s) {
            const float a0 = s * 6.28318f / 120, a1 = (s + 1) * 6.28318f / 120;
            StrokeLine(ring, kCentre + std::sin(a0) * r * k, kCentre - std::cos(a0) * r,
                       kCentre + std::sin(a1) * r * k, kCentre - std::cos(a1) * r, 1.1f,
                       Rgba{0.8f, 0.92f, 1.0f, 0.55f});
        }
        c.Draw(ring, 0, 0);
    }
    StrokeLine(c, kCentre, kCentre - r, kCentre, kCentre + r, 1.1f, Rgba{0.8f, 0.92f, 1.0f, 0.55f});
    StrokeCircle(c, kCentre, kCentre, r, 1.5f, Rgb(150, 210, 255));
    // Two linked players orbiting it.
    StrokeCircle(c, kCentre, kCentre, r + 9, 1.2f, Rgba{1, 0.85f, 0.4f, 0.7f});
    // The two stand opposite each other at about 46 from the centre; with radius 6 they cover the
    // orbit line at 49.
    DrawSphere(c, kCentre - 38, kCentre - 26, 6, Palette::Red, 40.0f);
    DrawSphere(c, kCentre + 38, kCentre + 26, 6, Palette::Blue, 40.0f);
    return c;
}

// The reverse of every medallion: the rim round an engraved K.
Canvas BackFace()
{
    Canvas c = Medallion(Palette::Steel, Rgb(36, 46, 70));
    // The faint light copy goes down first, shifted right and down, so a thin bright edge shows on
    // the lower right of the dark shape and it looks cut in.
    const auto engrave = [&](Points p) {
        FillPolygon(c, Offset(p, 1.5f, 1.5f), Rgba{1, 1, 1, 0.18f});
        FillPolygon(c, p, Rgb(18, 22, 36));
    };
    engrave({{kCentre - 24, kCentre - 34}, {kCentre - 12, kCentre - 34}, {kCentre - 12, kCentre + 34},
             {kCentre - 24, kCentre + 34}});
    engrave({{kCentre - 12, kCentre - 4}, {kCentre + 14, kCentre - 34}, {kCentre + 28, kCentre - 34},
             {kCentre - 4, kCentre + 2}});
    engrave({{kCentre - 6, kCentre - 4}, {kCentre + 28, kCentre + 34}, {kCentre + 14, kCentre + 34},
             {kCentre - 14, kCentre + 4}});
    return c;
}

} // namespace

// The shared back is written once and named in each definition. The saves stand to the left of &&
// so that one failure doesn't stop the remaining files from being tried, and the result is true
// only if they were all written.
bool BuildEmblems()
{
    struct Emblem {
        const char* type;
        Canvas (*draw)();
    };
    const Emblem emblems[] = {{"menuballemblem", BallEmblem}, {"menubookemblem", BookEmblem},
                              {"menubattleemblem", BattleEmblem}, {"menubanneremblem", BannerEmblem},
                              {"menuglobeemblem", GlobeEmblem}};
    const std::string back = kMenuImages + "emblem_back.bmp";
    bool ok = SaveBmp(back, ToImage24(BackFace(), KeyMode::Half));
    for (const Emblem& emblem : emblems) {
        const std::string front = kMenuImages + std::string(emblem.type) + ".bmp";
        ok = SaveBmp(front, ToImage24(emblem.draw(), KeyMode::Half)) && ok;
        ok = SaveText(kMenuEntities + emblem.type + ".ent",
                      "class spinningsprite\ntype " + std::string(emblem.type) + "\nimage \"" + PackPath(front) +
                          "\"\nbackimage \"" + PackPath(back) + "\"\ntransparent 1\nspeed 2.0\n") && ok;
    }
    return ok;
}
