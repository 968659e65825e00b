// The lobby screen's per-frame update.

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQGuid.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/chat/ChatRoom.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQContentTransfer.h"
#include "net/ZQHttpRequest.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbyDetailTexts.h"
#include "online/LobbySceneUpdate.h"

using namespace LobbyScene;

// ---- Element helpers shared with spectating --------------------------------------------

void LobbyScene::SetText(ZQEntity2DGUIElement* element, const std::string& text)
{
    if (!element)
        return;
    // Unchanged texts are left alone, so a frame that shows the same
    // details redraws nothing.
    std::string shown;
    if (element->GetStringProperty(GuiProp_TextGet, &shown) && shown == text)
        return;
    element->SetStringProperty(GuiProp_TextSet, text);
}

void LobbyScene::Show(ZQEntity2DGUIElement* element, bool show)
{
    if (element && element->IsVisible() != show)
        element->SetVisible(show);
}

void LobbyScene::Enable(ZQEntity2DGUIElement* element, bool enable)
{
    if (element && element->IsDisabled() == enable)
        element->SetDisabled(!enable);
}

void LobbyScene::Place(ZQEntity2DGUIElement* element, int32_t x, int32_t y)
{
    if (element && (element->x != x || element->y != y))
        element->SetPosition(ZQPoint{x, y});
}

void LobbyScene::SetCentredText(ZQEntity2DGUIElement* element, const std::string& text)
{
    SetText(element, text);
    if (element)
        element->SetIntProperty(GuiProp_Justify, ZQJustify_Centre);
}

bool LobbyScene::LevelExists(const KLVGameInstance* game) { return game && game->board && game->layer; }

std::string LobbyScene::Shown(const std::string& text) { return ZQLobbyCallback::CleanChatText(text); }

int32_t LobbyScene::SelectedData(ZQEntity2DGUIElement* list, int32_t fallback)
{
    int32_t data = fallback;
    if (list)
        list->GetIntProperty(GuiProp_ListItemData, &data);
    return data;
}

void LobbyScene::SetToggle(ZQEntity2DGUIElement* element, bool on)
{
    if (element)
        element->SetIntProperty(GuiProp_ToggleState, on ? 1 : 0);
}

