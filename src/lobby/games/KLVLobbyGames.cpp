// The game's side of networked games: its game record, the join filter,
// setting a match up on both players' programs, the room's start, the end
// of a match with its winner, and the expiries of the game timed state.
#include <algorithm>

#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQContentTransfer.h"

using namespace ZQLobbyWire;

namespace {

// The two states chatState takes here. StartMatch sets kChatIn and stores the match's chat room
// under kChatKeyRoom; ProcessEndGame compares that number with the ending game's room before it
// goes back to kChatNone.
constexpr int32_t kChatNone = 100, kChatIn = 104;
constexpr int32_t kChatKeyRoom = 1;

void ChangeScene(const char* scene, int32_t transition)
{
    if (ZQGame* program = ZQGame::GetSingleton())
        program->ChangeScene(scene, scene, transition);
}

}  // namespace

std::unique_ptr<ZQLobbyGame> KLVLobbyCallback::CreateGame()
{
    auto game = std::make_unique<KLVGameInstance>();
    game->lobby = this;
    game->ownedByRoom = 1;
    return game;
}

void KLVLobbyCallback::OnGameInfoRead(ZQLobbyGame* game)
{
    if (mode != kClient || !game || game->state == ZQLobbyGame::kEnded)
        return;
    if (game->hostPlayer && game->hostPlayer->ping == -1)
        MeasurePing(game->hostPlayer);
    for (const KLVPlayer* player : {game->hostPlayer, game->opponentPlayer})
        if (player && (player->status & ZQLobbyPlayer::kDetailsRequested))
            RequestPlayerUpdate(player->id, 0);
}

// Screens a join before the base class handles it. Only the game this program's own player hosts
// is screened; a request for another game, or one that comes while there is no local player, goes
// straight to the base class.
void KLVLobbyCallback::HandleJoinRequest(int32_t index, uint32_t opponentId, uint32_t hostId, int32_t gameId)
{
    auto* hosted = localPlayer ? dynamic_cast<KLVGameInstance*>(localPlayer->hostedGame) : nullptr;
    const ZQLobbyPlayer* requester = FindPlayer(opponentId);
    if (hosted && hosted->gameId == gameId) {
        // A requester without a player record counts as neither friend nor muted. A private game
        // therefore declines it and an open one lets it through, while a muted friend is declined
        // by both.
        const bool isFriend = requester && (requester->permissions & ZQLobbyPlayer::kFriend);
        const bool muted = requester && (requester->permissions & ZQLobbyPlayer::kMuted);
        if ((hosted->privateGame && !isFriend) || muted) {
            PostStatusLine("Blocking join from non-friend or muted player.");
            AnswerJoin(JoinDeclined, opponentId, hostId, gameId);
            return;
        }
    }
    ZQLobbyCallback::HandleJoinRequest(index, opponentId, hostId, gameId);
}

// ---------------------------------------------------------------- set-up on both players

