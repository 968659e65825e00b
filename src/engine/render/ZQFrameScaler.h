#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/render/ZQRect.h"
#include "engine/render/ZQSurfaceDesc.h"

// Where a frame lands in a window of any size: scaled by one factor on both
// axes, as large as the window allows, centred between black bars. Frame
// column x shows on window columns [ColumnEdge(x), ColumnEdge(x + 1)) (rows
// alike), so every window pixel of the target shows exactly one frame pixel
// and a frame rectangle lands on a window rectangle without seams.
struct ZQFrameFit {
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    // In window pixels.
    ZQRect target;

    static ZQFrameFit Of(int32_t frameWidth, int32_t frameHeight, int32_t windowWidth, int32_t windowHeight);

    int32_t ColumnEdge(int32_t x) const;
    int32_t RowEdge(int32_t y) const;
    // The window pixel that shows a frame pixel first.
    ZQPoint ToWindow(const ZQPoint& framePoint) const;
    // The frame pixel a window pixel shows; over the bars the positions go
    // on past the frame's edges, as if the frame went on.
    ZQPoint ToFrame(const ZQPoint& windowPoint) const;
    bool operator==(const ZQFrameFit&) const = default;
};

// Turns a 5-5-5 frame into a window's own pixels (2, 3 or 4 bytes, stored
// little-endian) through a table of all 32768 colours, scaled by a fit.
class ZQFrameScaler {
public:
    // mapRGB gives the window's pixel value for 8-bit channels.
    using MapRGB = std::function<uint32_t(uint8_t r, uint8_t g, uint8_t b)>;

    // False (and nothing converts) for another pixel size.
    bool SetFormat(int32_t bytesPerPixel, const MapRGB& mapRGB);
    void SetFit(const ZQFrameFit& newFit);
    const ZQFrameFit& GetFit() const { return fit; }

    // Writes the window pixels that show frameRect (clipped to the frame) of
    // the 16-bit source into the window's pixels; returns the window
    // rectangle written, empty when none.
    ZQRect Convert(const ZQSurfaceDesc& source, const ZQRect& frameRect, uint8_t* window,
                   int32_t windowPitch) const;
    // Paints the window outside the target black.
    void FillBars(uint8_t* window, int32_t windowPitch) const;

    // A 5-bit channel widened to 8 bits, 31 to 255.
    static uint8_t Widen5(uint32_t channel) { return uint8_t((channel << 3) | (channel >> 2)); }

private:
    template <int kBytes>
    void ConvertRows(const ZQSurfaceDesc& source, const ZQRect& area, uint8_t* window, int32_t windowPitch) const;
    void Fill(const ZQRect& area, uint8_t* window, int32_t windowPitch) const;

    int32_t bytesPerPixel = 0;
    std::vector<uint32_t> table;
    ZQFrameFit fit;
    // ColumnEdge and RowEdge of every frame column and row, and one past.
    std::vector<int32_t> columnEdges;
    std::vector<int32_t> rowEdges;
};