namespace {

constexpr float kDetailsRequestMs = 1000.0f;
constexpr float kGameListRequestMs = 20000.0f;
constexpr float kChatListRequestMs = 10000.0f;
constexpr float kLegendHoverMs = 500.0f;
constexpr float kPulseMs = 500.0f;
constexpr ZQRect kRoomIconArea{275, 310, 10, 40};
constexpr ZQRect kPlayerIconsArea{500, 640, 10, 40};
constexpr const char* kMustLogIn = "You must log into a game room before you can chat.";
constexpr const char* kNetOptionsText =
    "To configure KLV for online play, please select the type of internet connection you are using.";

int32_t LineCount(ZQEntity2DGUIElement* list)
{
    int32_t count = 0;
    if (list)
        list->GetIntProperty(GuiProp_ListItemCount, &count);
    return count;
}

void SetPulse(ZQEntity2DGUIElement* element, bool pulse)
{
    if (!element || element->IsPulsing() == pulse)
        return;
    element->StartPulse(pulse ? kPulseMs : 0.0f);
}

// Grows a request timer while it is at most the limit; true on the frame it
// passes the limit.
bool StepTimer(float& timer, float limit, float elapsedMs)
{
    if (timer > limit)
        return false;
    timer += elapsedMs;
    return timer > limit;
}

void StepNewsRequest(KLVEntityLobbyScene& scene, float elapsedMs)
{
    if (!(scene.newsRequestCountdown > 0.0f))
        return;
    KLVLobbyCallback* lobby = scene.Lobby();
    auto post = [lobby](const char* text) {
        if (lobby)
            lobby->PostStatusLine(text);
    };
    if (ZQHttpRequest* request = scene.newsRequest.get()) {
        const int32_t state = request->GetState();
        const bool finished = request->IsFinished();
        if (state == ZQHttpRequest::StateFailed || (state == ZQHttpRequest::StateCancelling && !finished)) {
            post("Error Downloading Global News");
            request->Reset();
            scene.newsRequestCountdown = 0.0f;
            return;
        }
        if (finished) {
            post("Downloaded Global News");
            const std::string reply = request->GetReplyText();
            request->Reset();
            scene.newsRequestCountdown = 0.0f;
            scene.ParseGlobalNews(reply);
            return;
        }
    }
    scene.newsRequestCountdown -= elapsedMs;
    if (scene.newsRequestCountdown <= 0.0f) {
        post("Timed out downloading global news");
        if (scene.newsRequest)
            scene.newsRequest->Cancel(1);
        scene.newsRequestCountdown = 0.0f;
    }
}

void StepNewsPoll(KLVEntityLobbyScene& scene, float elapsedMs)
{
    scene.newsPollCountdown -= elapsedMs;
    if (scene.newsPollCountdown > 0.0f || scene.NewsPostUnderWay())
        return;
    scene.RequestGlobalNews();
    ZQLobby* room = scene.Room();
    ZQLobbyPlayer* local = scene.LocalPlayer();
    if (room && scene.LocalPlayerOnline())
        scene.Lobby()->RequestRoomNews(room->roomId, local->id, scene.RoomNewsLastId());
    scene.newsPollCountdown = KLVEntityLobbyScene::kNewsPollMs;
}

void StepHeader(KLVEntityLobbyScene& scene)
{
    ZQLobbyPlayer* local = scene.LocalPlayer();
    ZQEntity2DGUIElement* playerText = scene.Element(KLVLS_LocalPlayerTxt);
    SetText(playerText, local ? Shown(local->GetName()) : "Select local player");
    SetPulse(playerText, !local);

    ZQLobby* room = scene.Room();
    ZQEntity2DGUIElement* roomText = scene.Element(KLVLS_GameRoomTxt);
    if (room) {
        const std::string name = Shown(room->name);
        if (name != scene.shownRoomName) {
            SetText(roomText, name);
            // A long name takes two lines, so it starts higher.
            Place(roomText, 80, name.size() > 18 ? 13 : 20);
            if (roomText)
                roomText->Invalidate();
            scene.shownRoomName = name;
        }
        SetPulse(roomText, false);
    } else {
        SetText(roomText, "Select Game Room");
        Place(roomText, 80, 20);
        SetPulse(roomText, true);
        scene.shownRoomName.clear();
    }

    KLVLobbyCallback* lobby = scene.Lobby();
    const uint8_t states[3] = {
        uint8_t(room && lobby && (scene.HostsRoom() || lobby->IsClientConnected(lobby->serverLink))),
        uint8_t(lobby && lobby->chatState.GetState() == kChatIn), uint8_t(scene.LocalPlayerOnline())};
    for (size_t i = 0; i < 3; ++i) {
        if (scene.headerIconStates[i] == states[i])
            continue;
        scene.headerIconStates[i] = states[i];
        scene.MarkDirty(i == 0 ? kRoomIconArea : kPlayerIconsArea);
    }

    if (ZQEntity2DGUIElement* ball = scene.Element(KLVLS_StatusBall)) {
        const bool busy = room && lobby && (lobby->connectionState.IsTimed() || lobby->gameState.IsTimed());
        int32_t frame = 0;
        ball->GetIntProperty(GuiProp_AnimFrame, &frame);
        // The ball finishes its turn before it rests.
        if (busy)
            ball->SetIntProperty(GuiProp_AnimEnabled, 1);
        else if (frame == 0)
            ball->SetIntProperty(GuiProp_AnimEnabled, 0);
    }
    Show(scene.Element(KLVLS_ChatNew), scene.chatNew != 0);
    Show(scene.Element(KLVLS_NewsNew), scene.newsNew != 0);
}

// The list legend as the scene's tooltip while the mouse rests on the list's
// mark column.
void StepLegend(KLVEntityLobbyScene& scene, int32_t listIndex, int32_t right, const std::string& legend,
                float elapsedMs)
{
    ZQEntity2DGUIElement* list = scene.Element(listIndex);
    const ZQPoint mouse = MousePosition;
    const int32_t lines = LineCount(list);
    if (mouse.x > 10 && mouse.x < right && mouse.y > 105 && mouse.y < 105 + 10 * lines) {
        scene.tooltipHoverTime += elapsedMs;
        if (scene.tooltipHoverTime > kLegendHoverMs)
            scene.ShowTooltip(list, mouse.x + 24, mouse.y, legend);
    } else {
        scene.tooltipHoverTime = 0.0f;
    }
}

void StepPlayersTab(KLVEntityLobbyScene& scene, float elapsedMs)
{
    if (StepTimer(scene.playerDetailsTimer, kDetailsRequestMs, elapsedMs))
        if (ZQLobbyPlayer* player = scene.SelectedPlayer()) {
            KLVLobbyCallback* lobby = scene.Lobby();
            lobby->RequestPlayerUpdate(player->id, player->updateCounter);
            KLVGame* game = KLVGame::GetSingleton();
            auto* shown = dynamic_cast<KLVPlayer*>(player);
            if (!scene.HostsRoom() && game && game->ContentTransfer() && shown && !game->FindLogo(shown->logoId))
                game->ContentTransfer()->RequestContent(shown->logoId, lobby->serverLink);
        }
    StepLegend(scene, KLVLS_PlayerList, 60, LobbyPlayersLegend(), elapsedMs);
}

// Accepted and setting up, or described as waiting while the room's records
// already have one of its players in a game.
bool Starting(const KLVGameInstance& game)
{
    if (game.state == ZQLobbyGame::kStarting)
        return true;
    const auto playing = [](const KLVPlayer* p) { return p && (p->status & ZQLobbyPlayer::kInGame); };
    return game.state == ZQLobbyGame::kWaiting && (playing(game.hostPlayer) || playing(game.opponentPlayer));
}

void StepGamesTab(KLVEntityLobbyScene& scene, float elapsedMs)
{
    KLVLobbyCallback* lobby = scene.Lobby();
    ZQLobby* room = scene.Room();
    if (scene.spectateViewOn)
        scene.UpdateSpectating(elapsedMs);
    scene.gameListTimer += elapsedMs;
    if (scene.gameListTimer > kGameListRequestMs && room) {
        std::vector<int32_t> known;
        for (const auto& listed : room->games)
            known.push_back(listed->gameId);
        lobby->RequestGameList(known);
        scene.gameListTimer = 0.0f;
    }
    if (room && room->gameListChanges > scene.gamesCounterSeen) {
        scene.RefreshGameList();
        scene.gamesCounterSeen = room->gameListChanges;
    }

    ZQLobbyPlayer* local = scene.LocalPlayer();
    KLVGameInstance* game = scene.SelectedGame();
    const bool online = scene.LocalPlayerOnline();
    Enable(scene.Element(KLVLS_HostBtn), online);
    Enable(scene.Element(KLVLS_FindOpponentBtn), online);
    Enable(scene.Element(KLVLS_JoinBtn), local && game && game->state == ZQLobbyGame::kWaiting && LevelExists(game) &&
                                             game->hostPlayer && game->hostPlayer != local);
    const bool watching = game && scene.spectateState == LobbySpectate_Watching;
    Enable(scene.Element(KLVLS_FullBtn), watching);
    Enable(scene.Element(KLVLS_GameChatBtn), watching);
    StepLegend(scene, KLVLS_GamesList, 45, LobbyGamesLegend(), elapsedMs);

    // A room that is down answers nothing, and its record of a match may be
    // long over: the asks wait until the room is back.
    if (!game || scene.spectateRefusal != 0 || scene.RoomDown()) {
        scene.gameDetailsTimer = 0.0f;
        return;
    }
    // The room tells the members nothing of a game's start but its players'
    // records: a selected game about to start, or whose players the room
    // already has in a game, is asked after once a second until the room
    // describes it started, so the preview goes live with the match.
    if (scene.gameDetailsTimer > kDetailsRequestMs && !scene.spectateViewOn && Starting(*game))
        scene.gameDetailsTimer = 0.0f;
    if (!StepTimer(scene.gameDetailsTimer, kDetailsRequestMs, elapsedMs))
        return;
    lobby->RequestGameInfo(game->gameId);
    if (game->state != ZQLobbyGame::kEnded && game->hostPlayer && game->hostPlayer != local)
        lobby->MeasurePing(game->hostPlayer);
    if (game->state == ZQLobbyGame::kPlaying && !scene.spectateViewOn && local && LevelExists(game) &&
        !scene.MatchOver(*game))
        scene.StartSpectating();
}

// A member's copy of a watched match hears of its end only from the room:
// the full view asks after the game as often as the games tab asks after a
// selected one, so that the room's "over" takes the view back to the games
// tab. The room's own copy is ended by the room itself.
void StepFullViewDetails(KLVEntityLobbyScene& scene, float elapsedMs)
{
    const KLVGameInstance* game = scene.SelectedGame();
    if (!game || scene.HostsRoom() || scene.RoomDown() ||
        !StepTimer(scene.gameDetailsTimer, kDetailsRequestMs, elapsedMs))
        return;
    scene.gameDetailsTimer = 0.0f;
    scene.Lobby()->RequestGameInfo(game->gameId);
}

void StepChatTab(KLVEntityLobbyScene& scene, float elapsedMs)
{
    KLVLobbyCallback* lobby = scene.Lobby();
    ZQLobby* room = scene.Room();
    if (room && room->chatRoomListChanges > scene.chatRoomsCounterSeen) {
        scene.RefreshChatRoomList();
        scene.chatRoomsCounterSeen = room->chatRoomListChanges;
    }
    if (StepTimer(scene.chatDetailsTimer, kDetailsRequestMs, elapsedMs) && scene.chatSelection &&
        scene.chatSelection->IsRoom())
        lobby->RequestChatRoomDetails(scene.chatSelection->id);
    if (StepTimer(scene.chatListTimer, kChatListRequestMs, elapsedMs)) {
        lobby->RequestChatRoomList();
        scene.chatListTimer = 0.0f;
    }

    const bool loggedIn = room && scene.LocalPlayerOnline();
    int32_t chatRoom = -1;
    lobby->chatState.GetInt(kChatKeyRoom, chatRoom);
    const bool inSelectedRoom = scene.chatSelection && scene.chatSelection->IsRoom() &&
                                lobby->chatState.GetState() == kChatIn && chatRoom == scene.chatSelection->id;
    Enable(scene.Element(KLVLS_ChatSendBtn),
           loggedIn && scene.chatSelection && (!scene.chatSelection->IsRoom() || inSelectedRoom));
    Enable(scene.Element(KLVLS_ChatCreateBtn), loggedIn);

    std::string to = "Nobody";
    if (loggedIn && scene.chatTarget) {
        if (ZQLobbyPlayer* player = scene.TargetPlayer(*scene.chatTarget))
            to = Shown(player->GetName());
        else if (ChatRoom* target = scene.TargetRoom(*scene.chatTarget))
            to = Shown(target->name) + " (Chat Room)";
    }
    SetText(scene.Element(KLVLS_ChatToTxt), to);

    ZQEntity2DGUIElement* field = scene.Element(KLVLS_ChatMsgTxt);
    if (!field)
        return;
    std::string shown;
    field->GetStringProperty(GuiProp_TextGet, &shown);
    if (loggedIn) {
        // Only the frame that leaves the sentence opens the field, so the
        // caret stays where the player puts it.
        if (shown == kMustLogIn) {
            scene.UpdateChatTarget();
            field->SetIntProperty(GuiProp_TextEditing, 1);
        }
    } else {
        SetText(field, kMustLogIn);
        field->SetIntProperty(GuiProp_TextEditing, 0);
    }
}

void StepScores(KLVEntityLobbyScene& scene)
{
    KLVGameInstance* game = scene.SelectedGame();
    const bool shown = game && game->state != ZQLobbyGame::kWaiting;
    for (uint32_t side = 0; side < 2; ++side) {
        int32_t score = 0;
        int32_t won = 0;
        if (game && game->PlayerOf(side)) {
            // The running board's score only while it is watched; else the
            // score the room last described (a round's total, as the
            // players' results screens show it), whoever watched it before.
            if (scene.spectateViewOn)
                score = int32_t(game->hostTally[side].score + game->opponentTally[side].score);
            else
                score = int32_t(game->levelResults[side].score);
            won = int32_t(game->levelResults[side].award);
        }
        ZQEntity2DGUIElement* scoreText = scene.Element(side == 0 ? KLVLS_ScoreTxtRed : KLVLS_ScoreTxtBlue);
        ZQEntity2DGUIElement* wonText = scene.Element(side == 0 ? KLVLS_BoardsWonTxtRed : KLVLS_BoardsWonTxtBlue);
        SetCentredText(scoreText, std::to_string(score));
        SetCentredText(wonText, std::to_string(won));
        Show(scoreText, shown);
        Show(wonText, shown);
    }
}

void StepStatusLines(KLVEntityLobbyScene& scene)
{
    KLVLobbyCallback* lobby = scene.Lobby();
    if (!lobby || lobby->statusLines.empty())
        return;
    ZQEntity2DGUIElement* list = scene.Element(KLVLS_StatusList);
    for (const std::string& line : lobby->statusLines) {
        // A repeat says nothing new: the periodic asks, and a room's answers
        // to each member's, would push the useful lines out of the 20 kept.
        if (!list || line == scene.lastStatusLine)
            continue;
        list->SetStringProperty(GuiProp_ListAddItem, line);
        scene.lastStatusLine = line;
    }
    lobby->statusLines.clear();
    if (list)
        list->SetIntProperty(GuiProp_ListSelection, LineCount(list) - 1);
}

// Shows a first-visit box over the scene; the frame ends with it.
void ShowFirstVisitBox(KLVEntityLobbyScene& scene, std::unique_ptr<ZQEntityDialogBox> box)
{
    if (box)
        scene.ShowDialog(LobbyDialog_None, std::move(box), DefaultDialogClosedCallback, nullptr, true);
}

// True when a first-visit box ended the frame.
bool StepFirstVisits(KLVEntityLobbyScene& scene)
{
    GameSettings& settings = GameSettings::Get();
    if (settings.showNetOptions) {
        scene.ZQEntity2DScene::Think(0.0f);
        ShowFirstVisitBox(scene, KLVEntityOptionsScene::CreateBox(KLVEntityOptionsScene::kOkCancel, kNetOptionsText));
        settings.showNetOptions = 0;
        settings.Save();
        return true;
    }
    if (settings.showOnlineHelp) {
        scene.ZQEntity2DScene::Think(0.0f);
        ShowFirstVisitBox(scene, CreateCentredDialog("gamehelpbox"));
        settings.showOnlineHelp = 0;
        settings.Save();
        return true;
    }
    return false;
}

// What the lobby learnt of the chosen room (none answers, another one does,
// or the one there does not say which it is), asked once no other box is
// open: the room list, or the login, is one click away.
void StepRoomNotice(KLVEntityLobbyScene& scene, KLVLobbyCallback& lobby)
{
    if (scene.GetOpenDialogCount() != 0)
        return;
    const std::string notice = lobby.TakeRoomNotice();
    const int32_t id = lobby.RoomUnchecked() ? LobbyDialog_UncheckedRoom : LobbyDialog_NoRoom;
    if (!notice.empty())
        scene.ShowMessageBox(notice, id, KLVLoginView::kYesNoButtons, DefaultDialogClosedCallback, nullptr);
}

void StepStoredRoom(KLVEntityLobbyScene& scene)
{
    KLVLobbyCallback* lobby = scene.Lobby();
    if (!lobby || scene.Room())
        return;
    const GameSettings& settings = GameSettings::Get();
    ZQGuid roomId;
    if (!TextToGuid(settings.lastLobbyId, &roomId))
        return;
    bool host = false;
    if (!settings.lastLobbyName.empty()) {
        const std::string keyPath =
            lobby->installationKeyPath.empty() ? DefaultInstallationKeyPath() : lobby->installationKeyPath;
        // Only the code this installation makes for the room says it hosts
        // it: without a key no code is made, and an empty one proves nothing.
        const std::string code =
            MakeAdminCode(settings.lastLobbyName, ZQLobby::kAdminCodeLength, roomId, keyPath);
        host = !code.empty() && code == settings.lastLobbyCode;
    }
    lobby->mode = host ? ZQLobbyCallback::kServer : ZQLobbyCallback::kClient;
    lobby->ChangeLobby(&roomId, settings.lastLobbyName, settings.lastLobbyAddr, settings.lastLobbyPort);
    scene.RefreshPlayerList();
    scene.RefreshGameList();
    scene.RefreshChatRoomList();
}

}  // namespace

