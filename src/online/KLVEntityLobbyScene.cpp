// The lobby screen's type, construction, tabs and the lookups every part of
// the scene shares.
#include "online/KLVEntityLobbyScene.h"

#include "board/match/KLVGameInstance.h"
#include "engine/files/ZQDefinitionText.h"
#include "gui/ZQEntity2DGUIElement.h"
#include "lobby/ChatRoom.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyPlayer.h"
#include "net/ZQHttpRequest.h"
#include "engine/render/ZQBackScreen2D.h"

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

KLVEntityLobbySceneType::KLVEntityLobbySceneType(ZQDefinitionText* definition) : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    for (int32_t i = 0; i < KLVLS_Count; ++i)
        elements[size_t(i)] = ReadScenePlacement(kLobbyElementNames[i], *definition, placements);
    tabs = {elements[KLVLS_NewsTab], elements[KLVLS_PlayersTab], elements[KLVLS_GamesTab], nullptr,
            elements[KLVLS_ChatTab], nullptr};
}

KLVEntityLobbySceneType::~KLVEntityLobbySceneType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityLobbySceneType::CreateInstance()
{
    return std::make_unique<KLVEntityLobbyScene>(this);
}

bool KLVEntityLobbySceneType::IsA(uint32_t code) const
{
    return code == KLVEntityLobbyScene::kCode || ZQEntity2DSceneType::IsA(code);
}

bool KLVEntityLobbySceneType::LoadResources(bool force) { return ZQEntity2DSceneType::LoadResources(force); }

bool KLVEntityLobbySceneType::FreeResources()
{
    ReleaseLobbyImages();
    return ZQEntity2DSceneType::FreeResources();
}

void KLVEntityLobbySceneType::ReleaseLobbyImages() {}

void KLVEntityLobbySceneType::ReadTextColours(const uint8_t*, size_t, LobbyTextColours&) {}

std::unique_ptr<ZQEntityBaseType> KLVEntityLobbyScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityLobbySceneType>(&definition);
}

// ---- Scene -------------------------------------------------------------------------

KLVEntityLobbyScene::KLVEntityLobbyScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType) {}

KLVEntityLobbyScene::~KLVEntityLobbyScene() = default;

ZQEntityDialogBox* KLVEntityLobbyScene::ShowDialog(int32_t id, std::unique_ptr<ZQEntityDialogBox> dialog,
                                                   DialogClosedCallback callback, ZQEntity2DScene* callbackScene,
                                                   bool modal)
{
    return ZQEntity2DScene::ShowDialog(id, std::move(dialog), std::move(callback), callbackScene, modal);
}

void KLVEntityLobbyScene::SelectTab(int32_t tab) { currentTab = tab; }

void KLVEntityLobbyScene::SetPlayerFilter(int32_t filter) { playerFilter = filter; }

// ---- Lookups -----------------------------------------------------------------------

ZQEntity2DGUIElement* KLVEntityLobbyScene::Element(int32_t index) const
{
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
    return lobby && lobby->mode == ZQLobbyCallback::kServer;
}

KLVGameInstance* KLVEntityLobbyScene::SelectedGame() const
{
    ZQLobby* room = Room();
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
    for (const auto& chat : room->chatRooms)
        if (chat->id == id)
            return chat.get();
    return nullptr;
}

ZQLobbyPlayer* KLVEntityLobbyScene::TargetPlayer(const ChatTarget& target) const
{
    ZQLobby* room = Room();
    return room && target.kind == ChatTarget::kPlayer && target.id >= 0 ? room->FindPlayer(uint32_t(target.id))
                                                                         : nullptr;
}

ChatRoom* KLVEntityLobbyScene::TargetRoom(const ChatTarget& target) const
{
    return target.kind == ChatTarget::kChatRoom ? FindChatRoom(target.id) : nullptr;
}

ZQLobbyGame* KLVEntityLobbyScene::OnlineGame() const { return SelectedGame(); }

void KLVEntityLobbyScene::ForgetGame() { selectedGameId = -1; }

bool KLVEntityLobbyScene::LocalPlayerOnline() const
{
    ZQLobbyPlayer* player = LocalPlayer();
    return player && (player->status & ZQLobbyPlayer::kOnline) != 0;
}

void KLVEntityLobbyScene::PlayLobbySound(int32_t) {}

void KLVEntityLobbyScene::MarkDirty(const ZQRect&) {}

// ---- What the lobby service shows ----------------------------------------------------

void KLVEntityLobbyScene::AskQuestion(const std::string&, int32_t, int32_t) {}

void KLVEntityLobbyScene::RebuildChatRooms() {}

void KLVEntityLobbyScene::ShowMessageBox(const std::string&, int32_t, int32_t, int32_t) {}

bool KLVEntityLobbyScene::ShowCreatePlayer(std::unique_ptr<ZQLobbyPlayer>) { return false; }

bool KLVEntityLobbyScene::ShowChangePlayer(const std::vector<SavedLogin>&) { return false; }
