#include "engine/sound/ZQSoundLevels.h"

#include <algorithm>
#include <cmath>

namespace ZQSoundLevels {

namespace {

// Clamps to [lo, hi] and sends NaN to lo, so no conversion below sees it.
float Limit(float x, float lo, float hi) { return x >= lo ? std::min(x, hi) : lo; }

// In single precision, as the levels are given: log10 of 0.1f is then exactly
// -1 and the floor lands on -10000 rather than -9999.
int32_t Hundredths(float c)
{
    return static_cast<int32_t>(std::trunc(10000.0f * std::log10(Limit(c, 0.1f, 1.0f))));
}

} // namespace

int32_t VolumeToHundredths(float level) { return Hundredths(level); }

int32_t PanToHundredths(float pan)
{
    // 1.1 * 0.909 is just below 1, so the centre truncates to 0 and the
    // ends reach the floor.
    if (pan < 0.0f)
        return Hundredths((pan + 1.0f + 0.1f) * 0.909f);
    return -Hundredths((1.0f - pan + 0.1f) * 0.909f);
}

float HundredthsToGain(int32_t hundredths)
{
    if (hundredths <= kSilent)
        return 0.0f;
    if (hundredths >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

ChannelGains GainsFor(int32_t volume, int32_t pan)
{
    // Summed in 64 bits: both terms may be near the 32-bit edge in theory.
    const int64_t left = int64_t{volume} + std::min<int64_t>(0, -int64_t{pan});
    const int64_t right = int64_t{volume} + std::min<int64_t>(0, pan);
    auto gain = [](int64_t h) { return HundredthsToGain(static_cast<int32_t>(std::max<int64_t>(h, kSilent))); };
    return {gain(left), gain(right)};
}

} // namespace ZQSoundLevels
