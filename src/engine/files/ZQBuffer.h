#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/files/ZQFile.h"

// A file over a block of memory that it owns (archive members, network
// replies). Its size is what was allocated, grown or written, whichever
// reaches furthest. Reads never pass the size: a fixed-width read that does
// not fit answers 3 (3.0 for float and double) and leaves the cursor; writes
// grow the block in whole 1024-byte steps, by at least half of what it holds.
class ZQBuffer : public ZQFile {
public:
    static constexpr int32_t kPastEnd = 3;
    static constexpr int32_t kGrowStep = 1024;

    ZQBuffer() : ZQFile(kPastEnd) {}

    // Origins 0 and 1 accept a target in 0..size-1, origin 2 (target =
    // size - offset) one in 0..size. 1 when the cursor moved, else 0.
    int32_t Seek(int32_t origin, int32_t offset) override;
    int32_t GetSize() override { return size; }

    // A length beyond the bytes that remain reads nothing past the length
    // field and gives an empty text.
    std::string ReadString() override;
    // count bytes, or nothing and 0 when they are not all there (as for a
    // null destination or a count of 0).
    int32_t ReadBytes(int32_t count, void* destination) override;

    // count bytes; a null source or a count of 0 stores nothing and answers 0,
    // like the disk file.
    int32_t WriteBytes(int32_t count, const void* source) override;

    int32_t Tell() override { return cursor; }
    bool IsEof() override { return cursor >= size; }

    uint8_t* GetData() { return data.get(); }
    const uint8_t* GetData() const { return data.get(); }
    // Replaces the block by size bytes of fill; cursor 0, status 1.
    void Allocate(int32_t newSize, int32_t fill);
    void ZeroFill();
    // Adds extra bytes (zeroed) after the old ones; returns the new size, or
    // the old one when it cannot grow.
    int32_t Grow(int32_t extra);
    // The first index at which text stands wholly before the cursor (in what
    // has been written); -1 when none.
    int32_t Find(const std::string& text) const;

protected:
    bool ReadField(int count, uint8_t* field) override;

private:
    bool Fits(int32_t count) const;
    bool Room(int32_t count) const;
    // A block of newCapacity bytes holding the old ones, the rest zeroed.
    bool Reserve(int32_t newCapacity);
    // Room for needed bytes in all, grown geometrically; false when none.
    bool EnsureCapacity(int64_t needed);

    std::unique_ptr<uint8_t[]> data;
    int32_t cursor = 0;
    int32_t size = 0;
    // The block's length; the bytes past size are always zero.
    int32_t capacity = 0;
};
