#pragma once

#include <cstdint>

// Levels are kept in hundredths of a decibel, the unit the game's volume and
// pan rules are written in, and turned into amplitude gains only for mixing.
namespace ZQSoundLevels {

// Attenuation at and below which a voice is silent.
inline constexpr int32_t kSilent = -10000;

// Attenuation of a linear level x: 10000 * log10(max(x, 0.1)), truncated toward
// 0. So 1 gives 0 (full) and 0.1 or less gives -10000 (silent).
int32_t VolumeToHundredths(float level);

// Pan of a position from -1 (full left, -10000) through 0 (centre, 0) to
// 1 (full right, 10000). Negative pans attenuate the right channel, positive
// ones the left.
int32_t PanToHundredths(float pan);

// Amplitude gain of an attenuation in hundredths of a decibel (10^(h/2000));
// 0 at kSilent and below, 1 at 0 and above.
float HundredthsToGain(int32_t hundredths);

struct ChannelGains {
    float left;
    float right;
};

// Gains of each output channel for a voice attenuation and a pan, both in
// hundredths of a decibel: the pan attenuates the far channel on top of the volume.
ChannelGains GainsFor(int32_t volume, int32_t pan);

} // namespace ZQSoundLevels
