/*
 * Checks the one-dimensional gradient noise by its mathematical properties instead of stored
 * values: zeros at the integers, the blend inside a cell, bounds, continuity, and the sum of
 * octaves. Most checks use seeded objects, and the free functions are compared with a
 * default-constructed one, whose noise they must share.
 */
#include "engine/render/ZQGradientNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

TEST(GradientNoise, IsZeroAtEveryInteger)
{
    const ZQGradientNoise other(12345);
    // The comparison is exact, so the value has to be a true zero and not a small remainder, also
    // at negative and large integers.
    for (double x : {0.0, 1.0, -3.0, 17.0, 255.0, 256.0, -4096.0, 123456.0}) {
        EXPECT_EQ(Noise1(x), 0.0) << x;
        EXPECT_EQ(other.Noise1(x), 0.0) << x;
    }
}

// Slopes read off the function itself next to the lattice points; the
// s-curve blend puts the cell's middle at a quarter of their difference.
TEST(GradientNoise, CellMiddleBlendsTheSlopesOfItsEnds)
{
    const ZQGradientNoise noise(7);
    const double h = 1e-6;
    for (int cell : {0, 5, -2}) {
        // The noise is 0 at the lattice point, so its value a tiny step away divided by that step
        // is the slope. The right end is approached from below, hence -h. Slopes of 0.8 and -0.4
        // would give (0.8 + 0.4) / 4 = 0.3 in the middle.
        const double left = noise.Noise1(cell + h) / h;
        const double right = noise.Noise1(cell + 1 - h) / -h;
        EXPECT_NEAR(noise.Noise1(cell + 0.5), (left - right) / 4, 1e-5) << cell;
    }
}

TEST(GradientNoise, StaysWithinHalfAndIsContinuous)
{
    const ZQGradientNoise noise;
    // A power of two adds up without rounding, so the walk lands exactly on every integer and
    // crosses each cell in 64 steps.
    const double step = 1.0 / 64;
    double previous = noise.Noise1(-4096.0);
    double largest = 0;
    for (double x = -4096.0 + step; x < 4096.0; x += step) {
        const double n = noise.Noise1(x);
        ASSERT_LE(std::fabs(n), 0.5) << x;
        // The slope never exceeds a few units, including across lattice points.
        ASSERT_LE(std::fabs(n - previous), 4 * step) << x;
        largest = std::max(largest, std::fabs(n));
        previous = n;
    }
    // A function that is 0 everywhere would pass the two bounds above.
    EXPECT_GT(largest, 0.2) << "the noise should not be flat";
}

TEST(GradientNoise, FarAndNonFiniteInputsGiveFiniteValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Several of these lie beyond the range of a 32-bit integer, so the cell number must not be
    // squeezed into one unreduced. The fractions are still exact in a double.
    for (double x : {1e12 + 0.25, -1e12 - 0.25, -5000.5, 4e9 + 0.5}) {
        const double n = Noise1(x);
        EXPECT_TRUE(std::isfinite(n)) << x;
        EXPECT_LE(std::fabs(n), 0.5) << x;
    }
    EXPECT_EQ(Noise1(inf), 0.0);
    EXPECT_EQ(Noise1(-inf), 0.0);
    EXPECT_EQ(Noise1(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(GradientNoise, SameSeedSameFunctionOtherSeedOtherFunction)
{
    const ZQGradientNoise a(99), b(99), c(100);
    bool differs = false;
    // The fractions cycle through .125, .875, .625 and .375 and never reach an integer, where all
    // seeds agree on 0.
    for (double x = 0.125; x < 64; x += 0.75) {
        EXPECT_EQ(a.Noise1(x), b.Noise1(x)) << x;
        differs = differs || a.Noise1(x) != c.Noise1(x);
    }
    EXPECT_TRUE(differs);
}

TEST(GradientNoise, SharedNoiseDoesNotDependOnTheRuntimeGenerator)
{
    // Changes the state of the C generator first, so noise drawn from std::rand would no longer
    // match.
    std::srand(31337);
    for (int i = 0; i < 1000; ++i)
        (void)std::rand();
    const ZQGradientNoise reference;
    for (double x = -10.3; x < 10; x += 0.7)
        EXPECT_EQ(Noise1(x), reference.Noise1(x)) << x;
}

TEST(GradientNoise, OctavesAddScaledFrequencies)
{
    const ZQGradientNoise noise(3);
    for (double x : {0.3, 1.7, -2.2}) {
        EXPECT_EQ(noise.PerlinNoise1D(x, 1.5, 2, 1), noise.Noise1(x));
        EXPECT_DOUBLE_EQ(noise.PerlinNoise1D(x, 1.5, 2, 2), noise.Noise1(x) + noise.Noise1(2 * x) / 1.5);
        // The second argument divides the strength and the third multiplies the frequency from one
        // octave to the next: the third octave here is at 9x with a quarter of the strength. One
        // octave is plain Noise1, and none give 0.
        EXPECT_DOUBLE_EQ(noise.PerlinNoise1D(x, 2, 3, 3),
                         noise.Noise1(x) + noise.Noise1(3 * x) / 2 + noise.Noise1(9 * x) / 4);
        EXPECT_EQ(noise.PerlinNoise1D(x, 1.5, 2, 0), 0.0);
    }
    EXPECT_EQ(PerlinNoise1D(0.4, 1.5, 2, 1), Noise1(0.4));
}

} // namespace
