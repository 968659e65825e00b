// kvdialogs: draws the dialog frame, the input fields, the high-score arrow
// and backdrop, in the stage folder it runs in. Their definitions are
// written by hand under content/pack/kolvane/resources/entities/gui/dialogs/.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>

#include "Painter.h"

namespace {

const std::string kImages = "resources/images/gui/dialogs/";

// The frame is drawn whole at this size, then cut into corners and edges.
constexpr int kFrameSize = 64;
constexpr int kCorner = 12;
constexpr int kEdge = 4;
constexpr int kRim = 6;
constexpr int kTitleHeight = 30;
// The top-right corner also holds the close box's cross: the frame draws the
// close box {width - title - 1, width - 4, 3, title} under its corners.
constexpr int kCloseCornerWidth = 34;
constexpr int kCloseCornerHeight = kTitleHeight + 2;

const Rgba kSteel = Rgb(112, 128, 152);
const Rgba kPanel = Rgb(26, 34, 50);
const Rgba kTitleTop = Rgb(70, 110, 190);
const Rgba kTitleBottom = Rgb(30, 52, 104);
const Rgba kGold = Rgb(240, 190, 60);

// Small seamless grain: a hash per pixel, so tiles repeat without seams.
float Grain(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xFFFF) / 65535.0f - 0.5f;
}

Canvas Cut(const Canvas& source, int x0, int y0, int w, int h)
{
    Canvas part{w, h};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            part.At(x, y) = source.At(x0 + x, y0 + y);
    return part;
}

bool SaveKeyed(const std::string& name, const Canvas& canvas)
{
    return SaveBmp(kImages + name + ".bmp", ToImage24(canvas, KeyMode::Half));
}

bool SaveWithAlpha(const std::string& name, const Canvas& canvas, KeyMode mode)
{
    return SaveBmp(kImages + name + ".bmp", ToImage24(canvas, mode)) &&
           SaveBmp(kImages + name + "_alpha.bmp", ToAlphaMap(canvas));
}

// A steel rim with rounded outer corners and a hollow middle, where the
// tiled background and title bar show through.
Canvas FrameRim()
{
    Canvas rim{kFrameSize, kFrameSize};
    BevelStyle style;
    // Nearly square: the frame tiles its background and title from one pixel
    // in, so a rounder corner would let them show outside the rim.
    style.radius = 1.5f;
    style.bevel = 2.5f;
    style.strength = 0.6f;
    style.grain = 0.05f;
    DrawBevelBox(rim, 0.0f, 0.0f, float(kFrameSize), float(kFrameSize), kSteel, style);
    BevelStyle inner = style;
    inner.radius = 2.0f;
    inner.bevel = 1.5f;
    inner.sunken = true;
    DrawBevelBox(rim, kRim - 2.0f, kRim - 2.0f, kFrameSize - kRim + 2.0f, kFrameSize - kRim + 2.0f,
                 Scaled(kSteel, 0.8f), inner);
    for (int y = kRim; y < kFrameSize - kRim; ++y)
        for (int x = kRim; x < kFrameSize - kRim; ++x)
            rim.At(x, y) = Rgba{};
    return rim;
}

// The cross of the close box, centred on the part of the box that the rim
// leaves showing.
Canvas CloseCorner(Canvas corner)
{
    const float cx = (3.0f + float(kCloseCornerWidth - kRim)) / 2.0f, cy = (float(kRim) + kTitleHeight) / 2.0f;
    const float arm = 5.0f;
    for (const auto& [offset, colour, width] : {std::tuple{1.0f, Rgb(8, 12, 24), 3.2f}, {0.0f, Rgb(225, 234, 248), 2.2f}})
        for (float turn : {-1.0f, 1.0f})
            StrokeLine(corner, cx - arm + offset, cy - arm * turn + offset, cx + arm + offset, cy + arm * turn + offset, width, colour);
    return corner;
}

