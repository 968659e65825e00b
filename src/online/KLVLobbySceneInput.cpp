// The lobby screen's clicks, wheel and keys, and the answers of its dialogs.
#include "online/KLVEntityLobbyScene.h"

#include <sodium.h>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVEntityOptionsScene.h"
#include "app/scenes/KLVSceneTools.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQText.h"
#include "gui/ZQEntity2DGUIElement.h"
#include "gui/ZQEntity2DGUIListBox.h"
#include "gui/ZQEntityDialogScene.h"
#include "gui/ZQEntityInputBox.h"
#include "gui/ZQWidgetProperty.h"
#include "lobby/ChatRoom.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQEntityCreatePlayerScene.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyPlayer.h"
#include "net/ZQ2PacketProcessor.h"
#include "online/KLVEntityAdminScene.h"
#include "online/KLVEntityChangePlayerScene.h"
#include "online/KLVEntityHostGameScene.h"
#include "online/KLVLobbyNewsLine.h"
#include "online/ZQEntityChangeLobbyScene.h"
#include "online/ZQEntityCreateLobbyScene.h"

namespace {

constexpr uint32_t kNoticeButtons = 1;
constexpr uint32_t kQuestionButtons = 6;
constexpr int32_t kYes = ZQDialogResult_Yes;
constexpr int32_t kNo = ZQDialogResult_No;
// An input box's OK.
constexpr int32_t kInputOk = 3;

// The chat state's steps and keys, as the lobby service sets them.
constexpr int32_t kChatNone = 100, kChatIn = 104;
constexpr int32_t kChatKeyRoom = 1, kChatKeyInviter = 3, kChatKeyAsker = 4;
// Chat lines the scene writes itself.
constexpr int32_t kChatLineSystem = 8;
constexpr int32_t kEchoPlayer = 2, kEchoRoom = 10;

constexpr uint32_t kChatSendGapMs = 1000;
constexpr uint32_t kRefreshGapMs = 2000;
constexpr float kNewsRefreshGapMs = 5000.0f;
constexpr float kDetailsDelayMs = 750.0f;
constexpr uint32_t kMaxChatText = 80;
constexpr uint32_t kMaxFullViewChatText = 50;
constexpr int32_t kMaxLookupName = 16;
constexpr int32_t kEmoticons = 8;
constexpr int32_t kFirstEmoticon = 240;

constexpr const char* kExitQuestion = "Are you sure you want to exit KLV Online?";
constexpr const char* kChatRoomNamePrompt = "Enter a name for your chat room";

// Strictly inside, as the toolkit's rectangles test points.
bool Inside(const ZQRect& rect, const ZQPoint& point)
{
    return rect.left < point.x && point.x < rect.right && rect.top < point.y && point.y < rect.bottom;
}

// The emoticon square under the point in a row starting at left, or -1.
int32_t EmoticonAt(const ZQPoint& point, int32_t left, int32_t top, int32_t bottom)
{
    for (int32_t i = 0; i < kEmoticons; ++i)
        if (Inside({left + 20 * i, left + 15 + 20 * i, top, bottom}, point))
            return i;
    return -1;
}

// A question's answer as the chat-room answers count it.
uint32_t ChatAnswer(int32_t result) { return result == kYes ? 1 : result == kNo ? 2 : 3; }

int32_t StateInt(const TimedState& state, int32_t key, int32_t fallback)
{
    int32_t value = fallback;
    state.GetInt(key, value);
    return value;
}

std::string StateString(const TimedState& state, int32_t key)
{
    std::string value;
    state.GetString(key, value);
    return value;
}

// The typed text of an input box, trimmed and upper-cased.
std::string InputName(ZQEntityDialogBox* dialog)
{
    auto* box = dynamic_cast<ZQEntityInputBox*>(dialog);
    std::string name = box ? TrimBlanks(box->inputText) : std::string();
    ToUpperInPlace(name);
    return name;
}

template <typename Scene>
Scene* DialogSceneOf(ZQEntityDialogBox* dialog, uint32_t code)
{
    auto* box = dynamic_cast<ZQEntityDialogScene*>(dialog);
    ZQEntity2DScene* inner = box ? box->GetScene() : nullptr;
    if (!inner || !inner->GetType() || !inner->GetType()->IsA(code))
        return nullptr;
    return dynamic_cast<Scene*>(inner);
}

void ListStep(ZQEntity2DGUIElement* list, int32_t property)
{
    if (list)
        list->SetIntProperty(property, 0);
}

}  // namespace

// ---- Clock ---------------------------------------------------------------------------

uint32_t KLVEntityLobbyScene::InputNowMs()
{
    const ZQGame* game = ZQGame::GetSingleton();
    return game ? game->gameTime : 0;
}

