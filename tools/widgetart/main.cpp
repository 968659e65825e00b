// Draws the images of the list, combo box, slider, counter, progress bar,
// image wheel and particle fire widgets into the current folder:
//   widgetart
// Faces are the toolkit's steel blue, values and highlights amber, lit from
// the top left like the rest of the pack.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Painter.h"
#include "engine/render/ZQRawImage.h"

namespace {

const Rgba kFace = Rgb(70, 104, 150);
const Rgba kLight = Rgb(170, 200, 235);
const Rgba kWell = Rgb(14, 20, 32);
const Rgba kAmber = Rgb(255, 184, 40);
const Rgba kAmberCore = Rgb(255, 226, 150);

bool failed = false;

void Keep(bool saved) { failed |= !saved; }

// A raised button face with an arrow pointing 'u'p, 'd'own, 'l'eft or 'r'ight.
Canvas ArrowButton(int w, int h, char dir)
{
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 2;
    style.bevel = 2;
    DrawBevelBox(c, 0, 0, float(w), float(h), kFace, style);
    const float m = float(std::max(3, std::min(w, h) / 4));
    const float x0 = m, y0 = m, x1 = float(w) - m, y1 = float(h) - m;
    const float cx = w / 2.0f, cy = h / 2.0f;
    std::vector<std::pair<float, float>> tip;
    switch (dir) {
    case 'u': tip = {{cx, y0}, {x1, y1}, {x0, y1}}; break;
    case 'd': tip = {{x0, y0}, {x1, y0}, {cx, y1}}; break;
    case 'l': tip = {{x0, cy}, {x1, y0}, {x1, y1}}; break;
    default: tip = {{x0, y0}, {x1, cy}, {x0, y1}}; break;
    }
    // A dark rim a pixel down and right, then the lit arrow.
    std::vector<std::pair<float, float>> rim = tip;
    for (auto& p : rim)
        p.first += 1, p.second += 1;
    FillPolygon(c, rim, Rgb(22, 34, 56));
    FillPolygon(c, tip, kAmber);
    return c;
}

Canvas SunkenWell(int w, int h, int bevel)
{
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 2;
    style.bevel = float(bevel);
    style.sunken = true;
    DrawBevelBox(c, 0, 0, float(w), float(h), kWell, style);
    return c;
}

// Seven segments a to g, lit ones amber with a bright core.
Canvas Digit(int value)
{
    static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const float w = 14, h = 22, t = 3, m = 2, mid = h / 2;
    const float segs[7][4] = {
        {m + t, m, w - m - t, m + t},               // a
        {w - m - t, m + t, w - m, mid - 0.5f},       // b
        {w - m - t, mid + 0.5f, w - m, h - m - t},   // c
        {m + t, h - m - t, w - m - t, h - m},       // d
        {m, mid + 0.5f, m + t, h - m - t},           // e
        {m, m + t, m + t, mid - 0.5f},               // f
        {m + t, mid - 1.5f, w - m - t, mid + 1.5f},  // g
    };
    Canvas c(int(w), int(h), kWell);
    for (int s = 0; s < 7; ++s) {
        const bool on = kSegments[value] & (1 << s);
        const float* r = segs[s];
        FillBox(c, r[0], r[1], r[2], r[3], 1.0f, on ? kAmber : Mix(kWell, kAmber, 0.12f));
        if (on)
            FillBox(c, r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1, 0.5f, kAmberCore);
    }
    return c;
}

// An 8-bit heat image for the particle fire: a ring around a diamond,
// brightness being heat. It sits low in the fire's 200 x 80 box, so that the
// flames rising from it have cooled to nothing before the box's top.
Canvas BurnShape()
{
    Canvas c(200, 80, Rgb(0, 0, 0));
    const Rgba heat = Rgb(170, 170, 170);
    const float cx = 100, cy = 52, r = 20;
    StrokeCircle(c, cx, cy, r, 3.5f, heat);
    const float d = r * 0.55f;
    StrokeLine(c, cx - d, cy, cx, cy - d, 3.5f, heat);
    StrokeLine(c, cx, cy - d, cx + d, cy, 3.5f, heat);
    StrokeLine(c, cx + d, cy, cx, cy + d, 3.5f, heat);
    StrokeLine(c, cx, cy + d, cx - d, cy, 3.5f, heat);
    return c;
}

// A wheel card: a lit emblem on a framed plate. The emblems' colours tell
// the cards apart; small marks would only blur on the turned cards.
Canvas WheelCard(Rgba colour)
{
    Canvas c(64, 64);
    BevelStyle style;
    style.bevel = 3;
    DrawBevelBox(c, 0, 0, 64, 64, Mix(kFace, Rgb(22, 34, 56), 0.4f), style);
    DrawSphere(c, 32, 32, 21, colour);
    return c;
}

} // namespace

