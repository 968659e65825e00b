#pragma once
#include <cstdint>

#include "board/effects/EffectCellMap.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQRect.h"

class ZQScreen2D;

// Transient fire over the board: burning balls leave trails in it and
// lightning is drawn into it as lines. Marks blur and fade from their edges
// inward and are drawn translucently through a palette whose halves burn in
// the two team colours (the mode bit picks the half).
class EffectsLayer : public EffectCellMap {
public:
    static constexpr const char* kPaletteFile = "resources\\Effects.pal";
    static constexpr int32_t kCoolingLoss = 4;

    // Sized like the screen; a missing palette file leaves it black.
    EffectsLayer(KLVGameInstance* owner, int32_t width, int32_t height);

    // Sets the rectangle's pixels to full intensity of the mode-1 half (255),
    // clipped to the inside of the map.
    void FillRect(const ZQRect& rect);
    // Stamp from a 16-bit image in the given format: a pixel's value is half
    // the sum of its three 8-bit channels, at most 255.
    void StampImage16(const ZQRawImage* image, const ZQPixelFormat& format, int32_t x, int32_t y, uint32_t mode,
                      int32_t intensity);

    // Blends the active cells onto the screen; 1 also when the lock fails.
    int32_t Draw(ZQScreen2D* screen);

    const ZQColour* Palette() const { return palette; }

private:
    ZQColour palette[256] = {};
    uint16_t palette16[256] = {};
};
