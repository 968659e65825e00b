#include "engine/sound/ZQMixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/sound/ZQSoundLevels.h"

namespace {

// Hands out the next id, or refuses once the counter would wrap: ids are never reused.
bool TakeId(int32_t& next, int32_t* id)
{
    if (next == std::numeric_limits<int32_t>::max())
        return false;
    *id = next++;
    return true;
}

int16_t ToSample(float x)
{
    return static_cast<int16_t>(std::lrint(std::clamp(x, -32768.0f, 32767.0f)));
}

// The mix as samples, eight at a time where SSE2 is there: clamped, then
// rounded to nearest-even by the processor's conversion (lrint's rounding in
// the default mode), then packed; the packing's saturation never acts on a
// clamped value, so every sample is what ToSample gives.
void ToSamples(const float* in, int16_t* out, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i), lo), hi);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i + 4), lo), hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
#endif
    for (; i < n; ++i)
        out[i] = ToSample(in[i]);
}

// Frames whose sample and the one after it both lie inside the sound, from
// pos on: no wrap test and no end test per frame. Positions add up step by
// step exactly as in the general loop, so the mix is the same.
template <size_t kChannels>
double MixRun(const int16_t* s, double pos, double step, float leftGain, float rightGain, float* acc, size_t frames)
{
    constexpr size_t right = kChannels - 1; // a mono frame feeds both sides
    for (size_t i = 0; i < frames; ++i) {
        const size_t i0 = static_cast<size_t>(pos);
        const float frac = static_cast<float>(pos - double(i0));
        const int16_t* at = s + i0 * kChannels;
        const float l0 = at[0], l1 = at[kChannels];
        const float r0 = at[right], r1 = at[kChannels + right];
        acc[2 * i] += (l0 + (l1 - l0) * frac) * leftGain;
        acc[2 * i + 1] += (r0 + (r1 - r0) * frac) * rightGain;
        pos += step;
    }
    return pos;
}

} // namespace

ZQMixer::ZQMixer(uint32_t rate) : outputRate(std::max<uint32_t>(rate, 1)) {}

ZQMixer::~ZQMixer() = default;

bool ZQMixer::AddSound(ZQSoundData&& sound, int32_t* soundId)
{
    auto owned = std::make_unique<const ZQSoundData>(std::move(sound));
    std::lock_guard lock(mutex);
    int32_t id;
    if (!TakeId(nextSoundId, &id))
        return false;
    sounds.emplace(id, std::move(owned));
    *soundId = id;
    return true;
}

void ZQMixer::RemoveSound(int32_t soundId)
{
    // Declared before the lock so the samples are freed after it is released.
    decltype(sounds)::node_type doomed;
    std::lock_guard lock(mutex);
    std::erase_if(voices, [soundId](const auto& entry) { return entry.second.soundId == soundId; });
    doomed = sounds.extract(soundId);
}

bool ZQMixer::CreateVoice(int32_t soundId, bool loop, int32_t* voiceId)
{
    std::lock_guard lock(mutex);
    const auto sound = sounds.find(soundId);
    int32_t id;
    if (sound == sounds.end() || !TakeId(nextVoiceId, &id))
        return false;
    const ZQSoundData* data = sound->second.get();
    voices.emplace(id, Voice{.soundId = soundId, .sound = data, .loop = loop, .frequency = data->sampleRate});
    *voiceId = id;
    return true;
}

void ZQMixer::DestroyVoice(int32_t voiceId)
{
    std::lock_guard lock(mutex);
    voices.erase(voiceId);
}

void ZQMixer::DestroyAllVoices()
{
    std::lock_guard lock(mutex);
    voices.clear();
}

ZQMixer::Voice* ZQMixer::Find(int32_t voiceId)
{
    const auto it = voices.find(voiceId);
    return it == voices.end() ? nullptr : &it->second;
}

const ZQMixer::Voice* ZQMixer::Find(int32_t voiceId) const
{
    const auto it = voices.find(voiceId);
    return it == voices.end() ? nullptr : &it->second;
}

