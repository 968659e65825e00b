// The game's tables: sounds, board sets, high-score names, tips and
// tutorials, power-up types, file lookup and the computer players.
#include "app/KLVGameRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardWriter.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "support/ArchiveTestBytes.h"
#include "support/GuiTestWorld.h"
#include "support/TestHomeFolders.h"

namespace {

// Encodes a complete board file holding one layer named "one". The stage argument goes into
// extraFlag unchanged, so a caller passes the stage plus one: 2 here is later found as stage 1.
std::string BoardBytes(uint32_t id, const std::string& name, uint32_t pack = 0, uint8_t stage = 0)
{
    BoardSetRecord set;
    set.id = id;
    set.name = name;
    set.packId = pack;
    set.extraFlag = stage;
    BoardLayerRecord layer;
    layer.name = "one";
    set.layers.push_back(layer);
    const std::vector<uint8_t> bytes = EncodeBoardFile(set);
    return std::string(bytes.begin(), bytes.end());
}

// Fixture that publishes its own settings manager for the length of one test. The registry is
// declared after the world and the settings, so it is destroyed before them.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override { ZQSettingsManager::SetSingleton(&settings); }
    // Empties the registry's tables while the world and the settings still exist. The singleton is
    // cleared last because it points at a member that dies with the fixture.
    void TearDown() override
    {
        registry.ReleaseSoundTable();
        registry.FreeTips();
        registry.ClearBoardsets();
        ZQSettingsManager::SetSingleton(nullptr);
    }
    // Parses tip text from memory and replaces the records of the call before. It returns false
    // only when the text itself can't be loaded. A definition whose tips are all refused still
    // gives true, so callers must look at the records as well.
    bool ReadTips(const std::string& text)
    {
        ZQDefinitionText definition;
        if (!definition.LoadFromMemory(text.data(), text.size()))
            return false;
        records.clear();
        KLVGameRegistry::ReadTipsFile(definition, records);
        return true;
    }

    GuiTestWorld world;
    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    KLVGameRegistry registry;
    std::vector<std::unique_ptr<KLVTipRecord>> records;
};

TEST(CurrentMatch, ANetworkedMatchIsShownButNeverDeleted)
{
    // A local match that is current goes when a networked one is shown.
    SetCurrentGameInstance(std::make_unique<KLVGameInstance>());
    auto networked = std::make_unique<KLVGameInstance>();
    // The flag is set before the match is shown. SetCurrentGameInstance takes ownership through a
    // unique_ptr, while ShowNetworkedMatch gets a bare pointer and the test keeps the owner.
    networked->isNetworked = 1;
    ShowNetworkedMatch(networked.get());
    EXPECT_EQ(CurrentGameInstance, networked.get());
    // Clearing it leaves the room's match alone: the room deletes it.
    SetCurrentGameInstance(nullptr);
    EXPECT_EQ(CurrentGameInstance, nullptr);
    // Writing to the match after it stopped being current shows that the object is still alive.
    networked->gameId = 7;
    EXPECT_EQ(networked->gameId, 7);
    // The room deleting its match while it is current leaves no pointer.
    ShowNetworkedMatch(networked.get());
    networked.reset();
    EXPECT_EQ(CurrentGameInstance, nullptr);
}

TEST_F(RegistryTest, TheFirstSoundKeyWinsAndAnEmptyOneStaysSilent)
{
    const std::string hit = world.WriteSound("hit.wav", 300.0f);
    const std::string second = world.WriteSound("second.wav", 600.0f);
    world.folder.Write("resources/entities/sounds.ent",
                       "BrickHit \"hit.wav\"\nBrickHit \"second.wav\"\nGoal \"\"\nWallHit \"missing.wav\"\n");
    // Of the four lines only the first BrickHit counts: the second repeats a key, Goal names no
    // file and the file for WallHit was never written.
    EXPECT_EQ(registry.LoadSoundTable(), 1);
    EXPECT_EQ(registry.soundNames[KLVSound_BrickHit], "hit.wav");
    ASSERT_NE(registry.Sound(KLVSound_BrickHit), nullptr);
    EXPECT_EQ(registry.Sound(KLVSound_Goal), nullptr);
    EXPECT_EQ(registry.Sound(KLVSound_WallHit), nullptr);
    // Minus one and KLVSound_Count lie just outside the table on either side, and both give null
    // instead of reading past it.
    EXPECT_EQ(registry.Sound(-1), nullptr);
    EXPECT_EQ(registry.Sound(KLVSound_Count), nullptr);
    // Goal's sound is null, and PlaySoundEffect answers null with -1. A sound that plays gives
    // zero or more.
    EXPECT_EQ(PlaySoundEffect(registry.Sound(KLVSound_Goal), 320, 1, 1, false), -1);
    EXPECT_GE(PlaySoundEffect(registry.Sound(KLVSound_BrickHit), 320, 1, 1, false), 0);
    EXPECT_EQ(world.sounds.PlaysOf(hit), 1);
    EXPECT_EQ(world.sounds.PlaysOf(second), 0);
}