int main(int argc, char**)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: widgetart (writes into the current folder)\n");
        return 2;
    }
    const std::string dir = "resources/images/widgets/";
    std::error_code error;
    std::filesystem::create_directories(dir, error);

    Keep(SaveBmp(dir + "listup.bmp", ToImage24(ArrowButton(16, 16, 'u'), KeyMode::Half)));
    Keep(SaveBmp(dir + "listdown.bmp", ToImage24(ArrowButton(16, 16, 'd'), KeyMode::Half)));
    Keep(SaveBmp(dir + "wheelleft.bmp", ToImage24(ArrowButton(24, 32, 'l'), KeyMode::Half)));
    Keep(SaveBmp(dir + "wheelright.bmp", ToImage24(ArrowButton(24, 32, 'r'), KeyMode::Half)));
    // Behind a combo box's ten-character field, up to its arrow.
    Keep(SaveBmp(dir + "combofield.bmp", ToImage24(SunkenWell(140, 22, 2), KeyMode::Opaque)));

    // The slider: a groove with ticks, and a knob that rides on it.
    Canvas bar(202, 12);
    BevelStyle groove;
    groove.radius = 2;
    groove.bevel = 1;
    groove.sunken = true;
    DrawBevelBox(bar, 0, 3, 202, 9, kWell, groove);
    for (int k = 0; k <= 10; ++k)
        FillBox(bar, 6.0f + k * 19, 0, 7.0f + k * 19, 2, 0, Mix(kFace, kLight, 0.5f));
    Keep(SaveBmp(dir + "sliderbar.bmp", ToImage24(bar, KeyMode::Half)));
    Canvas knob(12, 22);
    BevelStyle knobStyle;
    knobStyle.radius = 2;
    knobStyle.bevel = 2;
    DrawBevelBox(knob, 0, 0, 12, 22, Mix(kFace, kLight, 0.25f), knobStyle);
    FillBox(knob, 3, 10, 9, 12, 0, kAmber);
    Keep(SaveBmp(dir + "sliderknob.bmp", ToImage24(knob, KeyMode::Half)));

    // The counter's ten digits.
    std::vector<ZQRawImage> digits;
    for (int d = 0; d < 10; ++d)
        digits.push_back(ToImage15(Digit(d), KeyMode::Opaque));
    Keep(SaveImageList(dir + "counterdigits.img", digits));

    // The progress bar fills green to amber; its frame sits behind it.
    Canvas fill(200, 14);
    fill.Paint([](float px, float py) {
        const Rgba c = Mix(Rgb(60, 190, 80), kAmber, px / 200.0f);
        return Mix(Mix(c, Rgb(255, 255, 255), 0.35f), Scaled(c, 0.6f), py / 14.0f);
    });
    Keep(SaveBmp(dir + "progressbar.bmp", ToImage24(fill, KeyMode::Opaque)));
    Keep(SaveBmp(dir + "progressframe.bmp", ToImage24(SunkenWell(206, 20, 3), KeyMode::Opaque)));

    const Rgba cards[6] = {Rgb(220, 60, 50),  Rgb(60, 110, 230), Rgb(70, 190, 90),
                           Rgb(230, 190, 50), Rgb(170, 80, 200), Rgb(60, 200, 210)};
    for (int i = 0; i < 6; ++i)
        Keep(SaveBmp(dir + "wheelcard" + std::to_string(i) + ".bmp", ToImage24(WheelCard(cards[i]), KeyMode::Opaque)));

    Keep(SaveBmp(dir + "fireburn.bmp", ToGreyIndex(BurnShape())));
    return failed ? 1 : 0;
}
