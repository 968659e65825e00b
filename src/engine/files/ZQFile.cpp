/*
 * Builds typed binary reads and writes, and line reading, on a few byte-level operations, and
 * supplies the stdio version of those operations. A typed read takes its bytes through ReadField
 * and assembles them by shifting, so the result does not depend on the host's byte order; typed
 * writes do the reverse and end in WriteBytes. The stdio class passes nearly every operation
 * through HasStream, which also refreshes the status that GetLine tests. Both line readers look
 * one byte ahead and step back with a relative Seek, so they need a file that can seek.
 */
#include "engine/files/ZQFile.h"

#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>

#include "engine/core/ZQLog.h"

namespace {

constexpr uint8_t kCR = '\r';
constexpr uint8_t kLF = '\n';

bool IsLineEnd(uint8_t byte) { return byte == kCR || byte == kLF; }

}  // namespace

std::string ZQFile::UpToNul(std::string text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

bool ZQFile::ReadOneByte(uint8_t& byte) { return ReadBytes(1, &byte) == 1; }

template <typename Out, typename Bits>
Out ZQFile::ReadAs() {
    static_assert(std::is_unsigned_v<Bits> && sizeof(Out) == sizeof(Bits));
    uint8_t field[sizeof(Bits)] = {};
    // The past-end value is converted as a number, not as bits, so 3 becomes 3.0 for a float.
    if (!ReadField(sizeof(Bits), field)) return static_cast<Out>(pastEndValue);
    uint64_t bits = 0;
    // Starts at the last byte, the most significant one: the field 34 12 (hex) gives 0x12, then
    // 0x1234.
    for (int i = int(sizeof(Bits)) - 1; i >= 0; --i) bits = (bits << 8) | field[i];
    if constexpr (std::is_floating_point_v<Out>) {
        return std::bit_cast<Out>(static_cast<Bits>(bits));
    } else {
        return static_cast<Out>(static_cast<Bits>(bits));
    }
}

template <typename Bits>
int32_t ZQFile::WriteLittleEndian(Bits value) {
    uint8_t field[sizeof(Bits)];
    // Widened to 64 bits so that the shift, up to 56 for a double, stays defined; the braces
    // refuse a signed value, hence the unsigned casts in the callers.
    for (size_t i = 0; i < sizeof(Bits); ++i) field[i] = static_cast<uint8_t>(uint64_t{value} >> (8 * i));
    return WriteBytes(int32_t(sizeof(Bits)), field);
}

int8_t ZQFile::ReadInt8() { return ReadAs<int8_t, uint8_t>(); }
int16_t ZQFile::ReadInt16() { return ReadAs<int16_t, uint16_t>(); }
int32_t ZQFile::ReadInt32() { return ReadAs<int32_t, uint32_t>(); }
uint8_t ZQFile::ReadUInt8() { return ReadAs<uint8_t, uint8_t>(); }
uint16_t ZQFile::ReadUInt16() { return ReadAs<uint16_t, uint16_t>(); }
uint32_t ZQFile::ReadUInt32() { return ReadAs<uint32_t, uint32_t>(); }
float ZQFile::ReadFloat() { return ReadAs<float, uint32_t>(); }
double ZQFile::ReadDouble() { return ReadAs<double, uint64_t>(); }

// data1, data2 and data3 little-endian, then data4 as it stands.
ZQGuid ZQFile::ReadGuid() {
    ZQGuid guid;
    uint8_t field[16] = {};
    if (!ReadField(16, field)) return guid;
    guid.data1 = uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 | uint32_t(field[3]) << 24;
    guid.data2 = uint16_t(field[4] | field[5] << 8);
    guid.data3 = uint16_t(field[6] | field[7] << 8);
    std::memcpy(guid.data4, field + 8, 8);
    return guid;
}

int32_t ZQFile::WriteInt8(int8_t value) { return WriteLittleEndian(static_cast<uint8_t>(value)); }
int32_t ZQFile::WriteInt16(int16_t value) { return WriteLittleEndian(static_cast<uint16_t>(value)); }
int32_t ZQFile::WriteInt32(int32_t value) { return WriteLittleEndian(static_cast<uint32_t>(value)); }
int32_t ZQFile::WriteUInt8(uint8_t value) { return WriteLittleEndian(value); }
int32_t ZQFile::WriteUInt16(uint16_t value) { return WriteLittleEndian(value); }
int32_t ZQFile::WriteUInt32(uint32_t value) { return WriteLittleEndian(value); }
int32_t ZQFile::WriteFloat(float value) { return WriteLittleEndian(std::bit_cast<uint32_t>(value)); }
int32_t ZQFile::WriteDouble(double value) { return WriteLittleEndian(std::bit_cast<uint64_t>(value)); }

int32_t ZQFile::WriteString(const std::string& text) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) return 0;
    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t written = WriteInt32(length);
    // "abc" answers 7, four length bytes and three of text; an empty text answers 4, since
    // WriteBytes stores nothing for it.
    return written == 0 ? 0 : written + WriteBytes(length, text.data());
}

int32_t ZQFile::WriteGuid(const ZQGuid& guid) {
    uint8_t field[16];
    for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(guid.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) field[4 + i] = static_cast<uint8_t>(guid.data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) field[6 + i] = static_cast<uint8_t>(guid.data3 >> (8 * i));
    std::memcpy(field + 8, guid.data4, 8);
    return WriteBytes(16, field);
}

