#pragma once
#include <cstdint>

struct ZQSoundEntry;

// Plays a new voice of the sound, panned by x across the screen; its voice
// id, or -1 (nothing played) without a sound.
int32_t PlaySoundEffect(ZQSoundEntry* sound, float x, float pitch, float volume, bool loop);
