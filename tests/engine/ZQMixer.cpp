/*
 * Checks the mixer by giving it short sounds, pulling output with Mix and comparing exact 16-bit
 * samples. Two calls drive a voice: Mix moves the play position and plays a one-shot to its end,
 * while Update moves fades by the elapsed milliseconds and releases voices that have ended or
 * faded out. Both work on the same voices, so the order of Mix and Update calls in a test matters.
 * Ids of removed sounds and voices are not handed out again. The last tests run Mix on another
 * thread and compare long sounds with a simple reference calculation.
 */
#include "engine/sound/ZQMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/sound/ZQSoundLevels.h"

namespace {

constexpr uint32_t kRate = 8000;

ZQSoundData Sound(std::vector<int16_t> samples, uint16_t channels = 1, uint32_t rate = kRate)
{
    ZQSoundData s;
    s.channels = channels;
    s.sampleRate = rate;
    s.bitsPerSample = 16;
    // Stereo samples are interleaved, left first; the count must be a multiple of channels.
    s.samples = std::move(samples);
    return s;
}

class ZQMixerTest : public ::testing::Test {
protected:
    int32_t Add(std::vector<int16_t> samples, uint16_t channels = 1, uint32_t rate = kRate)
    {
        int32_t id = -1;
        EXPECT_TRUE(mixer.AddSound(Sound(std::move(samples), channels, rate), &id));
        return id;
    }

    int32_t Voice(int32_t sound, bool loop = false)
    {
        int32_t id = -1;
        EXPECT_TRUE(mixer.CreateVoice(sound, loop, &id));
        return id;
    }

    int32_t Playing(int32_t sound, bool loop = false)
    {
        const int32_t id = Voice(sound, loop);
        mixer.PlayVoice(id);
        return id;
    }

    // The next frames of output, as interleaved left/right samples.
    std::vector<int16_t> Render(size_t frames)
    {
        // The filler shows that Mix writes every sample, silence included, instead of adding to
        // what the buffer holds.
        std::vector<int16_t> out(2 * frames, 12345);
        mixer.Mix(out.data(), frames);
        return out;
    }

    std::vector<int16_t> Left(const std::vector<int16_t>& stereo)
    {
        std::vector<int16_t> left;
        for (size_t i = 0; i < stereo.size(); i += 2)
            left.push_back(stereo[i]);
        return left;
    }

    ZQVoiceInfo Info(int32_t voice)
    {
        const auto info = mixer.DescribeVoice(voice);
        EXPECT_TRUE(info.has_value());
        return info.value_or(ZQVoiceInfo{});
    }

    ZQMixer mixer{kRate};
};

using Samples = std::vector<int16_t>;

} // namespace

TEST_F(ZQMixerTest, SilenceWithoutPlayingVoices)
{
    Voice(Add(Samples(8, 1000))); // created, never played
    EXPECT_EQ(Render(4), Samples(8, 0));
}

TEST_F(ZQMixerTest, TwoVoicesAreSummedAndTheSumIsClipped)
{
    Playing(Add(Samples(4, 1000)));
    Playing(Add(Samples(4, 2000)));
    EXPECT_EQ(Render(2), (Samples{3000, 3000, 3000, 3000}));

    // A fresh mixer, because the two voices above are still playing in the fixture's. Both sounds
    // are the same: 30000 + 30000 is 60000, held at 32767, and the negative frame stops at -32768.
    ZQMixer loud(kRate);
    int32_t up = -1, down = -1, v = -1;
    ASSERT_TRUE(loud.AddSound(Sound({30000, -30000}), &up));
    ASSERT_TRUE(loud.AddSound(Sound({30000, -30000}), &down));
    for (int32_t s : {up, down}) {
        ASSERT_TRUE(loud.CreateVoice(s, false, &v));
        loud.PlayVoice(v);
    }
    std::vector<int16_t> out(4);
    loud.Mix(out.data(), 2);
    EXPECT_EQ(out, (Samples{32767, 32767, -32768, -32768}));
}

