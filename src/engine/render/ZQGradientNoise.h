#pragma once
#include <array>
#include <cstdint>

// One-dimensional Perlin gradient noise: smooth, 0 at every integer, within
// -0.5 .. 0.5. Used for wobbling effects, fed a slowly growing time value.
//
// The tables come from a generator of their own, so the noise does not
// depend on who else draws random numbers or when; a given seed always
// gives the same function.
class ZQGradientNoise {
public:
    static constexpr uint32_t kDefaultSeed = 0x4B4C564E;

    explicit ZQGradientNoise(uint32_t seed = kDefaultSeed);

    double Noise1(double x) const;

    // Sum over octaves i of Noise1(x * beta^i) / alpha^i.
    double PerlinNoise1D(double x, double alpha, double beta, int octaves) const;

private:
    static constexpr int kTableSize = 256;

    // A random permutation of 0 .. 255 and one gradient in [-1, 1) for each.
    std::array<int, kTableSize> permutation;
    std::array<double, kTableSize> gradient;
};

// The process-wide noise of the default seed, built on first use.
double Noise1(double x);
double PerlinNoise1D(double x, double alpha, double beta, int octaves);
