#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ZQFile;

// Archive bytes laid out field by field, independently of the engine's
// builder, so that tests of the reader do not lean on the writer.
struct ArchiveTestMember {
    std::string name;
    std::string bytes;
};
std::vector<uint8_t> ArchiveTestBytes(const std::vector<ArchiveTestMember>& members);

// Offset of directory entry index's offset field in ArchiveTestBytes's layout
// (its size field follows 4 bytes later), for damaging one entry.
size_t ArchiveTestEntryOffsetField(const std::vector<ArchiveTestMember>& members, size_t index);

// Everything from the file's start, through ReadBytes.
std::string ReadWholeFile(ZQFile* file);