TEST_F(ZQMixerTest, MonoFeedsBothSidesAndStereoKeepsItsChannels)
{
    Playing(Add({100, 200}));
    Playing(Add({1000, -1000, 2000, -2000}, 2));
    EXPECT_EQ(Render(2), (Samples{1100, -900, 2200, -1800}));
}

TEST_F(ZQMixerTest, PanAttenuatesTheFarChannel)
{
    struct Case {
        float pan;
        int16_t left, right;
    };
    // A pan lowers the far side only; the near one keeps the full 1000. At full pan the far side
    // is silent, and half way it still gives 48 of 1000.
    const float halfway = 1000.0f * ZQSoundLevels::HundredthsToGain(-2632);
    const Case cases[] = {
        {-1.0f, 1000, 0},
        {0.0f, 1000, 1000},
        {1.0f, 0, 1000},
        {-0.5f, 1000, static_cast<int16_t>(std::lrint(halfway))},
        {0.5f, static_cast<int16_t>(std::lrint(halfway)), 1000},
    };
    for (const auto& c : cases) {
        ZQMixer m(kRate);
        int32_t sound = -1, voice = -1;
        ASSERT_TRUE(m.AddSound(Sound(Samples(2, 1000)), &sound));
        ASSERT_TRUE(m.CreateVoice(sound, false, &voice));
        m.SetVoicePan(voice, c.pan);
        m.PlayVoice(voice);
        Samples out(2);
        m.Mix(out.data(), 1);
        EXPECT_EQ(out, (Samples{c.left, c.right})) << "pan " << c.pan;
    }
    // The expected value comes from HundredthsToGain itself, so this fixed number catches a change
    // in that function.
    EXPECT_EQ(static_cast<int16_t>(std::lrint(halfway)), 48);
}

