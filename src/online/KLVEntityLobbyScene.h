#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scenes/KLVOnlineScene.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQRect.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "lobby/chat/KLVChatView.h"
#include "lobby/login/KLVLoginView.h"
#include "lobby/news/NewsItem.h"
#include "online/LobbySceneTypes.h"

class KLVGameInstance;
class KLVLobbyCallback;
class ZQBackScreen2D;
class ZQEntity2DGUIElement;
class ZQHttpRequest;
class ZQLobby;
class ZQLobbyGame;
class ZQLobbyPlayer;
class ZQScreen2D;
struct ChatRoom;
struct ZQImageEntry;
struct ZQImageListEntry;

// Placements of "KLVLobbyScene", in the order the type reads them.
enum KLVLobbyElement : int32_t {
    // Header, on every tab.
    KLVLS_GameRoomBtn,
    KLVLS_GameRoomPanel,
    KLVLS_GameRoomTxt,
    KLVLS_LocalPlayerBtn,
    KLVLS_LocalPlayerPanel,
    KLVLS_LocalPlayerTxt,
    KLVLS_NewsTab,
    KLVLS_PlayersTab,
    KLVLS_GamesTab,
    KLVLS_ChatTab,
    KLVLS_StatusList,
    KLVLS_StatusBall,
    KLVLS_BackBtn,
    KLVLS_HelpBtn,
    KLVLS_OptionsBtn,
    KLVLS_RefreshBtn,
    // News.
    KLVLS_NewsPanel,
    KLVLS_NewsList,
    KLVLS_NewsToTxt,
    KLVLS_NewsSubjectTxt,
    KLVLS_NewsMsgTxt,
    KLVLS_NewsSendBtn,
    KLVLS_NewsRefreshBtn,
    KLVLS_NewsClearBtn,
    KLVLS_NewsNew,
    // Players.
    KLVLS_PlayerPanel,
    KLVLS_PlayerDetailPanel,
    KLVLS_PlayerList,
    KLVLS_PlayerDetailName,
    KLVLS_PlayerDetailRank,
    KLVLS_PlayerDetailWins,
    KLVLS_PlayerDetailLosses,
    KLVLS_PlayerDetailQuits,
    KLVLS_PlayerDetailStatus,
    KLVLS_PlayerDetailNotes,
    KLVLS_PlayerFilterOnline,
    KLVLS_PlayerFilterFriends,
    KLVLS_PlayerFilterRank,
    KLVLS_FindPlayerBtn,
    KLVLS_PlayerChatBtn,
    KLVLS_PlayerGameBtn,
    KLVLS_PlayerMuteBtn,
    KLVLS_PlayerFriendBtn,
    KLVLS_AdminToggleBtn,
    KLVLS_AdminBtn,
    // Games.
    KLVLS_GamesPanel,
    KLVLS_GamesList,
    KLVLS_GameStatus,
    KLVLS_GameConnection,
    KLVLS_GameSpectators,
    KLVLS_GamePowerupFreq,
    KLVLS_GamePowerups,
    KLVLS_SpectatePanel,
    KLVLS_SpectateJoinPanel,
    KLVLS_SpectateScoresPanel,
    KLVLS_SpectateStatusTxt,
    KLVLS_HostBtn,
    KLVLS_FindOpponentBtn,
    KLVLS_JoinBtn,
    KLVLS_FullBtn,
    KLVLS_GameChatBtn,
    KLVLS_GameRedName,
    KLVLS_GameBlueName,
    KLVLS_ScoreTxtRed,
    KLVLS_ScoreTxtBlue,
    KLVLS_BoardsWonTxtRed,
    KLVLS_BoardsWonTxtBlue,
    // Full-screen view.
    KLVLS_SpectateFullPanel,
    KLVLS_SpectateCloseBtn,
    KLVLS_RedNameTxt,
    KLVLS_BlueNameTxt,
    // Chat.
    KLVLS_ChatPanel,
    KLVLS_ChatListPanel,
    KLVLS_ChatRoomDetailsPanel,
    KLVLS_ChatPlayerDetailsPanel,
    KLVLS_ChatHistoryList,
    KLVLS_ChatList,
    KLVLS_ChatRoomPlayerList,
    KLVLS_ChatToTxt,
    KLVLS_ChatMsgTxt,
    KLVLS_ChatSendBtn,
    KLVLS_ChatJoinBtn,
    KLVLS_ChatLeaveBtn,
    KLVLS_ChatCreateBtn,
    KLVLS_ChatNew,
    KLVLS_Count
};
static_assert(KLVLS_Count == 85);

