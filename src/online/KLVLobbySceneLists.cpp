// The lobby screen's lists (players, games, chat targets) and chat.
#include "online/KLVEntityLobbyScene.h"

#include "app/KLVGameRegistry.h"
#include "board/match/KLVGameInstance.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/chat/ChatRoom.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/LobbyListLines.h"

namespace {

// These two values are compared with lobby->chatState: kChatNone lets ShowChatRoom ask to join a
// permanent room, and kChatIn is required before InChatRoom believes the stored room id.
constexpr int32_t kChatNone = 100, kChatIn = 104;
constexpr int32_t kChatRoomKey = 1;
// Used as the sender id when a line has no player behind it, such as the auto-join notice, or when
// there is no local player.
constexpr uint32_t kNoSender = 0xFFFFFFFF;
constexpr uint32_t kYesNo = 6;
constexpr ZQRect kChatDetailsArea{6, 315, 305, 415};

const ZQColour kWhite = ZQColour::FromRGBA(255, 255, 255);
const ZQColour kPublicRoomGreen = ZQColour::FromRGBA(0, 255, 0);
const ZQColour kPrivateRoomYellow = ZQColour::FromRGBA(255, 255, 0);

// The marks a row shows: one's own row carries no friend mark, though the
// login sets the bit for the player itself.
uint16_t ShownPermissions(const ZQLobbyPlayer& player, const ZQLobbyPlayer* local)
{
    // Oneself is recognised by address, so both pointers must come from the same room's records.
    // The bit is cleared in the returned copy only; the player keeps it.
    return &player == local ? uint16_t(player.permissions & ~ZQLobbyPlayer::kFriend) : player.permissions;
}

int32_t LineCount(const ZQEntity2DGUIElement* list)
{
    int32_t count = 0;
    list->GetIntProperty(GuiProp_ListItemCount, &count);
    return count;
}

int32_t SelectedLine(const ZQEntity2DGUIElement* list)
{
    int32_t line = -1;
    list->GetIntProperty(GuiProp_ListSelection, &line);
    return line;
}

// The user data of the selected line; fallback without one.
int32_t SelectedData(const ZQEntity2DGUIElement* list, int32_t fallback)
{
    // The data property belongs to whichever line is selected, so an empty list or a negative
    // selection has to be ruled out before it is read.
    if (LineCount(list) == 0 || SelectedLine(list) < 0)
        return fallback;
    int32_t data = fallback;
    list->GetIntProperty(GuiProp_ListItemData, &data);
    return data;
}

// A list line takes the element's colour as it is added.
void SetColour(ZQEntity2DGUIElement* element, const ZQColour& colour)
{
    element->SetIntProperty(GuiProp_ColourAlpha, colour.alpha);
    element->SetIntProperty(GuiProp_ColourRed, colour.red);
    element->SetIntProperty(GuiProp_ColourBlue, colour.blue);
    element->SetIntProperty(GuiProp_ColourGreen, colour.green);
}

// Appends a line, selects it and gives it its data; the new line's index.
int32_t AddLine(ZQEntity2DGUIElement* list, const std::string& text, int32_t data)
{
    // Order matters: the data is written to the selected line, so the new line must be selected
    // first. It is appended at the end, so with three lines after the add its index is 2. Callers
    // filling a list must put the selection back afterwards, because each call moves it.
    list->SetStringProperty(GuiProp_ListAddItem, text);
    const int32_t line = LineCount(list) - 1;
    list->SetIntProperty(GuiProp_ListSelection, line);
    list->SetIntProperty(GuiProp_ListItemData, data);
    return line;
}

// Show, Enable, Place and SetText accept null, so callers can pass the result of Element()
// straight in.
void Show(ZQEntity2DGUIElement* element, bool shown)
{
    if (element)
        element->SetVisible(shown);
}

void Enable(ZQEntity2DGUIElement* element, bool enabled)
{
    if (element)
        element->SetDisabled(!enabled);
}

void Place(ZQEntity2DGUIElement* element, int32_t x, int32_t y)
{
    if (element)
        element->SetPosition({x, y});
}

void SetText(ZQEntity2DGUIElement* element, const std::string& text)
{
    if (element)
        element->SetStringProperty(GuiProp_TextSet, text);
}

// A member's join number: its place in the room's member list, which keeps
// the order of joining.
std::optional<int32_t> JoinNumber(const ChatRoom& chat, const ZQLobbyPlayer* player)
{
    // Members are matched by address and numbered from 0. Someone who is not in the room has no
    // number, which is different from number 0, the first to join.
    for (size_t i = 0; i < chat.members.size(); ++i)
        if (chat.members[i] == player)
            return int32_t(i);
    return std::nullopt;
}

// Deleted players are never listed; the filters pick the online players,
// the friends (and oneself) or the ten best.
bool PassesFilter(const ZQLobbyPlayer& player, int32_t filter, const ZQLobbyPlayer* local)
{
    // Tested before the filters, because a deleted record may still carry a friend bit or a rank
    // that would let it through.
    if (player.status & ZQLobbyPlayer::kDeleted)
        return false;
    switch (filter) {
    case LobbyPlayerFilter_Online: return (player.status & ZQLobbyPlayer::kOnline) != 0;
    case LobbyPlayerFilter_Friends: return (player.permissions & ZQLobbyPlayer::kFriend) != 0 || &player == local;
    // Ranks count from 0, so the ten best are 0 to 9; a negative rank never qualifies.
    case LobbyPlayerFilter_TopTen: return player.rank >= 0 && player.rank < 10;
    // An unknown filter value matches nobody and gives an empty list.
    default: return false;
    }
}

bool IsAdministrator(const ZQLobbyPlayer* player)
{
    return player && (player->permissions & ZQLobbyPlayer::kAdministrator) != 0;
}

}  // namespace

