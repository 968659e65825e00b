/*
 * Tests a file system that puts several managers, disk folders and archives, behind one interface.
 * Mounting appends a manager, and opening asks the managers in mount order until one has the file,
 * so an earlier mount hides the same name in a later one. Listings join the results of the
 * managers, and a file is closed by the manager that opened it. The last test covers the
 * per-thread pointer to the current file system.
 */
#include "engine/files/ZQFileSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "support/ArchiveTestBytes.h"
#include "support/FileTestFolder.h"

namespace {

using Names = std::vector<std::string>;

// The game's layout: the disk first, then the archives found on it.
class FileSystemTest : public ::testing::Test {
protected:
    void MountAll()
    {
        // The disk has to be mounted first, as the archives are both found and opened through
        // files itself.
        ASSERT_EQ(files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path()), 1);
        Names archives;
        files.FindFiles("*.zqa", "", false, archives);
        for (const std::string& name : archives)
            ASSERT_EQ(files.Mount(std::make_unique<ZQArchiveManager>(&files, name), ""), 1);
    }

    // The "<null>" marker keeps a missing file apart from an empty one, which reads as an empty
    // string.
    std::string Read(const std::string& path)
    {
        ZQFile* file = files.OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (!file)
            return "<null>";
        std::string bytes = ReadWholeFile(file);
        EXPECT_EQ(files.CloseFile(file), ZQFileManager::kClosed);
        return bytes;
    }

    FileTestFolder folder;
    // Declared after folder, so it is destroyed first and its managers are gone before the folder
    // is.
    ZQFileSystem files;
};

TEST_F(FileSystemTest, MountRefusesANullManagerAndSetsTheRoot)
{
    EXPECT_EQ(files.Mount(nullptr, "ignored"), 0);
    EXPECT_EQ(files.GetManagerCount(), 0u);
    EXPECT_EQ(files.Mount(std::make_unique<ZQPosixFileManager>(), "somewhere/"), 1);
    ASSERT_EQ(files.GetManagerCount(), 1u);
    EXPECT_EQ(files.GetManager(0)->GetRoot(), "somewhere/");
}

TEST_F(FileSystemTest, ALooseFileBeatsAnArchiveMemberOfTheSameName)
{
    folder.Write("data.zqa", ArchiveTestBytes({{"SysFont.ent", "packed"}, {"fonts\\only.ent", "member"}}));
    folder.Write("sysfont.ent", "loose");
    MountAll();
    ASSERT_EQ(files.GetManagerCount(), 2u);
    EXPECT_EQ(Read("SYSFONT.ENT"), "loose");
    // The member is stored as fonts\only.ent, so neither case nor the kind of slash matters to the
    // lookup.
    EXPECT_EQ(Read("Fonts/Only.ent"), "member");
    EXPECT_EQ(Read("absent.ent"), "<null>");
}

TEST_F(FileSystemTest, ArchivesMountedLaterComeAfterEarlierOnes)
{
    folder.Write("a.zqa", ArchiveTestBytes({{"shared.txt", "from a"}}));
    folder.Write("b.zqa", ArchiveTestBytes({{"shared.txt", "from b"}, {"own.txt", "b only"}}));
    MountAll();
    EXPECT_EQ(Read("shared.txt"), "from a");
    EXPECT_EQ(Read("own.txt"), "b only");
}

TEST_F(FileSystemTest, EachFileIsClosedByTheManagerThatOpenedIt)
{
    folder.Write("data.zqa", ArchiveTestBytes({{"member.txt", "m"}}));
    folder.Write("loose.txt", "l");
    MountAll();
    ZQFile* loose = files.OpenFile("loose.txt", ZQFileOpen::Read);
    ZQFile* member = files.OpenFile("member.txt", ZQFileOpen::Read);
    ASSERT_TRUE(loose && member);
    // The disk answers for its own file before any archive is asked.
    EXPECT_EQ(files.GetManager(1)->CloseFile(loose), ZQFileManager::kNotMine);
    EXPECT_EQ(files.CloseFile(loose), ZQFileManager::kClosed);
    EXPECT_EQ(files.CloseFile(member), ZQFileManager::kClosed);

    // No manager handed out this buffer, so it has to survive the refused close with its contents
    // intact.
    ZQBuffer stranger;
    stranger.Allocate(2, 9);
    EXPECT_EQ(files.CloseFile(&stranger), ZQFileManager::kNotMine);
    EXPECT_EQ(stranger.GetData()[1], 9);
    // A second close finds no such open file and is refused.
    EXPECT_EQ(files.CloseFile(member), ZQFileManager::kNotMine);
}

TEST_F(FileSystemTest, ListingsJoinEveryManagerInMountOrderAndOpenAgain)
{
    folder.Write("a.ent", "disk a");
    folder.Write("sub/b.ent", "disk b");
    folder.Write("data.zqa", ArchiveTestBytes({{"c.ent", "member c"}, {"x\\d.ENT", "member d"}, {"e.txt", ""}}));
    MountAll();
    Names listed;
    EXPECT_EQ(files.FindFiles("*.ent", "", true, listed), 0);
    // On disk, the files of a subfolder come before the folder's own, while archive members keep
    // their stored order.
    EXPECT_EQ(listed, (Names{"sub\\b.ent", "a.ent", "c.ent", "x\\d.ENT"}));
    for (const std::string& name : listed)
        EXPECT_NE(Read(name), "<null>") << name;
}

TEST_F(FileSystemTest, ADamagedArchiveStillMountsAndAnswersNothing)
{
    folder.Write("bad.zqa", std::string("not an archive at all"));
    folder.Write("a.ent", "a");
    MountAll();
    EXPECT_EQ(files.GetManagerCount(), 2u);
    Names listed;
    files.FindFiles("*", "", true, listed);
    // The disk manager lists bad.zqa as a plain file, while the archive mounted from it adds no
    // members.
    EXPECT_EQ(listed, (Names{"a.ent", "bad.zqa"}));
    EXPECT_EQ(Read("a.ent"), "a");
}

TEST_F(FileSystemTest, FindFoldersAsksEveryManager)
{
    folder.Write("levels/x.tbs", "");
    folder.Write("data.zqa", ArchiveTestBytes({{"levels\\y.tbs", ""}}));
    MountAll();
    Names out;
    EXPECT_EQ(files.FindFolders("", out), 0);
    EXPECT_EQ(out, (Names{"levels"}));  // archives have no folders to list
}

TEST(CurrentFileSystem, IsOnePointerPerThread)
{
    ZQFileSystem mainFiles;
    CurrentFileSystem = &mainFiles;
    // Starts out non-null, so a null afterwards can come only from the worker's read.
    ZQFileSystem* seenByWorker = &mainFiles;
    std::thread worker([&] {
        seenByWorker = CurrentFileSystem;
        ZQFileSystem own;
        CurrentFileSystem = &own;
    });
    worker.join();
    EXPECT_EQ(seenByWorker, nullptr);
    EXPECT_EQ(CurrentFileSystem, &mainFiles);
    // mainFiles ends with this test, but the pointer lives on in this thread.
    CurrentFileSystem = nullptr;
}

}  // namespace
