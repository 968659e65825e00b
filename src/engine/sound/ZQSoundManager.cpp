#include "engine/sound/ZQSoundManager.h"

#include <algorithm>

void ZQSoundManager::SetEnabled(bool enabled) { disabled = !enabled; }

void ZQSoundManager::SetSwapStereo(bool swap) { swapStereo = swap; }

void ZQSoundManager::SetMasterVolume(float volume)
{
    // NaN compares false everywhere; treat it as the quietest setting.
    masterVolume = volume >= 0.01f ? std::min(volume, 1.0f) : 0.01f;
}
