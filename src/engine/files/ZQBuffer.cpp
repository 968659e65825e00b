#include "engine/files/ZQBuffer.h"

#include <bit>
#include <climits>
#include <cstring>
#include <new>

bool ZQBuffer::Fits(int32_t count) const { return count >= 0 && data && cursor <= size - count; }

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

uint64_t ZQBuffer::ReadLittleEndian(int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | data[cursor + i];
    cursor += count;
    return value;
}

int8_t ZQBuffer::ReadInt8() { return Fits(1) ? static_cast<int8_t>(ReadLittleEndian(1)) : kPastEnd; }
int16_t ZQBuffer::ReadInt16() { return Fits(2) ? static_cast<int16_t>(ReadLittleEndian(2)) : kPastEnd; }
int32_t ZQBuffer::ReadInt32() { return Fits(4) ? static_cast<int32_t>(ReadLittleEndian(4)) : kPastEnd; }
uint8_t ZQBuffer::ReadUInt8() { return Fits(1) ? static_cast<uint8_t>(ReadLittleEndian(1)) : kPastEnd; }
uint16_t ZQBuffer::ReadUInt16() { return Fits(2) ? static_cast<uint16_t>(ReadLittleEndian(2)) : kPastEnd; }
uint32_t ZQBuffer::ReadUInt32() { return Fits(4) ? static_cast<uint32_t>(ReadLittleEndian(4)) : kPastEnd; }

float ZQBuffer::ReadFloat() {
    return Fits(4) ? std::bit_cast<float>(static_cast<uint32_t>(ReadLittleEndian(4))) : float{kPastEnd};
}

double ZQBuffer::ReadDouble() { return Fits(8) ? std::bit_cast<double>(ReadLittleEndian(8)) : double{kPastEnd}; }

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

ZQGuid ZQBuffer::ReadGuid() {
    ZQGuid guid;
    if (!Fits(16)) return guid;
    guid.data1 = ReadUInt32();
    guid.data2 = ReadUInt16();
    guid.data3 = ReadUInt16();
    ReadBytes(8, guid.data4);
    return guid;
}

int32_t ZQBuffer::ReadBytes(int32_t count, void* destination) {
    if (!destination || count <= 0) return 0;
    if (!Fits(count)) return kPastEnd;
    std::memcpy(destination, data.get() + cursor, static_cast<size_t>(count));
    cursor += count;
    return count;
}

int32_t ZQBuffer::WriteLittleEndian(uint64_t value, int count) {
    if (!Fits(count)) Grow(kGrowStep);
    if (!Fits(count)) {
        status = kStatusNoData;
        return 0;
    }
    for (int i = 0; i < count; ++i) data[cursor + i] = static_cast<uint8_t>(value >> (8 * i));
    cursor += count;
    status = kStatusOk;
    return count;
}

int32_t ZQBuffer::WriteInt8(int8_t value) { return WriteLittleEndian(static_cast<uint8_t>(value), 1); }
int32_t ZQBuffer::WriteInt16(int16_t value) { return WriteLittleEndian(static_cast<uint16_t>(value), 2); }
int32_t ZQBuffer::WriteInt32(int32_t value) { return WriteLittleEndian(static_cast<uint32_t>(value), 4); }
int32_t ZQBuffer::WriteUInt8(uint8_t value) { return WriteLittleEndian(value, 1); }
int32_t ZQBuffer::WriteUInt16(uint16_t value) { return WriteLittleEndian(value, 2); }
int32_t ZQBuffer::WriteUInt32(uint32_t value) { return WriteLittleEndian(value, 4); }
int32_t ZQBuffer::WriteFloat(float value) { return WriteLittleEndian(std::bit_cast<uint32_t>(value), 4); }
int32_t ZQBuffer::WriteDouble(double value) { return WriteLittleEndian(std::bit_cast<uint64_t>(value), 8); }

int32_t ZQBuffer::WriteString(const std::string& text) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) return 0;
    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t written = WriteUInt32(static_cast<uint32_t>(length));
    return written == 0 ? 0 : written + WriteBytes(length, text.data());
}

int32_t ZQBuffer::WriteGuid(const ZQGuid& guid) {
    if (!Fits(16)) Grow(kGrowStep);
    if (!Fits(16)) return 0;
    return WriteUInt32(guid.data1) + WriteUInt16(guid.data2) + WriteUInt16(guid.data3) + WriteBytes(8, guid.data4);
}

int32_t ZQBuffer::WriteBytes(int32_t count, const void* source) {
    if (!source || count <= 0) return 0;
    if (!Fits(count)) {
        // The same size as growing 1024 bytes at a time until the block fits,
        // in one allocation.
        const int64_t missing = int64_t{cursor} + count - size;
        const int64_t steps = (missing + kGrowStep - 1) / kGrowStep;
        if (int64_t{size} + steps * kGrowStep <= INT32_MAX) Grow(static_cast<int32_t>(steps * kGrowStep));
    }
    if (!Fits(count)) {
        status = kStatusNoData;
        return 0;
    }
    std::memcpy(data.get() + cursor, source, static_cast<size_t>(count));
    cursor += count;
    status = kStatusOk;
    return count;
}

void ZQBuffer::Allocate(int32_t newSize, int32_t fill) {
    data.reset();
    size = 0;
    cursor = 0;
    const int32_t wanted = newSize > 0 ? newSize : 0;
    data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(wanted)]);
    if (!data) {
        status = kStatusNoData;
        return;
    }
    size = wanted;
    std::memset(data.get(), static_cast<uint8_t>(fill), static_cast<size_t>(size));
    status = kStatusOk;
}

void ZQBuffer::ZeroFill() {
    if (data) std::memset(data.get(), 0, static_cast<size_t>(size));
}

int32_t ZQBuffer::Grow(int32_t extra) {
    if (extra <= 0 || extra > INT32_MAX - size) return size;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(size) + extra]());
    if (!grown) return size;
    if (data) std::memcpy(grown.get(), data.get(), static_cast<size_t>(size));
    data = std::move(grown);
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
