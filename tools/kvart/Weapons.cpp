// The weapons a paddle carries: their halves, flames, casings, the catch
// ball's arc palette and aim-line fog, and their definitions. Pictures are
// drawn for the bottom side (pointing up, toward the middle of the board);
// the game flips them for the top side and mirrors the left halves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Art.h"
#include "ByteOutput.h"
#include "Definitions.h"
#include "RiffPaletteWriter.h"

namespace {

const std::string kImages = "resources/images/weapons/";
const std::string kSounds = "resources/sounds/weapons/";
const std::string kEntities = "resources/entities/board/weapons";
constexpr float kPi = 3.14159265f;
const Rgba kCatchGlow = Rgb(90, 200, 120);

// The frames draw(0) ... draw(count - 1) of an animation.
template <class Draw>
auto Frames(int count, Draw draw)
{
    std::vector<decltype(draw(0))> frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(draw(f));
    return frames;
}

// The right half of the catch ball: a coil pylon on a base plate whose
// electrode leans toward the paddle (left in this picture).
Canvas CatchHalf()
{
    Canvas c(36, 40);
    DrawMetal(c, 4, 28, 34, 38, 3.0f, Palette::Steel, 41);
    BevelStyle rim;
    rim.radius = 3.0f;
    rim.bevel = 2.0f;
    DrawBevelBox(c, 4, 28, 34, 38, WithAlpha(Palette::Steel, 0.35f), rim);
    FillBox(c, 15, 12, 23, 30, 2.0f, Rgb(70, 78, 96));
    for (int k = 0; k < 5; ++k) {
        const float y = 14.0f + float(k) * 3.2f;
        FillBox(c, 12, y, 26, y + 2.0f, 1.0f, Mix(Rgb(200, 120, 60), Rgb(250, 190, 120), 0.3f * float(k % 2)));
        FillBox(c, 13, y, 18, y + 0.8f, 0.4f, Rgb(255, 225, 180));
    }
    StrokeLine(c, 19, 13, 11, 6, 3.0f, Rgb(160, 172, 195));
    DrawGlow(c, 10, 6, 9, kCatchGlow, 0.8f);
    DrawSphere(c, 10, 6, 4.5f, Mix(Palette::Steel, kCatchGlow, 0.5f));
    FillCircle(c, 8.5f, 4.5f, 1.2f, Rgb(235, 255, 240));
    return c;
}

// The halves are centred 60 px beside the paddle's centre; at these sizes
// their inner edges reach over the paddle's end caps and their bottoms
// overlap the paddle's top rim (the flamer is centred at y 420, the minigun
// at y 410; the bottom paddle's rim is at y 442, the top one's at y 38).
constexpr int kHalfWidth = 56;
constexpr int kFlamerHeight = 48;
constexpr int kMinigunHeight = 68;

// A steel clamp over the paddle's end cap, from x0 to x1, down to the
// picture's bottom row.
void DrawClamp(Canvas& c, float x0, float x1)
{
    const float bottom = float(c.Height());
    DrawMetal(c, x0, bottom - 9, x1, bottom, 2.0f, Palette::Steel, 71);
    BevelStyle rim;
    rim.radius = 2.0f;
    rim.bevel = 1.5f;
    DrawBevelBox(c, x0, bottom - 9, x1, bottom, WithAlpha(Palette::Steel, 0.35f), rim);
    for (float x : {x0 + 3.0f, x1 - 3.0f})
        DrawSphere(c, x, bottom - 4.5f, 1.3f, Rgb(200, 206, 220), 20.0f);
}

// The flamer's parts are drawn about the centre (24, 20) of a 48 x 40 box
// and moved to the half's centre and bottom.
constexpr float kFlamerX = kHalfWidth / 2.0f - 24.0f;
constexpr float kFlamerY = float(kFlamerHeight) - 40.0f;

// The flamer's fuel tank (left half): an upright red cylinder with a gauge,
// a hose leading to the clamp on the paddle's end.
Canvas FlamerTank()
{
    Canvas c(kHalfWidth, kFlamerHeight);
    const float ox = kFlamerX, oy = kFlamerY;
    DrawClamp(c, kHalfWidth - 18.0f, kHalfWidth);
    StrokeLine(c, ox + 28, oy + 31, kHalfWidth - 14.0f, oy + 35, 3.5f, Rgb(40, 44, 54));
    StrokeLine(c, ox + 28, oy + 30.5f, kHalfWidth - 14.0f, oy + 34.5f, 1.0f, Rgb(95, 100, 115));
    FillGradientBox(c, ox + 8, oy + 4, ox + 30, oy + 40, 9.0f, Rgb(235, 85, 55), Rgb(130, 30, 25));
    BevelStyle rim;
    rim.radius = 9.0f;
    rim.bevel = 3.0f;
    DrawBevelBox(c, ox + 8, oy + 4, ox + 30, oy + 40, WithAlpha(Palette::Red, 0.3f), rim);
    FillBox(c, ox + 11, oy + 8, ox + 14, oy + 34, 1.5f, Rgb(255, 170, 140, 0.55f));
    for (float y : {12.0f, 30.0f})
        FillBox(c, ox + 7, oy + y, ox + 31, oy + y + 2.5f, 1.0f, Rgb(150, 160, 180));
    FillCircle(c, ox + 19, oy + 21, 4.5f, Rgb(30, 32, 40));
    FillCircle(c, ox + 19, oy + 21, 3.5f, Rgb(235, 230, 210));
    StrokeLine(c, ox + 19, oy + 21, ox + 21.5f, oy + 18.5f, 1.0f, Rgb(200, 40, 30));
    FillBox(c, ox + 15, oy + 1, ox + 23, oy + 5, 1.5f, Rgb(110, 120, 140));
    return c;
}

// The flamer's nozzle (right half): a steel barrel on a mount beside the
// clamp on the paddle's end, with a pilot flame that flickers (frames 0-1)
// and a roaring muzzle while firing (frames 2-3). Its mouth is where the
// flames leave (y 405 on the bottom side).
std::vector<Canvas> FlamerNozzle()
{
    return Frames(4, [&](int f) {
        Canvas c(kHalfWidth, kFlamerHeight);
        const float ox = kFlamerX, oy = kFlamerY;
        DrawClamp(c, 0, 18);
        DrawMetal(c, ox + 12, oy + 24, ox + 36, oy + 40, 3.0f, Palette::Steel, 52);
        BevelStyle rim;
        rim.bevel = 2.0f;
        DrawBevelBox(c, ox + 12, oy + 24, ox + 36, oy + 40, WithAlpha(Palette::Steel, 0.3f), rim);
        FillGradientBox(c, ox + 19, oy + 9, ox + 29, oy + 26, 2.0f, Rgb(150, 160, 180), Rgb(70, 76, 92));
        FillBox(c, ox + 20, oy + 10, ox + 22, oy + 25, 1.0f, Rgb(220, 228, 240, 0.6f));
        FillBox(c, ox + 17, oy + 6, ox + 31, oy + 11, 1.5f, Rgb(90, 96, 112));
        FillBox(c, ox + 18, oy + 6, ox + 30, oy + 7.5f, 0.8f, Rgb(190, 198, 215));
        const bool firing = f >= 2;
        const float flicker = (f % 2) ? 1.0f : 0.75f;
        // The glows are ellipses that end before the picture's top edge.
        const float mouth = oy + 5.0f;
        if (firing) {
            DrawGlowEllipse(c, ox + 24, mouth, 14.0f * flicker, std::min(mouth, 9.0f), Rgb(255, 150, 40), 0.9f);
            FillCircle(c, ox + 24, mouth, 3.5f * flicker, Rgb(255, 240, 180));
        } else {
            DrawGlowEllipse(c, ox + 24, mouth, 5.0f * flicker, 5.0f, Rgb(90, 160, 255), 0.9f);
            FillCircle(c, ox + 24, mouth, 1.6f * flicker, Rgb(220, 240, 255));
        }
        return c;
    });
}

// Heat 0..1 to flame colour: deep red through orange to a pale yellow core.
Rgba FlameColour(float heat)
{
    if (heat < 0.5f)
        return Mix(Rgb(150, 25, 10), Rgb(250, 120, 30), heat * 2.0f);
    return Mix(Rgb(250, 120, 30), Rgb(255, 240, 170), (heat - 0.5f) * 2.0f);
}

// One burst of flame ageing over the frames: a tight hot core that swells
// into ragged tongues, cools to red and thins out.
std::vector<Canvas> FlameBurst(int count)
{
    return Frames(count, [&](int f) {
        const float age = float(f) / float(count - 1);
        const float radius = 11.0f + 9.0f * age;
        Canvas c(40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const float dx = float(x) - 19.5f, dy = float(y) - 19.5f;
                const float ragged = 0.35f * (FractalNoise(float(x) * 0.18f, float(y) * 0.18f + age * 3.0f, 301 + f, 3) - 0.5f);
                const float d = std::hypot(dx, dy * 0.9f) / radius + ragged;
                const float heat = std::clamp(1.0f - d, 0.0f, 1.0f);
                if (heat <= 0.0f)
                    continue;
                const float alpha = std::min(1.0f, heat * 2.6f) * (1.0f - 0.5f * age);
                c.At(x, y) = WithAlpha(FlameColour(std::min(1.0f, heat * 1.7f) * (1.0f - 0.45f * age)), alpha);
            }
        // The ragged tongues of the older frames reach the picture's edges.
        FadeEdges(c, 6.0f);
        return c;
    });
}

// The minigun's right half: a housing with three barrels on a mount clamped
// to the paddle's end; frame 0 is the idle cluster, frames 1-3 a third of a
// turn each, so the spin loops. The barrels turn about the half's centre,
// which is where they aim.
std::vector<Canvas> MinigunHalf()
{
    return Frames(4, [&](int f) {
        Canvas c(kHalfWidth, kMinigunHeight);
        const float cx = kHalfWidth / 2.0f, top = 20.0f;
        DrawClamp(c, 0, 18);
        const float turn = f == 0 ? 0.0f : float(f - 1) * (2.0f * kPi / 9.0f);
        struct Barrel {
            float depth, x;
        };
        std::vector<Barrel> barrels;
        for (int b = 0; b < 3; ++b) {
            const float a = turn + float(b) * 2.0f * kPi / 3.0f;
            barrels.push_back({std::cos(a), cx + 6.0f * std::sin(a)});
        }
        std::sort(barrels.begin(), barrels.end(), [](const Barrel& l, const Barrel& r) { return l.depth < r.depth; });
        for (const Barrel& b : barrels) {
            const float light = 0.55f + 0.45f * (b.depth + 1.0f) * 0.5f;
            FillGradientBox(c, b.x - 2.8f, top + 2, b.x + 2.8f, top + 26, 1.5f, Scaled(Rgb(185, 195, 215), light),
                            Scaled(Rgb(95, 102, 120), light));
            FillBox(c, b.x - 2.0f, top + 2, b.x - 0.8f, top + 24, 0.4f, Scaled(Rgb(240, 245, 255), light * 0.8f));
            FillCircle(c, b.x, top + 2.8f, 1.4f, Rgb(20, 22, 28));
        }
        for (float y : {top + 6.0f, top + 18.0f}) {
            FillBox(c, cx - 9, y, cx + 9, y + 3.0f, 1.2f, Rgb(80, 86, 102));
            FillBox(c, cx - 9, y, cx + 9, y + 1.0f, 0.5f, Rgb(175, 185, 205));
        }
        DrawMetal(c, cx - 12, top + 25, cx + 12, kMinigunHeight, 3.0f, Rgb(105, 115, 135), 63);
        BevelStyle rim;
        rim.bevel = 2.0f;
        DrawBevelBox(c, cx - 12, top + 25, cx + 12, kMinigunHeight, WithAlpha(Palette::Steel, 0.3f), rim);
        FillBox(c, cx - 8, top + 29, cx - 1, top + 34, 1.0f, Palette::Gold);
        FillBox(c, cx - 8, top + 29, cx - 1, top + 30.5f, 0.5f, Rgb(255, 235, 160));
        return c;
    });
}

// A brass casing tumbling through four angles; keyed, no alpha map.
std::vector<ZQRawImage> Casings()
{
    return Frames(4, [&](int f) {
        Canvas c(8, 8);
        const float a = float(f) * kPi / 4.0f;
        const float ux = std::cos(a) * 2.2f, uy = std::sin(a) * 2.2f;
        StrokeLine(c, 3.5f - ux, 3.5f - uy, 3.5f + ux, 3.5f + uy, 2.6f, Rgb(215, 165, 55));
        StrokeLine(c, 3.5f - ux, 3.5f - uy, 3.5f + ux * 0.4f, 3.5f + uy * 0.4f, 1.0f, Rgb(255, 230, 150));
        return ToImage15(c, KeyMode::Half);
    });
}

// Arc intensity 0..255 to colour: dark red through rose to a white-hot
// core (the blue side's palette is this one with red and blue exchanged).
bool WriteArcPalette()
{
    std::vector<ZQColour> colours;
    for (int k = 0; k < 256; ++k) {
        const float t = float(k) / 255.0f;
        const Rgba c = t < 0.5f ? Mix(Rgb(60, 0, 10), Rgb(255, 70, 90), t * 2.0f)
                                : Mix(Rgb(255, 70, 90), Rgb(255, 240, 245), (t - 0.5f) * 2.0f);
        colours.push_back(ZQColour::FromRGBA(uint8_t(c.r * 255), uint8_t(c.g * 255), uint8_t(c.b * 255), 0));
    }
    if (!SaveBytesToFile("resources/CatchLightning.pal", EncodeRiffPalette(colours))) {
        std::fprintf(stderr, "kvart: cannot write resources/CatchLightning.pal\n");
        return false;
    }
    return true;
}

// Wisps of fog that tile both ways (the aim line scrolls through it): the
// noise is cross-faded with its copies one tile over.
Canvas Fog()
{
    constexpr int kSize = 128;
    Canvas c(kSize, kSize);
    auto sample = [](float x, float y) { return FractalNoise(x * 0.05f, y * 0.05f, 911, 4); };
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float u = float(x) / kSize, v = float(y) / kSize;
            const float fx = float(x), fy = float(y);
            const float n = sample(fx, fy) * (1 - u) * (1 - v) + sample(fx - kSize, fy) * u * (1 - v) +
                            sample(fx, fy - kSize) * (1 - u) * v + sample(fx - kSize, fy - kSize) * u * v;
            const float wisp = std::clamp((n - 0.3f) * 2.2f, 0.0f, 1.0f);
            const float g = 0.15f + 0.85f * wisp * wisp;
            c.At(x, y) = Rgba{g, g, g, 1.0f};
        }
    return c;
}

