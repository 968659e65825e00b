// The lobby screen's clicks, wheel and keys, and its search for an open game.
#include "online/KLVEntityLobbyScene.h"

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQInputEvent.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/chat/ChatRoom.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVLobbyNewsLine.h"
#include "online/LobbySceneBoxes.h"
#include "online/dialogs/KLVEntityAdminScene.h"
#include "online/dialogs/KLVEntityHostGameScene.h"

using namespace LobbyScene;

namespace {

// The chat state's step of a player in a room, as the lobby service sets it.
constexpr int32_t kChatIn = 104;
// Chat lines the scene writes itself.
constexpr int32_t kChatLineSystem = 8;
// Passed to SendChatText as the kind of its line: the games tab's send button uses the first,
// while the chat tab and the Enter key use the second.
constexpr int32_t kEchoPlayer = 2, kEchoRoom = 10;

constexpr uint32_t kChatSendGapMs = 1000;
constexpr uint32_t kRefreshGapMs = 2000;
constexpr float kDetailsDelayMs = 750.0f;
constexpr uint32_t kMaxChatText = 80;
constexpr uint32_t kMaxFullViewChatText = 50;
constexpr int32_t kMaxLookupName = 16;
constexpr int32_t kEmoticons = 8;
// An emoticon is entered as a key code: index 3 goes to the text field as 243.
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
    // The squares are 15 wide and start every 20 pixels. From left 14, square 2 runs from 54 to 69
    // and takes x 55 to 68; the space between two squares gives -1.
    for (int32_t i = 0; i < kEmoticons; ++i)
        if (Inside({left + 20 * i, left + 15 + 20 * i, top, bottom}, point))
            return i;
    return -1;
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
    // Without a game object the clock reads 0, which the callers then handle like any other time.
    const ZQGame* game = ZQGame::GetSingleton();
    return game ? game->gameTime : 0;
}

namespace {

// Whether more than gap ms passed since then; always for never. Compared by
// unsigned difference, so the timer's wrap does not stop the input.
bool GapPassed(const std::optional<uint32_t>& then, uint32_t now, uint32_t gap)
{
    // With then at 0xFFFFFFFB and now at 5 the difference is 10, as it should be across the wrap.
    // The gap has to be exceeded: exactly 1000 ms is not yet enough for a chat send.
    return !then || now - *then > gap;
}

// ---- Opening dialogs -------------------------------------------------------------------

// Shows the centred dialog scene of the definition, modal under the id; false
// (nothing shown) when the pack does not define it.
bool ShowDefinedDialog(KLVEntityLobbyScene& scene, const std::string& definition, int32_t id)
{
    // A failed creation is reported rather than shown as an empty modal box, which would block the
    // scene.
    auto box = CreateCentredDialog(definition);
    if (!box)
        return false;
    scene.ShowDialog(id, std::move(box), DefaultDialogClosedCallback, nullptr, true);
    return true;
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
    // The stored ids are signed and the player's is not, so both are cast before they are
    // compared. The first match in the room's order wins.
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

}  // namespace

// ---- Mouse ---------------------------------------------------------------------------

int32_t KLVEntityLobbyScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // A modal dialog gets the click first; the scene's own answer is then the
    // one returned.
    int32_t own = 0;
    // Remembered before the click is passed on, since handling it may close the dialog. The base
    // class has then already had the click, and the returns below use this flag to keep it from
    // getting it twice.
    const bool dialogsFirst = modal != 0;
    if (dialogsFirst) {
        own = ZQEntity2DScene::OnMouseUp(point, button);
        if (own == 1)
            return 1;
    }
    // The full view covers every other control: only its Close button
    // takes a click, which must not reach the Back button it overlaps once
    // the games tab shows it again.
    if (currentTab == LobbyTab_FullView) {
        if (ClickPlacement(Placement(KLVLS_SpectateCloseBtn), point))
            SelectTab(LobbyTab_Games);
        return dialogsFirst ? own : ZQEntity2DScene::OnMouseUp(point, button);
    }
    OnHeaderClick(point);
    // A tab's place in this list is also its number, so the order of the list has to match the
    // LobbyTab values.
    for (size_t tab = 0; tab < LobbyType()->tabs.size(); ++tab)
        if (ClickPlacement(LobbyType()->tabs[tab], point)) {
            SelectTab(int32_t(tab));
            break;
        }
    bool done = false;
    // The current tab is read after the tab buttons were tested, so a click that changed the tab
    // is also offered to the new tab's handler.
    switch (currentTab) {
    case LobbyTab_News: OnNewsClick(point); break;
    case LobbyTab_Players: OnPlayersClick(point); break;
    case LobbyTab_Games: done = OnGamesClick(point); break;
    case LobbyTab_Chat: OnChatClick(point); break;
    default: break;
    }
    // Set when the games tab has dealt with the Host button. The command buttons and the base
    // class then do not see the click.
    if (done)
        return 1;
    OnCommandClick(point);
    return dialogsFirst ? own : ZQEntity2DScene::OnMouseUp(point, button);
}