TEST_F(RegistryTest, BoardSetsSkipDamagedAndRepeatedFilesAndLooseOnesComeFirst)
{
    world.folder.Write("boards/loose.tbs", BoardBytes(7, "Loose Seven"));
    world.folder.Write("boards/b8.tbs", BoardBytes(8, "Eight", 3, 2));
    world.folder.Write("boards/c8.tbs", BoardBytes(8, "Eight Again"));
    std::string damaged = BoardBytes(9, "Nine");
    // Changing one byte in the middle keeps the file's length, so set 9 has to be refused for its
    // content. The three-byte file below covers one that is too short.
    damaged[damaged.size() / 2] ^= 0x5A;
    world.folder.Write("boards/damaged.tbs", damaged);
    world.folder.Write("boards/short.tbs", std::string("TBS"));
    // The archive repeats id 7, which a loose file already holds, and adds id 10. The scan
    // therefore ends with three sets: 7, 8 and 10.
    world.folder.Write("pack.zqa", ArchiveTestBytes({{"boards\\archived.tbs", BoardBytes(7, "Archived Seven")},
                                                     {"boards\\ten.tbs", BoardBytes(10, "Ten", 3, 1)}}));
    world.files.Mount(std::make_unique<ZQArchiveManager>(&world.files, "pack.zqa"), "");
    ASSERT_EQ(registry.ScanBoardsets(), 3);
    ASSERT_NE(registry.FindBoardset(7), nullptr);
    EXPECT_EQ(registry.FindBoardset(7)->name, "Loose Seven") << "the loose file wins";
    EXPECT_EQ(registry.FindBoardset(8)->name, "Eight") << "the first of a repeated id wins";
    EXPECT_EQ(registry.FindBoardset(9), nullptr);
    // A set from an archive keeps the path it has inside the archive, backslashes included. An
    // unknown id gives an empty path.
    EXPECT_EQ(registry.GetBoardsetPath(10), "boards\\ten.tbs");
    EXPECT_EQ(registry.GetBoardsetPath(99), "");
    EXPECT_EQ(registry.FindBoardsetEntry(registry.FindBoardset(8))->id, 8);

    // The stage byte is the stage plus one; 0 is no stage.
    EXPECT_EQ(registry.FindCampaignBoardset(3, 0), 10);
    EXPECT_EQ(registry.FindCampaignBoardset(3, 1), 8);
    // Pack 3 holds stage bytes 1 and 2, that is stages 0 and 1. Stage 2 would need byte 3, so the
    // answer is -1.
    EXPECT_EQ(registry.FindCampaignBoardset(3, 2), -1);
    EXPECT_EQ(registry.FindCampaignBoardset(0, -1), 7) << "stage byte 0, pack 0";
    EXPECT_EQ(registry.FindCampaignBoardset(4, 0), -1);
}

