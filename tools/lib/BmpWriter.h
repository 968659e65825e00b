#pragma once
#include <cstdint>
#include <vector>

class ZQRawImage;

// An uncompressed Windows BMP of image: an 8-bit image with a palette
// becomes an 8-bit palettised file of its first coloursUsed (1 to 256)
// entries, each entry's alpha in its reserved byte; a 24-bit image a 24-bit
// file. Rows are stored bottom-up, each padded to 4 bytes. Empty for any
// other image.
std::vector<uint8_t> EncodeBmp(const ZQRawImage& image, int coloursUsed = 256);
