// The lobby screen's type, construction, tabs and the lookups every part of
// the scene shares.
#include "online/KLVEntityLobbyScene.h"

#include <algorithm>

#include "app/GameSettings.h"
#include "app/KLVGameRegistry.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQRiffPalette.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/chat/ChatRoom.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQHttpRequest.h"
#include "online/dialogs/ZQEntityChangePlayerScene.h"

#include <cstring>

// Binds the lobby screen's named elements to fixed indices, loads its images and text colours, and
// switches between its tabs. The type fills its element table from the definition once; the scene
// reaches widgets through that table and copes with absent ones. On construction the scene
// registers itself with the lobby callback, and its destructor withdraws those registrations
// before its surfaces go. Selections are held as ids and looked up in the room at each use, so a
// lookup may return null. The names below must keep the order of KLVLobbyElement, because the
// index into one is the index into the other.
const char* const kLobbyElementNames[KLVLS_Count] = {
    "GameRoomBtn", "GameRoomPanel", "GameRoomTxt", "LocalPlayerBtn", "LocalPlayerPanel", "LocalPlayerTxt",
    "NewsTab", "PlayersTab", "GamesTab", "ChatTab", "StatusList", "StatusBall", "BackBtn", "HelpBtn", "OptionsBtn",
    "RefreshBtn",
    "NewsPanel", "NewsList", "NewsToTxt", "NewsSubjectTxt", "NewsMsgTxt", "NewsSendBtn", "NewsRefreshBtn",
    "NewsClearBtn", "NewsNew",
    "PlayerPanel", "PlayerDetailPanel", "PlayerList", "PlayerDetailName", "PlayerDetailRank", "PlayerDetailWins",
    "PlayerDetailLosses", "PlayerDetailQuits", "PlayerDetailStatus", "PlayerDetailNotes", "PlayerFilterOnline",
    "PlayerFilterFriends", "PlayerFilterRank", "FindPlayerBtn", "PlayerChatBtn", "PlayerGameBtn", "PlayerMuteBtn",
    "PlayerFriendBtn", "AdminToggleBtn", "AdminBtn",
    "GamesPanel", "GamesList", "GameStatus", "GameConnection", "GameSpectators", "GamePowerupFreq", "GamePowerups",
    "SpectatePanel", "SpectateJoinPanel", "SpectateScoresPanel", "SpectateStatusTxt", "HostBtn", "FindOpponentBtn",
    "JoinBtn", "FullBtn", "GameChatBtn", "GameRedName", "GameBlueName", "ScoreTxtRed", "ScoreTxtBlue",
    "BoardsWonTxtRed", "BoardsWonTxtBlue",
    "SpectateFullPanel", "SpectateCloseBtn", "RedNameTxt", "BlueNameTxt",
    "ChatPanel", "ChatListPanel", "ChatRoomDetailsPanel", "ChatPlayerDetailsPanel", "ChatHistoryList", "ChatList",
    "ChatRoomPlayerList", "ChatToTxt", "ChatMsgTxt", "ChatSendBtn", "ChatJoinBtn", "ChatLeaveBtn", "ChatCreateBtn",
    "ChatNew"};

// ---- Type --------------------------------------------------------------------------

namespace {

// The colours a lobby shows without a palette file: white, grey, yellow.
LobbyTextColours DefaultTextColours()
{
    // The first three entries are set and the rest stay black, so CountTextColours reaches the
    // same count of 3 when no palette replaces them.
    LobbyTextColours colours;
    colours.entries.fill(ZQColour{0, 0, 0, 0});
    colours.entries[0] = ZQColour::FromRGBA(255, 255, 255);
    colours.entries[1] = ZQColour::FromRGBA(196, 196, 196);
    colours.entries[2] = ZQColour::FromRGBA(255, 255, 0);
    colours.count = 3;
    return colours;
}

// The leading entries that are not black, made opaque.
void CountTextColours(LobbyTextColours& colours)
{
    // Black ends the table, whatever its alpha. With white, grey, black, red the count is 2: red
    // is not counted and keeps the alpha it had.
    int32_t count = 0;
    for (ZQColour& entry : colours.entries) {
        if (entry.red == 0 && entry.green == 0 && entry.blue == 0)
            break;
        entry.alpha = 255;
        ++count;
    }
    colours.count = count;
}

} // namespace

