/*
 * Adds a scrolling texture to the screen wherever the inherited intensity map is lit. Update moves
 * the scroll phase before the base class cools the map, and Draw uses that phase to choose the
 * texture row for each lit pixel. The texture is borrowed from the asset cache for the layer's
 * lifetime; without it Draw stops before locking anything.
 */
#include "board/effects/GlowLayer.h"

#include <cmath>

#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"

GlowLayer::GlowLayer(KLVGameInstance* owner, int32_t width, int32_t height)
    : EffectCellMap(owner, width, height, kCoolingLoss)
{
    if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
        texture = cache->OpenImage(kTextureFile, 0);
}

GlowLayer::~GlowLayer()
{
    if (!texture)
        return;
    if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
        cache->ReleaseImage(texture);
}

int32_t GlowLayer::Update(float elapsedMs)
{
    // fmod keeps the wrap one step however long the frame was.
    phase = std::fmod(phase - elapsedMs / kMsPerRow, kPhaseRows);
    // fmod keeps the sign of its first argument: from phase 5, a 200 ms frame gives 5 - 10 = -5,
    // wrapped here to 114. Draw's unsigned cast needs the value non-negative.
    if (phase < 0.0f)
        phase += kPhaseRows;
    return EffectCellMap::Update(elapsedMs);
}

int32_t GlowLayer::Draw(ZQScreen2D* screen)
{
    if (!texture)
        return 0;
    ZQSurfaceDesc surface, pattern;
    if (!screen || !screen->Lock(&surface))
        return 1;
    if (screen->LockImage(texture->handle, &pattern) && pattern.width > 0 && pattern.height > 0) {
        const ZQPixelFormat& format = screen->GetPixelFormat();
        const int32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
        const uint32_t offset = uint32_t(phase);
        ForEachLitPixel(surface.width, surface.height, [&](int32_t x, int32_t y, uint8_t value) {
            const int32_t a = 2 * (value & kIntensityMask);
            // The phase falls with time, so the pattern moves down the screen.
            const uint32_t sy = (offset + uint32_t(y)) % uint32_t(pattern.height);
            const int32_t s = reinterpret_cast<const uint16_t*>(pattern.pixels + sy * size_t(pattern.pitch))
                [x % pattern.width];
            uint16_t& d = reinterpret_cast<uint16_t*>(surface.pixels + size_t(y) * size_t(surface.pitch))[x];
            int32_t out = 0;
            for (int32_t m : masks) {
                const int32_t add = (((s & m) * a + (m >> 1)) >> 8) & m;
                // Capping at the mask stops a bright channel from carrying into its neighbour:
                // blue 10 plus 30 becomes 31, not 40.
                out |= std::min((d & m) + add, m);
            }
            d = uint16_t(out);
        });
        screen->UnlockImage(texture->handle);
    }
    screen->Unlock();
    return 1;
}
