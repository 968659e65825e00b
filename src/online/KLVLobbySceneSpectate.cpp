// Watching a game from the lobby screen: the preview and the full view.
#include <arpa/inet.h>

#include <algorithm>
#include <cmath>

#include "app/KLVGame.h"
#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQTrace.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQGradientNoise.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "lobby/chat/ChatRoom.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbySceneUpdate.h"

using namespace LobbyScene;

namespace {

// Set afresh on entering the set-up and the connecting step, so each has its own 30 seconds.
// Asking for permission and loading boards do not count it down.
constexpr float kStepTimeoutMs = 30000.0f;
constexpr float kStaticFrameMs = 150.0f;
constexpr float kStaticFadeMs = 300.0f;
// Growth runs from 0 to 1, so the opening takes 500 ms.
constexpr float kGrowthPerMs = 2.0f / 1000.0f;
// In screen coordinates, and a little larger than the picture, which ends at 633 across and 316
// down. The next rectangle covers the same picture in the preview surface's own coordinates,
// starting at 0.
constexpr ZQRect kPreviewArea{328, 640, 100, 320};
constexpr ZQRect kPreviewSurfaceArea{0, 305, 0, 216};
constexpr ZQRect kFullViewBar{0, 640, 440, 480};
constexpr ZQRect kGameChatShade{0, 307, 185, 411};
constexpr int32_t kPreviewX = 328, kPreviewY = 100, kPreviewW = 305, kPreviewH = 216;
// The full view leaves out the board's top and bottom 20 rows.
constexpr int32_t kViewTopRow = 20, kViewRows = 440;

constexpr const char* kAskingText = "Requesting Permission\r\nto Spectate ...";
constexpr const char* kLoadingText = "Attempting to Spectate ...\r\n\r\nLoading Boards ...";
constexpr const char* kInitialisingText = "Attempting to Spectate ...\r\n\r\nInitializing Game ...";
constexpr const char* kConnectingText = "Attempting to Spectate ...\r\n\r\nConnecting to Game ...";
constexpr const char* kNoRoomLine = "Spectating cancelled. No connection to game room ...";

// Null for a code without a text of its own; the caller then leaves the status line as it stands.
const char* RefusalText(int32_t code)
{
    switch (code) {
    case 1: return "Unable to Spectate\r\nGame not found ...";
    case 2: return "Unable to Spectate\r\nError connecting to host ...";
    case 3: return "Unable to Spectate\r\nToo many spectators ...";
    case 4: return "Unable to Spectate\r\nBlocked by Host";
    case 5: return "Unable to Spectate\r\nPrivate Game";
    default: return nullptr;
    }
}

// Subscribing and unsubscribing share this layout: code, player id and game id at 32 bits each, 12
// bytes in all.
void SendSubscription(KLVLobbyCallback& lobby, int32_t clientIndex, uint32_t code, uint32_t playerId, int32_t gameId)
{
    uint8_t bytes[256] = {};
    ZQBitWriter w(bytes, int32_t(sizeof bytes));
    w.WriteBits(code, 32);
    w.WriteBits(playerId, 32);
    w.WriteBits(uint32_t(gameId), 32);
    lobby.SendReliable(clientIndex, bytes, w.GetBytesUsed());
}

// One side of the set-up: the player found by its id when the game has no
// record yet, then seated with a network control.
struct Seat {
    // Points at the game's own field, so a player found by id is stored in the game as well.
    KLVPlayer** player;
    int32_t playerId;
    int32_t colour;  // also the side: the host plays blue at the bottom
    uint32_t readyFlag, askedFlag;
};

// Called every frame of the set-up and does one side's work once. If the player is known, it is
// seated and its ready flag set; if only the id is known, the room is asked for the player and a
// later call tries again.
void SeatPlayer(KLVEntityLobbyScene& scene, KLVGameInstance& game, const Seat& seat)
{
    uint32_t& flags = scene.spectateStepFlags;
    if (flags & seat.readyFlag)
        return;
    KLVLobbyCallback* lobby = scene.Lobby();
    // With neither a player id nor a chat room, the game's details have not arrived. Both sides
    // share this flag, so one request serves them both.
    if (!(flags & SpectateStep_GameInfoAsked) && seat.playerId == -1 && game.chatRoomId == -1) {
        lobby->RequestGameInfo(game.gameId);
        flags |= SpectateStep_GameInfoAsked;
    }
    ZQLobby* room = scene.Room();
    // The lookup repeats on each call until the player turns up. A record that is not a KLVPlayer
    // casts to null and counts as not found.
    if (!*seat.player && seat.playerId != -1 && room)
        *seat.player = dynamic_cast<KLVPlayer*>(room->FindPlayer(uint32_t(seat.playerId)));
    if (KLVPlayer* player = *seat.player) {
        player->ResetPaddle();
        player->SetColour(seat.colour);
        game.SetPlayer(seat.colour, player);
        player->SetControl(std::make_unique<KLVNetPlayerControl>(player));
        player->SetNetworkRole(0);
        flags |= seat.readyFlag;
    } else if (seat.playerId != -1 && !(flags & seat.askedFlag)) {
        lobby->RequestPlayerUpdate(uint32_t(seat.playerId), 0);
        flags |= seat.askedFlag;
    }
}

// One side of the connecting step; true when its player is connected.
bool ConnectPlayer(KLVEntityLobbyScene& scene, KLVPlayer* player, bool host)
{
    if (!player)
        return false;
    KLVLobbyCallback* lobby = scene.Lobby();
    if (lobby->IsClientConnected(player->clientIndex))
        return true;
    // The same flags serve the set-up step and are not cleared in between, so a side whose player
    // was already asked for there is not asked for again here.
    const uint32_t askedFlag = host ? SpectateStep_HostAsked : SpectateStep_OpponentAsked;
    // An address is usable only when no details are outstanding and both address and port are
    // filled in.
    if ((player->status & ZQLobbyPlayer::kDetailsRequested) || player->address == 0 || player->port == 0) {
        // Until the room sends where the player is, ask once more.
        if (!(scene.spectateStepFlags & askedFlag)) {
            lobby->RequestPlayerUpdate(player->id, 0);
            scene.spectateStepFlags |= askedFlag;
        }
        return false;
    }
    ZQ2::PacketProcessor* packets = lobby->Packets();
    // The index from an earlier Connect stays in the player. As long as its slot is not free, no
    // second attempt starts; once it is free again, the code below tries anew.
    const int32_t index = player->clientIndex;
    if (packets && index >= 0 && index < packets->GetConnectionCount() && packets->GetState(index) != ZQ2::ConnFree)
        return false;  // the attempt is under way
    // Connecting to the server's address again would make a second link to the same peer, so the
    // player takes over the existing one.
    if (packets && lobby->serverLink != ZQLobbyCallback::kNoClient &&
        player->address == packets->GetAddress(lobby->serverLink) &&
        player->port == packets->GetPort(lobby->serverLink)) {
        // The player is the room server itself, already reached.
        player->clientIndex = lobby->serverLink;
        return lobby->IsClientConnected(player->clientIndex);
    }
    if (!packets)
        return false;
    // Address and port are held in network byte order and go into the socket address unchanged;
    // only the trace converts the port.
    const bool local = player->localAddress != 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = local ? player->localAddress : player->address;
    peer.sin_port = local ? player->localPort : player->port;
    char shown[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, shown, sizeof shown);
    Trace(host ? "Trying to connect to host at %s, port %d.\n" : "Trying to connect to opponent at %s, port %d.\n",
          shown, int(ntohs(peer.sin_port)));
    player->clientIndex = packets->Connect(peer);
    if (local) {
        // One try on the local network; a later one takes the public
        // address unless the player is found there again.
        const uint16_t localPort = player->localPort;
        // Zero here makes the next attempt take the public address. The port was copied first,
        // since the search below still needs it.
        player->localAddress = 0;
        lobby->FindLocalPlayer(player->id, localPort);
    }
    return false;
}

// Needs both players present and connected: their records and links are used without a further
// check. StepConnecting sees to that.
void BeginWatching(KLVEntityLobbyScene& scene, KLVGameInstance& game)
{
    KLVLobbyCallback* lobby = scene.Lobby();
    ZQLobbyPlayer* local = scene.LocalPlayer();
    scene.spectateState = LobbySpectate_Watching;
    scene.spectateCountdown = kStepTimeoutMs;
    KLVPlayer* host = game.hostPlayer;
    KLVPlayer* opponent = game.opponentPlayer;
    SendSubscription(*lobby, host->clientIndex, KLVGameMsg::kSubscribe, local->id, game.gameId);
    SendSubscription(*lobby, opponent->clientIndex, KLVGameMsg::kSubscribe, local->id, game.gameId);
    // The room's host enters the player into the chat room directly. Anyone else also subscribes
    // at the room server, unless one of the two players is the server and has just received the
    // message.
    if (scene.HostsRoom()) {
        if (ChatRoom* chat = scene.FindChatRoom(game.chatRoomId))
            chat->AddMember(local);
    } else if (host->clientIndex != lobby->serverLink && opponent->clientIndex != lobby->serverLink) {
        SendSubscription(*lobby, lobby->serverLink, KLVGameMsg::kSubscribe, local->id, game.gameId);
    }
    // The chat now belongs to the watched game. The earlier selection and target are dropped
    // because they referred to the chat before it.
    lobby->chatState.SetState(kChatIn, 0.0f, nullptr, nullptr);
    lobby->chatState.SetInt(kChatKeyRoom, game.chatRoomId);
    lobby->RequestChatRoomDetails(game.chatRoomId);
    scene.chatSelection.reset();
    scene.chatTarget.reset();
    game.backScreen = scene.gameSurface.get();
    // The surface is drawn whole once; then only what the match changes.
    if (scene.gameSurface)
        scene.gameSurface->AddDirtyRect(&KLVEntityLobbyScene::kWholeScreen, true);
    Trace("Setting Game Screen to Spectate Buffer (Game ID: %d, Screen: %p)\n", game.gameId,
          static_cast<void*>(game.backScreen));
}

// Tries both sides on every frame and moves on as soon as both players are in the game, whichever
// was found first.
void StepSettingUp(KLVEntityLobbyScene& scene, KLVGameInstance& game)
{
    SeatPlayer(scene, game, {&game.hostPlayer, game.hostPlayerId, 1, SpectateStep_HostReady, SpectateStep_HostAsked});
    SeatPlayer(scene, game, {&game.opponentPlayer, game.opponentPlayerId, 0, SpectateStep_OpponentReady,
                             SpectateStep_OpponentAsked});
    SetText(scene.Element(KLVLS_SpectateStatusTxt), kInitialisingText);
    if (game.hostPlayer && game.opponentPlayer) {
        scene.spectateState = LobbySpectate_Connecting;
        // Connecting gets a full 30 seconds, however much of the set-up's time was used.
        scene.spectateCountdown = kStepTimeoutMs;
        scene.UpdateGameDetails();
    }
}

void StepConnecting(KLVEntityLobbyScene& scene, KLVGameInstance& game)
{
    SetText(scene.Element(KLVLS_SpectateStatusTxt), kConnectingText);
    // Both calls are made before the results are combined. Joined directly with &&, the opponent's
    // connection would not start until the host's had succeeded.
    const bool hostReady = ConnectPlayer(scene, game.hostPlayer, true);
    const bool opponentReady = ConnectPlayer(scene, game.opponentPlayer, false);
    if (hostReady && opponentReady)
        BeginWatching(scene, game);
}

// The last level's results decided the watched match: the result shows at
// once, on the games tab, while the players still sit on their verdicts.
void EndWatchedMatch(KLVEntityLobbyScene& scene, KLVGameInstance& game)
{
    // The result must be read before the live match is cleared. It outlives StopSpectating, and
    // MatchOver reads it afterwards.
    scene.decidedResult = game.DecidedResult();
    game.ClearLiveMatch();
    scene.StopSpectating();
    if (scene.currentTab == LobbyTab_FullView)
        scene.SelectTab(LobbyTab_Games);
    else
        scene.UpdateGameDetails();
}

// Runs the match for one frame and copies its picture to the view in use. Without a surface the
// match still advances, it is just not drawn.
void StepWatching(KLVEntityLobbyScene& scene, KLVGameInstance& game, float elapsedMs)
{
    SetText(scene.Element(KLVLS_SpectateStatusTxt), "");
    game.Update(elapsedMs);
    // Checked before drawing, because ending the match clears what would be drawn.
    if (game.MatchDecided()) {
        EndWatchedMatch(scene, game);
        return;
    }
    ZQBackScreen2D* surface = scene.gameSurface.get();
    if (!surface || !surface->GetSurface())
        return;
    // The layer draws each object once, clipped to the box of the dirty
    // parts it meets: one box for the frame redraws everything under it.
    ZQRect all;
    if (surface->GetDirtyRects()->GetCount() > 1 &&
        surface->GetDirtyRects()->ClipRect(KLVEntityLobbyScene::kWholeScreen, &all)) {
        surface->ResetDirtyRects();
        surface->AddDirtyRect(&all, false);
    }
    game.Draw(surface);
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (scene.currentTab == LobbyTab_FullView) {
        if (screen) {
            // The full view starts at surface row 20, so a change at row 100 there is at row 80 on
            // the screen.
            const ZQPoint up{0, -kViewTopRow};
            screen->AddDirtyRectsOffset(surface->GetDirtyRects(), &up);
        }
    } else if (scene.previewSurface) {
        // The 640 by 480 picture is shrunk to 305 by 216 as a whole on each frame, so the entire
        // preview is marked and not just the changed parts.
        scene.previewSurface->AddDirtyRect(&kPreviewSurfaceArea, false);
        scene.previewSurface->BlitImageScaled(surface->GetSurface(), 0, 0, kPreviewW, kPreviewH, 0, 0, 640, 480,
                                              false);
        scene.MarkDirty(kPreviewArea);
    }
    // Must stay last: the full view reads these rectangles above, and those left over would be
    // drawn again next frame.
    surface->ResetDirtyRects();
}

// Without the room nobody answers the request or says where the players
// are: asking and connecting would wait over the frozen frame for good.
void GiveUpWithoutRoom(KLVEntityLobbyScene& scene, KLVLobbyCallback& lobby)
{
    lobby.PostStatusLine(kNoRoomLine);
    // Stopping comes before the tab change, so the games tab opens with spectating already off.
    scene.StopSpectating();
    if (scene.currentTab == LobbyTab_FullView)
        scene.SelectTab(LobbyTab_Games);
    else
        scene.UpdateGameDetails();
}

// Moves the preview's noise along: flickering while boards load and players are reached, then
// fading out once the match runs.
void StepNoise(KLVEntityLobbyScene& scene, float elapsedMs)
{
    const int32_t state = scene.spectateState;
    // Relies on the states being numbered in the order they are passed through, from loading
    // boards to connecting.
    const bool connecting = state >= LobbySpectate_LoadingBoards && state <= LobbySpectate_Connecting;
    if (connecting || (state == LobbySpectate_Watching && scene.staticAlpha > 0)) {
        scene.staticTimer += elapsedMs;
        if (scene.staticTimer > kStaticFrameMs) {
            const int32_t last = scene.staticFrame;
            // Draws again while the picture is the same as before, so the noise visibly changes.
            // The limit of ten ends the loop even if the same number keeps coming; the picture
            // then stays.
            for (int32_t draw = 0; draw < 10 && scene.staticFrame == last; ++draw)
                scene.staticFrame = int32_t(RandomInt(4));
            for (auto& bar : scene.staticBars) {
                const int32_t top = 100 + int32_t(RandomInt(200));
                // A bar ends at row 310 at the latest: top 290 with height 40 gives 310, not 330.
                // A height of 0 is possible and is left out when drawing.
                bar = ZQRect{328, 632, top, std::min(top + int32_t(RandomInt(60)), 310)};
            }
            scene.MarkDirty(kPreviewArea);
            scene.staticTimer = 0.0f;
        }
        if (state == LobbySpectate_Watching) {
            // Rounded up, so that the noise is gone within its 300 ms
            // whatever the frame length.
            const uint32_t fall = uint32_t(std::ceil(std::max(elapsedMs, 0.0f) / kStaticFadeMs * 255.0f));
            scene.staticAlpha = scene.staticAlpha > fall ? scene.staticAlpha - fall : 0;
        } else {
            // Noise 0 gives 256, held to 255; noise 0.25 gives 128. The stronger the noise value,
            // the fainter the picture.
            const double noise = std::fabs(PerlinNoise1D(scene.staticPhase, 1.5, 2.0, 1));
            scene.staticAlpha = std::min(uint32_t(256 - int32_t(noise * 512.0)), 255u);
        }
    }
    scene.staticPhase += elapsedMs / 1000.0f * 0.5f;
}

}  // namespace

