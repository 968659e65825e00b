#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/ZQColour.h"

class ZQFile;

// One decoded image, bytes as the file stored them, rows top-down without
// padding. Layouts: 8 bits palette index; 15 bits LE u16 x-5-5-5; 16 bits LE
// u16 5-6-5; 24 bits blue, green, red; 32 bits blue, green, red, unused.
class ZQRawImage {
public:
    static constexpr int kPaletteSize = 256;

    ZQRawImage() = default;

    // Frees pixels and palette; depth and size become 0, the name stays.
    void Free();
    // width x height zero bytes at a depth of 8, 15, 16, 24 or 32, no
    // palette. False (and empty) for another depth or a negative size.
    bool Create(int32_t width, int32_t height, int32_t bitsPerPixel);

    // An uncompressed Windows BMP of 8, 16, 24 or 32 bits, then the flags'
    // flip, mirror and half-bright in that order. False for anything else
    // or damaged; the record is then empty.
    bool ReadBmp(ZQFile* file, int flags);

    // The load transformations (ZQImageFlags); each returns true.
    bool MirrorHorizontal();
    bool FlipVertical();
    bool HalvePaletteBrightness();
    // Flip, mirror, half-bright, as the flags ask.
    void ApplyLoadFlags(int flags);

    // A 256-entry palette with every entry set to fill (replacing any).
    ZQColour* CreatePalette(ZQColour fill);
    // Null when the image has none.
    ZQColour* Palette() { return palette.empty() ? nullptr : palette.data(); }
    const ZQColour* Palette() const { return palette.empty() ? nullptr : palette.data(); }

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    int32_t BitsPerPixel() const { return bitsPerPixel; }
    // 1, 2, 2, 3, 4 for 8, 15, 16, 24, 32 bits.
    int32_t BytesPerPixel() const { return (bitsPerPixel + 1) >> 3; }
    size_t RowBytes() const { return size_t(width) * size_t(BytesPerPixel()); }

    uint8_t* Row(int32_t y) { return pixels.data() + size_t(y) * RowBytes(); }
    const uint8_t* Row(int32_t y) const { return pixels.data() + size_t(y) * RowBytes(); }
    uint8_t* Pixels() { return pixels.data(); }
    const uint8_t* Pixels() const { return pixels.data(); }
    // Bytes held; equals Height() * RowBytes() for every image Create made.
    size_t PixelBytes() const { return pixels.size(); }

    const std::string& Name() const { return name; }
    void SetName(std::string text) { name = std::move(text); }

private:
    std::vector<uint8_t> pixels;
    std::vector<ZQColour> palette;  // empty or kPaletteSize entries
    int32_t bitsPerPixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string name;
};
