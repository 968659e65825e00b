/*
 * Checks what GameSettings writes to a file store, what it reads back and which stored values it
 * refuses. The fixture keeps the store in a test home folder and makes it the settings singleton
 * for the length of a test. Tests fill the store either through a record and Save or by setting
 * keys directly, then load a new record and compare it with the values put in or with a
 * default-built record. Where the file's text matters, the store is flushed and the file read as
 * plain text. The spectator limit is worked out from the record alone and needs no store.
 */
#include "app/GameSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/ZQProtectedText.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "support/TestHomeFolders.h"

namespace {

// Keys looked for in the file after the first save. A setting added to the record is not covered
// by that test until its key is added here.
const char* const kNames[] = {
    "Full Screen", "Sound Volume", "Swap Stereo", "Internet Connection", "Client Port", "Client Port Offset",
    "Lobby Port", "Show Player Help", "Show Arena Help", "Show Campaign Help", "Show Online Help",
    "Show Intro Help", "Show Net Options", "Last Lobby ID", "Last Lobby Name", "Last Lobby Code",
    "Last Lobby Addr", "Last Lobby Port", "Master Server Address", "News Server Address", "Last Player ID", "Last Opponent ID",
    "Last Player Colour", "Last Player Input", "Last Arena ID", "Last Online Arena ID", "Enabled Powerups",
    "Powerup Freq", "Num Spectators", "Private Game",
};

class SettingsRecordTest : public testing::Test {
protected:
    // The singleton points at a member of the fixture, so TearDown has to clear it before the
    // fixture is destroyed, or it would be left dangling.
    void SetUp() override { ZQSettingsManager::SetSingleton(&store); }
    void TearDown() override { ZQSettingsManager::SetSingleton(nullptr); }