// ---- Players ---------------------------------------------------------------------

void KLVEntityLobbyScene::ShowFoundPlayer(uint32_t playerId)
{
    // The id is stored first because the rebuild begins by reading which selection to keep. A
    // found player whom the filter hides still gets a line there.
    selectedPlayerId = playerId;
    RefreshPlayerList();
}

void KLVEntityLobbyScene::RefreshPlayerList()
{
    ZQEntity2DGUIElement* list = Element(KLVLS_PlayerList);
    if (!list)
        return;
    ZQLobby* room = Room();
    // Read before the list is cleared and refilled, since every AddLine moves the list's own
    // selection.
    const ZQLobbyPlayer* kept = SelectedPlayer();
    list->SetIntProperty(GuiProp_ListClear, 0);
    int32_t keptLine = -1;
    if (room) {
        // Lines are added in the order of room->players, so sorting has to come before the loop.
        room->SortPlayers(playerFilter == LobbyPlayerFilter_Online ? 1 : 3);
        const ZQLobbyPlayer* local = LocalPlayer();
        for (const auto& player : room->players) {
            if (!PassesFilter(*player, playerFilter, local))
                continue;
            const int32_t line = AddLine(list, LobbyLines::PlayerLine(player->status, ShownPermissions(*player, local),
                                                                      player->GetName()),
                                         int32_t(player->id));
            if (player.get() == kept)
                keptLine = line;
        }
    }
    // After the loop the last added line is the selected one. A kept player who was listed gets
    // the selection back here; one who was filtered out is appended below, where AddLine selects
    // it.
    if (keptLine >= 0) {
        list->SetIntProperty(GuiProp_ListSelection, keptLine);
    } else if (kept) {
        // The selection stays in view even when the filter leaves it out.
        AddLine(list, LobbyLines::PlayerLine(kept->status, ShownPermissions(*kept, LocalPlayer()), kept->GetName()),
                int32_t(kept->id));
    } else {
        list->SetIntProperty(GuiProp_ListSelection, 0);
    }
    selectedPlayerId = kept ? kept->id : 0;
    // Has to follow the assignment to selectedPlayerId, so that the lobby's pointer and the
    // scene's id name the same player.
    if (KLVLobbyCallback* lobby = Lobby())
        lobby->selectedPlayer = SelectedPlayer();
    UpdatePlayerDetails();
}

// ---- Games -----------------------------------------------------------------------

