/*
 * Pins how the POSIX file manager opens, lists and closes files below a root folder, using real
 * files on disk. Paths come in with either slash and in varying case, are resolved against the
 * names that exist, and are refused when they would leave the root. Files opened through the
 * manager belong to it until closed, and closing or destroying it must bring written bytes to
 * disk. Most tests set up or inspect the disk through the test folder and act through the manager,
 * so the two views check each other.
 */
#include "engine/platform/ZQPosixFileManager.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <string>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFile.h"
#include "support/ArchiveTestBytes.h"
#include "support/FileTestFolder.h"

namespace {

using Names = std::vector<std::string>;

// Points the manager at the test folder before each test. The helpers open, use and close a file
// in one go, so a test using them leaves nothing open.
class PosixFileManagerTest : public ::testing::Test {
protected:
    PosixFileManagerTest() { disk.SetRoot(folder.Path()); }

    // The file's bytes through the manager, or "<null>" when it does not open.
    std::string ReadThrough(const std::string& path)
    {
        ZQFile* file = disk.OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (!file)
            return "<null>";
        std::string bytes = ReadWholeFile(file);
        EXPECT_EQ(disk.CloseFile(file), ZQFileManager::kClosed);
        return bytes;
    }

    // Returns void because ASSERT_NE needs that; a failed open leaves this helper only, and the
    // test goes on. The file is closed before returning, so its bytes are on disk when the test
    // folder is read.
    void WriteThrough(const std::string& path, ZQFileOpenFlags flags, const std::string& bytes)
    {
        ZQFile* file = disk.OpenFile(path, flags);
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(file->WriteBytes(static_cast<int32_t>(bytes.size()), bytes.data()), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(disk.CloseFile(file), ZQFileManager::kClosed);
    }

    Names Find(const std::string& pattern, const std::string& subFolder, bool recurse)
    {
        Names out;
        // The result is expected to be 0 even when nothing is found, including for missing folders
        // and refused patterns.
        EXPECT_EQ(disk.FindFiles(pattern, subFolder, recurse, out), 0);
        return out;
    }

    // Declared before the manager, so the manager is destroyed first, while the test folder object
    // still exists.
    FileTestFolder folder;
    ZQPosixFileManager disk;
};

TEST(PosixFileManagerModes, BuildsTheStdioModeFromTheFlags)
{
    // The flags are bits: 1 reads, 2 writes, 4 adds "b" and 8 appends. So 7 = 1 + 2 + 4 gives
    // "r+b". Flags 0 and 4 name no access, and the resulting modes are ones that cannot open a
    // file.
    const std::pair<ZQFileOpenFlags, const char*> cases[] = {
        {5, "rb"}, {6, "wb"}, {1, "r"}, {2, "w"}, {3, "r+"}, {7, "r+b"},
        {8, "a+"}, {9, "a+"}, {12, "a+b"}, {15, "a+b"},  // append wins over read and write
        {0, ""}, {4, "b"},
    };
    for (const auto& [flags, mode] : cases)
        EXPECT_EQ(ZQPosixFileManager::ModeFor(flags), mode) << "flags " << flags;
}

TEST_F(PosixFileManagerTest, OpensOnlyWithAModeThatReadsWritesOrAppends)
{
    folder.Write("a.bin", "abc");
    EXPECT_EQ(disk.OpenFile("a.bin", 0), nullptr);
    EXPECT_EQ(disk.OpenFile("a.bin", ZQFileOpen::Binary), nullptr);
    // The same file opens with proper flags, so the refusals above come from the flags alone.
    EXPECT_EQ(ReadThrough("a.bin"), "abc");
    EXPECT_EQ(ReadThrough("missing.bin"), "<null>");
    EXPECT_EQ(disk.OpenFile("", ZQFileOpen::Read), nullptr);
}

TEST_F(PosixFileManagerTest, WriteTruncatesAppendAddsAndReadWriteKeepsTheRest)
{
    WriteThrough("out.bin", ZQFileOpen::Write | ZQFileOpen::Binary, "first");
    EXPECT_EQ(folder.Read("out.bin"), "first");
    WriteThrough("out.bin", ZQFileOpen::Write | ZQFileOpen::Binary, "two");
    EXPECT_EQ(folder.Read("out.bin"), "two");
    WriteThrough("out.bin", ZQFileOpen::Append | ZQFileOpen::Binary, "+more");
    EXPECT_EQ(folder.Read("out.bin"), "two+more");
    // Mode "r+b" starts at the beginning and cuts nothing off, so one byte turns "two+more" into
    // "Two+more".
    WriteThrough("out.bin", ZQFileOpen::Read | ZQFileOpen::Write | ZQFileOpen::Binary, "T");
    EXPECT_EQ(folder.Read("out.bin"), "Two+more");
    // Read-write does not create.
    EXPECT_EQ(disk.OpenFile("new.bin", ZQFileOpen::Read | ZQFileOpen::Write), nullptr);
    EXPECT_FALSE(folder.Exists("new.bin"));
}

TEST_F(PosixFileManagerTest, ResolvesEitherSeparatorAndAnyCasePerComponent)
{
    folder.Write("Resources/Images/TileBurn.pal", "palette");
    // The last spelling also has a doubled separator and a "." component, and both are skipped.
    for (const char* path : {"Resources/Images/TileBurn.pal", "resources\\images\\tileburn.PAL",
                             "RESOURCES/images\\TILEBURN.pal", "resources\\\\images/./TileBurn.pal"})
        EXPECT_EQ(ReadThrough(path), "palette") << path;
    // The file is in Images, and a missing component is not made up for by searching deeper.
    EXPECT_EQ(ReadThrough("resources\\TileBurn.pal"), "<null>");
}

// Needs a file system that tells case apart; otherwise both writes would land in one file.
TEST_F(PosixFileManagerTest, PrefersTheExactSpellingThenTheFirstInSortedOrder)
{
    folder.Write("a.ent", "lower");
    folder.Write("A.ent", "upper");
    EXPECT_EQ(ReadThrough("a.ent"), "lower");
    EXPECT_EQ(ReadThrough("A.ent"), "upper");
    EXPECT_EQ(ReadThrough("a.ENT"), "upper");  // "A.ent" sorts before "a.ent"
}

TEST_F(PosixFileManagerTest, ALookupInAnotherCaseSeesTheFolderAsItIsNow)
{
    // Folders that have stood unchanged keep their listing between lookups;
    // adding, removing or replacing a name is seen at once all the same.
    auto settle = [&](const std::string& relative) {
        // Sets access and modification time an hour back, so the folder looks long unchanged and
        // its listing may be kept. The lookups below use another case than the disk does, so
        // opening the path as given cannot answer them.
        const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.Join(relative).c_str(), hourAgo, 0), 0);
    };
    folder.Write("Data/Red.ent", "red");
    settle("Data");
    EXPECT_EQ(ReadThrough("data/RED.ent"), "red");
    EXPECT_EQ(ReadThrough("data/BLUE.ent"), "<null>");
    // The miss just before must not be remembered: adding the file changes the folder, and the
    // next lookup has to see it.
    folder.Write("Data/Blue.ent", "blue");
    EXPECT_EQ(ReadThrough("data/BLUE.ent"), "blue");
    settle("Data");
    EXPECT_EQ(ReadThrough("data/BLUE.ent"), "blue");
    ASSERT_EQ(unlink(folder.Join("Data/Blue.ent").c_str()), 0);
    EXPECT_EQ(ReadThrough("data/BLUE.ent"), "<null>");
    // A folder put in the place of another, even with the old time, is listed anew.
    ASSERT_EQ(rename(folder.Join("Data").c_str(), folder.Join("Old").c_str()), 0);
    folder.Write("Data/Green.ent", "green");
    settle("Data");
    // Red.ent moved away with the renamed folder, so finding it here would mean the old listing
    // was still used for this path.
    EXPECT_EQ(ReadThrough("data/RED.ent"), "<null>");
    EXPECT_EQ(ReadThrough("data/GREEN.ent"), "green");
}