void KLVLobbyCallback::InitializeGame(uint32_t opponentId, uint32_t hostId, int32_t gameId)
{
    // Sets the match up on a player's own program, which then waits for the room's start. A match
    // being played or ended blocks a new set-up, but the initialising state does not, so a
    // repeated call sets everything up anew.
    const int32_t state = gameState.GetState();
    if (!room || state == kGamePlaying || state == kGameEnding)
        return;
    if (onlineScene && onlineScene->OnlineKind() == KLVOnlineScene::kLobbyScene)
        onlineScene->StopSpectating();
    KLVGameInstance* game = FindGame(gameId);
    auto* host = dynamic_cast<KLVPlayer*>(FindPlayer(hostId));
    auto* opponent = dynamic_cast<KLVPlayer*>(FindPlayer(opponentId));
    // The pair must be two different known players, one of them this program's own. On failure
    // currentGame is cleared, which makes StartMatch refuse a start message that still arrives for
    // this game.
    if (!game || !host || !opponent || host == opponent || (host != localPlayer && opponent != localPlayer)) {
        ZQLobby::Log("Error Setting up Host and/or Opponent for Net Game (Host: %d, Opp: %d)", int32_t(hostId),
                     int32_t(opponentId));
        currentGame = nullptr;
        return;
    }
    currentGame = game;
    game->hostPlayerId = int32_t(hostId);
    game->opponentPlayerId = int32_t(opponentId);
    game->hostPlayer = host;
    game->opponentPlayer = opponent;
    game->state = ZQLobbyGame::kStarting;
    KLVPlayer* local = host == localPlayer ? host : opponent;
    KLVPlayer* other = local == host ? opponent : host;
    selectedPlayer = other;
    if (mode == kClient) {
        RequestPlayerUpdate(other->id, other->updateCounter);
        if (ZQContentTransfer* transfer = LogoTransfer(); transfer && !other->HasLogo())
            transfer->RequestContent(other->logoId, serverLink);
    }
    // Each program puts its own player in slot 1, and only the opponent's program mirrors the
    // match. With host 7 and opponent 9, the program of 7 has mirrored 0 and player 7 in slot 1,
    // and the program of 9 has mirrored 1 and player 9 in slot 1.
    game->mirrored = other == host ? 1 : 0;
    game->Activate();
    for (KLVPlayer* player : {host, opponent})
        player->ResetPaddle();
    // Colours follow the role and not the slot, so both programs agree on them whichever player is
    // the local one.
    host->SetColour(1);
    opponent->SetColour(0);
    local->SetControl(std::make_unique<KLVLocalPlayerControl>(local));
    other->SetControl(std::make_unique<KLVNetPlayerControl>(other));
    local->SetNetworkRole(mode == kServer ? 2 : 1);
    other->SetNetworkRole(0);
    game->SetPlayer(1, local);
    game->SetPlayer(0, other);
    game->isReferee = mode == kServer ? 1 : 0;
    game->isNetworked = 1;
    game->localMatch = 0;
    if (local == opponent) {
        // This program keeps places for no more spectators than it offers.
        const int32_t offered = std::clamp(ownMaxSpectators, 0, kMostSpectators);
        // The room's own program holds the game record, so the offer is applied to it directly: a
        // game limit of 8 and an offer of 5 leave 5. A client's offer reaches that record through
        // OnMaxSpectators.
        if (mode == kServer) {
            game->maxSpectators = std::min(game->maxSpectators, offered);
        }
        const int32_t target = mode == kServer ? host->clientIndex : serverLink;
        if (mode == kClient || IsClientConnected(target)) {
            Msg m(32);
            m.w.WriteBits(KLVLobbyMsg::kMaxSpectators, 32);
            m.w.WriteBits(uint32_t(gameId), 32);
            m.w.WriteBits(local->id, 32);
            m.w.WriteBits(uint32_t(offered), 8);
            SendOrdered(target, m.Data(), m.Length());
        }
        ZQLobby::Log(">>> Sending Max Spectators. (GameID: %d, Max Specs: %d)", gameId, offered);
    }
    ZQLobby::Log(">>> Initializing game. (HostID: %d, OppID: %d, GameID: %d)", int32_t(hostId), int32_t(opponentId),
                 gameId);
    // From here the program waits for StartMatch, which accepts a start only in this state and
    // replaces it with kGamePlaying. If the time runs out first, OnStateTimeout takes over and
    // finds the game by the kKeyGame value stored below.
    gameState.SetState(kGameInitialising, 30000.0f, &StateExpired, this);
    gameState.SetInt(kKeyGame, gameId);
    gameState.SetInt(kKeyHost, int32_t(hostId));
    gameState.SetInt(kKeyOpponent, int32_t(opponentId));
    // The in-game scene plays the current match; the room keeps owning it.
    ShowNetworkedMatch(game);
    ChangeScene("KLVLocalGameScene", -1);
}

// ---------------------------------------------------------------- the room's start

void KLVLobbyCallback::OnGameInit(int32_t clientIndex, uint32_t opponentId, uint32_t hostId, uint32_t gameId)
{
    // The room collects one set-up report from each player and starts the match once it has both.
    // The ids must name the game's players in their own roles, so a report with host and opponent
    // swapped is refused.
    KLVGameInstance* game = FindGame(int32_t(gameId));
    if (mode != kServer || !game || !game->hostPlayer || !game->opponentPlayer ||
        game->hostPlayer->id != hostId || game->opponentPlayer->id != opponentId) {
        ZQLobby::Log("*** Game init for an unknown game or players (GameID: %u, Client: %d)", gameId, clientIndex);
        return;
    }
    // Without this return a repeated report would put the state back to kStarting further down and
    // then start the running match over.
    if (game->state == ZQLobbyGame::kPlaying || game->state == ZQLobbyGame::kPlayingToo) {
        ZQLobby::Log("*** Game init for a game in play (GameID: %u)", gameId);
        return;
    }
    // A report counts only from a player's own connection (or from this
    // program for its own player), so nobody can start someone else's match.
    const bool own = clientIndex == kRoomLink;
    // A report sets only its sender's flag. The same player reporting twice sets the same flag
    // again, so the match still waits for the other one.
    if (clientIndex == game->hostPlayer->clientIndex || (own && hostId == localPlayerId))
        game->hostReady = 1;
    else if (clientIndex == game->opponentPlayer->clientIndex || (own && opponentId == localPlayerId))
        game->opponentReady = 1;
    else {
        ZQLobby::Log("*** Game init from a connection of neither player (GameID: %u, Client: %d)", gameId,
                     clientIndex);
        return;
    }
    if (room && game->chatRoomId == -1) {
        auto chat = std::make_unique<ChatRoom>();
        chat->id = room->nextChatRoomId++;
        chat->owner = int32_t(hostId);
        chat->gameRoom = 1;
        chat->AddMember(game->hostPlayer);
        chat->AddMember(game->opponentPlayer);
        chat->name = game->hostPlayer->name + " vs. " + game->opponentPlayer->name;
        game->chatRoomId = chat->id;
        room->chatRooms.push_back(std::move(chat));
        ++room->chatRoomListChanges;
    }
    game->state = ZQLobbyGame::kStarting;
    ZQLobby::Log("<<< Received game init. (GameID: %u, Client: %d)", gameId, clientIndex);
    if (!game->hostReady || !game->opponentReady)
        return;
    game->state = ZQLobbyGame::kPlaying;
    for (KLVPlayer* player : {game->hostPlayer, game->opponentPlayer}) {
        player->status = uint16_t((player->status | ZQLobbyPlayer::kInGame) & ~ZQLobbyPlayer::kInChatRoom);
        player->hostedGame = game;
    }
    if (room)
        ++room->playerListChanges;
    // False when the room's own player takes part. InitializeGame sets that copy up and makes it
    // the referee; doing it here as well would replace the local player's control with a network
    // one.
    const bool relays = hostId != localPlayerId && opponentId != localPlayerId;
    if (relays) {
        // The room's copy referees the match between the two programs.
        LogMessage("Activating Game (%u, %u)", hostId, opponentId);
        game->isReferee = 1;
        game->isNetworked = 1;
        game->mirrored = 0;
        game->Activate();
        game->StartBoardsetLoading();
        // Both players come by message; the copy plays neither, and this
        // lobby's Update runs it.
        for (KLVPlayer* player : {game->hostPlayer, game->opponentPlayer}) {
            player->ResetPaddle();
            player->SetControl(std::make_unique<KLVNetPlayerControl>(player));
            player->SetNetworkRole(0);
        }
        game->hostPlayer->SetColour(1);
        game->opponentPlayer->SetColour(0);
        // This copy is not mirrored, so it is laid out as on the host's own program, with the host
        // in slot 1. Both slots are filled before StartLevel begins the first level.
        game->SetPlayer(0, game->opponentPlayer);
        game->SetPlayer(1, game->hostPlayer);
        game->StartLevel(0);
        for (KLVPlayer* player : {game->hostPlayer, game->opponentPlayer})
            if (player->clientIndex != kRoomLink && player->clientIndex != kNoClient)
                game->AddSubscriber(player->clientIndex, 0);
    }
    // The room's own player is addressed as kOwnClient, the one index from which OnStartGame
    // accepts a start on a server. A remote player is told over its connection.
    for (const KLVPlayer* player : {game->hostPlayer, game->opponentPlayer})
        SendStartGame(player->id == localPlayerId ? kOwnClient : player->clientIndex, game);
}

void KLVLobbyCallback::OnStartGame(int32_t index, ZQBitReader& reader)
{
    // The room starts games: a client's start message is nobody's to send.
    if (mode == kServer && index != kOwnClient)
        return;
    const int32_t gameId = int32_t(Read32(reader));
    if (!GameInfoCutShort(reader, index))
        StartMatch(gameId, reader);
}

