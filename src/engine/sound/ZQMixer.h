#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/sound/ZQWaveLoader.h"

// What a voice looks like from outside, for callers that need more than
// whether it plays.
struct ZQVoiceInfo {
    int32_t soundId = -1;
    bool loop = false;
    bool paused = true;   // the owner's flag: a voice that is neither paused nor playing has ended
    bool playing = false; // the output is reading it
    float volume = 1.0f;  // linear level in [0, 1]
    float fadeSpeed = 0.0f; // level change per millisecond
    int32_t attenuation = 0; // hundredths of a decibel, 0 full, -10000 silent
    int32_t pan = 0;         // hundredths of a decibel, -10000 left .. 10000 right
    uint32_t frequency = 0;  // frames of the sound played per second
};

// The engine's software mixer: owns the loaded sounds and the voices that play
// them, and renders their sum as interleaved signed 16-bit stereo at a fixed
// output rate. It knows nothing of any audio device: Mix is called by whatever
// drives the output (the device's thread, a test, a benchmark).
//
// Every operation takes one lock, held only for bookkeeping; Mix holds it while
// it renders and neither allocates nor frees under it, so the game thread, a
// loader thread and the output thread can share one mixer.
class ZQMixer {
public:
    explicit ZQMixer(uint32_t outputRate);
    ~ZQMixer();

    ZQMixer(const ZQMixer&) = delete;
    ZQMixer& operator=(const ZQMixer&) = delete;

    uint32_t OutputRate() const { return outputRate; }

    // Takes the sound over; false (and no id) when the ids have run out.
    bool AddSound(ZQSoundData&& sound, int32_t* soundId);
    // Removes the sound and every voice of it.
    void RemoveSound(int32_t soundId);

    // A new voice of the sound, paused at its start with level 1 and the
    // sound's own rate; false for an unknown sound.
    bool CreateVoice(int32_t soundId, bool loop, int32_t* voiceId);
    void DestroyVoice(int32_t voiceId);
    void DestroyAllVoices();

    // Resumes from where the voice was last paused (its start when never).
    void PlayVoice(int32_t voiceId);
    void PauseVoice(int32_t voiceId);
    // Keeps the level within [0.1, 1]; the voice is heard at level times scale.
    void SetVoiceVolume(int32_t voiceId, float level, float scale);
    void SetVoicePan(int32_t voiceId, float pan);
    // The sound's own rate times factor; a rate outside what sounds may have is refused.
    void SetVoiceFrequency(int32_t voiceId, float factor);
    // Start a linear fade to full level, or to 0 (which releases the voice at
    // the next Update), over ms; both play the voice from where it stands.
    void FadeInVoice(int32_t voiceId, float ms);
    void FadeOutVoice(int32_t voiceId, float ms);
    void FadeOutAllVoices(float ms);
    bool IsVoicePlaying(int32_t voiceId) const;
    std::optional<ZQVoiceInfo> DescribeVoice(int32_t voiceId) const;

    // Steps the fades by ms and applies level times scale to each voice;
    // releases voices whose fade-out is done and one-shot voices that ended.
    void Update(float ms, float scale);

    // Renders frames stereo frames into out (2 * frames samples), advancing
    // every playing voice.
    void Mix(int16_t* out, size_t frames);

    size_t SoundCount() const;
    size_t VoiceCount() const;

private:
    struct Voice {
        int32_t soundId;
        const ZQSoundData* sound;
        bool loop;
        bool paused = true;
        bool playing = false;
        double position = 0.0;  // in frames of the sound
        double savedPosition = 0.0;
        uint32_t frequency;
        float volume = 1.0f;
        float fadeSpeed = 0.0f;
        // Time until the fade lands on its end: summing per-frame steps alone
        // would leave a residue and end a frame late or early.
        float fadeLeftMs = 0.0f;
        int32_t attenuation = 0;
        int32_t pan = 0;
    };

    // Frames rendered per pass through the voices: bounds the scratch buffer.
    static constexpr size_t kChunkFrames = 256;

    Voice* Find(int32_t voiceId);
    const Voice* Find(int32_t voiceId) const;
    static void StartFade(Voice& voice, float target, float ms);
    static void StepFade(Voice& voice, float ms);
    void MixVoice(Voice& voice, float* acc, size_t frames) const;

    const uint32_t outputRate;
    mutable std::mutex mutex;
    std::map<int32_t, std::unique_ptr<const ZQSoundData>> sounds;
    std::map<int32_t, Voice> voices;
    int32_t nextSoundId = 0;
    int32_t nextVoiceId = 0;
    std::array<float, 2 * kChunkFrames> scratch{};
};