TEST_F(RegistryTest, HighScoreFilesAreNamedAfterTheBoardSet)
{
    // An empty file column means that no path is expected. Characters such as * : ? and the
    // slashes are dropped while spaces stay, and a name with nothing left has no file. The
    // 300-letter name is cut to 200 letters before the extension is added.
    const struct {
        int32_t id;
        std::string name;
        std::string file;
    } rows[] = {
        {1, "Neon*Alley: Part?2", "NeonAlley Part2.ts"},
        {2, "<|>", ""},
        {3, "", ""},
        {4, "a/b\\c\"d", "abcd.ts"},
        {5, std::string(300, 'x'), std::string(200, 'x') + ".ts"},
    };
    // The sets go straight into the table without a scan, which shows that the score file follows
    // the board's name and not the entry's path "b.tbs".
    for (const auto& row : rows) {
        auto board = std::make_unique<Board>();
        board->id = uint32_t(row.id);
        board->name = row.name;
        registry.boardsets.push_back({row.id, "b.tbs", std::move(board)});
    }
    const std::string folder = settings.GetCommonDataFolder("scores");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The folder and the file name are joined with nothing between them, so
        // GetCommonDataFolder has to return its path with the separator at the end.
        EXPECT_EQ(registry.GetHighScoreFilePath(row.id), row.file.empty() ? "" : folder + row.file);
    }
    EXPECT_EQ(registry.GetHighScoreFilePath(77), "") << "unknown board set";
}

TEST_F(RegistryTest, TipsKeepTextlessRecordsWithoutPictures)
{
    // NumTips decides how many records there are. Tips 2 and 3 have no lines at all, yet they keep
    // their places with empty text, so Tip4Text lands at index 3.
    ASSERT_TRUE(ReadTips("NumTips 4\nTip1Text \"First\"\nTip4Text \"Fourth\"\n"));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->text, "First");
    EXPECT_EQ(records[1]->text, "");
    EXPECT_EQ(records[2]->text, "");
    EXPECT_EQ(records[3]->text, "Fourth");

    ASSERT_TRUE(world.Define("class sprite\ntype tippicture\n"));
    // Tip 2 has both text and picture and is kept with its entity. Tip 3 has only a picture, so
    // three announced tips give two records.
    ASSERT_TRUE(ReadTips("NumTips 3\nTip1Text \"One\"\nTip2Text \"Two\"\nTip2Graphic sprite,tippicture\n"
                         "Tip3Graphic sprite,tippicture\n"));
    ASSERT_EQ(records.size(), 2u) << "a picture without its text is dropped";
    EXPECT_NE(records[1]->entity, nullptr);

    // One over the limit refuses the whole file, even though Tip1Text is valid. A negative count
    // also gives no records.
    ASSERT_TRUE(ReadTips("NumTips 1001\nTip1Text \"x\"\n"));
    EXPECT_TRUE(records.empty()) << "more than 1000 tips";
    ASSERT_TRUE(ReadTips("NumTips -3\n"));
    EXPECT_TRUE(records.empty());
    ASSERT_TRUE(ReadTips("NumTips 1\nTip1Text \"" + std::string(600, 'y') + "\"\n"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->text.size(), KLVGameRegistry::kMaxTipTextBytes);
}

TEST_F(RegistryTest, TipFilesAddUpAndNextTipGoesRound)
{
    EXPECT_EQ(registry.NextTip(), nullptr);
    // Two files of the same name in different folders are added together: 2 + 1 = 3 tips. The
    // tutorials go to a table of their own and are not part of that count.
    world.folder.Write("a/tips.ent", "NumTips 2\nTip1Text \"A1\"\nTip2Text \"A2\"\n");
    world.folder.Write("b/tips.ent", "NumTips 1\nTip1Text \"B1\"\n");
    world.folder.Write("resources/entities/tutorials.ent", "NumTips 3\nTip1Text \"T1\"\n");
    EXPECT_EQ(registry.LoadTips(), 3);
    EXPECT_EQ(registry.tutorials.size(), 3u);
    EXPECT_EQ(registry.tipShown.size(), 3u);
    std::string seen;
    // Five calls over three tips go past the end once, so the fourth call starts again at A1.
    for (int i = 0; i < 5; ++i)
        seen += registry.NextTip()->text + " ";
    EXPECT_EQ(seen, "A1 A2 B1 A1 A2 ");
}

TEST_F(RegistryTest, TutorialFlagsExistWithoutLoadingTips)
{
    world.folder.Write("resources/entities/tutorials.ent", "NumTips 2\nTip1Text \"T1\"\nTip2Text \"T2\"\n");
    // LoadTips counts tips only, so it returns 0 here although two tutorials were read. The flags
    // in tipShown follow the number of tutorials, not of tips.
    EXPECT_EQ(registry.LoadTips(), 0);
    EXPECT_EQ(registry.tipShown.size(), 2u);
    registry.tipShown[1] = 1;
    // Resetting clears the flags but keeps one for each tutorial.
    registry.ResetTutorialTips();
    EXPECT_EQ(registry.tipShown, (std::vector<uint8_t>{0, 0}));
    // Without a tutorial match nothing shows.
    EXPECT_FALSE(registry.ShowTutorialTip(nullptr, 0));
}

