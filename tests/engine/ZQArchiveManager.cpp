/*
 * Checks how ZQArchiveManager parses an archive and serves its members as files. A test builds the
 * archive as bytes, by hand or with ArchiveTestBytes, and Load writes them to a temporary folder
 * and opens them through a disk-backed file system. Damaged archives are made by changing single
 * fields of a good one. A directory that cannot be read whole leaves the manager not loaded, while
 * a bad member range affects that member alone. A file from OpenFile goes back through CloseFile
 * of the same manager.
 */
#include "engine/files/ZQArchiveManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "support/ArchiveTestBytes.h"
#include "support/FileTestFolder.h"

namespace {

using Names = std::vector<std::string>;
using Members = std::vector<ArchiveTestMember>;

// Overwrites four bytes in little-endian order, the order in which the archive stores its numbers:
// value 3 becomes 3, 0, 0, 0. The vector is not grown, and at() throws if the field would run past
// its end, so a wrong offset stops the test instead of damaging memory.
void Patch32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// An archive file in a temporary folder, opened through a file system whose
// only manager is the disk.
class ArchiveManagerTest : public ::testing::Test {
protected:
    ArchiveManagerTest() { files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path()); }

    // Each call writes over the same test.zqa, so the tests keep one loaded archive at a time. The
    // manager gets a pointer to the fixture's file system, which outlives it because the archives
    // are locals of the test body.
    std::unique_ptr<ZQArchiveManager> Load(const std::vector<uint8_t>& bytes)
    {
        folder.Write("test.zqa", bytes);
        return std::make_unique<ZQArchiveManager>(&files, "test.zqa");
    }

    // A path that does not open gives "<null>", which keeps it apart from an empty member, whose
    // text is "".
    std::string Read(ZQArchiveManager& archive, const std::string& path)
    {
        ZQFile* file = archive.OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (!file)
            return "<null>";
        std::string bytes = ReadWholeFile(file);
        EXPECT_EQ(archive.CloseFile(file), ZQFileManager::kClosed);
        return bytes;
    }

    // Declared before files, so the folder still exists when the file system is destroyed.
    FileTestFolder folder;
    ZQFileSystem files;
};

TEST_F(ArchiveManagerTest, ReadsAnArchiveWrittenByteByByte)
{
    // The header takes 15 bytes. An entry is a name length, the name, an offset from the start of
    // the file and a size, so the first takes 4 + 9 + 8 = 21 bytes and the second 4 + 3 + 8 = 15.
    // That makes 15 + 21 + 15 = 51, where "one" lies, and "OK" follows at 54.
    const std::vector<uint8_t> bytes = {
        '0', 'A', 'Q', 'Z',  // 'ZQA0' as a little-endian u32
        1, 0, 0,             // ignored
        51, 0, 0, 0,         // data start (ignored)
        2, 0, 0, 0,          // two entries
        9, 0, 0, 0, 'a', '\\', 'x', '.', 'e', 'n', 't', 'r', 'y', 51, 0, 0, 0, 3, 0, 0, 0,
        3, 0, 0, 0, 'b', '.', 'Z', 54, 0, 0, 0, 2, 0, 0, 0,
        'o', 'n', 'e', 'O', 'K',
    };
    auto archive = Load(bytes);
    ASSERT_TRUE(archive->IsLoaded());
    EXPECT_EQ(archive->GetIndex().Size(), 2u);
    EXPECT_EQ(Read(*archive, "a\\x.entry"), "one");
    EXPECT_EQ(Read(*archive, "B.z"), "OK");
    EXPECT_EQ(Read(*archive, "x.entry"), "<null>");
}

TEST_F(ArchiveManagerTest, OpensAMemberAsABufferAtItsStartWhateverTheFlags)
{
    auto archive = Load(ArchiveTestBytes({{"resources\\TileBurn.pal", "PALDATA"}}));
    for (ZQFileOpenFlags flags : {ZQFileOpenFlags{5}, ZQFileOpenFlags{1}, ZQFileOpenFlags{6}, ZQFileOpenFlags{0}}) {
        ZQFile* file = archive->OpenFile("Resources/TileBurn.PAL", flags);
        ASSERT_NE(file, nullptr) << "flags " << flags;
        ASSERT_NE(dynamic_cast<ZQBuffer*>(file), nullptr);
        EXPECT_EQ(file->Tell(), 0);
        EXPECT_EQ(file->GetSize(), 7);
        EXPECT_EQ(file->ReadUInt8(), 'P');
        EXPECT_EQ(archive->CloseFile(file), ZQFileManager::kClosed);
    }
}

