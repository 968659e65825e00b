#include "engine/core/ZQRandom.h"

#include <mutex>

namespace {

constexpr int kWords = 624;
constexpr int kMiddle = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kDefaultSeed = 4357;

struct Generator {
    uint32_t words[kWords];
    int index = kWords + 1;  // past kWords: never seeded

    void Seed(uint32_t seed) {
        words[0] = seed;
        for (int i = 1; i < kWords; ++i) words[i] = 69069u * words[i - 1];
        index = kWords;
    }

    void Regenerate() {
        for (int i = 0; i < kWords; ++i) {
            const uint32_t y = (words[i] & kUpperMask) | (words[(i + 1) % kWords] & kLowerMask);
            words[i] = words[(i + kMiddle) % kWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        }
        index = 0;
    }

    uint32_t Next() {
        if (index > kWords) Seed(kDefaultSeed);
        if (index == kWords) Regenerate();
        uint32_t y = words[index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }
};

// The loader threads draw too; a lock keeps the state whole.
std::mutex generatorMutex;
Generator generator;

}  // namespace

void SeedRandom(uint32_t seed) {
    std::lock_guard<std::mutex> lock(generatorMutex);
    generator.Seed(seed);
}

uint32_t RandomWord() {
    std::lock_guard<std::mutex> lock(generatorMutex);
    return generator.Next();
}

uint32_t RandomInt(uint32_t n) { return RandomWord() % (n == 0 ? 1u : n); }

float RandomFloatFromWord(uint32_t word, float x) {
    // The top 128 words round up to 2^32 in single precision; they stay just
    // below 1 so that x itself is never drawn.
    constexpr float kBelowOne = 1.0f - 0x1p-24f;
    float unit = static_cast<float>(word) * 0x1p-32f;
    if (unit > kBelowOne) unit = kBelowOne;
    return (unit - 0.5f) * 2.0f * x;
}

float RandomFloat(float x) { return RandomFloatFromWord(RandomWord(), x); }
