// The cost of one second of game sound: 16 looping voices mixed into 44.1 kHz
// stereo, pulled in blocks the size the audio device asks for. The SDL2 run
// sums 16 ready-made streams of the same length with SDL_MixAudioFormat,
// which neither resamples nor pans: a floor for the summing part alone.
#include "engine/sound/ZQMixer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t kOutputRate = 44100;
constexpr size_t kBlockFrames = 1024;
constexpr int kVoices = 16;

ZQSoundData Tone(uint16_t channels, uint32_t rate, double hz)
{
    ZQSoundData s;
    s.channels = channels;
    s.sampleRate = rate;
    s.bitsPerSample = 16;
    const size_t frames = rate / 2; // half a second, so voices wrap while measured
    s.samples.resize(frames * channels);
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = static_cast<int16_t>(6000 * std::sin(2 * std::numbers::pi * hz * double(i / channels) / rate));
    return s;
}

void Mix16Voices_kolvane(benchmark::State& state)
{
    ZQMixer mixer(kOutputRate);
    // The game's mix: mono effects at 22.05 kHz and a few stereo ones at the
    // output rate, at different pitches, pans and volumes.
    for (int i = 0; i < kVoices; ++i) {
        int32_t sound = -1, voice = -1;
        const bool stereo = i % 4 == 0;
        mixer.AddSound(Tone(stereo ? 2 : 1, stereo ? 44100 : 22050, 220.0 + 40 * i), &sound);
        mixer.CreateVoice(sound, true, &voice);
        mixer.SetVoiceFrequency(voice, 0.8f + 0.05f * i);
        mixer.SetVoicePan(voice, -1.0f + 2.0f * i / (kVoices - 1));
        mixer.SetVoiceVolume(voice, 0.5f + 0.03f * i, 1.0f);
        mixer.PlayVoice(voice);
    }
    std::vector<int16_t> block(2 * kBlockFrames);
    for (auto _ : state) {
        for (size_t done = 0; done < kOutputRate; done += kBlockFrames) {
            mixer.Mix(block.data(), kBlockFrames);
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kOutputRate);
}

void Mix16Voices_SDL2(benchmark::State& state)
{
    // Streams already at the output rate and in the output format.
    std::vector<std::vector<int16_t>> streams;
    for (int i = 0; i < kVoices; ++i) {
        const ZQSoundData s = Tone(1, kOutputRate, 220.0 + 40 * i);
        std::vector<int16_t> stereo(2 * s.samples.size());
        for (size_t f = 0; f < s.samples.size(); ++f)
            stereo[2 * f] = stereo[2 * f + 1] = s.samples[f];
        streams.push_back(std::move(stereo));
    }
    std::vector<int16_t> block(2 * kBlockFrames);
    const size_t streamFrames = streams[0].size() / 2;
    const Uint32 blockBytes = static_cast<Uint32>(block.size() * sizeof(int16_t));
    for (auto _ : state) {
        for (size_t done = 0; done < kOutputRate; done += kBlockFrames) {
            std::memset(block.data(), 0, blockBytes);
            const size_t at = done % (streamFrames - kBlockFrames);
            for (int i = 0; i < kVoices; ++i) {
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(block.data()),
                                   reinterpret_cast<const Uint8*>(streams[i].data() + 2 * at), AUDIO_S16SYS,
                                   blockBytes, SDL_MIX_MAXVOLUME * 3 / 4);
            }
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kOutputRate);
}

} // namespace

BENCHMARK(Mix16Voices_kolvane)->Name("Mix16Voices/kolvane")->Unit(benchmark::kMillisecond);
BENCHMARK(Mix16Voices_SDL2)->Name("Mix16Voices/SDL2")->Unit(benchmark::kMillisecond);