void KLVEntityLobbyScene::RefreshGameList()
{
    ZQEntity2DGUIElement* list = Element(KLVLS_GamesList);
    if (!list)
        return;
    // Kept by id and compared again after the rebuild, which tells whether the selected game
    // survived.
    const int32_t keptId = selectedGameId;
    list->SetIntProperty(GuiProp_ListClear, 0);
    ZQLobby* room = Room();
    int32_t keptLine = -1;
    if (room) {
        room->SortGames();
        for (const auto& game : room->games) {
            // The room holds games by their base type. One that is not a KLVGameInstance gives
            // null here and is listed as neither private nor open to spectators.
            const auto* klv = dynamic_cast<const KLVGameInstance*>(game.get());
            // A negative id means the seat has no player. It must be tested before the cast, which
            // would turn -1 into 4294967295.
            const ZQLobbyPlayer* host =
                game->hostPlayerId >= 0 ? room->FindPlayer(uint32_t(game->hostPlayerId)) : nullptr;
            const ZQLobbyPlayer* opponent =
                game->opponentPlayerId >= 0 ? room->FindPlayer(uint32_t(game->opponentPlayerId)) : nullptr;
            LobbyLines::GameLineFacts facts;
            facts.state = game->state;
            facts.privateGame = klv && klv->privateGame;
            facts.allowsSpectators = klv && klv->maxSpectators > 0;
            if (host) {
                facts.hostPing = host->ping;
                facts.hostName = host->GetName();
            }
            if (opponent)
                facts.opponentName = opponent->GetName();
            const int32_t line = AddLine(list, LobbyLines::GameLine(facts), game->gameId);
            if (game->gameId == keptId)
                keptLine = line;
        }
    }
    // Unlike the player list, a vanished game gets no line of its own; the first line takes over.
    list->SetIntProperty(GuiProp_ListSelection, keptLine >= 0 ? keptLine : 0);
    const int32_t lineId = SelectedData(list, -1);
    selectedGameId = room && room->FindGame(lineId) ? lineId : -1;
    // The game watched is gone from the list: what was watched stops too.
    if (keptId != -1 && selectedGameId != keptId)
        StopSpectating();
    UpdateGameDetails();
}

// ---- Chat targets ------------------------------------------------------------------

void KLVEntityLobbyScene::ClearChatTargets() { chatTargets.clear(); }

void KLVEntityLobbyScene::RebuildChatTargets()
{
    // Chat list lines store indices into this vector, so after a rebuild the old lines no longer
    // match until RefreshChatRoomList refills the list. Pointers from FindChatTarget are invalid
    // from here on too.
    ClearChatTargets();
    ZQLobby* room = Room();
    if (!room)
        return;
    // Game rooms are included although the list skips them, so FindChatTarget can still find the
    // room used by game chat.
    for (const auto& chat : room->chatRooms)
        chatTargets.push_back({ChatTarget::kChatRoom, chat->id});
    const ZQLobbyPlayer* local = LocalPlayer();
    for (const auto& player : room->players) {
        // Players in a game are left out even when online, and so is the local player.
        const bool reachable = (player->status & ZQLobbyPlayer::kOnline) && !(player->status & ZQLobbyPlayer::kInGame);
        if (reachable && player.get() != local)
            chatTargets.push_back({ChatTarget::kPlayer, int32_t(player->id)});
    }
}

ChatTarget* KLVEntityLobbyScene::FindChatTarget(int32_t kind, int32_t id)
{
    // The result points into chatTargets. Copy the target before anything clears or extends the
    // vector.
    for (ChatTarget& target : chatTargets)
        if (target.kind == kind && target.GetId() == id)
            return &target;
    return nullptr;
}

std::optional<ChatTarget> KLVEntityLobbyScene::ChatListTarget() const
{
    const ZQEntity2DGUIElement* list = Element(KLVLS_ChatList);
    if (!list)
        return std::nullopt;
    const int32_t index = SelectedData(list, -1);
    // The lines may be older than chatTargets, which can have been cleared or shortened since they
    // were added.
    if (index < 0 || size_t(index) >= chatTargets.size())
        return std::nullopt;
    return chatTargets[size_t(index)];
}

