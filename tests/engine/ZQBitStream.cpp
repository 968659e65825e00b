/*
 * Pins down the bit-level message format by running ZQBitWriter and ZQBitReader over small buffers
 * of known size. A typical case writes fields, compares the raw bytes or the bit count, then gives
 * the same buffer to a reader, which has to ask for the fields in the same order and widths
 * because the stream stores neither. The cursor links the calls: a field starts where the previous
 * one ended, and a refused field leaves the cursor in place, except for a text, which keeps the
 * characters that fitted. The last cases check that a failure sticks to the reader.
 */
#include "engine/core/ZQBitStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Heap buffers of the exact size, so that AddressSanitizer sees any access
// past the end of a message.
Bytes Zeros(size_t n) { return Bytes(n, 0); }

// All sixteen bytes differ (01, 23, 45 and so on to EF, then F0 to F7), so a swapped, repeated or
// lost byte shows in a comparison.
ZQGuid SampleGuid()
{
    ZQGuid g;
    g.data1 = 0x01234567;
    g.data2 = 0x89AB;
    g.data3 = 0xCDEF;
    for (int i = 0; i < 8; ++i)
        g.data4[i] = uint8_t(0xF0 + i);
    return g;
}

// ------------------------------------------------------------ layout

TEST(BitStreamLayout, FieldsArePackedMostSignificantBitFirst)
{
    Bytes buf = Zeros(4);
    ZQBitWriter w(buf.data(), 4);
    // The bits 101 and then 1 fill byte 0 from the top as 1011 0000, which is 0xB0.
    ASSERT_TRUE(w.WriteBits(5, 3));
    ASSERT_TRUE(w.WriteBits(1, 1));
    EXPECT_EQ(buf[0], 0xB0);
    EXPECT_EQ(w.GetBitsUsed(), 4);
    // The byte count is rounded up: 4 bits already take 1 byte, and the 9 bits reached below take
    // 2.
    EXPECT_EQ(w.GetBytesUsed(), 1);
    // Four of the five ones complete byte 0 as 0xBF; the fifth becomes the top bit of byte 1,
    // hence 0x80.
    ASSERT_TRUE(w.WriteBits(0x1F, 5));
    EXPECT_EQ(buf[0], 0xBF);
    EXPECT_EQ(buf[1], 0x80);
    EXPECT_EQ(w.GetBytesUsed(), 2);
}

TEST(BitStreamLayout, ThirtyTwoBitFieldAtBitThreeSpansFiveBytes)
{
    Bytes buf = Zeros(5);
    ZQBitWriter w(buf.data(), 5);
    ASSERT_TRUE(w.WriteBits(0, 3));
    // The three zero bits shift the whole value right by 3, so 0x89 (1000 1001) starts out as 0001
    // 0001, or 0x11. The last three bits, 111, end up at the top of byte 4 as 0xE0.
    ASSERT_TRUE(w.WriteBits(0x89ABCDEF, 32));
    EXPECT_EQ(buf, (Bytes{0x11, 0x35, 0x79, 0xBD, 0xE0}));

    ZQBitReader r(buf.data(), 5);
    // The 99 makes sure that the 0 expected below came from the stream and not from the initial
    // value.
    uint32_t skipped = 99, value = 0;
    ASSERT_TRUE(r.ReadBits(&skipped, 3));
    ASSERT_TRUE(r.ReadBits(&value, 32));
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(value, 0x89ABCDEFu);
    EXPECT_EQ(r.GetBitsUsed(), 35);
}

TEST(BitStreamLayout, WriteKeepsEarlierBitsOfItsFirstByteAndClearsTheRest)
{
    // Starting from all ones makes each cleared bit visible. The rule lets a writer use a buffer
    // that was not zeroed, but it also means that going back to rewrite a field wipes whatever
    // follows it in the same byte.
    Bytes buf(2, 0xFF);
    ZQBitWriter w(buf.data(), 2);
    ASSERT_TRUE(w.WriteBits(0b01, 2));
    EXPECT_EQ(buf[0], 0x40) << "bits after the field in its last byte are cleared";
    EXPECT_EQ(buf[1], 0xFF) << "bytes past the field are untouched";
    // Skip passes over a bit without changing it, and the first write left that bit 0. The 1 then
    // lands in the fourth place, giving 0101 0000.
    ASSERT_TRUE(w.Skip(1));
    ASSERT_TRUE(w.WriteBits(1, 1));
    EXPECT_EQ(buf[0], 0x50);
}

