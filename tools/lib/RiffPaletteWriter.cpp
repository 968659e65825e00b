/*
 * Serialises a palette in memory as one RIFF form with a single data chunk; more than 65535
 * colours would overflow the 16-bit count.
 */
#include "RiffPaletteWriter.h"

#include "ByteOutput.h"

namespace {

constexpr uint16_t kPaletteVersion = 0x0300;

}  // namespace

std::vector<uint8_t> EncodeRiffPalette(const std::vector<ZQColour>& colours) {
    if (colours.size() > 0xFFFF) return {};
    const uint32_t dataBytes = 4 + 4 * uint32_t(colours.size());  // version, count, entries
    ByteOutput out;
    out.Tag("RIFF");
    // Two colours give dataBytes 12 and 24 here, in a 32-byte file.
    out.U32(4 + 8 + dataBytes);  // "PAL " and the data chunk's header and body
    out.Tag("PAL ");
    out.Tag("data");
    out.U32(dataBytes);
    out.U16(kPaletteVersion);
    out.U16(uint16_t(colours.size()));
    for (const ZQColour& c : colours) out.U8(c.red), out.U8(c.green), out.U8(c.blue), out.U8(c.alpha);
    return out.Take();
}
