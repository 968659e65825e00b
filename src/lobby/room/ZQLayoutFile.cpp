/*
 * Stores fields at a cursor in the block of a borrowed buffer, and asks that buffer for more when
 * a field does not fit. Growing can move the block, so Grow fetches the pointer and the capacity
 * again before the write goes on.
 */
#include "lobby/room/ZQLayoutFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "engine/files/ZQBuffer.h"

ZQLayoutFile::ZQLayoutFile(ZQBuffer& target) : buffer(target), block(target.GetData()), capacity(target.GetSize())
{
    if (!block) capacity = 0;
    status = kStatusOk;
}

int32_t ZQLayoutFile::Seek(int32_t origin, int32_t offset)
{
    int64_t target = offset;
    if (origin == 1) target = int64_t{cursor} + offset;
    else if (origin == 2) target = int64_t{length} - offset;
    // From the end, offset 0 reaches the place for appending; the other origins stop at the last
    // written byte. With length 10, origin 2 and offset 0 sets the cursor to 10, while origin 0
    // and offset 10 is refused.
    const int64_t last = origin == 2 ? length : int64_t{length} - 1;
    if (target < 0 || target > last) return 0;
    cursor = int32_t(target);
    return 1;
}

int32_t ZQLayoutFile::WriteFloat(float value) { return Store(std::bit_cast<uint32_t>(value)); }

int32_t ZQLayoutFile::WriteGuid(const ZQGuid& guid)
{
    if (!Room(16)) return 0;
    uint8_t* at = block + cursor;
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(guid.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) at[4 + i] = uint8_t(guid.data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) at[6 + i] = uint8_t(guid.data3 >> (8 * i));
    std::memcpy(at + 8, guid.data4, 8);
    Advance(16);
    return 16;
}

int32_t ZQLayoutFile::WriteBytes(int32_t count, const void* source)
{
    if (!source || count <= 0 || !Room(size_t(count))) return 0;
    std::memcpy(block + cursor, source, size_t(count));
    Advance(count);
    return count;
}

bool ZQLayoutFile::Grow(size_t count)
{
    const int64_t needed = int64_t{cursor} + int64_t(count);
    // Half again, so a long run of writes past a short estimate copies the
    // block a logarithmic number of times.
    const int64_t extra = std::max(needed - capacity, int64_t{capacity} / 2 + ZQBuffer::kGrowStep);
    // After one failure no further growth is tried, though a small field may still fit in the old
    // block.
    if (status == kStatusOk && needed <= INT32_MAX) {
        const int32_t grown = buffer.Grow(int32_t(std::min<int64_t>(extra, INT32_MAX - capacity)));
        if (grown >= needed) {
            block = buffer.GetData();
            capacity = grown;
            return true;
        }
    }
    status = kStatusNoData;
    return false;
}
