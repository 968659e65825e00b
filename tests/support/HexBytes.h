#pragma once
// Bytes as upper-case hexadecimal digits, two a byte, for comparing what a
// writer produced with the bytes a peer expects.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }
