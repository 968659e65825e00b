#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQSurfaceDesc.h"

class ZQRawImage;

// One 16-bit image in the screen's pixel format, rows top-down and
// contiguous (pitch = 2 x width). The renderer draws from these; the screen's
// image store or a back screen owns them.
class ZQImageSurface {
public:
    ZQImageSurface() = default;

    // width x height pixels (old pixels freed, new contents unspecified).
    bool Allocate(uint32_t width, uint32_t height);
    // Frees the pixels; the size becomes 0 x 0.
    bool Free();

    // {2, width, height, 2 x width, pixels}; counts the lock. False for null.
    bool Lock(ZQSurfaceDesc* out);
    // Undoes one Lock, never below 0.
    void Unlock();

    // Clipped copy of the source rectangle (srcX, srcY, w, h) to (x, y). w and
    // h of -1 mean as much as the source holds; the part of the rectangle
    // outside the source is dropped. Keyed copies skip source pixels of 0.
    bool BlitFrom(const ZQImageSurface& source, int32_t x, int32_t y, int32_t srcX, int32_t srcY,
                  int32_t w, int32_t h, bool keyed);
    // Nearest-sample scaled copy of (srcX, srcY, srcW, srcH) into the area
    // destW x destH at (x, y), limited to this surface; srcW and srcH of -1
    // mean the rest of the source. Copies every pixel (no key).
    bool ScaleFrom(const ZQImageSurface& source, int32_t x, int32_t y, int32_t destW, int32_t destH,
                   int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH);
    // Repeats the tile (srcX, srcY, w, h) of the source from (x, y) rightwards
    // and downwards up to this surface's right and bottom edges.
    bool TileFrom(const ZQImageSurface& source, int32_t x, int32_t y, int32_t srcX, int32_t srcY,
                  int32_t w, int32_t h, bool keyed);

    // Converts a decoded image into this surface; only a 16-bit format is
    // accepted. ZQImageFlag_Dither asks for error diffusion of 8-bit images.
    // On failure the surface is left empty (0 x 0).
    bool CreateFromRawImage(const ZQRawImage& image, const ZQPixelFormat& format, int flags);

    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }
    uint16_t* Pixels() { return pixels.data(); }
    const uint16_t* Pixels() const { return pixels.data(); }
    uint16_t* Row(uint32_t y) { return pixels.data() + size_t(y) * width; }
    const uint16_t* Row(uint32_t y) const { return pixels.data() + size_t(y) * width; }

    // Subtracted from the position at which the screen draws the image.
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
    // The source image's name, copied at conversion.
    std::string name;
    // While non-zero the image store does not replace the surface.
    int32_t lockCount = 0;

private:
    std::vector<uint16_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};
