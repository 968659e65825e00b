#pragma once
#include <cstdint>

#include "board/effects/EffectCellMap.h"

class ZQScreen2D;
struct ZQImageEntry;

// A quickly fading map that paints a scrolling texture of digits additively
// wherever it is lit: the trail behind the balls and paddle of a player the
// peer drives.
class GlowLayer : public EffectCellMap {
public:
    static constexpr const char* kTextureFile = "resources\\images\\effects\\MatrixNumbers3.bmp";
    static constexpr int32_t kCoolingLoss = 20;
    static constexpr float kPhaseRows = 119.0f;  // the scroll wraps here whatever the texture's height
    static constexpr float kMsPerRow = 20.0f;

    GlowLayer(KLVGameInstance* owner, int32_t width, int32_t height);
    // Gives the texture back to the asset cache.
    ~GlowLayer() override;

    // Scrolls the texture, then cools as the effects buffer does.
    int32_t Update(float elapsedMs) override;
    // 0 without a texture; 1 otherwise, also when a lock fails.
    int32_t Draw(ZQScreen2D* screen);

    float Phase() const { return phase; }
    void SetPhase(float rows) { phase = rows; }
    bool HasTexture() const { return texture != nullptr; }

private:
    ZQImageEntry* texture = nullptr;
    float phase = kPhaseRows;
};
