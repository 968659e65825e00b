// The lobby screen from the pack: its elements, construction and
// destruction, the tabs and the player filter.
#include <gtest/gtest.h>

#include "support/LobbySceneWorld.h"

namespace {

// Tests on this fixture call Open() themselves, so a test can change the lobby or the room before
// the scene is built.
class LobbyScene : public testing::Test, public LobbySceneWorld {};

TEST_F(LobbyScene, ThePackPlacesEveryElementAndTheSceneOpensOnTheNewsTab)
{
    KLVEntityLobbyScene* lobbyScene = Open();
    ASSERT_NE(lobbyScene, nullptr);
    // KLVLS_Count bounds the elements and kLobbyElementNames alike, so an element added to the
    // enum needs its name at the same index.
    for (int32_t i = 0; i < KLVLS_Count; ++i)
        EXPECT_NE(lobbyScene->Element(i), nullptr) << kLobbyElementNames[i];
    const KLVEntityLobbySceneType* own = lobbyScene->LobbyType();
    // The tab array has gaps: slots 3 and 5 are null while slot 4 holds the chat tab, so code that
    // walks it must check each entry before using it.
    EXPECT_EQ(own->tabs[3], nullptr);
    EXPECT_EQ(own->tabs[5], nullptr);
    EXPECT_EQ(own->tabs[4], own->elements[KLVLS_ChatTab]);
    for (uint32_t code : {ZQFourCC("KLVL"), ZQFourCC("SCNE"), ZQFourCC("UNKN")})
        EXPECT_TRUE(own->IsA(code)) << code;
    // One letter away from the accepted KLVL, so a match on only part of the code would fail here.
    EXPECT_FALSE(own->IsA(ZQFourCC("KLVM")));

    EXPECT_EQ(lobbyScene->currentTab, LobbyTab_News);
    EXPECT_EQ(Toggle(KLVLS_NewsTab), 1);
    EXPECT_EQ(Toggle(KLVLS_PlayersTab), 0);
    EXPECT_EQ(Toggle(KLVLS_PlayerFilterOnline), 1);
    EXPECT_EQ(Lines(KLVLS_StatusList),
              (std::vector<std::string>{"Welcome to Kolvane Online.", "Lobby Version 21.0"}));
    EXPECT_FLOAT_EQ(lobbyScene->newsPollCountdown, 50.0f);
    EXPECT_NE(lobbyScene->newsRequest, nullptr);
    ASSERT_NE(lobbyScene->gameSurface, nullptr);
    ASSERT_NE(lobbyScene->previewSurface, nullptr);

    // The lobby service shows its boxes, chat and login steps here, and the
    // room keeps its log while the screen is up.
    EXPECT_EQ(lobby.onlineScene, lobbyScene);
    EXPECT_EQ(lobby.chatView, lobbyScene);
    EXPECT_EQ(lobby.loginView, lobbyScene);
    EXPECT_EQ(room.logOn, 1);
    Step(3);
    Save("lobby-scene", "news");
}

}  // namespace

