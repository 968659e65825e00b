#pragma once

// Load-time options passed by every image loader; they combine as bits.
enum ZQImageFlags : int {
    ZQImageFlag_None = 0,
    ZQImageFlag_Mirror = 2,      // reverse the pixels of every row
    ZQImageFlag_Flip = 4,        // reverse the order of the rows
    ZQImageFlag_HalfBright = 8,  // halve every palette byte (8-bit images)
    ZQImageFlag_Dither = 16,     // error-diffused conversion of 8-bit images
};
