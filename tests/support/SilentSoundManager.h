#pragma once
#include <cstdint>

#include "engine/sound/ZQSoundManager.h"

// A sound manager that plays nothing: every call is taken and does nothing,
// a sound never loads and no voice plays. The tests' own managers derive
// from it and override only what they record or answer.
class SilentSoundManager : public ZQSoundManager {
public:
    bool Init(uint32_t) override { return true; }
    void Update(float) override {}
    bool LoadSound(ZQFile*, int32_t*) override { return false; }
    void UnloadSound(int32_t) override {}
    void CreateVoice(int32_t, int32_t*, bool) override {}
    void SetVoiceVolume(int32_t, float) override {}
    void SetVoicePan(int32_t, float) override {}
    void SetVoiceFrequency(int32_t, float) override {}
    void DestroyVoice(int32_t) override {}
    void DestroyAllVoices() override {}
    void PlayVoice(int32_t) override {}
    void PauseVoice(int32_t) override {}
    void FadeInVoice(int32_t, float) override {}
    void FadeOutVoice(int32_t, float) override {}
    void FadeOutAllVoices(float) override {}
    bool IsVoicePlaying(int32_t) override { return false; }
};