TEST(BitStreamLayout, EveryWidthAtEveryOffsetReadsBackAndDropsHigherBits)
{
    for (int offset = 0; offset < 8; ++offset) {
        for (int n = 1; n <= 32; ++n) {
            // The largest combination is 7 prefix bits, 32 field bits and 1 marker bit. That is 40
            // bits, so 6 bytes leave room in each round.
            Bytes buf = Zeros(6);
            ZQBitWriter w(buf.data(), 6);
            // At offset 0 there is no prefix to write, and a width of 0 would be refused.
            if (offset > 0) {
                ASSERT_TRUE(w.WriteBits(0x7F, offset));
            }
            // The value is passed whole at each width, so the writer itself has to drop the upper
            // bits: n = 4 stores 7 and n = 12 stores 0x1F7.
            const uint32_t value = 0xA5C3E1F7u;
            ASSERT_TRUE(w.WriteBits(value, n));
            ASSERT_TRUE(w.WriteBits(1, 1)) << "a marker after the field";

            ZQBitReader r(buf.data(), 6);
            uint32_t prefix = 0, got = 0, marker = 0;
            if (offset > 0) {
                ASSERT_TRUE(r.ReadBits(&prefix, offset));
                EXPECT_EQ(prefix, 0x7Fu & ((1u << offset) - 1));
            }
            ASSERT_TRUE(r.ReadBits(&got, n));
            // Shifting a 32-bit one by 32 places is undefined in C++, so the full width gets its
            // mask separately. For n = 5 the shift gives 0x1F.
            const uint32_t mask = n == 32 ? ~0u : (1u << n) - 1;
            EXPECT_EQ(got, value & mask) << "n=" << n << " offset=" << offset;
            // The marker directly follows the field, so this read checks that the reader stopped
            // where the writer did.
            ASSERT_TRUE(r.ReadBits(&marker, 1));
            EXPECT_EQ(marker, 1u) << "n=" << n << " offset=" << offset;
        }
    }
}

// ------------------------------------------------------------ widths and room

TEST(BitStreamLimits, WidthsOutsideOneToThirtyTwoAreRefused)
{
    // Eight bytes have room even for 64 bits, so the refusals below come from the width and not
    // from a lack of space.
    Bytes buf = Zeros(8);
    ZQBitWriter w(buf.data(), 8);
    ZQBitReader r(buf.data(), 8);
    // The outputs start at 42 to show that a refused read leaves them alone.
    uint32_t u = 42;
    int32_t s = 42;
    for (int n : {0, -1, 33, 64}) {
        EXPECT_FALSE(w.WriteBits(1, n)) << n;
        EXPECT_FALSE(w.WriteSigned(-1, n)) << n;
        EXPECT_FALSE(r.ReadBits(&u, n)) << n;
        EXPECT_FALSE(r.ReadSigned(&s, n)) << n;
    }
    EXPECT_EQ(u, 42u);
    EXPECT_EQ(s, 42);
    EXPECT_EQ(w.GetBitsUsed(), 0);
    EXPECT_EQ(r.GetBitsUsed(), 0);
}

TEST(BitStreamLimits, SixteenBytesHoldExactlyOneHundredTwentyEightBits)
{
    Bytes buf = Zeros(16);
    ZQBitWriter w(buf.data(), 16);
    // Four 32-bit fields use up the 128 bits exactly. The end itself is a valid cursor position,
    // for writes here and for Skip below; only a further bit is refused.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(w.WriteBits(0xFFFFFFFF, 32));
    EXPECT_FALSE(w.WriteBits(1, 1));
    EXPECT_EQ(w.GetBitsUsed(), 128);
    EXPECT_EQ(w.GetBytesUsed(), 16);

    ZQBitReader r(buf.data(), 16);
    uint32_t v = 0;
    ASSERT_TRUE(r.Skip(128));
    EXPECT_FALSE(r.ReadBits(&v, 1));
    EXPECT_EQ(v, 0u);
}

