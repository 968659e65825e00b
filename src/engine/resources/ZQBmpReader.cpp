/*
 * Decodes BMP files with 8, 16, 24 or 32 bits per pixel into a ZQRawImage. ReadBmp reads the
 * header fields, has Acceptable weigh them against the file size, and only then allocates the
 * image and fills in palette and rows. The checked reader makes each seek or read outside the file
 * fail, and a failure after allocation frees the image again.
 */
#include "engine/resources/ZQBmpReader.h"

#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQCheckedReader.h"

namespace {

constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr int64_t kPaletteOffset = 54;

struct BmpHeader {
    uint32_t dataOffset = 0;
    int32_t width = 0;
    int64_t height = 0;  // absolute value: rows are read bottom-up either way
    uint16_t bitsPerPixel = 0;
    uint32_t coloursUsed = 0;
};

bool ReadU16At(ZQCheckedReader& in, int64_t offset, uint16_t& value) {
    return in.SeekTo(offset) && in.ReadU16(value);
}

bool ReadU32At(ZQCheckedReader& in, int64_t offset, uint32_t& value) {
    return in.SeekTo(offset) && in.ReadU32(value);
}

bool ReadHeader(ZQCheckedReader& in, BmpHeader& h) {
    uint16_t magic;
    uint32_t width, height;
    if (!ReadU16At(in, 0, magic) || magic != kBmpMagic) return false;
    if (!ReadU32At(in, 10, h.dataOffset) || !ReadU32At(in, 18, width) || !ReadU32At(in, 22, height) ||
        !ReadU16At(in, 28, h.bitsPerPixel) || !ReadU32At(in, 46, h.coloursUsed))
        return false;
    h.width = int32_t(width);
    // Widened to 64 bits before the sign is dropped, because negating the lowest 32-bit value
    // would overflow.
    const int64_t signedHeight = int32_t(height);
    h.height = signedHeight < 0 ? -signedHeight : signedHeight;
    // A stored 0 stands for the full 256-entry table.
    if (h.coloursUsed == 0) h.coloursUsed = 256;
    return true;
}

bool HasPixelDepth(uint16_t bitsPerPixel) {
    return bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

// Everything is weighed before the image is allocated: a size whose sum
// cannot wrap, a palette that fits the table and the file, and rows that lie
// inside the file.
bool Acceptable(const ZQCheckedReader& in, const BmpHeader& h) {
    // This limit also lets ReadBmp narrow the height to 32 bits without loss.
    if (h.width < 0 || int64_t(h.width) + h.height > kBmpMaxWidthPlusHeight) return false;
    if (!HasPixelDepth(h.bitsPerPixel)) return false;
    if (h.bitsPerPixel == 8 &&
        (h.coloursUsed > 256 || kPaletteOffset + 4 * int64_t(h.coloursUsed) > in.Size()))
        return false;
    if (h.width == 0 || h.height == 0) return true;
    const int64_t rowBytes = int64_t(h.width) * (h.bitsPerPixel / 8);
    // The last row may lack its padding. At 24 bits, 3 x 2 pixels and data offset 54, the stride
    // is 12 and a row 9 bytes, so the file needs 54 + 12 + 9 = 75 bytes, not 78.
    const int64_t end = int64_t(h.dataOffset) + (h.height - 1) * GetBmpRowStride(h.bitsPerPixel, h.width) + rowBytes;
    return end <= in.Size();
}

bool ReadPalette(ZQCheckedReader& in, ZQRawImage& image, uint32_t count) {
    // Entries the file does not supply stay opaque black.
    ZQColour* palette = image.CreatePalette(ZQColour{0, 0, 0, 255});
    if (!in.SeekTo(kPaletteOffset)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        ZQColour& c = palette[i];
        if (!in.ReadU8(c.blue) || !in.ReadU8(c.green) || !in.ReadU8(c.red) || !in.ReadU8(c.alpha))
            return false;
    }
    return true;
}

bool ReadRows(ZQCheckedReader& in, ZQRawImage& image, const BmpHeader& h) {
    const int64_t stride = GetBmpRowStride(h.bitsPerPixel, h.width);
    for (int32_t i = 0; i < image.Height(); ++i) {
        if (!in.SeekTo(int64_t(h.dataOffset) + i * stride)) return false;
        // The first stored row goes to the bottom of the image. Only the pixel bytes are read; the
        // next seek passes over the padding.
        if (!in.ReadBytes(image.Row(image.Height() - 1 - i), image.RowBytes())) return false;
    }
    return true;
}

}  // namespace

int64_t GetBmpRowStride(int32_t bitsPerPixel, int32_t width) {
    if (bitsPerPixel < 0 || width < 0) return 0;
    const int64_t bytes = (int64_t(bitsPerPixel) * width + 7) / 8;
    return (bytes + 3) / 4 * 4;
}

bool ZQRawImage::ReadBmp(ZQFile* file, int flags) {
    // Comes before every check, so a refused file does not leave the previous picture in place.
    Free();
    if (!file) return false;
    ZQCheckedReader in(*file);
    BmpHeader h;
    if (!ReadHeader(in, h) || !Acceptable(in, h)) return false;
    Create(h.width, int32_t(h.height), h.bitsPerPixel);
    const bool ok = (h.bitsPerPixel != 8 || ReadPalette(in, *this, h.coloursUsed)) && ReadRows(in, *this, h);
    if (!ok) {
        Free();
        return false;
    }
    ApplyLoadFlags(flags);
    return true;
}
