#include "engine/files/ZQBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A buffer of exactly these bytes, cursor at 0.
void Fill(ZQBuffer& buffer, const std::string& bytes) {
    buffer.Allocate(static_cast<int32_t>(bytes.size()), 0);
    std::memcpy(buffer.GetData(), bytes.data(), bytes.size());
}

std::string Contents(const ZQBuffer& buffer, int32_t count) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(count));
}

}  // namespace

TEST(ZQBuffer, StartsEmptyWithoutData) {
    ZQBuffer buffer;
    EXPECT_EQ(buffer.GetStatus(), ZQFile::kStatusNoData);
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_TRUE(buffer.IsEof());
    EXPECT_EQ(buffer.ReadInt8(), ZQBuffer::kPastEnd);
    EXPECT_EQ(buffer.ReadString(), "");
}

TEST(ZQBuffer, AFixedWidthReadThatDoesNotFitAnswersThreeAndStays) {
    ZQBuffer buffer;
    Fill(buffer, "\x01\x02\x03\x04");
    ASSERT_EQ(buffer.Seek(0, 2), 1);
    EXPECT_EQ(buffer.ReadInt32(), ZQBuffer::kPastEnd);
    EXPECT_EQ(buffer.ReadUInt32(), static_cast<uint32_t>(ZQBuffer::kPastEnd));
    EXPECT_EQ(buffer.ReadFloat(), 3.0f);
    EXPECT_EQ(buffer.ReadDouble(), 3.0);
    EXPECT_TRUE(buffer.ReadGuid().IsZero());
    EXPECT_EQ(buffer.Tell(), 2);
    EXPECT_EQ(buffer.ReadInt16(), 0x0403);
    EXPECT_EQ(buffer.Tell(), 4);
    EXPECT_TRUE(buffer.IsEof());
    EXPECT_EQ(buffer.ReadUInt8(), ZQBuffer::kPastEnd);
}

TEST(ZQBuffer, ReadBytesCopiesAllOrNothing) {
    ZQBuffer buffer;
    Fill(buffer, "abcd");
    char out[8] = "-------";
    // A short read answers 0, never a count that a real read could give.
    EXPECT_EQ(buffer.ReadBytes(5, out), 0);
    EXPECT_STREQ(out, "-------");
    EXPECT_EQ(buffer.Tell(), 0);
    EXPECT_EQ(buffer.ReadBytes(-1, out), 0);
    EXPECT_EQ(buffer.ReadBytes(2, nullptr), 0);
    ASSERT_EQ(buffer.Seek(0, 1), 1);
    EXPECT_EQ(buffer.ReadBytes(4, out), 0);
    EXPECT_EQ(buffer.ReadBytes(3, out), 3);
    EXPECT_EQ(std::string(out, 3), "bcd");
    ASSERT_EQ(buffer.Seek(0, 0), 1);
    EXPECT_EQ(buffer.ReadBytes(4, out), 4);
    EXPECT_EQ(std::string(out, 4), "abcd");
}

TEST(ZQBuffer, ReadStringNeverReadsBeyondTheData) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        int32_t cursorAfter;
    };
    const std::vector<Case> cases = {
        {"whole string", std::string("\x02\x00\x00\x00hi", 6), "hi", 6},
        {"embedded NUL shortens it", std::string("\x03\x00\x00\x00" "a\0b", 7), "a", 7},
        {"length beyond the data", std::string("\x09\x00\x00\x00hi", 6), "", 4},
        {"huge length", std::string("\xFF\xFF\xFF\xFFhi", 6), "", 4},
        {"length field cut short", std::string("\x02\x00", 2), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZQBuffer buffer;
        Fill(buffer, c.bytes);
        EXPECT_EQ(buffer.ReadString(), c.text);
        EXPECT_EQ(buffer.Tell(), c.cursorAfter);
    }
}

TEST(ZQBuffer, SeekAcceptsOnlyTargetsInsideTheData) {
    struct Case {
        int32_t start;
        int32_t origin;
        int32_t offset;
        int32_t moved;
        int32_t cursor;
    };
    // A 4-byte buffer; from the end the target is size - offset.
    const std::vector<Case> cases = {
        {0, 0, 3, 1, 3}, {0, 0, 4, 0, 0}, {0, 0, -1, 0, 0},  {2, 1, 1, 1, 3},  {2, 1, -3, 0, 2},
        {0, 2, 0, 1, 4}, {0, 2, 4, 1, 0}, {0, 2, 5, 0, 0},   {0, 2, -1, 0, 0}, {3, 1, 0x7FFFFFFF, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " Seek(" << c.origin << ", " << c.offset << ")");
        ZQBuffer buffer;
        buffer.Allocate(4, 0);
        buffer.Seek(0, c.start);
        EXPECT_EQ(buffer.Seek(c.origin, c.offset), c.moved);
        EXPECT_EQ(buffer.Tell(), c.cursor);
    }
}

