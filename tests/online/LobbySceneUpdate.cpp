// The lobby screen's frame: the header, the first-visit boxes, the stored
// room, the requests of the visible tab, and the details of the selected
// player and game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/GameSettings.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "engine/core/ZQGuid.h"
#include "lobby/room/ZQLobby.h"
#include "net/ZQHttpRequest.h"
#include "online/LobbyDetailTexts.h"
#include "support/LobbyWatchWorld.h"
#include "support/TestHttpServer.h"

namespace {

// Runs the lobby screen frame by frame in a made-up world of one room, its players and one match,
// and checks what its elements then show. A test changes the lobby, the match or the stored
// settings directly, lets the scene take them up through Step, Think or a direct call of one of
// its update methods, and reads the elements' text, place, toggle and enabled state back. The
// fixture's world serves one test; where cases must differ before the screen opens, the test
// builds a new world for each case instead. The global settings and the mouse position lie outside
// the world, so a test sets the ones it relies on itself.
class LobbyUpdate : public testing::Test, public LobbyWatchWorld {
protected:
    // A fatal failure here keeps the test body from running, so the tests may take the level set
    // for granted.
    void SetUp() override { ASSERT_NE(classics, nullptr); }

    // Looks an element up and reports a missing one by its name. The check is not a fatal one
    // because those cannot be used in a function that returns a value, so null can still come
    // back.
    ZQEntity2DGUIElement* Placed(int32_t index) const
    {
        ZQEntity2DGUIElement* element = Element(index);
        EXPECT_NE(element, nullptr) << kLobbyElementNames[index];
        return element;
    }
    // A missing element counts as not enabled, but Placed has by then recorded a failure, so an
    // expectation of "disabled" cannot pass unnoticed on an element that is not there.
    bool Enabled(int32_t index) const { return Placed(index) && !Placed(index)->IsDisabled(); }
};

// Sets the room's name between frames and expects the header to follow on the next one, then takes
// room and player away to see both prompts pulse.
TEST_F(LobbyUpdate, TheHeaderNamesTheRoomAndThePlayerAndPulsesWhatIsMissing)
{
    // The limit lies between 18 and 19 characters: a name of 18 stands at y 20, one of 19 moves up
    // to 13. The long name comes twice, with a short one between, so that the text has to move
    // back down and up again rather than keep its first place.
    struct Case {
        const char* name;
        int32_t y;
    } cases[] = {
        {"Eighteen Character", 20},
        {"Nineteen Characters", 13},
        {"Short", 20},
        {"Nineteen Characters", 13},
    };
    ASSERT_NE(Open(), nullptr);
    for (const Case& c : cases) {
        room.name = c.name;
        Step();
        EXPECT_EQ(Text(KLVLS_GameRoomTxt), c.name);
        EXPECT_EQ(Placed(KLVLS_GameRoomTxt)->x, 80);
        EXPECT_EQ(Placed(KLVLS_GameRoomTxt)->y, c.y) << c.name;
        EXPECT_FALSE(Placed(KLVLS_GameRoomTxt)->IsPulsing());
    }
    EXPECT_EQ(Text(KLVLS_LocalPlayerTxt), "VIC");
    EXPECT_FALSE(Placed(KLVLS_LocalPlayerTxt)->IsPulsing());
    Save("lobby-update-header", "room-and-player");

    // The stored id goes first. With no room open, the next frame would otherwise open the stored
    // room, and the header would name that instead of asking for one.
    GameSettings::Get().lastLobbyId.clear();
    lobby.room = nullptr;
    lobby.SetLocalPlayer(nullptr);
    Step();
    EXPECT_EQ(Text(KLVLS_GameRoomTxt), "Select Game Room");
    EXPECT_EQ(Placed(KLVLS_GameRoomTxt)->y, 20);
    EXPECT_TRUE(Placed(KLVLS_GameRoomTxt)->IsPulsing());
    EXPECT_EQ(Text(KLVLS_LocalPlayerTxt), "Select local player");
    EXPECT_TRUE(Placed(KLVLS_LocalPlayerTxt)->IsPulsing());
    Save("lobby-update-header", "nothing-chosen");
    // Undoes the null set above, so that the world is torn down with its own room in place.
    lobby.room = &room;
}

// Both boxes are due at once, yet only one may be open at a time: the options come first, and the
// help waits until they are closed.
TEST_F(LobbyUpdate, AFirstVisitShowsTheOptionsThenTheHelpEachOnce)
{
    GameSettings& stored = GameSettings::Get();
    // Both are set before the screen opens; its first frame acts on them.
    stored.showNetOptions = 1;
    stored.showOnlineHelp = 1;
    ASSERT_NE(Open(), nullptr);
    Step();
    EXPECT_EQ(scene->GetOpenDialogCount(), 1u);
    auto* options = dynamic_cast<KLVEntityOptionsScene*>(scene->FindDialogScene(KLVEntityOptionsScene::kCode));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->instructionText,
              "To configure KLV for online play, please select the type of internet connection you are using.");
    // The flag falls when the box opens, not when it is closed. The help's flag stays 1 because
    // its box has not been shown yet.
    EXPECT_EQ(stored.showNetOptions, 0);
    EXPECT_EQ(stored.showOnlineHelp, 1);
    // Starts at a value the screen would not write, so the 0 read below must come from the
    // settings store and not only from the flag in memory.
    int32_t saved = -1;
    EXPECT_TRUE(settings.GetInt("Show Net Options", &saved));
    EXPECT_EQ(saved, 0);
    Save("lobby-update-first-visit", "options");