// Sets up the selected game for watching but sends no request for it. UpdateSpectating does that
// on its next call, when it finds the asking state with its flags cleared.
void KLVEntityLobbyScene::StartSpectating()
{
    KLVLobbyCallback* lobby = Lobby();
    KLVGameInstance* game = SelectedGame();
    if (!lobby || !game)
        return;
    spectateViewOn = 1;
    // The chat in use is left now, since BeginWatching later puts the chat state on the watched
    // game's room.
    if (lobby->chatState.GetState() == kChatIn) {
        int32_t chatRoom = -1;
        lobby->chatState.GetInt(kChatKeyRoom, chatRoom);
        lobby->LeaveChatRoom(chatRoom);
        lobby->chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
    }
    spectateState = LobbySpectate_AskingPermission;
    spectateStepFlags = 0;
    spectateRefusal = 0;
    // These two belong together: MatchOver applies a decided result only to this game, so a result
    // left from an earlier match must go.
    watchedGameId = game->gameId;
    decidedResult = 0;
    ZQEntity2DGUIElement* status = Element(KLVLS_SpectateStatusTxt);
    SetText(status, "Attempting to Spectate ...");
    Place(status, 487, 200);
    Show(status, true);
    // The room's host runs the match as referee. StopSpectating reads this mark again and then
    // keeps the links to the players.
    game->isReferee = HostsRoom() ? 1 : 0;
    game->isNetworked = 1;
    game->spectating = 1;
    if (!HostsRoom())
        game->recipients.clear();
    // Activating seats the game's players again by the colours of their
    // records, which this program may have given them in another game (or
    // never): they take the colours this game has them in first, so that a
    // refusal leaves the details as the room described the match.
    for (uint32_t colour = 0; colour < 2; ++colour)
        if (KLVPlayer* seated = game->PlayerOf(colour); seated && seated != game->PlayerOf(1 - colour))
            seated->SetColour(int32_t(colour));
    // The watched match plays on a copy of its board set read for it, so
    // the game list's shared one is never played on.
    game->Activate();
}