void KLVEntityLobbyScene::OnHeaderClick(const ZQPoint& point)
{
    auto on = [&](int32_t element) { return ClickPlacement(Placement(element), point); };
    // The button and the panel beside it act alike. The player's side needs a room first, because
    // the box for changing the player is opened for that room.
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
    // The bounds are exclusive: y 353 to 361 picks field 1, 366 to 374 field 2 and 376 to 409
    // field 3. A click between them, at y 375 for instance, leaves the focus as it was.
    if (9 < point.x && point.x < 450) {
        if (352 < point.y && point.y < 362)
            FocusNewsField(1);
        else if (365 < point.y && point.y < 375)
            FocusNewsField(2);
        else if (375 < point.y && point.y < 410)
            FocusNewsField(3);
    }
    // The click test comes first, so nothing is sent on other clicks, and the fields are emptied
    // only if the sending succeeded.
    if (ClickPlacement(Placement(KLVLS_NewsSendBtn), point) && SendNews())
        ResetNewsCompose();
    // RefreshNews sets the countdown back to kNewsPollMs, so the difference is the time since the
    // last refresh, whether a click or another caller started it.
    if (ClickPlacement(Placement(KLVLS_NewsRefreshBtn), point) && kNewsPollMs - newsPollCountdown > kNewsRefreshGapMs)
        RefreshNews();
    if (LocalPlayer() && Inside({10, 40, 100, 400}, point))
        OnDeleteNewsClick(point);
}

