/*
 * Checks the conversions from volume and pan settings to hundredths of a decibel, and from those
 * to linear gains per channel. Levels bottom out at -10000, which counts as silence.
 */
#include "engine/sound/ZQSoundLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ZQSoundLevels;

struct LevelCase {
    float input;
    int32_t hundredths;
};

TEST(ZQSoundLevels, VolumeMapsToTruncatedHundredthsOfDecibels)
{
    // The expected values follow 10000 × log10(level), cut toward zero: 0.9 gives -457.57, hence
    // -457. 0.05 would give -13010 and stops at the floor, where zero, negative and NaN levels
    // also land.
    const LevelCase cases[] = {
        {1.0f, 0},       {0.5f, -3010},   {0.25f, -6020},  {0.9f, -457},
        {0.1f, -10000},  {0.05f, -10000}, {0.0f, -10000},  {-3.0f, -10000},
        {2.0f, 0},       {std::numeric_limits<float>::quiet_NaN(), -10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VolumeToHundredths(c.input), c.hundredths) << "level " << c.input;
}

TEST(ZQSoundLevels, PanRunsFromFullLeftThroughCentreToFullRight)
{
    const LevelCase cases[] = {
        {-1.0f, -10000}, {-0.5f, -2632}, {0.0f, 0}, {0.5f, 2632}, {1.0f, 10000},
        // Beyond the ends the attenuation stays at its floor.
        {-4.0f, -10000}, {4.0f, 10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanToHundredths(c.input), c.hundredths) << "pan " << c.input;
}

TEST(ZQSoundLevels, HundredthsBecomeAmplitudeGains)
{
    EXPECT_FLOAT_EQ(HundredthsToGain(0), 1.0f);
    EXPECT_FLOAT_EQ(HundredthsToGain(-2000), 0.1f); // 20 dB is a tenth of the amplitude
    EXPECT_NEAR(HundredthsToGain(-602), 0.5f, 0.001f);
    EXPECT_EQ(HundredthsToGain(kSilent), 0.0f);
    EXPECT_EQ(HundredthsToGain(-20000), 0.0f);
    // Positive levels are capped at unity, so nothing is amplified.
    EXPECT_EQ(HundredthsToGain(500), 1.0f);
}

TEST(ZQSoundLevels, PanAttenuatesOnlyTheFarChannelOnTopOfTheVolume)
{
    const ChannelGains left = GainsFor(0, -2000);
    EXPECT_FLOAT_EQ(left.left, 1.0f);
    EXPECT_FLOAT_EQ(left.right, 0.1f);

    // A positive pan lowers the left channel: -2000 - 2000 = -4000, and 10^(-4000/2000) = 0.01.
    // The right keeps the volume's 0.1.
    const ChannelGains right = GainsFor(-2000, 2000);
    EXPECT_FLOAT_EQ(right.left, 0.01f);
    EXPECT_FLOAT_EQ(right.right, 0.1f);

    // Volume and pan together below the floor are silent, not wrapped around.
    const ChannelGains quiet = GainsFor(-9000, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(quiet.left, 0.0f);
    EXPECT_GT(quiet.right, 0.0f);
}
