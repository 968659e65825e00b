#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/ZQFile.h"

class ZQBuffer;

// A write-only file laid out straight into a buffer's block, for the room
// file and the mailboxes: a record writes dozens of small fields, and
// through ZQBuffer each costs two calls and a memcpy of a few bytes, which
// over a room of many thousand records is most of a frame. Here each field
// is one call and a store. The bytes are those ZQBuffer would hold; the
// buffer's block grows (by half again) when a field does not fit.
//
// The buffer's own cursor and size are not kept up: Tell() says how many
// bytes count. The block past them holds whatever it held before.
class ZQLayoutFile final : public ZQFile {
public:
    // Writes from the buffer's first byte.
    explicit ZQLayoutFile(ZQBuffer& buffer);

    // Moves the cursor within what was written (origins as ZQBuffer's); 1
    // when it moved, else 0.
    int32_t Seek(int32_t origin, int32_t offset) override;
    int32_t GetSize() override { return length; }
    int32_t Tell() override { return cursor; }
    bool IsEof() override { return cursor >= length; }

    // Nothing is read back.
    std::string ReadString() override { return {}; }
    int32_t ReadBytes(int32_t, void*) override { return 0; }

    int32_t WriteInt8(int8_t value) override { return Store(uint8_t(value)); }
    int32_t WriteInt16(int16_t value) override { return Store(uint16_t(value)); }
    int32_t WriteInt32(int32_t value) override { return Store(uint32_t(value)); }
    int32_t WriteUInt8(uint8_t value) override { return Store(value); }
    int32_t WriteUInt16(uint16_t value) override { return Store(value); }
    int32_t WriteUInt32(uint32_t value) override { return Store(value); }
    int32_t WriteFloat(float value) override;
    int32_t WriteGuid(const ZQGuid& guid) override;
    // A null source or a count of 0 stores nothing and answers 0.
    int32_t WriteBytes(int32_t count, const void* source) override;

protected:
    bool ReadField(int, uint8_t*) override { return false; }

private:
    // Little-endian, whatever the machine's order.
    template <typename Bits>
    int32_t Store(Bits value)
    {
        if (!Room(sizeof(Bits))) return 0;
        uint8_t* at = block + cursor;
        for (size_t i = 0; i < sizeof(Bits); ++i) at[i] = uint8_t(uint64_t{value} >> (8 * i));
        Advance(int32_t(sizeof(Bits)));
        return int32_t(sizeof(Bits));
    }
    bool Room(size_t count) { return count <= size_t(capacity - cursor) || Grow(count); }
    // Grows the block for count more bytes; false when it cannot, and the
    // status stays 2 from then on, so a file with a field missing is never
    // taken for whole.
    bool Grow(size_t count);
    void Advance(int32_t count)
    {
        cursor += count;
        if (cursor > length) length = cursor;
    }

    ZQBuffer& buffer;
    uint8_t* block;
    int32_t capacity;
    int32_t cursor = 0;
    int32_t length = 0;  // the furthest byte written
};
