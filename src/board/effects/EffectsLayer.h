#pragma once
#include <cstdint>

#include "board/effects/EffectCellMap.h"
#include "engine/render/ZQColour.h"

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

    // Blends the active cells onto the screen; 1 also when the lock fails.
    int32_t Draw(ZQScreen2D* screen);

    const ZQColour* Palette() const { return palette; }

private:
    ZQColour palette[256] = {};
    uint16_t palette16[256] = {};
};