// The default colours are in place before any file is read. Without a definition the elements and
// tabs stay null, which the scene's lookups accept.
KLVEntityLobbySceneType::KLVEntityLobbySceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition), colours(DefaultTextColours())
{
    if (!definition)
        return;
    for (int32_t i = 0; i < KLVLS_Count; ++i)
        elements[size_t(i)] = ReadScenePlacement(kLobbyElementNames[i], *definition, placements);
    // The position in this array is the tab number, so the two null slots keep ChatTab at index 4.
    // SelectTab skips them through HasElement.
    tabs = {elements[KLVLS_NewsTab], elements[KLVLS_PlayersTab], elements[KLVLS_GamesTab], nullptr,
            elements[KLVLS_ChatTab], nullptr};
}

// The call names its class because a destructor does not dispatch to further derived overrides. It
// has to happen here: once this destructor ends, the base can no longer reach this class's release
// code.
KLVEntityLobbySceneType::~KLVEntityLobbySceneType() { KLVEntityLobbySceneType::FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityLobbySceneType::CreateInstance()
{
    return std::make_unique<KLVEntityLobbyScene>(this);
}

bool KLVEntityLobbySceneType::IsA(uint32_t code) const
{
    // Answers to the scene's own code and, through the base, to the more general kinds, so a check
    // for a plain 2D scene still succeeds.
    return code == KLVEntityLobbyScene::kCode || ZQEntity2DSceneType::IsA(code);
}

bool KLVEntityLobbySceneType::LoadResources(bool force)
{
    // Held for the whole load, including the call to FreeResources below, which takes the same
    // lock again. The lock must therefore allow one thread to enter twice.
    const auto guard = LockResources();
    // A forced load drops the current images first; otherwise the loaded check below would return
    // and keep the old ones.
    if (force)
        FreeResources();
    if (IsLoaded())
        return true;
    if (ZQAssetCache* cache = ZQAssetCache::GetSingleton()) {
        const std::string folder = kImageFolder;
        // Just the empty slots are opened, so a slot that already holds an entry does not take a
        // second one that nobody would release.
        for (int32_t i = 0; i < KLVLI_Count; ++i)
            if (!images[size_t(i)])
                images[size_t(i)] = cache->OpenImage(folder + kImageFiles[i], 0);
        if (!staticImages)
            staticImages = cache->OpenImageList(kStaticImages, 0);
        if (!powerupImages)
            powerupImages = cache->OpenImageList(kPowerupImages, 0);
    }
    // The palette is optional: if the file system or the file is absent, the colours already in
    // the table stay. The array size is passed as the limit, so a longer palette cannot write past
    // entry 255.
    if (ZQFile* file = CurrentFileSystem ? CurrentFileSystem->OpenFile(kColourFile, ZQFileOpen::Read | ZQFileOpen::Binary)
                                         : nullptr) {
        ReadRiffPalette(file, colours.entries.data(), int32_t(colours.entries.size()));
        CurrentFileSystem->CloseFile(file);
    }
    // Runs with or without a palette file, since the count and the opaque alpha must match
    // whatever the entries now hold.
    CountTextColours(colours);
    return ZQEntity2DSceneType::LoadResources(force);
}

bool KLVEntityLobbySceneType::FreeResources()
{
    const auto guard = LockResources();
    if (IsLoaded())
        ReleaseLobbyImages();
    return ZQEntity2DSceneType::FreeResources();
}

void KLVEntityLobbySceneType::ReleaseLobbyImages()
{
    // Slots are set to null even when the cache is gone, so a second call releases nothing twice
    // and a later load sees them as empty.
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    for (ZQImageEntry*& image : images) {
        if (cache && image)
            cache->ReleaseImage(image);
        image = nullptr;
    }
    // The loop goes over the addresses of the two members, so that the members themselves are
    // cleared and not copies of them.
    for (ZQImageListEntry** list : {&staticImages, &powerupImages}) {
        if (cache && *list)
            cache->ReleaseImageList(*list);
        *list = nullptr;
    }
}

void KLVEntityLobbySceneType::ReadTextColours(const uint8_t* data, size_t size, LobbyTextColours& colours)
{
    // ZQBuffer takes a signed 32-bit size, so anything larger is refused before the cast could
    // turn it negative. The caller's colours are then left as they were.
    if (!data || size > size_t(INT32_MAX))
        return;
    // The bytes are wrapped in a memory buffer because ReadRiffPalette reads from a file object;
    // LoadResources passes it a real file. Zero bytes skip the copy but still go through the
    // reader and the count.
    ZQBuffer file;
    file.Allocate(int32_t(size), 0);
    if (size)
        std::memcpy(file.GetData(), data, size);
    ReadRiffPalette(&file, colours.entries.data(), int32_t(colours.entries.size()));
    CountTextColours(colours);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityLobbyScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityLobbySceneType>(&definition);
}

// ---- Scene -------------------------------------------------------------------------

namespace {

// Accepts null, so callers can pass the result of Element directly for a toggle the definition
// does not place.
void SetToggle(ZQEntity2DGUIElement* toggle, bool on)
{
    if (toggle)
        toggle->SetIntProperty(GuiProp_ToggleState, on ? 1 : 0);
}

} // namespace

KLVEntityLobbyScene::KLVEntityLobbyScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    // The same object is registered under three interfaces, and the destructor has to clear each
    // of them. Without a lobby callback the scene is still built, just unregistered.
    if (KLVLobbyCallback* lobby = Lobby()) {
        lobby->onlineScene = this;
        lobby->chatView = this;
        lobby->loginView = this;
        // The room log is written while the lobby screen is up, until F9.
        if (lobby->room)
            lobby->room->logOn = 1;
    }
    // Early, so that a filter is in force before the player list exists.
    SetPlayerFilter(LobbyPlayerFilter_Online);
    newsRequest = std::make_unique<ZQHttpRequest>();
    newsPollCountdown = kFirstNewsPollMs;
    // One surface has the size of the whole 640 by 480 screen. The other matches the starting
    // viewRect: 633 - 328 = 305 wide and 316 - 100 = 216 high.
    gameSurface = ZQBackScreen2D::Make(ZQScreen2D::GetSingleton(), 640, 480);
    previewSurface = ZQBackScreen2D::Make(ZQScreen2D::GetSingleton(), 305, 216);
    if (ZQEntity2DGUIElement* status = Element(KLVLS_StatusList)) {
        // The line limit is set before the first lines are added.
        status->SetIntProperty(GuiProp_ListMaxItems, kStatusLines);
        status->SetIntProperty(GuiProp_ListScrollOnly, 1);
        status->SetStringProperty(GuiProp_ListAddItem, "Welcome to Kolvane Online.");
        status->SetStringProperty(GuiProp_ListAddItem, "Lobby Version " + std::to_string(kLobbyVersionMajor) + "." +
                                                           std::to_string(kLobbyVersionMinor));
    }
    if (ZQEntity2DGUIElement* chat = Element(KLVLS_ChatHistoryList)) {
        chat->SetIntProperty(GuiProp_ListMaxItems, kChatLines);
        chat->SetIntProperty(GuiProp_ListScrollOnly, 1);
    }
    if (ZQEntity2DGUIElement* news = Element(KLVLS_NewsList))
        news->SetIntProperty(GuiProp_ListScrollOnly, 1);
    TintNames();
    // The two marks stand in no row of kTabVisibility, so SelectTab would leave them as placed;
    // they have to be hidden here.
    ShowElement(KLVLS_NewsNew, false);
    ShowElement(KLVLS_ChatNew, false);
    // Comes before the tab is selected, because SelectTab shows the news list.
    LoadGlobalNews();
    // currentTab already starts as the news tab, so this counts as no change and sends no news
    // request. It still applies the visibility table, shows the list and resets the compose
    // fields.
    SelectTab(LobbyTab_News);
    SetPlayerFilter(LobbyPlayerFilter_Online);
}

