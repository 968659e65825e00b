#include "engine/resources/ZQCheckedReader.h"

#include <algorithm>
#include <cstring>

#include "engine/files/ZQFile.h"

ZQCheckedReader::ZQCheckedReader(ZQFile& f)
    : file(f), size(std::max<int32_t>(0, f.GetSize())), position(f.Tell()), fileAt(position) {
    if (position < 0 || position > size) position = size;
}

// The file itself is moved only when bytes are read: a memory file refuses
// a seek to its very end, where there is nothing left to read anyway.
bool ZQCheckedReader::SeekTo(int64_t offset) {
    if (offset < 0 || offset > size) return false;
    position = offset;
    return true;
}

bool ZQCheckedReader::Skip(uint64_t bytes) {
    if (!Has(bytes)) return false;
    return SeekTo(position + int64_t(bytes));
}

// A few bytes skipped forward are read past rather than sought over: a
// seek costs a system call, reading on from the file's buffer none.
bool ZQCheckedReader::SkipShortGap() {
    constexpr int64_t kShortGap = 256;
    const int64_t gap = position - fileAt;
    if (fileAt < 0 || gap <= 0 || gap > kShortGap) return false;
    uint8_t discarded[kShortGap];
    if (file.ReadBytes(int32_t(gap), discarded) != int32_t(gap)) {
        fileAt = -1;
        return false;
    }
    fileAt = position;
    return true;
}

bool ZQCheckedReader::ReadBytes(void* destination, size_t count) {
    if (count == 0) return true;
    if (!Has(count)) return false;
    if (fileAt != position && !SkipShortGap()) {
        file.Seek(0, int32_t(position));
        fileAt = file.Tell();
        if (fileAt != position) return false;
    }
    if (file.ReadBytes(int32_t(count), destination) != int32_t(count)) {
        fileAt = -1;
        return false;
    }
    position += int64_t(count);
    fileAt = position;
    return true;
}

bool ZQCheckedReader::ReadLittleEndian(uint32_t& value, int count) {
    value = 0;
    uint8_t bytes[4] = {};
    if (!ReadBytes(bytes, size_t(count))) return false;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return true;
}

bool ZQCheckedReader::ReadU8(uint8_t& value) {
    uint32_t v;
    const bool ok = ReadLittleEndian(v, 1);
    value = uint8_t(v);
    return ok;
}

bool ZQCheckedReader::ReadU16(uint16_t& value) {
    uint32_t v;
    const bool ok = ReadLittleEndian(v, 2);
    value = uint16_t(v);
    return ok;
}

bool ZQCheckedReader::ReadU32(uint32_t& value) { return ReadLittleEndian(value, 4); }

bool ZQCheckedReader::ReadS32(int32_t& value) {
    uint32_t v;
    const bool ok = ReadLittleEndian(v, 4);
    value = int32_t(v);
    return ok;
}

bool ZQCheckedReader::ReadTag(const char (&tag)[5]) {
    char bytes[4];
    return ReadBytes(bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
}