void ZQMixer::PlayVoice(int32_t voiceId)
{
    std::lock_guard lock(mutex);
    if (Voice* v = Find(voiceId)) {
        v->position = v->savedPosition;
        v->playing = true;
        v->paused = false;
    }
}

void ZQMixer::PauseVoice(int32_t voiceId)
{
    std::lock_guard lock(mutex);
    if (Voice* v = Find(voiceId)) {
        v->savedPosition = v->position;
        v->playing = false;
        v->paused = true;
    }
}

void ZQMixer::SetVoiceVolume(int32_t voiceId, float level, float scale)
{
    std::lock_guard lock(mutex);
    if (Voice* v = Find(voiceId)) {
        v->volume = level >= 0.1f ? std::min(level, 1.0f) : 0.1f;
        v->attenuation = ZQSoundLevels::VolumeToHundredths(v->volume * scale);
        // A fade under way goes on at its speed from the new level, so the
        // time left to its end changes with it.
        if (v->fadeSpeed != 0.0f)
            v->fadeLeftMs = ((v->fadeSpeed > 0.0f ? 1.0f : 0.0f) - v->volume) / v->fadeSpeed;
    }
}

void ZQMixer::SetVoicePan(int32_t voiceId, float pan)
{
    std::lock_guard lock(mutex);
    if (Voice* v = Find(voiceId))
        v->pan = ZQSoundLevels::PanToHundredths(pan);
}

void ZQMixer::SetVoiceFrequency(int32_t voiceId, float factor)
{
    std::lock_guard lock(mutex);
    Voice* v = Find(voiceId);
    if (!v)
        return;
    const double rate = std::trunc(static_cast<double>(v->sound->sampleRate) * factor);
    // Also keeps NaN and negative factors out of the unsigned conversion.
    if (rate >= kZQMinSampleRate && rate <= kZQMaxSampleRate)
        v->frequency = static_cast<uint32_t>(rate);
}

void ZQMixer::StartFade(Voice& voice, float target, float ms)
{
    voice.playing = true;
    voice.paused = false;
    if (ms > 0.0f) {
        voice.fadeSpeed = (target - voice.volume) / ms;
        voice.fadeLeftMs = ms;
        return;
    }
    // No time to fade over: land on the end at once (a fade-out is then
    // released by the next Update, and is silent until it is).
    voice.volume = target;
    voice.fadeSpeed = 0.0f;
    voice.fadeLeftMs = 0.0f;
    if (target <= 0.0f)
        voice.attenuation = ZQSoundLevels::kSilent;
}

void ZQMixer::FadeInVoice(int32_t voiceId, float ms)
{
    std::lock_guard lock(mutex);
    if (Voice* v = Find(voiceId))
        StartFade(*v, 1.0f, ms);
}

void ZQMixer::FadeOutVoice(int32_t voiceId, float ms)
{
    std::lock_guard lock(mutex);
    if (Voice* v = Find(voiceId))
        StartFade(*v, 0.0f, ms);
}

void ZQMixer::FadeOutAllVoices(float ms)
{
    std::lock_guard lock(mutex);
    for (auto& [id, voice] : voices)
        StartFade(voice, 0.0f, ms);
}

bool ZQMixer::IsVoicePlaying(int32_t voiceId) const
{
    std::lock_guard lock(mutex);
    const Voice* v = Find(voiceId);
    return v && v->playing;
}

std::optional<ZQVoiceInfo> ZQMixer::DescribeVoice(int32_t voiceId) const
{
    std::lock_guard lock(mutex);
    const Voice* v = Find(voiceId);
    if (!v)
        return std::nullopt;
    return ZQVoiceInfo{.soundId = v->soundId,
                       .loop = v->loop,
                       .paused = v->paused,
                       .playing = v->playing,
                       .volume = v->volume,
                       .fadeSpeed = v->fadeSpeed,
                       .attenuation = v->attenuation,
                       .pan = v->pan,
                       .frequency = v->frequency};
}

