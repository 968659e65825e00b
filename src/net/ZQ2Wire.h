/*
 * Splits and joins integers by shifts, so neither host byte order nor alignment matters; the
 * caller must supply 2 or 4 bytes.
 */
#pragma once
#include <cstdint>

// Integers on the wire, most significant byte first.
namespace ZQ2 {

inline void Put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

inline void Put32(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

inline uint16_t Get16(const uint8_t* at) { return uint16_t((at[0] << 8) | at[1]); }

inline uint32_t Get32(const uint8_t* at) {
    // Widened before shifting, since a byte promoted to int could reach the sign bit.
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

}  // namespace ZQ2
