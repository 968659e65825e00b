// Draws the images of the list, combo box, slider, counter, progress bar,
// image wheel and particle fire widgets into the current folder:
//   widgetart
// Light falls from the top left; faces are the toolkit's steel blue, with
// amber for values and highlights.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "ByteOutput.h"
#include "ImageListWriter.h"
#include "engine/render/ZQRawImage.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t)
{
    return {int(std::lround(a.r + (b.r - a.r) * t)), int(std::lround(a.g + (b.g - a.g) * t)),
            int(std::lround(a.b + (b.b - a.b) * t))};
}

Rgb Scale(Rgb c, float k)
{
    return {std::clamp(int(c.r * k), 0, 255), std::clamp(int(c.g * k), 0, 255), std::clamp(int(c.b * k), 0, 255)};
}

// The palette every widget shares.
constexpr Rgb kFace{70, 104, 150};
constexpr Rgb kLight{170, 200, 235};
constexpr Rgb kShadow{22, 34, 56};
constexpr Rgb kAmber{255, 184, 40};
constexpr Rgb kWell{14, 20, 32};
// Pixel 0 is the colour key; drawn black must stay just above it.
constexpr Rgb kKey{0, 0, 0};

class Canvas {
public:
    Canvas(int w, int h, Rgb fill = kKey) : width(w), height(h), pixels(size_t(w * h), fill) {}

    void Set(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y * width + x)] = c;
    }
    Rgb Get(int x, int y) const { return pixels[size_t(y * width + x)]; }

    void Fill(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Set(x, y, c);
    }

    // A raised (or sunken) box with a vertical gradient face.
    void Bevel(int x0, int y0, int x1, int y1, Rgb face, bool sunken = false, int edge = 2)
    {
        for (int y = y0; y < y1; ++y) {
            const float t = float(y - y0) / float(std::max(1, y1 - y0 - 1));
            const Rgb row = sunken ? Mix(Scale(face, 0.7f), face, t) : Mix(Scale(face, 1.25f), Scale(face, 0.8f), t);
            for (int x = x0; x < x1; ++x)
                Set(x, y, row);
        }
        const Rgb hi = sunken ? kShadow : Mix(face, kLight, 0.7f);
        const Rgb lo = sunken ? Mix(face, kLight, 0.5f) : kShadow;
        for (int e = 0; e < edge; ++e) {
            for (int x = x0 + e; x < x1 - e; ++x) {
                Set(x, y0 + e, hi);
                Set(x, y1 - 1 - e, lo);
            }
            for (int y = y0 + e; y < y1 - e; ++y) {
                Set(x0 + e, y, hi);
                Set(x1 - 1 - e, y, lo);
            }
        }
    }

    // A filled triangle pointing up, down, left or right inside the box.
    void Arrow(int x0, int y0, int x1, int y1, char dir, Rgb c)
    {
        const float cx = (x0 + x1 - 1) / 2.0f, cy = (y0 + y1 - 1) / 2.0f;
        const float hw = (x1 - x0) / 2.0f, hh = (y1 - y0) / 2.0f;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                float along, across, half;
                switch (dir) {
                case 'u': along = (y - y0) / float(y1 - y0), across = std::fabs(x - cx), half = hw; break;
                case 'd': along = (y1 - 1 - y) / float(y1 - y0), across = std::fabs(x - cx), half = hw; break;
                case 'l': along = (x - x0) / float(x1 - x0), across = std::fabs(y - cy), half = hh; break;
                default: along = (x1 - 1 - x) / float(x1 - x0), across = std::fabs(y - cy), half = hh; break;
                }
                if (across <= along * half + 0.3f)
                    Set(x, y, c);
            }
        }
    }

    void Disc(float cx, float cy, float r, Rgb inner, Rgb outer)
    {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float d = std::hypot(x - cx, y - cy);
                if (d <= r) {
                    // Lit from the top left.
                    const float lit = std::clamp(1.0f - std::hypot(x - (cx - r / 3), y - (cy - r / 3)) / (1.6f * r),
                                                 0.0f, 1.0f);
                    Set(x, y, Mix(outer, inner, lit));
                }
            }
        }
    }

    ZQRawImage ToRgb24() const
    {
        ZQRawImage image;
        image.Create(width, height, 24);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = image.Row(y);
            for (int x = 0; x < width; ++x) {
                const Rgb c = Get(x, y);
                row[3 * x] = uint8_t(c.b), row[3 * x + 1] = uint8_t(c.g), row[3 * x + 2] = uint8_t(c.r);
            }
        }
        return image;
    }

    // x-5-5-5, as image lists store screen-ready images.
    ZQRawImage ToRgb15(const std::string& name) const
    {
        ZQRawImage image;
        image.Create(width, height, 15);
        image.SetName(name);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = image.Row(y);
            for (int x = 0; x < width; ++x) {
                const Rgb c = Get(x, y);
                const uint16_t v = uint16_t(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
                row[2 * x] = uint8_t(v & 0xFF), row[2 * x + 1] = uint8_t(v >> 8);
            }
        }
        return image;
    }

    int width, height;