std::string Sound(const std::string& name) { return kSounds + name + ".wav"; }

bool WriteDefinitions()
{
    Definition catchBall{"KLVCatchBall", "catchball", {}};
    catchBall.File("image", kImages + "catchball.img")
        .File("alphaimage", kImages + "catchball_alpha.img")
        .File("ReloadSound", Sound("catchreload"))
        .File("FireSound", Sound("catchfire"))
        .File("CatchSound", Sound("catchgrab"));
    Definition flamer{"KLVFlamer", "flamer", {}};
    flamer.File("image", kImages + "flamerjet.img")
        .File("alphaimage", kImages + "flamerjet_alpha.img")
        .File("tankimage", kImages + "flamertank.img")
        .File("tankalphaimage", kImages + "flamertank_alpha.img")
        .Key("framerate", 12)
        .Key("LoopFrameRange", "0,1")
        .Key("FireFrameRange", "2,3")
        .File("burstimage", kImages + "flame.img")
        .File("burstalphaimage", kImages + "flame_alpha.img")
        .Key("burstframerate", 24)
        .File("ReloadSound", Sound("flamerreload"))
        .File("FireSound", Sound("flamerfire"))
        .File("ExtinguishSound", Sound("flamerout"));
    Definition minigun{"KLVGattling", "minigun", {}};
    minigun.File("image", kImages + "minigun.img")
        .File("alphaimage", kImages + "minigun_alpha.img")
        .Key("framerate", 30)
        .File("shellimage", kImages + "casing.img")
        .Key("shellframerate", 16)
        .File("ReloadSound", Sound("minigunreload"))
        .File("FireSound", Sound("minigunfire"))
        .File("SpindownSound", Sound("minigunspindown"))
        .File("CasingSound1", Sound("casing1"))
        .File("CasingSound2", Sound("casing2"))
        .File("CasingSound3", Sound("casing3"));
    Definition lightning{"KLVLightning", "lightning", {}};
    lightning.File("ThunderSound1", Sound("thunder1"))
        .File("ThunderSound2", Sound("thunder2"))
        .File("ThunderSound3", Sound("thunder3"));
    bool ok = true;
    for (const Definition* d : {&catchBall, &flamer, &minigun, &lightning})
        ok = d->Save(kEntities) && ok;
    return ok;
}

} // namespace

bool BuildWeapons()
{
    bool ok = SaveFlippableFrames(kImages + "catchball", {CatchHalf()});
    ok = SaveFlippableFrames(kImages + "flamertank", {FlamerTank()}) && ok;
    ok = SaveFlippableFrames(kImages + "flamerjet", FlamerNozzle()) && ok;
    ok = SaveFrames(kImages + "flame", FlameBurst(8)) && ok;
    ok = SaveFlippableFrames(kImages + "minigun", MinigunHalf()) && ok;
    ok = SaveImageList(kImages + "casing.img", Casings()) && ok;
    ok = SaveBmp(kImages + "fog.bmp", ToGreyIndex(Fog())) && ok;
    ok = WriteArcPalette() && ok;
    return WriteDefinitions() && ok;
}
