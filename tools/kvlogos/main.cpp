// kvlogos: the game's own logo file, "resources/logos/kolvane.sig", written
// in the stage folder it runs in: the three built-in logos and one insignia
// per computer player, each an emblem on a round shield at 128 × 128 and
// 64 × 64, named as the game's logo files name them ("00-" and the id).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ByteOutput.h"
#include "ImageListWriter.h"
#include "Painter.h"
#include "engine/render/ZQRawImage.h"

namespace {

// Paints a fixed table of logos and packs them into one image list file. main goes through the
// table in order; for an entry Shield paints the round plate and then calls DrawEmblem on the same
// canvas, so the symbol ends up on top. Coordinates are written for a 128-unit square and
// multiplied by size / 128, which lets one set of shapes serve both sizes. The canvases are
// converted, named and encoded together, and only a non-empty result is saved.
enum class Emblem { Question, Star, Chevron, Bolt, Crown, Tower, Wings, Spiral, Skull, Ring };

struct Logo {
    const char* id;
    Rgba shield;
    Rgba ink;
    Emblem emblem;
};

// Table order is also the order in the written file, with two images per entry, so ten entries
// give twenty images.
const Logo kLogos[] = {
    // The fallback, the new player's logo and the second built-in.
    {"7D5E31B3-9548-4C22-90CE-2A6EEB4191A9", Rgb(110, 115, 125), Rgb(235, 235, 240), Emblem::Question},
    {"1A114111-E85C-4E16-8CD4-92AB5D2F4482", Rgb(40, 90, 190), Rgb(250, 220, 90), Emblem::Star},
    {"B2669BED-FB73-41A1-8A0C-4A008FD9DD1C", Rgb(180, 40, 50), Rgb(245, 245, 245), Emblem::Ring},
    // The computer players' insignia, as their definitions name them.
    {"5C0B8F21-7E4A-4D3B-9A61-0F2E8C7D1A01", Rgb(70, 160, 90), Rgb(245, 250, 235), Emblem::Chevron},  // Rookie
    {"5C0B8F21-7E4A-4D3B-9A61-0F2E8C7D1A02", Rgb(90, 100, 120), Rgb(200, 220, 255), Emblem::Tower},   // Sentinel
    {"5C0B8F21-7E4A-4D3B-9A61-0F2E8C7D1A03", Rgb(40, 170, 190), Rgb(255, 255, 255), Emblem::Spiral},  // Ricochet
    {"5C0B8F21-7E4A-4D3B-9A61-0F2E8C7D1A04", Rgb(200, 120, 30), Rgb(255, 240, 200), Emblem::Crown},   // Showman
    {"5C0B8F21-7E4A-4D3B-9A61-0F2E8C7D1A05", Rgb(60, 80, 160), Rgb(255, 255, 255), Emblem::Wings},    // Vanguard
    {"5C0B8F21-7E4A-4D3B-9A61-0F2E8C7D1A06", Rgb(90, 60, 170), Rgb(255, 250, 170), Emblem::Bolt},     // Tempest
    {"5C0B8F21-7E4A-4D3B-9A61-0F2E8C7D1A07", Rgb(50, 20, 30), Rgb(230, 40, 50), Emblem::Skull},       // Overlord
};

using Points = std::vector<std::pair<float, float>>;

// The emblem in a 128-unit square, scaled by s.
void DrawEmblem(Canvas& c, Emblem emblem, Rgba ink, float s)
{
    // Scales a polygon's points to the canvas. The circle, box and line calls don't go through it
    // and multiply by s themselves, so a new shape has to do one or the other or it will be wrong
    // at size 64.
    auto P = [s](std::initializer_list<std::pair<float, float>> points) {
        Points out;
        for (auto [x, y] : points)
            out.push_back({x * s, y * s});
        return out;
    };
    const float w = 7.0f * s;
    switch (emblem) {
    case Emblem::Question:
        StrokeCircle(c, 64 * s, 50 * s, 16 * s, w, ink);
        FillBox(c, 40 * s, 30 * s, 64 * s, 52 * s, 0, {});
        StrokeLine(c, 64 * s, 66 * s, 64 * s, 78 * s, w, ink);
        FillCircle(c, 64 * s, 94 * s, 5 * s, ink);
        break;
    case Emblem::Star: {
        Points star;
        // Ten corners, 36 degrees apart, alternate between radius 40 and 17. The first angle is
        // -90 degrees, which is up because y grows downwards: i = 0 lands on (64, 26).
        for (int i = 0; i < 10; ++i) {
            const float a = float(M_PI) * (-0.5f + i / 5.0f);
            const float r = (i % 2 ? 17.0f : 40.0f) * s;
            star.push_back({64 * s + r * std::cos(a), 66 * s + r * std::sin(a)});
        }
        FillPolygon(c, star, ink);
        break;
    }
    case Emblem::Ring:
        StrokeCircle(c, 64 * s, 64 * s, 30 * s, 9 * s, ink);
        FillCircle(c, 64 * s, 64 * s, 10 * s, ink);
        break;
    case Emblem::Chevron:
        FillPolygon(c, P({{30, 56}, {64, 34}, {98, 56}, {98, 72}, {64, 50}, {30, 72}}), ink);
        FillPolygon(c, P({{30, 82}, {64, 60}, {98, 82}, {98, 98}, {64, 76}, {30, 98}}), ink);
        break;
    case Emblem::Tower:
        FillPolygon(c, P({{42, 100}, {46, 48}, {82, 48}, {86, 100}}), ink);
        // Three battlements 12 wide start at 44, 58 and 72, leaving gaps of 2. They reach down to
        // y 50, past the body's top at 48, so no seam shows.
        for (float x : {44.0f, 58.0f, 72.0f})
            FillBox(c, x * s, 34 * s, (x + 12) * s, 50 * s, 1.0f * s, ink);
        FillBox(c, 58 * s, 76 * s, 70 * s, 100 * s, 5 * s, Scaled(ink, 0.3f));
        break;
    case Emblem::Spiral:
        // Two full turns in 60 straight pieces, each starting where the last one ended. The radius
        // grows with the angle from 4 to about 41.7 (4 + 3 × 4π), still inside the shield's inner
        // ring at 48.
        for (int i = 0; i < 60; ++i) {
            const float t0 = i / 60.0f * 4.0f * float(M_PI), t1 = (i + 1) / 60.0f * 4.0f * float(M_PI);
            const float r0 = 4.0f + 3.0f * t0, r1 = 4.0f + 3.0f * t1;
            StrokeLine(c, (64 + r0 * std::cos(t0)) * s, (64 + r0 * std::sin(t0)) * s, (64 + r1 * std::cos(t1)) * s,
                       (64 + r1 * std::sin(t1)) * s, 5.0f * s, ink);
        }
        break;
    case Emblem::Crown:
        FillPolygon(c, P({{30, 90}, {28, 46}, {48, 66}, {64, 38}, {80, 66}, {100, 46}, {98, 90}}), ink);
        // The balls sit 2 units above the crown's tips. The middle tip is higher, and comparing
        // with 64.0f is exact because x is copied from that same literal.
        for (float x : {28.0f, 64.0f, 100.0f})
            FillCircle(c, x * s, (x == 64.0f ? 36.0f : 44.0f) * s, 5 * s, ink);
        break;
    case Emblem::Wings:
        FillPolygon(c, P({{64, 56}, {22, 40}, {30, 58}, {24, 62}, {34, 74}, {30, 80}, {64, 84}}), ink);
        FillPolygon(c, P({{64, 56}, {106, 40}, {98, 58}, {104, 62}, {94, 74}, {98, 80}, {64, 84}}), ink);
        FillCircle(c, 64 * s, 64 * s, 10 * s, ink);
        break;
    case Emblem::Bolt:
        FillPolygon(c, P({{72, 22}, {38, 72}, {60, 72}, {50, 106}, {90, 52}, {68, 52}}), ink);
        break;
    case Emblem::Skull:
        FillCircle(c, 64 * s, 58 * s, 28 * s, ink);
        FillBox(c, 48 * s, 70 * s, 80 * s, 96 * s, 6 * s, ink);
        FillCircle(c, 53 * s, 58 * s, 8 * s, Rgb(20, 10, 12));
        FillCircle(c, 75 * s, 58 * s, 8 * s, Rgb(20, 10, 12));
        for (float x : {56.0f, 64.0f, 72.0f})
            StrokeLine(c, x * s, 84 * s, x * s, 96 * s, 2.5f * s, Rgb(20, 10, 12));
        break;
    }
}

// A round shield with a lit rim and the emblem on it.
Canvas Shield(const Logo& logo, int size)
{
    const float s = float(size) / 128.0f;
    Canvas c(size, size);
    const float centre = size / 2.0f;
    // Painted from the outside in: a dark disc of radius 62 leaves a margin of 2 units, and the
    // smaller sphere on it leaves a dark border for the bright rim stroke to sit on.
    FillCircle(c, centre, centre, 62 * s, Scaled(logo.shield, 0.45f));
    DrawSphere(c, centre, centre, 56 * s, logo.shield, 18.0f);
    StrokeCircle(c, centre, centre, 58.5f * s, 3.0f * s, Mix(logo.shield, Rgb(255, 255, 255), 0.55f));
    StrokeCircle(c, centre, centre, 48 * s, 1.5f * s, WithAlpha(Rgb(255, 255, 255), 0.35f));
    DrawEmblem(c, logo.emblem, logo.ink, s);
    return c;
}

}  // namespace

int main()
{
    // The error is not looked at: an existing folder is no error, and a folder that could not be
    // made shows up when the file is saved below.
    std::error_code error;
    std::filesystem::create_directories("resources/logos", error);
    std::vector<ZQRawImage> images;
    for (const Logo& logo : kLogos) {
        // The large image first, then the small one, both under the logo's name.
        for (int size : {128, 64}) {
            ZQRawImage image = ToImage15(Shield(logo, size), KeyMode::Half);
            // Both sizes get the same name, so only their order and dimensions tell them apart.
            image.SetName(std::string("00-") + logo.id);
            images.push_back(std::move(image));
        }
    }
    const std::vector<uint8_t> bytes = EncodeImageList(images);
    const std::string path = "resources/logos/kolvane.sig";
    if (bytes.empty() || !SaveBytesToFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
