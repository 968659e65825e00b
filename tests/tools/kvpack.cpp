/*
 * These tests run the built kvpack tool as a process of its own and judge it by its exit status
 * and by the archive it leaves. A test writes source files into its folder, calls Kvpack, and then
 * reads out.zqa back, either as raw bytes or through the engine's archive manager with Members and
 * Member. Status 0 is expected for success and 1 for sources or an archive that the tool refuses.
 * Status 2 stands for a command line without a known command or without its arguments.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "support/ArchiveTestBytes.h"
#include "support/FileTestFolder.h"

namespace {

using Names = std::vector<std::string>;

// Runs the built tool with arguments that the test made (temporary paths
// without quotes or spaces); its exit status.
int Kvpack(const std::string& arguments)
{
    // The command goes through the shell unquoted, and the tool's messages are thrown away.
    std::string command = std::string(KV_BUILD_DIR) + "/tools/kvpack " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // std::system gives a wait status, which has to be unpacked before it can be compared with 0,
    // 1 or 2. The -1 for a process that did not exit normally matches none of them.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class KvpackTest : public ::testing::Test {
protected:
    // Mounts and opens the archive afresh, so the names are those of the latest run. A function
    // that returns a value cannot use ASSERT, so a failed load is recorded and the search still
    // runs.
    Names Members()
    {
        ZQFileSystem files;
        files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path());
        ZQArchiveManager archive(&files, "out.zqa");
        EXPECT_TRUE(archive.IsLoaded());
        Names names;
        archive.FindFiles("*", "", true, names);
        return names;
    }

    std::string Member(const std::string& name)
    {
        ZQFileSystem files;
        files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path());
        ZQArchiveManager archive(&files, "out.zqa");
        ZQFile* file = archive.OpenFile(name, ZQFileOpen::Read);
        // The marker keeps a member that cannot be opened apart from an empty one.
        std::string bytes = file ? ReadWholeFile(file) : "<null>";
        archive.CloseFile(file);
        return bytes;
    }

    FileTestFolder folder;
    // Must stay below folder, because members are initialised in the order of their declaration.
    std::string out = folder.Join("out.zqa");
};

TEST_F(KvpackTest, PacksFoldersAndDeclaredFilesSortedWithBackslashNames)
{
    folder.Write("pack/z/c.txt", "c");
    folder.Write("pack/a.ent", "a");
    // Three things here must stay out of the archive: the dot file, the contents of the dot
    // folder, and stale.txt, which lies in the stage folder but is not declared after --in. The
    // folder not-made-yet does not exist and must not fail the run.
    folder.Write("pack/.gitkeep", "");
    folder.Write("pack/.hidden/x.ent", "x");
    folder.Write("stage/Sub/b.ent", "b");
    folder.Write("stage/stale.txt", "left by an older generator");
    const std::string sources = folder.Join("pack") + " " + folder.Join("not-made-yet") + " --in " +
                                folder.Join("stage") + " Sub/b.ent";
    ASSERT_EQ(Kvpack("pack " + out + " " + sources), 0);
    // The order ignores case: by plain bytes the capital S of Sub would come before a.
    EXPECT_EQ(Members(), (Names{"a.ent", "Sub\\b.ent", "z\\c.txt"}));
    EXPECT_EQ(Member("sub/B.ent"), "b");
    EXPECT_FALSE(folder.Exists("out.zqa.tmp"));

    // The same sources give the same bytes.
    std::string first = folder.Read("out.zqa");
    ASSERT_EQ(Kvpack("pack " + out + " " + sources), 0);
    EXPECT_EQ(folder.Read("out.zqa"), first);
}

TEST_F(KvpackTest, ADeclaredFileMustExistAndStayUnderItsBase)
{
    // This file exists one level above stage, so the two climbing paths must be refused for where
    // they lead and not because nothing is there. The good ok.txt before each bad name shows that
    // one bad file stops the whole archive.
    folder.Write("secret.txt", "outside");
    folder.Write("stage/ok.txt", "ok");
    for (const char* file : {"missing.txt", "../secret.txt", "sub/../../secret.txt"}) {
        EXPECT_EQ(Kvpack("pack " + out + " --in " + folder.Join("stage") + " ok.txt " + file), 1) << file;
        EXPECT_FALSE(folder.Exists("out.zqa")) << file;
    }
    EXPECT_EQ(Kvpack("pack " + out + " --in " + folder.Join("stage") + " " + folder.Join("secret.txt")), 1);
    EXPECT_EQ(Kvpack("pack " + out + " --in"), 1);
}

TEST_F(KvpackTest, ANameGivenTwiceFailsAndKeepsThePreviousArchive)
{
    folder.Write("pack/defs/ball.ent", "hand");
    ASSERT_EQ(Kvpack("pack " + out + " " + folder.Join("pack")), 0);
    std::string previous = folder.Read("out.zqa");

    // Differs from the packed defs/ball.ent in case alone, which already counts as the same name.
    folder.Write("stage/Defs/BALL.ent", "generated");
    EXPECT_EQ(Kvpack("pack " + out + " " + folder.Join("pack") + " " + folder.Join("stage")), 1);
    EXPECT_EQ(folder.Read("out.zqa"), previous);
    EXPECT_FALSE(folder.Exists("out.zqa.tmp"));
}

TEST_F(KvpackTest, EachDeclaredFileIsReadFromItsOwnBase)
{
    // A stray file of an earlier base must not stand in for the file that a
    // later base declares under the same name.
    folder.Write("pack/hand.ent", "hand");
    folder.Write("pack/.later.txt", "hidden");
    folder.Write("first/one.txt", "first one");
    folder.Write("first/later.txt", "stale copy");
    // Matches hand.ent of the pack folder but for case. As it is not declared, it must cause no
    // clash of names.
    folder.Write("first/Hand.ent", "stale hand");
    folder.Write("second/later.txt", "declared");
    ASSERT_EQ(Kvpack("pack " + out + " " + folder.Join("pack") + " --in " + folder.Join("first") + " one.txt --in " +
                     folder.Join("second") + " later.txt"),
              0);
    EXPECT_EQ(Members(), (Names{"hand.ent", "later.txt", "one.txt"}));
    EXPECT_EQ(Member("later.txt"), "declared");
    EXPECT_EQ(Member("one.txt"), "first one");
    EXPECT_EQ(Member("hand.ent"), "hand");
}

TEST_F(KvpackTest, ListsAnArchiveAndRefusesBadUse)
{
    // Built by the test helper, so that listing is checked without relying on the pack command.
    folder.Write("out.zqa", ArchiveTestBytes({{"a.ent", "x"}}));
    EXPECT_EQ(Kvpack("list " + out), 0);
    folder.Write("junk.zqa", std::string("junk"));
    EXPECT_EQ(Kvpack("list " + folder.Join("junk.zqa")), 1);
    EXPECT_EQ(Kvpack(""), 2);
    EXPECT_EQ(Kvpack("unpack " + out), 2);
    EXPECT_EQ(Kvpack("pack"), 2);
}

}  // namespace