// Takes the room's answer only if it names the selected game and the local player while spectating
// is on; an answer to an earlier request is dropped.
void KLVEntityLobbyScene::OnSpectatePermission(int32_t gameId, uint32_t playerId, int32_t code)
{
    KLVGameInstance* game = SelectedGame();
    ZQLobbyPlayer* local = LocalPlayer();
    if (!spectateViewOn || !game || game->gameId != gameId || !local || local->id != playerId)
        return;
    if (code == KLVLobbyCallback::kSpectateAccepted) {
        // A repeated acceptance must not throw a later step back to loading boards. A refusal has
        // no such check and ends spectating at any step.
        if (spectateState != LobbySpectate_AskingPermission)
            return;
        spectateState = LobbySpectate_LoadingBoards;
        // The room's own copy of a match it referees may be loading already.
        game->LoadBoardsetNow();
        Lobby()->PostStatusLine("Spectate Permission Granted");
        return;
    }
    // Has to be set before StopSpectating, which keeps the status text visible only when a refusal
    // is recorded.
    spectateRefusal = code;
    StopSpectating();
    if (const char* text = RefusalText(code))
        SetText(Element(KLVLS_SpectateStatusTxt), text);
    UpdateGameDetails();
}

// Drives spectating from frame to frame: asking, loading, seating, connecting, watching. Each step
// changes spectateState itself when it is done, and the next one starts with the following call.
void KLVEntityLobbyScene::UpdateSpectating(float elapsedMs)
{
    KLVGameInstance* game = SelectedGame();
    ZQLobbyPlayer* local = LocalPlayer();
    KLVLobbyCallback* lobby = Lobby();
    if (!spectateViewOn || !game || !local || !lobby)
        return;
    // A match already watched goes on while the links to its players hold.
    if (spectateState != LobbySpectate_Watching && RoomDown()) {
        GiveUpWithoutRoom(*this, *lobby);
        return;
    }
    ZQEntity2DGUIElement* status = Element(KLVLS_SpectateStatusTxt);
    switch (spectateState) {
    case LobbySpectate_AskingPermission:
        SetText(status, kAskingText);
        // The flag makes the request go out once; after that this case just waits for
        // OnSpectatePermission.
        if (!(spectateStepFlags & SpectateStep_Requested)) {
            lobby->PostStatusLine("Requesting Permission to Spectate.");
            lobby->RequestSpectate(game->gameId, local->id);
            spectateStepFlags |= SpectateStep_Requested;
        }
        break;
    case LobbySpectate_LoadingBoards:
        SetText(status, kLoadingText);
        if (game->boardsetLoaded) {
            spectateState = LobbySpectate_SettingUpPlayers;
            spectateCountdown = kStepTimeoutMs;
        }
        break;
    case LobbySpectate_SettingUpPlayers:
    case LobbySpectate_Connecting: {
        // Remembered before the step runs, because the step may change the state, and the timeout
        // text has to name the step that used up the time.
        const bool settingUp = spectateState == LobbySpectate_SettingUpPlayers;
        if (settingUp)
            StepSettingUp(*this, *game);
        else
            StepConnecting(*this, *game);
        // Subtracted after the step, so success in the last moment counts: with 5 ms left and a
        // frame of 16, a finished step has reset the countdown to 30000 and 29984 remains.
        spectateCountdown -= elapsedMs;
        if (spectateCountdown <= 0.0f) {
            if (ZQLobby* room = Room())
                room->LogText("%s", settingUp ? "Timeout while initializing spectating."
                                               : "Timeout while connecting for spectating");
            StopSpectating();
            return;
        }
        break;
    }
    default:
        StepWatching(*this, *game, elapsedMs);
        break;
    }
    StepNoise(*this, elapsedMs);
}

