/*
 * Encodes several images into one list: a header with the fill colours, then each image with its
 * own header, palette and pixels. Options and images are all checked before the first byte is
 * written, so the result is either a whole list or empty.
 */
#include "ImageListWriter.h"

#include "ByteOutput.h"
#include "engine/render/ZQRawImage.h"

namespace {

constexpr size_t kMaxNameLength = 1023;
constexpr size_t kMaxColours = 256;

// WriteImage relies on these tests: it indexes the palette of an 8-bit image without a null check,
// and below version 2 it writes no depth, so a 15- or 16-bit image could not be told apart.
bool Writable(const ZQRawImage& image, uint32_t version) {
    if (image.Name().size() > kMaxNameLength) return false;
    switch (image.BitsPerPixel()) {
        case 8: return image.Palette() != nullptr;
        case 15:
        case 16: return version >= 2;
        default: return false;
    }
}

void WriteRgba(ByteOutput& out, const ZQColour& c) {
    out.U8(c.red), out.U8(c.green), out.U8(c.blue), out.U8(c.alpha);
}

void WriteImage(ByteOutput& out, const ZQRawImage& image, const ImageListOptions& options) {
    out.U32(uint32_t(image.Name().size()));
    out.Raw(image.Name().data(), image.Name().size());
    if (options.version >= 2) out.S32(image.BitsPerPixel());
    out.U32(uint32_t(image.Width()));
    out.U32(uint32_t(image.Height()));
    out.Zeros(8);
    if (image.BitsPerPixel() == 8) {
        // The count precedes the entries; 0 is allowed and stores none.
        out.U32(options.paletteEntries);
        for (uint32_t i = 0; i < options.paletteEntries; ++i) WriteRgba(out, image.Palette()[i]);
    }
    out.Raw(image.Pixels(), image.PixelBytes());
}

}  // namespace

std::vector<uint8_t> EncodeImageList(const std::vector<ZQRawImage>& images, const ImageListOptions& options) {
    // The 256 limit also keeps WriteImage from indexing past what an 8-bit pixel can address.
    if (images.empty() || options.version > 2 || options.fillColours.size() > kMaxColours ||
        options.paletteEntries > kMaxColours)
        return {};
    for (const ZQRawImage& image : images)
        if (!Writable(image, options.version)) return {};

    ByteOutput out;
    out.Tag("IMST");
    out.U32(options.version);
    out.U32(uint32_t(images.size()));
    out.U32(uint32_t(options.fillColours.size()));
    for (const ZQColour& c : options.fillColours) WriteRgba(out, c);
    for (const ZQRawImage& image : images) WriteImage(out, image, options);
    return out.Take();
}