bool KLVEntityLobbyScene::Think(float elapsedMs)
{
    KLVLobbyCallback* lobby = Lobby();
    StepNewsRequest(*this, elapsedMs);
    StepNewsPoll(*this, elapsedMs);
    FollowReceivedNews();
    if (modal || !lobby)
        return ZQEntity2DScene::Think(elapsedMs);
    StepHeader(*this);

    ZQLobby* room = Room();
    if (room && room->playerListChanges > playersCounterSeen) {
        room->RemoveFinishedGames();
        if (currentTab == LobbyTab_Players)
            RefreshPlayerList();
        else if (currentTab == LobbyTab_Chat)
            RefreshChatRoomList();
        playersCounterSeen = room->playerListChanges;
    }
    // The room deletes finished games: a selection whose game is gone is no
    // selection, and watching it ends.
    if (selectedGameId >= 0 && !SelectedGame()) {
        StopSpectating();
        selectedGameId = -1;
    }

    switch (currentTab) {
    case LobbyTab_News:
        if (LeftButtonHeld)
            MarkDirty(kDeleteNewsColumn);
        break;
    case LobbyTab_Players:
        StepPlayersTab(*this, elapsedMs);
        break;
    case LobbyTab_Games:
        StepGamesTab(*this, elapsedMs);
        break;
    case LobbyTab_FullView:
        if (spectateViewOn)
            UpdateSpectating(elapsedMs);
        // The watch may have ended and left the view for the games tab.
        if (currentTab != LobbyTab_FullView)
            break;
        UpdateFullView(elapsedMs);
        StepFullViewDetails(*this, elapsedMs);
        // A match over leaves the full view for the games tab, which shows
        // the game's result.
        if (const KLVGameInstance* watched = SelectedGame(); watched && MatchOver(*watched))
            SelectTab(LobbyTab_Games);
        break;
    case LobbyTab_Chat:
        StepChatTab(*this, elapsedMs);
        break;
    default:
        break;
    }
    if (currentTab == LobbyTab_Games || currentTab == LobbyTab_FullView)
        StepScores(*this);
    StepStatusLines(*this);
    if (StepFirstVisits(*this))
        return true;
    StepRoomNotice(*this, *lobby);
    StepStoredRoom(*this);
    return ZQEntity2DScene::Think(elapsedMs);
}
