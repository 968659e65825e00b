#pragma once
#include <cstdint>

// Uncompressed Windows BMP files; the decoder itself is ZQRawImage::ReadBmp.
// Width plus height above this is refused, which bounds a decoded image.
constexpr int64_t kBmpMaxWidthPlusHeight = 5000;

// Bytes per stored row: bitsPerPixel x width bits raised to a whole number of
// 4-byte words. 0 for a negative width or depth.
int64_t GetBmpRowStride(int32_t bitsPerPixel, int32_t width);