void KLVLobbyCallback::StartMatch(int32_t gameId, ZQBitReader& reader)
{
    // A start counts only for the game that InitializeGame made current, and only while its wait
    // runs. A second start for the same game is refused, because the state is kGamePlaying by
    // then.
    KLVGameInstance* game = FindGame(gameId);
    if (!game || currentGame != game || gameState.GetState() != kGameInitialising) {
        ZQLobby::Log("<<< Start game for a game this program is not starting (GameID: %d)", gameId);
        return;
    }
    game->ReadGameInfo(reader);
    // The game info just read has to leave the match with a level. Otherwise the game is abandoned
    // here, before kGamePlaying is entered with nothing to play.
    if (!game->layer) {
        LogMessage("Start of game %d refused: the match has no level", gameId);
        EndGame(localPlayerId ? localPlayerId : 0xFFFFFFFF, gameId, kEndAbandoned);
        return;
    }
    game->state = ZQLobbyGame::kPlaying;
    gameState.SetState(kGamePlaying, 0.0f, &StateExpired, this);
    gameState.SetInt(kKeyGame, gameId);
    chatState.SetState(kChatIn, 0.0f, nullptr, nullptr);
    chatState.SetInt(kChatKeyRoom, game->chatRoomId);
    ZQLobby::Log("<<< Processing start game. (GameID: %d)", gameId);
}

// ---------------------------------------------------------------- the end

bool KLVLobbyCallback::SentLastResults(const KLVGameInstance& game)
{
    // Kept past the results screen: on the room's own player the scene has
    // already left the level change when its end comes.
    if (game.lastResultsSent)
        return true;
    // The copy names its last level again as the next one: its results are
    // out once it changes level on the last board.
    return game.state == ZQLobbyGame::kLevelChange && game.levelOver && game.board &&
           game.levelIndex + 1 >= int32_t(game.board->layers.size());
}

// Holds back an end only on a server and only for kEndFinished; forfeits, cancellations and lost
// connections go to the base class at once. In SentLastResults a board of 5 layers counts as done
// from levelIndex 4 on, since 4 + 1 >= 5, and only during the level change after that level.
void KLVLobbyCallback::EndGame(uint32_t playerId, int32_t gameId, int32_t reason)
{
    KLVGameInstance* game = FindGame(gameId);
    // A finished match ends only once the room's copy has the last level's
    // results; the winner comes from those.
    if (mode == kServer && reason == kEndFinished && game && game->state != ZQLobbyGame::kEnded &&
        !SentLastResults(*game)) {
        ZQLobby::Log("*** End game refused: the match is not over (GameID: %d)", gameId);
        return;
    }
    ZQLobbyCallback::EndGame(playerId, gameId, reason);
}

// Settles the room's record of an ended game. The chat room is closed for every reason; then a
// lost connection starts a wait for confirmations, a finished match gets its winner, and the other
// reasons leave the players' scores as they are.
void KLVLobbyCallback::OnGameEnded(ZQLobbyGame* ended, uint32_t, int32_t reason)
{
    auto* game = dynamic_cast<KLVGameInstance*>(ended);
    if (!game || !room)
        return;
    if (game->chatRoomId != -1) {
        // The loop runs over a copy of the member list, because booting a member can change the
        // list it walks.
        if (ChatRoom* chat = room->FindChatRoom(game->chatRoomId))
            for (ZQLobbyPlayer* member : std::vector<ZQLobbyPlayer*>(chat->members))
                BootFromChatRoom(game->chatRoomId, member->id);
        room->RemoveChatRoom(game->chatRoomId);
        game->chatRoomId = -1;
        ++room->chatRoomListChanges;
    }
    if (reason == kEndLostConnection) {
        game->state = ZQLobbyGame::kConfirming;
        game->confirmTime = 2500.0f;
        // The side played by this program's own player is confirmed at once, since no message will
        // come from it. If the local id is 7 and the host is 7, only hostConfirmed starts out
        // true; a local id of 0 confirms neither side.
        game->hostConfirmed = game->hostPlayerId == int32_t(localPlayerId) && localPlayerId != 0;
        game->opponentConfirmed = game->opponentPlayerId == int32_t(localPlayerId) && localPlayerId != 0;
        return;
    }
    // A result other than 0 means the match was already decided, so a second end does not count
    // the win and the loss twice.
    if (reason != kEndFinished || game->result != 0 || !game->hostPlayer || !game->opponentPlayer)
        return;
    game->result = game->DecidedResult();
    // The value 9 makes the opponent the winner, and any other decided result makes it the host.
    KLVPlayer* winner = game->result == 9 ? game->opponentPlayer : game->hostPlayer;
    KLVPlayer* loser = winner == game->hostPlayer ? game->opponentPlayer : game->hostPlayer;
    ++winner->wins;
    ++loser->losses;
    // The counter moves with each change to a player's record. SendTopPlayers sends it along, and
    // the receiving client hands it to RequestPlayerDetails.
    ++winner->updateCounter;
    ++loser->updateCounter;
    ++room->playerListChanges;
    ++room->gameListChanges;
    room->Rerank(false);
}