// Undoes what StartSpectating and BeginWatching set up, from whichever step was reached, so
// players and links may be missing. A second call does nothing.
void KLVEntityLobbyScene::StopSpectating()
{
    if (!spectateViewOn)
        return;
    // A refusal leaves its text on the preview; otherwise the status text disappears.
    Show(Element(KLVLS_SpectateStatusTxt), spectateRefusal != 0);
    if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
        sounds->FadeOutAllVoices(1000.0f);
    KLVGameInstance* game = SelectedGame();
    ZQLobbyPlayer* local = LocalPlayer();
    KLVLobbyCallback* lobby = Lobby();
    if (game && local && lobby) {
        if (game->chatRoomId != -1)
            lobby->LeaveChatRoom(game->chatRoomId);
        // Each player already found is told, even if watching never began. The messages go out
        // before the links are closed further down.
        KLVPlayer* host = game->hostPlayer;
        KLVPlayer* opponent = game->opponentPlayer;
        for (KLVPlayer* player : {host, opponent})
            if (player)
                SendSubscription(*lobby, player->clientIndex, KLVGameMsg::kUnsubscribe, local->id, game->gameId);
        // Mirrors BeginWatching: the host removes the player from the chat room itself, others
        // unsubscribe at the room server unless one of the players is that server.
        if (HostsRoom()) {
            lobby->BootFromChatRoom(game->chatRoomId, local->id);
        } else if (host && opponent && host->clientIndex != lobby->serverLink &&
                   opponent->clientIndex != lobby->serverLink) {
            SendSubscription(*lobby, lobby->serverLink, KLVGameMsg::kUnsubscribe, local->id, game->gameId);
        }
        // Only a screen this scene gave is taken back: the surface dies with
        // the scene.
        if (game->backScreen == gameSurface.get() && game->backScreen) {
            game->backScreen = ZQScreen2D::GetSingleton();
            Trace("Setting Game Screen to Main Screen (Game ID: %d, Screen: %p)\n", game->gameId,
                  static_cast<void*>(game->backScreen));
        }
        // Only links to the players are closed. The link to the room server stays, as the lobby
        // still needs it, and a host or referee keeps them all.
        ZQ2::PacketProcessor* packets = lobby->Packets();
        if (!game->isReferee && !HostsRoom() && packets)
            for (KLVPlayer* player : {host, opponent})
                if (player && player->clientIndex != lobby->serverLink &&
                    player->clientIndex != ZQLobbyCallback::kNoClient)
                    packets->Disconnect(player->clientIndex, lobby, 2);
        game->spectating = 0;
    }
    spectateState = LobbySpectate_Idle;
    spectateStepFlags = 0;
    spectateCountdown = 0.0f;
    // The next attempt starts with the noise at full strength. The refusal code, watched game id
    // and decided result are kept on purpose until StartSpectating clears or replaces them.
    staticAlpha = 255;
    spectateViewOn = 0;
    gameDetailsTimer = 0.0f;
}