bool WriteFrame()
{
    const Canvas rim = FrameRim();
    const int far = kFrameSize - kCorner;
    bool ok = SaveKeyed("frame_topleft", Cut(rim, 0, 0, kCorner, kCorner));
    ok = SaveKeyed("frame_topright", CloseCorner(Cut(rim, kFrameSize - kCloseCornerWidth, 0, kCloseCornerWidth, kCloseCornerHeight))) && ok;
    ok = SaveKeyed("frame_bottomleft", Cut(rim, 0, far, kCorner, kCorner)) && ok;
    ok = SaveKeyed("frame_bottomright", Cut(rim, far, far, kCorner, kCorner)) && ok;
    ok = SaveKeyed("frame_top", Cut(rim, kCorner, 0, kEdge, kCorner)) && ok;
    ok = SaveKeyed("frame_bottom", Cut(rim, kCorner, far, kEdge, kCorner)) && ok;
    ok = SaveKeyed("frame_left", Cut(rim, 0, kCorner, kCorner, kEdge)) && ok;
    ok = SaveKeyed("frame_right", Cut(rim, far, kCorner, kCorner, kEdge)) && ok;

    Canvas back{32, 32};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            back.At(x, y) = Scaled(kPanel, 1.0f + 0.12f * Grain(x, y));
    ok = SaveBmp(kImages + "frame_back.bmp", ToImage24(back, KeyMode::Opaque)) && ok;

    Canvas title{8, kTitleHeight};
    for (int y = 0; y < kTitleHeight; ++y) {
        const float t = float(y) / float(kTitleHeight - 1);
        for (int x = 0; x < 8; ++x)
            title.At(x, y) = y == kTitleHeight - 1 ? Scaled(kTitleBottom, 0.6f) : Mix(kTitleTop, kTitleBottom, t);
    }
    return SaveBmp(kImages + "frame_title.bmp", ToImage24(title, KeyMode::Opaque)) && ok;
}

// The sunken well an edit field sits in.
bool WriteField(const std::string& name, int w, int h)
{
    Canvas field{w, h};
    BevelStyle style;
    style.radius = 4.0f;
    style.bevel = 2.0f;
    style.sunken = true;
    style.faceGradient = 0.1f;
    DrawBevelBox(field, 0.0f, 0.0f, float(w), float(h), Rgb(14, 20, 32), style);
    return SaveWithAlpha(name, field, KeyMode::Alpha);
}

// Points at the row of the entry just made.
bool WriteArrow()
{
    Canvas arrow{20, 14};
    FillPolygon(arrow, {{1, 1}, {19, 7}, {1, 13}}, Scaled(kGold, 0.55f));
    FillPolygon(arrow, {{2.5f, 3}, {16, 7}, {2.5f, 11}}, kGold);
    FillPolygon(arrow, {{3.5f, 4.2f}, {11, 6.4f}, {3.5f, 7}}, Rgb(255, 240, 190));
    return SaveWithAlpha("hsarrow", arrow, KeyMode::Alpha);
}

// The high-score screen: a dark backdrop, a title band and the steel-rimmed
// panel the ten rows sit on.
bool WriteBackdrop()
{
    Canvas back{640, 480};
    back.Paint([](float px, float py) {
        const float t = py / 480.0f;
        const float glow = std::exp(-((px - 320) * (px - 320)) / 60000.0f - (py * py) / 40000.0f);
        return Mix(Mix(Rgb(18, 24, 40), Rgb(8, 10, 18), t), Rgb(50, 80, 150), glow * 0.5f);
    });
    BevelStyle band;
    band.radius = 8.0f;
    band.bevel = 3.0f;
    DrawBevelBox(back, 120.0f, 10.0f, 520.0f, 50.0f, Rgb(40, 64, 120), band);
    BevelStyle panel;
    panel.radius = 10.0f;
    panel.bevel = 4.0f;
    panel.grain = 0.04f;
    // The panel leaves the same margin round the headings and the ten rows.
    DrawBevelBox(back, 16.0f, 182.0f, 624.0f, 394.0f, kSteel, panel);
    BevelStyle well = panel;
    well.sunken = true;
    well.bevel = 2.0f;
    DrawBevelBox(back, 24.0f, 190.0f, 616.0f, 386.0f, kPanel, well);
    return SaveBmp(kImages + "hsbackdrop.bmp", ToImage24(back, KeyMode::Opaque));
}

} // namespace

int main()
{
    bool ok = WriteFrame();
    ok = WriteField("inputfield", 300, 30) && ok;
    ok = WriteField("scorefield", 420, 30) && ok;
    ok = WriteField("editfield", 162, 22) && ok;
    ok = WriteArrow() && ok;
    ok = WriteBackdrop() && ok;
    if (!ok)
        std::fprintf(stderr, "kvdialogs: some pictures could not be written\n");
    return ok ? 0 : 1;
}
