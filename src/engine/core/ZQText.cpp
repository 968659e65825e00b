/*
 * Trims, compares, lower-cases and escapes 8-bit texts one byte at a time. Case folding goes
 * through LowerAscii, which leaves bytes outside A to Z alone whatever the locale. URL encoding
 * copies letters and digits and hands other bytes to AppendPercentHex.
 */
#include "engine/core/ZQText.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Narrow on purpose of the header's rule: '-', '.', '_' and '~' are escaped too.
bool IsUrlSafe(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string TrimLeft(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string{} : text.substr(first);
}

std::string TrimRight(const std::string& text) {
    const size_t last = text.find_last_not_of(' ');
    // An index becomes a length: in "ab  " the last non-blank is at 1, so 2 bytes stay.
    return last == std::string::npos ? std::string{} : text.substr(0, last + 1);
}

std::string TrimBlanks(const std::string& text) { return TrimRight(TrimLeft(text)); }

void ToLowerCase(std::string& text) {
    for (char& c : text) c = LowerAscii(c);
}

std::string GetFileExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    // ".ent" gives empty, while "a.b.ENT" gives "ent".
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = path.substr(dot + 1);
    ToLowerCase(extension);
    return extension;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendPercentHex(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    // Byte 0xE9 splits into 14 and 9, giving "%E9".
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

std::string UrlEncode(const std::string& text, bool spaceAsPlus) {
    std::string encoded;
    // Worst case, with every byte becoming %XX, so appending never reallocates.
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUrlSafe(byte)) {
            encoded.push_back(c);
        } else if (byte == ' ' && spaceAsPlus) {
            encoded.push_back('+');
        } else {
            AppendPercentHex(encoded, byte);
        }
    }
    return encoded;
}