// The element names, in KLVLobbyElement order.
extern const char* const kLobbyElementNames[KLVLS_Count];

// Images under "Resources\Images\GUI\Lobby\".
enum KLVLobbyImage : int32_t {
    KLVLI_ArenaNotAvailable,
    KLVLI_Admin,
    KLVLI_Friend,
    KLVLI_Mute,
    KLVLI_Unmute,
    KLVLI_DisconnectedIcon,
    KLVLI_ConnectedIcon,
    KLVLI_ChatRoomIcon,
    KLVLI_DeleteNewsBtn,
    KLVLI_Count
};

// The chat colours: entry 0 private chat and most lines, 1 system lines,
// 2 administrators, 3 and up the members of a chat room.
struct LobbyTextColours {
    std::array<ZQColour, 256> entries{};
    int32_t count = 0;
};

class KLVEntityLobbySceneType : public ZQEntity2DSceneType {
public:
    static constexpr const char* kImageFolder = "Resources\\Images\\GUI\\Lobby\\";
    static constexpr const char* kStaticImages = "Resources\\Images\\GUI\\Lobby\\Static.img";
    static constexpr const char* kPowerupImages = "Resources\\Images\\GUI\\Lobby\\Powerups16x16.img";
    static constexpr const char* kColourFile = "resources\\TextColor.pal";
    static constexpr const char* kImageFiles[KLVLI_Count] = {
        "ArenaNotAvailable_A.bmp", "Admin16x16.bmp",         "Friend16x16.bmp",
        "Mute16x16.bmp",           "Unmute16x16.bmp",        "DisconnectedIcon.bmp",
        "ConnectedIcon.bmp",       "ChatRoomIcon.bmp",       "DeleteNewsBtn.bmp"};

    explicit KLVEntityLobbySceneType(ZQDefinitionText* definition);
    ~KLVEntityLobbySceneType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;
    bool IsA(uint32_t code) const override;
    void ReleaseLobbyImages();
    // The colour table from the palette file's bytes: the leading entries
    // that are not black, each made opaque.
    static void ReadTextColours(const uint8_t* data, size_t size, LobbyTextColours& colours);

    std::array<ScenePlacement*, KLVLS_Count> elements{};
    // NewsTab, PlayersTab, GamesTab, none, ChatTab, none: indexed by tab.
    std::array<ScenePlacement*, 6> tabs{};
    std::array<ZQImageEntry*, KLVLI_Count> images{};
    ZQImageListEntry* staticImages = nullptr;
    ZQImageListEntry* powerupImages = nullptr;
    LobbyTextColours colours;
};

