#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ZQGuid.h"

// The wire encoding of every lobby, game and logo-transfer message. Fields
// are packed most significant bit first: bit b of the stream is bit
// 7 - (b mod 8) of byte b / 8. Peers decode these bits, so the layout must
// not change.
//
// Neither class owns or grows its buffer. A field that does not fit is
// refused whole: the call returns false and the cursor stays where it was.
// The reader also remembers that a read failed, so a handler can read every
// field of a message and then check once whether the message was whole.

// The cursor over a caller's buffer that writer and reader share.
class ZQBitCursor {
public:
    // Moves the cursor by a signed number of bits, within the buffer.
    bool Skip(int32_t bits);
    // Both 0 without a buffer or with a size of 0 or less.
    int32_t GetBytesUsed() const;
    int32_t GetBitsUsed() const;
    // Bits between the cursor and the end of the buffer.
    int32_t GetBitsLeft() const { return sizeBits > 0 ? sizeBits - bitCursor : 0; }

protected:
    ZQBitCursor(const void* buffer, int32_t sizeBytes);
    // Whether a field of this many bits starts at the cursor and fits.
    bool Fits(int64_t bits) const;

    int32_t sizeBytes;
    int32_t sizeBits;
    int32_t bitCursor = 0;

private:
    bool hasBuffer;
};

class ZQBitWriter : public ZQBitCursor {
public:
    // The buffer is not cleared; sizes of 0 or less leave nothing writable.
    ZQBitWriter(char* buffer, int32_t sizeBytes);
    ZQBitWriter(unsigned char* buffer, int32_t sizeBytes);

    // The low n bits (1 to 32) of the value.
    bool WriteBits(uint32_t value, int n);
    // Two's complement, so the same bits as WriteBits.
    bool WriteSigned(int32_t value, int n);
    // The value's step in n bits (1 to 32) of [min, max); values at or
    // below min are step 0, values at or above max the last step.
    bool WriteQuantized(float value, float min, float max, int n);
    // 128 bits: data1, data2, data3, then the eight data4 bytes. False,
    // with nothing written, when fewer than 128 bits remain.
    bool WriteGuid(const ZQGuid& guid);
    // Each character's low n bits (1 to 8), then a 0 character. A character
    // whose low n bits are 0 therefore ends the text. When the buffer runs
    // out, the characters that fitted stay written and the result is false.
    bool WriteString(const char* text, int n);
    // Whole bytes (lengthBits / 8 of them) copied at a byte boundary; the
    // cursor moves by lengthBits.
    bool WriteBytes(const void* source, int32_t lengthBits);

    // Starts the next message in the same buffer.
    void Reset();

private:
    bool WriteRawBits(uint32_t value, int n);

    unsigned char* data;
};

class ZQBitReader : public ZQBitCursor {
public:
    ZQBitReader(const char* buffer, int32_t sizeBytes);
    ZQBitReader(const unsigned char* buffer, int32_t sizeBytes);

    // On failure every read leaves its output unchanged unless said
    // otherwise, and the reader stays failed.
    bool ReadBits(uint32_t* out, int n);
    // The n-bit field sign-extended from its top bit.
    bool ReadSigned(int32_t* out, int n);
    // The middle of the step that WriteQuantized sent.
    bool ReadQuantized(float* out, float min, float max, int n);
    // False, with nothing read, when fewer than 128 bits remain.
    bool ReadGuid(ZQGuid* out);
    // Reads n-bit characters up to and including the 0 character; at most
    // the first kMaxStringLength survive. When the buffer runs out the text
    // read so far is stored and the result is false.
    bool ReadString(std::string* out, int n);
    // The mirror of WriteBytes; false when lengthBits / 8 bytes would not
    // fit in the destination of destinationSize bytes.
    bool ReadBytes(void* destination, int32_t destinationSize, int32_t lengthBits);

    // Whether any read so far failed: the message ended early, or a read
    // was refused (bad width, no destination, misaligned bytes).
    bool Failed() const { return failed; }
    bool Ok() const { return !failed; }
    // For a caller that finds the message broken by its own rule (a count
    // the bits left cannot cover); returns false.
    bool MarkFailed()
    {
        failed = true;
        return false;
    }

    static constexpr int kMaxStringLength = 1023;

private:
    // The n-bit field at the cursor, sign-extended from bit n - 1.
    bool ReadRawBits(int32_t* out, int n);
    bool failed = false;

    const unsigned char* data;
};
