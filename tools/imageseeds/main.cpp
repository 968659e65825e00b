// Writes the seed files of the image readers' fuzz targets: a few small
// valid files of each format and one cut short, into <dir>/bmp,
// <dir>/imagelist and <dir>/palette (the folders must exist).
//   imageseeds fuzz/corpus
#include <cstdio>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "ByteOutput.h"
#include "ImageListWriter.h"
#include "RiffPaletteWriter.h"
#include "engine/render/ZQRawImage.h"

namespace {

// Makes an image with a repeatable pattern, so that each run gives the same pixels. The bytes step
// by 37 from 5 and wrap at 256: 5, 42, 79, 116.
ZQRawImage Image(const char* name, int32_t width, int32_t height, int32_t bpp) {
    ZQRawImage image;
    image.Create(width, height, bpp);
    image.SetName(name);
    for (size_t i = 0; i < image.PixelBytes(); ++i) image.Pixels()[i] = uint8_t(i * 37 + 5);
    if (bpp == 8) {
        ZQColour* palette = image.CreatePalette(ZQColour{0, 0, 0, 255});
        for (int i = 0; i < 16; ++i) palette[i] = ZQColour::FromRGBA(uint8_t(i * 16), uint8_t(255 - i * 16), 128, 0);
        // Just the first 16 palette entries get their own colours, so the indices are masked to 0
        // to 15: the pattern 5, 42, 79, 116 becomes 5, 10, 15, 4.
        for (size_t i = 0; i < image.PixelBytes(); ++i) image.Pixels()[i] &= 15;
    }
    return image;
}

// Works on its own copy, so the caller can still save the whole file. keep must not exceed the
// size, or resize would append zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// An empty result from an encoder counts as a failure too, so no empty seed is written.
bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || !SaveBytesToFile(path, bytes)) {
        std::fprintf(stderr, "imageseeds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imageseeds <corpus folder>\n");
        return 2;
    }
    const std::string dir = argv[1];

    // BMP rows are padded to a multiple of four bytes. Widths of 5 at 8 bits and 3 at 24 bits give
    // rows of 5 and 9 bytes, padded to 8 and 12, so both seeds exercise the padding.
    const std::vector<uint8_t> bmp8 = EncodeBmp(Image("", 5, 3, 8), 16);
    const std::vector<uint8_t> bmp24 = EncodeBmp(Image("", 3, 2, 24));

    ImageListOptions v2;
    v2.fillColours = {ZQColour::FromRGBA(10, 20, 30, 40), ZQColour::FromRGBA(50, 60, 70, 80)};
    v2.paletteEntries = 4;
    // One list mixes depths of 8, 16 and 15 bits; the version 1 list below holds 8-bit images
    // alone.
    const std::vector<uint8_t> list2 =
        EncodeImageList({Image("ball", 3, 2, 8), Image("glow", 2, 2, 16), Image("spark", 2, 1, 15)}, v2);
    ImageListOptions v1 = v2;
    v1.version = 1;
    const std::vector<uint8_t> list1 = EncodeImageList({Image("a", 2, 2, 8), Image("b", 1, 3, 8)}, v1);

    std::vector<ZQColour> colours;
    for (int i = 0; i < 16; ++i) colours.push_back(ZQColour::FromRGBA(uint8_t(i * 16), 0, uint8_t(255 - i), 0));
    const std::vector<uint8_t> palette = EncodeRiffPalette(colours);

    // The chain stops at the first file that fails, and the files saved before it stay. The cut
    // seeds lose bytes at the end after encoding, so their headers still describe the full data.
    const bool ok = Save(dir + "/bmp/palettised16.bmp", bmp8) && Save(dir + "/bmp/truecolour.bmp", bmp24) &&
                    Save(dir + "/bmp/truncated.bmp", Cut(bmp8, bmp8.size() - 7)) &&
                    Save(dir + "/imagelist/mixed_v2.imst", list2) && Save(dir + "/imagelist/eightbit_v1.imst", list1) &&
                    Save(dir + "/imagelist/truncated.imst", Cut(list2, list2.size() - 5)) &&
                    Save(dir + "/palette/sixteen.pal", palette) &&
                    Save(dir + "/palette/truncated.pal", Cut(palette, palette.size() - 6));
    return ok ? 0 : 1;
}
