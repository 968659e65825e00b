/*
 * Encodes a raw image as an uncompressed BMP in memory and leaves saving to the caller. EncodeBmp
 * first asks Writable, and an image it refuses gives an empty vector. All sizes are worked out
 * before the first byte, because the headers state them ahead of the data. The bytes then follow
 * in file order: two headers, the palette of an 8-bit image, and the rows from the bottom up.
 */
#include "BmpWriter.h"

#include "ByteOutput.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQBmpReader.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

bool Writable(const ZQRawImage& image, int coloursUsed) {
    // The sum is taken in 64 bits so that large dimensions cannot overflow it.
    if (image.Width() + int64_t(image.Height()) > kBmpMaxWidthPlusHeight) return false;
    if (image.BitsPerPixel() == 8)
        return image.Palette() && coloursUsed >= 1 && coloursUsed <= ZQRawImage::kPaletteSize;
    return image.BitsPerPixel() == 24;
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const ZQRawImage& image, int coloursUsed) {
    if (!Writable(image, coloursUsed)) return {};
    const bool palettised = image.BitsPerPixel() == 8;
    const uint32_t entries = palettised ? uint32_t(coloursUsed) : 0;
    const uint32_t paletteBytes = 4 * entries;
    const uint32_t dataOffset = kFileHeaderBytes + kInfoHeaderBytes + paletteBytes;
    const uint32_t stride = uint32_t(GetBmpRowStride(image.BitsPerPixel(), image.Width()));
    const uint32_t dataBytes = stride * uint32_t(image.Height());

    ByteOutput out;
    out.U16(0x4D42);  // "BM"
    out.U32(dataOffset + dataBytes);
    out.U32(0);  // reserved
    out.U32(dataOffset);

    out.U32(kInfoHeaderBytes);
    out.S32(image.Width());
    out.S32(image.Height());  // positive: bottom row first
    out.U16(1);               // planes
    out.U16(uint16_t(image.BitsPerPixel()));
    out.U32(0);  // uncompressed
    out.U32(dataBytes);
    out.S32(kPixelsPerMetre);
    out.S32(kPixelsPerMetre);
    out.U32(entries);
    out.U32(0);  // every colour important

    for (uint32_t i = 0; i < entries; ++i) {
        const ZQColour& c = image.Palette()[i];
        out.U8(c.blue), out.U8(c.green), out.U8(c.red), out.U8(c.alpha);
    }
    for (int32_t y = image.Height() - 1; y >= 0; --y) {
        out.Raw(image.Row(y), image.RowBytes());
        // BMP rows are padded to a multiple of 4 bytes: a 24-bit row 5 pixels wide has 15 bytes
        // and gets one zero.
        out.Zeros(stride - image.RowBytes());
    }
    return out.Take();
}
