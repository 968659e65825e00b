/*
 * Scales a 16-bit frame into a window's pixel memory by repeating or dropping pixels, keeping the
 * aspect ratio. ZQFrameFit::Of picks the target rectangle, and Edge and its inverse Index map
 * between frame and window positions in integers alone. SetFit caches the edges and SetFormat
 * fills the colour table; both must have run before Convert draws anything. Convert clips the area
 * and hands it to ConvertRows, while FillBars paints what lies outside the target.
 */
#include "engine/render/ZQFrameScaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Rounds towards minus infinity, for positions left of or above the target.
int64_t FloorDiv(int64_t a, int64_t b) {
    // C++ division truncates towards zero: -1 / 480 gives 0, and the correction makes it -1.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The product is taken in 64 bits and rounded down. With 320 frame columns shown on 480, edges 1,
// 2 and 3 fall at 1, 3 and 4, so column 1 covers two window columns and column 2 covers one.
int32_t Edge(int32_t start, int32_t shown, int32_t frame, int32_t i) {
    return start + static_cast<int32_t>(int64_t{i} * shown / frame);
}

// The frame index whose edges hold the window position: the i with
// Edge(i) <= p < Edge(i + 1).
int32_t Index(int32_t start, int32_t shown, int32_t frame, int32_t p) {
    if (shown <= 0) return 0;
    // Edge(i) <= p holds exactly when i * shown is at most (p - start + 1) * frame - 1, so
    // dividing that by shown gives the largest such i. For 320 shown on 480 from 0, p = 3 gives
    // 1279 / 480 = 2, the column that covers [3, 4).
    return static_cast<int32_t>(FloorDiv((int64_t{p} - start + 1) * frame - 1, shown));
}

// ThreadSanitizer leaves the frame's conversion alone: it reads the main
// thread's back buffer and writes the window's pixels, which no other
// thread touches, and checking each of them every frame took half of what
// a game cost under it. AddressSanitizer still checks every access.
#if defined(__SANITIZE_THREAD__)
#define KV_PIXELS_OF_ONE_THREAD __attribute__((no_sanitize("thread")))
#else
#define KV_PIXELS_OF_ONE_THREAD
#endif

// Copying through memcpy lets the pixel sit at an address not aligned for its size.
template <int kBytes>
KV_PIXELS_OF_ONE_THREAD inline void Put(uint8_t* at, uint32_t value) {
    if constexpr (kBytes == 4) {
        std::memcpy(at, &value, 4);
    } else if constexpr (kBytes == 2) {
        const auto half = static_cast<uint16_t>(value);
        std::memcpy(at, &half, 2);
    } else {
        // Three separate bytes, low one first, so that the byte after the pixel, which belongs to
        // its neighbour or lies past the row, stays untouched.
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>(value >> 8);
        at[2] = static_cast<uint8_t>(value >> 16);
    }
}

}  // namespace

