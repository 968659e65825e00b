#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/ZQColour.h"

class ZQRawImage;

struct ImageListOptions {
    // 0 and 1 have no depth field and hold 8-bit images only.
    uint32_t version = 2;
    // Fill colour i completes the palette of image i past paletteEntries.
    std::vector<ZQColour> fillColours;
    // Leading palette entries stored for each 8-bit image (at most 256).
    uint32_t paletteEntries = 256;
};

// A multi-image list ("IMST") of images, each with its name: 8-bit images
// with a palette, or 15- and 16-bit images stored as they are. Empty when an
// image or an option cannot be written (another depth, no palette, a name
// over 1023 bytes, more than 256 fill colours or palette entries).
std::vector<uint8_t> EncodeImageList(const std::vector<ZQRawImage>& images,
                                     const ImageListOptions& options = {});