namespace {

// Whether more than gap ms passed since then; always for never. Compared by
// unsigned difference, so the timer's wrap does not stop the input.
bool GapPassed(const std::optional<uint32_t>& then, uint32_t now, uint32_t gap)
{
    return !then || now - *then > gap;
}

// ---- Opening dialogs -------------------------------------------------------------------

// Shows the centred dialog scene of the definition, modal under the id; false
// (nothing shown) when the pack does not define it.
bool ShowDefinedDialog(KLVEntityLobbyScene& scene, const std::string& definition, int32_t id)
{
    auto box = CreateCentredDialog(definition);
    if (!box)
        return false;
    scene.ShowDialog(id, std::move(box), DefaultDialogClosedCallback, nullptr, true);
    return true;
}

// The create-player box over the scene for the player, in create or edit
// mode; an administrator edits another player's record.
void ShowCreatePlayerBox(KLVEntityLobbyScene& scene, ZQLobbyPlayer* player, bool editing, bool byAdmin = false)
{
    auto box = CreateCentredDialog(KLVEntityLobbyScene::kCreatePlayerBox);
    if (!box || !player)
        return;
    if (auto* inner = DialogSceneOf<ZQEntityCreatePlayerScene>(box.get(), ZQKindCreatePlayer)) {
        inner->player = player;
        inner->editing = editing ? 1 : 0;
        inner->adminEdit = byAdmin ? 1 : 0;
        inner->ShowPlayerData();
    }
    scene.ShowDialog(LobbyDialog_CreatePlayer, std::move(box), DefaultDialogClosedCallback, nullptr, true);
}

void Notice(KLVEntityLobbyScene& scene, const std::string& text, int32_t id = LobbyDialog_None)
{
    scene.ShowMessageBox(text, id, kNoticeButtons, DefaultDialogClosedCallback, nullptr);
}

void Question(KLVEntityLobbyScene& scene, const std::string& text, int32_t id)
{
    scene.ShowMessageBox(text, id, kQuestionButtons, DefaultDialogClosedCallback, nullptr);
}

void AskChatRoomName(KLVEntityLobbyScene& scene)
{
    scene.ShowInputBox(kChatRoomNamePrompt, "", kMaxLookupName, LobbyDialog_ChatRoomName,
                       DefaultDialogClosedCallback, nullptr);
}

// ---- Helpers on the lobby's records ----------------------------------------------------

// The first game of the room that names the player as host or opponent.
ZQLobbyGame* GameOfPlayer(const ZQLobby& room, uint32_t playerId)
{
    for (const auto& game : room.games)
        if (game && (uint32_t(game->hostPlayerId) == playerId || uint32_t(game->opponentPlayerId) == playerId))
            return game.get();
    return nullptr;
}

bool IsOnline(const ZQLobbyPlayer* player) { return player && (player->status & ZQLobbyPlayer::kOnline); }

// The chat room the chat selection names, or null.
ChatRoom* SelectedChatRoom(const KLVEntityLobbyScene& scene)
{
    return scene.chatSelection ? scene.TargetRoom(*scene.chatSelection) : nullptr;
}

// ---- The room, player, host-game and administrator dialogs ----------------------------

// The find and create boxes answer the same code: the class tells them apart.
constexpr uint32_t kCreateLobbyCode = ZQKindFindLobby;

// Lets every connection go, each one told to the lobby service first so that
// no record keeps a link that is gone; the next frame starts networking again
// in the mode set by then.
void FreeConnections(KLVLobbyCallback& lobby)
{
    ZQ2::PacketProcessor* processor = lobby.Packets();
    if (!processor)
        return;
    processor->Disconnect(ZQ2::AllConnections, &lobby, ZQ2::ReasonLinkClosed);
    processor->FreeConnections();
}

void RefreshRoomLists(KLVEntityLobbyScene& scene)
{
    scene.RefreshPlayerList();
    scene.RefreshGameList();
    scene.RefreshChatRoomList();
}

// Whether the pointer is one of the room's records. The admin box keeps a
// bare pointer while the room may drop records, so it is compared, never
// followed, until it is found here.
bool IsRoomRecord(const ZQLobby& room, const ZQLobbyPlayer* player)
{
    for (const auto& record : room.players)
        if (record.get() == player)
            return player != nullptr;
    return false;
}

void OpenRoomList(KLVEntityLobbyScene& scene)
{
    auto box = CreateCentredDialog("changelobbybox");
    if (!box)
        return;
    if (auto* list = DialogSceneOf<ZQEntityChangeLobbyScene>(box.get(), ZQKindChangeLobby)) {
        list->masterHost = GameSettings::Get().masterServerAddress;
        list->listScript = "/cgi-bin/klvserverlist.pl";
        list->port = "24100";
        if (const KLVLobbyCallback* lobby = scene.Lobby())
            list->masterPort = lobby->masterServerPort;
    }
    scene.ShowDialog(LobbyDialog_ChangeLobby, std::move(box), DefaultDialogClosedCallback, nullptr, true);
}

// The login box, listing the room's remembered logins and local profiles.
void OpenChangePlayer(KLVEntityLobbyScene& scene, const ZQLobby& room)
{
    std::vector<SavedLogin> logins;
    if (KLVLobbyCallback* lobby = scene.Lobby())
        lobby->LoadLogin(room.roomId, logins);
    scene.ShowChangePlayer(logins);
    for (SavedLogin& entry : logins)
        sodium_memzero(entry.password.data(), entry.password.size());
}

void OpenAdminBox(KLVEntityLobbyScene& scene)
{
    auto box = CreateCentredDialog("adminbox");
    if (!box)
        return;
    if (auto* admin = DialogSceneOf<KLVEntityAdminScene>(box.get(), KLVKindAdminScene)) {
        admin->hostsRoom = scene.HostsRoom() ? 1 : 0;
        admin->player = scene.SelectedPlayer();
        admin->ShowPlayer();
    }
    scene.ShowDialog(KLVEntityAdminScene::kDialogId, std::move(box), DefaultDialogClosedCallback, nullptr, true);
}

// Opens the room of the list's row: hosted here for a room of this
// installation, else joined at its LAN address when it answered on the
// local network.
void OpenListedRoom(KLVEntityLobbyScene& scene, const GameRoomListEntry& row)
{
    KLVLobbyCallback& lobby = *scene.Lobby();
    FreeConnections(lobby);
    lobby.mode = row.local ? ZQLobbyCallback::kServer : ZQLobbyCallback::kClient;
    const bool lan = !row.lanAddress.empty();
    lobby.ChangeLobby(&row.roomId, row.name, lan ? row.lanAddress : row.address, lan ? row.lanPort : row.port);
}

// The create-room box over the scene, for a new room it owns or for the
// open room.
void ShowCreateLobbyBox(KLVEntityLobbyScene& scene, std::unique_ptr<ZQEntityDialogScene> box,
                        std::unique_ptr<ZQLobby> made)
{
    auto* inner = DialogSceneOf<ZQEntityCreateLobbyScene>(box.get(), kCreateLobbyCode);
    if (!inner)
        return;
    if (made) {
        inner->room = made.get();
        inner->newRoom = std::move(made);
        inner->editing = 0;
    } else {
        inner->room = scene.Room();
        inner->editing = 1;
        inner->ShowLobbyData();
    }
    scene.ShowDialog(LobbyDialog_CreateLobby, std::move(box), DefaultDialogClosedCallback, nullptr, true);
}

void OnRoomListClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result)
{
    KLVLobbyCallback& lobby = *scene.Lobby();
    scene.playersCounterSeen = scene.gamesCounterSeen = scene.chatRoomsCounterSeen = 0;
    auto* list = DialogSceneOf<ZQEntityChangeLobbyScene>(dialog, ZQKindChangeLobby);
    if (!list)
        return;
    if (!list->masterHost.empty()) {
        GameSettings& settings = GameSettings::Get();
        settings.masterServerAddress = list->masterHost;
        settings.Save();
    }
    const GameRoomListEntry* row = list->Selected();
    switch (result) {
    case ZQEntityChangeLobbyScene::kJoin:
        if (!row)
            break;
        OpenListedRoom(scene, *row);
        RefreshRoomLists(scene);
        break;
    case ZQEntityChangeLobbyScene::kCreate: {
        auto box = CreateCentredDialog("createlobbybox");
        if (!DialogSceneOf<ZQEntityCreateLobbyScene>(box.get(), kCreateLobbyCode)) {
            LogMessage("The create-room dialog \"createlobbybox\" is not in the pack.");
            break;
        }
        lobby.ChangeLobby(nullptr, "", "", 0);
        lobby.mode = ZQLobbyCallback::kClient;
        // The new room keeps its files where the rooms the service opens
        // keep theirs, so that opening it once accepted finds them.
        std::unique_ptr<ZQLobby> made = lobby.CreateLobby();
        CreateGuid(&made->roomId);
        if (!lobby.roomFolder.empty())
            made->SetFolder(lobby.roomFolder);
        if (!lobby.secretKeyPath.empty() || !lobby.installationKeyPath.empty())
            made->SetKeyFiles(lobby.secretKeyPath, lobby.installationKeyPath);
        ShowCreateLobbyBox(scene, std::move(box), std::move(made));
        break;
    }
    case ZQEntityChangeLobbyScene::kEdit: {
        auto box = CreateCentredDialog("createlobbybox");
        if (!row || !DialogSceneOf<ZQEntityCreateLobbyScene>(box.get(), kCreateLobbyCode))
            break;
        OpenListedRoom(scene, *row);
        scene.RefreshPlayerList();
        // Not registered nor taking players while its details change.
        lobby.mode = ZQLobbyCallback::kClient;
        ShowCreateLobbyBox(scene, std::move(box), nullptr);
        break;
    }
    default: break;
    }
}

void OnCreateLobbyClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result)
{
    KLVLobbyCallback& lobby = *scene.Lobby();
    auto* inner = DialogSceneOf<ZQEntityCreateLobbyScene>(dialog, kCreateLobbyCode);
    if (!inner)
        return;
    // A new room goes at the end of this answer; an edited one must still
    // be the open room.
    std::unique_ptr<ZQLobby> made = std::move(inner->newRoom);
    ZQLobby* room = inner->room;
    if (room != made.get() && room != lobby.room)
        room = nullptr;
    switch (result) {
    case ZQEntityCreateLobbyScene::kCreated:
    case ZQEntityCreateLobbyScene::kEdited: {
        if (!room)
            break;
        room->adminCode = MakeAdminCode(room->name, ZQLobby::kAdminCodeLength, room->roomId, room->InstallationKeyPath());
        FreeConnections(lobby);
        lobby.mode = ZQLobbyCallback::kServer;
        room->serverMode = true;
        room->Save();
        // A new room opens from the file just written; an edited one is open.
        const ZQGuid roomId = room->roomId;
        const std::string name = room->name;
        lobby.ChangeLobby(&roomId, name, "", 0);
        break;
    }
    case ZQEntityCreateLobbyScene::kCreateCancelled:
        made.reset();
        lobby.mode = ZQLobbyCallback::kClient;
        lobby.ChangeLobby(nullptr, "", "", 0);
        break;
    case ZQEntityCreateLobbyScene::kEditCancelled:
        FreeConnections(lobby);
        lobby.mode = ZQLobbyCallback::kServer;
        break;
    default: break;
    }
    RefreshRoomLists(scene);
}

void OnChangePlayerClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result)
{
    KLVLobbyCallback& lobby = *scene.Lobby();
    auto* change = DialogSceneOf<KLVEntityChangePlayerScene>(dialog, ZQKindChangePlayer);
    if (!change)
        return;
    ZQLobbyPlayer* local = scene.LocalPlayer();
    switch (result) {
    case ZQEntityChangePlayerScene::kCreate:
        if (local && local->status)
            lobby.Logout(true);
        lobby.SetLocalPlayer(nullptr);
        scene.ShowCreatePlayer(lobby.CreatePlayer());
        break;
    case ZQEntityChangePlayerScene::kEdit:
        if (local)
            ShowCreatePlayerBox(scene, local, true);
        break;
    case ZQEntityChangePlayerScene::kLogIn: change->LogIn(lobby); break;
    case ZQEntityChangePlayerScene::kDelete:
        Question(scene, "Are you sure you want to delete the local player?", LobbyDialog_DeleteLocalPlayer);
        break;
    case ZQEntityChangePlayerScene::kLogOut: lobby.Logout(true); break;
    default: break;
    }
}

void OnHostGameClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result)
{
    KLVLobbyCallback& lobby = *scene.Lobby();
    auto* box = dynamic_cast<ZQEntityDialogScene*>(dialog);
    if (!DialogSceneOf<KLVEntityHostGameScene>(dialog, KLVEntityHostGameScene::kCode))
        return;
    if (result == KLVEntityHostGameScene::kResultOK) {
        if (!HostGameFromDialog(lobby, *box))
            LogMessage("No game hosted: no local player or no arena chosen.");
        return;
    }
    // Only a game already offered can be withdrawn.
    if (lobby.currentGame)
        Question(scene, "Do you want to delete this hosted game?", LobbyDialog_DeleteHostedGame);
}

// The host deletes the record itself; a member asks the host to.
void DeletePlayerRecord(KLVEntityLobbyScene& scene, uint32_t playerId)
{
    KLVLobbyCallback& lobby = *scene.Lobby();
    if (scene.HostsRoom())
        lobby.RemovePlayer(playerId, true);
    else
        lobby.SendDeletePlayer(playerId);
}

void OnAdminDeleteClosed(KLVEntityLobbyScene& scene, int32_t result)
{
    KLVLobbyCallback& lobby = *scene.Lobby();
    ZQLobbyPlayer* player = scene.SelectedPlayer();
    if (result != kYes || !player || !KLVEntityAdminScene::HasGrant(lobby))
        return;
    const bool wasLocal = player == scene.LocalPlayer();
    DeletePlayerRecord(scene, player->id);
    if (wasLocal) {
        lobby.Logout(false);
        lobby.SetLocalPlayer(nullptr);
    }
    scene.selectedPlayerId = 0;
    lobby.selectedPlayer = nullptr;
    scene.RefreshPlayerList();
}

// The record of that name gets its deletion marks cleared; only the
// hosting program holds the records that count.
void UndeletePlayer(KLVEntityLobbyScene& scene, ZQLobby& room, const std::string& name)
{
    ZQLobbyPlayer* found = room.FindPlayerByName(name);
    if (!found) {
        Notice(scene, "Unable to restore player " + name + ".\r\n\r\nName not found.");
        return;
    }
    ++found->updateCounter;
    found->status = uint16_t(found->status & ~ZQLobbyPlayer::kDeleted);
    scene.selectedPlayerId = found->id;
    scene.RefreshPlayerList();
    ++room.playerListChanges;
    room.saveDue = true;
}

void OnAdminClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result)
{
    KLVLobbyCallback& lobby = *scene.Lobby();
    auto* admin = DialogSceneOf<KLVEntityAdminScene>(dialog, KLVKindAdminScene);
    ZQLobby* room = scene.Room();
    // The grant is asked again: it may have been withdrawn while the box
    // was open.
    if (!admin || !room || !KLVEntityAdminScene::HasGrant(lobby))
        return;
    const bool hosting = scene.HostsRoom();
    ZQLobbyPlayer* player = IsRoomRecord(*room, admin->player) ? admin->player : nullptr;
    if (player) {
        if (hosting) {
            const uint16_t permissions = admin->PermissionsFrom(player->permissions);
            if (permissions != player->permissions) {
                player->permissions = permissions;
                lobby.PermissionsChanged(*player);
            }
        } else {
            lobby.SendSetPermissions(player->id, admin->mayEdit != 0, admin->mayPostNews != 0);
        }
    }
    if (result == KLVEntityAdminScene::kUndelete) {
        if (hosting)
            UndeletePlayer(scene, *room, admin->name);
        return;
    }
    if (!player)
        return;
    switch (result) {
    case KLVEntityAdminScene::kEdit: ShowCreatePlayerBox(scene, player, true, true); break;
    case KLVEntityAdminScene::kDelete:
        scene.selectedPlayerId = player->id;
        scene.RefreshPlayerList();
        Question(scene, "Are you sure you want to delete " + player->GetName() + "?", LobbyDialog_AdminDeletePlayer);
        break;
    case KLVEntityAdminScene::kKick:
        if (!hosting)
            lobby.SendKickPlayer(player->id);
        else if ((player->status & ZQLobbyPlayer::kInGame) && player->hostedGame)
            lobby.EndGame(uint32_t(-1), player->hostedGame->gameId, ZQLobbyCallback::kEndCancelled);
        break;
    default: break;
    }
}

}  // namespace

// ---- Mouse ---------------------------------------------------------------------------

int32_t KLVEntityLobbyScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // A modal dialog gets the click first; the scene's own answer is then the
    // one returned.
    int32_t own = 0;
    const bool dialogsFirst = modal != 0;
    if (dialogsFirst) {
        own = ZQEntity2DScene::OnMouseUp(point, button);
        if (own == 1)
            return 1;
    }
    OnHeaderClick(point);
    for (size_t tab = 0; tab < LobbyType()->tabs.size(); ++tab)
        if (ClickPlacement(LobbyType()->tabs[tab], point)) {
            SelectTab(int32_t(tab));
            break;
        }
    bool done = false;
    switch (currentTab) {
    case LobbyTab_News: OnNewsClick(point); break;
    case LobbyTab_Players: OnPlayersClick(point); break;
    case LobbyTab_Games: done = OnGamesClick(point); break;
    case LobbyTab_FullView:
        if (ClickPlacement(Placement(KLVLS_SpectateCloseBtn), point))
            SelectTab(LobbyTab_Games);
        break;
    case LobbyTab_Chat: OnChatClick(point); break;
    default: break;
    }
    if (done)
        return 1;
    OnCommandClick(point);
    return dialogsFirst ? own : ZQEntity2DScene::OnMouseUp(point, button);
}

void KLVEntityLobbyScene::OnHeaderClick(const ZQPoint& point)
{
    auto on = [&](int32_t element) { return ClickPlacement(Placement(element), point); };
    if (on(KLVLS_GameRoomBtn) || on(KLVLS_GameRoomPanel)) {
        OpenRoomList(*this);
    } else if (on(KLVLS_LocalPlayerBtn) || on(KLVLS_LocalPlayerPanel)) {
        if (const ZQLobby* room = Room())
            OpenChangePlayer(*this, *room);
        else
            Notice(*this, "You must choose a game room before logging in.");
    }
}

void KLVEntityLobbyScene::OnNewsClick(const ZQPoint& point)
{
    if (ClickPlacement(Placement(KLVLS_NewsList), point)) {
        FocusNewsField(0);
        MarkDirty(kDeleteNewsColumn);
    }
    if (9 < point.x && point.x < 450) {
        if (352 < point.y && point.y < 362)
            FocusNewsField(1);
        else if (365 < point.y && point.y < 375)
            FocusNewsField(2);
        else if (375 < point.y && point.y < 410)
            FocusNewsField(3);
    }
    if (ClickPlacement(Placement(KLVLS_NewsSendBtn), point) && SendNews())
        ResetNewsCompose();
    if (ClickPlacement(Placement(KLVLS_NewsRefreshBtn), point) && kNewsPollMs - newsPollCountdown > kNewsRefreshGapMs)
        RefreshNews();
    if (LocalPlayer() && Inside({10, 40, 100, 400}, point))
        OnDeleteNewsClick(point);
}

void KLVEntityLobbyScene::RefreshNews()
{
    RequestGlobalNews();
    ZQLobby* room = Room();
    ZQLobbyPlayer* local = LocalPlayer();
    if (room && IsOnline(local))
        Lobby()->RequestRoomNews(room->roomId, local->id, local->lastRoomNewsId);
    newsPollCountdown = kNewsPollMs;
}

void KLVEntityLobbyScene::OnDeleteNewsClick(const ZQPoint& point)
{
    auto* list = dynamic_cast<ZQEntity2DGUIListBox*>(Element(KLVLS_NewsList));
    if (!list)
        return;
    int32_t first = 0, count = 0, rows = 0;
    list->GetIntProperty(GuiProp_ListFirstVisible, &first);
    list->GetIntProperty(GuiProp_ListItemCount, &count);
    list->GetIntProperty(GuiProp_ListHeight, &rows);
    rows = std::min(rows, count - first);
    for (int32_t r = 0; r < rows; ++r) {
        if (!Inside({13, 40, 104 + 11 * r, 117 + 11 * r}, point))
            continue;
        intptr_t data = first + r;
        list->GetDataProperty(GuiProp_ListDataAt, &data);
        if (auto item = NewsLineItem(data)) {
            newsToDelete = *item;
            Question(*this, "Are you sure you want to delete this news item?", LobbyDialog_DeleteNews);
        }
        return;
    }
}

