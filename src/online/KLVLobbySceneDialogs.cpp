// What the lobby screen does with its dialogs' answers: the join, chat-room,
// name, exit, look-up and news questions, and the boxes it hands on.
#include "online/KLVEntityLobbyScene.h"

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "engine/core/ZQText.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityInputBox.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/LobbySceneBoxes.h"

using namespace LobbyScene;

namespace {

constexpr int32_t kNo = ZQDialogResult_No;
// An input box's OK.
constexpr int32_t kInputOk = 3;

// The chat state's steps and keys, as the lobby service sets them.
constexpr int32_t kChatNone = 100;
// Keys of integers kept in the chat state. The invite answer reads inviter and room, the
// ask-to-join answer reads asker and room.
constexpr int32_t kChatKeyRoom = 1, kChatKeyInviter = 3, kChatKeyAsker = 4;

// A question's answer as the chat-room answers count it.
uint32_t ChatAnswer(int32_t result) { return result == kYes ? 1 : result == kNo ? 2 : 3; }

int32_t StateInt(const TimedState& state, int32_t key, int32_t fallback)
{
    // The fallback is in place before the lookup, so it is what comes back when GetInt writes
    // nothing.
    int32_t value = fallback;
    state.GetInt(key, value);
    return value;
}

std::string StateString(const TimedState& state, int32_t key)
{
    // The caller gets its own string, so later changes to the state do not reach text that was
    // already read.
    std::string value;
    state.GetString(key, value);
    return value;
}

// The typed text of an input box, trimmed and upper-cased.
std::string InputName(ZQEntityDialogBox* dialog)
{
    // A box of another kind, or null, gives an empty name, so the callers have to cope with one.
    auto* box = dynamic_cast<ZQEntityInputBox*>(dialog);
    std::string name = box ? TrimBlanks(box->inputText) : std::string();
    ToUpperInPlace(name);
    return name;
}

}  // namespace

// ---- Dialog results -----------------------------------------------------------------------