TEST(ZQBuffer, WritesGrowTheSizeToTheBytesWritten) {
    ZQBuffer buffer;
    EXPECT_EQ(buffer.WriteInt8(7), 1);
    EXPECT_EQ(buffer.GetSize(), 1);
    EXPECT_EQ(buffer.GetStatus(), ZQFile::kStatusOk);
    // Nothing past what was written reads or seeks.
    EXPECT_EQ(buffer.Seek(0, 1), 0);
    ASSERT_EQ(buffer.Seek(2, 0), 1);
    EXPECT_EQ(buffer.Tell(), 1);
    EXPECT_EQ(buffer.ReadUInt8(), ZQBuffer::kPastEnd);

    ZQBuffer large;
    const std::vector<char> block(3000, 'q');
    EXPECT_EQ(large.WriteBytes(3000, block.data()), 3000);
    EXPECT_EQ(large.GetSize(), 3000);
    EXPECT_EQ(large.Tell(), 3000);
    EXPECT_EQ(large.WriteBytes(100, block.data()), 100);
    EXPECT_EQ(large.GetSize(), 3100);
    EXPECT_EQ(Contents(large, 3100), std::string(3100, 'q'));
    // Writing over earlier bytes keeps the size; growing adds zeroed bytes.
    ASSERT_EQ(large.Seek(0, 10), 1);
    EXPECT_EQ(large.WriteBytes(5, "abcde"), 5);
    EXPECT_EQ(large.GetSize(), 3100);
    EXPECT_EQ(large.Grow(4), 3104);
    EXPECT_EQ(Contents(large, 3104).substr(3100), std::string(4, '\0'));

    // An allocated buffer keeps its size when written at its start.
    ZQBuffer allocated;
    allocated.Allocate(8, 'x');
    EXPECT_EQ(allocated.WriteBytes(3, "abc"), 3);
    EXPECT_EQ(allocated.GetSize(), 8);
    EXPECT_EQ(Contents(allocated, 8), "abcxxxxx");
}

// A long run of small writes (a room file of many records) must not copy
// the whole block for every kilobyte: the block moves a logarithmic number
// of times, and every byte survives the moves.
TEST(ZQBuffer, ManySmallWritesMoveTheBlockRarely) {
    ZQBuffer buffer;
    constexpr int32_t kWrites = 1 << 18;  // 1 MiB in four-byte writes
    const uint8_t* block = nullptr;
    int moves = 0;
    for (int32_t i = 0; i < kWrites; ++i) {
        ASSERT_EQ(buffer.WriteInt32(i), 4);
        if (buffer.GetData() != block) {
            block = buffer.GetData();
            ++moves;
        }
    }
    EXPECT_LT(moves, 64);
    EXPECT_EQ(buffer.GetSize(), kWrites * 4);
    ASSERT_EQ(buffer.Seek(0, 0), 1);
    for (int32_t i : {0, 1, 255, 256, kWrites / 2, kWrites - 1}) {
        ASSERT_EQ(buffer.Seek(0, i * 4), 1);
        EXPECT_EQ(buffer.ReadInt32(), i);
    }
}

TEST(ZQBuffer, AWriteFromNothingStoresNothing) {
    ZQBuffer buffer;
    EXPECT_EQ(buffer.WriteBytes(5, nullptr), 0);
    EXPECT_EQ(buffer.WriteBytes(0, "x"), 0);
    EXPECT_EQ(buffer.Tell(), 0);
}

TEST(ZQBuffer, GrowKeepsTheBytesAndAllocateFills) {
    ZQBuffer buffer;
    buffer.Allocate(3, 'z');
    EXPECT_EQ(Contents(buffer, 3), "zzz");
    EXPECT_EQ(buffer.Grow(2), 5);
    EXPECT_EQ(Contents(buffer, 3), "zzz");
    EXPECT_EQ(buffer.Grow(-4), 5);
    buffer.ZeroFill();
    EXPECT_EQ(Contents(buffer, 5), std::string(5, '\0'));
    buffer.Seek(0, 4);
    buffer.Allocate(2, 1);
    EXPECT_EQ(buffer.Tell(), 0);
    EXPECT_EQ(buffer.GetSize(), 2);
}

TEST(ZQBuffer, FindSearchesWhatHasBeenWritten) {
    ZQBuffer reply;
    const std::string head = "HTTP/1.0 200 OK\r\nA: b\r\n\r\n";
    reply.WriteBytes(static_cast<int32_t>(head.size()), head.data());
    EXPECT_EQ(reply.Find("\r\n\r\n"), static_cast<int32_t>(head.size()) - 4) << "a match ending at the cursor";
    EXPECT_EQ(reply.Find("HTTP"), 0);
    EXPECT_EQ(reply.Find("missing"), -1);

    // Bytes past the cursor are not part of the reply yet.
    reply.Seek(0, 20);
    EXPECT_EQ(reply.Find("\r\n\r\n"), -1);
    EXPECT_EQ(ZQBuffer{}.Find("x"), -1);

    // The empty text stands at the first written byte, and nowhere in a
    // buffer that holds nothing yet (with or without a block).
    EXPECT_EQ(reply.Find(""), 0);
    EXPECT_EQ(ZQBuffer{}.Find(""), -1);
    ZQBuffer allocated;
    allocated.Allocate(8, 0);
    EXPECT_EQ(allocated.Find(""), -1);
}
