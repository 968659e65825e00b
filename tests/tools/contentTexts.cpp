// The pack's hand-written texts and player definitions, read through the
// archive as the game reads them: the introduction help in the pack's own
// message box, the credits roll's lines, and the players the menu asks for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFile.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "support/PackedGuiWorld.h"

namespace {

std::vector<std::string> Lines(ZQFileSystem& files, const std::string& path)
{
    std::vector<std::string> lines;
    ZQFile* file = files.OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
    EXPECT_NE(file, nullptr) << path;
    if (!file)
        return lines;
    for (std::string line; file->GetLine(line);)
        lines.push_back(line);
    files.CloseFile(file);
    return lines;
}

class ContentTexts : public testing::Test {
protected:
    void SetUp() override { ASSERT_GT(world.definitions, 0) << "the content pack is missing"; }

    std::string Bytes(const std::string& path)
    {
        ZQFile* file = world.files.OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        EXPECT_NE(file, nullptr) << path;
        std::string bytes;
        if (file) {
            bytes.resize(size_t(file->GetSize()));
            file->ReadBytes(int32_t(bytes.size()), bytes.data());
            world.files.CloseFile(file);
        }
        return bytes;
    }

    PackedGuiWorld world;
};

// The menu reads at most 1023 bytes of it into a message box with OK.
TEST_F(ContentTexts, IntroHelpFitsTheMessageBoxOnTheScreenLineByLine)
{
    const std::string text = Bytes("resources\\help\\Intro.help");
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), 1023u);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end with CR LF, as the message box breaks them";
    const size_t lines = Lines(world.files, "resources\\help\\Intro.help").size();
    EXPECT_GE(lines, 10u);

    auto scene = world.HostScene();
    ASSERT_TRUE(scene);
    scene->ShowMessageBox(text, 0, 1, nullptr, nullptr);
    auto* box = dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog());
    ASSERT_TRUE(box);
    world.Step(*scene);
    EXPECT_GE(box->textHeight, int32_t(lines) * 15) << "one row a line";
    EXPECT_GE(box->x, 0);
    EXPECT_GE(box->y, 0);
    EXPECT_LE(box->x + box->width, 640);
    EXPECT_LE(box->y + box->height, 480);
    world.Save("Texts", "intro-help");
}

// The welcome names each mode as its menu button does, and tells that Space
// punches whichever way the paddle is steered.
TEST_F(ContentTexts, IntroHelpNamesTheModesAsTheMenuButtonsDo)
{
    const std::string text = Bytes("resources\\help\\Intro.help");
    for (const char* mode : {"Tutorial", "Quick Start", "Arcade", "Campaign", "Online"})
        EXPECT_NE(text.find(mode), std::string::npos) << mode;
    for (const char* other : {"Battle", "Go plays"})
        EXPECT_EQ(text.find(other), std::string::npos) << other;
    EXPECT_NE(text.find("Press Space to punch"), std::string::npos);
}

// The roll draws each line centred at x 320 and redraws x 175 .. 450 only,
// the first line of the file lowest; it reads at most 2000 lines of 200 bytes.
TEST_F(ContentTexts, CreditsLinesFitTheRollAndEndWithTheTitle)
{
    const std::vector<std::string> lines = Lines(world.files, "resources\\credits.txt");
    ASSERT_GE(lines.size(), 10u);
    EXPECT_LE(lines.size(), 2000u);
    EXPECT_EQ(lines.back(), "KOLVANE") << "the last line rolls in first, at the top";
    auto font = world.Create<ZQEntity2DGUIFont>("font", "sysfont", ZQKindFont);
    ASSERT_TRUE(font);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 200u);
        EXPECT_LE(font->TextWidth(line, false), 450u - 175u) << line;
    }
}

// The menu finds the default human and its computer players by id; the
// campaign's six opponents come in order of difficulty.
TEST_F(ContentTexts, PlayerDefinitionsGiveTheDefaultHumanAndALadderOfComputers)
{
    std::vector<std::string> names;
    world.files.FindFiles("*.plyr", "", true, names);
    struct Player {
        int ai = -1;
        int difficulty = -1;
    };
    std::map<std::string, Player> players;
    for (const std::string& name : names) {
        const std::string bytes = Bytes(name);
        ZQDefinitionText text;
        ASSERT_TRUE(text.LoadFromMemory(bytes.data(), bytes.size())) << name;
        std::string id;
        ASSERT_TRUE(text.FindKey("id") && text.ReadString(&id)) << name;
        Player player;
        if (text.FindKey("AI"))
            text.ReadInts(&player.ai, 1);
        if (text.FindKey("Difficulty"))
            text.ReadInts(&player.difficulty, 1);
        EXPECT_TRUE(players.emplace(id, player).second) << name << ": id " << id << " twice";
    }
    const Player human = players["D0AE6D6A-BD46-411C-8CAB-73DFAAD4D3A2"];
    EXPECT_EQ(human.ai, 0) << "the default human player";
    for (const char* menuPlayer : {"891D6B1E-3439-4F42-BC7A-23EC4CC46A84", "12A937C3-8551-4FE3-8F02-570E2E07040D"})
        EXPECT_EQ(players[menuPlayer].ai, 1) << menuPlayer;
    const char* ladder[] = {"891D6B1E-3439-4F42-BC7A-23EC4CC46A84", "128C332C-42FE-4C80-BCCB-A2671F4534C8",
                            "1666156E-3764-4DA9-84B0-5E3EC891BB76", "74F812C5-5A13-467A-84A4-DAC2017BDBEC",
                            "1958338E-F855-44E2-8824-D44B7880BE9F", "E21BCF74-9D65-4126-8426-845CEE14316D"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(players[ladder[k]].ai, 1) << ladder[k];
        EXPECT_EQ(players[ladder[k]].difficulty, k + 1) << ladder[k];
    }
}

}  // namespace