private:
    std::vector<Rgb> pixels;
};

bool failed = false;

void Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || !SaveBytesToFile(path, bytes)) {
        std::fprintf(stderr, "widgetart: cannot write %s\n", path.c_str());
        failed = true;
    }
}

void SaveBmp(const std::string& path, const Canvas& canvas) { Save(path, EncodeBmp(canvas.ToRgb24())); }

Canvas ArrowButton(int w, int h, char dir)
{
    Canvas c(w, h);
    c.Bevel(0, 0, w, h, kFace);
    const int m = std::max(3, std::min(w, h) / 4);
    // A dark rim a pixel down and right, then the lit arrow.
    c.Arrow(m + 1, m + 1, w - m + 1, h - m + 1, dir, kShadow);
    c.Arrow(m, m, w - m, h - m, dir, kAmber);
    return c;
}

// Seven segments a to g, in the usual order.
void Digit(Canvas& c, int value)
{
    static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const int w = c.width, h = c.height, t = 3, m = 2;
    const int mid = h / 2;
    struct Seg {
        int x0, y0, x1, y1;
    } segs[7] = {
        {m + t, m, w - m - t, m + t},                   // a
        {w - m - t, m + t, w - m, mid},                 // b
        {w - m - t, mid + 1, w - m, h - m - t},         // c
        {m + t, h - m - t, w - m - t, h - m},           // d
        {m, mid + 1, m + t, h - m - t},                 // e
        {m, m + t, m + t, mid},                         // f
        {m + t, mid - 1, w - m - t, mid + 2},           // g
    };
    c.Fill(0, 0, w, h, kWell);
    for (int s = 0; s < 7; ++s) {
        const bool on = kSegments[value] & (1 << s);
        const Rgb colour = on ? kAmber : Mix(kWell, kAmber, 0.12f);
        c.Fill(segs[s].x0, segs[s].y0, segs[s].x1, segs[s].y1, colour);
        if (on)  // a brighter core along each lit segment
            c.Fill(segs[s].x0 + (segs[s].x1 - segs[s].x0 > t ? 1 : 1), segs[s].y0 + 1, segs[s].x1 - 1, segs[s].y1 - 1,
                   Mix(kAmber, {255, 240, 200}, 0.5f));
    }
}

// An 8-bit heat image for the particle fire: a ring with a diamond inside,
// pixel values being heat.
void SaveBurnImage(const std::string& path)
{
    ZQRawImage image;
    image.Create(200, 80, 8);
    ZQColour* palette = image.CreatePalette(ZQColour{0, 0, 0, 255});
    for (int i = 0; i < 256; ++i)
        palette[i] = ZQColour::FromRGBA(uint8_t(i), uint8_t(i), uint8_t(i), 0);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            const float d = std::hypot(x - 100.0f, (y - 40.0f) * 1.2f);
            const float ring = std::fabs(d - 30.0f);
            const float diamond = std::fabs(std::fabs(x - 100.0f) + std::fabs(y - 40.0f) * 1.5f - 16.0f);
            const float edge = std::min(ring, diamond);
            image.Row(y)[x] = edge < 2.5f ? uint8_t(200 - edge * 30) : 0;
        }
    }
    Save(path, EncodeBmp(image));
}