KLVEntityLobbyScene::~KLVEntityLobbyScene()
{
    // Spectating first: it unsubscribes and gives the game its screen back
    // before the surfaces go.
    StopSpectating();
    GameSettings::Get().Save();
    // Must stay ahead of ClearNews, or there would be nothing left to save.
    SaveGlobalNews();
    newsRequest.reset();
    ClearNews();
    ClearChatTargets();
    if (KLVLobbyCallback* lobby = Lobby()) {
        // The next scene may have registered itself already.
        if (lobby->onlineScene == this)
            lobby->onlineScene = nullptr;
        if (lobby->chatView == this)
            lobby->chatView = nullptr;
        if (lobby->loginView == this)
            lobby->loginView = nullptr;
        // The new player dies with the scene: the callback must not keep it.
        if (newPlayer && lobby->localPlayer == newPlayer.get())
            lobby->SetLocalPlayer(nullptr);
    }
    previewSurface.reset();
    gameSurface.reset();
}

void KLVEntityLobbyScene::TintNames()
{
    const ZQColour red = ZQColour::FromRGBA(255, 96, 80), blue = ZQColour::FromRGBA(110, 160, 255);
    // The first entry spells out std::pair because the list's element type is deduced from it; the
    // braced entries after it are then converted to that type.
    for (const auto& [index, colour] : {std::pair{KLVLS_GameRedName, red}, {KLVLS_RedNameTxt, red},
                                        {KLVLS_GameBlueName, blue}, {KLVLS_BlueNameTxt, blue}})
        if (ZQEntity2DGUIElement* text = Element(index)) {
            text->SetIntProperty(GuiProp_ColourAlpha, colour.alpha);
            text->SetIntProperty(GuiProp_ColourRed, colour.red);
            text->SetIntProperty(GuiProp_ColourGreen, colour.green);
            text->SetIntProperty(GuiProp_ColourBlue, colour.blue);
        }
}