TEST_F(PosixFileManagerTest, WritingInAnotherCaseReplacesTheExistingFile)
{
    folder.Write("Settings/Profile.ini", "old");
    // The path resolves to the existing file, which is truncated; no second file appears in the
    // other spelling.
    WriteThrough("settings\\PROFILE.INI", ZQFileOpen::Write, "new");
    EXPECT_EQ(folder.Read("Settings/Profile.ini"), "new");
    EXPECT_FALSE(folder.Exists("Settings/PROFILE.INI"));
    // A new file is created under the name as given, in the folder as it exists.
    WriteThrough("SETTINGS\\Fresh.ini", ZQFileOpen::Write, "x");
    EXPECT_EQ(folder.Read("Settings/Fresh.ini"), "x");
}

TEST_F(PosixFileManagerTest, RefusesPathsThatLeaveTheRoot)
{
    folder.Write("secret.txt", "outside");
    folder.Write("inner/a/file.txt", "inside");
    // The root moves down one level, so secret.txt now lies just outside it.
    disk.SetRoot(folder.Join("inner"));
    // The row "a/../file.txt" would stay inside the root, yet it is refused as well: a ".."
    // component is not worked out, it fails the path.
    for (const char* path : {"..\\secret.txt", "../secret.txt", "a\\..\\..\\secret.txt", "a/../file.txt",
                             "/etc/passwd", "\\etc\\passwd", "/tmp"}) {
        EXPECT_EQ(disk.OpenFile(path, ZQFileOpen::Read), nullptr) << path;
        EXPECT_EQ(disk.OpenFile(path, ZQFileOpen::Write), nullptr) << path;
        std::string host;
        EXPECT_FALSE(disk.ResolvePath(path, true, host)) << path;
    }
    // The write attempts above must not have truncated the file outside the root.
    EXPECT_EQ(folder.Read("secret.txt"), "outside");
    EXPECT_EQ(ReadThrough("a\\file.txt"), "inside");
    Names none = Find("..\\*.txt", "", true);
    EXPECT_TRUE(none.empty());
    // Not even through the sub-folders, where the pattern is joined on.
    EXPECT_TRUE(Find("\\*", "", true).empty());
    EXPECT_TRUE(Find("/file.txt", "", true).empty());
}

