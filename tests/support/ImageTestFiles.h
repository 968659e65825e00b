#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQFile.h"

// The readers must behave the same over both file implementations, which
// answer past-end reads and seeks differently.
enum class FileKind { Memory, Stream };

std::string FileKindName(FileKind kind);

// bytes seen through a ZQBuffer or through a ZQFileLE over an in-memory stream.
class BytesFile {
public:
    BytesFile(std::vector<uint8_t> bytes, FileKind kind);
    ZQFile* get() { return file.get(); }

private:
    std::vector<uint8_t> bytes;  // the stream reads from here
    std::unique_ptr<ZQFile> file;
};

// Little-endian field edits on a good file, to make a damaged one.
void PatchU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