ZQEntityDialogBox* KLVEntityLobbyScene::ShowDialog(int32_t id, std::unique_ptr<ZQEntityDialogBox> dialog,
                                                   DialogClosedCallback callback, ZQEntity2DScene* callbackScene,
                                                   bool modal)
{
    // The sound belongs to the dialog id, so a join question rings whichever code opens it through
    // this override.
    if (id == LobbyDialog_JoinQuestion)
        PlayLobbySound(KLVSound_NewMessage);
    return ZQEntity2DScene::ShowDialog(id, std::move(dialog), std::move(callback), callbackScene, modal);
}

namespace {

// Which elements each tab shows; the rest of the table below hides them.
struct TabVisibility {
    // The function gets the new tab and its answer applies to the whole group. A plain function
    // pointer is enough because the lambdas in the table capture nothing.
    std::vector<int32_t> elements;
    bool (*shown)(int32_t tab);
};

// SelectTab applies the rows in order, so an element should stand in one row; with two, the later
// would win. Elements in no row, such as StatusBall or SpectateStatusTxt, keep their state unless
// other code changes it. Rows that return false hide their elements at every selection, even of
// the tab already open.
const TabVisibility kTabVisibility[] = {
    {{KLVLS_NewsPanel, KLVLS_NewsList, KLVLS_NewsToTxt, KLVLS_NewsSubjectTxt, KLVLS_NewsMsgTxt, KLVLS_NewsSendBtn,
      KLVLS_NewsRefreshBtn, KLVLS_NewsClearBtn},
     [](int32_t tab) { return tab == LobbyTab_News; }},
    {{KLVLS_PlayerList, KLVLS_PlayerPanel, KLVLS_PlayerDetailPanel, KLVLS_PlayerDetailName, KLVLS_PlayerDetailRank,
      KLVLS_PlayerDetailWins, KLVLS_PlayerDetailLosses, KLVLS_PlayerDetailQuits, KLVLS_PlayerDetailStatus,
      KLVLS_PlayerDetailNotes, KLVLS_PlayerFilterOnline, KLVLS_PlayerFilterFriends, KLVLS_PlayerFilterRank,
      KLVLS_FindPlayerBtn, KLVLS_PlayerChatBtn, KLVLS_PlayerGameBtn, KLVLS_PlayerFriendBtn, KLVLS_PlayerMuteBtn,
      KLVLS_AdminToggleBtn, KLVLS_AdminBtn},
     [](int32_t tab) { return tab == LobbyTab_Players; }},
    {{KLVLS_GamesList, KLVLS_GameStatus, KLVLS_GameConnection, KLVLS_GameSpectators, KLVLS_GamePowerupFreq,
      KLVLS_GamePowerups, KLVLS_GamesPanel, KLVLS_SpectatePanel, KLVLS_HostBtn, KLVLS_FindOpponentBtn, KLVLS_JoinBtn,
      KLVLS_FullBtn, KLVLS_GameChatBtn},
     [](int32_t tab) { return tab == LobbyTab_Games; }},
    // The details of a selected game show them (Think).
    {{KLVLS_SpectateJoinPanel, KLVLS_SpectateScoresPanel, KLVLS_ScoreTxtRed, KLVLS_ScoreTxtBlue,
      KLVLS_BoardsWonTxtRed, KLVLS_BoardsWonTxtBlue, KLVLS_GameRedName, KLVLS_GameBlueName},
     [](int32_t) { return false; }},
    {{KLVLS_SpectateFullPanel, KLVLS_SpectateCloseBtn, KLVLS_RedNameTxt, KLVLS_BlueNameTxt},
     [](int32_t tab) { return tab == LobbyTab_FullView; }},
    {{KLVLS_StatusList, KLVLS_BackBtn, KLVLS_GameRoomBtn, KLVLS_LocalPlayerBtn},
     [](int32_t tab) { return tab != LobbyTab_FullView; }},
    {{KLVLS_ChatPanel, KLVLS_ChatListPanel, KLVLS_ChatList, KLVLS_ChatHistoryList, KLVLS_ChatToTxt,
      KLVLS_ChatMsgTxt, KLVLS_ChatSendBtn, KLVLS_ChatCreateBtn},
     [](int32_t tab) { return tab == LobbyTab_Chat; }},
    // The chat selection shows them (lists and chat).
    {{KLVLS_ChatRoomDetailsPanel, KLVLS_ChatPlayerDetailsPanel, KLVLS_ChatRoomPlayerList, KLVLS_ChatJoinBtn,
      KLVLS_ChatLeaveBtn},
     [](int32_t) { return false; }},
};

// Where the chat tab lays its chat out; game chat moves these.
const std::pair<int32_t, ZQPoint> kChatTabLayout[] = {{KLVLS_ChatHistoryList, {331, 105}},
                                                      {KLVLS_ChatToTxt, {384, 336}},
                                                      {KLVLS_ChatMsgTxt, {384, 350}},
                                                      {KLVLS_ChatSendBtn, {545, 388}}};

} // namespace

