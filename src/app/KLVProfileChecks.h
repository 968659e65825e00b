#pragma once
#include <cstdint>

// The mixing constants of a profile's check value: the writer and the reader
// (and the tests that build profiles by hand) share them.
namespace KLVProfileChecks {
constexpr uint32_t kBoardsetId = 0x5B3D9A17;
constexpr uint32_t kBoardIndex = 0x2C81F4E3;
constexpr uint32_t kScore = 0x71A6C05D;
constexpr uint32_t kLives = 0x0E9B3F72;
constexpr uint32_t kOpponentId = 0x4D27E8B9;
constexpr uint32_t kOpponentScore = 0x93F0516C;
constexpr uint32_t kPackId = 0x6AC4127E;
constexpr uint32_t kStage = 0x38E5BD41;

// A float made a check term: NaN and negatives count 0, values past the u32
// range 0xFFFFFFFF, others their truncation.
inline uint32_t TruncatedFloat(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}
}  // namespace KLVProfileChecks