void ZQMixer::StepFade(Voice& v, float ms)
{
    if (v.fadeSpeed == 0.0f)
        return;
    if (ms >= v.fadeLeftMs) {
        // Lands exactly on the end the fade was heading for.
        v.volume = v.fadeSpeed > 0.0f ? 1.0f : 0.0f;
        v.fadeSpeed = 0.0f;
        v.fadeLeftMs = 0.0f;
        return;
    }
    v.volume += v.fadeSpeed * ms;
    v.fadeLeftMs -= ms;
    if (v.volume > 1.0f) {
        v.volume = 1.0f;
        v.fadeSpeed = 0.0f;
        v.fadeLeftMs = 0.0f;
    }
}

void ZQMixer::Update(float ms, float scale)
{
    std::lock_guard lock(mutex);
    for (auto it = voices.begin(); it != voices.end();) {
        Voice& v = it->second;
        // Neither paused nor playing: a one-shot that ran to its end.
        bool release = !v.paused && !v.playing;
        if (!release) {
            StepFade(v, ms);
            release = v.volume <= 0.0f; // a finished fade-out
            v.attenuation = ZQSoundLevels::VolumeToHundredths(v.volume * scale);
        }
        it = release ? voices.erase(it) : std::next(it);
    }
}

void ZQMixer::MixVoice(Voice& v, float* acc, size_t frames) const
{
    const ZQSoundData& sound = *v.sound;
    const size_t count = sound.FrameCount();
    if (count == 0) {
        v.playing = false;
        return;
    }
    const size_t channels = sound.channels;
    const size_t right = channels - 1; // a mono frame feeds both sides
    const int16_t* s = sound.samples.data();
    const double step = static_cast<double>(v.frequency) / outputRate;
    const auto [leftGain, rightGain] = ZQSoundLevels::GainsFor(v.attenuation, v.pan);
    double pos = v.position;

    for (size_t i = 0; i < frames;) {
        if (pos >= count) {
            if (!v.loop)
                break;
            pos = std::fmod(pos, double(count));
        }
        // Two frames short of the last sample, so that the sums' rounding
        // can never carry a position past it.
        const double room = (double(count - 1) - pos) / step - 2.0;
        if (room >= 1.0 && channels <= 2) {
            const size_t run = std::min(frames - i, static_cast<size_t>(room));
            pos = channels == 1 ? MixRun<1>(s, pos, step, leftGain, rightGain, acc + 2 * i, run)
                                : MixRun<2>(s, pos, step, leftGain, rightGain, acc + 2 * i, run);
            i += run;
            continue;
        }
        const size_t i0 = static_cast<size_t>(pos);
        const size_t i1 = i0 + 1 < count ? i0 + 1 : (v.loop ? 0 : i0);
        const float frac = static_cast<float>(pos - double(i0));
        const float l0 = s[i0 * channels], l1 = s[i1 * channels];
        const float r0 = s[i0 * channels + right], r1 = s[i1 * channels + right];
        acc[2 * i] += (l0 + (l1 - l0) * frac) * leftGain;
        acc[2 * i + 1] += (r0 + (r1 - r0) * frac) * rightGain;
        pos += step;
        ++i;
    }

    if (!v.loop && pos >= count) {
        // Like a hardware buffer that stopped at its end: a later play starts over.
        v.playing = false;
        pos = 0.0;
    }
    v.position = pos;
}

void ZQMixer::Mix(int16_t* out, size_t frames)
{
    std::lock_guard lock(mutex);
    while (frames > 0) {
        const size_t n = std::min(frames, kChunkFrames);
        std::fill_n(scratch.begin(), 2 * n, 0.0f);
        for (auto& [id, voice] : voices) {
            if (voice.playing)
                MixVoice(voice, scratch.data(), n);
        }
        ToSamples(scratch.data(), out, 2 * n);
        out += 2 * n;
        frames -= n;
    }
}

size_t ZQMixer::SoundCount() const
{
    std::lock_guard lock(mutex);
    return sounds.size();
}

size_t ZQMixer::VoiceCount() const
{
    std::lock_guard lock(mutex);
    return voices.size();
}