void KLVEntityLobbyScene::ShowElement(int32_t index, bool show) const
{
    if (ZQEntity2DGUIElement* element = Element(index))
        element->SetVisible(show);
}

// Also works as a refresh: selecting the open tab again repeats the visibility, list and chat room
// steps. The steps that compare with oldTab, the news request and the growth of the full view, run
// on a real change.
void KLVEntityLobbyScene::SelectTab(int32_t tab)
{
    const int32_t oldTab = currentTab;
    currentTab = tab;
    const auto& tabs = LobbyType()->tabs;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (HasElement(tabs[i]))
            SetToggle(tabs[i]->element.get(), int32_t(i) == tab);

    // Goes through the whole table before the lists are refreshed, so later steps may show again
    // what a row has just hidden.
    for (const TabVisibility& row : kTabVisibility)
        for (int32_t index : row.elements)
            ShowElement(index, row.shown(tab));
    // The refusal text is in no table row, so it is hidden here. Leaving for the full view clears
    // it too, since that is a different tab.
    if (tab != LobbyTab_Games) {
        ShowElement(KLVLS_SpectateStatusTxt, false);
        spectateRefusal = 0;
    }
    // Game chat moves these widgets elsewhere, so their places are restored on each selection of
    // the chat tab.
    if (tab == LobbyTab_Chat)
        for (const auto& [index, at] : kChatTabLayout)
            if (ZQEntity2DGUIElement* element = Element(index))
                element->SetPosition(at);

    if (tab == LobbyTab_News) {
        newsNew = 0;
        // The difference is the time since the countdown was last full. At 297000 left, 3000 ms
        // have passed and no request is made; at 290000 it is 10000 ms, above the 5000 ms gap, so
        // news is requested and the countdown starts over.
        if (tab != oldTab && kNewsPollMs - newsPollCountdown > kNewsRefreshGapMs) {
            RequestGlobalNews();
            newsPollCountdown = kNewsPollMs;
        }
        ShowNewsList();
        ResetNewsCompose();
    }
    if (tab == LobbyTab_Players)
        RefreshPlayerList();
    playerDetailsTimer = 0.0f;

    KLVLobbyCallback* lobby = Lobby();
    // The full view falls to the default case, so opening it from the games tab leaves the game
    // chat room as it was.
    switch (tab) {
    case LobbyTab_Chat:
        chatNew = 0;
        // The list is first built from the rooms already known, then the service is asked for a
        // new one. RebuildChatRooms refreshes it while this tab is up.
        RefreshChatRoomList();
        if (lobby)
            lobby->RequestChatRoomList();
        chatDetailsTimer = 0.0f;
        JoinGameChatRoom(false);
        break;
    case LobbyTab_Games:
        RefreshGameList();
        JoinGameChatRoom(gameChatMode != 0);
        if (ZQLobby* room = Room(); room && lobby) {
            // The request carries the ids of the games the room already holds. With no games the
            // list is empty and the request is still made.
            std::vector<int32_t> known;
            for (const auto& game : room->games)
                known.push_back(game->gameId);
            lobby->RequestGameList(known);
        }
        break;
    case LobbyTab_News:
    case LobbyTab_Players: JoinGameChatRoom(false); break;
    default: break;
    }
    // Reset on entering only, so selecting the full view while it is open does not start its
    // growth again.
    if (tab == LobbyTab_FullView && tab != oldTab)
        viewGrowth = 0.0f;
    gameDetailsTimer = 0.0f;
    // The games tab and the full view share one spectating session, so moving between them must
    // not end it.
    if (tab != LobbyTab_Games && tab != LobbyTab_FullView)
        StopSpectating();
    MarkDirty(kWholeScreen);
}