TEST(BitStreamLimits, FieldThatCrossesTheEndIsRefusedWhole)
{
    // 0xAA has a one in every second bit, so even part of a refused field of zeros would show.
    Bytes buf(4, 0xAA);
    ZQBitWriter w(buf.data(), 4);
    // 27 of 32 bits leaves 5. The 6-bit field is refused without moving the cursor, so the 5-bit
    // field after it still fits and ends exactly at bit 32.
    ASSERT_TRUE(w.Skip(27));
    EXPECT_FALSE(w.WriteBits(0, 6));
    EXPECT_EQ(w.GetBitsUsed(), 27);
    EXPECT_EQ(buf, Bytes(4, 0xAA));
    EXPECT_TRUE(w.WriteBits(0, 5));

    ZQBitReader r(buf.data(), 4);
    uint32_t v = 7;
    ASSERT_TRUE(r.Skip(27));
    EXPECT_FALSE(r.ReadBits(&v, 6));
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(r.GetBitsUsed(), 27);
    EXPECT_TRUE(r.ReadBits(&v, 5));
}

// A null pointer with a size, a size of 0 and a negative size all act as a buffer of no bits.
// Skip(0) still succeeds because it needs no room.
TEST(BitStreamLimits, NoBufferOrNoSizeWritesAndCountsNothing)
{
    unsigned char one = 0;
    // Writers in these tests are built from both unsigned char and char pointers, so the cast
    // settles which kind of null is meant.
    ZQBitWriter none(static_cast<unsigned char*>(nullptr), 8);
    ZQBitWriter empty(&one, 0);
    ZQBitWriter negative(&one, -4);
    for (ZQBitWriter* w : {&none, &empty, &negative}) {
        EXPECT_FALSE(w->WriteBits(1, 1));
        EXPECT_FALSE(w->Skip(1));
        EXPECT_TRUE(w->Skip(0));
        EXPECT_EQ(w->GetBytesUsed(), 0);
        EXPECT_EQ(w->GetBitsUsed(), 0);
    }
    ZQBitReader r(static_cast<const char*>(nullptr), 8);
    uint32_t v;
    EXPECT_FALSE(r.ReadBits(&v, 1));
    EXPECT_EQ(r.GetBytesUsed(), 0);
}

TEST(BitStreamLimits, SkipStaysInsideTheBufferAndResetRewinds)
{
    Bytes buf = Zeros(2);
    ZQBitWriter w(buf.data(), 2);
    // A move is accepted only if the new position lies from 0 to 16. From 9, a step of 8 would
    // reach 17 and is refused, while 7 reaches 16. From there -17 would reach -1, and -16 returns
    // to 0.
    EXPECT_FALSE(w.Skip(-1));
    EXPECT_TRUE(w.Skip(9));
    EXPECT_EQ(w.GetBytesUsed(), 2);
    EXPECT_FALSE(w.Skip(8));
    EXPECT_TRUE(w.Skip(7));
    EXPECT_EQ(w.GetBitsUsed(), 16);
    EXPECT_FALSE(w.Skip(-17));
    EXPECT_TRUE(w.Skip(-16));
    // The most negative int32 has no positive counterpart, so a bounds check that negated the
    // distance would overflow here.
    EXPECT_FALSE(w.Skip(std::numeric_limits<int32_t>::min()));
    EXPECT_EQ(w.GetBitsUsed(), 0);

    // These 12 bits leave 0xAB in byte 0. After Reset the next write starts at the first bit again
    // and clears the rest of that byte, so 0x10 remains.
    ASSERT_TRUE(w.WriteBits(0xABC, 12));
    w.Reset();
    EXPECT_EQ(w.GetBitsUsed(), 0);
    ASSERT_TRUE(w.WriteBits(0x1, 4));
    EXPECT_EQ(buf[0], 0x10);
}

// ------------------------------------------------------------ signed