TEST_F(RegistryTest, LocateFileFindsTheNameAnywhere)
{
    world.folder.Write("deep/down/Backdrop.bmp", std::string("x"));
    // The folders in the request are ignored and only the last part is searched for. The result is
    // the path where the file was found.
    EXPECT_EQ(LocateFile("somewhere\\else\\Backdrop.bmp"), "deep\\down\\Backdrop.bmp");
    // A drive prefix without a slash is cut off too, and case doesn't matter. The result has the
    // spelling of the stored file. A name that isn't found comes back unchanged.
    EXPECT_EQ(LocateFile("c:backdrop.bmp"), "deep\\down\\Backdrop.bmp");
    EXPECT_EQ(LocateFile("missing.bmp"), "missing.bmp");
    EXPECT_EQ(LocateFile(""), "");
}

TEST_F(RegistryTest, PowerUpDefinitionsByKind)
{
    // Before the types are gathered there is no first one to fall back on, so the lookup gives
    // null.
    EXPECT_EQ(registry.FindPowerUpDefinition(0), nullptr);
    ASSERT_TRUE(world.Define("class KLVPowerUp\ntype puflamer\nPowerUpEnt KLVFlamer,flamer\n"));
    ASSERT_TRUE(world.Define("class KLVPowerUp\ntype pufireball\nPowerUpEnt Fireball,fireball\n"));
    ASSERT_EQ(registry.GatherPowerUpTypes(), 2);
    const ZQEntityTypeRef* fireball = registry.FindPowerUpDefinition(KLVPowerUp_Fireball);
    ASSERT_NE(fireball, nullptr);
    EXPECT_EQ(fireball->typeName, "pufireball");
    EXPECT_EQ(registry.FindPowerUpDefinition(999)->typeName, registry.powerUpTypes.front()->GetNames().typeName)
        << "an unknown kind gives the first";
}

TEST_F(RegistryTest, ComputerPlayersComeEasiestFirstAndAreFoundById)
{
    world.folder.Write("players/hard.plyr", "id \"11111111-2222-3333-4444-555555555555\"\nname \"Hard\"\nAI 1\nDifficulty 5\n");
    world.folder.Write("players/easy.plyr", "id \"891D6B1E-3439-4F42-BC7A-23EC4CC46A84\"\nname \"Easy\"\nAI 1\nDifficulty 1\n");
    world.folder.Write("players/human.plyr", "id \"D0AE6D6A-BD46-411C-8CAB-73DFAAD4D3A2\"\nname \"You\"\nAI 0\n");
    // This file repeats Easy's id and the next one has no id, so five files give three players.
    world.folder.Write("players/zcopy.plyr", "id \"891D6B1E-3439-4F42-BC7A-23EC4CC46A84\"\nname \"Copy\"\nAI 1\n");
    world.folder.Write("players/noid.plyr", "name \"Nobody\"\nAI 1\n");
    KLVGame game;
    ASSERT_EQ(game.LoadPlayers(), 3);
    std::string order;
    for (const auto& player : game.Players())
        order += player->name + " ";
    // The human's file has no Difficulty line and comes first, then difficulties 1 and 5, although
    // hard.plyr was written first.
    EXPECT_EQ(order, "You Easy Hard ");
    KLVPlayer* easy = game.FindPlayer("891D6B1E-3439-4F42-BC7A-23EC4CC46A84");
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(easy->name, "Easy") << "the first of a repeated id";
    EXPECT_EQ(easy->computer, 1);
    // The id is found in lower case although the file has it in capitals. Text that is no id gives
    // null.
    EXPECT_EQ(game.FindPlayer("d0ae6d6a-bd46-411c-8cab-73dfaad4d3a2")->computer, 0);
    EXPECT_EQ(game.FindPlayer("nonsense"), nullptr);
}

}  // namespace
