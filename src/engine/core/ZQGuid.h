#pragma once
#include <cstdint>
#include <string>

// A 128-bit identifier laid out as the four fields that its text form and
// every file and message encoding name separately.
struct ZQGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    bool IsZero() const;
    friend bool operator==(const ZQGuid&, const ZQGuid&) = default;
};

// A fresh random identifier (RFC 4122 version 4, 16 bytes from getrandom);
// false and the zero identifier when the system has no randomness to give.
bool CreateGuid(ZQGuid* out);

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case hexadecimal.
std::string GuidToText(const ZQGuid& guid);

// Parses exactly the 36-character form GuidToText makes (hexadecimal of
// either case). Anything else, a field too wide or too short included, gives
// false and the zero identifier.
bool TextToGuid(const std::string& text, ZQGuid* out);