// The online mode's screen: the game room, the local player, news,
// players, games (with spectating) and chat, read from the lobby service
// every frame. Lists carry ids, never records: the room deletes records
// under the scene, so every selection is looked up again at each use.
class KLVEntityLobbyScene : public ZQEntity2DScene,
                            public KLVOnlineScene,
                            public KLVChatView,
                            public KLVLoginView {
public:
    static constexpr const char* kClassName = "KLVLobbyScene";
    static constexpr uint32_t kCode = ZQFourCC("KLVL");
    static constexpr int32_t kLobbyVersionMajor = 21;
    static constexpr int32_t kLobbyVersionMinor = 0;
    static constexpr int32_t kStatusLines = 20;
    static constexpr int32_t kChatLines = 200;
    static constexpr int32_t kNewsLines = 200;
    static constexpr float kNewsPollMs = 300000.0f;
    static constexpr float kFirstNewsPollMs = 50.0f;
    static constexpr float kNewsRequestMs = 15000.0f;
    static constexpr ZQRect kWholeScreen{0, 640, 0, 480};
    static constexpr ZQRect kDeleteNewsColumn{10, 40, 100, 350};

    explicit KLVEntityLobbyScene(ZQEntityBaseType* entityType);
    ~KLVEntityLobbyScene() override;

    // ---- Construction, tabs and drawing -------------------------------------------
    bool DrawOverlay() override;
    ZQEntityDialogBox* ShowDialog(int32_t id, std::unique_ptr<ZQEntityDialogBox> dialog,
                                  DialogClosedCallback callback, ZQEntity2DScene* callbackScene,
                                  bool modal) override;
    void SelectTab(int32_t tab);
    void SetPlayerFilter(int32_t filter);
    // Shows or hides a placed element; nothing when it is absent.
    void ShowElement(int32_t index, bool show) const;
    // The red and blue players' names in their team colours.
    void TintNames();
    // A news request younger than this is not made again on a tab change.
    static constexpr float kNewsRefreshGapMs = 5000.0f;
    static constexpr uint32_t kMessageSoundGapMs = 250;
    // The parts of DrawOverlay, each on its tab.
    void DrawHeaderIcons(ZQScreen2D* screen) const;
    void DrawNewsButtons(ZQScreen2D* screen) const;
    void DrawPlayerFlags(ZQScreen2D* screen) const;
    void DrawGameMarks(ZQScreen2D* screen) const;

    // ---- Input and dialog results ------------------------------------------------
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;
    // The open-game search of the Find button: the best candidate's id, or
    // -1.
    int32_t FindOpenGame() const;
    // The multimedia timer the input's time limits read: the game's clock
    // of this frame, in whole milliseconds.
    static uint32_t InputNowMs();
    // By that clock: the last chat send and the last news refresh, none
    // before the first.
    std::optional<uint32_t> lastChatSendMs;
    std::optional<uint32_t> lastNewsRefreshMs;
    // The input's steps.
    void OnHeaderClick(const ZQPoint& point);
    void OnNewsClick(const ZQPoint& point);
    void OnDeleteNewsClick(const ZQPoint& point);
    void OnPlayersClick(const ZQPoint& point);
    // True when the click opened the host box, which ends the click.
    bool OnGamesClick(const ZQPoint& point);
    void OnChatClick(const ZQPoint& point);
    void OnCommandClick(const ZQPoint& point);
    void RefreshNews();
    void RefreshTab();
    // The emoticon of that square (0..7; -1 none) at the end of the chat text.
    void AppendEmoticon(int32_t index);
    void AskToJoinSelectedGame();
    void JoinSelectedGame();
    void OfferOpenGame();
    // Whether the open-game search takes game over the best so far.
    bool PrefersGame(const KLVGameInstance& game, const KLVGameInstance& best, int32_t spectatorLimit) const;
    void StepTabList(int32_t property);
    void EditNewsField(int32_t key);
    void OnCreatePlayerClosed(ZQEntityDialogBox* dialog, int32_t result);
    void OnNameTakenClosed(int32_t result);
    void OnLeaveChatRoomClosed(int32_t result);
    void DeleteLocalPlayer();
    void ExitOnline();
    void LookUpPlayer(const std::string& name);
    void OpenNamedChatRoom(std::string name);
    void DeleteNewsItem();

    // ---- Per-frame update and details --------------------------------------------
    bool Think(float elapsedMs) override;
    void UpdateGameDetails();
    void UpdatePlayerDetails();

    // ---- Lists and chat ----------------------------------------------------------
    void RefreshPlayerList() override;
    void RefreshGameList() override;
    void RebuildChatTargets();
    void RefreshChatRoomList();
    // The entry of that kind and id, or null.
    ChatTarget* FindChatTarget(int32_t kind, int32_t id);
    void SelectChatTarget(int32_t kind, int32_t id) override;
    void UpdateChatTarget();
    void AutoJoinChatRoom();
    void ShowChatMessage(uint32_t senderId, const std::string& text, const std::string& senderName,
                         int32_t kind) override;
    void JoinGameChatRoom(bool on);
    void ClearChatTargets();
    // Sends the typed text to the chat target; the echo line of a room's
    // text has echoKind, of a player's kind 2. False when nothing was sent.
    bool SendChatText(bool fromButton, int32_t echoKind);
    // The lobby service looked a player up: it becomes the selection.
    void ShowFoundPlayer(uint32_t playerId) override;
    // The room dropped a chat room; wasActive when this player was in it.
    void OnChatRoomRemoved(bool wasActive) override;
    // The chat target of ChatList's selected line, if any.
    std::optional<ChatTarget> ChatListTarget() const;
    // The chat state says this player is in that chat room.
    bool InChatRoom(int32_t chatRoomId) const;
    // A selected chat room's details: the auto-join, the buttons, the members.
    void ShowChatRoom(const ChatRoom& chat);
    void OpenGameChat();

    // ---- Spectating ---------------------------------------------------------------
    void StartSpectating();
    void OnSpectatePermission(int32_t gameId, uint32_t playerId, int32_t code) override;
    void UpdateSpectating(float elapsedMs);
    void StopSpectating() override;
    bool Spectating() const override;
    int32_t OnSpectatedLinkLost(int32_t clientIndex) override;
    // The game is over here: the room said so, or its last level's results
    // decided it while it was watched (the room says so once the players
    // leave their verdicts).
    bool MatchOver(const KLVGameInstance& game) const;
    void UpdateFullView(float elapsedMs);
    void DrawSpectatePreview();
    void DrawFullView();

    // ---- News ---------------------------------------------------------------------
    void RequestGlobalNews();
    void ParseGlobalNews(const std::string& reply);
    void ShowNewsList();
    // Redraws the news list when the local player received news since.
    void FollowReceivedNews();
    std::array<int64_t, 4> NewsShape() const;
    // The last room news id a request names: the first request of a
    // program's session asks for all the room keeps.
    int32_t RoomNewsLastId();
    void ResetNewsCompose();
    void FocusNewsField(int32_t field);
    // True when the composed news was accepted for sending.
    bool SendNews();
    void LoadGlobalNews();
    void SaveGlobalNews();
    void ClearNews();
    // False for a duplicate, which is dropped.
    bool InsertNews(std::unique_ptr<NewsItem> item);
    // The POST to the news board; false without the request.
    bool PostNews(const std::string& to, int32_t senderId, const std::string& senderName,
                  const std::string& subject, const std::string& body);
    // True while a post to the news board is still on its way.
    bool NewsPostUnderWay();
    // The list NewsList shows: the local player's received news, else the
    // scene's own.
    NewsList& ShownNews();
    // The news board's host ("News Server Address" when empty) and port.
    std::string NewsHost() const;

    // ---- What the lobby service asks of the scene ----------------------------------
    // KLVOnlineScene.
    uint32_t OnlineKind() const override { return kLobbyScene; }
    ZQLobbyGame* OnlineGame() const override;
    void ForgetGame() override;
    // KLVChatView.
    void AskQuestion(const std::string& text, int32_t dialogId, int32_t timeoutMs) override;
    void RebuildChatRooms() override;
    // KLVLoginView.
    void ShowMessageBox(const std::string& text, int32_t dialogId, int32_t buttons, int32_t timeoutMs) override;
    bool ShowCreatePlayer(std::unique_ptr<ZQLobbyPlayer> player) override;
    bool ShowChangePlayer(const std::vector<SavedLogin>& logins) override;
    using ZQEntity2DScene::ShowMessageBox;
    // The new player the create-player dialog fills: the dialog only points
    // at it, and the local player may name it once it is accepted.
    std::unique_ptr<ZQLobbyPlayer> newPlayer;
    static constexpr const char* kCreatePlayerBox = "createplayerbox";
    static constexpr const char* kChangePlayerBox = "changeplayerbox";

    // ---- Lookups --------------------------------------------------------------------
    KLVEntityLobbySceneType* LobbyType() const { return static_cast<KLVEntityLobbySceneType*>(type); }
    ZQEntity2DGUIElement* Element(int32_t index) const;
    ScenePlacement* Placement(int32_t index) const { return LobbyType()->elements[size_t(index)]; }
    // The callback this scene shows: the published lobby callback.
    KLVLobbyCallback* Lobby() const;
    ZQLobby* Room() const;
    ZQLobbyPlayer* LocalPlayer() const;
    bool LocalPlayerOnline() const;
    bool HostsRoom() const;
    // A member without a working link to the room, or not logged in on it
    // again yet: nobody answers its requests, and the room's records it
    // holds may be stale.
    bool RoomDown() const;
    // The selected game and player, looked up by id; null when gone.
    KLVGameInstance* SelectedGame() const;
    ZQLobbyPlayer* SelectedPlayer() const;
    ChatRoom* FindChatRoom(int32_t id) const;
    // The record a chat target names, or null.
    ZQLobbyPlayer* TargetPlayer(const ChatTarget& target) const;
    ChatRoom* TargetRoom(const ChatTarget& target) const;
    void PlayLobbySound(int32_t soundKey);
    void MarkDirty(const ZQRect& rect);

    // ---- The scene record ------------------------------------------------------------
    int32_t currentTab = LobbyTab_News;
    uint32_t playersCounterSeen = 0;
    uint32_t gamesCounterSeen = 0;
    uint32_t chatRoomsCounterSeen = 0;
    float playerDetailsTimer = 0.0f;
    int32_t playerFilter = LobbyPlayerFilter_Online;
    float gameListTimer = 0.0f;
    float gameDetailsTimer = 0.0f;
    // Ids, looked up at each use.
    int32_t selectedGameId = -1;
    uint32_t selectedPlayerId = 0;
    std::unique_ptr<ZQBackScreen2D> gameSurface;
    std::unique_ptr<ZQBackScreen2D> previewSurface;
    uint8_t spectateViewOn = 0;
    int32_t lastGameStateSeen = -1;
    int32_t spectateState = LobbySpectate_Idle;
    uint32_t spectateStepFlags = 0;
    float spectateCountdown = 0.0f;
    uint8_t gameChatMode = 0;
    int32_t spectateRefusal = 0;
    // The match last watched, and the result its last level's results gave
    // (0 none).
    int32_t watchedGameId = -1;
    int32_t decidedResult = 0;
    float tooltipHoverTime = 0.0f;
    std::vector<ChatTarget> chatTargets;
    int32_t lastChatSelectionKind = 0;
    int32_t lastChatSelectionId = 0;
    std::optional<ChatTarget> chatSelection;
    std::optional<ChatTarget> chatTarget;
    std::string chatText;
    uint8_t chatNew = 0;
    float chatDetailsTimer = 0.0f;
    float chatListTimer = 0.0f;
    float staticTimer = 0.0f;
    int32_t staticFrame = 0;
    std::array<std::optional<ZQRect>, 3> staticBars{};
    float staticPhase = 0.0f;
    uint32_t staticAlpha = 255;
    float viewGrowth = 0.0f;
    ZQRect viewRect{328, 633, 100, 316};
    std::array<uint8_t, 3> headerIconStates{};
    std::unique_ptr<ZQHttpRequest> newsRequest;
    float newsPollCountdown = kFirstNewsPollMs;
    float newsRequestCountdown = 0.0f;
    // A post to the news board is on its way on the news request.
    bool newsPosting = false;
    NewsList newsList;
    uint8_t newsNew = 0;
    // What the news list was drawn from: the player, its list's length and
    // its newest and oldest items; an item received changes one of them.
    std::array<int64_t, 4> newsShown{};
    int32_t newsComposeFocus = 0;
    std::string newsRecipient;
    std::string newsSubject;
    std::string newsMessage;
    int32_t lastGlobalNewsId = 0;
    std::string newsServerAddress;
    uint16_t newsServerPort = 8080;
    // Where the news cache lives; empty for the user data folder.
    std::string newsCachePath;
    // The news item to delete, by type and id.
    std::optional<std::pair<int32_t, int32_t>> newsToDelete;
    // The last "NewMessage" sound, so a burst of chat plays it once.
    float lastMessageSoundTime = -1.0e9f;
    // The room name shown last, to place GameRoomTxt again only on a change.
    std::string shownRoomName;
    // The line StatusList ends with, which is not added again straight after.
    std::string lastStatusLine;
};

class KLVEntityLobbyScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
