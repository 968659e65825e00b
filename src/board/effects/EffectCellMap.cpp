/*
 * Keeps an 8-bit map of glowing pixels that fade, each byte holding an intensity and a mode bit.
 * Stamp and DrawLine add light; Update sweeps across the columns, replacing lit pixels with a
 * dimmed average of their neighbours. Cooling skips cells whose time has run out, so code that
 * writes pixels must also mark their cells, or the light would stay unfaded.
 */
#include "board/effects/EffectCellMap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQRandom.h"
#include "engine/render/ZQScreen2D.h"

namespace {

constexpr float kMaxSteps = 10.0f;
constexpr uint8_t kFlickerFloor = 32;  // only brighter pixels flicker

// Rounds up, so one pixel more than two full cells gives three.
int32_t CellsFor(int32_t pixels) { return (pixels + EffectCellMap::kCellSize - 1) / EffectCellMap::kCellSize; }

// Clips the segment to [0, maxX] x [0, maxY] (Liang-Barsky); false when
// nothing of it is inside.
bool ClipSegment(double maxX, double maxY, double& x1, double& y1, double& x2, double& y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0.0, t1 = 1.0;
    // With maxX 9, a level segment from x -5 to 5 has dx 10. The left edge gives t = -5 / -10 =
    // 0.5, raising t0; the right gives 14 / 10 = 1.4, leaving t1 at 1. The result runs from x 0 to
    // 5.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1, maxX - x1, y1, maxY - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double sx = x1, sy = y1;
    x1 = sx + t0 * dx, y1 = sy + t0 * dy;
    x2 = sx + t1 * dx, y2 = sy + t1 * dy;
    return true;
}

}  // namespace

EffectCellMap::EffectCellMap(KLVGameInstance* owner, int32_t width, int32_t height, int32_t coolingLoss)
    : game(owner), loss(coolingLoss)
{
    // At least 3 x 3, so a pixel remains inside the border that cooling blanks.
    buffer.Create(std::max(width, 3), std::max(height, 3), 8);
    columns = CellsFor(buffer.Width());
    rows = CellsFor(buffer.Height());
    cellDirty.assign(size_t(columns) * size_t(rows), 0);
    cellTime.assign(cellDirty.size(), 0.0f);
}

void EffectCellMap::Clear()
{
    std::fill(cellDirty.begin(), cellDirty.end(), 0);
    std::fill(cellTime.begin(), cellTime.end(), 0.0f);
    std::memset(buffer.Pixels(), 0, buffer.PixelBytes());
}

void EffectCellMap::MarkCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Division truncates toward zero, so a little left of or above the map
    // still counts as its first cell.
    const auto range = [](int32_t a, int32_t b, int32_t count, int32_t& low, int32_t& high) {
        // Adds a cell of margin on both sides, within the grid: pixels in cell 3 mark cells 2 to
        // 4.
        high = std::clamp(std::max(a, b) / kCellSize + 1, 0, count - 1);
        low = std::clamp(std::min(a, b) / kCellSize - 1, 0, count - 1);
    };
    int32_t c0, c1, r0, r1;
    range(x1, x2, columns, c0, c1);
    range(y1, y2, rows, r0, r1);
    if (c1 < c0)
        return;
    for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r)
            cellTime[Cell(c, r)] = kCellLife;
}

void EffectCellMap::Stamp(const ZQRawImage* image, int32_t x, int32_t y, uint32_t mode, int32_t intensity)
{
    if (!image || image->BitsPerPixel() != 8)
        return;
    Merge(x, y, image->Width(), image->Height(), mode, intensity,
          [image](int32_t column, int32_t row) { return image->Row(row)[column]; });
}

