// The lobby screen's details of the selected game and the selected player.
#include <cstdio>

#include "app/KLVPlayer.h"
#include "board/effects/KLVEntityParticleLayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityObjectState.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbyDetailTexts.h"
#include "online/LobbySceneUpdate.h"

using namespace LobbyScene;

namespace {

// These rectangles read left, right, top, bottom and name the part of the screen to redraw after
// an update. They have to cover what the two update methods below place: the score rows at y 370
// and 391, for example, lie inside 100 to 420.
constexpr ZQRect kGameDetailsArea{328, 640, 100, 420};
constexpr ZQRect kPlayerDetailsArea{335, 630, 100, 380};
constexpr ZQColour kGreyed{128, 128, 128, 255};

}  // namespace

// Settles the selection first, because SelectedGame, the preview and the texts below depend on
// selectedGameId. Without a game it blanks the panel and returns early. On another tab it does
// nothing, so a caller that wants the details shown has to select the games tab first.
void KLVEntityLobbyScene::UpdateGameDetails()
{
    if (currentTab != LobbyTab_Games)
        return;
    ZQLobby* room = Room();
    const int32_t lineId = SelectedData(Element(KLVLS_GamesList), -1);
    // The row only supplies an id, which is looked up in the room again. No room, no selected row
    // and an id the room does not hold all end as -1, the value for no selection.
    ZQLobbyGame* listed = room && lineId >= 0 ? room->FindGame(lineId) : nullptr;
    const int32_t newId = listed ? listed->gameId : -1;
    if (newId != selectedGameId) {
        // The old game is left (unsubscribed, its screen given back) before
        // the new one is selected.
        StopSpectating();
        selectedGameId = newId;
        gameDetailsTimer = 0.0f;
        spectateRefusal = 0;
        // With -1 stored here, the comparison near the end takes the new game's state as a change,
        // so its first pass can restart the details timer.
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
        // No game and a waiting game show the same pair: join panel up, scores panel hidden.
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

    // This can be true while the recorded state is not yet kEnded, so the code below tests over
    // rather than the state alone.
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
        // Without the level the placeholder is shown. If that image is missing as well the game is
        // drawn anyway, which is why the other branch can use unavailable without a null check.
        if (LevelExists(game) || !unavailable) {
            gameSurface->AddDirtyRect(&kWholeScreen, true);
            game->Draw(gameSurface.get());
            previewSurface->AddDirtyRect(&all, false);
            // The game draws itself on its own 640 by 480 surface and is then shrunk to 305 by
            // 216, so this has to follow game->Draw.
            previewSurface->BlitImageScaled(gameSurface->GetSurface(), 0, 0, 305, 216, 0, 0, 640, 480, false);
        } else {
            previewSurface->AddDirtyRect(&all, true);
            previewSurface->Blit(unavailable->handle, 42, 83, 0, 0, unavailable->width, unavailable->height, true);
        }
        // The grey is blended over what is already there, so it comes last. An ended match stays
        // in full colour even if it was private or refused.
        if ((game->privateGame || spectateRefusal != 0) && !over)
            previewSurface->FillRectBlend(0, 0, 305, 216, &kGreyed);
    }

    KLVPlayer* host = game->hostPlayer;
    KLVPlayer* opponent = game->opponentPlayer;
    const std::string hostName = host ? Shown(host->GetName()) : std::string();
    const std::string opponentName = opponent ? Shown(opponent->GetName()) : std::string();
    // Decided by its last results, the match reads as the room will end it.
    const bool decided = over && game->state != ZQLobbyGame::kEnded;
    // An absent player is passed as null rather than as an empty name, so the text function can
    // tell the two apart. A match that is over but not yet recorded as ended is worded from
    // decidedResult, an ended one from the game's own result.
    SetText(Element(KLVLS_GameStatus), LobbyGameStatusText(over ? ZQLobbyGame::kEnded : game->state,
                                                           uint32_t(decided ? decidedResult : game->result),
                                                           host ? &hostName : nullptr,
                                                           opponent ? &opponentName : nullptr));
    std::string connection = "Unknown";
    if (host)
        connection = host == LocalPlayer() ? "N/A" : LobbyPingText(host->ping);
    SetText(Element(KLVLS_GameConnection), connection);
    SetText(Element(KLVLS_GameSpectators), game->maxSpectators == 0 ? "None" : std::to_string(game->maxSpectators));
    // Only the low 16 bits count. None set gives "N/A" and "none", all 16 set gives "all". A
    // frequency of 0.25 is printed as "25%".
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
        // Slot 0 starts on the upper row at 370 and slot 1 on the lower at 391. If slot 0's player
        // is sidePlayers[1], it goes to 391 and the other, failing that test, to 370, so the rows
        // swap together. Unless both are seated, the slot order stands.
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

    // In other spectate states the status text is left alone. The private-game notice gives way to
    // a refusal, whose text is not rewritten here but only kept visible.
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

    // The range test relies on the states being numbered in order from kStarting to kGivenUp. The
    // timer restarts only when the state differs from the last one seen, so repeated calls in the
    // same state do not keep pushing it back.
    if (game->state >= ZQLobbyGame::kStarting && game->state <= ZQLobbyGame::kGivenUp && !spectateViewOn &&
        LocalPlayer() && game->state != lastGameStateSeen)
        gameDetailsTimer = 0.0f;
    else if (over)
        StopSpectating();
    // Stored after the comparison above; stored earlier, no change would ever be noticed.
    lastGameStateSeen = game->state;
    MarkDirty(kGameDetailsArea);
}

