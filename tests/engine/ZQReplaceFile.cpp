/*
 * Tests saving by replacement: afterwards the new bytes and mode are in place, and the folder
 * holds neither a temporary of this save nor older ones judged abandoned. That judgement rests on
 * name and age, so the second test plants back-dated files and looks at which of them survive one
 * save.
 */
#include "engine/platform/ZQReplaceFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/FileTestFolder.h"

namespace {

// Sets the file's modification time this many seconds back.
void Age(const std::string& path, long seconds)
{
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ZQReplaceFile, ReplacesTheFileAndLeavesNoTemporary)
{
    FileTestFolder folder;
    folder.Write("room.kvl", "old");
    ASSERT_TRUE(ZQReplaceFile(folder.Join("room.kvl"), "new", 3, 0600));
    EXPECT_EQ(folder.Read("room.kvl"), "new");
    // The whole listing is compared, so a leftover under any name fails the test.
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"room.kvl"});
    struct stat info {};
    ASSERT_EQ(::stat(folder.Join("room.kvl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// What a save killed midway left behind goes at the next save into its
// folder; a temporary that may be another program's save in progress, and
// files of other names, stay.
TEST(ZQReplaceFile, TheNextSaveRemovesStaleTemporariesOfItsFolder)
{
    FileTestFolder folder;
    const std::string suffix = kTemporarySuffix;
    struct Entry {
        std::string name;
        long ageSeconds;
        bool stays;
    };
    // Removal needs both the suffix at the end of the name and enough age. The third entry is too
    // new, "notes" has the suffix in the middle, and the last lacks it. The second belongs to a
    // different file than the one saved, so the cleanup covers the folder and not just the
    // target's own temporaries.
    const std::vector<Entry> entries = {
        {"room.kvl.a1b2c3" + suffix, kStaleTemporarySeconds + 5, false},
        {"room-7.kvn.zzzzzz" + suffix, 3600, false},
        {"room.kvl.d4e5f6" + suffix, 0, true},
        {"notes" + suffix + ".txt", 3600, true},
        {"room.kvl.damaged", 3600, true},
    };
    for (const Entry& e : entries) {
        folder.Write(e.name, std::string(100, 'x'));
        // Must follow the write, which sets the modification time to now.
        Age(folder.Join(e.name), e.ageSeconds);
    }
    ASSERT_TRUE(ZQReplaceFile(folder.Join("room.kvl"), "new", 3, 0600));
    for (const Entry& e : entries)
        EXPECT_EQ(folder.Exists(e.name), e.stays) << e.name;
    EXPECT_EQ(folder.Read("room.kvl"), "new");
}
