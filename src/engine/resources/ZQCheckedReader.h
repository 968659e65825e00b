#pragma once
#include <cstddef>
#include <cstdint>

class ZQFile;

// Reads a file from outside without trusting it: every read first checks
// that the bytes are really there, so a length or count from the file can be
// weighed against what remains before anything is allocated. The two file
// implementations answer past-end reads and seeks differently; this class
// never asks them to do either.
class ZQCheckedReader {
public:
    // Starts at the file's current position.
    explicit ZQCheckedReader(ZQFile& file);

    int64_t Size() const { return size; }
    int64_t Position() const { return position; }
    int64_t Remaining() const { return size - position; }
    bool Has(uint64_t bytes) const { return bytes <= uint64_t(Remaining()); }

    // False (position unchanged) when offset lies outside 0..Size().
    bool SeekTo(int64_t offset);
    bool Skip(uint64_t bytes);

    // False, with the value 0, when the bytes are not all there.
    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadS32(int32_t& value);
    bool ReadBytes(void* destination, size_t count);
    // True when the next bytes are exactly tag's four characters.
    bool ReadTag(const char (&tag)[5]);

private:
    bool ReadLittleEndian(uint32_t& value, int count);
    bool SkipShortGap();

    ZQFile& file;
    int64_t size;
    int64_t position;
    // Where the file itself is, as this reader left it (-1: not known), so
    // that reading field after field does not ask the file each time.
    int64_t fileAt;
};