void KLVEntityLobbyScene::RefreshChatRoomList()
{
    ZQEntity2DGUIElement* list = Element(KLVLS_ChatList);
    if (!list)
        return;
    // The selection (what the list shows) and the target (who receives the text) are separate and
    // may differ. Both are copied because they are reset below and looked up again by kind and id.
    const std::optional<ChatTarget> keptSelection = chatSelection;
    const std::optional<ChatTarget> keptTarget = chatTarget;
    list->SetIntProperty(GuiProp_ListClear, 0);
    RebuildChatTargets();
    chatSelection.reset();
    chatTarget.reset();
    int32_t keptLine = -1;
    for (size_t i = 0; i < chatTargets.size(); ++i) {
        const ChatTarget& entry = chatTargets[i];
        std::string line;
        if (const ZQLobbyPlayer* player = TargetPlayer(entry)) {
            // Set for every line before it is added; otherwise the line would take the colour left
            // by the one before.
            SetColour(list, kWhite);
            line = LobbyLines::ChatPlayerLine(player->status, ShownPermissions(*player, LocalPlayer()),
                                              player->GetName());
        } else if (const ChatRoom* chat = TargetRoom(entry); chat && !chat->gameRoom) {
            SetColour(list, chat->permanent ? kPublicRoomGreen : kPrivateRoomYellow);
            line = LobbyLines::ChatRoomLine(chat->name);
        } else {
            // The target no longer resolves to a player or room, or it is a game room. Its index
            // is simply skipped, which is why the data is i and not a running line count.
            continue;
        }
        const int32_t added = AddLine(list, line, int32_t(i));
        if (keptSelection && *keptSelection == entry)
            keptLine = added;
    }
    const ChatTarget* target = keptTarget ? FindChatTarget(keptTarget->kind, keptTarget->id) : nullptr;
    // Game chat talks to a room the list never shows: while its room
    // lasts, a rebuild keeps it and the text being typed.
    const ChatTarget* gameChat = gameChatMode && keptSelection && keptLine < 0
                                     ? FindChatTarget(keptSelection->kind, keptSelection->id)
                                     : nullptr;
    // The kept selection is still listed, so the text being typed stays. The earlier target stays
    // as well if it still exists; otherwise the selection becomes the target.
    if (keptLine >= 0) {
        list->SetIntProperty(GuiProp_ListSelection, keptLine);
        chatSelection = ChatListTarget();
        chatTarget = target ? std::optional<ChatTarget>(*target) : chatSelection;
    } else if (gameChat) {
        list->SetIntProperty(GuiProp_ListSelection, 0);
        chatSelection = *gameChat;
        chatTarget = target ? *target : *gameChat;
    } else {
        // Nothing could be kept, so the first line becomes the selection. Of the three cases only
        // this one calls UpdateChatTarget, which empties the text being typed.
        list->SetIntProperty(GuiProp_ListSelection, 0);
        chatSelection = ChatListTarget();
        UpdateChatTarget();
    }
    AutoJoinChatRoom();
}

void KLVEntityLobbyScene::SelectChatTarget(int32_t kind, int32_t id)
{
    const ChatTarget* found = FindChatTarget(kind, id);
    if (!found) {
        // A target can be newer than the vector. The search is repeated because the rebuild
        // replaces all entries.
        RebuildChatTargets();
        found = FindChatTarget(kind, id);
    }
    // Copied before the refresh below, which rebuilds chatTargets and would leave found dangling.
    chatSelection = found ? std::optional<ChatTarget>(*found) : std::nullopt;
    chatTarget = chatSelection;
    RefreshChatRoomList();
    // The refresh keeps typed text when the selection is still listed, so this call is what starts
    // the new conversation with an empty field.
    UpdateChatTarget();
}

bool KLVEntityLobbyScene::InChatRoom(int32_t chatRoomId) const
{
    const KLVLobbyCallback* lobby = Lobby();
    // A stored room id alone is not enough: the state must also say that the player is in.
    if (!lobby || lobby->chatState.GetState() != kChatIn)
        return false;
    int32_t current = 0;
    lobby->chatState.GetInt(kChatRoomKey, current);
    return current == chatRoomId;
}