ZQFrameFit ZQFrameFit::Of(int32_t frameWidth, int32_t frameHeight, int32_t windowWidth, int32_t windowHeight) {
    ZQFrameFit fit{frameWidth, frameHeight, windowWidth, windowHeight, {}};
    // A size of zero or less leaves the target empty, which FillBars takes as a window that is all
    // bar.
    if (frameWidth <= 0 || frameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return fit;
    int64_t shownWidth = windowWidth;
    int64_t shownHeight = windowHeight;
    // The narrower of the two scales wins; the other axis gets bars.
    if (int64_t{windowWidth} * frameHeight <= int64_t{windowHeight} * frameWidth) {
        shownHeight = int64_t{frameHeight} * windowWidth / frameWidth;
    } else {
        // An 800x600 frame in a 1920x1080 window comes here: 1920 * 600 exceeds 1080 * 800, so the
        // full height is used and the width becomes 800 * 1080 / 600 = 1440, on columns 240 to
        // 1680.
        shownWidth = int64_t{frameWidth} * windowHeight / frameHeight;
    }
    const auto left = static_cast<int32_t>((windowWidth - shownWidth) / 2);
    const auto top = static_cast<int32_t>((windowHeight - shownHeight) / 2);
    fit.target = ZQRect{left, left + static_cast<int32_t>(shownWidth), top, top + static_cast<int32_t>(shownHeight)};
    return fit;
}

int32_t ZQFrameFit::ColumnEdge(int32_t x) const {
    return frameWidth > 0 ? Edge(target.left, target.Width(), frameWidth, x) : 0;
}

int32_t ZQFrameFit::RowEdge(int32_t y) const {
    return frameHeight > 0 ? Edge(target.top, target.Height(), frameHeight, y) : 0;
}

// When the frame is shrunk a pixel may have no window pixel of its own; the result is then where a
// later one shows. Four columns on two have edges 0, 0, 1, 1, 2, so column 0 maps to the place of
// column 1.
ZQPoint ZQFrameFit::ToWindow(const ZQPoint& framePoint) const {
    return ZQPoint{ColumnEdge(framePoint.x), RowEdge(framePoint.y)};
}

ZQPoint ZQFrameFit::ToFrame(const ZQPoint& windowPoint) const {
    return ZQPoint{Index(target.left, target.Width(), frameWidth, windowPoint.x),
                   Index(target.top, target.Height(), frameHeight, windowPoint.y)};
}

bool ZQFrameScaler::SetFormat(int32_t newBytesPerPixel, const MapRGB& mapRGB) {
    // Zero marks the scaler as unusable to Convert and FillBars, and the real size is stored only
    // once the table is complete.
    bytesPerPixel = 0;
    if (newBytesPerPixel < 2 || newBytesPerPixel > 4) return false;
    table.resize(32768);
    for (uint32_t colour = 0; colour < 32768; ++colour) {
        // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4: 0x7C00 asks for (255, 0, 0).
        // Red needs no mask because colour stays below 32768.
        table[colour] = mapRGB(Widen5(colour >> 10), Widen5((colour >> 5) & 31), Widen5(colour & 31));
    }
    bytesPerPixel = newBytesPerPixel;
    return true;
}

void ZQFrameScaler::SetFit(const ZQFrameFit& newFit) {
    fit = newFit;
    // One entry more than there are columns, so that x + 1 is valid for the last column; that
    // entry equals the target's right edge.
    columnEdges.resize(static_cast<size_t>(std::max(fit.frameWidth, 0)) + 1);
    rowEdges.resize(static_cast<size_t>(std::max(fit.frameHeight, 0)) + 1);
    for (size_t x = 0; x < columnEdges.size(); ++x) columnEdges[x] = fit.ColumnEdge(static_cast<int32_t>(x));
    for (size_t y = 0; y < rowEdges.size(); ++y) rowEdges[y] = fit.RowEdge(static_cast<int32_t>(y));
}

// Defined before Convert, its first use: g++ drops the attribute of a
// member template defined after it was first instantiated.
template <int kBytes>
KV_PIXELS_OF_ONE_THREAD void ZQFrameScaler::ConvertRows(const ZQSurfaceDesc& source, const ZQRect& area, uint8_t* window,
                                int32_t windowPitch) const {
    // Plain pointers: the vectors' own accessors are checked calls.
    const uint32_t* colours = table.data();
    const int32_t* columnEdge = columnEdges.data();
    const int32_t* rowEdge = rowEdges.data();
    const int32_t firstColumn = columnEdge[area.left];
    const size_t rowBytes =
        static_cast<size_t>(columnEdge[area.right] - firstColumn) * kBytes;
    // At the frame's own width every column is one window column.
    const bool oneToOne = fit.target.Width() == fit.frameWidth;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const int32_t firstRow = rowEdge[y];
        const int32_t endRow = rowEdge[y + 1];
        // A shrunk frame has rows that fall on no window row.
        if (firstRow == endRow) continue;
        const auto* in = reinterpret_cast<const uint16_t*>(source.pixels + static_cast<size_t>(y) * source.pitch);
        uint8_t* row = window + static_cast<std::ptrdiff_t>(firstRow) * windowPitch;
        if (oneToOne) {
            uint8_t* out = row + static_cast<std::ptrdiff_t>(firstColumn) * kBytes;
            // The mask drops the unused top bit, which would otherwise index past the table's
            // 32768 entries.
            for (int32_t x = area.left; x < area.right; ++x, out += kBytes) Put<kBytes>(out, colours[in[x] & 0x7FFF]);
        } else {
            for (int32_t x = area.left; x < area.right; ++x) {
                const uint32_t value = colours[in[x] & 0x7FFF];
                const int32_t end = columnEdge[x + 1];
                for (int32_t column = columnEdge[x]; column < end; ++column) {
                    Put<kBytes>(row + static_cast<std::ptrdiff_t>(column) * kBytes, value);
                }
            }
        }
        // The rows a frame row is stretched over are copies of its first.
        const uint8_t* first = row + static_cast<std::ptrdiff_t>(firstColumn) * kBytes;
        // Only the converted span is copied, so window pixels beside the area keep their contents.
        for (int32_t copy = firstRow + 1; copy < endRow; ++copy) {
            std::memcpy(window + static_cast<std::ptrdiff_t>(copy) * windowPitch + static_cast<std::ptrdiff_t>(firstColumn) * kBytes,
                        first, rowBytes);
        }
    }
}

