// The pictures and palette of the board's fire and glow layers.
#include <cstdio>
#include <cstdint>
#include <vector>

#include "Art.h"
#include "ByteOutput.h"
#include "RiffPaletteWriter.h"

namespace {

// A fire ramp from black through the team colour to a white-hot core.
std::vector<ZQColour> FireRamp(Rgba glow, Rgba hot, int count)
{
    std::vector<ZQColour> ramp;
    for (int i = 0; i < count; ++i) {
        const float t = float(i) / float(count - 1);
        const Rgba c = t < 0.5f ? Mix(Scaled(glow, 0.35f), glow, t * 2.0f) : Mix(glow, hot, (t - 0.5f) * 2.0f);
        ramp.push_back(ZQColour::FromRGBA(uint8_t(c.r * 255), uint8_t(c.g * 255), uint8_t(c.b * 255), 0));
    }
    return ramp;
}

// Entries 0-127 burn red, 128-255 blue; the index within a half is the heat.
bool WriteEffectsPalette()
{
    std::vector<ZQColour> colours = FireRamp(Rgb(235, 70, 30), Rgb(255, 235, 150), 128);
    const std::vector<ZQColour> blue = FireRamp(Rgb(50, 120, 245), Rgb(200, 240, 255), 128);
    colours.insert(colours.end(), blue.begin(), blue.end());
    if (!SaveBytesToFile("resources/Effects.pal", EncodeRiffPalette(colours))) {
        std::fprintf(stderr, "kvart: cannot write resources/Effects.pal\n");
        return false;
    }
    return true;
}

// 3 x 5 digit glyphs, one row of bits a line, top first.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Columns of falling digits, 119 rows tall so the layer's scroll (which
// wraps at 119 rows) runs seamless; brighter at the head of each column.
Canvas MatrixDigits()
{
    constexpr int kColumns = 16, kPitchX = 6, kPitchY = 7, kRows = 17;
    Canvas canvas(kColumns * kPitchX, kRows * kPitchY, Rgb(0, 0, 0));
    const Rgba ink = Rgb(90, 235, 170);
    for (int c = 0; c < kColumns; ++c) {
        const int head = int(Noise(float(c) * 3.1f, 0.5f, 33) * kRows);
        for (int r = 0; r < kRows; ++r) {
            const int digit = int(Noise(float(c) * 1.7f, float(r) * 2.3f, 77) * 10.0f) % 10;
            const int behind = (head - r + kRows) % kRows;
            const float brightness = 0.25f + 0.75f * (1.0f - float(behind) / kRows);
            for (int gy = 0; gy < 5; ++gy)
                for (int gx = 0; gx < 3; ++gx)
                    if (kDigits[digit][gy] & (4 >> gx))
                        canvas.At(c * kPitchX + 1 + gx, r * kPitchY + 1 + gy) =
                            behind == 0 ? Rgb(220, 255, 235) : Scaled(ink, brightness);
        }
    }
    return canvas;
}

}  // namespace

bool BuildEffectsArt()
{
    bool ok = WriteEffectsPalette();
    return SaveBmp("resources/images/effects/MatrixNumbers3.bmp", ToImage24(MatrixDigits(), KeyMode::Opaque)) && ok;
}