void KLVEntityLobbyScene::UpdateChatTarget()
{
    // Makes the selection the new target and discards the typed text, so calling this during
    // typing loses input. The member and the text element are emptied together to stay in step.
    chatTarget = chatSelection;
    chatText.clear();
    if (ZQEntity2DGUIElement* message = Element(KLVLS_ChatMsgTxt)) {
        message->SetStringProperty(GuiProp_TextSet, chatText);
        message->SetIntProperty(GuiProp_TextEditing, 1);
    }
    const bool online = LocalPlayerOnline();
    const ZQLobbyPlayer* player = chatSelection ? TargetPlayer(*chatSelection) : nullptr;
    const ChatRoom* chat = chatSelection ? TargetRoom(*chatSelection) : nullptr;
    // While offline the old caption stays, but the send button is disabled below in any case.
    if (online) {
        const std::string caption = player ? LobbyLines::ShownName(player->GetName())
                                    : chat ? LobbyLines::ShownName(chat->name) + " (Chat Room)"
                                           : std::string("Nobody");
        SetText(Element(KLVLS_ChatToTxt), caption);
    }
    // A player can be written to directly; a room only once it has been joined. SendChatText
    // relies on this state when the call comes from the button.
    Enable(Element(KLVLS_ChatSendBtn), online && (player || (chat && InChatRoom(chat->id))));
}

// ---- The chat tab's selection ----------------------------------------------------

void KLVEntityLobbyScene::AutoJoinChatRoom()
{
    // On other tabs nothing is joined, left or redrawn, so RefreshChatRoomList can call this at
    // the end of each rebuild.
    if (currentTab != LobbyTab_Chat)
        return;
    KLVLobbyCallback* lobby = Lobby();
    chatSelection = ChatListTarget();
    const ZQLobbyPlayer* player = chatSelection ? TargetPlayer(*chatSelection) : nullptr;
    const ChatRoom* chat = chatSelection ? TargetRoom(*chatSelection) : nullptr;
    const int32_t selectionKind = chatSelection ? chatSelection->kind : 0;
    // Id 0 stands for nothing selected and -1 for a target that no longer resolves, so neither is
    // taken for the room selected before.
    const int32_t selectionId = !chatSelection ? 0 : (player || chat) ? chatSelection->id : -1;

    // Only the room this player is really in asks before it is left; a
    // room merely looked at before is not left.
    const bool leavingRoom = lastChatSelectionKind == ChatTarget::kChatRoom && lastChatSelectionId != 0 &&
                             InChatRoom(lastChatSelectionId) &&
                             !(chat && selectionKind == ChatTarget::kChatRoom && chat->id == lastChatSelectionId);
    if (leavingRoom && lobby) {
        if (lastChatSelectionId == ChatRoom::kPublicRoom) {
            // Noted first: leaving rebuilds the lists, which come back here.
            lastChatSelectionKind = selectionKind;
            lastChatSelectionId = selectionId;
            lobby->LeaveChatRoom(ChatRoom::kPublicRoom);
            // The new selection is already noted as the last one, so this second pass finds no
            // room to leave and goes on to draw the panel.
            AutoJoinChatRoom();
            return;
        }
        ZQEntity2DScene::ShowMessageBox(
            "This operation requires you to exit your current chat room.\r\nAre you sure you wish to continue?",
            LobbyDialog_LeaveChatRoom, kYesNo, nullptr, this);
        // The last selection stays on the joined room, because nothing has been left until the
        // question is answered.
        return;
    }

    ZQEntity2DGUIElement* detailsPanel = Element(KLVLS_ChatRoomDetailsPanel);
    ZQEntity2DGUIElement* joinButton = Element(KLVLS_ChatJoinBtn);
    ZQEntity2DGUIElement* leaveButton = Element(KLVLS_ChatLeaveBtn);
    ZQEntity2DGUIElement* members = Element(KLVLS_ChatRoomPlayerList);
    Show(detailsPanel, true);
    if (player) {
        Show(joinButton, false);
        Show(leaveButton, false);
        Show(members, false);
    } else if (chat) {
        ShowChatRoom(*chat);
    } else {
        Show(Element(KLVLS_ChatPlayerDetailsPanel), false);
        Show(joinButton, true);
        Enable(joinButton, false);
        Show(leaveButton, false);
        Enable(leaveButton, false);
        Show(members, false);
    }
    // Noted at the end, since the leaving test above needs the previous selection.
    lastChatSelectionKind = selectionKind;
    lastChatSelectionId = selectionId;
    Enable(Element(KLVLS_ChatCreateBtn), Room() && LocalPlayerOnline());
    MarkDirty(kChatDetailsArea);
}

