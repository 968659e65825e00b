#pragma once
#include <cstdint>

// The board file (".tbs"): shared by the game's reader and the content
// tools' writer, so both agree on the version and the integrity seal.
namespace BoardFileFormat {

inline constexpr uint32_t kVersion = 5;

// The trailing value is the running sum of the file's numbers, sealed.
inline constexpr uint32_t kSealMultiplier = 0x9E3779B1u;
inline constexpr uint32_t kSealMask = 0x4B4C5631u;

inline constexpr uint32_t Seal(uint32_t runningSum) { return (runningSum * kSealMultiplier) ^ kSealMask; }

// Limits for files that come from outside. Names and paths are short; a
// board holds at most a cell's worth of objects per 10 x 10 pixels many
// times over; a board set holds a modest number of levels.
inline constexpr int32_t kMaxStringBytes = 1024;
inline constexpr uint32_t kMaxLayers = 256;
inline constexpr uint32_t kMaxObjectsPerLayer = 16384;
// The smallest object record: two empty strings and two floats.
inline constexpr uint32_t kMinObjectRecordBytes = 4 + 4 + 4 + 4;
// The smallest layer record: tag, name, mask, background, count.
inline constexpr uint32_t kMinLayerRecordBytes = 4 + 4 + 4 + 4 + 4;

}  // namespace BoardFileFormat
