#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/ZQSingleton.h"

class ZQFile;

// The engine's view of sound output: sounds are loaded once and played through
// voices, each of which has its own position, loop flag, volume, pan and pitch,
// so one sound can play several times at once. Volumes are linear levels in
// [0.1, 1] (0.1 is silent); pan runs from -1 (left) to 1 (right).
class ZQSoundManager {
public:
    virtual ~ZQSoundManager() = default;

    // The program's sound manager, published by the application main.
    static ZQSoundManager* GetSingleton() { return ZQSingleton<ZQSoundManager>::Get(); }

    // Opens the output device; false when already open or when there is none,
    // in which case every other operation does nothing.
    virtual bool Init(uint32_t unused) = 0;
    // Once per frame: steps fades and forgets voices that have finished.
    virtual void Update(float elapsedMs) = 0;

    // The global switches; they reach playing voices at the next Update.
    // Any thread may set and read them (the options scene, the loader).
    virtual void SetEnabled(bool enabled);
    virtual void SetSwapStereo(bool swap);
    // Clamped to [0.01, 1].
    virtual void SetMasterVolume(float volume);

    // Reads a RIFF WAVE PCM sound; on success writes a new id, never reused.
    virtual bool LoadSound(ZQFile* file, int32_t* soundId) = 0;
    // Forgets the sound and every voice still playing it.
    virtual void UnloadSound(int32_t soundId) = 0;

    // A new voice starts paused at the beginning with volume 1; on success its
    // id (never reused) is written to voiceId, else voiceId is left alone.
    virtual void CreateVoice(int32_t soundId, int32_t* voiceId, bool loop) = 0;
    virtual void SetVoiceVolume(int32_t voiceId, float volume) = 0;
    virtual void SetVoicePan(int32_t voiceId, float pan) = 0;
    // Plays at the sound's own rate times factor.
    virtual void SetVoiceFrequency(int32_t voiceId, float factor) = 0;
    virtual void DestroyVoice(int32_t voiceId) = 0;
    virtual void DestroyAllVoices() = 0;
    virtual void PlayVoice(int32_t voiceId) = 0;
    virtual void PauseVoice(int32_t voiceId) = 0;
    // Linear fades over the given time; a fade-out releases the voice when it
    // reaches silence. A time of 0 jumps straight to the end.
    virtual void FadeInVoice(int32_t voiceId, float ms) = 0;
    virtual void FadeOutVoice(int32_t voiceId, float ms) = 0;
    virtual void FadeOutAllVoices(float ms) = 0;
    // False for an unknown id, a paused voice and a one-shot voice that ended.
    virtual bool IsVoicePlaying(int32_t voiceId) = 0;

    bool IsEnabled() const { return !disabled; }
    bool IsStereoSwapped() const { return swapStereo; }
    float GetMasterVolume() const { return masterVolume; }

protected:
    // The factor every voice's level is multiplied by: 0 while disabled.
    float LevelScale() const { return disabled ? 0.0f : masterVolume.load(); }

    std::atomic<bool> disabled{false};
    std::atomic<bool> swapStereo{false};
    std::atomic<float> masterVolume{1.0f};
};