void KLVLobbyCallback::OnEndGame(int32_t index, ZQBitReader& reader)
{
    const uint32_t playerId = Read32(reader);
    const int32_t gameId = int32_t(Read32(reader));
    const int32_t reason = int32_t(Read32(reader));
    if (CutShort(reader, index))
        return;
    // Here the message is the room's notice that a match is over, not a request. A client takes it
    // from its server link only, and the room's program takes it when it is addressed to its own
    // player.
    if (mode == kClient || index == kOwnClient) {
        if (mode == kServer || index == serverLink)
            ProcessEndGame(playerId, gameId, reason);
        return;
    }
    // On the room server a player ends its own game: a forfeit only for
    // itself, a cancellation only as an administrator.
    ZQLobbyPlayer* acting = Acting(index);
    const ZQLobbyGame* game = room ? room->FindGame(gameId) : nullptr;
    const bool plays = acting && game &&
                       (game->hostPlayerId == int32_t(acting->id) || game->opponentPlayerId == int32_t(acting->id));
    // An administrator may cancel a game it does not play in. Any other reason needs the game's
    // host or opponent, naming itself, and a value from kEndFinished to kEndForfeit; EndGame can
    // still refuse a finish whose last results are not out.
    const bool allowed = reason == kEndCancelled
                             ? acting && (acting->permissions & ZQLobbyPlayer::kAdministrator) && acting->id == playerId
                             : plays && acting->id == playerId && reason >= kEndFinished && reason <= kEndForfeit;
    if (!allowed) {
        ZQLobby::Log("<<< End game refused (PlayerID: %u, GameID: %d, Reason: %d, Client: %d)", playerId, gameId,
                     reason, index);
        return;
    }
    EndGame(playerId, gameId, reason);
}

// Ends the match on this program: notice, chat, peer links and network roles are wound up before
// currentGame is cleared. Once that is done, a repeated notice for the same game stops at the
// first check.
void KLVLobbyCallback::ProcessEndGame(uint32_t playerId, int32_t gameId, int32_t reason)
{
    auto* game = dynamic_cast<KLVGameInstance*>(currentGame);
    if (!game || game->gameId != gameId)
        return;
    ZQLobby::Log("<<< Processing end game. (PlayerID: %d, GameID: %d, ReasonID: %d)", int32_t(playerId), gameId,
                 reason);
    // The end this program waited for has come: that wait can no longer
    // time out into a second notice over the first.
    if (gameState.GetState() == kGameEnding)
        gameState.Restart(0.0f);
    // On the room's own program the match is also the room's record of it,
    // which waits out the players' confirmations of a lost connection.
    const bool confirming = mode == kServer && game->state == ZQLobbyGame::kConfirming;
    if (reason != kEndFinished)
        game->EndGame();
    if (onlineScene) {
        gameState.SetInt(kKeyPlayer, int32_t(playerId));
        gameState.SetInt(kKeyGame, gameId);
        const char* text = nullptr;
        if (reason == kEndForfeit && playerId != localPlayerId)
            text = "Your opponent has forfeited the game.";
        else if (reason == kEndCancelled)
            text = "An administrator has cancelled this game.";
        else if (reason == kEndLostConnection)
            text = "Lost Connection to Opponent and/or Server. Cancelling Game.";
        if (text) {
            ShowNotice(text, 15, 1, 10000);
            onlineScene->ShowLobbyCursor();
        }
    }
    int32_t chatRoomId = -1;
    chatState.GetInt(kChatKeyRoom, chatRoomId);
    // The test against -1 matters because a game without a chat room and a state without one would
    // otherwise compare equal.
    if (chatState.GetState() == kChatIn && chatRoomId == game->chatRoomId && chatRoomId != -1) {
        if (room)
            room->RemoveChatRoom(chatRoomId);
        chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
    }
    if (mode == kClient) {
        // Links to spectators and the other player are closed, but the server link stays, as the
        // program remains in the room. A copy is walked because a closing link can lead to
        // DropSubscriberLink, which removes entries from the same list.
        if (ZQ2::PacketProcessor* processor = Packets())
            for (const Subscriber& s : std::list<Subscriber>(game->recipients))
                if (s.clientIndex != serverLink && processor->IsConnected(s.clientIndex))
                    processor->Disconnect(s.clientIndex, nullptr, ZQ2::ReasonLinkClosed);
        game->recipients.clear();
    }
    for (KLVPlayer* player : {game->hostPlayer, game->opponentPlayer})
        if (player)
            player->SetNetworkRole(0);
    game->isNetworked = 0;
    // ReportConnectionResult acts only on a game in kConfirming. Marking the room's record as
    // ended here would leave the lost connection without a result.
    game->state = confirming ? ZQLobbyGame::kConfirming : ZQLobbyGame::kEnded;
    if (reason == kEndLostConnection && mode == kClient) {
        const auto confirmation = EncodeGameMessage(uint32_t(gameId), KLVGameDataMsg{localPlayerId});
        SendOrdered(serverLink, confirmation.data(), int32_t(confirmation.size()));
        Trace("Sending Connection Confirmation to Server\n");
    }
    currentGame = nullptr;
    const bool ownForfeit = reason == kEndForfeit && playerId == localPlayerId;
    // These two ends return to the lobby at once. With the other reasons the program stays in its
    // present scene, where the notice or the results are on show.
    if (reason == kEndAbandoned || ownForfeit) {
        gameState.SetState(kGameIdle, 0.0f, nullptr, nullptr);
        ChangeScene("KLVLobbyScene", 3);
    }
}