// A wheel card: a lit emblem on a framed plate, one colour per card.
Canvas WheelCard(Rgb colour, int index)
{
    Canvas c(64, 64, {1, 1, 1});
    c.Bevel(0, 0, 64, 64, Mix(kFace, kShadow, 0.4f), false, 3);
    c.Disc(32, 30, 20, Mix(colour, {255, 255, 255}, 0.5f), Scale(colour, 0.55f));
    // Pips along the bottom tell the cards apart at a glance.
    for (int k = 0; k <= index; ++k)
        c.Fill(10 + k * 8, 54, 15 + k * 8, 58, kAmber);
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

    SaveBmp(dir + "listup.bmp", ArrowButton(16, 16, 'u'));
    SaveBmp(dir + "listdown.bmp", ArrowButton(16, 16, 'd'));
    SaveBmp(dir + "wheelleft.bmp", ArrowButton(24, 32, 'l'));
    SaveBmp(dir + "wheelright.bmp", ArrowButton(24, 32, 'r'));

    // Behind a combo box's ten-character field, up to its arrow.
    Canvas field(140, 22);
    field.Bevel(0, 0, 140, 22, kWell, true, 2);
    SaveBmp(dir + "combofield.bmp", field);

    // The slider: a groove with ticks, and a knob that rides on it.
    Canvas bar(202, 12);
    bar.Fill(0, 0, 202, 12, {1, 1, 1});
    bar.Bevel(0, 3, 202, 9, kWell, true, 1);
    for (int k = 0; k <= 10; ++k)
        bar.Fill(6 + k * 19, 0, 7 + k * 19, 2, Mix(kFace, kLight, 0.5f));
    for (int x = 0; x < 202; ++x)
        for (int y = 0; y < 3; ++y)
            if (bar.Get(x, y).r == 1)
                bar.Set(x, y, kKey);
    for (int x = 0; x < 202; ++x)
        for (int y = 9; y < 12; ++y)
            bar.Set(x, y, kKey);
    SaveBmp(dir + "sliderbar.bmp", bar);
    Canvas knob(12, 22);
    knob.Bevel(0, 0, 12, 22, Mix(kFace, kLight, 0.25f));
    knob.Fill(3, 10, 9, 12, kAmber);
    SaveBmp(dir + "sliderknob.bmp", knob);

    // The counter's ten digits.
    std::vector<ZQRawImage> digits;
    for (int d = 0; d < 10; ++d) {
        Canvas c(14, 22);
        Digit(c, d);
        digits.push_back(c.ToRgb15("digit" + std::to_string(d)));
    }
    Save(dir + "counterdigits.img", EncodeImageList(digits));

    // The progress bar fills green to amber; its frame sits behind it.
    Canvas fill(200, 14);
    for (int x = 0; x < 200; ++x) {
        const Rgb c = Mix({60, 190, 80}, kAmber, x / 199.0f);
        for (int y = 0; y < 14; ++y) {
            const float t = y / 13.0f;
            fill.Set(x, y, Mix(Mix(c, {255, 255, 255}, 0.35f), Scale(c, 0.6f), t));
        }
    }
    SaveBmp(dir + "progressbar.bmp", fill);
    Canvas frame(206, 20);
    frame.Bevel(0, 0, 206, 20, kWell, true, 3);
    SaveBmp(dir + "progressframe.bmp", frame);

    const Rgb cards[6] = {{220, 60, 50}, {60, 110, 230}, {70, 190, 90}, {230, 190, 50}, {170, 80, 200}, {60, 200, 210}};
    for (int i = 0; i < 6; ++i)
        SaveBmp(dir + "wheelcard" + std::to_string(i) + ".bmp", WheelCard(cards[i], i));

    SaveBurnImage(dir + "fireburn.bmp");
    return failed ? 1 : 0;
}
