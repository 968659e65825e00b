/*
 * Builds a small archive in memory by hand and reads engine files back whole. One pass over the
 * members sizes the directory, the next writes its entries, and the last appends the contents in
 * the same order, so that each stored offset meets its bytes. Numbers go out low byte first
 * whatever the machine's own order.
 */
#include "ArchiveTestBytes.h"

#include "engine/files/ZQFile.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 24));
}

}  // namespace

std::vector<uint8_t> ArchiveTestBytes(const std::vector<ArchiveTestMember>& members)
{
    // The fixed header takes 15 bytes: seven literal ones, then two four-byte numbers. A single
    // member named "a.txt" adds 12 + 5, so its data starts at 32.
    uint32_t dataStart = 15;
    for (const ArchiveTestMember& member : members)
        dataStart += 12 + static_cast<uint32_t>(member.name.size());
    std::vector<uint8_t> out = {'0', 'A', 'Q', 'Z', 1, 0, 0};
    Put32(out, dataStart);
    Put32(out, static_cast<uint32_t>(members.size()));
    uint32_t offset = dataStart;
    for (const ArchiveTestMember& member : members) {
        Put32(out, static_cast<uint32_t>(member.name.size()));
        out.insert(out.end(), member.name.begin(), member.name.end());
        Put32(out, offset);
        Put32(out, static_cast<uint32_t>(member.bytes.size()));
        offset += static_cast<uint32_t>(member.bytes.size());
    }
    for (const ArchiveTestMember& member : members)
        out.insert(out.end(), member.bytes.begin(), member.bytes.end());
    return out;
}

size_t ArchiveTestEntryOffsetField(const std::vector<ArchiveTestMember>& members, size_t index)
{
    // Repeats the builder's size sums, so the two must change together; "a.txt" at index 0 gives
    // 15 + 4 + 5 = 24. The index must be below members.size().
    size_t at = 15;
    for (size_t i = 0; i < index; ++i)
        at += 12 + members[i].name.size();
    return at + 4 + members[index].name.size();
}

std::string ReadWholeFile(ZQFile* file)
{
    if (!file)
        return {};
    std::string bytes(static_cast<size_t>(file->GetSize()), '\0');
    file->Seek(0, 0);
    // A short read gives an empty string, just as an empty file does.
    if (!bytes.empty() && file->ReadBytes(static_cast<int32_t>(bytes.size()), bytes.data()) != static_cast<int32_t>(bytes.size()))
        return {};
    return bytes;
}
