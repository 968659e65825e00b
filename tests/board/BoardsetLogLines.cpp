// What a room's match writes to the log about its board set: the set by its
// path as this system names it, the instance by its number, never an address.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "BoardWriter.h"
#include "board/model/Board.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "support/BoardWorld.h"
#include "support/TestHomeFolders.h"

namespace {

// The log is opened in binary so that the "\r\n" endings the test searches for arrive unchanged. A
// file that cannot be opened gives an empty string, on which the searches for expected lines then
// fail.
std::string ReadLog(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return WithoutLogStamps(content.str());
}

}  // namespace

TEST(BoardsetLogLines, NameTheSetByItsPathAndTheInstanceByItsNumber)
{
    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    ZQSettingsManager::SetSingleton(&settings);
    BoardWorld world;
    world.DefineStandardTypes();
    BoardSetRecord set;
    set.id = 12;
    set.name = "Twelve";
    BoardLayerRecord layer;
    layer.name = "L0";
    set.layers.push_back(layer);
    world.folder.MakeFolder("boards");
    world.folder.Write("boards/twelve.tbs", EncodeBoardFile(set));
    {
        // The matches live in this inner block so that they are destroyed, and have logged their
        // deletion, before the log is read a second time below.
        KLVGameInstance first, room;
        first.soundOn = room.soundOn = 0;
        room.gameId = 3;
        // The path goes in with a backslash, while the log lines are expected with a forward
        // slash.
        ASSERT_TRUE(room.LoadBoardset("boards\\twelve.tbs"));
        EXPECT_FALSE(room.LoadBoardset("boards\\missing.tbs"));
        KLVGameInstance preview;
        // Same game id as the room, so only the instance number tells the two apart in the log.
        preview.gameId = 3;
        ASSERT_TRUE(preview.SetBoardset(room.board));
        const std::string log = ReadLog(home.LogFile());
        const std::string number = std::to_string(room.instanceNumber);
        EXPECT_NE(log.find("Loading Boardset (Set: boards/twelve.tbs, Game: 3)\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Boardset Loaded (Set: boards/twelve.tbs, Game: 3)\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Error Loading Boardset (boards/missing.tbs)\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Setting Boardset (3, " + std::to_string(preview.instanceNumber) + ", boards/twelve.tbs)"),
                  std::string::npos)
            << log;
        // Numbers follow construction order: first, room, preview.
        EXPECT_EQ(preview.instanceNumber, room.instanceNumber + 1);
        EXPECT_EQ(room.instanceNumber, first.instanceNumber + 1);
        // The preview only borrowed the room's set, so it lets go while the room still holds it.
        preview.SetBoardset(nullptr);
    }
    const std::string log = ReadLog(home.LogFile());
    EXPECT_NE(log.find("Deleting Lobby Game (ID: 3, Ptr: "), std::string::npos) << log;
    // Six or more hex digits after 0x count as an address here.
    EXPECT_FALSE(std::regex_search(log, std::regex("0x[0-9a-fA-F]{6,}"))) << log;
    EXPECT_EQ(log.find('\\'), std::string::npos) << log;
    // Cleared while settings, a local of this test, still exists.
    ZQSettingsManager::SetSingleton(nullptr);
}
