/*
 * Checks rendered sound by measuring it, since exact samples would tie the tests to one
 * implementation. Cycles gives the pitch and Peak the loudness, and a flat envelope keeps the
 * level constant so that both can be read off directly. Noise is compared between seeds and
 * cut-offs, and the envelope, mixing and normalising are checked against values worked out by
 * hand.
 */
#include "Synthesiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Rising zero crossings: a tone's cycles.
int Cycles(const std::vector<float>& s, size_t from, size_t to)
{
    int n = 0;
    // Starts at 1 at the earliest, as each sample is compared with the one before. A tone that
    // begins at 0 has no negative sample ahead of it, so its first cycle goes uncounted; hence the
    // tolerance of 1 in the tests.
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        n += s[i - 1] < 0.0f && s[i] >= 0.0f;
    return n;
}

float Peak(const std::vector<float>& s)
{
    // Starting from 0 makes an empty or silent track give 0.
    float p = 0.0f;
    for (float x : s)
        p = std::max(p, std::fabs(x));
    return p;
}

Envelope Flat() { return Envelope{.attackMs = 0.0f, .decayMs = 0.0f, .sustain = 1.0f, .releaseMs = 0.0f}; }

} // namespace

TEST(Synthesiser, EnvelopeShapesTheLevel)
{
    const Envelope e{.attackMs = 10.0f, .decayMs = 10.0f, .sustain = 0.5f, .releaseMs = 20.0f};
    struct Case {
        float t, level;
    };
    // The level climbs to 1 at 10 ms and falls to 0.5 at 20 ms, so 15 ms gives 0.75. The release
    // fills the last 20 of the 100 ms, so 90 ms is halfway down from 0.5, at 0.25.
    const Case cases[] = {{0.0f, 0.0f}, {5.0f, 0.5f}, {10.0f, 1.0f}, {15.0f, 0.75f},
                          {50.0f, 0.5f}, {90.0f, 0.25f}, {100.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(e.LevelAt(c.t, 100.0f), c.level) << "at " << c.t << " ms";
    EXPECT_FLOAT_EQ(Flat().LevelAt(0.0f, 100.0f), 1.0f); // zero-length segments divide by nothing
}

TEST(Synthesiser, ToneHasItsLengthPitchAndAmplitude)
{
    Synthesiser synth(8000);
    const std::vector<float> s =
        synth.Render(Tone{.waveform = Waveform::Sine, .startHz = 1000.0f, .endHz = 1000.0f, .durationMs = 100.0f,
                          .amplitude = 0.5f, .envelope = Flat()});
    // A tenth of a second at 8000 samples a second is 800 samples, and at 1000 Hz it holds 100
    // cycles.
    ASSERT_EQ(s.size(), 800u);
    EXPECT_NEAR(Cycles(s, 0, s.size()), 100, 1);
    EXPECT_NEAR(Peak(s), 0.5f, 1e-3f);

    for (Waveform w : {Waveform::Square, Waveform::Triangle, Waveform::Sawtooth}) {
        const std::vector<float> t = synth.Render(
            Tone{.waveform = w, .startHz = 500.0f, .endHz = 500.0f, .durationMs = 100.0f, .amplitude = 1.0f,
                 .envelope = Flat()});
        EXPECT_NEAR(Cycles(t, 0, t.size()), 50, 1);
        EXPECT_LE(Peak(t), 1.0f);
    }
}

TEST(Synthesiser, SweepMovesThePitch)
{
    Synthesiser synth(16000);
    const std::vector<float> s =
        synth.Render(Tone{.waveform = Waveform::Sine, .startHz = 200.0f, .endHz = 1600.0f, .durationMs = 1000.0f,
                          .amplitude = 1.0f, .envelope = Flat()});
    const size_t tenth = s.size() / 10;
    const int first = Cycles(s, 0, tenth), last = Cycles(s, s.size() - tenth, s.size());
    // The bounds call for a sweep by equal ratios, which gives about 22 cycles in the first tenth
    // and 144 in the last. A rise by equal steps in Hz would give about 27 in the first and fail.
    EXPECT_NEAR(first, 22, 3); // 200 Hz rising a little over the first tenth
    EXPECT_NEAR(last, 150, 10);
}

TEST(Synthesiser, NoiseIsRepeatablePerSeedAndFilteredByTheCutoff)
{
    const NoiseBurst hiss{.durationMs = 200.0f, .startCutoffHz = 8000.0f, .endCutoffHz = 8000.0f, .amplitude = 1.0f,
                          .envelope = Flat()};
    // The first two share a seed and must match sample for sample; the third differs in the seed
    // alone.
    Synthesiser a(22050, 7), b(22050, 7), c(22050, 8);
    const std::vector<float> first = a.Render(hiss);
    EXPECT_EQ(first, b.Render(hiss));
    EXPECT_NE(first, c.Render(hiss));
    EXPECT_LE(Peak(first), 1.0f);

    NoiseBurst rumble = hiss;
    rumble.startCutoffHz = rumble.endCutoffHz = 100.0f;
    // A new object with seed 7 starts its noise as the first one did, so only the cut-off differs
    // between the two bursts.
    const std::vector<float> low = Synthesiser(22050, 7).Render(rumble);
    // A low cut-off crosses zero far less often than a hiss.
    EXPECT_LT(Cycles(low, 0, low.size()) * 5, Cycles(first, 0, first.size()));
}

TEST(Synthesiser, MixingGrowsTheTrackAndNormaliseSetsThePeak)
{
    std::vector<float> track{0.1f, 0.1f};
    // Offset 1 and gain 2: the second sample becomes 0.1 + 0.4, and the third is new and holds 0.4
    // alone.
    Synthesiser::MixInto(track, std::vector<float>{0.2f, 0.2f}, 1, 2.0f);
    ASSERT_EQ(track.size(), 3u);
    EXPECT_FLOAT_EQ(track[0], 0.1f);
    EXPECT_FLOAT_EQ(track[1], 0.5f);
    EXPECT_FLOAT_EQ(track[2], 0.4f);

    // The peak is 0.5 here, so every sample is scaled by 1.8.
    Synthesiser::Normalise(track, 0.9f);
    EXPECT_FLOAT_EQ(Peak(track), 0.9f);
    std::vector<float> silence(4, 0.0f);
    // Silence has a peak of 0 to divide by; it must come back unchanged, and a NaN would fail the
    // comparison.
    Synthesiser::Normalise(silence, 0.9f);
    EXPECT_EQ(silence, std::vector<float>(4, 0.0f));
}
