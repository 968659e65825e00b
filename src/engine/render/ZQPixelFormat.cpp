/*
 * Derives shifts and losses from channel masks once, then uses them to pack 8-bit channels into
 * pixels and to unpack them again. SetFromMasks has to run before packing: in a cleared format
 * every shift and loss is 0, so the channels would be ORed on top of each other. Packing cuts low
 * bits without rounding.
 */
#include "engine/render/ZQPixelFormat.h"

#include <bit>

namespace {

struct Channel {
    int32_t bits, shift, loss;
};

Channel ChannelFromMask(uint32_t mask) {
    // Handled apart because shifting by the 32 trailing zeros of an empty mask would be undefined.
    // A loss of 8 turns every byte into 0 when packed.
    if (mask == 0) return {0, 0, 8};
    const int shift = std::countr_zero(mask);
    // For 0x03E0 the shift is 5, the shifted mask 0x1F has 5 ones, and the loss is 3.
    const int bits = std::countr_one(mask >> shift);
    return {bits, shift, 8 - bits};
}

uint32_t PackChannel(uint8_t value, int32_t loss, int32_t shift) {
    return (uint32_t(value) >> loss) << shift;
}

uint8_t UnpackChannel(uint32_t pixel, int32_t mask, int32_t shift, int32_t loss) {
    // Green of 0x7E00 in 5-5-5: the mask leaves 0x0200, the shift gives 16, and the loss brings it
    // to 128.
    return uint8_t(((pixel & uint32_t(mask)) >> shift) << loss);
}

}  // namespace

ZQPixelFormat ZQPixelFormat::Rgb555() {
    ZQPixelFormat format;
    format.SetFromMasks(16, 0x7C00, 0x03E0, 0x001F);
    return format;
}

void ZQPixelFormat::Clear() { *this = ZQPixelFormat{}; }

void ZQPixelFormat::SetFromMasks(int32_t bpp, uint32_t red, uint32_t green, uint32_t blue) {
    bitsPerPixel = bpp;
    const Channel r = ChannelFromMask(red), g = ChannelFromMask(green), b = ChannelFromMask(blue);
    redMask = int32_t(red), redBits = r.bits, redShift = r.shift, redLoss = r.loss;
    greenMask = int32_t(green), greenBits = g.bits, greenShift = g.shift, greenLoss = g.loss;
    blueMask = int32_t(blue), blueBits = b.bits, blueShift = b.shift, blueLoss = b.loss;
}

uint32_t ZQPixelFormat::PackColour(uint8_t r, uint8_t g, uint8_t b) const {
    return PackChannel(r, redLoss, redShift) | PackChannel(g, greenLoss, greenShift) |
           PackChannel(b, blueLoss, blueShift);
}

void ZQPixelFormat::UnpackPixel(uint32_t pixel, uint8_t& r, uint8_t& g, uint8_t& b) const {
    r = UnpackChannel(pixel, redMask, redShift, redLoss);
    g = UnpackChannel(pixel, greenMask, greenShift, greenLoss);
    b = UnpackChannel(pixel, blueMask, blueShift, blueLoss);
}

bool ZQPixelFormat::PaletteToPixels16(uint16_t* out, const ZQColour* palette, int32_t count) const {
    if (!out || !palette || count < 0) return false;
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint16_t(PackColour(palette[i].red, palette[i].green, palette[i].blue));
    return true;
}

bool ZQPixelFormat::PaletteToPixels32(uint32_t* out, const ZQColour* palette, int32_t count) const {
    if (!out || !palette || count < 0) return false;
    for (int32_t i = 0; i < count; ++i)
        out[i] = PackColour(palette[i].red, palette[i].green, palette[i].blue);
    return true;
}
