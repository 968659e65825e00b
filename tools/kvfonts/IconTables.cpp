#include "IconTables.h"

#include "Icons.h"

namespace {

void DrawListIcon(Canvas& cell, int code) { DrawIcon(cell, code, float(cell.Width())); }

bool IsRoomMark(int code) { return code >= 220 && code <= 225; }

// A monitor: the room runs on this computer.
void LocalMark(Canvas& c)
{
    const float w = float(c.Width()), h = float(c.Height());
    const float top = h * 0.16f, bottom = h * 0.68f;
    FillBox(c, w * 0.1f, top, w * 0.9f, bottom, 1.5f, Rgb(190, 200, 215));
    FillGradientBox(c, w * 0.1f + 1.5f, top + 1.5f, w * 0.9f - 1.5f, bottom - 1.5f, 0.5f, Rgb(120, 235, 140),
                    Rgb(30, 130, 60));
    FillBox(c, w * 0.44f, bottom, w * 0.56f, h * 0.8f, 0.0f, Rgb(150, 160, 175));
    FillBox(c, w * 0.28f, h * 0.8f, w * 0.72f, h * 0.88f, 0.8f, Rgb(170, 180, 195));
}

// A globe with its meridian and parallels: a room on the Internet.
void InternetMark(Canvas& c)
{
    const float w = float(c.Width()), h = float(c.Height());
    const float cx = w / 2, cy = h * 0.52f, r = std::min(w, h) * 0.4f;
    DrawSphere(c, cx, cy, r, Rgb(60, 140, 235), 25.0f);
    const Rgba line = Rgb(200, 235, 255, 0.85f);
    StrokeCircle(c, cx, cy, r, 0.9f, line);
    StrokeLine(c, cx - r, cy, cx + r, cy, 0.8f, line);
    StrokeLine(c, cx - r * 0.8f, cy - r * 0.5f, cx + r * 0.8f, cy - r * 0.5f, 0.7f, line);
    StrokeLine(c, cx - r * 0.8f, cy + r * 0.5f, cx + r * 0.8f, cy + r * 0.5f, 0.7f, line);
    StrokeLine(c, cx, cy - r, cx, cy + r, 0.8f, line);
    for (float side : {-1.0f, 1.0f})
        StrokeLine(c, cx + side * r * 0.45f, cy - r * 0.85f, cx + side * r * 0.45f, cy + r * 0.85f, 0.7f, line);
}

// Three linked machines: a room on the local network.
void LanMark(Canvas& c)
{
    const float w = float(c.Width()), h = float(c.Height());
    const Rgba wire = Rgb(170, 178, 190);
    const float hub = h * 0.36f, row = h * 0.74f;
    StrokeLine(c, w / 2, hub, w / 2, row, 1.2f, wire);
    StrokeLine(c, w * 0.2f, row, w * 0.8f, row, 1.2f, wire);
    const Rgba box = Rgb(240, 190, 60);
    FillBox(c, w / 2 - w * 0.16f, h * 0.14f, w / 2 + w * 0.16f, hub + 1.0f, 1.0f, box);
    for (float x : {w * 0.2f, w * 0.8f})
        FillBox(c, x - w * 0.15f, row - h * 0.14f, x + w * 0.15f, row + h * 0.14f, 1.0f, box);
}

// The part of the code's mark: the whole mark is drawn two cells wide and
// the even code takes its left cell, the odd one its right.
void DrawRoomMark(Canvas& cell, int code)
{
    Canvas mark(cell.Width() * 2, cell.Height());
    if (code <= 221)
        LocalMark(mark);
    else if (code <= 223)
        InternetMark(mark);
    else
        LanMark(mark);
    const int left = code % 2 ? cell.Width() : 0;
    for (int y = 0; y < cell.Height(); ++y)
        for (int x = 0; x < cell.Width(); ++x)
            cell.At(x, y) = mark.At(left + x, y);
}

}  // namespace

const IconTable kListIcons{IsIconCode, DrawListIcon, false};
const IconTable kRoomIcons{IsRoomMark, DrawRoomMark, true};