void KLVEntityLobbyScene::OnPlayersClick(const ZQPoint& point)
{
    auto on = [&](int32_t element) { return ClickPlacement(Placement(element), point); };
    if (on(KLVLS_PlayerList)) {
        const uint32_t before = selectedPlayerId;
        UpdatePlayerDetails();
        if (selectedPlayerId != before && selectedPlayerId != 0)
            playerDetailsTimer = 0.0f;
    }
    constexpr int32_t filters[] = {KLVLS_PlayerFilterOnline, KLVLS_PlayerFilterFriends, KLVLS_PlayerFilterRank};
    for (int32_t i = 0; i < 3; ++i)
        if (on(filters[i]))
            SetPlayerFilter(i);
    ZQLobbyPlayer* selected = SelectedPlayer();
    // Friend and mute exclude each other.
    auto flip = [&](uint16_t bit, uint16_t other) {
        selected->permissions ^= bit;
        if (selected->permissions & bit)
            selected->permissions &= uint16_t(~other);
        RefreshPlayerList();
    };
    if (on(KLVLS_PlayerFriendBtn) && selected)
        flip(ZQLobbyPlayer::kFriend, ZQLobbyPlayer::kMuted);
    if (on(KLVLS_PlayerMuteBtn) && selected)
        flip(ZQLobbyPlayer::kMuted, ZQLobbyPlayer::kFriend);
    if (on(KLVLS_FindPlayerBtn)) {
        if (Room())
            ShowInputBox("Enter the name of the player you wish to look up.", "", kMaxLookupName,
                         LobbyDialog_FindPlayer, DefaultDialogClosedCallback, nullptr);
        else
            Notice(*this, "You must select a game room before looking up a player.");
    }
    if (on(KLVLS_AdminToggleBtn) && HostsRoom() && selected) {
        selected->permissions ^= ZQLobbyPlayer::kAdministrator;
        Lobby()->PermissionsChanged(*selected);
        RefreshPlayerList();
    }
    // Only the host's grant opens the box, never a bit this program set.
    if (on(KLVLS_AdminBtn) && Lobby() && KLVEntityAdminScene::HasGrant(*Lobby()))
        OpenAdminBox(*this);
    if (on(KLVLS_PlayerGameBtn)) {
        SelectTab(LobbyTab_Games);
        ZQLobby* room = Room();
        if (const ZQLobbyGame* game = room && selected ? GameOfPlayer(*room, selected->id) : nullptr) {
            if (ZQEntity2DGUIElement* games = Element(KLVLS_GamesList))
                games->SetIntProperty(GuiProp_ListSelectData, game->gameId);
            UpdateGameDetails();
        }
    }
    if (on(KLVLS_PlayerChatBtn)) {
        SelectTab(LobbyTab_Chat);
        if (IsOnline(selected))
            SelectChatTarget(ChatTarget::kPlayer, int32_t(selected->id));
    }
}

bool KLVEntityLobbyScene::OnGamesClick(const ZQPoint& point)
{
    auto on = [&](int32_t element) { return ClickPlacement(Placement(element), point); };
    if (on(KLVLS_GamesList))
        UpdateGameDetails();
    if (!gameChatMode && on(KLVLS_HostBtn)) {
        KLVLobbyCallback* lobby = Lobby();
        if (auto box = CreateHostGameDialog(lobby ? lobby->currentGame : nullptr))
            ShowDialog(KLVEntityHostGameScene::kDialogId, std::move(box), DefaultDialogClosedCallback, nullptr, true);
        return true;
    }
    if (on(KLVLS_FindOpponentBtn))
        OfferOpenGame();
    if (on(KLVLS_JoinBtn))
        AskToJoinSelectedGame();
    if (on(KLVLS_FullBtn))
        SelectTab(LobbyTab_FullView);
    if (on(KLVLS_GameChatBtn))
        JoinGameChatRoom(!gameChatMode);
    if (!gameChatMode)
        return false;
    if (on(KLVLS_ChatSendBtn))
        SendChatText(true, kEchoPlayer);
    if (Room() && LocalPlayerOnline())
        AppendEmoticon(EmoticonAt(point, 14, 391, 406));
    return false;
}

void KLVEntityLobbyScene::AppendEmoticon(int32_t index)
{
    if (index < 0)
        return;
    // The face goes at the end, wherever the caret was left.
    if (ZQEntity2DGUIElement* field = Element(KLVLS_ChatMsgTxt)) {
        std::string shown;
        field->GetStringProperty(GuiProp_TextGet, &shown);
        field->SetIntProperty(GuiProp_TextCaret, int32_t(shown.size()));
    }
    EditPlacementText(Placement(KLVLS_ChatMsgTxt), kFirstEmoticon + index, &chatText, kMaxChatText);
}

void KLVEntityLobbyScene::AskToJoinSelectedGame()
{
    KLVLobbyCallback* lobby = Lobby();
    if (!lobby)
        return;
    if (lobby->gameState.GetState() == ZQLobbyCallback::kGameJoining) {
        Question(*this,
                 "You are currently awaiting response on another game.\r\nSending this request will cancel your "
                 "previous one.\r\nDo you wish to continue?",
                 LobbyDialog_JoinCancelsOther);
        return;
    }
    JoinSelectedGame();
}

void KLVEntityLobbyScene::JoinSelectedGame()
{
    ZQLobbyPlayer* local = LocalPlayer();
    KLVGameInstance* game = SelectedGame();
    if (local && game && game->hostPlayerId != -1)
        Lobby()->SendJoinRequest(local->id, uint32_t(game->hostPlayerId), game->gameId);
}

void KLVEntityLobbyScene::OnChatClick(const ZQPoint& point)
{
    auto on = [&](int32_t element) { return ClickPlacement(Placement(element), point); };
    KLVLobbyCallback* lobby = Lobby();
    ZQLobbyPlayer* local = LocalPlayer();
    if (on(KLVLS_ChatList)) {
        const std::optional<ChatTarget> before = chatSelection;
        AutoJoinChatRoom();
        if (chatSelection != before) {
            UpdateChatTarget();
            if (chatSelection && chatSelection->IsRoom())
                chatDetailsTimer = 0.0f;
        }
    }
    if (on(KLVLS_ChatSendBtn)) {
        const uint32_t now = InputNowMs();
        if (GapPassed(lastChatSendMs, now, kChatSendGapMs)) {
            SendChatText(true, kEchoRoom);
            UpdateChatTarget();
        }
        // A press inside the limit still counts, so a held burst sends once.
        lastChatSendMs = now;
    }
    if (on(KLVLS_ChatCreateBtn) && lobby) {
        if (lobby->chatState.GetState() != kChatIn) {
            AskChatRoomName(*this);
        } else if (const ChatRoom* chat = SelectedChatRoom(*this); local && chat && chat->permanent) {
            lobby->LeaveChatRoom(chat->id);
            AskChatRoomName(*this);
        } else {
            Notice(*this, "You must leave your current chat room before creating a new one.");
        }
    }
    if (on(KLVLS_ChatLeaveBtn) && local && lobby)
        if (const ChatRoom* chat = SelectedChatRoom(*this)) {
            const int32_t id = chat->id;
            ShowChatMessage(uint32_t(-1), local->GetName() + " has left chatroom: " + chat->name, "",
                            kChatLineSystem);
            lobby->LeaveChatRoom(id);
        }
    if (on(KLVLS_ChatJoinBtn) && local && lobby)
        if (const ChatRoom* chat = SelectedChatRoom(*this)) {
            const std::string line = local->GetName() + " has asked to join chatroom: " + chat->name;
            lobby->AskToJoinChatRoom(chat->id);
            ShowChatMessage(uint32_t(-1), line, "", kChatLineSystem);
        }
    if (Room() && LocalPlayerOnline())
        AppendEmoticon(EmoticonAt(point, 334, 391, 406));
}