TEST_F(ZQMixerTest, VolumeIsKeptWithinItsRangeAndHeardTimesTheScale)
{
    const int32_t v = Playing(Add(Samples(8, 10000), 1));
    // 0 is raised to the floor of 0.1, which is heard as silence.
    mixer.SetVoiceVolume(v, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(Info(v).volume, 0.1f);
    EXPECT_EQ(Render(1), (Samples{0, 0}));

    // 7 is cut to 1. The scale of 0.5 does not alter the stored volume but goes into the
    // attenuation: -3010 is 10000 times the base-10 logarithm of 0.5.
    mixer.SetVoiceVolume(v, 7.0f, 0.5f);
    EXPECT_FLOAT_EQ(Info(v).volume, 1.0f);
    EXPECT_EQ(Info(v).attenuation, -3010);
    const int16_t expected = static_cast<int16_t>(std::lrint(10000 * ZQSoundLevels::HundredthsToGain(-3010)));
    EXPECT_EQ(Render(1), (Samples{expected, expected}));
    EXPECT_EQ(expected, 313);
}

TEST_F(ZQMixerTest, FrequencyFactorResamples)
{
    // A factor of 2 plays a 100-frame sound in 50 frames and then ends it.
    const int32_t fast = Playing(Add(Samples(100, 1000)));
    mixer.SetVoiceFrequency(fast, 2.0f);
    EXPECT_EQ(Info(fast).frequency, 2 * kRate);
    const Samples left = Left(Render(60));
    EXPECT_EQ(Samples(left.begin(), left.begin() + 50), Samples(50, 1000));
    EXPECT_EQ(Samples(left.begin() + 50, left.end()), Samples(10, 0));
    EXPECT_FALSE(mixer.IsVoicePlaying(fast));

    // Half speed interpolates between neighbouring frames; the last one is held.
    const int32_t slow = Playing(Add({0, 1000, 2000, 3000}));
    mixer.SetVoiceFrequency(slow, 0.5f);
    // The position moves by 0.5. At 3.5 no next frame exists, so 3000 is held, and at 4.0 the
    // sound is over; hence eight frames of sound and one of silence.
    EXPECT_EQ(Left(Render(9)), (Samples{0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0}));
    EXPECT_FALSE(mixer.IsVoicePlaying(slow));
}

TEST_F(ZQMixerTest, SoundsPlayAtTheirOwnRate)
{
    Playing(Add({0, 1000}, 1, kRate / 2));
    EXPECT_EQ(Left(Render(5)), (Samples{0, 500, 1000, 1000, 0}));
}

TEST_F(ZQMixerTest, FrequencyOutsideTheSupportedRatesIsRefused)
{
    const int32_t v = Voice(Add(Samples(4, 1)));
    // NaN needs its own case: it compares false with any limit, so a check that only asks whether
    // a value is too low or too high would let it through.
    for (float factor : {0.0f, -1.0f, 0.001f, 1000.0f, std::nanf("")}) {
        mixer.SetVoiceFrequency(v, factor);
        EXPECT_EQ(Info(v).frequency, kRate) << "factor " << factor;
    }
}

TEST_F(ZQMixerTest, LoopingVoiceWrapsAndKeepsPlaying)
{
    const int32_t v = Playing(Add({1000, 2000, 3000, 4000}), true);
    EXPECT_EQ(Left(Render(10)), (Samples{1000, 2000, 3000, 4000, 1000, 2000, 3000, 4000, 1000, 2000}));
    EXPECT_TRUE(mixer.IsVoicePlaying(v));

    // Interpolation across the wrap reads the first frame again.
    ZQMixer m(kRate);
    int32_t sound = -1, voice = -1;
    ASSERT_TRUE(m.AddSound(Sound({0, 2000}), &sound));
    ASSERT_TRUE(m.CreateVoice(sound, true, &voice));
    m.SetVoiceFrequency(voice, 0.5f);
    m.PlayVoice(voice);
    Samples out(12);
    m.Mix(out.data(), 6);
    // At position 1.5 the neighbours are 2000 and, past the wrap, 0 again, which gives 1000.
    EXPECT_EQ(Left(out), (Samples{0, 1000, 2000, 1000, 0, 1000}));
}

TEST_F(ZQMixerTest, OneShotEndsAndIsReleasedByTheNextUpdate)
{
    const int32_t sound = Add(Samples(3, 500));
    const int32_t v = Playing(sound);
    EXPECT_TRUE(mixer.IsVoicePlaying(v));
    EXPECT_EQ(Left(Render(4)), (Samples{500, 500, 500, 0}));
    EXPECT_FALSE(mixer.IsVoicePlaying(v));
    // Mix ends the voice but does not remove it; that is left to Update.
    EXPECT_TRUE(mixer.DescribeVoice(v).has_value());

    mixer.Update(16.0f, 1.0f);
    EXPECT_FALSE(mixer.DescribeVoice(v).has_value());

    // Ids are not handed out again, and the released id does nothing.
    EXPECT_GT(Voice(sound), v);
    mixer.PlayVoice(v);
    EXPECT_FALSE(mixer.IsVoicePlaying(v));
    EXPECT_EQ(mixer.VoiceCount(), 1u);
}

TEST_F(ZQMixerTest, PausedAndNeverPlayedVoicesStay)
{
    const int32_t ramp = Add({1000, 2000, 3000, 4000});
    const int32_t idle = Voice(ramp);
    const int32_t v = Playing(ramp);
    EXPECT_EQ(Left(Render(2)), (Samples{1000, 2000}));
    mixer.PauseVoice(v);
    EXPECT_FALSE(mixer.IsVoicePlaying(v));
    EXPECT_EQ(Left(Render(2)), (Samples{0, 0}));
    // Neither voice is playing, but neither has ended, so even a long update must not release
    // them.
    mixer.Update(1000.0f, 1.0f);
    ASSERT_TRUE(mixer.DescribeVoice(v).has_value());
    ASSERT_TRUE(mixer.DescribeVoice(idle).has_value());

    mixer.PlayVoice(v);
    EXPECT_EQ(Left(Render(3)), (Samples{3000, 4000, 0}));
}

TEST_F(ZQMixerTest, FadeInRisesLinearlyFromTheFloor)
{
    const int32_t v = Voice(Add(Samples(4, 1)), true);
    mixer.SetVoiceVolume(v, 0.0f, 1.0f);
    mixer.FadeInVoice(v, 1000.0f);
    EXPECT_TRUE(mixer.IsVoicePlaying(v));
    // From the floor 0.1 to 1 in 1000 ms is 0.9 / 1000 per ms; after 500 ms the volume is 0.1 +
    // 0.45.
    EXPECT_FLOAT_EQ(Info(v).fadeSpeed, 0.0009f);

    mixer.Update(500.0f, 1.0f);
    EXPECT_NEAR(Info(v).volume, 0.55f, 1e-6f);
    EXPECT_EQ(Info(v).attenuation, ZQSoundLevels::VolumeToHundredths(Info(v).volume));

    // Another 600 ms would reach 1.09, so the volume stops at 1 and the fade speed returns to 0.
    // The second argument is the volume scale, here 0.5, which shows only in the attenuation.
    mixer.Update(600.0f, 0.5f);
    EXPECT_FLOAT_EQ(Info(v).volume, 1.0f);
    EXPECT_EQ(Info(v).fadeSpeed, 0.0f);
    EXPECT_EQ(Info(v).attenuation, -3010);
}

TEST_F(ZQMixerTest, FadeOutReachesSilenceAndReleasesTheVoice)
{
    const int32_t v = Playing(Add(Samples(4, 1000)), true);
    // A fade out aims at 0, not at the floor: 1 / 500 is 0.002 per ms, so 400 ms leave 0.2 and the
    // fifth step ends it.
    mixer.FadeOutVoice(v, 500.0f);
    for (int i = 0; i < 4; ++i) {
        mixer.Update(100.0f, 1.0f);
        ASSERT_TRUE(mixer.IsVoicePlaying(v)) << "after " << (i + 1) * 100 << " ms";
    }
    EXPECT_NEAR(Info(v).volume, 0.2f, 1e-5f);
    // At 0.2 it is already very quiet; below 0.1 it would be silent.
    EXPECT_EQ(Left(Render(1)), (Samples{static_cast<int16_t>(std::lrint(1000 * ZQSoundLevels::HundredthsToGain(-6989)))}));

    mixer.Update(100.0f, 1.0f);
    EXPECT_FALSE(mixer.IsVoicePlaying(v));
    EXPECT_FALSE(mixer.DescribeVoice(v).has_value());
    EXPECT_EQ(Render(1), (Samples{0, 0}));
}

TEST_F(ZQMixerTest, LevelSetDuringAFadeKeepsTheFadeSpeed)
{
    // Both fades move 0.001 per ms; the level is set 200 ms in, and the fade
    // should then end restMs later.
    struct Case { bool in; float level; float restMs; };
    // A fade out over 1000 ms falls from 1 to 0; a fade in over 900 ms rises from 0.1 to 1.
    // Setting 0.5 during the fade out leaves 0.5 / 0.001 = 500 ms, and setting 1 during the fade
    // in leaves nothing.
    const Case cases[] = {{false, 1.0f, 1000.0f}, {false, 0.5f, 500.0f}, {true, 0.1f, 900.0f}, {true, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        const int32_t v = Playing(Add(Samples(4, 1000)), true);
        mixer.SetVoiceVolume(v, c.in ? 0.1f : 1.0f, 1.0f);
        if (c.in)
            mixer.FadeInVoice(v, 900.0f);
        else
            mixer.FadeOutVoice(v, 1000.0f);
        const float speed = Info(v).fadeSpeed;
        mixer.Update(200.0f, 1.0f);
        mixer.SetVoiceVolume(v, c.level, 1.0f);

        if (c.restMs > 100.0f) {
            // Stops 100 ms short of the end: a fade out then stands near 0.1 and the voice must
            // still exist.
            mixer.Update(c.restMs - 100.0f, 1.0f);
            ASSERT_TRUE(mixer.DescribeVoice(v).has_value()) << c.level;
            EXPECT_NEAR(Info(v).volume, c.level + speed * (c.restMs - 100.0f), 1e-5f) << c.level;
            EXPECT_FLOAT_EQ(Info(v).fadeSpeed, speed) << c.level;
        }
        // Past the end, whatever the rounding of the time left.
        mixer.Update(150.0f, 1.0f);
        if (c.in) {
            EXPECT_FLOAT_EQ(Info(v).volume, 1.0f) << c.level;
            EXPECT_EQ(Info(v).fadeSpeed, 0.0f) << c.level;
        } else {
            EXPECT_FALSE(mixer.DescribeVoice(v).has_value()) << c.level;
        }
        mixer.DestroyAllVoices();
    }
}

TEST_F(ZQMixerTest, FadeOutResumesAPausedVoice)
{
    const int32_t v = Voice(Add(Samples(4, 1000)), true);
    mixer.FadeOutAllVoices(1000.0f);
    EXPECT_TRUE(mixer.IsVoicePlaying(v));
    EXPECT_FALSE(Info(v).paused);
    EXPECT_FLOAT_EQ(Info(v).fadeSpeed, -0.001f);
}

TEST_F(ZQMixerTest, FadeOfNoTimeJumpsToItsEnd)
{
    const int32_t sound = Add(Samples(4, 1000));
    const int32_t in = Voice(sound, true);
    mixer.SetVoiceVolume(in, 0.1f, 1.0f);
    mixer.FadeInVoice(in, 0.0f);
    EXPECT_FLOAT_EQ(Info(in).volume, 1.0f);
    EXPECT_EQ(Info(in).fadeSpeed, 0.0f);
    mixer.DestroyVoice(in);

    const int32_t out = Playing(sound, true);
    mixer.FadeOutVoice(out, 0.0f);
    EXPECT_EQ(Render(1), (Samples{0, 0})); // silent at once
    // Even an update of no elapsed time releases the voice, which is already at the end of its
    // fade.
    mixer.Update(0.0f, 1.0f);
    EXPECT_FALSE(mixer.DescribeVoice(out).has_value());
}

TEST_F(ZQMixerTest, RemovingASoundTakesOnlyItsVoices)
{
    const int32_t a = Add(Samples(4, 1000));
    const int32_t b = Add(Samples(4, 2000));
    const int32_t va = Playing(a, true);
    const int32_t vb = Playing(b, true);
    mixer.RemoveSound(a);
    EXPECT_FALSE(mixer.DescribeVoice(va).has_value());
    EXPECT_TRUE(mixer.IsVoicePlaying(vb));
    EXPECT_EQ(Left(Render(1)), (Samples{2000}));
    EXPECT_EQ(mixer.SoundCount(), 1u);

    int32_t untouched = 77;
    EXPECT_FALSE(mixer.CreateVoice(a, false, &untouched));
    EXPECT_EQ(untouched, 77);
    EXPECT_GT(Add({1}), b);
}

TEST_F(ZQMixerTest, OutputThreadAndGameThreadShareTheMixer)
{
    // The output thread mixes while voices and sounds come and go; a missing
    // lock shows up as a sanitizer report or a torn voice map.
    std::atomic<bool> stop{false};
    std::thread output([&] {
        std::vector<int16_t> buffer(2 * 512);
        while (!stop.load())
            mixer.Mix(buffer.data(), 512);
    });
    for (int i = 0; i < 300; ++i) {
        const int32_t sound = Add(Samples(64, 100));
        // Half the voices loop. A one-shot of 64 frames can end inside one 512-frame Mix and be
        // released by Update before DestroyVoice and RemoveSound are called, so both must accept a
        // voice that is already gone.
        const int32_t v = Playing(sound, i % 2 == 0);
        mixer.SetVoiceFrequency(v, 1.5f);
        mixer.Update(1.0f, 1.0f);
        if (i % 3 == 0)
            mixer.DestroyVoice(v);
        // Takes the voices not destroyed above, which is why both counts are 0 at the end.
        mixer.RemoveSound(sound);
    }
    stop = true;
    output.join();
    EXPECT_EQ(mixer.SoundCount(), 0u);
    EXPECT_EQ(mixer.VoiceCount(), 0u);
}

// Long sounds, so that most frames come from runs between the ends: every
// frame must still be the interpolation at the position reached by adding
// the step frame by frame, with the loop's wrap and the one-shot's end where
// they fall, whatever the block sizes the output is pulled in.
TEST_F(ZQMixerTest, LongSoundsMixLikeTheFrameByFrameRuleAcrossWrapsEndsAndBlocks)
{
    struct Case {
        const char* what;
        uint16_t channels;
        bool loop;
        float factor;
        size_t block;
    };
    const Case cases[] = {
        {"mono at its rate, looping", 1, true, 1.0f, 1000},
        {"mono slower, looping, small blocks", 1, true, 0.8f, 37},
        {"mono faster, one-shot", 1, false, 1.37f, 256},
        {"stereo slower, looping", 2, true, 0.55f, 300},
        {"stereo at a quarter, one-shot, odd blocks", 2, false, 0.25f, 333},
        {"stereo much faster, looping", 2, true, 3.9f, 512},
    };
    // 4000 output frames pass the sound's end in each case: at a quarter speed the one-shot lasts
    // 2800 frames, and at 3.9 the loop wraps 22 times.
    constexpr size_t kFrames = 700, kOut = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZQMixer m(kRate);
        Samples samples(kFrames * c.channels);
        uint32_t seed = 12345;
        for (int16_t& x : samples) {
            // A fixed seed gives the same noise in each run. Unsigned arithmetic wraps by
            // definition, and the upper 16 bits minus 32768 cover the full sample range, so steep
            // steps between neighbours occur.
            seed = seed * 1103515245u + 12345u;
            x = int16_t(int32_t(seed >> 16) - 32768);
        }
        int32_t sound = -1, voice = -1;
        ASSERT_TRUE(m.AddSound(Sound(samples, c.channels), &sound));
        ASSERT_TRUE(m.CreateVoice(sound, c.loop, &voice));
        m.SetVoiceFrequency(voice, c.factor);
        m.PlayVoice(voice);
        Samples out(2 * kOut);
        for (size_t at = 0; at < kOut; at += c.block)
            m.Mix(out.data() + 2 * at, std::min(c.block, kOut - at));

        // The step comes from the frequency the mixer reports, so any rounding there applies to
        // both sides. An ended one-shot can still be described because no Update has run.
        const double step = double(m.DescribeVoice(voice).value_or(ZQVoiceInfo{}).frequency) / kRate;
        // 0 for mono, so both sides read the same sample; 1 for stereo.
        const size_t right = c.channels - 1;
        double pos = 0.0;
        bool ended = false;
        for (size_t i = 0; i < kOut; ++i) {
            if (!ended && pos >= kFrames) {
                ended = !c.loop;
                // Keeps the part beyond the end: with a step of 3.9, position 702 goes on at 2,
                // not at 0.
                pos = std::fmod(pos, double(kFrames));
            }
            int16_t want[2] = {0, 0};
            if (!ended) {
                const size_t i0 = size_t(pos);
                // Past the last frame a loop interpolates towards frame 0, while a one-shot holds
                // its last frame.
                const size_t i1 = i0 + 1 < kFrames ? i0 + 1 : (c.loop ? 0 : i0);
                const float frac = float(pos - double(i0));
                for (size_t side = 0; side < 2; ++side) {
                    const float a = samples[i0 * c.channels + side * right];
                    const float b = samples[i1 * c.channels + side * right];
                    want[side] = int16_t(std::lrint(std::clamp(a + (b - a) * frac, -32768.0f, 32767.0f)));
                }
                pos += step;
            }
            ASSERT_EQ(out[2 * i], want[0]) << "frame " << i;
            ASSERT_EQ(out[2 * i + 1], want[1]) << "frame " << i;
        }
    }
}
