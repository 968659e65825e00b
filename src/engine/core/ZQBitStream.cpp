#include "engine/core/ZQBitStream.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kGuidBits = 128;

// A size that would overflow the bit count is cut to the largest whole
// number of bytes whose bits an s32 can count.
int32_t SizeInBits(const void* buffer, int32_t sizeBytes)
{
    if (buffer == nullptr || sizeBytes <= 0)
        return 0;
    if (sizeBytes > INT32_MAX / 8)
        return (INT32_MAX / 8) * 8;
    return sizeBytes * 8;
}

bool ValidFieldWidth(int n)
{
    return n >= 1 && n <= 32;
}

bool ValidCharacterWidth(int n)
{
    return n >= 1 && n <= 8;
}

uint32_t LowBitsMask(int n)
{
    return n == 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

} // namespace

// ---------------------------------------------------------------- cursor

ZQBitCursor::ZQBitCursor(const void* buffer, int32_t size)
    : sizeBytes(size), sizeBits(SizeInBits(buffer, size)), hasBuffer(buffer != nullptr)
{
}

bool ZQBitCursor::Fits(int64_t bits) const
{
    return sizeBits > 0 && bits >= 0 && bits <= int64_t(sizeBits) - bitCursor;
}

bool ZQBitCursor::Skip(int32_t bits)
{
    const int64_t moved = int64_t(bitCursor) + bits;
    if (moved < 0 || moved > sizeBits)
        return false;
    bitCursor = int32_t(moved);
    return true;
}

int32_t ZQBitCursor::GetBytesUsed() const
{
    if (!hasBuffer || sizeBytes <= 0)
        return 0;
    return (bitCursor + 7) / 8;
}

int32_t ZQBitCursor::GetBitsUsed() const
{
    if (!hasBuffer || sizeBytes <= 0)
        return 0;
    return bitCursor;
}

// ---------------------------------------------------------------- writer

ZQBitWriter::ZQBitWriter(char* buffer, int32_t size)
    : ZQBitWriter(reinterpret_cast<unsigned char*>(buffer), size)
{
}

ZQBitWriter::ZQBitWriter(unsigned char* buffer, int32_t size)
    : ZQBitCursor(buffer, size), data(buffer)
{
}

bool ZQBitWriter::WriteRawBits(uint32_t value, int n)
{
    if (!ValidFieldWidth(n) || !Fits(n))
        return false;

    // Left-aligned, so the field's first bit is bit 31.
    uint32_t v = value << (32 - n);
    const int k = bitCursor % 8;
    int32_t i = bitCursor / 8;
    bitCursor += n;

    if (k > 0) {
        // The byte keeps the k bits already written; the rest of it gets
        // the field's first bits, then zeros when the field ends inside it.
        const unsigned keep = (0xFFu << (8 - k)) & 0xFFu;
        data[i] = static_cast<unsigned char>((data[i] & keep) | (v >> (24 + k)));
        n -= 8 - k;
        v <<= 8 - k;
        ++i;
    }
    // Whole bytes from here on: the bits after the field in the last byte
    // are cleared, which is what the receiving side expects of padding.
    for (; n > 0; n -= 8, ++i) {
        data[i] = static_cast<unsigned char>(v >> 24);
        v <<= 8;
    }
    return true;
}

bool ZQBitWriter::WriteBits(uint32_t value, int n)
{
    return WriteRawBits(value, n);
}

bool ZQBitWriter::WriteSigned(int32_t value, int n)
{
    return WriteRawBits(static_cast<uint32_t>(value), n);
}

bool ZQBitWriter::WriteQuantized(float value, float min, float max, int n)
{
    if (!ValidFieldWidth(n) || !(min < max))
        return false;

    const double steps = std::ldexp(1.0, n);
    uint32_t q = 0;
    if (value > min) {
        const float t = (value - min) / (max - min);
        const double scaled = double(t) * steps;
        // Clamped before the conversion: a value at or past max (or a
        // non-finite one) would not fit the integer.
        if (!(scaled < steps))
            q = uint32_t(steps - 1.0);
        else if (scaled > 0.0)
            q = uint32_t(scaled);
    }
    return WriteBits(q, n);
}

bool ZQBitWriter::WriteGuid(const ZQGuid& guid)
{
    if (!Fits(kGuidBits))
        return false;
    WriteBits(guid.data1, 32);
    WriteBits(guid.data2, 16);
    WriteBits(guid.data3, 16);
    for (uint8_t byte : guid.data4)
        WriteBits(byte, 8);
    return true;
}