void KLVEntityLobbyScene::ShowChatRoom(const ChatRoom& shown)
{
    KLVLobbyCallback* lobby = Lobby();
    const ZQLobbyPlayer* local = LocalPlayer();
    // Copied because shown may refer to a record that is gone once the join request has been
    // answered.
    const int32_t chatRoomId = shown.id;
    // Only permanent rooms are joined without a click, and only from kChatNone, so a redraw in any
    // other state sends no second request.
    if (lobby && local && lobby->chatState.GetState() == kChatNone && shown.permanent) {
        // The line first: on the host the answer comes back at once.
        ShowChatMessage(kNoSender, local->GetName() + " is attempting to auto-join chatroom: " + shown.name, "",
                        LobbyLines::kRoomEvent);
        lobby->AskToJoinChatRoom(chatRoomId);
    }
    // Asking may have changed the room's records: look it up again.
    const ChatRoom* chat = FindChatRoom(chatRoomId);
    // True for being in any room, not necessarily the one shown. It is read after the request,
    // which may already have changed the state.
    const bool inRoom = lobby && lobby->chatState.GetState() == kChatIn;
    ZQEntity2DGUIElement* joinButton = Element(KLVLS_ChatJoinBtn);
    ZQEntity2DGUIElement* leaveButton = Element(KLVLS_ChatLeaveBtn);
    Show(leaveButton, inRoom);
    // A permanent room shows the leave button but keeps it disabled.
    Enable(leaveButton, inRoom && chat && !chat->permanent);
    Show(joinButton, !inRoom);
    Enable(joinButton, LocalPlayer() && !inRoom);
    ZQEntity2DGUIElement* members = Element(KLVLS_ChatRoomPlayerList);
    if (!members)
        return;
    members->SetIntProperty(GuiProp_ListClear, 0);
    members->SetIntProperty(GuiProp_ListScrollOnly, 1);
    members->SetVisible(true);
    if (!chat)
        return;
    const LobbyTextColours& colours = LobbyType()->colours;
    for (size_t i = 0; i < chat->members.size(); ++i) {
        const ZQLobbyPlayer* member = chat->members[i];
        const bool administrator = IsAdministrator(member);
        // The index i is the same number JoinNumber finds for a sender, so the member list and the
        // chat history choose colours from the same join order.
        SetColour(members, LobbyLines::TextColour(
                               colours, LobbyLines::MemberColourEntry(administrator, int32_t(i), colours.count)));
        AddLine(members,
                LobbyLines::ChatMemberLine(administrator, chat->owner == int32_t(member->id), member->GetName()),
                int32_t(member->id));
    }
}

// ---- Chat lines ----------------------------------------------------------------------