TEST(BitStreamSigned, FieldsAreSignExtendedFromTheirTopBit)
{
    // Each row gives a value and its width, then what ReadSigned and ReadBits have to return for
    // the same stored bits.
    struct Case { int32_t value; int n; int32_t asSigned; uint32_t asBits; };
    // A field whose top bit is set reads as its unsigned value minus 2 to the power n. For -300 in
    // 10 bits the stored pattern is 1024 - 300 = 724, or 0x2D4, and reading it as signed gives 724
    // - 1024 = -300.
    const Case cases[] = {
        {-1, 3, -1, 7},
        {3, 3, 3, 3},
        {-4, 3, -4, 4},
        {4, 3, -4, 4},            // does not fit a signed 3-bit field
        {-1, 1, -1, 1},
        {0, 1, 0, 0},
        {std::numeric_limits<int32_t>::min(), 32, std::numeric_limits<int32_t>::min(), 0x80000000u},
        {-2, 32, -2, 0xFFFFFFFEu},
        {-300, 10, -300, 0x2D4},
    };
    for (const Case& c : cases) {
        Bytes buf = Zeros(5);
        ZQBitWriter w(buf.data(), 5);
        // Five leading bits move the field off the byte boundary. With the widest field that makes
        // 37 of the 40 bits, so a 32-bit value is spread over five bytes.
        ASSERT_TRUE(w.WriteBits(0, 5));
        ASSERT_TRUE(w.WriteSigned(c.value, c.n));

        int32_t s = 0;
        uint32_t u = 0;
        // Two readers share the bytes, because reading the field one way moves the cursor past it.
        ZQBitReader rs(buf.data(), 5), ru(buf.data(), 5);
        ASSERT_TRUE(rs.Skip(5) && ru.Skip(5));
        ASSERT_TRUE(rs.ReadSigned(&s, c.n));
        ASSERT_TRUE(ru.ReadBits(&u, c.n));
        EXPECT_EQ(s, c.asSigned) << c.value << " in " << c.n;
        EXPECT_EQ(u, c.asBits) << c.value << " in " << c.n;
    }
}

// ------------------------------------------------------------ quantised floats

TEST(BitStreamQuantized, ValuesMapToStepsAndReadBackAsStepMiddles)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float v, min, max; int n; uint32_t q; float readBack; };
    // The range is cut into 2 to the power n equal steps, q is the step the value falls in, and
    // reading returns the middle of that step. So 320 over 0..640 in 10 bits is step 512, read
    // back as 512.5 * 0.625 = 320.3125. Steps are cut down, not rounded: -0.25 over -1..1 in 2
    // bits lies at 1.5 and gives 1. Values at or above max take the last step, and values below
    // min and NaN take step 0.
    const Case cases[] = {
        {0.5f, 0, 1, 8, 128, 0.501953125f},
        {1.0f, 0, 1, 8, 255, 0.998046875f},
        {7.0f, 0, 1, 8, 255, 0.998046875f},
        {0.0f, 0, 1, 8, 0, 0.001953125f},
        {-3.0f, 0, 1, 8, 0, 0.001953125f},
        {nan, 0, 1, 8, 0, 0.001953125f},
        {inf, 0, 1, 4, 15, 0.96875f},
        {320.0f, 0, 640, 10, 512, 320.3125f},
        {-0.25f, -1, 1, 2, 1, -0.25f},
        {2.0f, 0, 1, 32, 0xFFFFFFFFu, 1.0f},
    };
    for (const Case& c : cases) {
        Bytes buf = Zeros(4);
        ZQBitWriter w(buf.data(), 4);
        ASSERT_TRUE(w.WriteQuantized(c.v, c.min, c.max, c.n)) << c.v;
        EXPECT_EQ(w.GetBitsUsed(), c.n);

        ZQBitReader rq(buf.data(), 4), rf(buf.data(), 4);
        uint32_t q = 0;
        float f = 0;
        ASSERT_TRUE(rq.ReadBits(&q, c.n));
        ASSERT_TRUE(rf.ReadQuantized(&f, c.min, c.max, c.n));
        EXPECT_EQ(q, c.q) << c.v << " over " << c.min << ".." << c.max << " in " << c.n;
        // With 32 bits the middle of the last step is too close to 1 for a float to tell apart, so
        // that row expects 1.0 itself.
        EXPECT_FLOAT_EQ(f, c.readBack) << c.v;
    }
}