void EffectCellMap::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode, int32_t intensity)
{
    // Clipped first, so neither the 8.8 positions nor the step count can
    // grow with ends far off the map.
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (!ClipSegment(Width() - 1, Height() - 1, ax, ay, bx, by))
        return;
    x1 = int32_t(std::lround(ax)), y1 = int32_t(std::lround(ay));
    x2 = int32_t(std::lround(bx)), y2 = int32_t(std::lround(by));
    MarkCells(x1, y1, x2, y2);
    const uint8_t v = uint8_t(std::clamp(intensity, 0, 255) >> 1);
    const uint8_t modeBit = mode == 1 ? kModeBit : 0;
    const int32_t n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    // The longer axis moves one pixel per step, so the line has no gaps. From (10, 10) to (14,
    // 12), n is 4, dx 256 and dy 128: y runs 10, 10, 11, 11 and the end pixel is left out.
    const int32_t dx = (x2 - x1) * 256 / std::max(n, 1), dy = (y2 - y1) * 256 / std::max(n, 1);
    int32_t px = x1 * 256, py = y1 * 256;
    for (int32_t i = 0; i < n; ++i, px += dx, py += dy) {
        const int32_t x = px >> 8, y = py >> 8;
        if (x < 1 || y < 1 || x >= Width() - 1 || y >= Height() - 1)
            continue;
        uint8_t& pixel = buffer.Row(y)[x];
        // A dimmer line never darkens a pixel, but its mode still replaces the old one.
        pixel = uint8_t(std::max<uint8_t>(pixel & kIntensityMask, v) | modeBit);
    }
}

uint8_t EffectCellMap::Cooled(int32_t x, int32_t y, uint8_t value) const
{
    const int32_t intensity = value & kIntensityMask;
    int32_t next;
    if (intensity > kFlickerFloor && RandomInt(1000) < 10) {
        next = std::clamp(intensity + int32_t(RandomInt(64)) - 32, 0, int32_t(kIntensityMask));
    } else {
        const auto at = [&](int32_t px, int32_t py) { return int32_t(buffer.Row(py)[px] & kIntensityMask); };
        const int32_t sum = at(x + 1, y) + at(x, y + 1) + at(x, y - 1) + at(x - 1, y);
        // Neighbours of 40, 40, 40 and 20 with a loss of 4 give (140 - 4) >> 2 = 34. The buffer is
        // cooled in place, so the left and upper neighbours may already hold their new values.
        next = std::max((sum - loss) >> 2, 0);
    }
    return uint8_t((value & kModeBit) | next);
}

void EffectCellMap::CoolColumn(int32_t c, float elapsedMs)
{
    std::fill_n(cellDirty.begin() + std::ptrdiff_t(Cell(c, 0)), rows, 0);
    const int32_t x0 = c * kCellSize, x1 = std::min(x0 + kCellSize, Width());
    const int32_t lastX = Width() - 1, lastY = Height() - 1;
    for (int32_t y = 0; y <= lastY; ++y) {
        const size_t cell = Cell(c, y / kCellSize);
        if (cellTime[cell] <= 0.0f)
            continue;
        uint8_t* row = buffer.Row(y);
        for (int32_t x = x0; x < x1; ++x) {
            // Cooled reads all four neighbours, which for a border pixel would lie outside the
            // buffer.
            if (x == 0 || y == 0 || x == lastX || y == lastY) {
                row[x] = 0;
                continue;
            }
            // Dark pixels stay dark, so light never spreads into them, and they don't renew their
            // cell's time.
            if (!(row[x] & kIntensityMask))
                continue;
            cellDirty[cell] = 1;
            cellTime[cell] = kCellLife;
            row[x] = Cooled(x, y, row[x]);
        }
    }
    for (int32_t r = 0; r < rows; ++r) {
        float& time = cellTime[Cell(c, r)];
        // Cells with a lit pixel were just reset to kCellLife, so only dark ones run down to zero
        // over repeated visits.
        time = std::max(time - elapsedMs, 0.0f);
    }
}

int32_t EffectCellMap::Update(float elapsedMs)
{
    // At least one column is cooled per call, and the cap bounds the work after a long frame: 0.3
    // gives 1, 2.7 gives 2, 25 gives 10.
    const int32_t steps = int32_t(std::clamp(elapsedMs / 1000.0f * kSweepRate, 1.0f, kMaxSteps));
    for (int32_t i = 0; i < steps; ++i) {
        CoolColumn(int32_t(sweepColumn), elapsedMs);
        sweepColumn = sweepColumn + 1 >= uint32_t(columns) ? 0 : sweepColumn + 1;
    }
    ZQScreen2D* screen = game ? game->backScreen : nullptr;
    if (!screen)
        return 1;
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = 0; r < rows; ++r)
            if (CellActive(c, r)) {
                // The x pair comes before the y pair. Active cells in all columns are reported,
                // not just those cooled in this call.
                const ZQRect rect{c * kCellSize, (c + 1) * kCellSize, r * kCellSize, (r + 1) * kCellSize};
                screen->AddDirtyRect(&rect, false);
            }
    return 1;
}
