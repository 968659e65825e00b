// The lobby screen's per-frame update and the details of the selected game
// and player.
#include <cstdio>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "board/effects/KLVEntityParticleLayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityObjectState.h"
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

namespace {

constexpr float kDetailsRequestMs = 1000.0f;
constexpr float kGameListRequestMs = 20000.0f;
constexpr float kChatListRequestMs = 10000.0f;
constexpr float kLegendHoverMs = 500.0f;
constexpr float kPulseMs = 500.0f;
constexpr ZQRect kRoomIconArea{275, 310, 10, 40};
constexpr ZQRect kPlayerIconsArea{500, 640, 10, 40};
constexpr ZQRect kGameDetailsArea{328, 640, 100, 420};
constexpr ZQRect kPlayerDetailsArea{335, 630, 100, 380};
constexpr ZQColour kGreyed{128, 128, 128, 255};
constexpr const char* kMustLogIn = "You must log into a game room before you can chat.";
constexpr const char* kNetOptionsText =
    "To configure KLV for online play, please select the type of internet connection you are using.";

// Names and notes come from other programs: what a room host that does not
// filter let through loses its control bytes and status marks here.
std::string Shown(const std::string& text) { return ZQLobbyCallback::CleanChatText(text); }

int32_t LineCount(ZQEntity2DGUIElement* list)
{
    int32_t count = 0;
    if (list)
        list->GetIntProperty(GuiProp_ListItemCount, &count);
    return count;
}

// The user data of the list's selected line; fallback without a selection.
int32_t SelectedData(ZQEntity2DGUIElement* list, int32_t fallback)
{
    int32_t data = fallback;
    if (list)
        list->GetIntProperty(GuiProp_ListItemData, &data);
    return data;
}

void SetPulse(ZQEntity2DGUIElement* element, bool pulse)
{
    if (!element || element->IsPulsing() == pulse)
        return;
    element->StartPulse(pulse ? kPulseMs : 0.0f);
}

void SetToggle(ZQEntity2DGUIElement* element, bool on)
{
    if (element)
        element->SetIntProperty(GuiProp_ToggleState, on ? 1 : 0);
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
    const bool thought = ZQEntity2DScene::Think(elapsedMs);
    KeepTooltipOnScreen();
    return thought;
}

void KLVEntityLobbyScene::UpdateGameDetails()
{
    if (currentTab != LobbyTab_Games)
        return;
    ZQLobby* room = Room();
    const int32_t lineId = SelectedData(Element(KLVLS_GamesList), -1);
    ZQLobbyGame* listed = room && lineId >= 0 ? room->FindGame(lineId) : nullptr;
    const int32_t newId = listed ? listed->gameId : -1;
    if (newId != selectedGameId) {
        // The old game is left (unsubscribed, its screen given back) before
        // the new one is selected.
        StopSpectating();
        selectedGameId = newId;
        gameDetailsTimer = 0.0f;
        spectateRefusal = 0;
        lastGameStateSeen = -1;
    }
    KLVGameInstance* game = SelectedGame();
    ZQEntity2DGUIElement* statusText = Element(KLVLS_SpectateStatusTxt);
    const int32_t nameElements[2] = {KLVLS_GameRedName, KLVLS_GameBlueName};
    const int32_t scoreElements[2] = {KLVLS_ScoreTxtRed, KLVLS_ScoreTxtBlue};
    const int32_t wonElements[2] = {KLVLS_BoardsWonTxtRed, KLVLS_BoardsWonTxtBlue};
    const int32_t detailElements[5] = {KLVLS_GameStatus, KLVLS_GameConnection, KLVLS_GameSpectators,
                                       KLVLS_GamePowerupFreq, KLVLS_GamePowerups};
    if (!game) {
        if (gameSurface)
            gameSurface->AddDirtyRect(&kWholeScreen, true);
        // The preview shows nothing of a game no longer selected.
        if (previewSurface) {
            const ZQRect all{0, 305, 0, 216};
            previewSurface->AddDirtyRect(&all, true);
        }
        for (int32_t index : detailElements)
            SetText(Element(index), "");
        Show(Element(KLVLS_SpectateJoinPanel), true);
        Show(Element(KLVLS_SpectateScoresPanel), false);
        for (int32_t i = 0; i < 2; ++i) {
            Show(Element(nameElements[i]), false);
            Show(Element(scoreElements[i]), false);
            Show(Element(wonElements[i]), false);
        }
        Show(statusText, false);
        MarkDirty(kGameDetailsArea);
        return;
    }

    const bool over = MatchOver(*game);
    const bool waiting = game->state == ZQLobbyGame::kWaiting;
    // An ended match shows its board as it was left, without what only the
    // play showed: a broken brick's debris would hang where the last frame
    // of play left it.
    if (over) {
        game->ClearLiveMatch();
        if (game->layer)
            for (const KLVEntityBoardObject* object : game->layer->Objects())
                if (object && object->state)
                    ClearParticleLayers(object->state->layers);
    }
    ZQImageEntry* unavailable = LobbyType()->images[KLVLI_ArenaNotAvailable];
    if (previewSurface && gameSurface && gameSurface->GetSurface()) {
        const ZQRect all{0, 305, 0, 216};
        if (LevelExists(game) || !unavailable) {
            gameSurface->AddDirtyRect(&kWholeScreen, true);
            game->Draw(gameSurface.get());
            previewSurface->AddDirtyRect(&all, false);
            previewSurface->BlitImageScaled(gameSurface->GetSurface(), 0, 0, 305, 216, 0, 0, 640, 480, false);
        } else {
            previewSurface->AddDirtyRect(&all, true);
            previewSurface->Blit(unavailable->handle, 42, 83, 0, 0, unavailable->width, unavailable->height, true);
        }
        if ((game->privateGame || spectateRefusal != 0) && !over)
            previewSurface->FillRectBlend(0, 0, 305, 216, &kGreyed);
    }

    KLVPlayer* host = game->hostPlayer;
    KLVPlayer* opponent = game->opponentPlayer;
    const std::string hostName = host ? Shown(host->GetName()) : std::string();
    const std::string opponentName = opponent ? Shown(opponent->GetName()) : std::string();
    // Decided by its last results, the match reads as the room will end it.
    const bool decided = over && game->state != ZQLobbyGame::kEnded;
    SetText(Element(KLVLS_GameStatus), LobbyGameStatusText(over ? ZQLobbyGame::kEnded : game->state,
                                                           uint32_t(decided ? decidedResult : game->result),
                                                           host ? &hostName : nullptr,
                                                           opponent ? &opponentName : nullptr));
    std::string connection = "Unknown";
    if (host)
        connection = host == LocalPlayer() ? "N/A" : LobbyPingText(host->ping);
    SetText(Element(KLVLS_GameConnection), connection);
    SetText(Element(KLVLS_GameSpectators), game->maxSpectators == 0 ? "None" : std::to_string(game->maxSpectators));
    const uint32_t powerUps = game->enabledPowerUps & 0xFFFF;
    char frequency[32];
    std::snprintf(frequency, sizeof frequency, "%.0f%%", double(game->powerUpFrequency) * 100.0);
    SetText(Element(KLVLS_GamePowerupFreq), powerUps ? frequency : "N/A");
    SetText(Element(KLVLS_GamePowerups), powerUps == 0xFFFF ? "all" : powerUps ? "see icons below" : "none");
    for (int32_t index : detailElements)
        if (index != KLVLS_GameStatus)
            Show(Element(index), waiting);
    Show(Element(KLVLS_SpectateScoresPanel), !waiting);
    Show(Element(KLVLS_SpectateJoinPanel), waiting);

    const bool bothSeated = game->PlayerOf(0) && game->PlayerOf(1);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        KLVPlayer* player = game->PlayerOf(slot);
        int32_t y = slot == 0 ? 370 : 391;
        // While the game runs, the bottom paddle's player takes the lower
        // row: where this game seats it, whatever another game made of it.
        if (!over && bothSeated)
            y = game->sidePlayers[1] == player ? 391 : 370;
        ZQEntity2DGUIElement* name = Element(nameElements[slot]);
        if (player) {
            SetText(name, Shown(player->GetName()));
            Place(name, 356, y + 2);
            Show(name, !waiting);
        } else {
            Show(name, false);
        }
        Place(Element(scoreElements[slot]), 469, y);
        Place(Element(wonElements[slot]), 525, y);
        Show(Element(scoreElements[slot]), !waiting);
        Show(Element(wonElements[slot]), !waiting);
    }