    // Flushes first, because values just set may not be in the file yet. A file that cannot be
    // opened gives an empty text, which would satisfy a check that something is absent; the tests
    // using this therefore also look for something that must be present.
    std::string FileText()
    {
        store.Flush();
        std::ifstream file(home.SettingsFile());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // A record loaded from what the store holds now.
    GameSettings Reloaded()
    {
        GameSettings loaded;
        // EXPECT and not ASSERT, since the function returns a record and a fatal GoogleTest check
        // needs a void one.
        EXPECT_TRUE(loaded.Load(&store));
        return loaded;
    }

    // Declared before the store, so the home folder is set up before the store is built and goes
    // away after it.
    TestHomeFolders home;
    ZQFileSettingsManager store{"Moravest", "Kolvane"};
};

// A new record carries kNoOffset until DrawClientPortOffset picks a value from 0 to 19 and returns
// true. Later calls return false, also on a record that loaded its offset, so one installation
// keeps the same offset.
TEST_F(SettingsRecordTest, FirstStartWritesEveryNamedDefaultButNoEffectSwitch)
{
    GameSettings settings;
    ASSERT_TRUE(settings.Load(&store));
    EXPECT_EQ(settings.clientPortOffset, GameSettings::kNoOffset);
    EXPECT_TRUE(settings.DrawClientPortOffset());
    EXPECT_GE(settings.clientPortOffset, 0);
    EXPECT_LT(settings.clientPortOffset, 20);
    EXPECT_FALSE(settings.DrawClientPortOffset()) << "drawn once";
    ASSERT_TRUE(settings.Save(&store));
    const std::string text = FileText();
    for (const char* name : kNames)
        EXPECT_NE(text.find(name), std::string::npos) << name;
    // Without its first letter the word is found whether it is written with a capital or not.
    EXPECT_EQ(text.find("ffect"), std::string::npos);
    EXPECT_EQ(settings.masterServerAddress, "127.0.0.1");
    EXPECT_EQ(settings.lastLobbyAddr, "127.0.0.1");

    // The offset drawn at the first start is the one of every later start.
    GameSettings later = Reloaded();
    EXPECT_EQ(later.clientPortOffset, settings.clientPortOffset);
    EXPECT_FALSE(later.DrawClientPortOffset());
}

// The values have to be ones Load accepts, or a default would come back instead: ids that parse as
// GUIDs, an offset no higher than 19, a volume no higher than 100. A new setting needs a line in
// both halves.
TEST_F(SettingsRecordTest, EveryValueRoundTrips)
{
    GameSettings settings;
    settings.fullScreen = 0;
    settings.soundVolume = 33;
    settings.swapStereo = 1;
    settings.internetConnection = 5;
    settings.masterServerAddress = "master.example";
    settings.showPlayerHelp = settings.showArenaHelp = settings.showCampaignHelp = 0;
    settings.showOnlineHelp = settings.showNetOptions = settings.showIntroHelp = 0;
    settings.lastLobbyId = "00112233-4455-6677-8899-AABBCCDDEEFF";
    settings.lastLobbyName = "Den";
    settings.lastLobbyCode = "tiger-42";
    settings.lastLobbyAddr = "10.0.0.9";
    settings.lastLobbyPort = 30000;
    settings.lastPlayerId = "D0AE6D6A-BD46-411C-8CAB-73DFAAD4D3A2";
    settings.lastOpponentId = "891D6B1E-3439-4F42-BC7A-23EC4CC46A84";
    settings.lastPlayerColour = 0;
    settings.lastPlayerInput = 1;
    settings.lastArenaId = 7;
    // A negative id shows that the sign survives the store.
    settings.lastOnlineArenaId = -3;
    settings.enabledPowerups = 0x1234;
    settings.powerupFreq = 150;
    settings.numSpectators = 100;
    settings.privateGame = 1;
    settings.clientPort = 30100;
    settings.clientPortOffset = 19;
    settings.lobbyPort = 30200;
    ASSERT_TRUE(settings.Save(&store));
    const GameSettings loaded = Reloaded();
    EXPECT_EQ(loaded.fullScreen, 0);
    EXPECT_EQ(loaded.soundVolume, 33);
    EXPECT_EQ(loaded.swapStereo, 1);
    EXPECT_EQ(loaded.internetConnection, 5);
    EXPECT_EQ(loaded.masterServerAddress, "master.example");
    // With flags of 0 or 1, the sum is 0 only if all six are 0.
    EXPECT_EQ(loaded.showPlayerHelp + loaded.showArenaHelp + loaded.showCampaignHelp + loaded.showOnlineHelp +
                  loaded.showNetOptions + loaded.showIntroHelp,
              0);
    EXPECT_EQ(loaded.lastLobbyId, settings.lastLobbyId);
    EXPECT_EQ(loaded.lastLobbyName, "Den");
    EXPECT_EQ(loaded.lastLobbyCode, "tiger-42");
    EXPECT_EQ(loaded.lastLobbyAddr, "10.0.0.9");
    EXPECT_EQ(loaded.lastLobbyPort, 30000);
    EXPECT_EQ(loaded.lastPlayerId, settings.lastPlayerId);
    EXPECT_EQ(loaded.lastOpponentId, settings.lastOpponentId);
    EXPECT_EQ(loaded.lastPlayerColour, 0);
    EXPECT_EQ(loaded.lastPlayerInput, 1);
    EXPECT_EQ(loaded.lastArenaId, 7);
    EXPECT_EQ(loaded.lastOnlineArenaId, -3);
    EXPECT_EQ(loaded.enabledPowerups, 0x1234);
    EXPECT_EQ(loaded.powerupFreq, 150);
    EXPECT_EQ(loaded.numSpectators, 100);
    EXPECT_EQ(loaded.privateGame, 1);
    EXPECT_EQ(loaded.clientPort, 30100);
    EXPECT_EQ(loaded.clientPortOffset, 19);
    EXPECT_EQ(loaded.lobbyPort, 30200);
}

TEST_F(SettingsRecordTest, ValuesOutOfRangeKeepTheirDefaults)
{
    // A bad value must give the default and is not moved to the nearest limit; a good one must
    // come back unchanged. Most pairs sit on both sides of a limit, such as 101 and 100 for the
    // volume.
    const struct {
        const char* name;
        int32_t bad;
        int32_t good;
        // A pointer to member lets one loop check every row, but ties the table to int32_t fields;
        // ids and other texts need tests of their own.
        int32_t GameSettings::*field;
    } rows[] = {
        {"Full Screen", 2, 0, &GameSettings::fullScreen},
        {"Sound Volume", 101, 100, &GameSettings::soundVolume},
        {"Sound Volume", -1, 0, &GameSettings::soundVolume},
        {"Swap Stereo", -1, 1, &GameSettings::swapStereo},
        {"Internet Connection", 0, 1, &GameSettings::internetConnection},
        {"Internet Connection", 6, 5, &GameSettings::internetConnection},
        {"Client Port Offset", 20, 19, &GameSettings::clientPortOffset},
        {"Client Port Offset", -1, 0, &GameSettings::clientPortOffset},
        {"Client Port", 0, 1, &GameSettings::clientPort},
        {"Lobby Port", 65536, 65535, &GameSettings::lobbyPort},
        {"Lobby Port", -1, 40000, &GameSettings::lobbyPort},  // above the signed 16-bit range
        {"Client Port", 65535, 40000, &GameSettings::clientPort},
        {"Last Lobby Port", 0, 80, &GameSettings::lastLobbyPort},
        {"Last Lobby Port", 65536, 40000, &GameSettings::lastLobbyPort},
        {"Show Player Help", 5, 0, &GameSettings::showPlayerHelp},
        {"Show Arena Help", 5, 0, &GameSettings::showArenaHelp},
        {"Show Campaign Help", 5, 0, &GameSettings::showCampaignHelp},
        {"Show Online Help", 5, 0, &GameSettings::showOnlineHelp},
        {"Show Intro Help", 5, 0, &GameSettings::showIntroHelp},
        {"Show Net Options", 5, 0, &GameSettings::showNetOptions},
        {"Private Game", 3, 1, &GameSettings::privateGame},
        {"Last Player Colour", 2, 0, &GameSettings::lastPlayerColour},
        {"Last Player Input", 2, 1, &GameSettings::lastPlayerInput},
        {"Powerup Freq", 201, 200, &GameSettings::powerupFreq},
        {"Powerup Freq", -5, 0, &GameSettings::powerupFreq},
        {"Num Spectators", 128, 127, &GameSettings::numSpectators},
        {"Num Spectators", -1, 0, &GameSettings::numSpectators},
    };
    const GameSettings defaults;
    for (const auto& row : rows) {
        // Several rows share a key, so the bad value is part of the trace.
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.bad));
        store.OpenDefault();
        store.SetInt(row.name, row.bad);
        EXPECT_EQ(Reloaded().*row.field, defaults.*row.field);
        store.SetInt(row.name, row.good);
        EXPECT_EQ(Reloaded().*row.field, row.good);
        // Puts the default back so that the next row is judged alone. The client port, for one, is
        // also checked against the stored offset.
        store.SetInt(row.name, defaults.*row.field);
    }
}