TEST_F(ArchiveManagerTest, ResolvesCaseAndSeparatorsButNotPartialNames)
{
    auto archive = Load(ArchiveTestBytes({{"Fonts/SysFont.ent", "font"}, {"oldsysfont.ent", "old"}}));
    for (const char* path : {"fonts\\sysfont.ent", "FONTS/SYSFONT.ENT", "Fonts/SysFont.ent"})
        EXPECT_EQ(Read(*archive, path), "font") << path;
    // A missing folder, a missing last letter, a trailing space and an empty path must each miss.
    // The bare sysfont.ent is also the tail of both stored names, so a lookup by suffix would be
    // caught here.
    for (const char* path : {"sysfont.ent", "fonts\\sysfont.en", "fonts\\sysfont.ent ", ""})
        EXPECT_EQ(Read(*archive, path), "<null>") << path;
}

TEST_F(ArchiveManagerTest, ServesTheFirstOfTwoEntriesWithOneName)
{
    auto archive = Load(ArchiveTestBytes({{"dup.ent", "first"}, {"DUP.ENT", "second"}}));
    EXPECT_EQ(Read(*archive, "dup.ent"), "first");
    // The index folds case and keeps one entry for both names, so its size can be smaller than the
    // number of directory entries.
    EXPECT_EQ(archive->GetIndex().Size(), 1u);
    Names out;
    archive->FindFiles("*.ent", "", true, out);
    EXPECT_EQ(out, (Names{"dup.ent", "DUP.ENT"}));  // the listing shows the directory as it is
}

TEST_F(ArchiveManagerTest, AnEmptyMemberOpensAsAnEmptyBuffer)
{
    auto archive = Load(ArchiveTestBytes({{"empty.txt", ""}, {"last.txt", ""}}));
    ZQFile* file = archive->OpenFile("last.txt", ZQFileOpen::Read);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_TRUE(file->IsEof());
    EXPECT_EQ(archive->CloseFile(file), ZQFileManager::kClosed);
}

TEST_F(ArchiveManagerTest, ListsBySuffixInDirectoryOrder)
{
    auto archive = Load(ArchiveTestBytes({{"b\\c.TBS", "1"},
                                          {"a.tbs", "2"},
                                          {"notes.txt", "3"},
                                          {"fonts\\sysfont.ent", "4"},
                                          {"oldsysfont.ent", "5"},
                                          {"sysfont.ent", "6"}}));
    struct Case {
        const char* pattern;
        Names expected;
    };
    // With a '*', the end of the stored name is compared without regard to case, so *font.ent also
    // takes oldsysfont.ent. Without one, the match must begin at the start of the name or just
    // after a separator: sysfont.ent takes fonts\sysfont.ent but not oldsysfont.ent.
    const Case cases[] = {
        {"*.tbs", {"b\\c.TBS", "a.tbs"}},
        {"levels\\*.tbs", {"b\\c.TBS", "a.tbs"}},  // only the text after the last '*' counts
        {"*font.ent", {"fonts\\sysfont.ent", "oldsysfont.ent", "sysfont.ent"}},
        {"sysfont.ent", {"fonts\\sysfont.ent", "sysfont.ent"}},  // whole components only
        {"B/C.tbs", {"b\\c.TBS"}},
        {"c.tbs", {"b\\c.TBS"}},
        {"*.wav", {}},
    };
    for (const Case& c : cases) {
        Names out;
        // The folder argument does not narrow the result, and the return value is 0 whether or not
        // names were added, so a caller has to look at out.
        EXPECT_EQ(archive->FindFiles(c.pattern, "ignored\\", false, out), 0);
        EXPECT_EQ(out, c.expected) << c.pattern;
        for (const std::string& name : out)
            EXPECT_NE(Read(*archive, name), "<null>") << name;
    }
}

