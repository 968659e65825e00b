/*
 * Pins how path strings are cut into folder and name, and how existence checks treat case,
 * separators and wildcards. The cutting tests work on text alone, while the existence test writes
 * one real file and asks for it under several spellings.
 */
#include "engine/core/ZQPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FileTestFolder.h"

TEST(ZQPaths, SplitDirectoryAndNameCutsAfterTheLastSeparator) {
    struct Case {
        std::string path, folder, name;
    };
    // A colon cuts like a slash does. When the last separator is the very first character, the
    // folder stays empty and the separator remains in the name.
    const std::vector<Case> cases = {
        {"data\\img\\a.bmp", "data\\img\\", "a.bmp"},
        {"data/img/a.bmp", "data/img/", "a.bmp"},
        {"C:a.bmp", "C:", "a.bmp"},
        {"a.bmp", "", "a.bmp"},
        {"\\a.bmp", "", "\\a.bmp"},
        {"dir\\", "dir\\", ""},
        {"", "", ""},
        {"a\\b/c.bmp", "a\\b/", "c.bmp"},
        {"/file", "", "/file"},
        {"dir/", "dir/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The old text shows that both outputs are overwritten, even when the result is empty.
        std::string folder = "old", name = "old";
        SplitDirectoryAndName(c.path, folder, name);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
    }
}

TEST(ZQPaths, StripToFolderKeepsUpToTheLastSeparatorOrSpace) {
    struct Case {
        std::string path, folder;
    };
    // A space counts as a cut only when it comes after the last separator, as in "my file.bmp",
    // which leaves "my ".
    const std::vector<Case> cases = {
        {"C:\\My Pictures\\a.bmp", "C:\\My Pictures\\"},
        {"C:\\dir\\my file.bmp", "C:\\dir\\my "},
        {"a/b.bmp", "a/"},
        {"plain.bmp", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        StripToFolder(path);
        EXPECT_EQ(path, c.folder);
    }
}

TEST(ZQPaths, FileExistsMatchesAnyCaseAndWildcards) {
    FileTestFolder folder;
    folder.Write("Resources/Images/Backgrounds/Sky.BMP", "x");
    const std::string root = folder.Path();
    EXPECT_TRUE(FileExists(root + "/Resources/Images/Backgrounds/Sky.BMP"));
    EXPECT_TRUE(FileExists(root + "\\resources\\images\\backgrounds\\sky.bmp"));
    // A folder counts as existing too.
    EXPECT_TRUE(FileExists(root + "/resources/images"));
    // Wildcards may stand for a folder in the middle of the path, not just for the last name.
    EXPECT_TRUE(FileExists(root + "/resources/*/backgrounds/*.bmp"));
    EXPECT_TRUE(FileExists(root + "/resources/images/backgrounds/s?y.*"));
    EXPECT_FALSE(FileExists(root + "/resources/images/backgrounds/*.png"));
    // The file lies two folders deeper, and the check does not search downwards.
    EXPECT_FALSE(FileExists(root + "/resources/sky.bmp"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FileExistsIn(root + "\\resources\\images\\backgrounds", "SKY.bmp"));
    EXPECT_FALSE(FileExistsIn(root + "\\resources\\images\\backgrounds", "cloud.bmp"));
}