// The system would read such a name only up to its NUL byte.
TEST_F(PosixFileManagerTest, RefusesNamesHoldingANulByte)
{
    folder.Write("a.ent", "kept");
    folder.Write("sub/b.ent", "kept");
    // The explicit lengths are needed, because a string built from the bare literal would end at
    // its first NUL.
    for (const std::string& path : {std::string("a.ent\0.bak", 10), std::string("\0sub", 4),
                                   std::string("sub\0\\b.ent", 10), std::string("sub\\\0", 5)}) {
        SCOPED_TRACE(testing::PrintToString(path));
        std::string host;
        EXPECT_FALSE(disk.ResolvePath(path, true, host));
        EXPECT_EQ(disk.OpenFile(path, ZQFileOpen::Read), nullptr);
        EXPECT_EQ(disk.OpenFile(path, ZQFileOpen::Write), nullptr);
        EXPECT_TRUE(Find(path + "\\*.ent", "", false).empty());
    }
    // Cut at the NUL, the first path would name a.ent itself, and opening it for writing would
    // have emptied the file.
    EXPECT_EQ(folder.Read("a.ent"), "kept");
    EXPECT_EQ(ReadThrough("sub\\b.ent"), "kept");
}

TEST_F(PosixFileManagerTest, AFolderDoesNotOpenAsAFile)
{
    folder.MakeFolder("sub");
    // On Linux, opening a folder for reading can succeed at the system level, so this refusal
    // needs a check of its own.
    EXPECT_EQ(disk.OpenFile("sub", ZQFileOpen::Read), nullptr);
    EXPECT_EQ(disk.OpenFile("SUB", ZQFileOpen::Write), nullptr);
}

TEST_F(PosixFileManagerTest, RecursiveListingGivesSubFoldersFirstDepthFirstInSortedOrder)
{
    for (const char* name : {"a.ent", "B.ent", "note.txt", "sub/b.ent", "sub/deeper/c.ent", "Zz/d.ent", "Zz/e.txt"})
        folder.Write(name, name);
    Names listed = Find("*.ent", "", true);
    // Within each folder the sub-folders come before the files, so deeper\c.ent precedes sub's own
    // b.ent. Sorting ignores case: "sub" comes before "Zz", although 'Z' is the smaller byte.
    EXPECT_EQ(listed, (Names{"sub\\deeper\\c.ent", "sub\\b.ent", "Zz\\d.ent", "a.ent", "B.ent"}));
    // Listed names are relative to the root and can be handed straight back to OpenFile.
    for (const std::string& name : listed)
        EXPECT_NE(ReadThrough(name), "<null>") << name;
    EXPECT_EQ(Find("*.ent", "", false), (Names{"a.ent", "B.ent"}));
}

