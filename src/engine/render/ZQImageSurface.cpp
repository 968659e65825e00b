/*
 * Holds 16-bit images and fills them from other surfaces or from decoded images. The copying
 * methods first clip their rectangles in 64-bit arithmetic and then work on rows without further
 * bounds checks, and TileFrom leaves its edges to BlitFrom. CreateFromRawImage checks the record,
 * allocates, and picks a converter by bit depth; the converters write through Row, so the size
 * must be set before they run. A copy with nothing left to draw counts as success.
 */
#include "engine/render/ZQImageSurface.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQRawImage.h"

namespace {

// A copy between surfaces after clipping: w x h pixels from (sx, sy) to (dx, dy).
struct Span {
    // 64 bits wide, so that adding and subtracting extreme 32-bit coordinates cannot overflow
    // while clipping.
    int64_t dx, dy, sx, sy, w, h;
    bool Empty() const { return w <= 0 || h <= 0; }
};

// Cuts a source rectangle at the source's top-left edge; the destination
// moves with it so the part that remains lands where it would have.
void ClipSourceOrigin(int64_t& src, int64_t& dest, int64_t& extent) {
    // With src -3, dest 10 and extent 8, the copy becomes src 0, dest 13, extent 5. An extent that
    // drops to zero or below is left for Empty to catch.
    if (src >= 0) return;
    dest -= src;
    extent += src;
    src = 0;
}

// Cuts at the destination's top-left edge; the source moves with it.
void ClipDestOrigin(int64_t& dest, int64_t& src, int64_t& extent) {
    if (dest >= 0) return;
    src -= dest;
    extent += dest;
    dest = 0;
}

Span ClipCopy(const ZQImageSurface& dest, const ZQImageSurface& source, int32_t x, int32_t y,
              int32_t srcX, int32_t srcY, int32_t w, int32_t h) {
    // As unsigned, -1 asks for as much as the source holds.
    Span s{x, y, srcX, srcY, int64_t(uint32_t(w)), int64_t(uint32_t(h))};
    // The source is cut first, because that can move the destination. Cutting at the destination's
    // origin later moves the source and shrinks the extent by the same amount, so the end stays
    // inside the source. For x -5, srcX 0, w -1 and a source 20 wide, w becomes 20, then sx 5 and
    // w 15.
    ClipSourceOrigin(s.sx, s.dx, s.w);
    ClipSourceOrigin(s.sy, s.dy, s.h);
    s.w = std::min<int64_t>(s.w, int64_t(source.Width()) - s.sx);
    s.h = std::min<int64_t>(s.h, int64_t(source.Height()) - s.sy);
    ClipDestOrigin(s.dx, s.sx, s.w);
    ClipDestOrigin(s.dy, s.sy, s.h);
    s.w = std::min<int64_t>(s.w, int64_t(dest.Width()) - s.dx);
    s.h = std::min<int64_t>(s.h, int64_t(dest.Height()) - s.dy);
    return s;
}

uint16_t Pack(const ZQPixelFormat& format, uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(format.PackColour(r, g, b));
}

uint16_t LittleEndian16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Error diffusion of one channel: half the error goes right, the rest down.
// Errors are never negative, so dithering only ever brightens.
class ChannelDither {
public:
    // keep masks off the bits that packing will drop: a loss of 3 gives 0xFFFFFFF8, so the error
    // is the low three bits.
    ChannelDither(int32_t width, int32_t loss)
        : down(size_t(width), 0), keep(uint32_t(~((1u << loss) - 1u))) {}
    // Only the error going right is reset; down carries over from the row above, so rows must be
    // fed from top to bottom.
    void StartRow() { right = 0; }
    uint8_t Next(size_t column, uint8_t value) {
        // The cap at 255 keeps the result within a byte. With loss 3, a first value of 13 leaves
        // error 5: 2 goes right and 3 down. A second 13 becomes 15 and passes 3 on, and a third
        // reaches 16, one step brighter once packed.
        const uint32_t v = std::min<uint32_t>(255, value + down[column] + right);
        const uint32_t error = v - (v & keep);
        right = error >> 1;
        down[column] = error - (error >> 1);
        // Returned with its low bits still in place, since Pack shifts them out.
        return uint8_t(v);
    }

private:
    std::vector<uint32_t> down;
    uint32_t right = 0;
    uint32_t keep;
};

bool ConvertPalettised(ZQImageSurface& out, const ZQRawImage& image, const ZQPixelFormat& format) {
    // An image of fewer pixels than palette entries converts each pixel's
    // colour: the whole table would cost more than the image.
    const ZQColour* palette = image.Palette();
    // Multiplied in 64 bits so that large dimensions cannot overflow the comparison.
    if (palette && int64_t(image.Width()) * image.Height() < ZQRawImage::kPaletteSize) {
        for (int32_t y = 0; y < image.Height(); ++y) {
            const uint8_t* src = image.Row(y);
            uint16_t* dst = out.Row(uint32_t(y));
            for (int32_t x = 0; x < image.Width(); ++x) {
                const ZQColour& c = palette[src[x]];
                dst[x] = uint16_t(format.PackColour(c.red, c.green, c.blue));
            }
        }
        return true;
    }
    std::array<uint16_t, ZQRawImage::kPaletteSize> table{};
    format.PaletteToPixels16(table.data(), palette, ZQRawImage::kPaletteSize);
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* src = image.Row(y);
        uint16_t* dst = out.Row(uint32_t(y));
        for (int32_t x = 0; x < image.Width(); ++x) dst[x] = table[src[x]];
    }
    return true;
}