bool ZQBitWriter::WriteString(const char* text, int n)
{
    if (text == nullptr || !ValidCharacterWidth(n))
        return false;
    const uint32_t mask = LowBitsMask(n);
    for (const char* p = text;; ++p) {
        const uint32_t c = static_cast<unsigned char>(*p) & mask;
        if (!WriteBits(c, n))
            return false;
        if (c == 0)
            return true;
    }
}

bool ZQBitWriter::WriteBytes(const void* source, int32_t lengthBits)
{
    if (bitCursor % 8 != 0 || !Fits(lengthBits))
        return false;
    const int32_t bytes = lengthBits / 8;
    if (bytes > 0 && source == nullptr)
        return false;
    if (bytes > 0)
        std::memcpy(data + bitCursor / 8, source, size_t(bytes));
    bitCursor += lengthBits;
    return true;
}

void ZQBitWriter::Reset()
{
    bitCursor = 0;
}

// ---------------------------------------------------------------- reader

ZQBitReader::ZQBitReader(const char* buffer, int32_t size)
    : ZQBitReader(reinterpret_cast<const unsigned char*>(buffer), size)
{
}

ZQBitReader::ZQBitReader(const unsigned char* buffer, int32_t size)
    : ZQBitCursor(buffer, size), data(buffer)
{
}

bool ZQBitReader::ReadRawBits(int32_t* out, int n)
{
    if (!ValidFieldWidth(n) || !Fits(n))
        return MarkFailed();

    // Only the bytes the field touches (at most five) are read, so a field
    // that ends the buffer never reads past it.
    const int32_t first = bitCursor / 8;
    const int32_t last = (bitCursor + n - 1) / 8;
    uint64_t window = 0;
    for (int32_t i = first; i <= last; ++i)
        window = window << 8 | data[i];
    const int spare = (last - first + 1) * 8 - bitCursor % 8 - n;
    const uint32_t field = uint32_t(window >> spare) & LowBitsMask(n);

    const uint32_t signBit = 1u << (n - 1);
    *out = static_cast<int32_t>((field ^ signBit) - signBit);
    bitCursor += n;
    return true;
}

bool ZQBitReader::ReadBits(uint32_t* out, int n)
{
    int32_t field;
    if (out == nullptr)
        return MarkFailed();
    if (!ReadRawBits(&field, n))
        return false;
    *out = static_cast<uint32_t>(field) & LowBitsMask(n);
    return true;
}

bool ZQBitReader::ReadSigned(int32_t* out, int n)
{
    return out != nullptr ? ReadRawBits(out, n) : MarkFailed();
}

bool ZQBitReader::ReadQuantized(float* out, float min, float max, int n)
{
    uint32_t q;
    if (out == nullptr || !ValidFieldWidth(n) || !(min < max))
        return MarkFailed();
    if (!ReadBits(&q, n))
        return false;
    const float range = max - min;
    *out = float(double(min) + double(range) / std::ldexp(1.0, n) * (double(q) + 0.5));
    return true;
}

bool ZQBitReader::ReadGuid(ZQGuid* out)
{
    if (out == nullptr || !Fits(kGuidBits))
        return MarkFailed();
    uint32_t field = 0;
    ReadBits(&field, 32);
    out->data1 = field;
    ReadBits(&field, 16);
    out->data2 = uint16_t(field);
    ReadBits(&field, 16);
    out->data3 = uint16_t(field);
    for (uint8_t& byte : out->data4) {
        ReadBits(&field, 8);
        byte = uint8_t(field);
    }
    return true;
}

bool ZQBitReader::ReadString(std::string* out, int n)
{
    if (out == nullptr || !ValidCharacterWidth(n))
        return MarkFailed();
    // A fixed buffer: a long text costs no allocation beyond the result.
    char text[kMaxStringLength];
    int32_t length = 0;
    bool complete = true;
    for (;;) {
        uint32_t c;
        if (!ReadBits(&c, n)) {
            complete = false;
            break;
        }
        if (c == 0)
            break;
        // Longer texts are read to their end so the next field lines up.
        if (length < kMaxStringLength)
            text[length++] = static_cast<char>(c);
    }
    out->assign(text, size_t(length));
    return complete;
}

bool ZQBitReader::ReadBytes(void* destination, int32_t destinationSize, int32_t lengthBits)
{
    if (bitCursor % 8 != 0 || !Fits(lengthBits))
        return MarkFailed();
    const int32_t bytes = lengthBits / 8;
    if (bytes > 0 && (destination == nullptr || bytes > destinationSize))
        return MarkFailed();
    if (bytes > 0)
        std::memcpy(destination, data + bitCursor / 8, size_t(bytes));
    bitCursor += lengthBits;
    return true;
}
