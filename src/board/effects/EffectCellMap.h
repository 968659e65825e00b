#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/render/ZQRawImage.h"

class KLVGameInstance;

// The machinery the effects buffer and the glow layer share: an 8-bit map
// of the drawing surface's size, split into 32 x 32 cells that are only
// cooled, reported dirty and drawn while something burns in them. A byte
// holds a mode bit (bit 7) and an intensity (bits 0-6).
class EffectCellMap {
public:
    static constexpr int32_t kCellSize = 32;
    static constexpr uint8_t kModeBit = 0x80;
    static constexpr uint8_t kIntensityMask = 0x7F;
    static constexpr float kCellLife = 250.0f;  // ms a cell stays active after its last lit pixel
    static constexpr float kSweepRate = 450.0f; // column steps per second

    // The map takes the surface's size (at least 3 x 3 so it has an inside);
    // the cell tables cover it, the last column and row partly.
    EffectCellMap(KLVGameInstance* owner, int32_t width, int32_t height, int32_t coolingLoss);
    virtual ~EffectCellMap() = default;
    EffectCellMap(const EffectCellMap&) = delete;
    EffectCellMap& operator=(const EffectCellMap&) = delete;

    void Clear();
    // Activates the cells of the rectangle and a one-cell margin round it.
    void MarkCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Merges an 8-bit image with its top-left corner at (x, y); the outer
    // pixel ring of the map is never written. Each pixel becomes the larger
    // of its intensity and intensity x image value / 512.
    void Stamp(const ZQRawImage* image, int32_t x, int32_t y, uint32_t mode, int32_t intensity);
    // Merges a one-pixel line at half the intensity; the end point is not
    // drawn.
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode, int32_t intensity);
    // The cooling sweep over 1 to 10 columns, then the active cells' dirty
    // rectangles on the game's back screen.
    virtual int32_t Update(float elapsedMs);

    int32_t Width() const { return buffer.Width(); }
    int32_t Height() const { return buffer.Height(); }
    int32_t Columns() const { return columns; }
    int32_t Rows() const { return rows; }
    uint8_t PixelAt(int32_t x, int32_t y) const { return buffer.Row(y)[x]; }
    void SetPixel(int32_t x, int32_t y, uint8_t value) { buffer.Row(y)[x] = value; }
    float CellTime(int32_t column, int32_t row) const { return cellTime[Cell(column, row)]; }
    bool CellActive(int32_t column, int32_t row) const
    {
        const size_t cell = Cell(column, row);
        return cellDirty[cell] || cellTime[cell] != 0.0f;
    }
    uint32_t SweepColumn() const { return sweepColumn; }

protected:
    // The body of every stamp: merges value(column, row) of a width x height
    // source whose top-left corner is at (x, y), clipped to the inside.
    template <typename Value>
    void Merge(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode, int32_t intensity,
               Value value);
    size_t Cell(int32_t column, int32_t row) const { return size_t(column) * size_t(rows) + size_t(row); }
    // Calls visit(x, y, value) for every lit pixel of every active cell,
    // cells column by column, limited to width x height.
    template <typename Visit>
    void ForEachLitPixel(int32_t width, int32_t height, Visit visit) const;

    ZQRawImage buffer;
    KLVGameInstance* game;

private:
    void CoolColumn(int32_t column, float elapsedMs);
    uint8_t Cooled(int32_t x, int32_t y, uint8_t value) const;

    int32_t columns;
    int32_t rows;
    int32_t loss;  // subtracted from the neighbours' sum before averaging
    std::vector<uint8_t> cellDirty;
    std::vector<float> cellTime;
    uint32_t sweepColumn = 0;
};

template <typename Value>
void EffectCellMap::Merge(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode, int32_t intensity,
                          Value value)
{
    if (x > Width() - 2 || y > Height() - 2)
        return;
    const int64_t right = int64_t(x) + width, bottom = int64_t(y) + height;
    if (right <= 0 || bottom <= 0)
        return;
    const int32_t left = std::max(x, 1), top = std::max(y, 1);
    const int32_t clipRight = int32_t(std::min<int64_t>(right, Width() - 2));
    const int32_t clipBottom = int32_t(std::min<int64_t>(bottom, Height() - 2));
    if (left >= clipRight || top >= clipBottom)
        return;
    MarkCells(left, top, clipRight, clipBottom);
    const uint32_t strength = uint32_t(std::clamp(intensity, 0, 255));
    const uint8_t modeBit = mode == 1 ? kModeBit : 0;
    for (int32_t row = top; row < clipBottom; ++row) {
        uint8_t* target = buffer.Row(row);
        for (int32_t column = left; column < clipRight; ++column) {
            const uint8_t t = uint8_t((strength * uint32_t(value(column - x, row - y))) >> 9);
            target[column] = uint8_t(std::max<uint8_t>(target[column] & kIntensityMask, t) | modeBit);
        }
    }
}

template <typename Visit>
void EffectCellMap::ForEachLitPixel(int32_t width, int32_t height, Visit visit) const
{
    width = std::min(width, Width());
    height = std::min(height, Height());
    for (int32_t c = 0; c < columns; ++c) {
        const int32_t x0 = c * kCellSize, x1 = std::min(x0 + kCellSize, width);
        for (int32_t r = 0; r < rows; ++r) {
            if (!CellActive(c, r))
                continue;
            const int32_t y0 = r * kCellSize, y1 = std::min(y0 + kCellSize, height);
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t* row = buffer.Row(y);
                for (int32_t x = x0; x < x1; ++x)
                    if (row[x] & kIntensityMask)
                        visit(x, y, row[x]);
            }
        }
    }
}