TEST(BitStreamQuantized, BadRangesAndWidthsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float min, max; int n; };
    // The widths come first, then an empty range, a reversed one and a NaN at either end. NaN
    // compares false with every number, so a test for min >= max alone would let those last two
    // through.
    const Case cases[] = {{0, 1, 0}, {0, 1, -2}, {0, 1, 33}, {1, 1, 8}, {2, 1, 8}, {nan, 1, 8}, {0, nan, 8}};
    // Room for 64 bits means that the 33-bit width is refused for its size and not for lack of
    // space.
    Bytes buf = Zeros(8);
    for (const Case& c : cases) {
        ZQBitWriter w(buf.data(), 8);
        ZQBitReader r(buf.data(), 8);
        float f = 42;
        EXPECT_FALSE(w.WriteQuantized(0.5f, c.min, c.max, c.n));
        EXPECT_FALSE(r.ReadQuantized(&f, c.min, c.max, c.n));
        EXPECT_EQ(w.GetBitsUsed(), 0);
        EXPECT_EQ(r.GetBitsUsed(), 0);
        EXPECT_EQ(f, 42);
    }
}

// ------------------------------------------------------------ GUIDs

TEST(BitStreamGuid, FieldsGoOutInOrderMostSignificantFirst)
{
    Bytes buf = Zeros(16);
    ZQBitWriter w(buf.data(), 16);
    ASSERT_TRUE(w.WriteGuid(SampleGuid()));
    // The three integer fields go out high byte first whatever the byte order of the machine, so
    // 0x01234567 becomes 01 23 45 67. The bytes of data4 follow in index order.
    EXPECT_EQ(buf, (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                          0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7}));
}

TEST(BitStreamGuid, RoundTripsOffByteBoundary)
{
    // 3 bits and 128 bits make 131, which needs a 17th byte.
    Bytes buf = Zeros(17);
    ZQBitWriter w(buf.data(), 17);
    ASSERT_TRUE(w.WriteBits(1, 3));
    ASSERT_TRUE(w.WriteGuid(SampleGuid()));
    EXPECT_EQ(w.GetBitsUsed(), 131);

    ZQBitReader r(buf.data(), 17);
    ZQGuid g;
    ASSERT_TRUE(r.Skip(3));
    ASSERT_TRUE(r.ReadGuid(&g));
    EXPECT_EQ(g, SampleGuid());
}

TEST(BitStreamGuid, GuidThatDoesNotFitIsRefusedWhole)
{
    Bytes buf(16, 0x5A);
    ZQBitWriter w(buf.data(), 16);
    // One skipped bit leaves 127 of the 128 needed. Written field by field, data1 to data3 would
    // still fit, so the room has to be checked for the whole GUID before anything is stored.
    ASSERT_TRUE(w.Skip(1));
    EXPECT_FALSE(w.WriteGuid(SampleGuid()));
    EXPECT_EQ(w.GetBitsUsed(), 1);
    EXPECT_EQ(buf, Bytes(16, 0x5A)) << "no part of the identifier was written";

    ZQBitReader r(buf.data(), 16);
    // The buffer holds only 0x5A bytes, so a partly read GUID would no longer equal the sample it
    // starts with.
    ZQGuid g = SampleGuid();
    ASSERT_TRUE(r.Skip(1));
    EXPECT_FALSE(r.ReadGuid(&g));
    EXPECT_EQ(g, SampleGuid());
    EXPECT_EQ(r.GetBitsUsed(), 1);
}

// ------------------------------------------------------------ texts

TEST(BitStreamString, CharactersUseTheirLowBitsAndEndWithAZeroCharacter)
{
    Bytes buf = Zeros(8);
    ZQBitWriter w(buf.data(), 8);
    // Two letters and the terminator take 3 * 7 = 21 bits. The empty text adds 5, and the last
    // text adds only x and a terminator, 14 bits, for 40 in all.
    ASSERT_TRUE(w.WriteString("AB", 7));
    EXPECT_EQ(w.GetBitsUsed(), 21);
    ASSERT_TRUE(w.WriteString("", 5));
    EXPECT_EQ(w.GetBitsUsed(), 26) << "an empty text is its terminator alone";
    // 0x80 has no bits inside 7, so it ends the text there.
    ASSERT_TRUE(w.WriteString("x\x80yz", 7));
    EXPECT_EQ(w.GetBitsUsed(), 40);

    ZQBitReader r(buf.data(), 8);
    std::string a, b, c;
    ASSERT_TRUE(r.ReadString(&a, 7));
    ASSERT_TRUE(r.ReadString(&b, 5));
    ASSERT_TRUE(r.ReadString(&c, 7));
    EXPECT_EQ(a, "AB");
    EXPECT_EQ(b, "");
    EXPECT_EQ(c, "x");
    EXPECT_EQ(r.GetBitsUsed(), 40);
}