void KLVEntityLobbyScene::UpdatePlayerDetails()
{
    if (currentTab != LobbyTab_Players)
        return;
    // Zero stands for no player here, unlike the games list, where it is -1.
    const uint32_t lineId = uint32_t(SelectedData(Element(KLVLS_PlayerList), 0));
    if (lineId != selectedPlayerId) {
        selectedPlayerId = lineId;
        playerDetailsTimer = 0.0f;
    }
    ZQLobbyPlayer* player = SelectedPlayer();
    ZQLobbyPlayer* local = LocalPlayer();
    const bool hosts = HostsRoom();
    // The lobby receives the pointer on each pass, null included, so it does not hold on to a
    // player whose row is no longer selected.
    if (KLVLobbyCallback* lobby = Lobby())
        lobby->selectedPlayer = player;

    ZQEntity2DGUIElement* chat = Element(KLVLS_PlayerChatBtn);
    ZQEntity2DGUIElement* gameButton = Element(KLVLS_PlayerGameBtn);
    ZQEntity2DGUIElement* mute = Element(KLVLS_PlayerMuteBtn);
    ZQEntity2DGUIElement* friendButton = Element(KLVLS_PlayerFriendBtn);
    ZQEntity2DGUIElement* admin = Element(KLVLS_AdminToggleBtn);
    // The order has to match the values array below, since both are walked with one index.
    const int32_t texts[7] = {KLVLS_PlayerDetailName,   KLVLS_PlayerDetailRank,  KLVLS_PlayerDetailWins,
                              KLVLS_PlayerDetailLosses, KLVLS_PlayerDetailQuits, KLVLS_PlayerDetailStatus,
                              KLVLS_PlayerDetailNotes};
    if (player) {
        const bool online = (player->status & ZQLobbyPlayer::kOnline) != 0;
        const bool inGame = (player->status & ZQLobbyPlayer::kInGame) != 0;
        const bool hosting = (player->status & ZQLobbyPlayer::kHosting) != 0;
        // Being in a game outranks hosting: a player with both bits set reads as playing. Only the
        // room's host sees the last login date; others just see "Offline".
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
        // Chat needs somebody else who is online and not in a game. The game button needs a game
        // to lead to, so hosting or playing is enough.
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
        // The toggles are released as well as disabled, or the previous player's mute, friend or
        // administrator mark would stay pressed.
        for (ZQEntity2DGUIElement* button : {chat, gameButton, admin, mute, friendButton}) {
            Enable(button, false);
            SetToggle(button, false);
        }
    }
    // The local player may be null, so LocalPlayerOnline is asked before its permissions are read.
    // The button set next depends on the local player's rights, not on the selected player.
    const bool localAdmin = LocalPlayerOnline() && (local->permissions & ZQLobbyPlayer::kAdministrator) != 0;
    Enable(Element(KLVLS_AdminBtn), Room() && (localAdmin || hosts));
    MarkDirty(kPlayerDetailsArea);
}