void KLVLobbyCallback::ReportConnectionResult(int32_t gameId, uint8_t hostConfirmed, uint8_t opponentConfirmed)
{
    KLVGameInstance* game = FindGame(gameId);
    if (!game || game->state != ZQLobbyGame::kConfirming)
        return;
    // Both confirmed gives 1, only the opponent 2, only the host 3 and neither 4. Each player who
    // did not confirm is charged a quit: with hostConfirmed 1 and opponentConfirmed 0 the result
    // is 3 and the opponent's quits go up by one.
    game->result = hostConfirmed && opponentConfirmed ? 1 : hostConfirmed ? 3 : opponentConfirmed ? 2 : 4;
    game->state = ZQLobbyGame::kEnded;
    for (KLVPlayer* player : {hostConfirmed ? nullptr : game->hostPlayer, opponentConfirmed ? nullptr : game->opponentPlayer})
        if (player) {
            ++player->quits;
            ++player->updateCounter;
        }
    if (room) {
        room->Rerank(false);
        ++room->playerListChanges;
        ++room->gameListChanges;
    }
}

// ---------------------------------------------------------------- expiries

void KLVLobbyCallback::OnStateTimeout(TimedState& state)
{
    if (&state != &gameState) {
        ZQLobbyCallback::OnStateTimeout(state);
        return;
    }
    int32_t gameId = -1, playerId = int32_t(localPlayerId), reason = kEndFinished;
    state.GetInt(kKeyGame, gameId);
    state.GetInt(kKeyPlayer, playerId);
    state.GetInt(kKeyReason, reason);
    switch (state.GetState()) {
    case kGameJoining:
        if (onlineScene) {
            ShowNotice("Your join request has timed out without a response.\r\nWould you like to resend your request?",
                       9, 6, 0);
            return;
        }
        // Nobody can answer the question: the player may ask again later.
        state.SetState(kGameIdle, 0.0f, nullptr, nullptr);
        return;
    case kGameInitialising:
        PostStatusLine("Timed out initializing game. Game cancelled.");
        ZQLobby::Log("*** Timed out waiting for game start cue from server. Cancelling game.");
        if (onlineScene) {
            ShowNotice("Timed out initializing game.\r\nCancelling game ...", 11, 1, 10000);
            return;
        }
        if (KLVGameInstance* game = FindGame(gameId))
            game->state = ZQLobbyGame::kGivenUp;
        EndGame(localPlayerId ? localPlayerId : 0xFFFFFFFF, gameId, kEndAbandoned);
        return;
    case kGameEnding:
        PostStatusLine("Timed out ending game.");
        ZQLobby::Log("*** Timed out waiting for end game from server. Ending game.");
        if (onlineScene) {
            ShowNotice("Server connection timed out.\r\nEnding game.", 12, 1, 10000);
            return;
        }
        // The room's end message never came: the match ends here, as the
        // message would have ended it.
        state.SetState(kGameIdle, 0.0f, nullptr, nullptr);
        // A finish the room did not confirm is handled as abandoned, so ProcessEndGame also stops
        // the match and returns to the lobby. The state is already idle at this point, so
        // ProcessEndGame does not restart its timer.
        ProcessEndGame(uint32_t(playerId), gameId, reason == kEndFinished ? kEndAbandoned : reason);
        return;
    default:
        return;
    }
}