// The port plus the offset plus 20 may not pass 65535. With offset 19, port 65496 comes to exactly
// 65535 and is kept, while 65497 comes to 65536 and is replaced by 24200.
TEST_F(SettingsRecordTest, ClientPortLeavesRoomForEveryPortItMayTry)
{
    store.OpenDefault();
    store.SetInt("Client Port Offset", 19);
    store.SetInt("Client Port", 65535 - 19 - 20);
    EXPECT_EQ(Reloaded().clientPort, 65535 - 19 - 20);
    store.SetInt("Client Port", 65535 - 19 - 19);
    EXPECT_EQ(Reloaded().clientPort, 24200);
}

TEST_F(SettingsRecordTest, IdTextsMustParse)
{
    const GameSettings defaults;
    store.OpenDefault();
    store.SetString("Last Lobby ID", "not-a-guid");
    // One digit short: the last group has 11 where a GUID has 12.
    store.SetString("Last Player ID", "D0AE6D6A-BD46-411C-8CAB-73DFAAD4D3A");
    store.SetString("Last Opponent ID", "");
    const GameSettings loaded = Reloaded();
    EXPECT_EQ(loaded.lastLobbyId, defaults.lastLobbyId);
    EXPECT_EQ(loaded.lastPlayerId, "");
    EXPECT_EQ(loaded.lastOpponentId, "") << "no opponent chosen yet";
    store.SetString("Last Lobby ID", "");
    EXPECT_EQ(Reloaded().lastLobbyId, defaults.lastLobbyId) << "the room id is never empty";
}

TEST(SettingsSpectators, LimitFollowsTheConnectionClass)
{
    // Indexed by connection class. Load accepts 1 to 5, but the field is set directly here, so 0,
    // 6 and 7 reach the method and must give 1.
    const int32_t expected[] = {1, 0, 0, 1, 4, 6, 1, 1};
    for (int32_t connection = 0; connection < 8; ++connection) {
        GameSettings settings;
        settings.internetConnection = connection;
        EXPECT_EQ(settings.GetMaxSpectators(), expected[connection]) << connection;
    }
}

TEST_F(SettingsRecordTest, TheRoomCodeIsStoredOnlyProtected)
{
    GameSettings settings;
    settings.lastLobbyCode = "ADMIN-5513";
    ASSERT_TRUE(settings.Save(&store));
    const std::string text = FileText();
    EXPECT_EQ(text.find("ADMIN-5513"), std::string::npos);
    // Shows that a protected code was really written, which the check for the missing plain text
    // could not tell from an empty file.
    EXPECT_NE(text.find(ZQProtectedText::kPrefix), std::string::npos);
    EXPECT_EQ(Reloaded().lastLobbyCode, "ADMIN-5513");

    std::string stored;
    store.OpenDefault();
    ASSERT_TRUE(store.GetString("Last Lobby Code", &stored));
    std::string changed = stored;
    // Puts in an A, or a B where an A already stands, so the text is certain to differ by one
    // character.
    changed[changed.size() - 3] = changed[changed.size() - 3] == 'A' ? 'B' : 'A';
    // Two ways a stored code can be wrong: protected text that was altered, and a plain code
    // without protection. Both must load as empty.
    for (const std::string& form : {changed, std::string("ADMIN-5513")}) {
        SCOPED_TRACE(form);
        store.SetString("Last Lobby Code", form);
        EXPECT_EQ(Reloaded().lastLobbyCode, "") << "never taken as the code";
    }

    // A key others may read is refused: the code reads empty.
    store.SetString("Last Lobby Code", stored);
    const std::string key = ZQProtectedText::DefaultKeyPath();
    // Mode 0644 lets group and others read the key. The unaltered text is back in the store, so
    // the mode is the one thing that can empty the code; if chmod failed, the last check would
    // prove nothing, hence the ASSERT.
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    EXPECT_EQ(Reloaded().lastLobbyCode, "");
}

}  // namespace