// The result seen while watching counts before the room reports the game as ended, but only for
// the game it was seen in.
bool KLVEntityLobbyScene::MatchOver(const KLVGameInstance& game) const
{
    return game.state == ZQLobbyGame::kEnded || (game.gameId == watchedGameId && decidedResult != 0);
}

// Returns the id of the game the lost link belonged to, or -1 if it served neither player. A
// player without a link holds kNoClient too, so that value is turned away first or it would match.
int32_t KLVEntityLobbyScene::OnSpectatedLinkLost(int32_t clientIndex)
{
    KLVGameInstance* game = SelectedGame();
    if (!spectateViewOn || !game || clientIndex == ZQLobbyCallback::kNoClient)
        return -1;
    const auto used = [clientIndex](const KLVPlayer* player) { return player && player->clientIndex == clientIndex; };
    if (!used(game->hostPlayer) && !used(game->opponentPlayer))
        return -1;
    // Watching goes back to connecting: the step reaches the players again
    // (with its own time limit), and the noise covers the frozen match.
    if (spectateState > LobbySpectate_Connecting) {
        spectateState = LobbySpectate_Connecting;
        spectateCountdown = kStepTimeoutMs;
    }
    // The full view does not draw the noise, so the way back to the players is shown on the games
    // tab.
    if (currentTab == LobbyTab_FullView)
        SelectTab(LobbyTab_Games);
    return game->gameId;
}