bool ZQFile::GetLine(std::string& out) {
    out.clear();
    while (!IsEof() && GetStatus() == kStatusOk) {
        uint8_t byte = 0;
        if (!ReadOneByte(byte)) break;
        if (IsLineEnd(byte)) {
            const uint8_t partner = byte == kCR ? kLF : kCR;
            uint8_t next = 0;
            // Swallows the second half of a CR LF or LF CR pair. Any other byte is put back, so LF
            // LF gives an empty line between. At the end of the file the read fails and no Seek
            // follows, which would clear the stdio end-of-file flag.
            if (ReadOneByte(next) && next != partner) Seek(1, -1);
            return true;
        }
        out.push_back(static_cast<char>(byte));
    }
    return !out.empty();
}

ZQFileLE::ZQFileLE(FILE* stream_) : stream(stream_) { status = stream ? kStatusOk : kStatusNoData; }

// The result of fclose is lost here; a caller that must know whether its writes succeeded calls
// Close first.
ZQFileLE::~ZQFileLE() {
    if (stream) std::fclose(stream);
}

bool ZQFileLE::Close() {
    if (!stream) return false;
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    const bool closed = std::fclose(stream) == 0;
    // Cleared even when closing failed, because the stream may not be used after fclose and the
    // destructor would close it again.
    stream = nullptr;
    status = kStatusNoData;
    return flushed && closed;
}

bool ZQFileLE::HasStream() {
    status = stream ? kStatusOk : kStatusNoData;
    return stream != nullptr;
}

// An unknown origin answers 1 without moving. From the end, offset is added, so going back takes a
// negative one, whereas ZQBuffer subtracts it and answers 1 for success.
int32_t ZQFileLE::Seek(int32_t origin, int32_t offset) {
    if (!HasStream()) return 1;
    int whence = SEEK_SET;
    if (origin == 1) whence = SEEK_CUR;
    else if (origin == 2) whence = SEEK_END;
    else if (origin != 0) return 1;
    return std::fseek(stream, offset, whence) == 0 ? 0 : 1;
}

// Measures by seeking to the end and back. A successful fseek clears the end-of-file flag, so
// IsEof turns false until another read runs past the end.
int32_t ZQFileLE::GetSize() {
    if (!HasStream()) return 0;
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    if (end < 0) return 0;
    return end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

bool ZQFileLE::ReadField(int count, uint8_t* field) {
    if (!HasStream()) return false;
    // Zeroed first because fread may fill only part: with 01 02 left, a 32-bit read gives 0x0201,
    // or 513.
    std::memset(field, 0, static_cast<size_t>(count));
    (void)std::fread(field, 1, static_cast<size_t>(count), stream);
    return true;
}

std::string ZQFileLE::ReadString() {
    const int32_t length = ReadInt32();
    if (!stream || length <= 0) return {};
    // Read in bounded pieces so that a length from a damaged file costs no
    // more memory than the bytes the file really holds.
    constexpr size_t kPiece = 4096;
    std::string text;
    size_t wanted = static_cast<size_t>(length);
    while (wanted > 0) {
        const size_t piece = wanted < kPiece ? wanted : kPiece;
        const size_t old = text.size();
        text.resize(old + piece);
        const size_t got = std::fread(text.data() + old, 1, piece, stream);
        // Drops the part of the piece that fread did not fill; the bytes that did arrive are still
        // returned after the message.
        text.resize(old + got);
        if (got < piece) {
            LogMessage("Error Loading String. Length runs past the end of the file. (Len: %d)", length);
            break;
        }
        wanted -= piece;
    }
    // Cut only after all the bytes are consumed, so the cursor stands behind the whole stored text
    // even when a NUL comes early.
    return UpToNul(std::move(text));
}

int32_t ZQFileLE::ReadBytes(int32_t count, void* destination) {
    // A negative count must stop here, as the cast to size_t would turn it into a huge length.
    if (!HasStream() || !destination || count <= 0) return 0;
    return static_cast<int32_t>(std::fread(destination, 1, static_cast<size_t>(count), stream));
}

int32_t ZQFileLE::WriteBytes(int32_t count, const void* source) {
    if (!HasStream() || !source || count <= 0) return 0;
    return static_cast<int32_t>(std::fwrite(source, 1, static_cast<size_t>(count), stream));
}

int32_t ZQFileLE::Tell() {
    if (!HasStream()) return 0;
    const long here = std::ftell(stream);
    return here > INT32_MAX ? INT32_MAX : static_cast<int32_t>(here);
}

// A file without a stream has nothing left to read.
bool ZQFileLE::IsEof() { return !HasStream() || std::feof(stream) != 0; }

std::string ZQFileLE::ReadTextLine() {
    std::string text;
    bool sawCR = false;
    bool sawLF = false;
    uint8_t byte = 0;
    if (!ReadOneByte(byte)) return text;
    for (;;) {
        // One CR and one LF, in either order, form a single line end. A repeat of either, or an
        // ordinary byte after one, belongs to the next line: in "a", CR, LF, CR, LF, "b" the
        // second CR ends the first call, and the next call gives an empty text.
        const bool ends = (byte == kCR && sawCR) || (byte == kLF && sawLF) || (!IsLineEnd(byte) && (sawCR || sawLF));
        if (ends) {
            Seek(1, -1);
            return text;
        }
        if (byte == kCR) sawCR = true;
        else if (byte == kLF) sawLF = true;
        else text.push_back(static_cast<char>(byte));
        if (!ReadOneByte(byte)) return text;
    }
}
