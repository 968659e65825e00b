// The lobby screen's boxes for the room list, the room's details, the login,
// hosting a game and administration: opening each and acting on its answer.
#include "online/KLVEntityLobbyScene.h"

#include <sodium.h>

#include "app/GameSettings.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQLog.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"
#include "online/LobbySceneBoxes.h"
#include "online/dialogs/KLVEntityAdminScene.h"
#include "online/dialogs/KLVEntityChangePlayerScene.h"
#include "online/dialogs/KLVEntityHostGameScene.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"
#include "online/rooms/ZQEntityCreateLobbyScene.h"

using namespace LobbyScene;

namespace {

constexpr uint32_t kNoticeButtons = 1;
constexpr uint32_t kQuestionButtons = 6;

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
    // The open room chosen again after its tries stopped (another room had
    // answered at its address) is tried again, from a new link.
    lobby.StartOver();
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

}  // namespace

namespace LobbyScene {

// The create-player box over the scene for the player, in create or edit
// mode; an administrator edits another player's record.
void ShowCreatePlayerBox(KLVEntityLobbyScene& scene, ZQLobbyPlayer* player, bool editing, bool byAdmin)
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

void Notice(KLVEntityLobbyScene& scene, const std::string& text, int32_t id)
{
    scene.ShowMessageBox(text, id, kNoticeButtons, DefaultDialogClosedCallback, nullptr);
}

void Question(KLVEntityLobbyScene& scene, const std::string& text, int32_t id)
{
    scene.ShowMessageBox(text, id, kQuestionButtons, DefaultDialogClosedCallback, nullptr);
}

// ---- The room, player, host-game and administrator dialogs ----------------------------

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

}  // namespace LobbyScene
