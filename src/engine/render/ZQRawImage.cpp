/*
 * Gives an image record its pixel memory and applies the in-place changes asked for at load time.
 * Create empties the record, then sets depth and width before sizing the buffer, because RowBytes
 * is computed from them. The transformations work on the pixel rows or the palette afterwards and
 * leave size and depth alone.
 */
#include "engine/render/ZQRawImage.h"

#include <algorithm>

#include "engine/render/ZQImageFlags.h"

namespace {

bool IsKnownDepth(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 8: case 15: case 16: case 24: case 32: return true;
        default: return false;
    }
}

}  // namespace

void ZQRawImage::Free() {
    pixels = {};
    palette = {};
    bitsPerPixel = 0;
    width = 0;
    height = 0;
}

bool ZQRawImage::Create(int32_t newWidth, int32_t newHeight, int32_t newBitsPerPixel) {
    Free();
    if (newWidth < 0 || newHeight < 0 || !IsKnownDepth(newBitsPerPixel)) return false;
    bitsPerPixel = newBitsPerPixel;
    width = newWidth;
    height = newHeight;
    pixels.assign(size_t(height) * RowBytes(), 0);
    return true;
}

bool ZQRawImage::MirrorHorizontal() {
    const size_t bpp = size_t(BytesPerPixel());
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = Row(y);
        // Swaps whole pixels from both ends inwards, so an odd middle column stays put: width 5
        // swaps columns 0 with 4 and 1 with 3.
        for (int32_t k = 0; k < width / 2; ++k)
            std::swap_ranges(row + size_t(k) * bpp, row + size_t(k + 1) * bpp,
                             row + size_t(width - 1 - k) * bpp);
    }
    return true;
}

bool ZQRawImage::FlipVertical() {
    for (int32_t k = 0; k < height / 2; ++k)
        std::swap_ranges(Row(k), Row(k) + RowBytes(), Row(height - 1 - k));
    return true;
}

bool ZQRawImage::HalvePaletteBrightness() {
    // Other depths succeed untouched, since only palette entries are halved.
    if (bitsPerPixel != 8) return true;
    for (ZQColour& entry : palette) {
        entry.blue >>= 1;
        entry.green >>= 1;
        entry.red >>= 1;
        entry.alpha >>= 1;
    }
    return true;
}

void ZQRawImage::ApplyLoadFlags(int flags) {
    if (flags & ZQImageFlag_Flip) FlipVertical();
    if (flags & ZQImageFlag_Mirror) MirrorHorizontal();
    if (flags & ZQImageFlag_HalfBright) HalvePaletteBrightness();
}

ZQColour* ZQRawImage::CreatePalette(ZQColour fill) {
    palette.assign(kPaletteSize, fill);
    return palette.data();
}
