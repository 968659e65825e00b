#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/core/ZQBitStream.h"

// The three walks over a match message's one list of fields: writing it,
// reading it and measuring it. Each message spells its fields once, as
//     template <class Stream, class Self> static void Fields(Stream& s, Self& m)
// with the calls below, and its writer and reader are that list walked by
// KLVMessageWriter and by KLVMessageReader, so a field cannot be written
// one way and read another.
//
// The calls, and what a reader demands of the field (a writer sends what
// it is given):
//   Bits(v, n)                   an n-bit value
//   Flag(v, n)                   an n-bit field that is 0 or 1 (a colour, a mirror flag)
//   AtMost(v, n, max, why)       an n-bit value no larger than max
//   Float(v, min, max)           the 32 bits of a float, finite and within [min, max]
//   Quantized(v, min, max, n)    a float as its n-bit step of [min, max)
//   List(list, n[, each])        an n-bit count, then the records, each walked by
//                                each(s, record) or by the record's own Fields; a
//                                writer refuses a list that the count cannot count
//   CutList(list, n, max[, each]) the same, but a writer sends the first max records
// A reader refuses a count whose records, each as short as a record can
// be, would not fit the bits left.

// Walks a record by its own field list.
struct KLVRecordFields {
    template <class Stream, class Record>
    void operator()(Stream& s, Record& record) const
    {
        std::remove_const_t<Record>::Fields(s, record);
    }
};

// Sticky writes: the first field that does not fit fails the message.
class KLVMessageWriter {
public:
    explicit KLVMessageWriter(ZQBitWriter& target) : writer(target) {}

    void Bits(uint32_t value, int n) { ok = ok && writer.WriteBits(value, n); }
    void Flag(uint32_t value, int n) { Bits(value, n); }
    void AtMost(uint32_t value, int n, uint32_t, const char*) { Bits(value, n); }
    void Float(float value, float, float)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Bits(bits, 32);
    }
    void Quantized(float value, float min, float max, int n)
    {
        ok = ok && writer.WriteQuantized(value, min, max, n);
    }
    template <class Record, class Each = KLVRecordFields>
    void List(const std::vector<Record>& list, int n, Each each = {})
    {
        if (list.size() > CountLimit(n))
            ok = false;
        else
            Records(list, list.size(), n, each);
    }
    template <class Record, class Each = KLVRecordFields>
    void CutList(const std::vector<Record>& list, int n, uint32_t max, Each each = {})
    {
        Records(list, std::min<size_t>(list.size(), max), n, each);
    }

    bool Ok() const { return ok; }

private:
    static size_t CountLimit(int n) { return n >= 32 ? 0xFFFFFFFFu : (size_t(1) << n) - 1; }
    template <class Record, class Each>
    void Records(const std::vector<Record>& list, size_t count, int n, Each each)
    {
        Bits(uint32_t(count), n);
        for (size_t i = 0; i < count && ok; ++i)
            each(*this, list[i]);
    }

    ZQBitWriter& writer;
    bool ok = true;
};

// The bits a writer would use, without a buffer.
class KLVMessageSizer {
public:
    void Bits(uint32_t, int n) { bits += n; }
    void Flag(uint32_t, int n) { bits += n; }
    void AtMost(uint32_t, int n, uint32_t, const char*) { bits += n; }
    void Float(float, float, float) { bits += 32; }
    void Quantized(float, float, float, int n) { bits += n; }
    template <class Record, class Each = KLVRecordFields>
    void List(const std::vector<Record>& list, int n, Each each = {})
    {
        Records(list, list.size(), n, each);
    }
    template <class Record, class Each = KLVRecordFields>
    void CutList(const std::vector<Record>& list, int n, uint32_t max, Each each = {})
    {
        Records(list, std::min<size_t>(list.size(), max), n, each);
    }

    // The bits of one record or message as its field list writes it.
    template <class Message>
    static int64_t Of(const Message& message)
    {
        KLVMessageSizer sizer;
        Message::Fields(sizer, message);
        return sizer.bits;
    }

    int64_t bits = 0;

private:
    template <class Record, class Each>
    void Records(const std::vector<Record>& list, size_t count, int n, Each each)
    {
        bits += n;
        for (size_t i = 0; i < count; ++i)
            each(*this, list[i]);
    }
};

// A reader that remembers its first failure: every field after it reads
// as 0, and the bit reader under it is marked failed too. A failure is
// either the message ending early (a cut message) or a field out of its
// range (a malformed one).
class KLVMessageReader {
public:
    explicit KLVMessageReader(ZQBitReader& source) : reader(source) {}

    template <class T>
    void Bits(T& value, int n)
    {
        value = T(Read(n));
    }
    void Flag(uint32_t& value, int n) { AtMost(value, n, 1, "field out of range (0 or 1)"); }
    void AtMost(uint32_t& value, int n, uint32_t max, const char* why);
    void Float(float& value, float min, float max);
    void Quantized(float& value, float min, float max, int n);
    template <class Record, class Each = KLVRecordFields>
    void List(std::vector<Record>& list, int n, Each each = {})
    {
        const uint32_t count = Read(n);
        if (Ok() && int64_t(count) * ShortestRecord<Record>(each) > reader.GetBitsLeft())
            EndsEarly("count larger than the message");
        list.assign(Ok() ? count : 0, Record{});
        for (Record& record : list)
            each(*this, record);
    }
    template <class Record, class Each = KLVRecordFields>
    void CutList(std::vector<Record>& list, int n, uint32_t, Each each = {})
    {
        List(list, n, each);
    }

    // A field the message carried but this reader cannot take.
    void Fail(const char* why);
    bool Ok() const { return error == nullptr; }
    // Whether the message ended before its last field.
    bool CutShort() const { return error && endedEarly; }
    const char* Error() const { return error ? error : ""; }
    int32_t BitsLeft() const { return reader.GetBitsLeft(); }

private:
    uint32_t Read(int n);
    void EndsEarly(const char* why);
    // A record with every list in it empty.
    template <class Record, class Each>
    static int64_t ShortestRecord(Each each)
    {
        KLVMessageSizer sizer;
        const Record blank{};
        each(sizer, blank);
        return sizer.bits;
    }

    ZQBitReader& reader;
    const char* error = nullptr;
    bool endedEarly = false;
};

// The writer and the reader of a message, both walks over its field list.
// A message read is a fresh one: nothing of what it held before stays.
template <class Message>
bool KLVWriteFields(ZQBitWriter& writer, const Message& message)
{
    KLVMessageWriter stream(writer);
    Message::Fields(stream, message);
    return stream.Ok();
}

template <class Message>
bool KLVReadFields(KLVMessageReader& reader, Message& message)
{
    message = Message{};
    Message::Fields(reader, message);
    return reader.Ok();
}

// Writes the header; false when the buffer is too small.
bool WriteGameMessageHeader(ZQBitWriter& writer, uint32_t code, uint32_t gameId);

// A message as bytes: header and body in a buffer of at most `limit`
// bytes; empty when the body does not fit.
template <class Message>
std::vector<uint8_t> EncodeGameMessage(uint32_t gameId, const Message& message,
                                       int32_t limit = Message::kBufferBytes)
{
    std::vector<uint8_t> bytes(size_t(limit), 0);
    ZQBitWriter writer(bytes.data(), limit);
    if (!WriteGameMessageHeader(writer, Message::kCode, gameId) || !message.Write(writer))
        return {};
    bytes.resize(size_t(writer.GetBytesUsed()));
    return bytes;
}
