#pragma once
#include <cstdint>

// A 32-bit kind code written as four characters, the first in the most
// significant byte: ZQFourCC("SCNE"). Multi-character literals would do the
// same on this compiler, but they warn and their value is implementation
// defined, so codes are built here.
constexpr uint32_t ZQFourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Every entity type answers this code, so it asks for "anything".
inline constexpr uint32_t ZQKindUnknown = ZQFourCC("UNKN");
