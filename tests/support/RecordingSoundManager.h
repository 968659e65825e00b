/*
 * Hands out sound and voice ids and logs each call on a voice as a text step, so a test can check
 * the order of plays, fades and destruction. The voice calls all go through Step, which also
 * updates the playing and destroyed flags. No time passes here: a fade changes the playing flag at
 * once.
 */
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/SilentSoundManager.h"

// A sound manager that plays nothing and keeps what was asked of it: each
// voice with its sound, loop flag and fades, and whether it still lives.
// Sound ids count up from 1 in load order.
class RecordingSoundManager : public SilentSoundManager {
public:
    struct Voice {
        int32_t sound = -1;
        bool loop = false;
        bool playing = false;
        bool destroyed = false;
        std::vector<std::string> steps;  // "play", "in 100", "out 100", "destroy"
    };

    // The file is not read, so loading succeeds whatever it holds.
    bool LoadSound(ZQFile*, int32_t* soundId) override
    {
        *soundId = nextSound++;
        return true;
    }
    void UnloadSound(int32_t soundId) override { unloaded.push_back(soundId); }
    void CreateVoice(int32_t soundId, int32_t* voiceId, bool loop) override
    {
        *voiceId = nextVoice++;
        Voice& voice = voices[*voiceId];
        voice = Voice{};
        voice.sound = soundId;
        voice.loop = loop;
    }
    void DestroyVoice(int32_t voiceId) override { Step(voiceId, "destroy", false, true); }
    void PlayVoice(int32_t voiceId) override { Step(voiceId, "play", true, false); }
    void FadeInVoice(int32_t voiceId, float ms) override
    {
        // The cast drops fractions: 99.9 is logged as "in 99".
        Step(voiceId, "in " + std::to_string(int(ms)), true, false);
    }
    void FadeOutVoice(int32_t voiceId, float ms) override
    {
        Step(voiceId, "out " + std::to_string(int(ms)), false, false);
    }
    void FadeOutAllVoices(float ms) override
    {
        // Voices that are not playing get the "out" step too; only destroyed ones are passed over.
        for (auto& [id, voice] : voices)
            if (!voice.destroyed)
                FadeOutVoice(id, ms);
    }
    bool IsVoicePlaying(int32_t voiceId) override
    {
        const auto found = voices.find(voiceId);
        return found != voices.end() && found->second.playing;
    }

    // The voices still playing.
    int32_t Playing() const
    {
        int32_t n = 0;
        for (const auto& [id, voice] : voices)
            n += voice.playing ? 1 : 0;
        return n;
    }

    std::map<int32_t, Voice> voices;
    std::vector<int32_t> unloaded;

private:
    void Step(int32_t voiceId, const std::string& what, bool playing, bool destroyed)
    {
        // An id that was never created is ignored and leaves no trace.
        const auto found = voices.find(voiceId);
        if (found == voices.end())
            return;
        found->second.steps.push_back(what);
        found->second.playing = playing;
        // Once set, destroyed stays set, whatever is called on the voice later.
        found->second.destroyed = found->second.destroyed || destroyed;
    }

    int32_t nextSound = 1;
    int32_t nextVoice = 1;
};
