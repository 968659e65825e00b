#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/sound/ZQMixer.h"
#include "engine/sound/ZQSoundManager.h"

// The sound manager over an SDL2 audio device, with the engine's own mixer
// doing the work a sound card's buffers would: SDL's audio thread pulls the
// mix, the game thread (and the loader thread, for loads) drive the voices.
// Without an audio device Init fails, everything stays silent and the game
// goes on. SDL audio needs no window, so unlike a desktop sound API it never
// asks for one.
//
// The mixer exists from construction on and is never replaced, so the
// loader thread may load sounds through it without a lock of ours; Init
// only opens the device (the program calls it before the loader starts).
class ZQSDLSoundManager : public ZQSoundManager {
public:
    // The output the mixer renders; SDL converts it to what the device wants.
    static constexpr int kOutputRate = 44100;
    static constexpr int kOutputChannels = 2;
    // Frames per device callback: about 23 ms at the output rate.
    static constexpr int kCallbackFrames = 1024;

    ZQSDLSoundManager();
    ~ZQSDLSoundManager() override;

    ZQSDLSoundManager(const ZQSDLSoundManager&) = delete;
    ZQSDLSoundManager& operator=(const ZQSDLSoundManager&) = delete;

    bool Init(uint32_t unused) override;
    void Update(float elapsedMs) override;

    bool LoadSound(ZQFile* file, int32_t* soundId) override;
    void UnloadSound(int32_t soundId) override;

    void CreateVoice(int32_t soundId, int32_t* voiceId, bool loop) override;
    void SetVoiceVolume(int32_t voiceId, float volume) override;
    void SetVoicePan(int32_t voiceId, float pan) override;
    void SetVoiceFrequency(int32_t voiceId, float factor) override;
    void DestroyVoice(int32_t voiceId) override;
    void DestroyAllVoices() override;
    void PlayVoice(int32_t voiceId) override;
    void PauseVoice(int32_t voiceId) override;
    void FadeInVoice(int32_t voiceId, float ms) override;
    void FadeOutVoice(int32_t voiceId, float ms) override;
    void FadeOutAllVoices(float ms) override;
    bool IsVoicePlaying(int32_t voiceId) override;

    bool IsInitialised() const { return initialised; }
    // Null until Init succeeded; for looking at voices in detail.
    const ZQMixer* GetMixer() const { return Live(); }

private:
    static void FillAudio(void* userdata, uint8_t* stream, int len);
    // The mixer once the device plays it, else null.
    ZQMixer* Live() const { return initialised ? mixer.get() : nullptr; }
    // The same, but only for operations that also wait while sound is disabled.
    ZQMixer* Audible() const { return disabled ? nullptr : Live(); }

    const std::unique_ptr<ZQMixer> mixer;
    std::atomic<bool> initialised{false};
    uint32_t device = 0;  // the SDL audio device
};
