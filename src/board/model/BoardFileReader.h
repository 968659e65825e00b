#pragma once
#include <cstdint>
#include <string>

class ZQFile;

// Reads a board file's fields with every length and count held against the
// bytes that remain, so a damaged or hostile file fails cleanly instead of
// reading garbage or allocating without bound. Once a read fails the reader
// stays failed.
class BoardFileReader {
public:
    explicit BoardFileReader(ZQFile* source);

    bool ReadU32(uint32_t& out);
    bool ReadU8(uint8_t& out);
    bool ReadF32(float& out, uint32_t& bits);
    // An s32 byte count, then the bytes; the count must fit the file and the
    // cap. The stored length is returned for the integrity sum.
    bool ReadString(std::string& out, uint32_t& length);
    // A count whose records need at least minRecordBytes each: bounded by
    // the cap and by what remains.
    bool ReadCount(uint32_t& out, uint32_t cap, uint32_t minRecordBytes);

    // Accounts for bytes that a record reader takes from File() itself.
    bool Reserve(uint32_t bytes) { return Take(bytes); }

    bool Failed() const { return failed; }
    ZQFile* File() const { return file; }

private:
    bool Take(int64_t bytes);
    int64_t Remaining() const { return size - position; }

    ZQFile* file;
    int64_t size = 0;
    int64_t position = 0;
    bool failed = false;
};
