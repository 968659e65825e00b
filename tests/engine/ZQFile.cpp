/*
 * Holds the disk file and the memory buffer to one byte layout and one way of splitting lines.
 * WriteEveryPrimitive, the expected bytes and ExpectEveryPrimitiveReadBack describe the same
 * sequence and have to change together, and both classes are run against them. The other tests
 * cover the edges of the disk file: short reads, damaged string lengths, a missing stream, refused
 * writes and seeking.
 */
#include "engine/files/ZQFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "support/FileTestFolder.h"

namespace {

// Taking ints lets values such as 0xFE be listed without a cast, and the string keeps zero bytes
// because they are pushed one by one.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

// A disk file holding bytes, opened with mode.
class DiskFile {
public:
    explicit DiskFile(const std::string& bytes, const char* mode = "rb") {
        folder.Write("f.bin", bytes);
        file = std::make_unique<ZQFileLE>(std::fopen(folder.Join("f.bin").c_str(), mode));
    }
    ZQFileLE& operator*() { return *file; }
    ZQFileLE* operator->() { return file.get(); }
    std::string OnDisk() {
        // Closing first flushes buffered bytes, which would otherwise be missing from what is read
        // back. The file cannot be used after this call.
        file->Close();
        return folder.Read("f.bin");
    }

private:
    // Declared before the file, so the file is destroyed first and the folder outlives the open
    // stream.
    FileTestFolder folder;
    std::unique_ptr<ZQFileLE> file;
};

std::unique_ptr<ZQBuffer> BufferOf(const std::string& bytes) {
    auto buffer = std::make_unique<ZQBuffer>();
    buffer->Allocate(static_cast<int32_t>(bytes.size()), 0);
    // Copied straight into the storage instead of written through the buffer, so reading starts at
    // the first byte without a Seek.
    std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}

ZQGuid SampleGuid() {
    ZQGuid guid;
    // The fields are chosen so that little-endian order gives the bytes 1 to 16 in a row:
    // 0x04030201 becomes 1, 2, 3, 4, then 0x0605 becomes 5, 6.
    guid.data1 = 0x04030201;
    guid.data2 = 0x0605;
    guid.data3 = 0x0807;
    for (int i = 0; i < 8; ++i) guid.data4[i] = static_cast<uint8_t>(0x09 + i);
    return guid;
}

// Every primitive once, with the bytes it must become and the count each
// write must report.
int32_t WriteEveryPrimitive(ZQFile& file) {
    return file.WriteInt8(-2) + file.WriteUInt8(0xFE) + file.WriteInt16(-3) + file.WriteUInt16(0xBEEF) +
           file.WriteInt32(-4) + file.WriteUInt32(0xDEADBEEF) + file.WriteFloat(1.5f) + file.WriteDouble(-2.25) +
           file.WriteString("hi") + file.WriteGuid(SampleGuid()) + file.WriteBytes(3, "xyz");
}

// 51 bytes. Negative numbers are two's complement with the low byte first, so -3 is FD FF. The
// string is a four-byte length followed by its characters with no ending zero, six bytes for "hi".
const std::string kEveryPrimitiveBytes =
    Bytes({0xFE, 0xFE, 0xFD, 0xFF, 0xEF, 0xBE, 0xFC, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE,
           0x00, 0x00, 0xC0, 0x3F,                          // 1.5f
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xC0,  // -2.25
           0x02, 0x00, 0x00, 0x00, 'h', 'i'}) +
    Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) + "xyz";

void ExpectEveryPrimitiveReadBack(ZQFile& file) {
    // The bytes carry no type marks, so each read must ask for exactly the type that stands at
    // that position.
    EXPECT_EQ(file.ReadInt8(), -2);
    EXPECT_EQ(file.ReadUInt8(), 0xFE);
    EXPECT_EQ(file.ReadInt16(), -3);
    EXPECT_EQ(file.ReadUInt16(), 0xBEEF);
    EXPECT_EQ(file.ReadInt32(), -4);
    EXPECT_EQ(file.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(file.ReadFloat(), 1.5f);
    EXPECT_EQ(file.ReadDouble(), -2.25);
    EXPECT_EQ(file.ReadString(), "hi");
    EXPECT_EQ(file.ReadGuid(), SampleGuid());
    char rest[3];
    EXPECT_EQ(file.ReadBytes(3, rest), 3);
    EXPECT_EQ(std::string(rest, 3), "xyz");
}

}  // namespace