void KLVEntityLobbyScene::SetPlayerFilter(int32_t filter)
{
    // The selection is dropped even when the filter stays the same, in the scene and in the lobby
    // callback alike, so that the two do not disagree.
    selectedPlayerId = 0;
    if (KLVLobbyCallback* lobby = Lobby())
        lobby->selectedPlayer = nullptr;
    // Position i is compared with the filter value, so this order has to follow the values of the
    // LobbyPlayerFilter constants.
    const int32_t toggles[] = {KLVLS_PlayerFilterOnline, KLVLS_PlayerFilterFriends, KLVLS_PlayerFilterRank};
    for (int32_t i = 0; i < 3; ++i)
        SetToggle(Element(toggles[i]), i == filter);
    // The constructor's calls end here, because playerFilter starts as the online filter: they set
    // the toggles without refreshing the list.
    if (filter == playerFilter)
        return;
    playerFilter = filter;
    RefreshPlayerList();
    // The list is refreshed first with what is known, then the top players are requested from the
    // service.
    if (filter == LobbyPlayerFilter_TopTen)
        if (KLVLobbyCallback* lobby = Lobby())
            lobby->RequestTopPlayers();
}

// ---- Lookups -----------------------------------------------------------------------

ZQEntity2DGUIElement* KLVEntityLobbyScene::Element(int32_t index) const
{
    // The range check has to come before Placement, which indexes the table unchecked. KLVLS_Count
    // itself is out of range.
    if (index < 0 || index >= KLVLS_Count)
        return nullptr;
    ScenePlacement* placement = Placement(index);
    return HasElement(placement) ? placement->element.get() : nullptr;
}

KLVLobbyCallback* KLVEntityLobbyScene::Lobby() const { return KLVLobbyCallback::GetSingleton(); }

ZQLobby* KLVEntityLobbyScene::Room() const
{
    KLVLobbyCallback* lobby = Lobby();
    return lobby ? lobby->room : nullptr;
}