ZQRect ZQFrameScaler::Convert(const ZQSurfaceDesc& source, const ZQRect& frameRect, uint8_t* window,
                              int32_t windowPitch) const {
    ZQRect area;
    // Clipping to both sizes keeps the edge lookups inside the tables made by SetFit and the reads
    // inside the source.
    const ZQRect frame{0, std::min(fit.frameWidth, source.width), 0, std::min(fit.frameHeight, source.height)};
    if (bytesPerPixel == 0 || !window || !source.pixels || source.bytesPerPixel != 2 ||
        !frameRect.Intersect(frame, &area)) {
        return ZQRect{};
    }
    const ZQRect shown{columnEdges[static_cast<size_t>(area.left)], columnEdges[static_cast<size_t>(area.right)],
                       rowEdges[static_cast<size_t>(area.top)], rowEdges[static_cast<size_t>(area.bottom)]};
    // Possible when shrinking: with four columns on two, column 0 alone covers [0, 0).
    if (shown.IsEmpty()) return ZQRect{};
    // Choosing the pixel size once per call makes it a compile-time constant in the inner loops.
    // The default case is 4, as SetFormat admits only 2 to 4.
    switch (bytesPerPixel) {
        case 2:
            ConvertRows<2>(source, area, window, windowPitch);
            break;
        case 3:
            ConvertRows<3>(source, area, window, windowPitch);
            break;
        default:
            ConvertRows<4>(source, area, window, windowPitch);
            break;
    }
    return shown;
}

void ZQFrameScaler::FillBars(uint8_t* window, int32_t windowPitch) const {
    if (bytesPerPixel == 0 || !window) return;
    const ZQRect& t = fit.target;
    const int32_t w = fit.windowWidth;
    const int32_t h = fit.windowHeight;
    if (t.IsEmpty()) {
        Fill(ZQRect{0, w, 0, h}, window, windowPitch);
        return;
    }
    // The top and bottom bars span the whole width and the side bars only the target's rows, so no
    // pixel is painted twice. A bar of no width or height makes Fill loop zero times.
    Fill(ZQRect{0, w, 0, t.top}, window, windowPitch);
    Fill(ZQRect{0, w, t.bottom, h}, window, windowPitch);
    Fill(ZQRect{0, t.left, t.top, t.bottom}, window, windowPitch);
    Fill(ZQRect{t.right, w, t.top, t.bottom}, window, windowPitch);
}

void ZQFrameScaler::Fill(const ZQRect& area, uint8_t* window, int32_t windowPitch) const {
    // The window's own value for black, as mapRGB gave it, which need not be zero. FillBars has
    // already checked that a format is set, so the table is filled.
    const uint32_t black = table[0];
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* out = window + static_cast<std::ptrdiff_t>(y) * windowPitch + static_cast<std::ptrdiff_t>(area.left) * bytesPerPixel;
        for (int32_t x = area.left; x < area.right; ++x, out += bytesPerPixel) {
            switch (bytesPerPixel) {
                case 2:
                    Put<2>(out, black);
                    break;
                case 3:
                    Put<3>(out, black);
                    break;
                default:
                    Put<4>(out, black);
                    break;
            }
        }
    }
}
