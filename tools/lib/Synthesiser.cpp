/*
 * Renders tones and noise bursts frame by frame into float buffers, each frame being amplitude
 * times envelope level times a source value. Tones take the source from an oscillator driven by a
 * running phase, bursts from a low-passed random generator whose state lives in the object. The
 * static helpers then layer such buffers and scale the result; mixing does not clip, so sums can
 * pass 1 until they are normalised.
 */
#include "Synthesiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

float Ramp(float t, float length) { return length > 0.0f ? std::clamp(t / length, 0.0f, 1.0f) : 1.0f; }

// Exponential sweep, so a rise of an octave sounds the same at any pitch.
float SweepAt(float from, float to, float x)
{
    // The power form needs both ends above zero, so other sweeps run linearly. From 100 to 400,
    // the midpoint is 200 by ratio but 250 linearly.
    if (from <= 0.0f || to <= 0.0f)
        return from + (to - from) * x;
    return from * std::pow(to / from, x);
}

float Oscillator(Waveform w, double phase)
{
    const double p = phase - std::floor(phase); // 0..1
    switch (w) {
    case Waveform::Sine:
        return static_cast<float>(std::sin(2.0 * std::numbers::pi * p));
    case Waveform::Square:
        return p < 0.5 ? 1.0f : -1.0f;
    case Waveform::Triangle:
        return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case Waveform::Sawtooth:
        return static_cast<float>(2.0 * p - 1.0);
    }
    return 0.0f;
}

} // namespace

float Envelope::LevelAt(float t, float durationMs) const
{
    float level = sustain;
    if (t < attackMs)
        level = Ramp(t, attackMs);
    else if (t < attackMs + decayMs)
        level = 1.0f - (1.0f - sustain) * Ramp(t - attackMs, decayMs);
    // Release multiplies whatever stage is active, so a sound shorter than its attack still fades
    // out. With attack 5, release 20 and duration 10, t = 4 gives 0.8 * 0.3 = 0.24.
    return level * Ramp(durationMs - t, releaseMs);
}

// A zero state would stay zero through every xorshift step, so seed 0 becomes 1. A rate of at
// least 1 keeps the divisions by it finite.
Synthesiser::Synthesiser(uint32_t rate, uint32_t noiseSeed)
    : sampleRate(std::max<uint32_t>(rate, 1)), noiseState(noiseSeed ? noiseSeed : 1)
{
}

size_t Synthesiser::FramesFor(float ms) const
{
    return ms > 0.0f ? static_cast<size_t>(std::lround(double{ms} * sampleRate / 1000.0)) : 0;
}

std::vector<float> Synthesiser::Render(const Tone& tone) const
{
    std::vector<float> out(FramesFor(tone.durationMs));
    const float msPerFrame = 1000.0f / sampleRate;
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = i * msPerFrame;
        const float x = out.size() > 1 ? float(i) / float(out.size() - 1) : 0.0f;
        out[i] = tone.amplitude * tone.envelope.LevelAt(t, tone.durationMs) * Oscillator(tone.waveform, phase);
        // Phase counts cycles and is summed frame by frame, so the wave stays continuous while the
        // pitch moves.
        phase += SweepAt(tone.startHz, tone.endHz, x) / sampleRate;
    }
    return out;
}

float Synthesiser::NextNoise()
{
    // xorshift32: cheap, and the same on every machine.
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return static_cast<float>(noiseState / 2147483648.0 - 1.0);
}

// Advances the shared noise state, so a second identical burst gets different noise and the order
// of calls affects the result.
std::vector<float> Synthesiser::Render(const NoiseBurst& burst)
{
    std::vector<float> out(FramesFor(burst.durationMs));
    const float msPerFrame = 1000.0f / sampleRate;
    float filtered = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = i * msPerFrame;
        const float x = out.size() > 1 ? float(i) / float(out.size() - 1) : 0.0f;
        const float cutoff = SweepAt(burst.startCutoffHz, burst.endCutoffHz, x);
        // One-pole low-pass coefficient for this cut-off.
        const float a = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * cutoff / sampleRate);
        // Moves a fraction a of the way to the new noise value; a cut-off of 0 makes a zero and
        // the burst silent.
        filtered += a * (NextNoise() - filtered);
        out[i] = burst.amplitude * burst.envelope.LevelAt(t, burst.durationMs) * filtered;
    }
    return out;
}

// The span must not view into itself, because growing the vector can move its storage.
void Synthesiser::MixInto(std::vector<float>& into, std::span<const float> add, size_t offset, float gain)
{
    if (into.size() < offset + add.size())
        into.resize(offset + add.size(), 0.0f);
    for (size_t i = 0; i < add.size(); ++i)
        into[offset + i] += gain * add[i];
}

void Synthesiser::Normalise(std::vector<float>& samples, float peak)
{
    float loudest = 0.0f;
    for (float s : samples)
        loudest = std::max(loudest, std::fabs(s));
    if (loudest == 0.0f)
        return;
    for (float& s : samples)
        s *= peak / loudest;
}