bool KLVEntityLobbyScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    // Without a lobby no answer is acted on. The handlers called from here use Lobby() without a
    // check of their own and rely on this test, so a new caller has to make the same one.
    KLVLobbyCallback* lobby = Lobby();
    if (!dialog || !lobby)
        return true;
    const int32_t result = dialog->GetResult();
    // Ids without a case need no action, such as the LobbyDialog_None used for the options and
    // help boxes.
    switch (dialog->GetDialogId()) {
    case LobbyDialog_CreatePlayer: OnCreatePlayerClosed(dialog, result); break;
    case LobbyDialog_JoinQuestion:
        // Only a yes accepts. A time-out is reported as such, and whatever else closed the box
        // counts as declined.
        lobby->SendJoinResponse(result == kYes                          ? ZQLobbyCallback::JoinAccepted
                                : result == ZQDialogResult_TimedOut ? ZQLobbyCallback::JoinNoAnswer
                                                                        : ZQLobbyCallback::JoinDeclined);
        break;
    case LobbyDialog_DeleteHostedGame:
        if (result == kYes) {
            lobby->CancelGame();
            // The selection is dropped before the list is refreshed, so the refresh does not start
            // from the cancelled game's id.
            selectedGameId = -1;
            RefreshGameList();
        }
        break;
    case LobbyDialog_DeleteLocalPlayer:
        if (result == kYes)
            DeleteLocalPlayer();
        break;
    case LobbyDialog_JoinTimeout:
        // A yes repeats the request from the values kept in the game state. Where one is missing,
        // the opponent falls back to the local player, the host to 0 and the game to -1. Other
        // answers return the state to idle.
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
        // The game is not stored with the question: whatever is selected when the box closes is
        // the one joined.
        if (result == kYes)
            JoinSelectedGame();
        break;
    case LobbyDialog_ChatRoomInvite:
        // An answer goes out whichever way the box closed: yes counts as 1, no as 2 and anything
        // else, a time-out included, as 3.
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
        // Input boxes are compared with their own OK value, not with the kYes of the question
        // boxes.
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
        // DeleteNewsItem reads this, so it is cleared afterwards, and on a refusal too, so that no
        // old choice is left behind.
        newsToDelete.reset();
        break;
    case LobbyDialog_ChangePlayer: OnChangePlayerClosed(*this, dialog, result); break;
    case LobbyDialog_HostGame: OnHostGameClosed(*this, dialog, result); break;
    case LobbyDialog_AdminDeletePlayer: OnAdminDeleteClosed(*this, result); break;
    case LobbyDialog_NoRoom:
        if (result == kYes)
            OpenRoomList(*this);
        break;
    case LobbyDialog_UncheckedRoom:
        // The room is asked again whether it is still unchecked, since that may have changed while
        // the question was open.
        if (result == kYes && lobby->RoomUnchecked())
            lobby->ConfirmRoom();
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
    // The pointer is taken out of the dialog's scene and cleared there, so that the dialog no
    // longer refers to a player that the cancel case below may destroy.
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
            // The lobby has to drop the player while the record still exists; the reset on the
            // next line frees it.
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
        // The lobby's local player is read back after it was set, so a login goes out only if one
        // is really in place and a room is chosen.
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
    // The id is read and the record deleted while the player is still the local one. The list is
    // refreshed last, when the logout is done and no local player remains.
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
        // Moving a unique_ptr leaves the object where it is, so this pointer stays valid once
        // newPlayer owns the copy.
        local = copy.get();
        // The assignment below destroys the player held so far, so the lobby has to forget it
        // first.
        if (newPlayer)
            lobby->ForgetPlayer(newPlayer.get());
        newPlayer = std::move(copy);
        lobby->SetLocalPlayer(local);
    }
    ZQLobby* room = Room();
    // Any answer but yes, or having no room, reopens the create-player box on the same record,
    // which is the copy if one was made above.
    if (result != kYes || !room) {
        ShowCreatePlayerBox(*this, local, false);
        return;
    }
    // A yes repeats the earlier login from what the connection state kept, with the suggested name
    // in place of the taken one. A missing version falls back to the lobby's own, and missing
    // flags to false.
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
    // The remembered target is the room the question is about, while chatSelection may already
    // point to another one.
    const bool rememberedRoom = lastChatSelectionKind == ChatTarget::kChatRoom;
    if (result == kYes && LocalPlayer() && rememberedRoom) {
        // The remembered id is used here and overwritten just after, so the room has to be left
        // first. The current selection then becomes the remembered one.
        lobby->LeaveChatRoom(lastChatSelectionId);
        lastChatSelectionKind = chatSelection ? chatSelection->kind : 0;
        lastChatSelectionId = chatSelection ? chatSelection->id : 0;
        AutoJoinChatRoom();
        return;
    }
    // Staying puts the selection back on the remembered target. If that target can no longer be
    // found, both the selection and the memory of it are cleared.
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
    // Cleared only if it still points here, so another scene that has registered itself is left
    // alone.
    if (lobby->onlineScene == this)
        lobby->onlineScene = nullptr;
    // The logout comes before the room is closed and the local player is cleared, because both are
    // gone after that.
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
    // The records at hand are searched first. If the name is not there, the host can say so at
    // once, while any other player sends the question on.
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
    // On a refusal, the message filled in by ValidateName is what the player gets to see.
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
    // With a local player the news comes from that player's own list, otherwise from the scene's.
    // An item goes only if both type and id match, so equal ids of different types do not remove
    // each other.
    NewsList& list = local ? local->receivedNews : newsList;
    const int32_t type = newsToDelete->first, id = newsToDelete->second;
    list.remove_if([&](const std::unique_ptr<NewsItem>& item) { return item && item->type == type && item->id == id; });
    ShowNewsList();
}