    // Nothing else happens under the box.
    Step(5);
    EXPECT_EQ(scene->GetOpenDialogCount(), 1u);
    EXPECT_EQ(scene->FindDialogScene(KLVKindHelpScene), nullptr);

    // Closing the options is what lets the next frame go on to the help.
    scene->CloseAllDialogs(KLVEntityOptionsScene::kAccepted);
    Step();
    auto* help = dynamic_cast<KLVEntityHelpScene*>(scene->FindDialogScene(KLVKindHelpScene));
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->CurrentPage().empty());
    EXPECT_EQ(stored.showOnlineHelp, 0);
    EXPECT_TRUE(settings.GetInt("Show Online Help", &saved));
    EXPECT_EQ(saved, 0);
    Step(3);
    Save("lobby-update-first-visit", "help");

    scene->CloseAllDialogs(KLVEntityHelpScene::kClosed);
    Step(3);
    // With both flags at 0, further frames open neither box again.
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
}

// Drops the open room and lets one frame bring back the one kept in the settings. The mode is the
// point: the stored code must match the one this installation makes for that room, or the room
// opens as a client.
TEST(LobbyStoredRoom, WithoutARoomTheStoredOneOpensAsHostOnlyWithItsOwnCode)
{
    // Any valid id will do, as long as the stored text, the code and the room that opens are all
    // compared with this same one.
    const ZQGuid id{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* what;
        std::string storedId;
        std::string name;
        bool ownCode;
        bool noKey;  // the installation key cannot be had
        const char* code;
        bool opens;
        int32_t mode;
    } cases[] = {
        {"a room of others", GuidToText(id), "Harbour", false, false, "", true, ZQLobbyCallback::kClient},
        {"this installation's room", GuidToText(id), "Harbour", true, false, "", true, ZQLobbyCallback::kServer},
        {"another code", GuidToText(id), "Harbour", false, false, "ABCDEFGHJK", true, ZQLobbyCallback::kClient},
        {"no stored name", GuidToText(id), "", false, false, "", true, ZQLobbyCallback::kClient},
        // Without a key no code is made: an empty stored code proves nothing.
        {"no key and no code", GuidToText(id), "Harbour", false, true, "", true, ZQLobbyCallback::kClient},
        {"not a room id", "not-a-guid", "Harbour", false, false, "", false, ZQLobbyCallback::kServer},
    };
    for (const Case& c : cases) {
        LobbyWatchWorld w;
        // The folder in the first path does not exist, so a key can be neither read nor written
        // there. The other cases get a path in the world's own folder.
        w.lobby.installationKeyPath =
            c.noKey ? w.folder.Join("missing/folder/installation.key") : w.folder.Join("installation.key");
        w.lobby.secretKeyPath = w.folder.Join("secret.key");
        w.lobby.roomFolder = w.folder.Join("rooms");
        GameSettings& stored = GameSettings::Get();
        stored.lastLobbyId = c.storedId;
        stored.lastLobbyName = c.name;
        // The code is made from the room's name, its id and the installation's key, so the key
        // path has to be set before this line, and name and id must be the very ones stored above.
        stored.lastLobbyCode =
            c.ownCode ? MakeAdminCode(c.name, ZQLobby::kAdminCodeLength, id, w.lobby.installationKeyPath) : c.code;
        // An empty code here would turn this case into the one without a code, and the expected
        // host mode would then prove nothing about matching codes.
        if (c.ownCode) {
            ASSERT_FALSE(stored.lastLobbyCode.empty());
        }
        stored.lastLobbyAddr = "127.0.0.1";
        stored.lastLobbyPort = 24100;
        // The screen opens with the world's room and loses it afterwards, so that the stored one
        // is opened by the frame in Step.
        ASSERT_NE(w.Open(), nullptr);
        w.lobby.room = nullptr;
        // Starts as host, so that the cases expecting a client see the mode really change.
        w.lobby.mode = ZQLobbyCallback::kServer;
        w.Step();
        // An id that cannot be read leaves the lobby without a room; there is no room or mode to
        // compare.
        if (!c.opens) {
            EXPECT_EQ(w.lobby.room, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(w.lobby.room, nullptr) << c.what;
        EXPECT_EQ(w.lobby.room->roomId, id) << c.what;
        EXPECT_EQ(w.lobby.room->name, c.name) << c.what;
        EXPECT_EQ(w.lobby.room->address, "127.0.0.1") << c.what;
        EXPECT_EQ(w.lobby.room->port, 24100) << c.what;
        EXPECT_EQ(w.lobby.mode, c.mode) << c.what;
        // The screen goes first, so that none is left looking at the lobby while its room is
        // changed once more.
        w.scene.reset();
        w.lobby.ChangeLobby(nullptr, "", "", 0);
    }
}

// Each row sets a player's state and the viewer's role, then compares the whole details panel.
// Chat needs another player who is online and not muted; the game button needs one who is hosting
// or playing; mute and friend need anyone but the local player; both admin buttons follow from
// hosting the room alone.
TEST_F(LobbyUpdate, PlayerDetailsFollowTheSelectedPlayer)
{
    struct Case {
        const char* what;
        uint16_t status;
        bool hostsRoom;
        bool local;
        uint16_t permissions;
        const char* statusText;
        bool chat, game, flags, admin;
    } cases[] = {
        {"offline, seen by a member", 0, false, false, 0, "Offline", false, false, true, false},
        {"offline, seen by the host", 0, true, false, 0, "offline since 12/15/2026", false, false, true, true},
        {"waiting for an opponent", ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting, true, false,
         ZQLobbyPlayer::kFriend, "online and waiting for an opponent", true, true, true, true},
        {"playing", ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kInGame, false, false, ZQLobbyPlayer::kMuted,
         "online and playing a game", false, true, true, false},
        {"online", ZQLobbyPlayer::kOnline, true, false, ZQLobbyPlayer::kAdministrator, "online", true, false, true,
         true},
        {"the local player", ZQLobbyPlayer::kOnline, true, true, 0, "online", false, false, false, true},
    };
    ASSERT_NE(Open(), nullptr);
    scene->SelectTab(LobbyTab_Players);
    // The same two player objects serve all rows, so every field the panel reads is written again
    // each time and nothing carries over from the row before.
    for (const Case& c : cases) {
        KLVPlayer* shown = c.local ? vic : hana;
        shown->status = c.status;
        shown->permissions = c.permissions;
        // Ranks count from 0, so 2 is shown as "3rd".
        shown->rank = 2;
        shown->wins = 7;
        shown->losses = 3;
        shown->quits = 1;
        shown->notes = "Plays\r\nfast";
        // Only the host's view of an offline player shows this date, month first: 12/15/2026. A
        // member sees plain "Offline" for the same player.
        shown->lastLogin.year = 2026;
        shown->lastLogin.month = 12;
        shown->lastLogin.day = 15;
        lobby.mode = c.hostsRoom ? ZQLobbyCallback::kServer : ZQLobbyCallback::kClient;
        // The list line carries the player's id, and the update finds the player through it.
        // Calling the update directly spares a frame.
        SelectLine(KLVLS_PlayerList, int32_t(shown->id));
        scene->UpdatePlayerDetails();
        EXPECT_EQ(lobby.selectedPlayer, shown) << c.what;
        EXPECT_EQ(Text(KLVLS_PlayerDetailName), shown->name) << c.what;
        EXPECT_EQ(Text(KLVLS_PlayerDetailRank), "3rd") << c.what;
        EXPECT_EQ(Text(KLVLS_PlayerDetailWins), "7") << c.what;
        EXPECT_EQ(Text(KLVLS_PlayerDetailLosses), "3") << c.what;
        EXPECT_EQ(Text(KLVLS_PlayerDetailQuits), "1") << c.what;
        EXPECT_EQ(Text(KLVLS_PlayerDetailStatus), c.statusText) << c.what;
        // Notes come from another program: no line breaks of theirs.
        EXPECT_EQ(Text(KLVLS_PlayerDetailNotes), "Playsfast") << c.what;
        EXPECT_EQ(Enabled(KLVLS_PlayerChatBtn), c.chat) << c.what;
        EXPECT_EQ(Enabled(KLVLS_PlayerGameBtn), c.game) << c.what;
        EXPECT_EQ(Enabled(KLVLS_PlayerMuteBtn), c.flags) << c.what;
        EXPECT_EQ(Enabled(KLVLS_PlayerFriendBtn), c.flags) << c.what;
        EXPECT_EQ(Enabled(KLVLS_AdminToggleBtn), c.hostsRoom) << c.what;
        EXPECT_EQ(Toggle(KLVLS_PlayerMuteBtn), (c.permissions & ZQLobbyPlayer::kMuted) ? 1 : 0) << c.what;
        EXPECT_EQ(Toggle(KLVLS_PlayerFriendBtn), (c.permissions & ZQLobbyPlayer::kFriend) ? 1 : 0) << c.what;
        EXPECT_EQ(Toggle(KLVLS_AdminToggleBtn), (c.permissions & ZQLobbyPlayer::kAdministrator) ? 1 : 0) << c.what;
        EXPECT_EQ(Enabled(KLVLS_AdminBtn), c.admin) << c.what;
        if (c.status == (ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting)) {
            Step();
            Save("lobby-update-players", "waiting-player");
        }
    }

    // A line without a player, or a player the room does not know.
    for (int32_t id : {0, 4242}) {
        // The row before left the local player's details in the panel, so the empty texts below
        // show that they were cleared and not merely left unwritten.
        SelectLine(KLVLS_PlayerList, id);
        scene->UpdatePlayerDetails();
        EXPECT_EQ(Text(KLVLS_PlayerDetailName), "");
        EXPECT_EQ(Text(KLVLS_PlayerDetailStatus), "");
        for (int32_t button : {KLVLS_PlayerChatBtn, KLVLS_PlayerGameBtn, KLVLS_PlayerMuteBtn, KLVLS_PlayerFriendBtn,
                               KLVLS_AdminToggleBtn})
            EXPECT_FALSE(Enabled(button)) << kLobbyElementNames[button];
        EXPECT_EQ(Toggle(KLVLS_PlayerFriendBtn), 0);
    }
}

// Checks the two faces of the game panel: terms while the game waits, names and scores once it is
// played. The same elements are hidden in one and shown in the other.
TEST_F(LobbyUpdate, AWaitingGameShowsItsTermsAndAPlayedOneItsPlayers)
{
    struct Case {
        const char* what;
        int32_t ping;
        int32_t spectators;
        uint32_t powerUps;
        float frequency;
        const char* connection;
        const char* spectatorsText;
        const char* frequencyText;
        const char* powerUpsText;
    } cases[] = {
        {"all power-ups", 120, 3, 0xFFFF, 1.5f, "Good (145ms)", "3", "150%", "all"},
        {"some power-ups", -1, 0, 0x0005, 0.5f, "Unknown", "None", "50%", "see icons below"},
        {"none", 751, 6, 0, 1.0f, "Unreliable", "6", "N/A", "none"},
    };
    ASSERT_NE(OpenOnGames(), nullptr);
    match->state = ZQLobbyGame::kWaiting;
    for (const Case& c : cases) {
        // The text does not give the raw ping: 120 is shown as 145ms. A ping of -1 counts as
        // unknown, and 751 is called unreliable without a figure.
        hana->ping = c.ping;
        match->maxSpectators = c.spectators;
        match->enabledPowerUps = c.powerUps;
        // The factor becomes a percentage, 1.5 giving "150%". With no power-up enabled there is
        // nothing to be frequent, so 1.0 in the last row shows "N/A".
        match->powerUpFrequency = c.frequency;
        scene->UpdateGameDetails();
        EXPECT_EQ(Text(KLVLS_GameStatus), "HANA is ready to play.") << c.what;
        EXPECT_EQ(Text(KLVLS_GameConnection), c.connection) << c.what;
        EXPECT_EQ(Text(KLVLS_GameSpectators), c.spectatorsText) << c.what;
        EXPECT_EQ(Text(KLVLS_GamePowerupFreq), c.frequencyText) << c.what;
        EXPECT_EQ(Text(KLVLS_GamePowerups), c.powerUpsText) << c.what;
        EXPECT_TRUE(Shown(KLVLS_SpectateJoinPanel)) << c.what;
        EXPECT_FALSE(Shown(KLVLS_SpectateScoresPanel)) << c.what;
        EXPECT_FALSE(Shown(KLVLS_GameRedName)) << c.what;
        if (c.powerUps == 0x0005) {
            Step();
            Save("lobby-update-games", "waiting-game");
        }
    }
    // The local player's own game has no connection to measure.
    match->hostPlayer = vic;
    scene->UpdateGameDetails();
    EXPECT_EQ(Text(KLVLS_GameConnection), "N/A");
    match->hostPlayer = hana;

    // In play, the bottom player takes the lower row whatever its colour.
    match->state = ZQLobbyGame::kPlaying;
    // Slot 0 is the top player and slot 1 the bottom one. Slots and colours are set separately,
    // since the rows below swap the slots while the colours stay.
    match->SetPlayer(0, rex);
    match->SetPlayer(1, hana);
    rex->colour = 0;
    hana->colour = 1;
    match->colourPlayers[0] = rex;
    match->colourPlayers[1] = hana;
    // Red in slot 0 stands at y 370 and blue at 391; with red in slot 1 the two change places. The
    // last row keeps red in slot 1 but ends the game, and red is back on top: after the end the
    // slots no longer decide.
    struct Row {
        int32_t state;
        bool redAtTheBottom;
        int32_t redY, blueY;
    } rows[] = {
        {ZQLobbyGame::kPlaying, false, 370, 391},
        {ZQLobbyGame::kPlaying, true, 391, 370},
        {ZQLobbyGame::kEnded, true, 370, 391},
    };
    for (const Row& r : rows) {
        match->state = r.state;
        match->SetPlayer(r.redAtTheBottom ? 1 : 0, rex);
        match->SetPlayer(r.redAtTheBottom ? 0 : 1, hana);
        scene->UpdateGameDetails();
        EXPECT_EQ(Text(KLVLS_GameRedName), "REX");
        // A name sits 2 lower than the figures of its row, so red's is at 372 or 393.
        EXPECT_EQ(Placed(KLVLS_GameRedName)->y, r.redY + 2) << r.state << r.redAtTheBottom;
        EXPECT_EQ(Placed(KLVLS_GameBlueName)->y, r.blueY + 2) << r.state << r.redAtTheBottom;
        // Only y follows the row; the score and boards columns keep their x.
        EXPECT_EQ(Placed(KLVLS_ScoreTxtRed)->x, 469);
        EXPECT_EQ(Placed(KLVLS_ScoreTxtRed)->y, r.redY);
        EXPECT_EQ(Placed(KLVLS_BoardsWonTxtBlue)->x, 525);
        EXPECT_EQ(Placed(KLVLS_BoardsWonTxtBlue)->y, r.blueY);
        EXPECT_TRUE(Shown(KLVLS_GameRedName) && Shown(KLVLS_SpectateScoresPanel));
        EXPECT_FALSE(Shown(KLVLS_GameConnection));
    }
    // The game has ended but this test set no result, so the panel says that it is still waiting
    // for one.
    EXPECT_EQ(Text(KLVLS_GameStatus), "Game Over. Awaiting Verdict ...");
}

// The result number picks both the sentence and the name: 5 and 8 speak of HANA, 6 and 9 of REX,
// and 10 names nobody.
TEST_F(LobbyUpdate, AnEndedGameShowsTheVerdictOfItsRecord)
{
    struct Case {
        int32_t result;
        const char* text;
    } cases[] = {
        {5, "Game Over. HANA forfeited the match."},
        {6, "Game Over. REX forfeited the match."},
        {8, "Game Over. HANA won the match."},
        {9, "Game Over. REX won the match."},
        {10, "Game Cancelled by Administrator."},
    };
    ASSERT_NE(OpenOnGames(), nullptr);
    match->state = ZQLobbyGame::kEnded;
    for (const Case& c : cases) {
        match->result = c.result;
        scene->UpdateGameDetails();
        EXPECT_EQ(Text(KLVLS_GameStatus), c.text) << c.result;
    }
}

// The first row meets all three conditions, and each row after it breaks just one, so a button
// that stays disabled points to the condition that stopped it.
TEST_F(LobbyUpdate, JoinIsOfferedOnlyForAnotherPlayersWaitingGameWithItsLevelHere)
{
    struct Case {
        const char* what;
        int32_t state;
        bool ownGame;
        bool levelHere;
        bool join;
    } cases[] = {
        {"open", ZQLobbyGame::kWaiting, false, true, true},
        {"own game", ZQLobbyGame::kWaiting, true, true, false},
        {"boards missing", ZQLobbyGame::kWaiting, false, false, false},
        {"in play", ZQLobbyGame::kPlaying, false, true, false},
    };
    for (const Case& c : cases) {
        // The match is altered before the screen opens, so each row needs a world whose screen has
        // not been opened yet.
        LobbyWatchWorld w;
        ASSERT_NE(w.classics, nullptr);
        w.match->state = c.state;
        if (c.ownGame)
            w.match->hostPlayer = w.vic;
        if (!c.levelHere)
            w.match->SetBoardset(nullptr);
        ASSERT_NE(w.OpenOnGames(), nullptr);
        // A single frame is enough to settle the buttons.
        w.Think(1, 16.0f);
        ZQEntity2DGUIElement* join = w.Element(KLVLS_JoinBtn);
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(!join->IsDisabled(), c.join) << c.what;
        // Hosting a game does not depend on the selected one, so this button is enabled in every
        // row.
        EXPECT_TRUE(w.Element(KLVLS_HostBtn) && !w.Element(KLVLS_HostBtn)->IsDisabled()) << c.what;
    }
}

// Sets the private flag and takes it back, refreshing the details after each, so the notice has to
// vanish as well as appear.
TEST_F(LobbyUpdate, APrivateGameIsGreyedAndSaysWhoMayJoin)
{
    ASSERT_NE(OpenOnGames(), nullptr);
    match->state = ZQLobbyGame::kWaiting;
    match->privateGame = 1;
    scene->UpdateGameDetails();
    EXPECT_TRUE(Shown(KLVLS_SpectateStatusTxt));
    EXPECT_EQ(Text(KLVLS_SpectateStatusTxt), "Private Game!\r\n\r\nOnly friends of\r\nHANA\r\nmay join");
    EXPECT_EQ(Placed(KLVLS_SpectateStatusTxt)->y, 180);
    Step();
    Save("lobby-update-games", "private-game");
    match->privateGame = 0;
    scene->UpdateGameDetails();
    EXPECT_FALSE(Shown(KLVLS_SpectateStatusTxt));
}

// Counts the wait in frames of 16 ms: 62 of them make 992 ms, just short of a second, and two more
// make 1024 ms. Without the level the view stays off even then.
TEST_F(LobbyUpdate, WatchingStartsASecondAfterSelectingOnlyWhereTheLevelExists)
{
    for (bool levelHere : {true, false}) {
        LobbyWatchWorld w;
        ASSERT_NE(w.classics, nullptr);
        if (!levelHere)
            w.match->SetBoardset(nullptr);
        ASSERT_NE(w.OpenOnGames(), nullptr);
        w.Think(62, 16.0f);
        EXPECT_EQ(w.scene->spectateViewOn, 0) << levelHere;
        w.Think(2, 16.0f);
        EXPECT_EQ(w.scene->spectateViewOn, levelHere ? 1 : 0) << levelHere;
    }
}

TEST_F(LobbyUpdate, StatusLinesMoveIntoTheListAndTheLastIsSelected)
{
    ASSERT_NE(Open(), nullptr);
    lobby.PostStatusLine("Client connected ...");
    // Full of format marks on purpose: a posted line is plain text and must reach the list
    // character for character, not be used as a format.
    lobby.PostStatusLine("%s%n%d");
    Step();
    const std::vector<std::string> lines = Lines(KLVLS_StatusList);
    // The list may already hold lines from opening the screen, so only the last two are compared.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Client connected ...");
    EXPECT_EQ(lines.back(), "%s%n%d");
    // The frame empties the queue as it moves the lines; a line left there would be added again on
    // the next frame.
    EXPECT_TRUE(lobby.statusLines.empty());
    int32_t selected = -1;
    Placed(KLVLS_StatusList)->GetIntProperty(GuiProp_ListSelection, &selected);
    EXPECT_EQ(selected, int32_t(lines.size()) - 1);
}

// A member's full view asks the room after the watched match every second;
// the room's answers say "Sending game info ..." each time. The list shows a
// line once while nothing comes between, so the lines before stay in view.
TEST_F(LobbyUpdate, TheRoomsAnswerToAMembersAskEverySecondTakesOneStatusLine)
{
    ASSERT_NE(Open(), nullptr);
    // The news board keeps quiet: its poll would put lines between.
    scene->newsPollCountdown = 1.0e9f;
    // Gives the asking member connection 5, the number the messages below are delivered from.
    Seat("ZOE", 5);
    lobby.PostStatusLine("Client connected ...");
    Step();
    // The ask is two words: the message type and the id of the watched match.
    const auto ask = Words({LobbyMsg::Type(LobbyMsg::GameInfoRequest), uint32_t(match->gameId)});
    auto count = [this](const char* line) {
        const auto lines = Lines(KLVLS_StatusList);
        return std::count(lines.begin(), lines.end(), std::string(line));
    };
    // Each round is one ask and one frame of 1000 ms, which makes half a minute of a member
    // watching.
    for (int second = 0; second < 30; ++second) {
        lobby.Deliver(5, ask);
        Step(1, 1000.0f);
    }
    // Rules out the wrong reason for a single line: all 30 answers were sent, and only their
    // repeated status text was held back.
    ASSERT_EQ(lobby.Of(LobbyMsg::GameInfo).size(), 30u) << "the room answers every ask";
    EXPECT_EQ(count("Sending game info ..."), 1);
    EXPECT_EQ(count("Client connected ..."), 1);

    // Another line between two answers: each shows, in order.
    lobby.PostStatusLine("Sending player details ...");
    lobby.Deliver(5, ask);
    Step();
    const auto lines = Lines(KLVLS_StatusList);
    ASSERT_GE(lines.size(), 3u);
    // The first of the three is the one line left from the 30 answers. The last is shown again
    // because the player details line now stands between them.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Sending game info ...", "Sending player details ...",
                                        "Sending game info ..."}));
}

