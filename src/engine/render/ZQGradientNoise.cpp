#include "engine/render/ZQGradientNoise.h"

#include <cmath>
#include <random>
#include <utility>

namespace {

// Added to x before the lattice cell is taken: part of what the function is,
// so the callers' wobble curves stay the same shape.
constexpr double kOffset = 4096.0;

} // namespace

ZQGradientNoise::ZQGradientNoise(uint32_t seed)
{
    // The language defines std::mt19937 to the bit, so a seed gives the
    // same tables with every compiler and library.
    std::mt19937 draw(seed);
    for (int i = 0; i < kTableSize; ++i) {
        permutation[i] = i;
        gradient[i] = double(int(draw() % 512) - 256) / 256.0;
    }
    for (int i = kTableSize - 1; i > 0; --i)
        std::swap(permutation[i], permutation[draw() % kTableSize]);
}

double ZQGradientNoise::Noise1(double x) const
{
    // No lattice cell to speak of (fmod of an infinity is NaN).
    if (!std::isfinite(x))
        return 0.0;

    const double t = x + kOffset;
    // floor rather than truncation: the same for the usual inputs, and it
    // keeps r0 in [0, 1) further down, where the s-curve would overshoot.
    const double whole = std::floor(t);
    // fmod keeps the lattice index in range for any magnitude; & 255 then
    // wraps a negative remainder the way two's complement masking does.
    const int b0 = int(std::fmod(whole, double(kTableSize))) & (kTableSize - 1);
    const int b1 = (b0 + 1) & (kTableSize - 1);
    const double r0 = t - whole;
    const double r1 = r0 - 1.0;

    const double s = r0 * r0 * (3.0 - 2.0 * r0);
    const double u = r0 * gradient[permutation[b0]];
    const double v = r1 * gradient[permutation[b1]];
    return u + s * (v - u);
}

double ZQGradientNoise::PerlinNoise1D(double x, double alpha, double beta, int octaves) const
{
    double sum = 0.0;
    double scale = 1.0;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise1(x) / scale;
        scale *= alpha;
        x *= beta;
    }
    return sum;
}

namespace {

const ZQGradientNoise& SharedNoise()
{
    // Built once, on first use, from whichever thread gets there first.
    static const ZQGradientNoise noise;
    return noise;
}

} // namespace

double Noise1(double x)
{
    return SharedNoise().Noise1(x);
}

double PerlinNoise1D(double x, double alpha, double beta, int octaves)
{
    return SharedNoise().PerlinNoise1D(x, alpha, beta, octaves);
}