namespace {

// A lobby screen that counts the player-list rebuilds it is asked for.
class CountingLobbyScene : public KLVEntityLobbyScene {
public:
    using KLVEntityLobbyScene::KLVEntityLobbyScene;
    // The base version is not called, so a rebuild shows only in the count. A call made while the
    // base constructor runs would not reach this override, so the count covers what is asked for
    // after construction.
    void RefreshPlayerList() override { ++rebuilds; }
    int rebuilds = 0;
};

// Unlike the fixture above, this one opens the scene in SetUp, so each test starts with a scene
// that is already on the news tab.
class LobbyTabs : public testing::Test, public LobbySceneWorld {
protected:
    void SetUp() override
    {
        // A client of a room reached through the server link, so that the
        // requests go out as messages.
        lobby.mode = ZQLobbyCallback::kClient;
        // The mode and the link are in place before Open(), so the scene is already a client's
        // while it is being built.
        lobby.connected.insert(lobby.serverLink);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use scene
        // without a null check.
        ASSERT_NE(Open(), nullptr);
    }
    // Counts add up over a test. One that wants only the messages of a single step clears
    // lobby.sent before it.
    size_t Sent(uint32_t code) const { return lobby.Of(code).size(); }
};

// Each row enters one tab from another and checks visibility, toggles, timers, flags and requests.
// The shown and hidden lists are samples, so an element in neither list goes unchecked for that
// tab.
TEST_F(LobbyTabs, EachTabShowsItsElementsSetsItsTimersAndAsksForItsLists)
{
    const struct {
        int32_t tab;
        std::vector<int32_t> shown, hidden;
        int32_t toggleOn;  // -1: no tab toggle is on
        size_t chatListRequests, gameListRequests;
    } rows[] = {
        {LobbyTab_News,
         {KLVLS_NewsPanel, KLVLS_NewsList, KLVLS_NewsMsgTxt, KLVLS_NewsClearBtn, KLVLS_StatusList, KLVLS_BackBtn},
         {KLVLS_PlayerList, KLVLS_GamesList, KLVLS_ChatPanel, KLVLS_SpectateFullPanel, KLVLS_SpectateStatusTxt},
         KLVLS_NewsTab, 0, 0},
        {LobbyTab_Players,
         {KLVLS_PlayerList, KLVLS_PlayerDetailNotes, KLVLS_PlayerFilterRank, KLVLS_AdminBtn, KLVLS_GameRoomBtn},
         {KLVLS_NewsPanel, KLVLS_GamesPanel, KLVLS_ChatList, KLVLS_RedNameTxt},
         KLVLS_PlayersTab, 0, 0},
        {LobbyTab_Games,
         // With no game to select, the details show the join panel.
         {KLVLS_GamesList, KLVLS_SpectatePanel, KLVLS_GameChatBtn, KLVLS_GamePowerups, KLVLS_LocalPlayerBtn,
          KLVLS_SpectateJoinPanel},
         {KLVLS_SpectateScoresPanel, KLVLS_GameRedName, KLVLS_ScoreTxtBlue,
          KLVLS_PlayerPanel, KLVLS_ChatPanel},
         KLVLS_GamesTab, 0, 1},
        {LobbyTab_FullView,
         {KLVLS_SpectateFullPanel, KLVLS_SpectateCloseBtn, KLVLS_RedNameTxt, KLVLS_BlueNameTxt},
         {KLVLS_StatusList, KLVLS_BackBtn, KLVLS_GameRoomBtn, KLVLS_LocalPlayerBtn, KLVLS_GamesList,
          KLVLS_SpectateStatusTxt},
         -1, 0, 0},
        {LobbyTab_Chat,
         // With nothing to select, the details show a Join that cannot be used.
         {KLVLS_ChatPanel, KLVLS_ChatListPanel, KLVLS_ChatList, KLVLS_ChatHistoryList, KLVLS_ChatToTxt,
          KLVLS_ChatMsgTxt, KLVLS_ChatSendBtn, KLVLS_ChatCreateBtn, KLVLS_ChatRoomDetailsPanel, KLVLS_ChatJoinBtn},
         {KLVLS_ChatPlayerDetailsPanel, KLVLS_ChatRoomPlayerList, KLVLS_ChatLeaveBtn, KLVLS_NewsPanel},
         KLVLS_ChatTab, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tab);
        // Start from another tab, with every timer and flag the switch resets set.
        scene->SelectTab(row.tab == LobbyTab_Players ? LobbyTab_News : LobbyTab_Players);
        // Cleared after the first switch, so the request counts below hold only what the switch
        // under test sends.
        lobby.sent.clear();
        // These values are planted after the first switch, which would otherwise reset some of
        // them itself. None equals its reset value, so a reset and an untouched field can be told
        // apart.
        scene->playerDetailsTimer = scene->gameDetailsTimer = scene->chatDetailsTimer = 900.0f;
        scene->viewGrowth = 0.7f;
        scene->chatNew = scene->newsNew = 1;
        scene->spectateRefusal = 3;
        scene->SelectTab(row.tab);

        EXPECT_EQ(scene->currentTab, row.tab);
        for (int32_t index : row.shown)
            EXPECT_TRUE(Shown(index)) << kLobbyElementNames[index];
        for (int32_t index : row.hidden)
            EXPECT_FALSE(Shown(index)) << kLobbyElementNames[index];
        // The full view has no toggle of its own. Its -1 matches none of the four, so all of them
        // must read 0.
        for (int32_t toggle : {KLVLS_NewsTab, KLVLS_PlayersTab, KLVLS_GamesTab, KLVLS_ChatTab})
            EXPECT_EQ(Toggle(toggle), toggle == row.toggleOn ? 1 : 0) << kLobbyElementNames[toggle];
        // The player and game timers restart on a switch to any of the five tabs, but the chat
        // timer only on the chat tab: entering the games tab leaves it at 900.
        EXPECT_EQ(scene->playerDetailsTimer, 0.0f);
        EXPECT_EQ(scene->gameDetailsTimer, 0.0f);
        EXPECT_EQ(scene->chatDetailsTimer, row.tab == LobbyTab_Chat ? 0.0f : 900.0f);
        // A tab clears only its own new-entry flag, so entering the news tab leaves chatNew at 1.
        EXPECT_EQ(scene->chatNew, row.tab == LobbyTab_Chat ? 0 : 1);
        EXPECT_EQ(scene->newsNew, row.tab == LobbyTab_News ? 0 : 1);
        EXPECT_EQ(scene->viewGrowth, row.tab == LobbyTab_FullView ? 0.0f : 0.7f);
        // The games tab alone keeps a recorded refusal, here 3. Entering one of the other tabs
        // sets it back to 0.
        EXPECT_EQ(scene->spectateRefusal, row.tab == LobbyTab_Games ? 3 : 0);
        EXPECT_EQ(Sent(LobbyMsg::ChatRoomListRequest), row.chatListRequests);
        EXPECT_EQ(Sent(LobbyMsg::GameListRequest), row.gameListRequests);
    }
}

TEST_F(LobbyTabs, TheChatTabPutsItsChatBackWhereGameChatMovedIt)
{
    // All four elements go to a spot that shares no coordinate with the rows below, so a match can
    // only come from the tab switch.
    for (int32_t index : {KLVLS_ChatHistoryList, KLVLS_ChatToTxt, KLVLS_ChatMsgTxt, KLVLS_ChatSendBtn})
        Element(index)->SetPosition({5, 190});
    scene->SelectTab(LobbyTab_Chat);
    const struct {
        int32_t index;
        ZQPoint at;
    } rows[] = {{KLVLS_ChatHistoryList, {331, 105}},
                {KLVLS_ChatToTxt, {384, 336}},
                {KLVLS_ChatMsgTxt, {384, 350}},
                {KLVLS_ChatSendBtn, {545, 388}}};
    for (const auto& row : rows) {
        ZQPoint at;
        Element(row.index)->GetPosition(&at);
        EXPECT_EQ(at.x, row.at.x) << kLobbyElementNames[row.index];
        EXPECT_EQ(at.y, row.at.y) << kLobbyElementNames[row.index];
    }
}

TEST_F(LobbyTabs, TheGamesTabOnlyKeepsAShownSpectateText)
{
    // A selected game's text stays up on the games tab only while a refusal
    // is recorded; any other tab takes both away.
    Host(Seat("ACE", 11));
    // With refusal 0 the second switch to the games tab hides the text again. With 3 both the text
    // and the number survive it.
    for (int32_t refusal : {0, 3}) {
        SCOPED_TRACE(refusal);
        scene->SelectTab(LobbyTab_Games);
        scene->spectateRefusal = refusal;
        Element(KLVLS_SpectateStatusTxt)->SetVisible(true);
        // The games tab is already current here, so selecting it again must still do the work of a
        // switch and not return early.
        scene->SelectTab(LobbyTab_Games);
        EXPECT_EQ(Shown(KLVLS_SpectateStatusTxt), refusal != 0);
        EXPECT_EQ(scene->spectateRefusal, refusal);
    }
    // The loop ends with refusal 3 and the text showing, so this switch has both to take away.
    scene->SelectTab(LobbyTab_Players);
    EXPECT_FALSE(Shown(KLVLS_SpectateStatusTxt));
    EXPECT_EQ(scene->spectateRefusal, 0);
}

// The countdown starts at 300000 ms, so the age of the last request is 300000 minus what is left.
// With 294999 left it is 5001 ms old and the countdown restarts; with 295000 left it is exactly
// 5000 and nothing changes. The last row is far older, but the tab does not change, so no request
// is made.
TEST_F(LobbyTabs, NewsIsAskedForAgainOnlyWhenTheLastRequestIsOverFiveSecondsOld)
{
    const struct {
        const char* name;
        int32_t from;
        float countdown;
        float after;
    } rows[] = {
        {"5001 ms old", LobbyTab_Players, 300000.0f - 5001.0f, 300000.0f},
        {"5000 ms old", LobbyTab_Players, 300000.0f - 5000.0f, 300000.0f - 5000.0f},
        {"just asked", LobbyTab_Chat, 299000.0f, 299000.0f},
        {"already on the news tab", LobbyTab_News, 50.0f, 50.0f},
    };
    for (const auto& row : rows) {
        scene->SelectTab(row.from);
        // Set after the switch to the starting tab, so that switch cannot alter the value under
        // test.
        scene->newsPollCountdown = row.countdown;
        scene->SelectTab(LobbyTab_News);
        EXPECT_FLOAT_EQ(scene->newsPollCountdown, row.after) << row.name;
    }
}

TEST_F(LobbyTabs, TheFilterTogglesShowTheFilterAndOnlyANewOneRebuildsTheList)
{
    // The scene from SetUp goes first, so the counting scene is the only one left. That one is a
    // local, so it is destroyed before the fixture's world and lobby.
    scene.reset();
    CountingLobbyScene counting(world.Type(KLVEntityLobbyScene::kClassName, KLVEntityLobbyScene::kClassName));
    KLVPlayer* friendly = Seat("FRIENDLY", 7);
    const struct {
        int32_t filter;
        // Both counts are running totals. Choosing Friends twice leaves rebuilds at 1, TopTen
        // raises it to 2 and sends the one request, and going back to Online makes it 3 without
        // another request.
        int rebuilds;
        size_t topRequests;
    } rows[] = {
        {LobbyPlayerFilter_Online, 0, 0},   // in force since construction
        {LobbyPlayerFilter_Friends, 1, 0},
        {LobbyPlayerFilter_Friends, 1, 0},
        {LobbyPlayerFilter_TopTen, 2, 1},
        {LobbyPlayerFilter_Online, 3, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.filter);
        // The selection is planted anew on each pass, because it must be dropped even when the
        // filter stays the same and no rebuild follows.
        counting.selectedPlayerId = friendly->id;
        lobby.selectedPlayer = friendly;
        counting.SetPlayerFilter(row.filter);
        EXPECT_EQ(counting.playerFilter, row.filter);
        EXPECT_EQ(counting.selectedPlayerId, 0u);
        EXPECT_EQ(lobby.selectedPlayer, nullptr);
        EXPECT_EQ(counting.rebuilds, row.rebuilds);
        EXPECT_EQ(Sent(KLVLobbyMsg::kTopPlayersRequest), row.topRequests);
        // The order must follow the filter values, since the position in this array is compared
        // with row.filter.
        const int32_t toggles[] = {KLVLS_PlayerFilterOnline, KLVLS_PlayerFilterFriends, KLVLS_PlayerFilterRank};
        for (int32_t i = 0; i < 3; ++i) {
            // Starting at -1 means a property call that writes nothing fails the check, whichever
            // state is expected.
            int32_t state = -1;
            counting.Element(toggles[i])->GetIntProperty(GuiProp_ToggleState, &state);
            EXPECT_EQ(state, i == row.filter ? 1 : 0) << i;
        }
    }
}

// ---- Lifetime ------------------------------------------------------------------------

TEST_F(LobbyScene, LeavingClearsTheCallbacksViewsOnlyWhileTheyStillNameTheScene)
{
    RecordingOnlineScene next;
    // Only the address of this object matters, so its methods do nothing.
    struct NextViews : KLVChatView, KLVLoginView {
        void ShowChatMessage(uint32_t, const std::string&, const std::string&, int32_t) override {}
        void SelectChatTarget(int32_t, int32_t) override {}
        void AskQuestion(const std::string&, int32_t, int32_t) override {}
        void RebuildChatRooms() override {}
        void ShowMessageBox(const std::string&, int32_t, int32_t, int32_t) override {}
        bool ShowCreatePlayer(std::unique_ptr<ZQLobbyPlayer>) override { return false; }
        bool ShowChangePlayer(const std::vector<SavedLogin>&) override { return false; }
    } nextViews;
    for (bool nextRegisteredFirst : {false, true}) {
        SCOPED_TRACE(nextRegisteredFirst);
        ASSERT_NE(Open(), nullptr);
        if (nextRegisteredFirst) {
            // The successor registers before the old scene is destroyed. A destructor that cleared
            // these pointers without comparing them would cut off the new scene.
            lobby.onlineScene = &next;
            lobby.chatView = &nextViews;
            lobby.loginView = &nextViews;
        }
        scene.reset();
        EXPECT_EQ(lobby.onlineScene, nextRegisteredFirst ? &next : nullptr);
        EXPECT_EQ(lobby.chatView, nextRegisteredFirst ? static_cast<KLVChatView*>(&nextViews) : nullptr);
        EXPECT_EQ(lobby.loginView, nextRegisteredFirst ? static_cast<KLVLoginView*>(&nextViews) : nullptr);
        // The second pass leaves the lobby pointing at locals of this test, which die before the
        // lobby does, so the pointers are cleared by hand.
        lobby.onlineScene = nullptr;
        lobby.chatView = nullptr;
        lobby.loginView = nullptr;
    }
}

TEST_F(LobbyScene, ANewPlayerThatBecameTheLocalPlayerIsLetGoOfBeforeItIsFreed)
{
    ASSERT_NE(Open(), nullptr);
    // The scene takes ownership of the player and keeps it in newPlayer.
    ASSERT_TRUE(scene->ShowCreatePlayer(lobby.CreatePlayer()));
    // The lobby gets a plain pointer to a player the scene owns. Destroying the scene frees that
    // player, so localPlayer would dangle unless it is reset.
    lobby.SetLocalPlayer(scene->newPlayer.get());
    scene.reset();
    EXPECT_EQ(lobby.localPlayer, nullptr);
}

TEST_F(LobbyScene, WithoutACurrentRoomNoRoomLogIsTurnedOn)
{
    // The room is taken away before Open(), since opening is when the log is turned on.
    // Registration with the lobby must not depend on a room.
    lobby.room = nullptr;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(room.logOn, 0);
    EXPECT_EQ(lobby.onlineScene, scene.get());
}

}  // namespace