void KLVEntityLobbyScene::ShowChatMessage(uint32_t senderId, const std::string& text, const std::string& senderName,
                                          int32_t kind)
{
    // Without the history element the message is dropped entirely, including the new-message mark
    // and the sound.
    ZQEntity2DGUIElement* history = Element(KLVLS_ChatHistoryList);
    if (!history)
        return;
    ZQLobby* room = Room();
    const ZQLobbyPlayer* sender = room ? room->FindPlayer(senderId) : nullptr;
    const ZQLobbyPlayer* local = LocalPlayer();
    const bool fromLocal = sender && sender == local;
    const bool administrator = IsAdministrator(sender);

    LobbyLines::ChatLineFacts facts;
    facts.kind = kind;
    facts.senderKnown = sender != nullptr;
    facts.senderIsAdministrator = administrator;
    facts.senderIsLocal = fromLocal;
    // The name passed in is used only when the id matches no player in the room.
    facts.senderName = sender ? sender->GetName() : senderName;
    facts.text = text;

    const LobbyTextColours& colours = LobbyType()->colours;
    int32_t chatRoomId = 0;
    if (const KLVLobbyCallback* lobby = Lobby())
        lobby->chatState.GetInt(kChatRoomKey, chatRoomId);
    // The room comes from the chat state, not from the message, so only room text has a join
    // number to colour by. All other kinds pass no room and no number.
    const ChatRoom* chat = kind == LobbyLines::kRoomText ? FindChatRoom(chatRoomId) : nullptr;
    const std::optional<int32_t> joinNumber = chat ? JoinNumber(*chat, sender) : std::nullopt;
    SetColour(history, LobbyLines::TextColour(colours, LobbyLines::ChatLineColourEntry(
                                                           kind, administrator, chat != nullptr, joinNumber,
                                                           colours.count)));
    // A chat line carries its own breaks: the history wraps at them.
    history->SetIntProperty(GuiProp_ListWrap, 1);
    history->SetStringProperty(GuiProp_ListAddItem, LobbyLines::ChatLine(facts));
    history->SetIntProperty(GuiProp_ListSelection, LineCount(history) - 1);

    const bool isChat = kind == LobbyLines::kPrivateText || kind == LobbyLines::kRoomText;
    // Notices and one's own echoed text end here, without a mark or a sound.
    if (!isChat || fromLocal)
        return;
    // The mark is for chat that is out of view. The sound below plays either way.
    if (currentTab != LobbyTab_Chat && !gameChatMode)
        chatNew = 1;
    PlayLobbySound(KLVSound_NewMessage);
}

// ---- Game chat -----------------------------------------------------------------------

void KLVEntityLobbyScene::JoinGameChatRoom(bool on)
{
    if (on) {
        OpenGameChat();
        return;
    }
    const bool chatTab = currentTab == LobbyTab_Chat;
    // These are the chat tab's positions. OpenGameChat's layout for the games tab is the same
    // moved 320 to the left (325 to 5, 331 to 11, 384 to 64, 545 to 225) at equal heights, so a
    // change here needs the same change there.
    const std::pair<int32_t, ZQPoint> homes[] = {{KLVLS_ChatPanel, {325, 80}},
                                                 {KLVLS_ChatHistoryList, {331, 105}},
                                                 {KLVLS_ChatToTxt, {384, 336}},
                                                 {KLVLS_ChatMsgTxt, {384, 350}},
                                                 {KLVLS_ChatSendBtn, {545, 388}}};
    for (const auto& [element, home] : homes) {
        // Every element goes back to its home even when hidden, so the chat tab finds it in place
        // when it is opened later.
        Show(Element(element), chatTab);
        Place(Element(element), home.x, home.y);
    }
    gameChatMode = 0;
}