TEST(BitStreamString, EightBitCharactersKeepTheirHighBit)
{
    Bytes buf = Zeros(4);
    ZQBitWriter w(buf.data(), 4);
    // Where char is signed these two characters are negative, so the comparison also checks that
    // no sign extension changes them on the way.
    ASSERT_TRUE(w.WriteString("\xE9\xFF", 8));
    ZQBitReader r(buf.data(), 4);
    std::string s;
    ASSERT_TRUE(r.ReadString(&s, 8));
    EXPECT_EQ(s, "\xE9\xFF");
}

TEST(BitStreamString, BadArgumentsAreRefused)
{
    Bytes buf = Zeros(4);
    ZQBitWriter w(buf.data(), 4);
    ZQBitReader r(buf.data(), 4);
    std::string s = "kept";
    EXPECT_FALSE(w.WriteString(nullptr, 8));
    // Characters are limited to 8 bits, unlike the 32 allowed for numbers, so 9 is the first width
    // above the range.
    for (int n : {0, 9, -1}) {
        EXPECT_FALSE(w.WriteString("a", n)) << n;
        EXPECT_FALSE(r.ReadString(&s, n)) << n;
    }
    EXPECT_FALSE(r.ReadString(nullptr, 8));
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(w.GetBitsUsed(), 0);
    EXPECT_EQ(r.GetBitsUsed(), 0);
}

TEST(BitStreamString, LongTextReadsBackAsItsFirst1023CharactersAndConsumesAll)
{
    // The alphabet repeats every 26 letters, so a lost or doubled character shifts the rest and
    // shows.
    std::string text(2000, 'q');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    // 2000 characters, a terminator and two marker bytes take 2003 bytes, leaving one spare.
    Bytes buf = Zeros(2004);
    ZQBitWriter w(buf.data(), 2004);
    ASSERT_TRUE(w.WriteString(text.c_str(), 8));
    ASSERT_TRUE(w.WriteBits(0xCAFE, 16));

    ZQBitReader r(buf.data(), 2004);
    std::string s;
    ASSERT_TRUE(r.ReadString(&s, 8));
    EXPECT_EQ(s, text.substr(0, ZQBitReader::kMaxStringLength));
    // The 977 characters beyond the limit are dropped but still read, up to the terminator. If the
    // reader stopped at the limit, the next field would start in the middle of the text.
    EXPECT_EQ(r.GetBitsUsed(), 2001 * 8);
    uint32_t next = 0;
    ASSERT_TRUE(r.ReadBits(&next, 16));
    EXPECT_EQ(next, 0xCAFEu);
}

TEST(BitStreamString, TextCutByTheEndOfTheBufferIsReportedWithWhatWasRead)
{
    Bytes buf = Zeros(3);
    ZQBitWriter w(buf.data(), 3);
    EXPECT_FALSE(w.WriteString("abcd", 8)) << "no room for the terminator";
    // A text is not refused whole as a GUID is: the three letters that fit stay written and the
    // cursor rests at the end, so a caller has to look at the result.
    EXPECT_EQ(w.GetBitsUsed(), 24);

    ZQBitReader r(buf.data(), 3);
    std::string s;
    EXPECT_FALSE(r.ReadString(&s, 8));
    EXPECT_EQ(s, "abc");
}

// ------------------------------------------------------------ byte blocks