TEST_F(PosixFileManagerTest, ListsAFolderPartAndPrefixesTheSubFolderText)
{
    folder.Write("Resources/Help/Online/a.help", "a");
    folder.Write("Resources/Help/Online/more/b.HELP", "b");
    folder.Write("Resources/Help/c.help", "c");
    // The folder part of the pattern chooses where to look, in any case. The second argument is
    // put before each result as given, so the prefix keeps the caller's spelling while the names
    // below it keep the disk's.
    Names listed = Find("resources\\help\\online\\*.help", "resources\\help\\online\\", true);
    EXPECT_EQ(listed, (Names{"resources\\help\\online\\more\\b.HELP", "resources\\help\\online\\a.help"}));
    for (const std::string& name : listed)
        EXPECT_NE(ReadThrough(name), "<null>") << name;
}

TEST_F(PosixFileManagerTest, ANameWithoutWildcardsIsFoundInEveryFolder)
{
    folder.Write("fonts/SysFont.ent", "1");
    folder.Write("sysfont.ent", "2");
    folder.Write("oldsysfont.ent", "3");
    // The whole name has to match, so oldsysfont.ent is left out.
    EXPECT_EQ(Find("sysfont.ent", "", true), (Names{"fonts\\SysFont.ent", "sysfont.ent"}));
}

TEST_F(PosixFileManagerTest, AMissingFolderListsNothing)
{
    EXPECT_TRUE(Find("nowhere\\*.ent", "", true).empty());
    // A root that does not exist is accepted and simply lists nothing.
    disk.SetRoot(folder.Join("absent"));
    EXPECT_TRUE(Find("*.*", "", true).empty());
}

TEST_F(PosixFileManagerTest, AFolderLinkedBackIntoItsParentsDoesNotRecurseForever)
{
    folder.Write("sub/b.ent", "b");
    ASSERT_EQ(symlink(folder.Path().c_str(), folder.Join("sub/up").c_str()), 0);
    EXPECT_EQ(Find("*.ent", "", true), (Names{"sub\\b.ent"}));
}

TEST_F(PosixFileManagerTest, FindFoldersListsSubFoldersOnlySorted)
{
    folder.Write("data/zeta/x", "");
    folder.Write("data/Alpha/y", "");
    folder.Write("data/file.txt", "");
    Names out;
    EXPECT_EQ(disk.FindFolders("DATA", out), 0);
    // The results are bare names as spelled on disk, without the folder asked for.
    EXPECT_EQ(out, (Names{"Alpha", "zeta"}));
    out.clear();
    // An empty path means the root itself.
    disk.FindFolders("", out);
    EXPECT_EQ(out, (Names{"data"}));
}

TEST_F(PosixFileManagerTest, ClosesOnlyItsOwnFilesAndEachOnce)
{
    folder.Write("a.bin", "abc");
    ZQFile* file = disk.OpenFile("a.bin", ZQFileOpen::Read);
    ASSERT_NE(file, nullptr);
    ZQBuffer stranger;
    EXPECT_EQ(disk.CloseFile(&stranger), ZQFileManager::kNotMine);
    EXPECT_EQ(disk.CloseFile(nullptr), ZQFileManager::kNotMine);
    EXPECT_EQ(disk.CloseFile(file), ZQFileManager::kClosed);
    // After the first close the pointer must no longer count as one of the manager's files, so a
    // repeated close is turned away instead of closing twice.
    EXPECT_EQ(disk.CloseFile(file), ZQFileManager::kNotMine);
}

TEST_F(PosixFileManagerTest, DestroyingTheManagerFlushesFilesLeftOpen)
{
    {
        // The inner block ends the manager's life before the file is read back, with the file
        // deliberately not closed.
        ZQPosixFileManager scoped;
        scoped.SetRoot(folder.Path());
        ZQFile* file = scoped.OpenFile("left.bin", ZQFileOpen::Write | ZQFileOpen::Binary);
        ASSERT_NE(file, nullptr);
        file->WriteBytes(4, "data");
    }
    EXPECT_EQ(folder.Read("left.bin"), "data");
}

}  // namespace