TEST_F(ArchiveManagerTest, ABadHeaderLeavesTheManagerNotLoaded)
{
    std::vector<uint8_t> good = ArchiveTestBytes({{"a.ent", "x"}});
    // A good file starts with the bytes 0AQZ, so writing the letters in reading order gives a
    // different number.
    std::vector<uint8_t> reversed = good;
    std::copy_n("ZQA0", 4, reversed.begin());
    // The entry count fills bytes 11 to 14, so keeping 14 bytes cuts off its last one.
    std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 14);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"magic written the wrong way round", reversed},
        {"one letter off", [&] { auto b = good; b[3] = 'Y'; return b; }()},
        {"empty file", {}},
        {"header cut short", shortHeader},
    };
    for (const auto& [what, bytes] : cases) {
        auto archive = Load(bytes);
        EXPECT_FALSE(archive->IsLoaded()) << what;
        EXPECT_EQ(archive->OpenFile("a.ent", ZQFileOpen::Read), nullptr) << what;
        Names out;
        archive->FindFiles("*", "", true, out);
        EXPECT_TRUE(out.empty()) << what;
    }
}

TEST_F(ArchiveManagerTest, AMissingArchiveOrEmptyPathServesNothing)
{
    ZQArchiveManager missing(&files, "absent.zqa");
    EXPECT_FALSE(missing.IsLoaded());
    ZQArchiveManager unnamed(&files, "");
    EXPECT_FALSE(unnamed.IsLoaded());
    ZQBuffer stranger;
    EXPECT_EQ(missing.CloseFile(&stranger), ZQFileManager::kNotMine);
}

TEST_F(ArchiveManagerTest, ADirectoryThatRunsPastTheEndIsRefused)
{
    const Members members = {{"a.ent", "alpha"}, {"b.ent", "beta"}};
    const std::vector<uint8_t> good = ArchiveTestBytes(members);
    // The entry count sits at byte 11, after the magic, three skipped bytes and the data start.
    // The first entry's name length follows at byte 15.
    auto withCount = [&](uint32_t count) {
        auto b = good;
        Patch32(b, 11, count);
        return b;
    };
    auto withNameLength = [&](uint32_t length) {
        auto b = good;
        Patch32(b, 15, length);
        return b;
    };
    // 0xFFFFFFF0 is -16 when read as signed. The last length is one more than fits: the name
    // starts at 15 + 4 and 8 bytes of offset and size must follow it, so size - 27 is the longest
    // that leaves room.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"count of 4 billion", withCount(0xFFFFFFFF)},
        {"one entry more than written", withCount(3)},
        {"name longer than the file", withNameLength(0x7FFFFFFF)},
        {"negative name length", withNameLength(0xFFFFFFF0)},
        {"name running into the end", withNameLength(static_cast<uint32_t>(good.size() - 15 - 4 - 8 + 1))},
    };
    for (const auto& [what, bytes] : cases) {
        auto archive = Load(bytes);
        EXPECT_FALSE(archive->IsLoaded()) << what;
        EXPECT_EQ(archive->OpenFile("a.ent", ZQFileOpen::Read), nullptr) << what;
    }
}

