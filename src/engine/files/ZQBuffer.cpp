#include "engine/files/ZQBuffer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

bool ZQBuffer::Fits(int32_t count) const { return count >= 0 && data && cursor <= size - count; }

bool ZQBuffer::Room(int32_t count) const { return count >= 0 && data && cursor <= capacity - count; }

bool ZQBuffer::Reserve(int32_t newCapacity) {
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(newCapacity)]());
    if (!grown) return false;
    if (data) std::memcpy(grown.get(), data.get(), static_cast<size_t>(size));
    data = std::move(grown);
    capacity = newCapacity;
    return true;
}

int32_t ZQBuffer::Seek(int32_t origin, int32_t offset) {
    int64_t target = offset;
    if (origin == 1) target = int64_t{cursor} + offset;
    else if (origin == 2) target = int64_t{size} - offset;
    // From the end the position just past the last byte is allowed too.
    const int64_t last = origin == 2 ? size : int64_t{size} - 1;
    if (target < 0 || target > last) return 0;
    cursor = static_cast<int32_t>(target);
    return 1;
}

bool ZQBuffer::ReadField(int count, uint8_t* field) { return ReadBytes(count, field) == count; }

std::string ZQBuffer::ReadString() {
    // Without a whole length field there is no string; the past-end answer
    // of ReadUInt32 must not be taken for a length.
    if (!Fits(4)) return {};
    const uint32_t length = ReadUInt32();
    if (length > static_cast<uint32_t>(size - cursor)) return {};
    std::string text(reinterpret_cast<const char*>(data.get() + cursor), length);
    cursor += static_cast<int32_t>(length);
    return UpToNul(std::move(text));
}

int32_t ZQBuffer::ReadBytes(int32_t count, void* destination) {
    if (!destination || count <= 0 || !Fits(count)) return 0;
    std::memcpy(destination, data.get() + cursor, static_cast<size_t>(count));
    cursor += count;
    return count;
}

int32_t ZQBuffer::WriteBytes(int32_t count, const void* source) {
    if (!source || count <= 0) return 0;
    if (!Room(count)) EnsureCapacity(int64_t{cursor} + count);
    if (!Room(count)) {
        status = kStatusNoData;
        return 0;
    }
    std::memcpy(data.get() + cursor, source, static_cast<size_t>(count));
    cursor += count;
    size = std::max(size, cursor);
    status = kStatusOk;
    return count;
}

bool ZQBuffer::EnsureCapacity(int64_t needed) {
    if (needed <= capacity) return true;
    if (needed > INT32_MAX) return false;
    // Whole steps, and at least half again what is held, so that a long run
    // of small writes copies the block a logarithmic number of times.
    const int64_t steps = (needed + kGrowStep - 1) / kGrowStep * kGrowStep;
    const int64_t wanted = std::max(steps, int64_t{capacity} + capacity / 2);
    return Reserve(static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX))) || Reserve(static_cast<int32_t>(needed));
}

void ZQBuffer::Allocate(int32_t newSize, int32_t fill) {
    data.reset();
    size = capacity = 0;
    cursor = 0;
    const int32_t wanted = newSize > 0 ? newSize : 0;
    data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(wanted)]);
    if (!data) {
        status = kStatusNoData;
        return;
    }
    size = capacity = wanted;
    std::memset(data.get(), static_cast<uint8_t>(fill), static_cast<size_t>(size));
    status = kStatusOk;
}

void ZQBuffer::ZeroFill() {
    if (data) std::memset(data.get(), 0, static_cast<size_t>(size));
}

int32_t ZQBuffer::Grow(int32_t extra) {
    if (extra <= 0 || extra > INT32_MAX - size) return size;
    if (!EnsureCapacity(int64_t{size} + extra)) return size;
    size += extra;
    return size;
}

int32_t ZQBuffer::Find(const std::string& text) const {
    // Only what has been written (before the cursor) is searched, up to and
    // including its last byte. A match starts at a written byte, so an empty
    // buffer (which may have no block at all) finds nothing, not even "".
    const int64_t length = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < cursor && i + length <= cursor; ++i) {
        if (std::memcmp(data.get() + i, text.data(), text.size()) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}
