#pragma once
#include <cstdint>

#include "engine/render/ZQPixelFormat.h"

// What locking a surface or the screen hands out: rows top-down, pitch bytes
// apart, starting at the top-left pixel.
struct ZQSurfaceDesc {
    int32_t bytesPerPixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
};

// Blend (r, g, b) into the 16-bit pixel at (x, y): each channel becomes
// (alpha * colour + (256 - alpha) * channel) >> 8. Only pixels at least one
// away from every edge are touched, so BlendCross never leaves the surface.
void BlendPixel(const ZQSurfaceDesc& desc, const ZQPixelFormat& format, int32_t x, int32_t y,
                uint8_t alpha, uint8_t r, uint8_t g, uint8_t b);
// The same for (x, y) and its four direct neighbours.
void BlendCross(const ZQSurfaceDesc& desc, const ZQPixelFormat& format, int32_t x, int32_t y,
                uint8_t alpha, uint8_t r, uint8_t g, uint8_t b);