    if (spectateState == LobbySpectate_Idle) {
        if (game->privateGame && !over && spectateRefusal == 0) {
            SetText(statusText, "Private Game!\r\n\r\nOnly friends of\r\n" + (host ? hostName : "the host") +
                                    "\r\nmay join");
            Place(statusText, 487, 180);
            Show(statusText, true);
        } else {
            Show(statusText, spectateRefusal != 0);
        }
    }

    if (game->state >= ZQLobbyGame::kStarting && game->state <= ZQLobbyGame::kGivenUp && !spectateViewOn &&
        LocalPlayer() && game->state != lastGameStateSeen)
        gameDetailsTimer = 0.0f;
    else if (over)
        StopSpectating();
    lastGameStateSeen = game->state;
    MarkDirty(kGameDetailsArea);
}

void KLVEntityLobbyScene::UpdatePlayerDetails()
{
    if (currentTab != LobbyTab_Players)
        return;
    const uint32_t lineId = uint32_t(SelectedData(Element(KLVLS_PlayerList), 0));
    if (lineId != selectedPlayerId) {
        selectedPlayerId = lineId;
        playerDetailsTimer = 0.0f;
    }
    ZQLobbyPlayer* player = SelectedPlayer();
    ZQLobbyPlayer* local = LocalPlayer();
    const bool hosts = HostsRoom();
    if (KLVLobbyCallback* lobby = Lobby())
        lobby->selectedPlayer = player;

    ZQEntity2DGUIElement* chat = Element(KLVLS_PlayerChatBtn);
    ZQEntity2DGUIElement* gameButton = Element(KLVLS_PlayerGameBtn);
    ZQEntity2DGUIElement* mute = Element(KLVLS_PlayerMuteBtn);
    ZQEntity2DGUIElement* friendButton = Element(KLVLS_PlayerFriendBtn);
    ZQEntity2DGUIElement* admin = Element(KLVLS_AdminToggleBtn);
    const int32_t texts[7] = {KLVLS_PlayerDetailName,   KLVLS_PlayerDetailRank,  KLVLS_PlayerDetailWins,
                              KLVLS_PlayerDetailLosses, KLVLS_PlayerDetailQuits, KLVLS_PlayerDetailStatus,
                              KLVLS_PlayerDetailNotes};
    if (player) {
        const bool online = (player->status & ZQLobbyPlayer::kOnline) != 0;
        const bool inGame = (player->status & ZQLobbyPlayer::kInGame) != 0;
        const bool hosting = (player->status & ZQLobbyPlayer::kHosting) != 0;
        std::string status = "online";
        if (!online) {
            char since[64];
            std::snprintf(since, sizeof since, "offline since %d/%d/%d", int(player->lastLogin.month),
                          int(player->lastLogin.day), int(player->lastLogin.year));
            status = hosts ? since : "Offline";
        } else if (hosting && !inGame) {
            status = "online and waiting for an opponent";
        } else if (inGame) {
            status = "online and playing a game";
        }
        const std::string values[7] = {Shown(player->GetName()),    LobbyRankText(player->rank),
                                       std::to_string(player->wins),  std::to_string(player->losses),
                                       std::to_string(player->quits), status,
                                       Shown(player->notes)};
        for (size_t i = 0; i < 7; ++i)
            SetText(Element(texts[i]), values[i]);
        Enable(chat, online && !inGame && player != local);
        Enable(gameButton, online && (inGame || hosting));
        Enable(mute, player != local);
        Enable(friendButton, player != local);
        SetToggle(mute, (player->permissions & ZQLobbyPlayer::kMuted) != 0);
        SetToggle(friendButton, (player->permissions & ZQLobbyPlayer::kFriend) != 0);
        Enable(admin, hosts);
        SetToggle(admin, (player->permissions & ZQLobbyPlayer::kAdministrator) != 0);
    } else {
        for (int32_t index : texts)
            SetText(Element(index), "");
        for (ZQEntity2DGUIElement* button : {chat, gameButton, admin, mute, friendButton}) {
            Enable(button, false);
            SetToggle(button, false);
        }
    }
    const bool localAdmin = LocalPlayerOnline() && (local->permissions & ZQLobbyPlayer::kAdministrator) != 0;
    Enable(Element(KLVLS_AdminBtn), Room() && (localAdmin || hosts));
    MarkDirty(kPlayerDetailsArea);
}
