/*
 * Blends a colour into one pixel, or a cross of five, on a 16-bit surface. Each public call tests
 * the centre once and draws nothing if that fails; BlendAt then takes its coordinates unchecked,
 * unpacks the pixel, mixes each channel and packs it back.
 */
#include "engine/render/ZQSurfaceDesc.h"

#include <cstddef>

namespace {

// The weights add up to 256 and the sums are int, so the result fits a byte: alpha 128, colour
// 200, channel 100 gives 38400 >> 8 = 150.
uint8_t Mix(uint8_t alpha, uint8_t colour, uint8_t channel) {
    return uint8_t((alpha * colour + (256 - alpha) * channel) >> 8);
}

void BlendAt(const ZQSurfaceDesc& desc, const ZQPixelFormat& format, int32_t x, int32_t y,
             uint8_t alpha, uint8_t r, uint8_t g, uint8_t b) {
    // Pitch counts bytes, so the row is added before the cast; x then counts 16-bit pixels.
    auto* pixel = reinterpret_cast<uint16_t*>(desc.pixels + size_t(y) * size_t(desc.pitch)) + x;
    uint8_t pr, pg, pb;
    format.UnpackPixel(*pixel, pr, pg, pb);
    *pixel = uint16_t(format.PackColour(Mix(alpha, r, pr), Mix(alpha, g, pg), Mix(alpha, b, pb)));
}

// Inside by one pixel on every side, on a 16-bit surface.
bool Inside(const ZQSurfaceDesc& desc, int32_t x, int32_t y) {
    return desc.pixels && desc.bytesPerPixel == 2 && x >= 1 && x <= desc.width - 2 && y >= 1 &&
           y <= desc.height - 2;
}

}  // namespace

void BlendPixel(const ZQSurfaceDesc& desc, const ZQPixelFormat& format, int32_t x, int32_t y,
                uint8_t alpha, uint8_t r, uint8_t g, uint8_t b) {
    if (!Inside(desc, x, y)) return;
    BlendAt(desc, format, x, y, alpha, r, g, b);
}

void BlendCross(const ZQSurfaceDesc& desc, const ZQPixelFormat& format, int32_t x, int32_t y,
                uint8_t alpha, uint8_t r, uint8_t g, uint8_t b) {
    if (!Inside(desc, x, y)) return;
    BlendAt(desc, format, x, y, alpha, r, g, b);
    BlendAt(desc, format, x - 1, y, alpha, r, g, b);
    BlendAt(desc, format, x + 1, y, alpha, r, g, b);
    BlendAt(desc, format, x, y - 1, alpha, r, g, b);
    BlendAt(desc, format, x, y + 1, alpha, r, g, b);
}
