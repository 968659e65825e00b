#pragma once
#include <cstdint>

#include "engine/render/ZQColour.h"

// How colours become pixels of a surface. The game's screen is 16 bits,
// 5-5-5 (masks 0x7C00, 0x03E0, 0x001F, bit 15 always 0); pixel 0 is the
// transparent key of every keyed copy, so a black that must show is drawn as
// a non-zero near-black.
struct ZQPixelFormat {
    static constexpr uint32_t kTransparentKey = 0;

    int32_t bitsPerPixel = 0;
    int32_t redMask = 0, redBits = 0, redShift = 0, redLoss = 0;
    int32_t greenMask = 0, greenBits = 0, greenShift = 0, greenLoss = 0;
    int32_t blueMask = 0, blueBits = 0, blueShift = 0, blueLoss = 0;

    // The screen's 16-bit 5-5-5 format.
    static ZQPixelFormat Rgb555();

    void Clear();
    // Per channel: shift = trailing zero bits of the mask, bits = the run of
    // ones from there, loss = 8 - bits. A zero mask gives shift and bits 0,
    // loss 8. Channels are at most 8 bits wide.
    void SetFromMasks(int32_t bpp, uint32_t red, uint32_t green, uint32_t blue);

    // ((channel >> loss) << shift) ORed: (255, 128, 0) is 0x7E00 in 5-5-5.
    uint32_t PackColour(uint8_t r, uint8_t g, uint8_t b) const;
    // Each channel ((pixel & mask) >> shift) << loss, so 5-bit channels come
    // back as multiples of 8.
    void UnpackPixel(uint32_t pixel, uint8_t& r, uint8_t& g, uint8_t& b) const;

    // out[i] = PackColour of palette entry i (alpha ignored), i < count.
    // False for a null array or a negative count.
    bool PaletteToPixels16(uint16_t* out, const ZQColour* palette, int32_t count) const;
    bool PaletteToPixels32(uint32_t* out, const ZQColour* palette, int32_t count) const;

    friend bool operator==(const ZQPixelFormat&, const ZQPixelFormat&) = default;
};