void KLVEntityLobbyScene::OnCommandClick(const ZQPoint& point)
{
    auto on = [&](int32_t element) { return ClickPlacement(Placement(element), point); };
    if (on(KLVLS_BackBtn))
        Question(*this, kExitQuestion, LobbyDialog_Exit);
    if (on(KLVLS_OptionsBtn))
        if (auto box = KLVEntityOptionsScene::CreateBox(KLVEntityOptionsScene::kCloseOnly, ""))
            ShowDialog(LobbyDialog_None, std::move(box), DefaultDialogClosedCallback, nullptr, true);
    if (on(KLVLS_HelpBtn))
        ShowDefinedDialog(*this, "gamehelpbox", LobbyDialog_None);
    if (on(KLVLS_RefreshBtn))
        RefreshTab();
}

void KLVEntityLobbyScene::RefreshTab()
{
    // Every tab counts from the last news refresh: only the news tab stores
    // its time.
    const uint32_t now = InputNowMs();
    if (!GapPassed(lastNewsRefreshMs, now, kRefreshGapMs))
        return;
    switch (currentTab) {
    case LobbyTab_News:
        RefreshNews();
        lastNewsRefreshMs = now;
        break;
    case LobbyTab_Players:
        RefreshPlayerList();
        playerDetailsTimer = kDetailsDelayMs;
        break;
    case LobbyTab_Games:
        if (ZQEntity2DGUIElement* status = Element(KLVLS_SpectateStatusTxt))
            status->SetVisible(false);
        spectateRefusal = 0;
        gameDetailsTimer = kDetailsDelayMs;
        RefreshGameList();
        break;
    case LobbyTab_Chat:
        chatNew = 0;
        RefreshChatRoomList();
        if (KLVLobbyCallback* lobby = Lobby())
            lobby->RequestChatRoomList();
        chatDetailsTimer = kDetailsDelayMs;
        break;
    default: break;
    }
}

// ---- The open-game search ----------------------------------------------------------------

namespace {

// Whether the candidate's host is enough faster than the best's to win.
// Pings are signed, -1 unmeasured: an unsigned difference would wrap when the
// candidate is the slower one and hand the game to the worse host.
bool PingPrefers(int32_t candidate, int32_t best)
{
    if (best == -1)
        return candidate != -1 && candidate < 200;
    if (candidate == -1)
        return best > 200;
    return best - candidate > 25;
}

}  // namespace

int32_t KLVEntityLobbyScene::FindOpenGame() const
{
    const ZQLobby* room = Room();
    const KLVLobbyCallback* lobby = Lobby();
    KLVGame* app = KLVGame::GetSingleton();
    if (!room || !lobby || !app)
        return -1;
    const ZQLobbyPlayer* local = LocalPlayer();
    const int32_t spectatorLimit = GameSettings::Get().GetMaxSpectators();
    const KLVGameInstance* best = nullptr;
    for (const auto& record : room->games) {
        const auto* game = dynamic_cast<const KLVGameInstance*>(record.get());
        if (!game || game->state != ZQLobbyGame::kWaiting || !app->FindBoardset(game->boardsetId) ||
            (local && uint32_t(game->hostPlayerId) == local->id))
            continue;
        if (!best || PrefersGame(*game, *best, spectatorLimit))
            best = game;
    }
    return best ? best->gameId : -1;
}

bool KLVEntityLobbyScene::PrefersGame(const KLVGameInstance& game, const KLVGameInstance& best, int32_t spectatorLimit) const
{
    // Privacy decides first; pings compare only games of equal privacy, and
    // the spectators only games the pings do not tell apart.
    if (bool(game.privateGame) != bool(best.privateGame))
        return best.privateGame && !game.privateGame;
    const ZQLobbyPlayer* host = Lobby()->FindPlayer(uint32_t(game.hostPlayerId));
    const ZQLobbyPlayer* bestHost = Lobby()->FindPlayer(uint32_t(best.hostPlayerId));
    if (host && bestHost) {
        if (PingPrefers(host->ping, bestHost->ping))
            return true;
        if (PingPrefers(bestHost->ping, host->ping))
            return false;
    }
    return game.maxSpectators > best.maxSpectators && game.maxSpectators <= spectatorLimit;
}

void KLVEntityLobbyScene::OfferOpenGame()
{
    if (!Room()) {
        Notice(*this, "You just be logged into a game room before you can start a game.");
        return;
    }
    const int32_t found = FindOpenGame();
    if (found < 0) {
        Notice(*this, "There are no games available to join.\r\nTo host your own game, click 'Host Game'.");
        return;
    }
    selectedGameId = found;
    RefreshGameList();
    const KLVGameInstance* game = SelectedGame();
    const ZQLobbyPlayer* host = game ? Lobby()->FindPlayer(uint32_t(game->hostPlayerId)) : nullptr;
    Question(*this,
             host ? host->GetName() + " is looking for an opponent.\r\nWould you like to join their game?"
                  : std::string("An available game has been found.\r\nWould you like to join?"),
             LobbyDialog_OpenGameFound);
}

// ---- Wheel and keys -----------------------------------------------------------------------

void KLVEntityLobbyScene::StepTabList(int32_t property)
{
    switch (currentTab) {
    case LobbyTab_News:
        ListStep(Element(KLVLS_NewsList), property);
        MarkDirty(kDeleteNewsColumn);
        break;
    case LobbyTab_Players:
        ListStep(Element(KLVLS_PlayerList), property);
        UpdatePlayerDetails();
        break;
    case LobbyTab_Games:
        ListStep(Element(KLVLS_GamesList), property);
        UpdateGameDetails();
        break;
    default: break;
    }
}

int32_t KLVEntityLobbyScene::OnMouseWheel(int32_t delta)
{
    if (!modal)
        StepTabList(delta > 0 ? GuiProp_ListLineUp : GuiProp_ListLineDown);
    return ZQEntity2DScene::OnMouseWheel(delta);
}

