/*
 * Serialises a board set field by field while adding up a checksum, then seals that sum as the
 * last field. The write order is the file layout, and each addition to the sum must match what the
 * reader adds, so the two change together.
 */
#include "BoardWriter.h"

#include <cstring>

#include "ByteOutput.h"
#include "board/model/BoardFileFormat.h"

namespace {

// The text follows its length with no terminator; the length is returned because that, not the
// characters, enters the sum.
uint32_t String(ByteOutput& out, const std::string& text)
{
    out.U32(uint32_t(text.size()));
    out.Raw(text.data(), text.size());
    return uint32_t(text.size());
}

// The sum takes the bit pattern, not the number: 1.0f adds 0x3F800000.
uint32_t Float(ByteOutput& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.U32(bits);
    return bits;
}

}  // namespace

std::vector<uint8_t> EncodeBoardFile(const BoardSetRecord& set)
{
    ByteOutput out;
    // Unsigned, so the additions wrap modulo 2^32.
    uint32_t sum = BoardFileFormat::kVersion;
    out.U32(BoardFileFormat::kVersion);
    out.U32(set.id);
    sum += set.id;
    sum += String(out, set.name);
    out.U32(set.packId);
    sum += set.packId;
    sum += String(out, set.packName);
    sum += String(out, set.thumbnailName);
    out.U8(set.hidden);
    out.U8(set.extraFlag);
    sum += set.hidden + set.extraFlag;
    out.U32(uint32_t(set.layers.size()));
    sum += uint32_t(set.layers.size());
    for (const BoardLayerRecord& layer : set.layers) {
        out.U32(layer.tag);
        sum += layer.tag;
        sum += String(out, layer.name);
        out.U32(layer.powerUpMask);
        sum += layer.powerUpMask;
        sum += String(out, layer.background);
        out.U32(uint32_t(layer.objects.size()));
        sum += uint32_t(layer.objects.size());
        for (const BoardObjectRecord& object : layer.objects) {
            // The lengths of these two names are written but stay out of the sum.
            String(out, object.className);
            String(out, object.definitionName);
            sum += Float(out, object.x);
            sum += Float(out, object.y);
        }
    }
    out.U32(BoardFileFormat::Seal(sum));
    return out.Take();
}