TEST(ZQFileLE, WritesEveryPrimitiveLittleEndianAndReportsItsBytes) {
    DiskFile file("", "w+b");
    EXPECT_EQ(WriteEveryPrimitive(*file), static_cast<int32_t>(kEveryPrimitiveBytes.size()));
    // The C library requires a reposition between writing and reading on one stream, so this is
    // more than a rewind.
    EXPECT_EQ(file->Seek(0, 0), 0);
    ExpectEveryPrimitiveReadBack(*file);
    EXPECT_EQ(file.OnDisk(), kEveryPrimitiveBytes);
}

TEST(ZQFileLE, FloatsAndDoublesKeepEveryBit) {
    DiskFile file("", "w+b");
    // A NaN with extra bits set. NaN is unequal even to itself, so the check compares the raw
    // bits; -0.0 needs the same because it compares equal to 0.0.
    const float nan = std::bit_cast<float>(0x7FC01234u);
    file->WriteFloat(nan);
    file->WriteDouble(-0.0);
    file->WriteDouble(std::numeric_limits<double>::denorm_min());
    file->Seek(0, 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(file->ReadFloat()), 0x7FC01234u);
    EXPECT_EQ(std::bit_cast<uint64_t>(file->ReadDouble()), std::bit_cast<uint64_t>(-0.0));
    EXPECT_EQ(file->ReadDouble(), std::numeric_limits<double>::denorm_min());
}

TEST(ZQFileLE, ReadStringStopsAtNulButConsumesItsLength) {
    DiskFile file(Bytes({3, 0, 0, 0, 'a', 0, 'b', 'z'}));
    // The length is 3, so a, zero and b are all consumed and the position is 4 + 3 = 7, though
    // only "a" comes back.
    EXPECT_EQ(file->ReadString(), "a");
    EXPECT_EQ(file->Tell(), 7);
    EXPECT_EQ(file->ReadInt8(), 'z');
}

TEST(ZQFileLE, ReadStringRefusesDamagedLengths) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"negative length reads nothing", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}), ""},
        // A length of 2^31-1 must cost no more than the three bytes that are there.
        {"length beyond the file gives what is there", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'}), "abc"},
        {"length field cut short", Bytes({5, 0}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskFile file(c.bytes);
        EXPECT_EQ(file->ReadString(), c.text);
    }
    DiskFile negative(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}));
    negative->ReadString();
    EXPECT_EQ(negative->ReadInt8(), 'a') << "a negative length consumes only its own four bytes";
}

TEST(ZQFileLE, ReadPastTheEndKeepsTheBytesThereAndZeroesTheRest) {
    DiskFile file(Bytes({0x34, 0x12}));
    EXPECT_FALSE(file->IsEof());
    // The two missing high bytes count as zero, giving 0x00001234. Running past the end sets IsEof
    // but leaves the status at ok.
    EXPECT_EQ(file->ReadInt32(), 0x1234);
    EXPECT_TRUE(file->IsEof());
    EXPECT_EQ(file->GetStatus(), ZQFile::kStatusOk);
    EXPECT_EQ(file->ReadUInt16(), 0);
}

TEST(ZQFileLE, WithoutAStreamEverythingAnswersNothing) {
    // The same state that a failed fopen produces, since it returns null.
    ZQFileLE file(nullptr);
    EXPECT_EQ(file.GetStatus(), ZQFile::kStatusNoData);
    EXPECT_EQ(file.ReadInt32(), 0);
    EXPECT_EQ(file.ReadString(), "");
    EXPECT_TRUE(file.ReadGuid().IsZero());
    EXPECT_EQ(file.WriteInt32(7), 0);
    EXPECT_EQ(file.WriteString("abc"), 0);
    EXPECT_EQ(file.Seek(0, 0), 1);
    EXPECT_TRUE(file.IsEof());
    std::string line;
    EXPECT_FALSE(file.GetLine(line));
    EXPECT_EQ(file.GetStatus(), ZQFile::kStatusNoData);
}

TEST(ZQFileLE, WritesReportWhatTheStreamRefused) {
    DiskFile readOnly("abcd", "rb");
    EXPECT_EQ(readOnly->WriteInt32(1), 0);
    EXPECT_EQ(readOnly->WriteDouble(1.0), 0);
    // The length prefix is refused too, so the count is 0 and not 4.
    EXPECT_EQ(readOnly->WriteString("xy"), 0);
    EXPECT_EQ(readOnly->WriteGuid(SampleGuid()), 0);
}