void KLVEntityLobbyScene::UpdateFullView(float elapsedMs)
{
    // The bar and texts follow the growth the frame began with, so the
    // first frame shows them where the opening starts.
    const float g = viewGrowth;
    // The panel slides up with the growth, from row 480, just below the screen, to 440. The close
    // button goes from 490 to 450.
    Place(Element(KLVLS_SpectateFullPanel), 0, int32_t(480.0f - 40.0f * g));
    Place(Element(KLVLS_SpectateCloseBtn), 540, int32_t(490.0f - 40.0f * g));
    // 40 at growth 0 and 0 at growth 1, so the first row of texts moves from 485 up to 445.
    const int32_t lift = int32_t(-40.0f * (g - 1.0f));
    KLVGameInstance* game = SelectedGame();
    const int32_t rows[2] = {445 + lift, 462 + lift};
    const int32_t names[2] = {KLVLS_RedNameTxt, KLVLS_BlueNameTxt};
    const int32_t scores[2] = {KLVLS_ScoreTxtRed, KLVLS_ScoreTxtBlue};
    const int32_t won[2] = {KLVLS_BoardsWonTxtRed, KLVLS_BoardsWonTxtBlue};
    // Slot 0 is red, the opponent, on the upper row; slot 1 is blue, the host, below. This matches
    // the colours given in StepSettingUp.
    for (uint32_t slot = 0; slot < 2; ++slot) {
        KLVPlayer* player = game ? game->PlayerOf(slot) : nullptr;
        ZQEntity2DGUIElement* name = Element(names[slot]);
        SetText(name, player ? ZQLobbyCallback::CleanChatText(player->GetName()) : "");
        Place(name, 270, rows[slot]);
        Place(Element(scores[slot]), 430, rows[slot]);
        Place(Element(won[slot]), 517, rows[slot]);
    }

    // With the opening finished, only the texts above are still kept up to date.
    if (viewGrowth >= 1.0f)
        return;
    viewGrowth += kGrowthPerMs * elapsedMs;
    const float grown = std::min(viewGrowth, 1.0f);
    // At growth 0 this is the preview's place: centre 480.5 by 208, size 305 by 216, so left 328
    // and top 100. At growth 1 it is 640 by 440 from the corner at 0, 0.
    const float centreX = 480.5f - 160.5f * grown, centreY = 208.0f + 12.0f * grown;
    const float width = 305.0f + 335.0f * grown, height = 216.0f + 224.0f * grown;
    viewRect.left = int32_t(centreX - width / 2.0f);
    viewRect.top = int32_t(centreY - height / 2.0f);
    viewRect.right = viewRect.left + int32_t(width);
    viewRect.bottom = viewRect.top + int32_t(height);
    MarkDirty(viewRect);
    MarkDirty(kFullViewBar);
    // True only in the frame that completes the growth, since later calls return above, so the
    // chat room is joined once for each opening.
    if (viewGrowth >= 1.0f && gameChatMode)
        JoinGameChatRoom(true);
    viewGrowth = grown;
}

