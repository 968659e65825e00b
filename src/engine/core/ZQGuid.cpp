/*
 * Makes random identifiers and converts them to and from their 36-character text. CreateGuid and
 * TextToGuid both clear the output first and assign it only on success, so a caller that gets
 * false holds the zero identifier, not a half-filled one.
 */
#include "engine/core/ZQGuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/ZQText.h"

namespace {

constexpr size_t kGuidTextLength = 36;

// Digits per field in text order: data1, data2, data3, then the eight data4 bytes.
constexpr int kFieldDigits[] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
// Where a '-' stands in the text.
bool IsDashPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// getrandom may hand over fewer bytes than asked or be interrupted by a signal, so the loop goes
// on from done until count bytes are there.
bool FillRandom(uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool ZQGuid::IsZero() const { return *this == ZQGuid{}; }

bool CreateGuid(ZQGuid* out) {
    *out = ZQGuid{};
    uint8_t bytes[16];
    if (!FillRandom(bytes, sizeof bytes)) return false;
    ZQGuid guid;
    std::memcpy(&guid.data1, bytes, 4);
    std::memcpy(&guid.data2, bytes + 4, 2);
    std::memcpy(&guid.data3, bytes + 6, 2);
    std::memcpy(guid.data4, bytes + 8, 8);
    // Version 4 (random) in the top nibble of data3, variant 10xx in data4[0].
    guid.data3 = static_cast<uint16_t>((guid.data3 & 0x0FFF) | 0x4000);
    // The mask keeps the low six bits and 0x80 sets the top two to 10, so 0xFF becomes 0xBF.
    guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3F) | 0x80);
    *out = guid;
    return true;
}

std::string GuidToText(const ZQGuid& guid) {
    char text[kGuidTextLength + 1];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.data1, guid.data2,
                  guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4],
                  guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

bool TextToGuid(const std::string& text, ZQGuid* out) {
    *out = ZQGuid{};
    // 32 digits and 4 dashes make exactly 36, so this one check keeps every text[at] below in
    // range and rules out trailing text.
    if (text.size() != kGuidTextLength) return false;
    uint32_t fields[11] = {};
    size_t at = 0;
    for (size_t field = 0; field < 11; ++field) {
        if (IsDashPosition(at)) {
            if (text[at] != '-') return false;
            ++at;
        }
        for (int digit = 0; digit < kFieldDigits[field]; ++digit, ++at) {
            const int value = HexDigitValue(text[at]);
            if (value < 0) return false;
            // Each digit shifts in four bits: "1F" gives 1, then 0x1F. The widest field has eight
            // digits and just fills 32 bits.
            fields[field] = (fields[field] << 4) | static_cast<uint32_t>(value);
        }
    }
    ZQGuid guid;
    guid.data1 = fields[0];
    guid.data2 = static_cast<uint16_t>(fields[1]);
    guid.data3 = static_cast<uint16_t>(fields[2]);
    for (int i = 0; i < 8; ++i) guid.data4[i] = static_cast<uint8_t>(fields[3 + i]);
    *out = guid;
    return true;
}
