#include "engine/resources/ZQImageList.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQCheckedReader.h"

namespace {

constexpr uint32_t kMaxVersion = 2;
constexpr uint32_t kMaxFillColours = 256;
constexpr uint32_t kMaxPaletteEntries = 256;
constexpr uint32_t kMaxNameLength = 1023;
// Name length, width, height and the 8 ignored bytes (and the depth from
// version 2 on): the least one image can take.
constexpr uint64_t kMinImageBytes = 20;

using FillTable = std::array<ZQColour, kMaxFillColours>;

// Colours in the file are red, green, blue, alpha.
bool ReadRgba(ZQCheckedReader& in, ZQColour& c) {
    return in.ReadU8(c.red) && in.ReadU8(c.green) && in.ReadU8(c.blue) && in.ReadU8(c.alpha);
}

bool ReadFillColours(ZQCheckedReader& in, FillTable& fill) {
    uint32_t count;
    if (!in.ReadU32(count) || count > kMaxFillColours || !in.Has(4ull * count)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadRgba(in, fill[i])) return false;
    return true;
}

bool ReadName(ZQCheckedReader& in, std::string& name) {
    uint32_t length;
    if (!in.ReadU32(length) || length > kMaxNameLength) return false;
    char bytes[kMaxNameLength];
    if (!in.ReadBytes(bytes, length)) return false;
    name.assign(bytes, strnlen(bytes, length));  // the name ends at its first zero byte
    return true;
}

// width x height pixels of bytesPerPixel must still be in the file. A file
// holds less than 2 GB, so a size that passes also fits the decoded record.
bool PixelsFit(const ZQCheckedReader& in, uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    return rowBytes == 0 || height <= uint64_t(in.Remaining()) / rowBytes;
}

bool ReadPalettised(ZQCheckedReader& in, ZQRawImage& image, uint32_t width, uint32_t height,
                    ZQColour fill, int flags) {
    uint32_t count;
    if (!in.ReadU32(count) || count > kMaxPaletteEntries || !in.Has(4ull * count)) return false;
    std::array<ZQColour, kMaxPaletteEntries> given;
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadRgba(in, given[i])) return false;
    if (!PixelsFit(in, width, height, 1)) return false;
    image.Create(int32_t(width), int32_t(height), 8);
    ZQColour* palette = image.CreatePalette(fill);
    std::copy(given.begin(), given.begin() + count, palette);
    if (!in.ReadBytes(image.Pixels(), image.PixelBytes())) return false;
    image.ApplyLoadFlags(flags);
    return true;
}

bool ReadDirect(ZQCheckedReader& in, ZQRawImage& image, uint32_t width, uint32_t height, int32_t depth) {
    if (!PixelsFit(in, width, height, 2)) return false;
    image.Create(int32_t(width), int32_t(height), depth);
    return in.ReadBytes(image.Pixels(), image.PixelBytes());
}

bool ReadImage(ZQCheckedReader& in, uint32_t version, ZQColour fill, int flags, ZQRawImage& image) {
    std::string name;
    if (!ReadName(in, name)) return false;
    image.SetName(std::move(name));
    int32_t depth = 8;
    if (version >= 2 && !in.ReadS32(depth)) return false;
    uint32_t width, height;
    if (!in.ReadU32(width) || !in.ReadU32(height) || !in.Skip(8)) return false;
    // An image without pixels is kept as 0 x 0: its other side, which no
    // byte of the file backs, could otherwise be billions of empty rows.
    if (width == 0 || height == 0) width = height = 0;
    switch (depth) {
        case 8: return ReadPalettised(in, image, width, height, fill, flags);
        case 15:
        case 16: return ReadDirect(in, image, width, height, depth);
        // Another depth has no pixel data in the list; the image stays empty.
        default: return true;
    }
}

}  // namespace

ZQImstResult ReadImstFile(ZQFile* file, std::vector<ZQRawImage>* out, int flags) {
    if (!file || !out) return ZQImst_Failed;
    out->clear();
    ZQCheckedReader in(*file);
    if (!in.ReadTag("IMST")) return ZQImst_NotImageList;
    uint32_t version, count;
    if (!in.ReadU32(version)) return ZQImst_Failed;
    if (version > kMaxVersion) return ZQImst_NotImageList;
    if (!in.ReadU32(count)) return ZQImst_Failed;
    if (count == 0) return ZQImst_NotImageList;
    // Images beyond the table's end have a transparent black fill colour.
    FillTable fill{};
    if (!ReadFillColours(in, fill) || count > uint64_t(in.Remaining()) / kMinImageBytes)
        return ZQImst_Failed;
    // Grown image by image, so memory follows what the file really holds.
    std::vector<ZQRawImage> images;
    for (uint32_t i = 0; i < count; ++i) {
        const ZQColour fillColour = i < kMaxFillColours ? fill[i] : ZQColour{};
        if (!ReadImage(in, version, fillColour, flags, images.emplace_back())) return ZQImst_Failed;
    }
    *out = std::move(images);
    return ZQImst_Ok;
}
