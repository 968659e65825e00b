#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/ZQGuid.h"

// One binary file, on disk or in memory. Numbers are little-endian, strings a
// 32-bit length then the bytes, identifiers 16 bytes (data1 LE, data2 LE,
// data3 LE, data4). A file belongs to one thread at a time.
class ZQFile {
public:
    // status after an operation: it had a stream or buffer to work on, or none.
    static constexpr int32_t kStatusOk = 1;
    static constexpr int32_t kStatusNoData = 2;

    virtual ~ZQFile() = default;
    ZQFile(const ZQFile&) = delete;
    ZQFile& operator=(const ZQFile&) = delete;

    virtual int32_t GetStatus() const { return status; }

    // origin 0 start, 1 current, 2 end. The two implementations answer
    // differently (see each); callers that need to know compare Tell().
    virtual int32_t Seek(int32_t origin, int32_t offset) = 0;
    virtual int32_t GetSize() = 0;

    // The typed reads and writes are made of the byte-level operations of
    // each implementation (ReadField, ReadBytes, WriteBytes). A fixed-width
    // read that the file cannot give answers the implementation's past-end
    // value (see each).
    virtual int8_t ReadInt8();
    virtual int16_t ReadInt16();
    virtual int32_t ReadInt32();
    virtual uint8_t ReadUInt8();
    virtual uint16_t ReadUInt16();
    virtual uint32_t ReadUInt32();
    virtual float ReadFloat();
    virtual double ReadDouble();
    virtual std::string ReadString() = 0;
    // All zero when the file cannot give the 16 bytes.
    virtual ZQGuid ReadGuid();
    // Returns the number of bytes copied into destination (see each
    // implementation for the past-end answer).
    virtual int32_t ReadBytes(int32_t count, void* destination) = 0;

    // Writes return the number of bytes really stored (0 when none were).
    virtual int32_t WriteInt8(int8_t value);
    virtual int32_t WriteInt16(int16_t value);
    virtual int32_t WriteInt32(int32_t value);
    virtual int32_t WriteUInt8(uint8_t value);
    virtual int32_t WriteUInt16(uint16_t value);
    virtual int32_t WriteUInt32(uint32_t value);
    virtual int32_t WriteFloat(float value);
    virtual int32_t WriteDouble(double value);
    // The length, then the bytes; nothing more once the length is refused.
    virtual int32_t WriteString(const std::string& text);
    virtual int32_t WriteGuid(const ZQGuid& guid);
    virtual int32_t WriteBytes(int32_t count, const void* source) = 0;

    virtual int32_t Tell() = 0;
    virtual bool IsEof() = 0;

    // Reads one line into out; a line ends at CR, LF, CR LF or LF CR, and the
    // last line needs no line end. False once no more text is left.
    bool GetLine(std::string& out);

protected:
    // pastEnd: what a fixed-width read that the file cannot give answers.
    explicit ZQFile(int32_t pastEnd = 0) : pastEndValue(pastEnd) {}
    // Reads one fixed-width field of count bytes (1 to 16) into field; false
    // when the file cannot give it, and the read then answers pastEndValue.
    virtual bool ReadField(int count, uint8_t* field) = 0;
    // One byte through ReadBytes, which both implementations answer with 1
    // only when a byte was really there.
    bool ReadOneByte(uint8_t& byte);
    // Stored texts stop at their first NUL byte.
    static std::string UpToNul(std::string text);

    int32_t status = kStatusNoData;

private:
    // A field of sizeof(Bits) little-endian bytes, as Out (a float's bits are
    // reinterpreted, an integer's converted).
    template <typename Out, typename Bits>
    Out ReadAs();
    template <typename Bits>
    int32_t WriteLittleEndian(Bits value);

    int32_t pastEndValue;
};

// A file over a stdio stream, which it owns and closes. Reads past the end
// leave the missing bytes 0 (IsEof tells); with no stream every operation
// sets status 2 and answers 0 (0.0 for float and double).
class ZQFileLE : public ZQFile {
public:
    explicit ZQFileLE(FILE* stream);
    ~ZQFileLE() override;

    // 0 when fseek succeeded, 1 when it failed.
    int32_t Seek(int32_t origin, int32_t offset) override;
    int32_t GetSize() override;

    // A negative length gives an empty text; a length beyond the end of the
    // file gives what is there. The text stops at its first NUL byte.
    std::string ReadString() override;
    int32_t ReadBytes(int32_t count, void* destination) override;
    int32_t WriteBytes(int32_t count, const void* source) override;

    int32_t Tell() override;
    bool IsEof() override;

    // Like GetLine, but an empty text both for an empty line and for the end
    // of the file (IsEof tells them apart).
    std::string ReadTextLine();

    // Flushes and closes the stream; true only when every byte written
    // reached the file (a full disk often shows only here). Afterwards the
    // file has no stream.
    bool Close();

    FILE* GetStream() const { return stream; }

protected:
    // With a stream a field is always given: bytes past the end read as 0.
    bool ReadField(int count, uint8_t* field) override;

private:
    bool HasStream();

    FILE* stream;
};