ZQLobbyPlayer* KLVEntityLobbyScene::LocalPlayer() const
{
    KLVLobbyCallback* lobby = Lobby();
    return lobby ? lobby->localPlayer : nullptr;
}

bool KLVEntityLobbyScene::HostsRoom() const
{
    KLVLobbyCallback* lobby = Lobby();
    // With no lobby callback the answer is false, so a true result also means that Lobby() was not
    // null.
    return lobby && lobby->mode == ZQLobbyCallback::kServer;
}

bool KLVEntityLobbyScene::RoomDown() const
{
    KLVLobbyCallback* lobby = Lobby();
    // No lobby, no room, or hosting the room all count as not down: there is no link to a host
    // that could have failed.
    if (!lobby || !Room() || HostsRoom())
        return false;
    // Either cause is enough. A missing local player counts as not online, so it also reports the
    // room as down.
    return !lobby->IsClientConnected(lobby->serverLink) || !LocalPlayerOnline();
}

KLVGameInstance* KLVEntityLobbyScene::SelectedGame() const
{
    ZQLobby* room = Room();
    // Game id 0 is valid and -1 means none, unlike player ids, where 0 means none. The cast gives
    // null for a game of another class, so callers test a single pointer for every failure.
    return room && selectedGameId >= 0 ? dynamic_cast<KLVGameInstance*>(room->FindGame(selectedGameId)) : nullptr;
}

ZQLobbyPlayer* KLVEntityLobbyScene::SelectedPlayer() const
{
    ZQLobby* room = Room();
    return room && selectedPlayerId != 0 ? room->FindPlayer(selectedPlayerId) : nullptr;
}

ChatRoom* KLVEntityLobbyScene::FindChatRoom(int32_t id) const
{
    ZQLobby* room = Room();
    if (!room)
        return nullptr;
    // The returned pointer belongs to the room, which may delete the record later. Keep the id and
    // look it up again instead of storing the pointer.
    for (const auto& chat : room->chatRooms)
        if (chat->id == id)
            return chat.get();
    return nullptr;
}

ZQLobbyPlayer* KLVEntityLobbyScene::TargetPlayer(const ChatTarget& target) const
{
    ZQLobby* room = Room();
    // Target ids are signed but player ids are not. Without the range test, -1 would be looked up
    // as player 4294967295.
    return room && target.kind == ChatTarget::kPlayer && target.id >= 0 ? room->FindPlayer(uint32_t(target.id))
                                                                         : nullptr;
}

ChatRoom* KLVEntityLobbyScene::TargetRoom(const ChatTarget& target) const
{
    // The kind is tested first because a player and a chat room may carry the same number.
    return target.kind == ChatTarget::kChatRoom ? FindChatRoom(target.id) : nullptr;
}

ZQLobbyGame* KLVEntityLobbyScene::OnlineGame() const { return SelectedGame(); }

void KLVEntityLobbyScene::ForgetGame()
{
    // Cleared before the tab changes, so that the refreshes SelectTab runs no longer find a
    // selected game.
    selectedGameId = -1;
    // The full view shows only the selected game: without one, the games tab.
    if (currentTab == LobbyTab_FullView)
        SelectTab(LobbyTab_Games);
}

bool KLVEntityLobbyScene::Spectating() const
{
    // The comparison relies on the order of the spectate states: those from Connecting onwards
    // count as watching. The view flag must be on as well.
    return spectateViewOn && spectateState >= LobbySpectate_Connecting;
}

bool KLVEntityLobbyScene::LocalPlayerOnline() const
{
    ZQLobbyPlayer* player = LocalPlayer();
    return player && (player->status & ZQLobbyPlayer::kOnline) != 0;
}

void KLVEntityLobbyScene::PlayLobbySound(int32_t soundKey)
{
    // A burst of messages rings once, as in the in-game chat.
    if (soundKey == KLVSound_NewMessage) {
        const ZQGame* owner = ZQGame::GetSingleton();
        const uint32_t now = owner ? owner->gameTime : 0;
        // A message 200 ms after the last sound is silent, one 260 ms after it rings. The starting
        // time is negative, so the first message rings; that test must come first, as a negative
        // float has no defined conversion to unsigned.
        if (lastMessageSoundTime >= 0.0f && now - uint32_t(lastMessageSoundTime) < kMessageSoundGapMs)
            return;
        // Set just when the sound plays. A silenced message does not extend the gap, so a steady
        // stream still rings now and then.
        lastMessageSoundTime = float(now);
    }
    PlaySoundEffect(GameSound(soundKey), 320.0f, 1.0f, 1.0f, false);
}

