#include "engine/platform/ZQSoundManager.h"

#include <algorithm>
#include <atomic>

namespace {
// Loader threads load sounds through the cache while the main thread plays.
std::atomic<ZQSoundManager*> singleton{nullptr};
}  // namespace

ZQSoundManager* ZQSoundManager::GetSingleton() { return singleton; }

void ZQSoundManager::SetSingleton(ZQSoundManager* manager) { singleton = manager; }

void ZQSoundManager::SetEnabled(bool enabled) { disabled = !enabled; }

void ZQSoundManager::SetSwapStereo(bool swap) { swapStereo = swap; }

void ZQSoundManager::SetMasterVolume(float volume)
{
    // NaN compares false everywhere; treat it as the quietest setting.
    masterVolume = volume >= 0.01f ? std::min(volume, 1.0f) : 0.01f;
}
