#pragma once
#include <cstdint>

// A colour as it travels between definitions, widgets, board objects and the
// renderer: four bytes in memory order blue, green, red, alpha. Alpha 255 is
// opaque wherever an operation tells opacities apart.
struct ZQColour {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 0;

    // Definition files and most call sites think in red, green, blue order.
    static constexpr ZQColour FromRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return ZQColour{b, g, r, a};
    }

    friend constexpr bool operator==(const ZQColour&, const ZQColour&) = default;
};