void KLVEntityLobbyScene::MarkDirty(const ZQRect& rect) { InvalidateScreenRect(rect, true); }

// ---- What the lobby service shows ----------------------------------------------------

void KLVEntityLobbyScene::AskQuestion(const std::string& text, int32_t dialogId, int32_t timeoutMs)
{
    ShowLobbyMessage(text, dialogId, KLVLoginView::kYesNoButtons, timeoutMs);
}

void KLVEntityLobbyScene::RebuildChatRooms()
{
    // On other tabs nothing is needed, since SelectTab refreshes the chat room list when the chat
    // tab is opened.
    if (currentTab == LobbyTab_Chat)
        RefreshChatRoomList();
}

void KLVEntityLobbyScene::ShowMessageBox(const std::string& text, int32_t dialogId, int32_t buttons,
                                         int32_t timeoutMs)
{
    ShowLobbyMessage(text, dialogId, uint32_t(buttons), timeoutMs);
}

bool KLVEntityLobbyScene::ShowCreatePlayer(std::unique_ptr<ZQLobbyPlayer> player)
{
    if (!player)
        return false;
    auto box = CreateCentredDialog(kCreatePlayerBox);
    auto* inner = box ? dynamic_cast<ZQEntityCreatePlayerScene*>(box->GetScene()) : nullptr;
    // On failure the player passed in is destroyed with the parameter, and newPlayer and the local
    // player stay as they were. The checks must therefore stay ahead of the assignment below.
    if (!inner || !inner->GetType()->IsA(ZQKindCreatePlayer)) {
        LogMessage("The create-player dialog \"%s\" is missing.", kCreatePlayerBox);
        return false;
    }
    // The local player may still name the last new record.
    if (KLVLobbyCallback* lobby = Lobby(); lobby && newPlayer && lobby->localPlayer == newPlayer.get())
        lobby->SetLocalPlayer(nullptr);
    // This frees the previous record, which is why the local player was detached from it just
    // before.
    newPlayer = std::move(player);
    // The dialog gets a plain pointer while the scene keeps ownership. It has to be set before
    // ShowPlayerData, and all use of inner has to precede the move of box into ShowDialog.
    inner->player = newPlayer.get();
    inner->editing = 0;
    inner->ShowPlayerData();
    ShowDialog(LobbyDialog_CreatePlayer, std::move(box), DefaultDialogClosedCallback, this, true);
    return true;
}

bool KLVEntityLobbyScene::ShowChangePlayer(const std::vector<SavedLogin>& logins)
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    // The type is looked up before anything is created, so a missing dialog is logged and reported
    // as false.
    if (!manager || !manager->FindType("ZQDialogScene", kChangePlayerBox)) {
        LogMessage("The change-player dialog \"%s\" is not in the pack.", kChangePlayerBox);
        return false;
    }
    auto box = CreateCentredDialog(kChangePlayerBox);
    if (!box)
        return false;
    auto* frame = dynamic_cast<ZQEntityDialogScene*>(box.get());
    ZQEntity2DScene* inner = frame ? frame->GetScene() : nullptr;
    // The kind code and the cast must both agree before the logins are filled in. With another
    // inner scene the box is shown without them and the result is still true.
    if (auto* change = inner && inner->GetType() && inner->GetType()->IsA(ZQKindChangePlayer)
                           ? dynamic_cast<ZQEntityChangePlayerScene*>(inner)
                           : nullptr) {
        // The dialog keeps its own copies and wipes them when it goes.
        change->ClearPlayers();
        for (const SavedLogin& entry : logins)
            change->AddPlayer(entry);
    }
    ShowDialog(LobbyDialog_ChangePlayer, std::move(box), DefaultDialogClosedCallback, this, true);
    return true;
}