bool ConvertDithered(ZQImageSurface& out, const ZQRawImage& image, const ZQPixelFormat& format) {
    const ZQColour* palette = image.Palette();
    // Each channel has its own error state, since the losses can differ. It also means the order
    // in which the three Next calls below are evaluated does not matter.
    ChannelDither red(image.Width(), format.redLoss);
    ChannelDither green(image.Width(), format.greenLoss);
    ChannelDither blue(image.Width(), format.blueLoss);
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* src = image.Row(y);
        uint16_t* dst = out.Row(uint32_t(y));
        red.StartRow();
        green.StartRow();
        blue.StartRow();
        for (int32_t x = 0; x < image.Width(); ++x) {
            const ZQColour& c = palette[src[x]];
            const size_t column = size_t(x);
            dst[x] = Pack(format, red.Next(column, c.red), green.Next(column, c.green),
                          blue.Next(column, c.blue));
        }
    }
    return true;
}

// Direct-colour depths: Decode turns one stored pixel into 8-bit channels.
template <typename Decode>
bool ConvertDirect(ZQImageSurface& out, const ZQRawImage& image, const ZQPixelFormat& format,
                   Decode decode) {
    const size_t step = size_t(image.BytesPerPixel());
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* src = image.Row(y);
        uint16_t* dst = out.Row(uint32_t(y));
        for (int32_t x = 0; x < image.Width(); ++x, src += step) {
            uint8_t r, g, b;
            decode(src, r, g, b);
            dst[x] = Pack(format, r, g, b);
        }
    }
    return true;
}

// Only the dither flag is looked at here, and only for 8-bit images, which also need a palette.
// False means that the depth or the missing palette rules out a conversion.
bool ConvertPixels(ZQImageSurface& out, const ZQRawImage& image, const ZQPixelFormat& format,
                   int flags) {
    switch (image.BitsPerPixel()) {
        case 8:
            if (!image.Palette()) return false;
            return (flags & ZQImageFlag_Dither) ? ConvertDithered(out, image, format)
                                                : ConvertPalettised(out, image, format);
        case 15:
            return ConvertDirect(out, image, format, [](const uint8_t* p, uint8_t& r, uint8_t& g, uint8_t& b) {
                const uint32_t v = LittleEndian16(p);
                // Moves each 5-bit channel to the top of its byte: 0x7C00 gives red 0xF8. The low
                // three bits stay 0, so full intensity is 248 and not 255.
                r = uint8_t((v >> 7) & 0xF8), g = uint8_t((v >> 2) & 0xF8), b = uint8_t((v << 3) & 0xFF);
            });
        case 16:
            return ConvertDirect(out, image, format, [](const uint8_t* p, uint8_t& r, uint8_t& g, uint8_t& b) {
                const uint32_t v = LittleEndian16(p);
                r = uint8_t((v >> 8) & 0xF8), g = uint8_t((v >> 3) & 0xFC), b = uint8_t((v << 3) & 0xFF);
            });
        case 24:
        case 32:
            return ConvertDirect(out, image, format, [](const uint8_t* p, uint8_t& r, uint8_t& g, uint8_t& b) {
                // Stored blue first. A fourth byte, where there is one, is never read.
                b = p[0], g = p[1], r = p[2];
            });
        default:
            return false;
    }
}

// A record whose bytes do not match its size (a failed or foreign decode)
// must never be read as pixels.
bool HoldsItsPixels(const ZQRawImage& image) {
    // The sign tests come first, so a negative height is never cast to a huge size_t.
    return image.Width() >= 0 && image.Height() >= 0 && image.BytesPerPixel() > 0 &&
           image.PixelBytes() == size_t(image.Height()) * image.RowBytes();
}

}  // namespace

bool ZQImageSurface::Allocate(uint32_t newWidth, uint32_t newHeight) {
    // Emptied first so that resize has no old pixels to carry over. Pointers obtained earlier from
    // Row, Pixels or Lock are invalid from here on.
    pixels.clear();
    pixels.shrink_to_fit();
    pixels.resize(size_t(newWidth) * size_t(newHeight));
    width = newWidth;
    height = newHeight;
    return true;
}

bool ZQImageSurface::Free() {
    pixels = {};
    width = 0;
    height = 0;
    return true;
}