TEST_F(ArchiveManagerTest, AMemberOutsideTheArchiveDoesNotOpenWhileTheOthersDo)
{
    const Members members = {{"good.ent", "fine"}, {"bad.ent", "broken"}};
    const std::vector<uint8_t> good = ArchiveTestBytes(members);
    // Entry 1 is bad.ent, whose size field comes four bytes after this offset field. Its six bytes
    // of data are the last in the file.
    const size_t at = ArchiveTestEntryOffsetField(members, 1);
    const uint32_t size = static_cast<uint32_t>(good.size());
    const uint32_t ownOffset = size - 6;
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t length;
    };
    // The range check must survive overflow. 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which looks
    // like a position near the start of the file, and 0x80000000 is negative as a signed number.
    // An offset past the end is refused even with size 0.
    const Case cases[] = {
        {"one byte past the end", ownOffset, 7},
        {"offset past the end", size + 1, 0},
        {"size of 2^31", 0, 0x80000000u},
        {"size of 4 GB", ownOffset, 0xFFFFFFFFu},
        {"offset and size wrapping past 2^32", 0xFFFFFFF0u, 0x20},
        {"offset beyond 2^31", 0x80000000u, 1},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        Patch32(bytes, at, c.offset);
        Patch32(bytes, at + 4, c.length);
        auto archive = Load(bytes);
        ASSERT_TRUE(archive->IsLoaded()) << c.what;
        EXPECT_EQ(Read(*archive, "bad.ent"), "<null>") << c.what;
        EXPECT_EQ(Read(*archive, "good.ent"), "fine") << c.what;
    }
    // A member that ends exactly at the end of the file is whole.
    auto archive = Load(good);
    EXPECT_EQ(Read(*archive, "bad.ent"), "broken");
}

TEST_F(ArchiveManagerTest, ClosesOnlyItsOwnBuffersAndEachOnce)
{
    auto archive = Load(ArchiveTestBytes({{"a.ent", "x"}}));
    ZQFile* member = archive->OpenFile("a.ent", ZQFileOpen::Read);
    ASSERT_NE(member, nullptr);

    ZQBuffer stranger;
    stranger.Allocate(4, 7);
    EXPECT_EQ(archive->CloseFile(&stranger), ZQFileManager::kNotMine);
    EXPECT_EQ(stranger.GetData()[3], 7);  // left alone
    EXPECT_EQ(archive->CloseFile(nullptr), ZQFileManager::kNotMine);

    folder.Write("loose.txt", "y");
    ZQFile* loose = files.OpenFile("loose.txt", ZQFileOpen::Read);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(archive->CloseFile(loose), ZQFileManager::kNotMine);
    EXPECT_EQ(files.CloseFile(loose), ZQFileManager::kClosed);

    EXPECT_EQ(archive->CloseFile(member), ZQFileManager::kClosed);
    // The first close took the file out of the archive's keeping, so the same pointer no longer
    // counts as its own.
    EXPECT_EQ(archive->CloseFile(member), ZQFileManager::kNotMine);
}

TEST_F(ArchiveManagerTest, KeepsServingWhileMembersAreOpen)
{
    auto archive = Load(ArchiveTestBytes({{"a", "first"}, {"b", "second"}}));
    ZQFile* a = archive->OpenFile("a", ZQFileOpen::Read);
    ZQFile* b = archive->OpenFile("b", ZQFileOpen::Read);
    // Opening a member again gives a second file object with its own read position, so each open
    // needs its own close.
    ZQFile* again = archive->OpenFile("A", ZQFileOpen::Read);
    ASSERT_TRUE(a && b && again);
    EXPECT_NE(a, again);
    EXPECT_EQ(ReadWholeFile(b), "second");
    EXPECT_EQ(ReadWholeFile(again), "first");
    EXPECT_EQ(archive->CloseFile(b), ZQFileManager::kClosed);
    EXPECT_EQ(ReadWholeFile(a), "first");
    archive->CloseFile(a);
    archive->CloseFile(again);
}

TEST(ArchiveManagerContent, TheBuiltPackServesItsTestDefinition)
{
    ZQFileSystem files;
    // KV_DATA_DIR has to be a string literal naming the folder that holds kolvane.zqa, so the pack
    // must be built before this test runs.
    files.Mount(std::make_unique<ZQPosixFileManager>(), KV_DATA_DIR);
    ZQArchiveManager archive(&files, "kolvane.zqa");
    ASSERT_TRUE(archive.IsLoaded()) << KV_DATA_DIR "/kolvane.zqa";
    Names found;
    archive.FindFiles("hello.ent", "", true, found);
    ASSERT_EQ(found, (Names{"test\\hello.ent"}));
    ZQFile* file = archive.OpenFile("Test/Hello.ent", ZQFileOpen::Read);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(ReadWholeFile(file).find("class TestHello"), std::string::npos);
    archive.CloseFile(file);
}

}  // namespace