// Copies the preview surface to the screen and lays the noise over it, faded by staticAlpha.
// StepNoise and StepWatching prepare both beforehand.
void KLVEntityLobbyScene::DrawSpectatePreview()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen || !previewSurface || !previewSurface->GetSurface())
        return;
    screen->BlitImage(previewSurface->GetSurface(), kPreviewX, kPreviewY, 0, 0, kPreviewW, kPreviewH, false);
    const ZQImageListEntry* noise = LobbyType()->staticImages;
    // Watching is included, so the noise fades over the running match instead of vanishing when it
    // starts.
    const bool noisy = spectateViewOn && spectateState >= LobbySpectate_LoadingBoards &&
                       spectateState <= LobbySpectate_Watching && staticAlpha > 0;
    if (!noisy || !noise || noise->count <= 0 || noise->handles.empty())
        return;
    // The stated count and the loaded handles may differ; the smaller one sets the last usable
    // index, and staticFrame is held within it.
    const int32_t last = std::min(noise->count, int32_t(noise->handles.size())) - 1;
    const int32_t alpha = int32_t(staticAlpha);
    screen->BlitTiledAlpha(noise->handles[size_t(std::clamp(staticFrame, 0, last))], kPreviewX, kPreviewY, kPreviewW,
                           kPreviewH, alpha, false);
    // The bars use the picture at index 5, so a list with fewer than six pictures shows the noise
    // without them.
    if (last < 5)
        return;
    for (const auto& bar : staticBars)
        if (bar && !bar->IsEmpty())
            screen->BlitTiledAlpha(noise->handles[5], bar->left, bar->top, bar->Width(), bar->Height(), alpha, false);
}

