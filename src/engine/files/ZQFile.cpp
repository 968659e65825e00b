#include "engine/files/ZQFile.h"

#include <bit>
#include <climits>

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

bool ZQFile::GetLine(std::string& out) {
    out.clear();
    while (!IsEof() && GetStatus() == kStatusOk) {
        uint8_t byte = 0;
        if (!ReadOneByte(byte)) break;
        if (IsLineEnd(byte)) {
            const uint8_t partner = byte == kCR ? kLF : kCR;
            uint8_t next = 0;
            if (ReadOneByte(next) && next != partner) Seek(1, -1);
            return true;
        }
        out.push_back(static_cast<char>(byte));
    }
    return !out.empty();
}

ZQFileLE::ZQFileLE(FILE* stream_) : stream(stream_) { status = stream ? kStatusOk : kStatusNoData; }

ZQFileLE::~ZQFileLE() {
    if (stream) std::fclose(stream);
}

bool ZQFileLE::Close() {
    if (!stream) return false;
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    status = kStatusNoData;
    return flushed && closed;
}

bool ZQFileLE::HasStream() {
    status = stream ? kStatusOk : kStatusNoData;
    return stream != nullptr;
}

int32_t ZQFileLE::Seek(int32_t origin, int32_t offset) {
    if (!HasStream()) return 1;
    int whence = SEEK_SET;
    if (origin == 1) whence = SEEK_CUR;
    else if (origin == 2) whence = SEEK_END;
    else if (origin != 0) return 1;
    return std::fseek(stream, offset, whence) == 0 ? 0 : 1;
}

int32_t ZQFileLE::GetSize() {
    if (!HasStream()) return 0;
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    if (end < 0) return 0;
    return end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

uint64_t ZQFileLE::ReadLittleEndian(int count) {
    uint8_t bytes[8] = {};
    if (!HasStream()) return 0;
    (void)std::fread(bytes, 1, static_cast<size_t>(count), stream);
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

int8_t ZQFileLE::ReadInt8() { return static_cast<int8_t>(ReadLittleEndian(1)); }
int16_t ZQFileLE::ReadInt16() { return static_cast<int16_t>(ReadLittleEndian(2)); }
int32_t ZQFileLE::ReadInt32() { return static_cast<int32_t>(ReadLittleEndian(4)); }
uint8_t ZQFileLE::ReadUInt8() { return static_cast<uint8_t>(ReadLittleEndian(1)); }
uint16_t ZQFileLE::ReadUInt16() { return static_cast<uint16_t>(ReadLittleEndian(2)); }
uint32_t ZQFileLE::ReadUInt32() { return static_cast<uint32_t>(ReadLittleEndian(4)); }
float ZQFileLE::ReadFloat() { return std::bit_cast<float>(ReadUInt32()); }
double ZQFileLE::ReadDouble() { return std::bit_cast<double>(ReadLittleEndian(8)); }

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
        text.resize(old + got);
        if (got < piece) {
            LogMessage("Error Loading String. Length runs past the end of the file. (Len: %d)", length);
            break;
        }
        wanted -= piece;
    }
    return UpToNul(std::move(text));
}

ZQGuid ZQFileLE::ReadGuid() {
    ZQGuid guid;
    if (!HasStream()) return guid;
    guid.data1 = ReadUInt32();
    guid.data2 = ReadUInt16();
    guid.data3 = ReadUInt16();
    ReadBytes(8, guid.data4);
    return guid;
}

int32_t ZQFileLE::ReadBytes(int32_t count, void* destination) {
    if (!HasStream() || !destination || count <= 0) return 0;
    return static_cast<int32_t>(std::fread(destination, 1, static_cast<size_t>(count), stream));
}

int32_t ZQFileLE::WriteLittleEndian(uint64_t value, int count) {
    if (!HasStream()) return 0;
    uint8_t bytes[8];
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return static_cast<int32_t>(std::fwrite(bytes, 1, static_cast<size_t>(count), stream));
}

int32_t ZQFileLE::WriteInt8(int8_t value) { return WriteLittleEndian(static_cast<uint8_t>(value), 1); }
int32_t ZQFileLE::WriteInt16(int16_t value) { return WriteLittleEndian(static_cast<uint16_t>(value), 2); }
int32_t ZQFileLE::WriteInt32(int32_t value) { return WriteLittleEndian(static_cast<uint32_t>(value), 4); }
int32_t ZQFileLE::WriteUInt8(uint8_t value) { return WriteLittleEndian(value, 1); }
int32_t ZQFileLE::WriteUInt16(uint16_t value) { return WriteLittleEndian(value, 2); }
int32_t ZQFileLE::WriteUInt32(uint32_t value) { return WriteLittleEndian(value, 4); }
int32_t ZQFileLE::WriteFloat(float value) { return WriteLittleEndian(std::bit_cast<uint32_t>(value), 4); }
int32_t ZQFileLE::WriteDouble(double value) { return WriteLittleEndian(std::bit_cast<uint64_t>(value), 8); }

int32_t ZQFileLE::WriteString(const std::string& text) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) return 0;
    const int32_t length = static_cast<int32_t>(text.size());
    return WriteInt32(length) + WriteBytes(length, text.data());
}

int32_t ZQFileLE::WriteGuid(const ZQGuid& guid) {
    return WriteUInt32(guid.data1) + WriteUInt16(guid.data2) + WriteUInt16(guid.data3) + WriteBytes(8, guid.data4);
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