TEST(ZQFileLE, AFullDiskIsReportedNotTakenForSuccess) {
    FILE* unbuffered = std::fopen("/dev/full", "wb");
    ASSERT_NE(unbuffered, nullptr);
    // Without a buffer each write reaches the device at once, so the failure shows in the write's
    // own count. setvbuf must come before any other use of the stream.
    std::setvbuf(unbuffered, nullptr, _IONBF, 0);
    ZQFileLE direct(unbuffered);
    EXPECT_EQ(direct.WriteUInt32(5), 0);
    EXPECT_EQ(direct.WriteString("abc"), 0);

    // Buffered bytes fail only when flushed: Close tells.
    ZQFileLE buffered(std::fopen("/dev/full", "wb"));
    buffered.WriteUInt32(5);
    EXPECT_FALSE(buffered.Close());
    EXPECT_EQ(buffered.GetStatus(), ZQFile::kStatusNoData);
}

TEST(ZQFileLE, SeekTellAndSize) {
    DiskFile file("0123456789");
    EXPECT_EQ(file->Seek(0, 4), 0);
    EXPECT_EQ(file->GetSize(), 10);
    EXPECT_EQ(file->Tell(), 4) << "GetSize keeps the position";
    // The first argument is the origin: 0 the start, 1 the current position, 2 the end. From 4
    // this moves to 6. A target before the start or an unknown origin answers 1.
    EXPECT_EQ(file->Seek(1, 2), 0);
    EXPECT_EQ(file->ReadInt8(), '6');
    EXPECT_EQ(file->Seek(2, -1), 0);
    EXPECT_EQ(file->ReadInt8(), '9');
    EXPECT_EQ(file->Seek(0, -1), 1);
    EXPECT_EQ(file->Seek(7, 0), 1);
}

// The line readers must split the same way over both implementations.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Two different end characters in a row form one line end, while the same one twice makes two. An
// end at the very end of the data opens no further line, so "x\ny\n" has two lines.
const std::vector<LineCase> kLineCases = {
    {"LF ends", "x\ny\n", {"x", "y"}},
    {"CR LF pairs and an empty line", "x\r\n\r\ny", {"x", "", "y"}},
    {"CR CR is two line ends", "a\r\rb", {"a", "", "b"}},
    {"LF CR is one line end", "a\n\rb", {"a", "b"}},
    {"last line without an end", "abc", {"abc"}},
    {"trailing empty line", "a\n\n", {"a", ""}},
    {"nothing", "", {}},
    {"a high byte stays a byte", "\xE9t\xE9\n", {"\xE9t\xE9"}},
};

std::vector<std::string> AllLines(ZQFile& file) {
    std::vector<std::string> lines;
    std::string line;
    while (file.GetLine(line)) {
        lines.push_back(line);
        // A GetLine that kept answering true would otherwise hang the test; this way the
        // comparison fails instead.
        if (lines.size() > 16) break;
    }
    return lines;
}

TEST(ZQFileGetLine, SplitsLinesOnDisk) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        DiskFile file(c.bytes);
        EXPECT_EQ(AllLines(*file), c.lines);
    }
}

TEST(ZQFileGetLine, SplitsLinesInMemory) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        auto buffer = BufferOf(c.bytes);
        EXPECT_EQ(AllLines(*buffer), c.lines);
    }
}

TEST(ZQFileLEReadTextLine, SplitsLikeGetLine) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        DiskFile file(c.bytes);
        std::vector<std::string> lines;
        for (int guard = 0; guard < 16; ++guard) {
            std::string line = file->ReadTextLine();
            // ReadTextLine has no success result, so the end can only be told by an empty text
            // together with IsEof. An unfinished last line such as "abc" arrives with IsEof
            // already set, so it is kept before the loop stops.
            if (file->IsEof() && line.empty()) break;
            lines.push_back(line);
            if (file->IsEof()) break;
        }
        // At the end of the file an empty last line and the end itself both
        // come back as an empty text.
        std::vector<std::string> expected = c.lines;
        if (!expected.empty() && expected.back().empty()) expected.pop_back();
        EXPECT_EQ(lines, expected);
    }
}

TEST(ZQBuffer, WritesEveryPrimitiveLikeTheDiskFile) {
    // No Allocate beforehand: the buffer has to grow as it is written.
    ZQBuffer buffer;
    EXPECT_EQ(WriteEveryPrimitive(buffer), static_cast<int32_t>(kEveryPrimitiveBytes.size()));
    EXPECT_EQ(buffer.GetSize(), static_cast<int32_t>(kEveryPrimitiveBytes.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), kEveryPrimitiveBytes.size()),
              kEveryPrimitiveBytes);
    // The buffer answers 1 to the rewind that the disk file answers with 0, so a check of this
    // result cannot be carried over from one class to the other.
    ASSERT_EQ(buffer.Seek(0, 0), 1);
    ExpectEveryPrimitiveReadBack(buffer);
}
