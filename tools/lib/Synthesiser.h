#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A small synthesiser for the game's sound effects: tones with a pitch sweep,
// filtered noise bursts and envelopes, rendered as mono samples in [-1, 1].

enum class Waveform { Sine, Square, Triangle, Sawtooth };

// Attack, decay and sustain from the start, release before the end; times in ms.
struct Envelope {
    float attackMs = 5.0f;
    float decayMs = 0.0f;
    float sustain = 1.0f; // level after the decay, 0..1
    float releaseMs = 20.0f;

    // The level at t ms into a sound lasting durationMs.
    float LevelAt(float t, float durationMs) const;
};

struct Tone {
    Waveform waveform = Waveform::Sine;
    float startHz = 440.0f;
    float endHz = 440.0f; // swept exponentially from startHz
    float durationMs = 200.0f;
    float amplitude = 0.8f;
    Envelope envelope;
};

struct NoiseBurst {
    float durationMs = 200.0f;
    // A one-pole low-pass whose cut-off sweeps: high for a hiss, low for a rumble.
    float startCutoffHz = 8000.0f;
    float endCutoffHz = 8000.0f;
    float amplitude = 0.8f;
    Envelope envelope;
};

class Synthesiser {
public:
    // Noise comes from a generator of its own, so a seed always gives the same sound.
    explicit Synthesiser(uint32_t sampleRate, uint32_t noiseSeed = 1);

    uint32_t SampleRate() const { return sampleRate; }
    size_t FramesFor(float ms) const;

    std::vector<float> Render(const Tone& tone) const;
    std::vector<float> Render(const NoiseBurst& burst);

    // Adds gain * add into into from frame offset on, growing into as needed.
    static void MixInto(std::vector<float>& into, std::span<const float> add, size_t offset, float gain = 1.0f);
    // Scales so the loudest sample has magnitude peak (silence stays silent).
    static void Normalise(std::vector<float>& samples, float peak);

private:
    float NextNoise();

    uint32_t sampleRate;
    uint32_t noiseState;
};
