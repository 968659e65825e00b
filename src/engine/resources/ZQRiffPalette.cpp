/*
 * Checks the header, then reads the wanted entries in one block and swaps their red and blue
 * bytes.
 */
#include "engine/resources/ZQRiffPalette.h"

#include <algorithm>
#include <vector>

#include "engine/resources/ZQCheckedReader.h"

namespace {

// On success the reader stands 24 bytes past its start, at the first entry.
bool ReadHeader(ZQCheckedReader& in, uint16_t& entries) {
    // The sizes and the version are not needed: the entry count says it all.
    return in.ReadTag("RIFF") && in.Skip(4) && in.ReadTag("PAL ") && in.ReadTag("data") && in.Skip(6) &&
           in.ReadU16(entries);
}

}  // namespace

bool ReadRiffPalette(ZQFile* file, ZQColour* out, int32_t maxEntries) {
    if (!file) return false;
    ZQCheckedReader in(*file);
    uint16_t entries;
    if (!ReadHeader(in, entries)) return false;
    // With 256 entries in the file and maxEntries 16, count is 16; a negative maxEntries gives 0.
    const size_t count = size_t(std::clamp<int32_t>(maxEntries, 0, entries));
    if (count > 0 && !out) return false;
    std::vector<uint8_t> bytes(4 * count);
    if (!in.ReadBytes(bytes.data(), bytes.size())) return false;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* e = &bytes[4 * k];
        out[k] = ZQColour{e[2], e[1], e[0], e[3]};
    }
    return true;
}
