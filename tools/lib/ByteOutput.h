#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Builds a file's bytes field by field, little-endian, for the content
// writers.
class ByteOutput {
public:
    void U8(uint8_t value) { bytes.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void S32(int32_t value) { U32(uint32_t(value)); }
    void Tag(const char (&tag)[5]) { Raw(tag, 4); }
    void Raw(const void* data, size_t count);
    void Zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
    // Overwrites a 32-bit field already written, for sizes known only at the end.
    void PatchU32(size_t offset, uint32_t value);

    size_t Size() const { return bytes.size(); }
    std::vector<uint8_t> Take() { return std::move(bytes); }

private:
    std::vector<uint8_t> bytes;
};

// Writes bytes to a new file beside path (creating its folders), then renames it over path, so a
// failed write never leaves a damaged file in place of a good one.
bool SaveBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);
