/*
 * Plays sounds by joining a mixer to an SDL audio device. Once Init has opened the device, SDL's
 * audio thread pulls mixed frames through FillAudio, while the other methods pass requests to the
 * same mixer. Until then those requests are dropped. Calls that create, start or retune a voice go
 * through Audible and are also dropped while sound is disabled; loading, volume, stopping and
 * clean-up go through Live, so existing voices can still be wound down.
 */
#include "engine/platform/ZQSDLSoundManager.h"

#include <SDL.h>

#include "engine/core/ZQLog.h"
#include "engine/sound/ZQWaveLoader.h"

ZQSDLSoundManager::ZQSDLSoundManager() : mixer(std::make_unique<ZQMixer>(kOutputRate)) {}

ZQSDLSoundManager::~ZQSDLSoundManager()
{
    // A failed Init has already released the subsystem itself, so there is nothing to undo.
    if (!initialised)
        return;
    // Closing waits for the audio thread, so the mixer outlives its last callback.
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void ZQSDLSoundManager::FillAudio(void* userdata, uint8_t* stream, int len)
{
    // SDL gives the length in bytes, and a stereo frame of 16-bit samples takes four: 4096 bytes
    // are 1024 frames.
    const size_t frames = static_cast<size_t>(len) / (kOutputChannels * sizeof(int16_t));
    static_cast<ZQMixer*>(userdata)->Mix(reinterpret_cast<int16_t*>(stream), frames);
}

bool ZQSDLSoundManager::Init(uint32_t)
{
    // A repeated call reports false but leaves the open device playing. After a failure Init may
    // be tried again.
    if (initialised)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogMessage("No sound: %s", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = kCallbackFrames;
    want.callback = FillAudio;
    want.userdata = mixer.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts the mix to whatever the device takes.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        LogMessage("No sound: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    initialised = true;
    // SDL opens devices paused, so the callback starts pulling sound only from here.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void ZQSDLSoundManager::Update(float elapsedMs)
{
    if (ZQMixer* m = Live())
        m->Update(elapsedMs, LevelScale());
}

bool ZQSDLSoundManager::LoadSound(ZQFile* file, int32_t* soundId)
{
    // Live rather than Audible, so sounds loaded while sound is disabled are there when it is
    // enabled.
    ZQMixer* m = Live();
    if (!m || !file || !soundId)
        return false;
    // Parsed before the mixer is touched: the file work stays off its lock.
    ZQSoundData sound;
    // The loader returns the reason for a refusal, or null when the sound was read.
    if (const char* refused = ZQLoadWave(*file, sound)) {
        LogMessage("Sound refused: %s", refused);
        return false;
    }
    return m->AddSound(std::move(sound), soundId);
}

void ZQSDLSoundManager::UnloadSound(int32_t soundId)
{
    if (ZQMixer* m = Live())
        m->RemoveSound(soundId);
}

void ZQSDLSoundManager::CreateVoice(int32_t soundId, int32_t* voiceId, bool loop)
{
    // When the request is dropped voiceId is left unwritten, so the caller should set it
    // beforehand.
    if (ZQMixer* m = Audible(); m && voiceId)
        m->CreateVoice(soundId, loop, voiceId);
}

void ZQSDLSoundManager::SetVoiceVolume(int32_t voiceId, float volume)
{
    if (ZQMixer* m = Live())
        m->SetVoiceVolume(voiceId, volume, LevelScale());
}

void ZQSDLSoundManager::SetVoicePan(int32_t voiceId, float pan)
{
    // Swapping the speakers mirrors the pan around the centre: 0.5 becomes -0.5 and 0 stays put.
    if (ZQMixer* m = Audible())
        m->SetVoicePan(voiceId, swapStereo ? -pan : pan);
}

void ZQSDLSoundManager::SetVoiceFrequency(int32_t voiceId, float factor)
{
    if (ZQMixer* m = Audible())
        m->SetVoiceFrequency(voiceId, factor);
}

void ZQSDLSoundManager::DestroyVoice(int32_t voiceId)
{
    if (ZQMixer* m = Live())
        m->DestroyVoice(voiceId);
}

void ZQSDLSoundManager::DestroyAllVoices()
{
    if (ZQMixer* m = Live())
        m->DestroyAllVoices();
}

void ZQSDLSoundManager::PlayVoice(int32_t voiceId)
{
    if (ZQMixer* m = Audible())
        m->PlayVoice(voiceId);
}

void ZQSDLSoundManager::PauseVoice(int32_t voiceId)
{
    if (ZQMixer* m = Live())
        m->PauseVoice(voiceId);
}

void ZQSDLSoundManager::FadeInVoice(int32_t voiceId, float ms)
{
    if (ZQMixer* m = Audible())
        m->FadeInVoice(voiceId, ms);
}

void ZQSDLSoundManager::FadeOutVoice(int32_t voiceId, float ms)
{
    if (ZQMixer* m = Live())
        m->FadeOutVoice(voiceId, ms);
}

void ZQSDLSoundManager::FadeOutAllVoices(float ms)
{
    if (ZQMixer* m = Live())
        m->FadeOutAllVoices(ms);
}

bool ZQSDLSoundManager::IsVoicePlaying(int32_t voiceId)
{
    ZQMixer* m = Live();
    // Without an open device no voice counts as playing.
    return m && m->IsVoicePlaying(voiceId);
}