void KLVEntityLobbyScene::DrawFullView()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen || !gameSurface || !gameSurface->GetSurface())
        return;
    // While growing, the 440 rows are scaled into viewRect as UpdateFullView left it. Fully open,
    // source and screen area are the same size and a plain copy is enough.
    if (viewGrowth < 1.0f)
        screen->BlitImageScaled(gameSurface->GetSurface(), viewRect.left, viewRect.top, viewRect.Width(),
                                viewRect.Height(), 0, kViewTopRow, 640, kViewRows, false);
    else
        screen->BlitImage(gameSurface->GetSurface(), 0, 0, 0, kViewTopRow, 640, kViewRows, false);
    // Darkens the area behind the game chat so its text can be read over the board, and waits for
    // the full opening, when the chat room is joined.
    if (gameChatMode && viewGrowth >= 1.0f) {
        static constexpr ZQColour kShade{0, 0, 0, 150};
        screen->FillRect(&kGameChatShade, &kShade);
    }
    KLVGameInstance* game = SelectedGame();
    KLVGame* app = KLVGame::GetSingleton();
    if (!game || !app || !game->hostPlayer || !game->opponentPlayer)
        return;
    // Follows the same slide as the name texts, so each logo stays two rows above its name's
    // position: 443 beside 445, 460 beside 462.
    const int32_t lift = int32_t(-40.0f * (viewGrowth - 1.0f));
    app->DrawLogo(game->opponentPlayer->logoId, 250, 443 + lift, 16, 16);
    app->DrawLogo(game->hostPlayer->logoId, 250, 460 + lift, 16, 16);
}