bool ZQImageSurface::Lock(ZQSurfaceDesc* out) {
    if (!out) return false;
    *out = ZQSurfaceDesc{2, int32_t(width), int32_t(height), int32_t(2 * width),
                         reinterpret_cast<uint8_t*>(pixels.data())};
    // The count does not pin the memory: the address given out holds only until the next Allocate,
    // Free or CreateFromRawImage.
    ++lockCount;
    return true;
}

void ZQImageSurface::Unlock() {
    if (lockCount > 0) --lockCount;
}

bool ZQImageSurface::BlitFrom(const ZQImageSurface& source, int32_t x, int32_t y, int32_t srcX,
                              int32_t srcY, int32_t w, int32_t h, bool keyed) {
    const Span s = ClipCopy(*this, source, x, y, srcX, srcY, w, h);
    if (s.Empty()) return true;
    for (int64_t row = 0; row < s.h; ++row) {
        const uint16_t* src = source.Row(uint32_t(s.sy + row)) + s.sx;
        uint16_t* dst = Row(uint32_t(s.dy + row)) + s.dx;
        if (!keyed) {
            // memmove, because a surface copied onto itself can have source and destination
            // overlapping within a row.
            std::memmove(dst, src, size_t(s.w) * sizeof(uint16_t));
            continue;
        }
        for (int64_t col = 0; col < s.w; ++col)
            if (src[col] != ZQPixelFormat::kTransparentKey) dst[col] = src[col];
    }
    return true;
}

bool ZQImageSurface::ScaleFrom(const ZQImageSurface& source, int32_t x, int32_t y, int32_t destW,
                               int32_t destH, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH) {
    // Also keeps the divisions by destW and destH below from dividing by zero.
    if (destW <= 0 || destH <= 0) return true;
    // The source rectangle is first cut to the source, then stretched over
    // the whole destination area; clipping that area only hides part of it.
    int64_t sx = srcX, sy = srcY, sw = int64_t(uint32_t(srcW)), sh = int64_t(uint32_t(srcH));
    if (sx < 0) sw += sx, sx = 0;
    if (sy < 0) sh += sy, sy = 0;
    sw = std::min<int64_t>(sw, int64_t(source.Width()) - sx);
    sh = std::min<int64_t>(sh, int64_t(source.Height()) - sy);
    if (sw <= 0 || sh <= 0) return true;
    // An x of -3 starts at column 3, so x + j begins at 0. The sampling still counts from the
    // unclipped corner, so the scale does not change.
    const int64_t firstCol = std::max<int64_t>(0, -int64_t(x));
    const int64_t firstRow = std::max<int64_t>(0, -int64_t(y));
    const int64_t endCol = std::min<int64_t>(destW, int64_t(width) - x);
    const int64_t endRow = std::min<int64_t>(destH, int64_t(height) - y);
    for (int64_t i = firstRow; i < endRow; ++i) {
        // Since i is below destH, the result stays below sh. Three rows stretched to six read rows
        // 0, 0, 1, 1, 2, 2.
        const uint16_t* src = source.Row(uint32_t(sy + i * sh / destH)) + sx;
        uint16_t* dst = Row(uint32_t(y + i));
        for (int64_t j = firstCol; j < endCol; ++j) dst[x + j] = src[j * sw / destW];
    }
    return true;
}

bool ZQImageSurface::TileFrom(const ZQImageSurface& source, int32_t x, int32_t y, int32_t srcX,
                              int32_t srcY, int32_t w, int32_t h, bool keyed) {
    // Unlike BlitFrom, a negative source origin draws nothing instead of being cut.
    if (srcX < 0 || srcY < 0) return true;
    const int64_t tileW = std::min<int64_t>(uint32_t(w), int64_t(source.Width()) - srcX);
    const int64_t tileH = std::min<int64_t>(uint32_t(h), int64_t(source.Height()) - srcY);
    if (tileW <= 0 || tileH <= 0) return true;
    // Tiles wholly above or left of the surface are skipped, not drawn clipped.
    int64_t startX = x, startY = y;
    // With x -25 and tiles 10 wide, two whole tiles are skipped and drawing starts at -5, where
    // BlitFrom clips the first tile.
    if (startX < 0) startX += (-startX / tileW) * tileW;
    if (startY < 0) startY += (-startY / tileH) * tileH;
    for (int64_t ty = startY; ty < int64_t(height); ty += tileH)
        for (int64_t tx = startX; tx < int64_t(width); tx += tileW)
            BlitFrom(source, int32_t(tx), int32_t(ty), srcX, srcY, int32_t(tileW), int32_t(tileH), keyed);
    return true;
}

bool ZQImageSurface::CreateFromRawImage(const ZQRawImage& image, const ZQPixelFormat& format,
                                        int flags) {
    // Freed before the checks, so that every failure return leaves the surface empty. The name,
    // hotspot and lock count are not touched by this.
    Free();
    if (format.bitsPerPixel != 16 || !HoldsItsPixels(image)) return false;
    Allocate(uint32_t(image.Width()), uint32_t(image.Height()));
    if (!ConvertPixels(*this, image, format, flags)) {
        Free();
        return false;
    }
    name = image.Name();
    return true;
}