TEST(BitStreamBytes, BlocksAreCopiedAtByteBoundariesOnly)
{
    const unsigned char block[3] = {0xDE, 0xAD, 0xBF};
    Bytes buf(5, 0x11);
    ZQBitWriter w(buf.data(), 5);
    ASSERT_TRUE(w.WriteBits(0xF, 4));
    const Bytes before = buf;
    // Lengths of blocks are given in bits. 24 would fit in the 36 bits left, so it is the cursor
    // at bit 4 that causes the refusal.
    EXPECT_FALSE(w.WriteBytes(block, 24));
    EXPECT_EQ(w.GetBitsUsed(), 4);
    EXPECT_EQ(buf, before);

    // Skipping 4 bits reaches bit 8, the next boundary. The block then fills bytes 1 to 3 and byte
    // 4 keeps its 0x11.
    ASSERT_TRUE(w.Skip(4));
    ASSERT_TRUE(w.WriteBytes(block, 24));
    EXPECT_EQ(w.GetBitsUsed(), 32);
    EXPECT_EQ(buf, (Bytes{0xF0, 0xDE, 0xAD, 0xBF, 0x11}));
    EXPECT_FALSE(w.WriteBytes(block, 16)) << "only one byte of room left";
    EXPECT_EQ(w.GetBitsUsed(), 32);
    EXPECT_FALSE(w.WriteBytes(block, -8));
    EXPECT_FALSE(w.WriteBytes(nullptr, 8));
    // A null source is accepted only when there is nothing to copy.
    EXPECT_TRUE(w.WriteBytes(nullptr, 0));

    ZQBitReader r(buf.data(), 5);
    unsigned char out[3] = {};
    ASSERT_TRUE(r.Skip(4));
    // ReadBytes takes the size of the destination in bytes but the length in bits: 3 and 24
    // describe the same block.
    EXPECT_FALSE(r.ReadBytes(out, 3, 24));
    ASSERT_TRUE(r.Skip(4));
    ASSERT_TRUE(r.ReadBytes(out, 3, 24));
    EXPECT_EQ(Bytes(out, out + 3), Bytes(block, block + 3));
    EXPECT_EQ(r.GetBitsUsed(), 32);
}

TEST(BitStreamBytes, ReadNeverOverrunsItsDestination)
{
    Bytes buf(16, 0x77);
    ZQBitReader r(buf.data(), 16);
    unsigned char out[4] = {};
    // 40 bits are 5 bytes. The stream could supply them, so it is the 4-byte destination that
    // refuses.
    EXPECT_FALSE(r.ReadBytes(out, 4, 40));
    EXPECT_EQ(r.GetBitsUsed(), 0);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 0));
    EXPECT_FALSE(r.ReadBytes(nullptr, 0, 8));
    EXPECT_FALSE(r.ReadBytes(out, 4, 136)) << "more than the buffer holds";
    ASSERT_TRUE(r.ReadBytes(out, 4, 32));
    EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 0x77));
}

TEST(BitStreamBytes, LengthThatIsNotWholeBytesCopiesTheWholeOnesAndMovesByBits)
{
    const unsigned char block[2] = {0xAB, 0xCD};
    Bytes buf = Zeros(3);
    ZQBitWriter w(buf.data(), 3);
    // 12 bits hold one whole byte, so 0xAB is copied while the upper half of 0xCD is not. The
    // cursor still moves by 12 and ends off a byte boundary, where another block would be refused.
    ASSERT_TRUE(w.WriteBytes(block, 12));
    EXPECT_EQ(w.GetBitsUsed(), 12);
    EXPECT_EQ(buf, (Bytes{0xAB, 0x00, 0x00}));

    ZQBitReader r(buf.data(), 3);
    unsigned char out[1] = {};
    // A destination of one byte is enough for 12 bits, since only whole bytes are copied.
    ASSERT_TRUE(r.ReadBytes(out, 1, 12));
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(r.GetBitsUsed(), 12);
}

// ------------------------------------------------------------ a whole message