int32_t KLVEntityLobbyScene::OnKeyDown(int32_t key)
{
    if (modal)
        return ZQEntity2DScene::OnKeyDown(key);
    const bool chatting = currentTab == LobbyTab_Chat || gameChatMode;
    if (chatting && Room() && LocalPlayerOnline())
        EditPlacementText(Placement(KLVLS_ChatMsgTxt), key, &chatText,
                          currentTab == LobbyTab_FullView ? kMaxFullViewChatText : kMaxChatText);
    if (currentTab == LobbyTab_News)
        EditNewsField(key);
    switch (key) {
    case 9:
        if (currentTab == LobbyTab_FullView)
            JoinGameChatRoom(!gameChatMode);
        else if (currentTab == LobbyTab_News)
            FocusNewsField(newsComposeFocus % 3 + 1);
        break;
    case 13:
        if (currentTab == LobbyTab_News) {
            if (SendNews())
                ResetNewsCompose();
            return 1;
        }
        if (currentTab == LobbyTab_Chat ||
            (gameChatMode && (currentTab == LobbyTab_Games || currentTab == LobbyTab_FullView))) {
            const uint32_t now = InputNowMs();
            if (GapPassed(lastChatSendMs, now, kChatSendGapMs)) {
                SendChatText(false, kEchoRoom);
                lastChatSendMs = now;
            }
        }
        break;
    case 27:
        if (currentTab == LobbyTab_FullView)
            SelectTab(LobbyTab_Games);
        else
            Question(*this, kExitQuestion, LobbyDialog_Exit);
        return 1;
    case ZQKey_Up:
    case ZQKey_Down:
        // The message field takes the line keys itself.
        if (currentTab != LobbyTab_News || newsComposeFocus != 3)
            StepTabList(key == ZQKey_Up ? GuiProp_ListLineUp : GuiProp_ListLineDown);
        break;
    case ZQKey_PageUp:
    case ZQKey_PageDown: StepTabList(key == ZQKey_PageUp ? GuiProp_ListPageUp : GuiProp_ListPageDown); break;
    case ZQKey_F1 + 8:
        if (ZQLobby* room = Room()) {
            room->logOn = room->logOn ? 0 : 1;
            Lobby()->PostStatusLine(room->logOn ? "Lobby Log Turned On" : "Lobby Log Turned Off");
        }
        break;
    default: break;
    }
    return ZQEntity2DScene::OnKeyDown(key);
}

void KLVEntityLobbyScene::EditNewsField(int32_t key)
{
    switch (newsComposeFocus) {
    case 1: EditPlacementText(Placement(KLVLS_NewsToTxt), key, &newsRecipient, 50); break;
    case 2: EditPlacementText(Placement(KLVLS_NewsSubjectTxt), key, &newsSubject, 50); break;
    case 3: EditPlacementText(Placement(KLVLS_NewsMsgTxt), key, &newsMessage, 130); break;
    default: break;
    }
}

// ---- Dialog results -----------------------------------------------------------------------

bool KLVEntityLobbyScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    KLVLobbyCallback* lobby = Lobby();
    if (!dialog || !lobby)
        return true;
    const int32_t result = dialog->GetResult();
    switch (dialog->GetDialogId()) {
    case LobbyDialog_CreatePlayer: OnCreatePlayerClosed(dialog, result); break;
    case LobbyDialog_JoinQuestion:
        lobby->SendJoinResponse(result == kYes                          ? ZQLobbyCallback::JoinAccepted
                                : result == ZQDialogResult_TimedOut ? ZQLobbyCallback::JoinNoAnswer
                                                                        : ZQLobbyCallback::JoinDeclined);
        break;
    case LobbyDialog_DeleteHostedGame:
        if (result == kYes) {
            lobby->CancelGame();
            selectedGameId = -1;
            RefreshGameList();
        }
        break;
    case LobbyDialog_DeleteLocalPlayer:
        if (result == kYes)
            DeleteLocalPlayer();
        break;
    case LobbyDialog_JoinTimeout:
        if (result == kYes)
            lobby->SendJoinRequest(uint32_t(StateInt(lobby->gameState, ZQLobbyCallback::kKeyOpponent,
                                                     int32_t(lobby->localPlayerId))),
                                   uint32_t(StateInt(lobby->gameState, ZQLobbyCallback::kKeyHost, 0)),
                                   StateInt(lobby->gameState, ZQLobbyCallback::kKeyGame, -1));
        else
            lobby->gameState.SetState(ZQLobbyCallback::kGameIdle, 0.0f, nullptr, nullptr);
        break;
    case LobbyDialog_JoinCancelsOther:
    case LobbyDialog_OpenGameFound:
        if (result == kYes)
            JoinSelectedGame();
        break;
    case LobbyDialog_ChatRoomInvite:
        lobby->AnswerChatRoomInvite(uint32_t(StateInt(lobby->chatState, kChatKeyInviter, 0)),
                                    StateInt(lobby->chatState, kChatKeyRoom, 0), ChatAnswer(result));
        break;
    case LobbyDialog_ChatRoomAskToJoin:
        lobby->JoinChatRoom(uint32_t(StateInt(lobby->chatState, kChatKeyAsker, 0)),
                            StateInt(lobby->chatState, kChatKeyRoom, 0), ChatAnswer(result));
        break;
    case LobbyDialog_NameTaken: OnNameTakenClosed(result); break;
    case LobbyDialog_LeaveChatRoom: OnLeaveChatRoomClosed(result); break;
    case LobbyDialog_Exit:
        if (result == kYes)
            ExitOnline();
        break;
    case LobbyDialog_FindPlayer:
        if (result == kInputOk)
            LookUpPlayer(InputName(dialog));
        break;
    case LobbyDialog_ChatRoomName:
        if (result == kInputOk)
            OpenNamedChatRoom(InputName(dialog));
        break;
    case LobbyDialog_DeleteNews:
        if (result == kYes)
            DeleteNewsItem();
        newsToDelete.reset();
        break;
    case LobbyDialog_ChangePlayer: OnChangePlayerClosed(*this, dialog, result); break;
    case LobbyDialog_HostGame: OnHostGameClosed(*this, dialog, result); break;
    case LobbyDialog_AdminDeletePlayer: OnAdminDeleteClosed(*this, result); break;
    case LobbyDialog_NoRoom:
        if (result == kYes)
            OpenRoomList(*this);
        break;
    case LobbyDialog_ChangeLobby: OnRoomListClosed(*this, dialog, result); break;
    case LobbyDialog_CreateLobby: OnCreateLobbyClosed(*this, dialog, result); break;
    case LobbyDialog_Admin: OnAdminClosed(*this, dialog, result); break;
    default: break;
    }
    return true;
}