// Starts the request by hand on the scene's own request object and runs frames until the scene has
// closed it, once for each way it can end. Each ending has its own text, so the rows can share one
// screen and still be counted apart.
TEST_F(LobbyUpdate, TheNewsRequestEndsWithOneStatusLine)
{
    struct Case {
        const char* what;
        TestHttpServer::Script script;
        bool serve;
        const char* line;
    } cases[] = {
        {"answered", {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}, true, "Downloaded Global News"},
        {"refused", {}, false, "Error Downloading Global News"},
        {"silent", {"", 0, 0, true}, true, "Timed out downloading global news"},
    };
    ASSERT_NE(Open(), nullptr);
    for (const Case& c : cases) {
        std::unique_ptr<TestHttpServer> server;
        // Nothing is expected to listen on port 1, so the row without a server is refused there;
        // the others replace it with their server's port.
        scene->newsRequest->port = 1;
        if (c.serve) {
            server = std::make_unique<TestHttpServer>(c.script);
            scene->newsRequest->port = server->Port();
        }
        scene->newsRequest->Get("127.0.0.1/news.php");
        // The test made the request itself, so it must also start the countdown that the scene
        // runs for it.
        scene->newsRequestCountdown = KLVEntityLobbyScene::kNewsRequestMs;
        auto contains = [&](const char* line) {
            const auto lines = Lines(KLVLS_StatusList);
            return std::count(lines.begin(), lines.end(), std::string(line));
        };
        // A limit in real time, so that a request which does not end fails the checks below
        // instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Real time for the request; the scene's clock only counts 1 ms a
        // frame, so only the silent server runs out its 15 s.
        while (scene->newsRequestCountdown > 0.0f && std::chrono::steady_clock::now() < deadline) {
            // At 500 ms a frame the silent server's 15 s pass in 30 frames, a fraction of a second
            // in real time. At 1 ms a frame, with a sleep of 5 ms each, the 20 s limit allows at
            // most about 4 s of scene time, so the answered and refused rows cannot time out by
            // mistake.
            scene->Think(std::string(c.what) == "silent" ? 500.0f : 1.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more frame, so that a line posted while the request ended has time to reach the
        // list.
        scene->Think(1.0f);
        EXPECT_EQ(scene->newsRequestCountdown, 0.0f) << c.what;
        EXPECT_EQ(contains(c.line), 1) << c.what;
        // Once ended, nothing more is said of it.
        scene->Think(20000.0f);
        EXPECT_EQ(contains(c.line), 1) << c.what;
        // Clears the ended request before its server goes and the next row uses the same object
        // with another port.
        scene->newsRequest->Reset();
    }
}

// Holds the mouse over the narrow column of marks at the left of each list, then moves it just
// outside to see the wait start over.
TEST_F(LobbyUpdate, TheMarkColumnsShowTheirLegendAfterHalfASecond)
{
    struct Case {
        int32_t tab, list, right;
        const std::string& legend;
    } cases[] = {
        {LobbyTab_Players, KLVLS_PlayerList, 60, LobbyPlayersLegend()},
        {LobbyTab_Games, KLVLS_GamesList, 45, LobbyGamesLegend()},
    };
    ASSERT_NE(Open(), nullptr);
    for (const Case& c : cases) {
        scene->SelectTab(c.tab);
        SelectLine(c.list, 0);
        // One line: the column reaches down to y 115.
        MousePosition = {c.right - 5, 112};
        // 31 frames of 16 ms make 496 ms, just under the half second; the two after the check
        // bring it to 528 ms. Another tooltip may show before that, but not the legend.
        Think(31, 16.0f);
        EXPECT_TRUE(!scene->tooltip || scene->tooltip->text != c.legend) << c.tab << ": 496 ms";
        Think(2, 16.0f);
        ASSERT_NE(scene->tooltip, nullptr) << c.tab;
        EXPECT_EQ(scene->tooltip->text, c.legend);
        Step(2);
        Save("lobby-update-legend", c.tab == LobbyTab_Players ? "players" : "games");
        // One point lies just past the column's right edge, the other just below its last row at y
        // 115. For the players' list these are (61, 112) and (55, 116).
        for (ZQPoint away : {ZQPoint{c.right + 1, 112}, ZQPoint{c.right - 5, 116}}) {
            MousePosition = away;
            Think(1, 16.0f);
            // A single frame outside must bring the wait back to zero, or time from an earlier
            // hover would count towards the next.
            EXPECT_EQ(scene->tooltipHoverTime, 0.0f) << c.tab << " at " << away.x << "," << away.y;
        }
    }
}

}  // namespace
