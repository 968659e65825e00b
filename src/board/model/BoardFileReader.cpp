/*
 * Hands out a board file's fields in order, each checked against a running count of the bytes
 * left. Take books the bytes before any read touches the file, and its first refusal sets failed,
 * which makes every later read refuse too.
 */
#include "board/model/BoardFileReader.h"

#include <cstring>
#include <vector>

#include "board/model/BoardFileFormat.h"
#include "engine/files/ZQFile.h"

BoardFileReader::BoardFileReader(ZQFile* source) : file(source)
{
    if (!file) {
        failed = true;
        return;
    }
    position = file->Tell();
    size = file->GetSize();
    if (position < 0 || size < position)
        failed = true;
}

bool BoardFileReader::Take(int64_t bytes)
{
    // With 3 bytes left, a request for 4 fails and position stays put.
    if (failed || bytes < 0 || bytes > Remaining()) {
        failed = true;
        return false;
    }
    position += bytes;
    return true;
}

bool BoardFileReader::ReadU32(uint32_t& out)
{
    if (!Take(4))
        return false;
    out = file->ReadUInt32();
    return true;
}

bool BoardFileReader::ReadU8(uint8_t& out)
{
    if (!Take(1))
        return false;
    out = file->ReadUInt8();
    return true;
}

bool BoardFileReader::ReadF32(float& out, uint32_t& bits)
{
    if (!ReadU32(bits))
        return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

bool BoardFileReader::ReadString(std::string& out, uint32_t& length)
{
    uint32_t count = 0;
    if (!ReadU32(count))
        return false;
    // Compared unsigned, so a stored -1 becomes 4294967295 and exceeds the cap.
    if (count > uint32_t(BoardFileFormat::kMaxStringBytes) || !Take(count)) {
        failed = true;
        return false;
    }
    if (count == 0) {
        out.clear();
        length = 0;
        return true;
    }
    std::vector<char> bytes(count);
    if (file->ReadBytes(int32_t(count), bytes.data()) != int32_t(count)) {
        failed = true;
        return false;
    }
    // Stored names stop at their first NUL, as every other file string does.
    out.assign(bytes.data(), strnlen(bytes.data(), count));
    // The stored count, not the cut text: the bytes "ab", NUL, "c" give "ab" with length 4.
    length = count;
    return true;
}

bool BoardFileReader::ReadCount(uint32_t& out, uint32_t cap, uint32_t minRecordBytes)
{
    if (!ReadU32(out))
        return false;
    // The product is 64-bit, so a large count cannot wrap round to a small one.
    if (out > cap || int64_t(out) * minRecordBytes > Remaining()) {
        failed = true;
        return false;
    }
    return true;
}