void KLVEntityLobbyScene::OpenGameChat()
{
    KLVLobbyCallback* lobby = Lobby();
    ZQLobby* room = Room();
    const KLVGameInstance* game = SelectedGame();
    // Game chat needs a selected game that is already being watched; otherwise the call leaves
    // everything as it was.
    if (spectateState != LobbySpectate_Watching || !game || !room || !lobby)
        return;
    const int32_t chatRoomId = game->chatRoomId;
    // The game has no known room id yet. The details are requested, and the mode stays off so the
    // player can try again.
    if (chatRoomId == -1) {
        lobby->RequestChatRoomDetails(-1);
        ZQEntity2DScene::ShowMessageBox("Could not find chat room associated with this game.\r\nTry again later.",
                                        LobbyDialog_None, 1, nullptr, this);
        return;
    }
    // The id is known but the room's record is not here. One is built from the known players so
    // chat can start at once, and the details are requested.
    if (!FindChatRoom(chatRoomId)) {
        ZQLobbyPlayer* host = game->hostPlayerId >= 0 ? room->FindPlayer(uint32_t(game->hostPlayerId)) : nullptr;
        ZQLobbyPlayer* opponent =
            game->opponentPlayerId >= 0 ? room->FindPlayer(uint32_t(game->opponentPlayerId)) : nullptr;
        auto chat = std::make_unique<ChatRoom>();
        chat->id = chatRoomId;
        chat->owner = game->hostPlayerId;
        if (host && opponent)
            chat->name = host->GetName() + " vs. " + opponent->GetName();
        // The order gives the join numbers and so the colours: host, opponent, then the local
        // player. A player who was not found is skipped, and the later ones move up.
        for (ZQLobbyPlayer* member : {host, opponent, LocalPlayer()})
            if (member)
                chat->AddMember(member);
        room->chatRooms.push_back(std::move(chat));
        room->LogText("Could not find Game Chat Room. Creating New Room. (Room ID: %d)", chatRoomId);
        lobby->RequestChatRoomDetails(chatRoomId);
    }
    // Appending at the end leaves the indices stored in the chat list's lines valid, so the list
    // needs no rebuild here.
    if (const ChatTarget* found = FindChatTarget(ChatTarget::kChatRoom, chatRoomId))
        chatSelection = *found;
    else
        chatSelection = chatTargets.emplace_back(ChatTarget{ChatTarget::kChatRoom, chatRoomId});
    chatTarget = chatSelection;
    // Calling this again while game chat is open, for instance after a tab change, keeps the text
    // being typed.
    if (!gameChatMode)
        UpdateChatTarget();
    if (currentTab == LobbyTab_Games) {
        Show(Element(KLVLS_ChatPanel), true);
        Place(Element(KLVLS_ChatPanel), 5, 80);
        Place(Element(KLVLS_ChatHistoryList), 11, 105);
        Place(Element(KLVLS_ChatToTxt), 64, 336);
        Enable(Element(KLVLS_ChatToTxt), true);
        Place(Element(KLVLS_ChatMsgTxt), 64, 350);
        Place(Element(KLVLS_ChatSendBtn), 225, 388);
        for (int32_t element : {KLVLS_ChatHistoryList, KLVLS_ChatToTxt, KLVLS_ChatMsgTxt, KLVLS_ChatSendBtn})
            Show(Element(element), true);
    } else if (currentTab == LobbyTab_FullView) {
        Place(Element(KLVLS_ChatHistoryList), 5, 190);
        Place(Element(KLVLS_ChatToTxt), 30, 445);
        Place(Element(KLVLS_ChatMsgTxt), 30, 456);
        for (int32_t element : {KLVLS_ChatHistoryList, KLVLS_ChatToTxt, KLVLS_ChatMsgTxt})
            Show(Element(element), true);
        Show(Element(KLVLS_ChatSendBtn), false);
    }
    // Set last, because the check above must still see whether game chat was already open.
    gameChatMode = 1;
}

void KLVEntityLobbyScene::OnChatRoomRemoved(bool wasActive)
{
    // Game chat is closed before the refresh. With the mode still on, the refresh would try to
    // keep the game room as the selection.
    if (wasActive && gameChatMode)
        JoinGameChatRoom(false);
    RefreshChatRoomList();
}

// ---- Sending -------------------------------------------------------------------------

bool KLVEntityLobbyScene::SendChatText(bool fromButton, int32_t echoKind)
{
    KLVLobbyCallback* lobby = Lobby();
    if (!lobby || chatText.empty() || !chatTarget)
        return false;
    // The button is enabled only when sending is possible, so its path skips these checks; any
    // other caller has to pass them here.
    if (!fromButton && (!Room() || !LocalPlayerOnline()))
        return false;
    const ZQLobbyPlayer* local = LocalPlayer();
    const uint32_t localId = local ? local->id : kNoSender;
    // A copy, because sending may lead to list rebuilds that reset chatTarget.
    const ChatTarget target = *chatTarget;
    if (target.kind == ChatTarget::kPlayer) {
        lobby->SendChat(uint32_t(target.id), chatText, LobbyLines::kPrivateText);
        // The sender's own line is added here. It counts as local, so it makes no sound.
        ShowChatMessage(localId, chatText, "", LobbyLines::kPrivateText);
    } else {
        if (!fromButton && !InChatRoom(target.id))
            return false;
        lobby->SendChatRoomText(target.id, chatText);
        // Only room text uses echoKind; private text is always echoed as private.
        ShowChatMessage(localId, chatText, "", echoKind);
    }
    // Reached only after sending, so a refused message stays in the field. It also moves the
    // target back to the current selection.
    UpdateChatTarget();
    return true;
}