void KLVEntityLobbyScene::RefreshNews()
{
    // Global news is asked for in any case, room news only for a player who is online in a room.
    // The countdown restarts either way.
    RequestGlobalNews();
    ZQLobby* room = Room();
    ZQLobbyPlayer* local = LocalPlayer();
    if (room && IsOnline(local))
        Lobby()->RequestRoomNews(room->roomId, local->id, RoomNewsLastId());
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
    // Limits the rows to lines that exist. A scroll position past the end gives a negative number,
    // and the loop does not run.
    rows = std::min(rows, count - first);
    for (int32_t r = 0; r < rows; ++r) {
        // The squares are 13 high but only 11 apart, so neighbours overlap. At y 116 both row 0
        // and row 1 match, and the upper one wins because the loop returns on its first hit.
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
    // The filter number given to SetPlayerFilter is the position in this array, so the order
    // matters.
    constexpr int32_t filters[] = {KLVLS_PlayerFilterOnline, KLVLS_PlayerFilterFriends, KLVLS_PlayerFilterRank};
    for (int32_t i = 0; i < 3; ++i)
        if (on(filters[i]))
            SetPlayerFilter(i);
    // Read after the list click was handled, so the buttons below act on the player now selected.
    ZQLobbyPlayer* selected = SelectedPlayer();
    // Friend and mute exclude each other.
    auto flip = [&](uint16_t bit, uint16_t other) {
        // The bit is flipped first, and the other is cleared only if the bit ended up set. Marking
        // a muted player as a friend removes the mute; taking the friend mark away again does not
        // bring it back.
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
    // Only the room's host may change this bit. The lobby is told after the change, so it sees the
    // new permissions.
    if (on(KLVLS_AdminToggleBtn) && HostsRoom() && selected) {
        selected->permissions ^= ZQLobbyPlayer::kAdministrator;
        Lobby()->PermissionsChanged(*selected);
        RefreshPlayerList();
    }
    // Only the host's grant opens the box, never a bit this program set.
    if (on(KLVLS_AdminBtn) && Lobby() && KLVEntityAdminScene::HasGrant(*Lobby()))
        OpenAdminBox(*this);
    if (on(KLVLS_PlayerGameBtn)) {
        // The tab has to change first, as UpdateGameDetails returns at once on any other tab.
        SelectTab(LobbyTab_Games);
        ZQLobby* room = Room();
        if (const ZQLobbyGame* game = room && selected ? GameOfPlayer(*room, selected->id) : nullptr) {
            // The row is chosen by game id rather than by position. UpdateGameDetails then reads
            // that selection back from the list.
            if (ZQEntity2DGUIElement* games = Element(KLVLS_GamesList))
                games->SetIntProperty(GuiProp_ListSelectData, game->gameId);
            UpdateGameDetails();
        }
    }
    if (on(KLVLS_PlayerChatBtn)) {
        SelectTab(LobbyTab_Chat);
        // A player who is not online only brings up the chat tab, and the chat target stays as it
        // was.
        if (IsOnline(selected))
            SelectChatTarget(ChatTarget::kPlayer, int32_t(selected->id));
    }
}

bool KLVEntityLobbyScene::OnGamesClick(const ZQPoint& point)
{
    auto on = [&](int32_t element) { return ClickPlacement(Placement(element), point); };
    if (on(KLVLS_GamesList))
        UpdateGameDetails();
    // The host button works only while the game chat is closed. True is returned even if no box
    // could be made, so the click still goes no further.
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
    // Switches between chat and no chat. The test below reads gameChatMode afresh, so it follows
    // whatever this call left there.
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
    // A point outside the squares arrives as -1, which lets the click handlers pass EmoticonAt's
    // result straight in.
    if (index < 0)
        return;
    // The face goes at the end, wherever the caret was left.
    if (ZQEntity2DGUIElement* field = Element(KLVLS_ChatMsgTxt)) {
        std::string shown;
        field->GetStringProperty(GuiProp_TextGet, &shown);
        // The caret is moved to the length of the shown text, as the key goes in where the caret
        // stands.
        field->SetIntProperty(GuiProp_TextCaret, int32_t(shown.size()));
    }
    EditPlacementText(Placement(KLVLS_ChatMsgTxt), kFirstEmoticon + index, &chatText, kMaxChatText);
}

void KLVEntityLobbyScene::AskToJoinSelectedGame()
{
    KLVLobbyCallback* lobby = Lobby();
    if (!lobby)
        return;
    // Only one request can be pending, so a second one asks first. A yes comes back through
    // OnDialogClosed and calls JoinSelectedGame directly, without this test.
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
    // A host id of -1 means nobody is hosting. It has to be tested before the cast, which would
    // turn it into a very large id.
    if (local && game && game->hostPlayerId != -1)
        Lobby()->SendJoinRequest(local->id, uint32_t(game->hostPlayerId), game->gameId);
}

void KLVEntityLobbyScene::OnChatClick(const ZQPoint& point)
{
    auto on = [&](int32_t element) { return ClickPlacement(Placement(element), point); };
    KLVLobbyCallback* lobby = Lobby();
    ZQLobbyPlayer* local = LocalPlayer();
    if (on(KLVLS_ChatList)) {
        // A copy is kept so that a click on the row already selected is not handled as a change of
        // target.
        const std::optional<ChatTarget> before = chatSelection;
        AutoJoinChatRoom();
        if (chatSelection != before) {
            UpdateChatTarget();
            // The details timer restarts only for a chat room, not when a player is chosen.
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
        // Outside a chat room the name is asked for at once. From a permanent room the player is
        // taken out first, while any other room has to be left by the player.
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
            // The id is copied and the message built while the room is still known to exist; the
            // pointer is not used after leaving.
            const int32_t id = chat->id;
            ShowChatMessage(uint32_t(-1), local->GetName() + " has left chatroom: " + chat->name, "",
                            kChatLineSystem);
            lobby->LeaveChatRoom(id);
        }
    if (on(KLVLS_ChatJoinBtn) && local && lobby)
        if (const ChatRoom* chat = SelectedChatRoom(*this)) {
            // The line is built before the request goes out, so it does not depend on the room
            // afterwards.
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
    // Leaving is only asked about here; ExitOnline runs once OnDialogClosed gets a yes.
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
    // The test is against the last news refresh alone, so refreshing the other tabs is not limited
    // among themselves.
    if (!GapPassed(lastNewsRefreshMs, now, kRefreshGapMs))
        return;
    switch (currentTab) {
    case LobbyTab_News:
        RefreshNews();
        lastNewsRefreshMs = now;
        break;
    case LobbyTab_Players:
        RefreshPlayerList();
        // A refresh sets the timer to the full delay instead of zero, where a new selection starts
        // it. The games and chat tabs do the same.
        playerDetailsTimer = kDetailsDelayMs;
        break;
    case LobbyTab_Games:
        if (ZQEntity2DGUIElement* status = Element(KLVLS_SpectateStatusTxt))
            status->SetVisible(false);
        // An earlier refusal is forgotten together with its text, so the next update no longer
        // greys the preview because of it.
        spectateRefusal = 0;
        gameDetailsTimer = kDetailsDelayMs;
        RefreshGameList();
        break;
    case LobbyTab_Chat:
        // The count of new chat is cleared before the list is rebuilt, and the lobby is then asked
        // for a fresh list.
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
    // Against an unmeasured best, a ping of 150 wins and one of 200 does not. An unmeasured
    // candidate wins only over a best above 200, and two unmeasured hosts do not beat each other.
    if (best == -1)
        return candidate != -1 && candidate < 200;
    if (candidate == -1)
        return best > 200;
    // The lead has to be more than 25 ms: against 130, a ping of 104 wins and one of 105 does not.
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
        // Skips games that are not waiting, those whose boardset is not installed here, and the
        // local player's own. Without a local player there is no own game to leave out.
        if (!game || game->state != ZQLobbyGame::kWaiting || !app->FindBoardset(game->boardsetId) ||
            (local && uint32_t(game->hostPlayerId) == local->id))
            continue;
        // The best is replaced only when a game is preferred to it, so on a tie the one found
        // first stays.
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
    // The lobby is used unchecked, as FindOpenGame has already made sure of it.
    const ZQLobbyPlayer* host = Lobby()->FindPlayer(uint32_t(game.hostPlayerId));
    const ZQLobbyPlayer* bestHost = Lobby()->FindPlayer(uint32_t(best.hostPlayerId));
    if (host && bestHost) {
        // Asked in both directions, because a no to the first question can also mean the pings are
        // too close. Only then, or when a host is unknown, do the spectators decide.
        if (PingPrefers(host->ping, bestHost->ping))
            return true;
        if (PingPrefers(bestHost->ping, host->ping))
            return false;
    }
    // More spectator places win only up to the player's own limit. With a limit of 4 and a best of
    // 2, a game with 4 is preferred and one with 6 is not.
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
    // The found game becomes the selected one before the question appears, because a yes joins
    // whatever is selected. The list is refreshed in between to show it.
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
    // The list is moved first and the details are updated after it, as they read the list's new
    // selection. The chat tab and the full view have no list to step here.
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
    // The lists behind a modal dialog stay still, but the base class gets the wheel in either
    // case.
    if (!modal)
        StepTabList(delta > 0 ? GuiProp_ListLineUp : GuiProp_ListLineDown);
    return ZQEntity2DScene::OnMouseWheel(delta);
}

int32_t KLVEntityLobbyScene::OnKeyDown(int32_t key)
{
    // With a modal dialog open the scene takes no keys itself, so typing does not end up in the
    // fields behind it.
    if (modal)
        return ZQEntity2DScene::OnKeyDown(key);
    // The game chat counts on any tab while it is on. The text fields get the key before the
    // switch below, which then adds what the key does for the scene.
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
            // On the news tab the key ends here even if nothing was sent, so the base class does
            // not act on it as well.
            return 1;
        }
        if (currentTab == LobbyTab_Chat ||
            (gameChatMode && (currentTab == LobbyTab_Games || currentTab == LobbyTab_FullView))) {
            const uint32_t now = InputNowMs();
            // Here the time is stored only after a send, while the send button stores it on every
            // press. Holding this key therefore still sends a line once each gap has passed.
            if (GapPassed(lastChatSendMs, now, kChatSendGapMs)) {
                SendChatText(false, kEchoRoom);
                lastChatSendMs = now;
            }
        }
        break;
    case 27:
        // Leaves the full view first; the exit question appears only on the other tabs. The key
        // ends here in both cases.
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
            // The flag is switched before the line is posted, so the text names the new state.
            room->logOn = room->logOn ? 0 : 1;
            Lobby()->PostStatusLine(room->logOn ? "Lobby Log Turned On" : "Lobby Log Turned Off");
        }
        break;
    default: break;
    }
    // Keys that did not return above still reach the base class, including those a text field has
    // already taken.
    return ZQEntity2DScene::OnKeyDown(key);
}

void KLVEntityLobbyScene::EditNewsField(int32_t key)
{
    // Focus 0 means no field, so the key is dropped. The recipient and subject take up to 50
    // characters and the message up to 130.
    switch (newsComposeFocus) {
    case 1: EditPlacementText(Placement(KLVLS_NewsToTxt), key, &newsRecipient, 50); break;
    case 2: EditPlacementText(Placement(KLVLS_NewsSubjectTxt), key, &newsSubject, 50); break;
    case 3: EditPlacementText(Placement(KLVLS_NewsMsgTxt), key, &newsMessage, 130); break;
    default: break;
    }
}