void KLVEntityLobbyScene::OnCreatePlayerClosed(ZQEntityDialogBox* dialog, int32_t result)
{
    KLVLobbyCallback* lobby = Lobby();
    auto* inner = DialogSceneOf<ZQEntityCreatePlayerScene>(dialog, ZQKindCreatePlayer);
    ZQLobbyPlayer* player = inner ? inner->player : nullptr;
    if (inner)
        inner->player = nullptr;
    switch (result) {
    case ZQEntityCreatePlayerScene::kCreateCancelled:
        if (player && lobby->localPlayer == player)
            lobby->SetLocalPlayer(nullptr);
        // Only a player this scene made is deleted: an edited record is the
        // room's.
        if (player && newPlayer.get() == player) {
            lobby->ForgetPlayer(player);
            newPlayer.reset();
        }
        lobby->SetLocalPlayer(nullptr);
        break;
    case ZQEntityCreatePlayerScene::kEdited:
        if (player)
            lobby->SendPlayerEdit(player);
        break;
    case ZQEntityCreatePlayerScene::kCreated: {
        if (!player)
            break;
        lobby->SetLocalPlayer(player);
        ZQLobby* room = Room();
        if (room && lobby->localPlayer)
            lobby->Login(room->roomId, player->GetName(), inner->password, player->reserved, lobby->LoginVersion(),
                         true, true);
        break;
    }
    default: break;
    }
}

void KLVEntityLobbyScene::DeleteLocalPlayer()
{
    KLVLobbyCallback* lobby = Lobby();
    ZQLobbyPlayer* local = LocalPlayer();
    if (!local)
        return;
    DeletePlayerRecord(*this, local->id);
    lobby->Logout(false);
    lobby->SetLocalPlayer(nullptr);
    RefreshPlayerList();
}

void KLVEntityLobbyScene::OnNameTakenClosed(int32_t result)
{
    KLVLobbyCallback* lobby = Lobby();
    ZQLobbyPlayer* local = LocalPlayer();
    if (!local)
        return;
    // A profile keeps its own name: the room's player becomes a copy.
    auto* profile = dynamic_cast<KLVPlayer*>(local);
    KLVGame* app = KLVGame::GetSingleton();
    if (profile && app && app->HasPlayer(profile)) {
        std::unique_ptr<KLVPlayer> copy = profile->NewInstance();
        copy->name = profile->name;
        copy->notes = profile->notes;
        copy->CopyPasswordFrom(*profile);
        copy->logoId = profile->logoId;
        copy->playerId = profile->playerId;
        copy->paddleRef = profile->paddleRef;
        local = copy.get();
        if (newPlayer)
            lobby->ForgetPlayer(newPlayer.get());
        newPlayer = std::move(copy);
        lobby->SetLocalPlayer(local);
    }
    ZQLobby* room = Room();
    if (result != kYes || !room) {
        ShowCreatePlayerBox(*this, local, false);
        return;
    }
    const TimedState& login = lobby->connectionState;
    local->name = StateString(login, ZQLobbyCallback::kLoginSuggestion);
    lobby->Login(room->roomId, local->name, StateString(login, ZQLobbyCallback::kLoginPassword),
                 StateString(login, ZQLobbyCallback::kLoginReserved),
                 StateInt(login, ZQLobbyCallback::kLoginVersion, lobby->LoginVersion()),
                 StateInt(login, ZQLobbyCallback::kLoginNewPlayer, 0) != 0,
                 StateInt(login, ZQLobbyCallback::kLoginRemember, 0) != 0);
}

void KLVEntityLobbyScene::OnLeaveChatRoomClosed(int32_t result)
{
    KLVLobbyCallback* lobby = Lobby();
    const bool rememberedRoom = lastChatSelectionKind == ChatTarget::kChatRoom;
    if (result == kYes && LocalPlayer() && rememberedRoom) {
        lobby->LeaveChatRoom(lastChatSelectionId);
        lastChatSelectionKind = chatSelection ? chatSelection->kind : 0;
        lastChatSelectionId = chatSelection ? chatSelection->id : 0;
        AutoJoinChatRoom();
        return;
    }
    const ChatTarget* remembered = FindChatTarget(lastChatSelectionKind, lastChatSelectionId);
    chatSelection = remembered ? std::optional<ChatTarget>(*remembered) : std::nullopt;
    if (!remembered)
        lastChatSelectionKind = lastChatSelectionId = 0;
    RefreshChatRoomList();
}

void KLVEntityLobbyScene::ExitOnline()
{
    KLVLobbyCallback* lobby = Lobby();
    StopSpectating();
    if (lobby->onlineScene == this)
        lobby->onlineScene = nullptr;
    if (LocalPlayer())
        lobby->Logout(false);
    // Closing the room saves it, lets every connection go and leaves no
    // local player or current game.
    lobby->ChangeLobby(nullptr, "", "", 0);
    lobby->SetLocalPlayer(nullptr);
    selectedPlayerId = 0;
    lobby->selectedPlayer = nullptr;
    lobby->currentGame = nullptr;
    lobby->chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
    lobby->connectionState.SetState(ZQLobbyCallback::kConnecting, 0.0f, nullptr, nullptr);
    lobby->gameState.SetState(ZQLobbyCallback::kGameIdle, 0.0f, nullptr, nullptr);
    if (ZQGame* game = ZQGame::GetSingleton())
        game->ChangeScene("KLVMenuScene", "KLVMenuScene", -1);
}

void KLVEntityLobbyScene::LookUpPlayer(const std::string& name)
{
    ZQLobby* room = Room();
    if (!room || name.empty()) {
        Notice(*this, "You must select a game room\r\nbefore you can look up a player.");
        return;
    }
    if (ZQLobbyPlayer* found = room->FindPlayerByName(name)) {
        selectedPlayerId = found->id;
        RefreshPlayerList();
    } else if (HostsRoom()) {
        Notice(*this, "Player '" + name + "' could not be found in this game room.");
    } else {
        Lobby()->SendFindPlayer(name);
    }
}

void KLVEntityLobbyScene::OpenNamedChatRoom(std::string name)
{
    std::string message;
    if (Lobby()->ValidateName(name, &message, true))
        Lobby()->OpenChatRoom(name, {});
    else
        Notice(*this, message);
}

void KLVEntityLobbyScene::DeleteNewsItem()
{
    if (!newsToDelete)
        return;
    ZQLobbyPlayer* local = LocalPlayer();
    NewsList& list = local ? local->receivedNews : newsList;
    const int32_t type = newsToDelete->first, id = newsToDelete->second;
    list.remove_if([&](const std::unique_ptr<NewsItem>& item) { return item && item->type == type && item->id == id; });
    ShowNewsList();
}
