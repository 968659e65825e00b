/*
 * Serves bytes to reader tests through either kind of ZQFile, and overwrites fields in them to
 * make damaged files.
 */
#include "ImageTestFiles.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/files/ZQBuffer.h"

std::string FileKindName(FileKind kind) { return kind == FileKind::Memory ? "Memory" : "Stream"; }

BytesFile::BytesFile(std::vector<uint8_t> data, FileKind kind) : bytes(std::move(data)) {
    if (kind == FileKind::Memory) {
        auto buffer = std::make_unique<ZQBuffer>();
        buffer->Allocate(int32_t(bytes.size()), 0);
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (!bytes.empty()) std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
        file = std::move(buffer);
        return;
    }
    // fmemopen refuses an empty block.
    FILE* stream = bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream) throw std::runtime_error("fmemopen failed");
    file = std::make_unique<ZQFileLE>(stream);
}

void PatchU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    // The low byte goes first, so 0x1234 is stored as 34 12; at() throws when the field runs past
    // the end.
    bytes.at(offset) = uint8_t(value);
    bytes.at(offset + 1) = uint8_t(value >> 8);
}

void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    PatchU16(bytes, offset, uint16_t(value));
    PatchU16(bytes, offset + 2, uint16_t(value >> 16));
}
