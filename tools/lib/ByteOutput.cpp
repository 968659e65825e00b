/*
 * Appends integers to a growing byte vector in a fixed byte order, whatever the machine's own, and
 * saves finished bytes by way of a temporary file.
 */
#include "ByteOutput.h"

#include <filesystem>

#include <cstdio>

// Low byte first: 0x1234 is stored as 34 12. U32 builds on this, low half first.
void ByteOutput::U16(uint16_t value) {
    U8(uint8_t(value));
    U8(uint8_t(value >> 8));
}

void ByteOutput::U32(uint32_t value) {
    U16(uint16_t(value));
    U16(uint16_t(value >> 16));
}

void ByteOutput::Raw(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
}

// at() throws if the field has not been written yet, rather than writing past the end.
void ByteOutput::PatchU32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + size_t(i)) = uint8_t(value >> (8 * i));
}

bool SaveBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Generators write into folders of the pack that may not exist yet.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A failure here needs no report, as the fopen below then fails.
    std::error_code ignored;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    const std::string temporary = path + ".new";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes the buffer, so a full disk may show only here.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
