/*
 * Checks archive writing both from members held in memory and from files read through a mounted
 * file system. Expected bytes come from ArchiveTestBytes, so a change of layout has to be made
 * there as well as in the builder. The fixture mounts a test folder as the source and logs
 * progress calls, and the last test mounts a built archive and reads a member back.
 */
#include "engine/files/ZQArchiveBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "support/ArchiveTestBytes.h"
#include "support/FileTestFolder.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(ArchiveBuilderEncode, LaysOutHeaderDirectoryAndMembersAsTheReaderExpects)
{
    // The zero-length member sits in the middle, so the one after it shows whether offsets survive
    // an entry without bytes.
    const std::vector<ArchiveTestMember> members = {
        {"resources\\TileBurn.pal", "palette"}, {"empty", ""}, {"b\\c.tbs", "board"}};
    std::vector<ZQArchiveBuilder::Member> input;
    for (const ArchiveTestMember& member : members)
        input.push_back({member.name, Bytes(member.bytes)});
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(ZQArchiveBuilder::Encode(input, encoded));
    EXPECT_EQ(encoded, ArchiveTestBytes(members));

    std::vector<uint8_t> none;
    ASSERT_TRUE(ZQArchiveBuilder::Encode({}, none));
    EXPECT_EQ(none, ArchiveTestBytes({}));
}

class ArchiveBuilderTest : public ::testing::Test {
protected:
    ArchiveBuilderTest() { sources.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path()); }

    // Declared before sources, so it is destroyed after the file system mounted on it.
    FileTestFolder folder;
    ZQFileSystem sources;
    std::vector<std::pair<int32_t, int32_t>> progress;
    ZQArchiveBuilder::Progress record = [this](int32_t stage, int32_t amount) { progress.emplace_back(stage, amount); };
};

TEST_F(ArchiveBuilderTest, ReadsEverySourceThroughTheOpenerAndStoresItUnderItsName)
{
    folder.Write("Defs/Ball.ent", "class KLVEntityBall\n");
    // The explicit length keeps the leading zero byte, where a plain literal would end at once.
    folder.Write("tile.pal", std::string("\0\1\2\3", 4));
    ZQBuffer out;
    ASSERT_TRUE(ZQArchiveBuilder::Build(sources, {"defs\\ball.ent", "TILE.PAL"}, out, record));
    // Two sources report 4 under stage 1, then four steps of 1 under stage 2: two steps per
    // source.
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {2, 1}, {2, 1}, {2, 1}, {2, 1}}));

    // Stored names are the names given, not the spelling found on disk.
    std::vector<uint8_t> expected =
        ArchiveTestBytes({{"defs\\ball.ent", "class KLVEntityBall\n"}, {"TILE.PAL", std::string("\0\1\2\3", 4)}});
    ASSERT_GE(out.Tell(), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.Tell()), expected);
}

TEST_F(ArchiveBuilderTest, AMissingSourceFailsBeforeAnythingIsWritten)
{
    // Listed first, so a builder that wrote while still opening sources would leave bytes in out.
    folder.Write("present.txt", "here");
    ZQBuffer out;
    EXPECT_FALSE(ZQArchiveBuilder::Build(sources, {"present.txt", "absent.txt"}, out, record));
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_EQ(out.Tell(), 0);
}

TEST_F(ArchiveBuilderTest, ABuiltArchiveMountsAndServesItsMembers)
{
    folder.Write("src/a.ent", "alpha");
    folder.Write("src/sub/b.ent", "beta");
    ZQFileSystem srcFiles;
    srcFiles.Mount(std::make_unique<ZQPosixFileManager>(), folder.Join("src"));
    ZQFile* out = sources.OpenFile("built.zqa", ZQFileOpen::Write | ZQFileOpen::Binary);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(ZQArchiveBuilder::Build(srcFiles, {"sub\\b.ent", "a.ent"}, *out));
    sources.CloseFile(out);

    ZQArchiveManager archive(&sources, "built.zqa");
    ASSERT_TRUE(archive.IsLoaded());
    // Stored as sub\b.ent, so the lookup must ignore case and match either slash.
    ZQFile* member = archive.OpenFile("SUB/B.ENT", ZQFileOpen::Read);
    EXPECT_EQ(ReadWholeFile(member), "beta");
    archive.CloseFile(member);
}

}  // namespace