TEST(BitStreamMessage, MixedFieldsRoundTripInOrder)
{
    Bytes buf = Zeros(64);
    ZQBitWriter w(reinterpret_cast<char*>(buf.data()), 64);
    const unsigned char logo[4] = {1, 2, 3, 4};
    ASSERT_TRUE(w.WriteBits(0xD8A30105, 32));
    ASSERT_TRUE(w.WriteSigned(-77, 9));
    ASSERT_TRUE(w.WriteQuantized(123.0f, 0, 640, 12));
    ASSERT_TRUE(w.WriteGuid(SampleGuid()));
    ASSERT_TRUE(w.WriteString("Red wins", 7));
    // WriteBytes needs a byte boundary. The fields so far take 32 + 9 + 12 + 128 + 63 = 244 bits,
    // so 4 are skipped. The outer remainder turns a full 8 into 0 when the cursor is already
    // aligned.
    ASSERT_TRUE(w.Skip((8 - w.GetBitsUsed() % 8) % 8));
    ASSERT_TRUE(w.WriteBytes(logo, 32));
    const int32_t used = w.GetBytesUsed();

    // The reader gets only the 35 bytes used, not all 64, so a read beyond the message would fail.
    ZQBitReader r(reinterpret_cast<const char*>(buf.data()), used);
    uint32_t code;
    int32_t delta;
    float x;
    ZQGuid id;
    std::string name;
    unsigned char got[4];
    ASSERT_TRUE(r.ReadBits(&code, 32));
    ASSERT_TRUE(r.ReadSigned(&delta, 9));
    ASSERT_TRUE(r.ReadQuantized(&x, 0, 640, 12));
    ASSERT_TRUE(r.ReadGuid(&id));
    ASSERT_TRUE(r.ReadString(&name, 7));
    // The padding is not marked in the stream, so the reader has to work it out from its own
    // cursor in the same way.
    ASSERT_TRUE(r.Skip((8 - r.GetBitsUsed() % 8) % 8));
    ASSERT_TRUE(r.ReadBytes(got, 4, 32));
    EXPECT_EQ(code, 0xD8A30105u);
    EXPECT_EQ(delta, -77);
    // The tolerance is one step of 640 / 4096 = 0.15625. 123 falls in step 787 and reads back as
    // 123.046875.
    EXPECT_NEAR(x, 123.0f, 640.0f / 4096);
    EXPECT_EQ(id, SampleGuid());
    EXPECT_EQ(name, "Red wins");
    EXPECT_EQ(Bytes(got, got + 4), Bytes(logo, logo + 4));
    EXPECT_EQ(r.GetBytesUsed(), used);
}

// Each kind of read, cut by the end of a four-byte buffer: the reader stays
// failed afterwards, even when later reads fit.
TEST(BitStreamMessage, AFailedReadOfAnyKindLeavesTheReaderFailed)
{
    const Bytes buf(4, 0x41);
    const std::vector<std::pair<const char*, bool (*)(ZQBitReader&)>> reads = {
        {"bits", [](ZQBitReader& r) { uint32_t v; return r.ReadBits(&v, 32); }},
        {"signed", [](ZQBitReader& r) { int32_t v; return r.ReadSigned(&v, 32); }},
        {"quantized", [](ZQBitReader& r) { float v; return r.ReadQuantized(&v, 0, 1, 32); }},
        {"guid", [](ZQBitReader& r) { ZQGuid v; return r.ReadGuid(&v); }},
        {"string", [](ZQBitReader& r) { std::string v; return r.ReadString(&v, 8); }},
        {"bytes", [](ZQBitReader& r) { unsigned char v[4]; return r.ReadBytes(v, 4, 32); }},
        {"bad width", [](ZQBitReader& r) { uint32_t v; return r.ReadBits(&v, 0); }},
    };
    for (const auto& [name, read] : reads) {
        ZQBitReader r(buf.data(), 4);
        uint32_t v = 0;
        // One bit is taken first, so 31 are left and each 32-bit read falls short. The 0x41 bytes
        // never form a zero character at this offset, so the text finds no terminator either.
        ASSERT_TRUE(r.ReadBits(&v, 1)) << name;
        EXPECT_TRUE(r.Ok()) << name;
        EXPECT_FALSE(read(r)) << name;
        EXPECT_TRUE(r.Failed()) << name;
        // Seven is the most that fits in each case: the text read takes three characters, 24 bits,
        // before it fails, which leaves 32 - 1 - 24 = 7.
        EXPECT_TRUE(r.ReadBits(&v, 7)) << name << ": a field that fits still reads";
        EXPECT_TRUE(r.Failed()) << name;
    }
}

TEST(BitStreamMessage, AWholeMessageLeavesTheReaderOk)
{
    Bytes buf = Zeros(8);
    ZQBitWriter w(buf.data(), 8);
    ASSERT_TRUE(w.WriteBits(7, 32));
    ASSERT_TRUE(w.WriteString("ab", 8));
    // The message is 32 + 3 * 8 = 56 bits, or exactly 7 bytes. Ending on the last bit does not
    // count as a failure.
    ZQBitReader r(buf.data(), w.GetBytesUsed());
    uint32_t v;
    std::string text;
    ASSERT_TRUE(r.ReadBits(&v, 32));
    ASSERT_TRUE(r.ReadString(&text, 8));
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.GetBitsLeft(), 0);
}

} // namespace
