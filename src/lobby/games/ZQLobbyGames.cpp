// Games of a room: announcing and listing, cancelling, the join handshake
// that the room server brokers, and the end of a game with its results.
#include <algorithm>
#include <set>

#include "app/KLVPlayer.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

using namespace ZQLobbyWire;

namespace {

constexpr int32_t kGameInfoBytes = 64;
constexpr int32_t kChatIn = 104;
constexpr int32_t kChatKeyRoom = 1;

// dynamic_cast gives null both for a null player and for one that is not a KLVPlayer. A game can
// therefore hold a host or opponent id while the matching pointer is null, so code here tests the
// pointer or looks the player up by id.
KLVPlayer* AsKLV(ZQLobbyPlayer* player) { return dynamic_cast<KLVPlayer*>(player); }

// The room alone moves a game through its states, pairs it with the
// opponent of the join it brokered and decides its result: a host's
// description of its own game brings only the host's terms. A player's
// program reads only the terms too while it sets up or plays the match:
// the room may have described the game as waiting just before the join
// reached it, and that description, arriving late, must not undo the join.
void ReadOnlyTerms(ZQLobbyGame& game, ZQBitReader& reader)
{
    // The description is read in full, because the reader has to move past its fields, and the
    // four values the room decides are then put back. A game in kStarting that receives a
    // description saying kWaiting takes the new terms but stays in kStarting with its opponent.
    const int32_t state = game.state, opponentId = game.opponentPlayerId, result = game.result;
    KLVPlayer* opponent = game.opponentPlayer;
    game.ReadGameInfo(reader);
    game.state = state;
    game.opponentPlayerId = opponentId;
    game.opponentPlayer = opponent;
    game.result = result;
}

}  // namespace

// Supplies the blank game that OnGameInfo fills from a description when it has no local game to
// adopt.
std::unique_ptr<ZQLobbyGame> ZQLobbyCallback::CreateGame() { return std::make_unique<ZQLobbyGame>(); }

// ---------------------------------------------------------------- announcing and listing

void ZQLobbyCallback::SendGameInfo(int32_t clientIndex, ZQLobbyGame* game)
{
    // Describes a game to one client. With kOwnClient as the target it announces the game instead:
    // a client sends it to the room server, and the server handles its own announcement as if it
    // had been received. Without a room, a game or a host nothing is sent.
    if (!room || !game)
        return;
    // The room's record is preferred. The pointer kept in the game is the fallback for a host that
    // the lookup does not find, and it may be null itself.
    const ZQLobbyPlayer* host = FindPlayer(uint32_t(game->hostPlayerId));
    if (!host && game->hostPlayer)
        host = game->hostPlayer;
    if (!host)
        return;
    Msg m(LobbyMsg::GameInfo, kGameInfoBytes);
    m.w.WriteBits(host->id, 32);
    m.w.WriteBits(uint32_t(game->gameId), 32);
    game->WriteGameInfo(m.w);
    PostStatusLine("Sending game info ...");
    ZQLobby::Log(">>> Sending game info. (HostID: %u, GameID: %d, Client: %d)", host->id, game->gameId, clientIndex);
    if (clientIndex != kOwnClient) {
        SendOrdered(clientIndex, m.Data(), m.Length());
        return;
    }
    if (mode != kServer) {
        SendOrdered(serverLink, m.Data(), m.Length());
        return;
    }
    // The server's own announcement skips the network but is read back from the same message. The
    // first 32 bits come before the fields written above, so they are skipped; host id and game id
    // follow, and the reader is left at the start of the terms, where the four-argument OnGameInfo
    // expects it.
    ZQBitReader reader(m.Data(), m.Length());
    reader.Skip(32);
    const uint32_t hostId = Read32(reader);
    const int32_t gameId = int32_t(Read32(reader));
    OnGameInfo(kOwnClient, hostId, gameId, reader);
}

void ZQLobbyCallback::OnGameInfo(int32_t index, ZQBitReader& reader)
{
    const uint32_t hostId = Read32(reader);
    const int32_t gameId = int32_t(Read32(reader));
    // The check comes before the other overload runs, so a message that fails it changes neither
    // the game list nor a player record.
    if (GameInfoCutShort(reader, index))
        return;
    OnGameInfo(index, hostId, gameId, reader);
}

void ZQLobbyCallback::OnGameInfo(int32_t index, uint32_t hostId, int32_t gameId, ZQBitReader& reader)
{
    // Handles a description on both sides. A client announces a game under an id the room does not
    // hold, such as kNoId; the server creates its copy, gives it an id and sends the description
    // back; the client then finds no game under that id and puts its own current game into its
    // list with it. Later descriptions update the game found by id.
    if (!room)
        return;
    ZQLobbyPlayer* host = FindPlayer(hostId);
    // kNoId marks a game that has no id from the room yet, so it is not looked up and counts as
    // new.
    ZQLobbyGame* game = gameId == ZQLobbyGame::kNoId ? nullptr : room->FindGame(gameId);
    if (!host) {
        ZQLobby::Log("Received Game Information from Unknown Player (PlayerID: %d, GameID: %d)", int32_t(hostId),
                     gameId);
        // A client can know the game without knowing its host, so the terms are still refreshed.
        // The server ignores the message, since it cannot tell whose game it would be changing.
        if (mode == kClient && game)
            game->ReadGameInfo(reader);
        return;
    }
    // A player announces only its own games, and changes only those.
    if (mode == kServer && (Acting(index) != host || (game && game->hostPlayerId != int32_t(hostId)))) {
        ZQLobby::Log("<<< Game info for another player's game refused (HostID: %u, GameID: %d, Client: %d)", hostId,
                     gameId, index);
        return;
    }
    // One game a host: a second announcement while one waits or plays
    // would let a member fill the room's list.
    if (mode == kServer && !game && host->hostedGame && host->hostedGame->state != ZQLobbyGame::kEnded &&
        room->FindGame(host->hostedGame->gameId) == host->hostedGame) {
        ZQLobby::Log("<<< Game info refused: the host has a game already (HostID: %u, Client: %d)", hostId, index);
        return;
    }
    ++room->gameListChanges;
    // By id: the room may list this program's player in a record of its
    // own beside the local player.
    const bool own = localPlayer && host->id == localPlayer->id;
    auto adopt = [&]() -> std::unique_ptr<ZQLobbyGame> {
        // This program's current game is the room's once it is announced.
        if (own && currentGame && !room->FindGame(currentGame->gameId))
            return std::unique_ptr<ZQLobbyGame>(currentGame);
        return CreateGame();
    };
    // The limit covers a client's list of other players' games. This program's own game is exempt,
    // so a full list cannot keep it from getting its id. Games already listed are still updated,
    // because they never reach this test.
    if (!game && mode == kClient && !own && room->games.size() >= kMaxKnownGames) {
        ++refusals.listEntriesRefused;
        return;
    }
    if (!game) {
        // The raw pointer is taken before the unique_ptr is moved into the room, because the code
        // below goes on using the game after the room owns it.
        std::unique_ptr<ZQLobbyGame> made = adopt();
        game = made.get();
        if (mode == kServer)
            ReadOnlyTerms(*game, reader);
        else
            game->ReadGameInfo(reader);
        // Host id and pointer are set after the description has been read, so they come from the
        // checked sender and not from what the description may say.
        game->hostPlayerId = int32_t(hostId);
        game->hostPlayer = AsKLV(host);
        if (mode == kServer) {
            room->AddNewGame(std::move(made));
            // A host may bring back the id of its game (the room was
            // reopened); one outside the room's range gets the room's own.
            if (gameId >= 1 && gameId <= ZQLobby::kMaxGameId) {
                // The given id replaces the one the game has after AddNewGame. It cannot collide
                // with another listed game, since the lookup at the top found none under it.
                game->gameId = gameId;
                ZQLobby::Log("<<< Received game info for unknown game (HostID: %d, Given ID: %d, Client: %d)",
                             int32_t(hostId), gameId, index);
            } else {
                ZQLobby::Log("<<< Received game info. Created new game. (HostID: %d, GameID: %d, Client: %d)",
                             int32_t(hostId), game->gameId, index);
            }
            // A remote host learns the id of its game from this reply. The server's own
            // announcement needs none, as it already works on the same room.
            if (index != kOwnClient)
                SendGameInfo(index, game);
        } else {
            // The id in the message is the room's, so the client takes it over before the game
            // enters its list and can be looked up by it.
            game->gameId = gameId;
            room->AddGame(std::move(made));
        }
    } else {
        const int32_t timer = gameState.GetState();
        // On a client, a description may rewrite everything until this program's own match is
        // being set up or played; from then on the fields kept by ReadOnlyTerms stay as the match
        // has them.
        const bool matchUnderWay = game == currentGame && (timer == kGameInitialising || timer == kGamePlaying);
        if (mode == kServer || matchUnderWay)
            ReadOnlyTerms(*game, reader);
        else
            game->ReadGameInfo(reader);
        ZQLobby::Log("<<< Received game info. (HostID: %d, GameID: %d, Client: %d)", int32_t(hostId), gameId, index);
    }
    // When the host is this program's player, both its room record and localPlayer are updated, as
    // they may be different objects. Otherwise the list names the host twice, and the second pass
    // repeats the first without effect.
    for (ZQLobbyPlayer* record : {host, own ? localPlayer : host}) {
        if (game->state != ZQLobbyGame::kEnded) {
            record->status |= ZQLobbyPlayer::kHosting;
            record->hostedGame = game;
        } else if (record->hostedGame == game) {
            // The flag is cleared only if the record still points at this game. A late description
            // of an ended game must not take the hosting flag from a host that has since opened
            // another.
            record->status = uint16_t(record->status & ~ZQLobbyPlayer::kHosting);
            record->hostedGame = nullptr;
        }
    }
    if (mode == kServer)
        ++host->updateCounter;
    ++room->playerListChanges;
    OnGameInfoRead(game);
}

void ZQLobbyCallback::RequestGameInfo(int32_t gameId)
{
    // The server answers with a GameInfo message, or with GameGone if it no longer has the game,
    // so the client either refreshes its entry or drops it.
    if (mode != kClient)
        return;
    Msg m(LobbyMsg::GameInfoRequest, 64);
    m.w.WriteBits(uint32_t(gameId), 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

void ZQLobbyCallback::OnGameInfoRequest(int32_t index, ZQBitReader& reader)
{
    const int32_t gameId = int32_t(Read32(reader));
    if (CutShort(reader, index))
        return;
    if (ZQLobbyGame* game = room->FindGame(gameId)) {
        SendGameInfo(index, game);
        return;
    }
    Msg m(LobbyMsg::GameGone, 64);
    m.w.WriteBits(uint32_t(gameId), 32);
    SendOrdered(index, m.Data(), m.Length());
}

void ZQLobbyCallback::OnGameGone(int32_t index, ZQBitReader& reader)
{
    // The server no longer has this game, so the client forgets it. The room's list owns the game,
    // so the pointers in the listed player records and currentGame are cleared before RemoveGame,
    // while the comparison with the game is still meaningful.
    const int32_t gameId = int32_t(Read32(reader));
    if (CutShort(reader, index))
        return;
    ZQLobbyGame* game = room->FindGame(gameId);
    if (!game)
        return;
    for (const auto& player : room->players)
        if (player->hostedGame == game) {
            player->hostedGame = nullptr;
            player->status = uint16_t(player->status & ~ZQLobbyPlayer::kHosting);
        }
    if (currentGame == game)
        currentGame = nullptr;
    room->RemoveGame(gameId);
    ++room->gameListChanges;
}

void ZQLobbyCallback::RequestGameList(const std::vector<int32_t>& knownGames)
{
    // Sends the ids this client already knows. The server uses them to report games that have
    // vanished or ended; games still open are sent whether they are listed or not.
    if (mode != kClient)
        return;
    // Only 62 ids fit: the newest are the ones worth keeping current.
    std::vector<int32_t> ids = knownGames;
    // Sorting in descending order puts the highest ids first, so the cut below drops the lowest.
    // With 70 known games, the 8 smallest ids are left out.
    std::sort(ids.begin(), ids.end(), std::greater<int32_t>());
    if (ids.size() > kMaxListedGames)
        ids.resize(kMaxListedGames);
    // The full request just fits: 32 bits ahead of the fields, 16 for the count and 62 times 32
    // for the ids make 2032 bits, or 254 of the 256 bytes.
    Msg m(LobbyMsg::GameListRequest, 256);
    m.w.WriteBits(uint32_t(ids.size()), 16);
    for (int32_t id : ids)
        m.w.WriteBits(uint32_t(id), 32);
    SendOrdered(serverLink, m.Data(), m.Length());
    PostStatusLine("Requesting Game List ...");
    ZQLobby::Log(">>> Requesting Game List. (Num Games: %d)", int32_t(ids.size()));
}

void ZQLobbyCallback::OnGameListRequest(int32_t index, ZQBitReader& reader)
{
    if (mode != kServer || !room)
        return;
    // A client that lists more games than its request holds writes its
    // whole count but only the 62 ids that fit: those are the request.
    const uint32_t count = ReadBits(reader, 16);
    // A count of 70 is read as 62 ids. A count of 10 with only 200 bits left needs 320, so the
    // reader is marked failed and CutShort drops the request before anything is answered.
    const uint32_t carried = std::min(count, uint32_t(kMaxListedGames));
    if (int64_t(carried) * 32 > reader.GetBitsLeft())
        reader.MarkFailed();
    // The set removes repeated ids, so an id listed several times gets a single answer.
    std::set<int32_t> listed;
    for (uint32_t i = 0; i < carried; ++i)
        listed.insert(int32_t(Read32(reader)));
    if (CutShort(reader, index))
        return;
    // Listed ids are answered first: a missing game with GameGone, an ended one with its final
    // description. A listed game that is still open is passed over here because the loop below
    // sends it, which avoids sending it twice.
    for (int32_t gameId : listed) {
        ZQLobbyGame* game = room->FindGame(gameId);
        if (!game) {
            Msg m(LobbyMsg::GameGone, 64);
            m.w.WriteBits(uint32_t(gameId), 32);
            SendOrdered(index, m.Data(), m.Length());
        } else if (game->state == ZQLobbyGame::kEnded) {
            SendGameInfo(index, game);
        }
    }
    for (const auto& game : room->games)
        if (game->state != ZQLobbyGame::kEnded)
            SendGameInfo(index, game.get());
}

// ---------------------------------------------------------------- cancelling

void ZQLobbyCallback::CancelGame()
{
    // Withdraws this program's current game. A client tells the server and drops its own copy at
    // once, without waiting for a reply; on the server the removal below is all there is to do.
    if (!localPlayer || !room || !currentGame)
        return;
    const int32_t gameId = currentGame->gameId;
    if (mode == kClient) {
        Msg m(LobbyMsg::CancelGame, 64);
        m.w.WriteBits(localPlayer->id, 32);
        m.w.WriteBits(uint32_t(gameId), 32);
        SendOrdered(serverLink, m.Data(), m.Length());
        ZQLobby::Log(">>> Request cancel game. (HostID: %d, GameID: %d)", int32_t(localPlayer->id), gameId);
    }
    if (localPlayer->hostedGame == currentGame) {
        localPlayer->hostedGame = nullptr;
        localPlayer->status = uint16_t(localPlayer->status & ~ZQLobbyPlayer::kHosting);
    }
    // The pointer is kept in a local and currentGame is cleared before the room destroys the game.
    // The identity test matters because a game that was never announced may carry an id under
    // which the room finds nothing or a different game, and that one must stay.
    ZQLobbyGame* game = currentGame;
    currentGame = nullptr;
    if (room->FindGame(gameId) == game)
        room->RemoveGame(gameId);
    ++room->gameListChanges;
    ++room->playerListChanges;
}

void ZQLobbyCallback::OnCancelGame(int32_t index, ZQBitReader& reader)
{
    const uint32_t hostId = Read32(reader);
    const int32_t gameId = int32_t(Read32(reader));
    if (CutShort(reader, index))
        return;
    // Only a waiting game can be cancelled. Once the room has paired it with an opponent it is in
    // kStarting, and a cancel that was already on its way must not pull it from under the other
    // player. The logged state -1 stands for a game that was not found.
    ZQLobbyGame* game = room->FindGame(gameId);
    if (!game || game->state != ZQLobbyGame::kWaiting) {
        ZQLobby::Log("<<< Received cancel game request. Not found or can't cancel. (HostID: %d, GameID: %d, State: %d)",
                     int32_t(hostId), gameId, game ? game->state : -1);
        return;
    }
    ZQLobbyPlayer* acting = Acting(index);
    // Three ids have to agree: the game's host, the host named in the message and the player
    // acting for this connection. Naming the right host is not enough if the message comes from
    // someone else's client.
    if (game->hostPlayerId != int32_t(hostId) || !acting || acting->id != hostId) {
        ZQLobby::Log("<<< Received cancel game request. Not the host's. (HostID: %d, GameID: %d, Client: %d)",
                     int32_t(hostId), gameId, index);
        return;
    }
    // Records are released before RemoveGame destroys the game they point to. The opponent is
    // looked up as well, and either lookup may return null.
    for (ZQLobbyPlayer* player : {FindPlayer(uint32_t(game->hostPlayerId)), FindPlayer(uint32_t(game->opponentPlayerId))})
        if (player && player->hostedGame == game) {
            player->hostedGame = nullptr;
            player->status = uint16_t(player->status & ~ZQLobbyPlayer::kHosting);
            ++player->updateCounter;
        }
    if (currentGame == game)
        currentGame = nullptr;
    room->RemoveGame(gameId);
    ++room->playerListChanges;
    ++room->gameListChanges;
    ZQLobby::Log("<<< Received cancel game request. Success. (HostID: %d, GameID: %d, State: %d)", int32_t(hostId),
                 gameId, 0);
}

// ---------------------------------------------------------------- join handshake

void ZQLobbyCallback::SendJoinRequest(uint32_t opponentId, uint32_t hostId, int32_t gameId)
{
    // This function serves two roles. For the local player's own request it enters kGameJoining
    // and remembers opponent, host and game, so that OnOwnJoinAnswer can match the reply. A client
    // then sends the request and is done, while a server carries on below as the broker. The test
    // against 0 keeps a program without a player id from matching an id of 0.
    if (opponentId == localPlayerId && localPlayerId != 0) {
        gameState.SetState(kGameJoining, 20000.0f, &StateExpired, this);
        gameState.SetInt(kKeyOpponent, int32_t(opponentId));
        gameState.SetInt(kKeyHost, int32_t(hostId));
        gameState.SetInt(kKeyGame, gameId);
        if (mode == kClient) {
            Msg m(LobbyMsg::JoinRequest, 64);
            m.w.WriteBits(opponentId, 32);
            m.w.WriteBits(hostId, 32);
            m.w.WriteBits(uint32_t(gameId), 32);
            SendOrdered(serverLink, m.Data(), m.Length());
            PostStatusLine("Sending join request ...");
            ZQLobby::Log(">>> Sending join request. (OpponentID: %u, HostID: %u, GameID: %d)", opponentId, hostId,
                         gameId);
            return;
        }
    }
    if (mode != kServer || !room)
        return;
    ZQLobbyPlayer* host = FindPlayer(hostId);
    ZQLobbyGame* game = room->FindGame(gameId);
    // All of these are checked before the host is bothered, including that the game really belongs
    // to the named host.
    if (!host || !FindPlayer(opponentId) || !game || game->hostPlayerId != int32_t(hostId)) {
        PostStatusLine("Could not find opponent, host or game for join request");
        ZQLobby::Log("*** Join request without opponent, host or game (OpponentID: %u, HostID: %u, GameID: %d)",
                     opponentId, hostId, gameId);
        return;
    }
    // If the server's own player hosts the game, the question is handled directly. No forwarded
    // entry is recorded, because the answer goes through AnswerJoin and never reaches the check in
    // OnJoinResponse.
    if (host == localPlayer) {
        HandleJoinRequest(kOwnClient, opponentId, hostId, gameId);
        return;
    }
    if (!IsClientConnected(host->clientIndex)) {
        PostStatusLine("Host not found ...");
        ZQLobby::Log("*** Join request: host not connected (HostID: %u)", hostId);
        return;
    }
    if (!AdmitRelay(FindPlayer(opponentId), host))
        return;
    // Each opponent has at most one request outstanding. A new one replaces the earlier entry, so
    // a host's late answer to the old request is refused unless host and game are the same. The
    // entry is stored before the message leaves, since OnJoinResponse accepts an answer only if it
    // finds one.
    std::erase_if(forwardedJoins, [&](const ForwardedJoin& f) { return f.opponentId == opponentId; });
    forwardedJoins.push_back({opponentId, hostId, gameId, ZQ2::NetworkClock()});
    Msg m(LobbyMsg::JoinRequest, 64);
    m.w.WriteBits(opponentId, 32);
    m.w.WriteBits(hostId, 32);
    m.w.WriteBits(uint32_t(gameId), 32);
    SendOrdered(host->clientIndex, m.Data(), m.Length());
    PostStatusLine("Forwarding join request ...");
}

void ZQLobbyCallback::OnJoinRequest(int32_t index, ZQBitReader& reader)
{
    const uint32_t opponentId = Read32(reader);
    const uint32_t hostId = Read32(reader);
    const int32_t gameId = int32_t(Read32(reader));
    if (CutShort(reader, index))
        return;
    ZQLobby::Log("<<< Received join request. (OpponentID: %d, HostID: %d, GameID: %d)", int32_t(opponentId),
                 int32_t(hostId), gameId);
    // On a client this message is the server passing on someone's wish to join the local player's
    // game. On the server it is the request itself, which still has to be checked and brokered.
    if (mode == kClient) {
        HandleJoinRequest(index, opponentId, hostId, gameId);
        return;
    }
    if (!room)
        return;
    ZQLobbyPlayer* acting = Acting(index);
    // Players may ask only on their own behalf, and a host cannot join its own game.
    if (!acting || acting->id != opponentId || opponentId == hostId) {
        ZQLobby::Log("<<< Join request for another player refused (OpponentID: %u, Client: %d)", opponentId, index);
        return;
    }
    SendJoinRequest(opponentId, hostId, gameId);
}

void ZQLobbyCallback::HandleJoinRequest(int32_t, uint32_t opponentId, uint32_t hostId, int32_t gameId)
{
    // Host side of the handshake. An idle host is asked through a notice and the answer follows
    // later from SendJoinResponse; a wrong game or a busy host is answered at once.
    auto answer = [&](uint32_t response) { AnswerJoin(response, opponentId, hostId, gameId); };
    if (!localPlayer || !localPlayer->hostedGame || localPlayer->hostedGame->gameId != gameId ||
        localPlayer->id != hostId) {
        ZQLobby::Log("*** Join request for a game this player does not host (GameID: %d)", gameId);
        answer(JoinHostError);
        return;
    }
    const int32_t state = gameState.GetState();
    if (state == kGameAsked) {
        int32_t asked = 0, askedGame = 0;
        gameState.GetInt(kKeyOpponent, asked);
        gameState.GetInt(kKeyGame, askedGame);
        // The same request arriving again while the question is still open gets no reply.
        // Answering it as busy would end the requester's wait although the host can still accept.
        if (uint32_t(asked) == opponentId && askedGame == gameId)
            return;
    }
    if (state == kGameIdle) {
        // Opponent and game are stored with the state because SendJoinResponse later receives only
        // the response code and takes them from here.
        gameState.SetState(kGameAsked, 0.0f, &StateExpired, this);
        gameState.SetInt(kKeyOpponent, int32_t(opponentId));
        gameState.SetInt(kKeyHost, int32_t(hostId));
        gameState.SetInt(kKeyGame, gameId);
        const ZQLobbyPlayer* requester = FindPlayer(opponentId);
        ShowNotice(requester ? requester->name + " would like to join your game.\r\nDo you accept?"
                             : "An unrecognized player would like to join your game.\r\nDo you accept?",
                   5, 6, 15000);
        return;
    }
    // Reached in every state but idle, apart from the repeated request above. With the state
    // kGameAsked this is therefore a different player or a different game, and the open question
    // stays as it was.
    answer(JoinBusy);
    if (mode == kClient) {
        if (state == kGameAsked)
            PostStatusLine("Second join request received. Replied with busy message. You must answer the current "
                           "request before new requests can be processed.");
        else if (state == kGameJoining)
            PostStatusLine("Join request received. Replied with busy message. Cannot process join requests while "
                           "waiting for join response.");
        else
            PostStatusLine("Join request received. Replied with busy message. State = " + std::to_string(state));
    }
    ZQLobby::Log("*** Join request answered busy (State: %d)", state);
}

void ZQLobbyCallback::SendJoinResponse(uint32_t response)
{
    // Answers the open question, so it does nothing unless one is open. The stored opponent and
    // game are read before the state returns to idle, and an accepted join goes to the room before
    // the match is initialised here. On the server that means the game is already paired when
    // InitializeGame runs.
    if (!localPlayer || !localPlayer->hostedGame || gameState.GetState() != kGameAsked)
        return;
    int32_t opponent = 0, gameId = localPlayer->hostedGame->gameId;
    gameState.GetInt(kKeyOpponent, opponent);
    gameState.GetInt(kKeyGame, gameId);
    gameState.SetState(kGameIdle, 0.0f, nullptr, nullptr);
    const uint32_t hostId = localPlayer->id;
    AnswerJoin(response, uint32_t(opponent), hostId, gameId);
    ZQLobby::Log(">>> Sending join response: %s", response == JoinAccepted ? "Success"
                                                  : response == JoinNoAnswer ? "Timeout"
                                                                             : "Refused");
    if (response != JoinAccepted)
        return;
    LeaveGameChatRoom();
    InitializeGame(uint32_t(opponent), hostId, gameId);
}

void ZQLobbyCallback::LeaveGameChatRoom()
{
    // The id starts as -1, so without a stored room there is nothing to leave. The chat state must
    // agree as well.
    int32_t chatRoomId = -1;
    chatState.GetInt(kChatKeyRoom, chatRoomId);
    if (chatState.GetState() == kChatIn && chatRoomId != -1)
        LeaveChatRoom(chatRoomId);
}

void ZQLobbyCallback::OnJoinResponse(int32_t index, ZQBitReader& reader)
{
    uint32_t response = Read32(reader);
    uint32_t opponentId = Read32(reader);
    const uint32_t hostId = Read32(reader);
    const int32_t gameId = int32_t(Read32(reader));
    if (CutShort(reader, index))
        return;
    // Response codes end at 6, so a larger first value beside a second value of at most 6 means
    // the two fields came in reverse order. Fields of 1042 and 1 become response 1 for player
    // 1042. A valid code in the first field is never swapped, even if the player id is small.
    if (response > 6 && opponentId <= 6) {
        std::swap(response, opponentId);
        PostStatusLine("Swapping response/opponentID");
        ZQLobby::Log("*** Join response fields swapped (Response: %u, OpponentID: %u)", response, opponentId);
    }
    if (mode == kClient) {
        if (opponentId == localPlayerId && localPlayerId != 0)
            OnOwnJoinAnswer(response, hostId, gameId);
        else
            PostStatusLine("Unrecognized join response ...");
        return;
    }
    // Only the host answers, once, what the room forwarded to it.
    ZQLobbyPlayer* acting = Acting(index);
    // The answer must match a forwarded request in opponent, host and game, and be less than 30000
    // clock units old. The unsigned 32-bit difference stays right when the clock wraps: a start of
    // 4294967280 and a current value of 100 give 116.
    const auto forwarded = std::find_if(forwardedJoins.begin(), forwardedJoins.end(), [&](const ForwardedJoin& f) {
        return f.opponentId == opponentId && f.hostId == hostId && f.gameId == gameId &&
               uint32_t(ZQ2::NetworkClock() - f.since) < 30000;
    });
    if (!acting || acting->id != hostId || forwarded == forwardedJoins.end()) {
        ZQLobby::Log("<<< Join response refused: not the host's answer to a forwarded request (Client: %d)", index);
        return;
    }
    // Erasing the entry makes the answer count once; a repeated response finds nothing and is
    // refused.
    forwardedJoins.erase(forwarded);
    ForwardJoinResponse(response, opponentId, hostId, gameId);
}

void ZQLobbyCallback::ForwardJoinResponse(uint32_t response, uint32_t opponentId, uint32_t hostId, int32_t gameId)
{
    // The room pairs the game with the opponent its host accepted: only
    // that pair's reports start it.
    if (mode == kServer && response == JoinAccepted && room)
        if (ZQLobbyGame* game = room->FindGame(gameId);
            game && game->hostPlayerId == int32_t(hostId) && game->state == ZQLobbyGame::kWaiting) {
            game->opponentPlayerId = int32_t(opponentId);
            game->opponentPlayer = AsKLV(FindPlayer(opponentId));
            game->state = ZQLobbyGame::kStarting;
            ++room->gameListChanges;
        }
    // The server's own player may be the one who asked; its answer is then handled here and not
    // sent.
    if (opponentId == localPlayerId && localPlayerId != 0) {
        OnOwnJoinAnswer(response, hostId, gameId);
        return;
    }
    ZQLobbyPlayer* requester = FindPlayer(opponentId);
    if (!requester) {
        PostStatusLine("Unknown opponent for join response");
        return;
    }
    if (!IsClientConnected(requester->clientIndex)) {
        PostStatusLine("Opponent not connected ...");
        return;
    }
    SendJoinAnswer(requester->clientIndex, response, opponentId, hostId, gameId);
    PostStatusLine("Forwarding join response ...");
}

void ZQLobbyCallback::SendJoinAnswer(int32_t clientIndex, uint32_t response, uint32_t opponentId, uint32_t hostId,
                                     int32_t gameId)
{
    Msg m(LobbyMsg::JoinResponse, 64);
    m.w.WriteBits(response, 32);
    m.w.WriteBits(opponentId, 32);
    m.w.WriteBits(hostId, 32);
    m.w.WriteBits(uint32_t(gameId), 32);
    SendOrdered(clientIndex, m.Data(), m.Length());
}

void ZQLobbyCallback::AnswerJoin(uint32_t response, uint32_t opponentId, uint32_t hostId, int32_t gameId)
{
    // The server is the broker itself and passes the answer straight on, while a client hands it
    // to the server, which checks it in OnJoinResponse first.
    if (mode == kServer)
        ForwardJoinResponse(response, opponentId, hostId, gameId);
    else
        SendJoinAnswer(serverLink, response, opponentId, hostId, gameId);
}

void ZQLobbyCallback::OnOwnJoinAnswer(uint32_t response, uint32_t hostId, int32_t gameId)
{
    // An answer counts only while this program is waiting for one and only for the game it asked
    // about. After the wait has ended, a late acceptance is reported and dropped, so it cannot
    // start a match.
    if (gameState.GetState() != kGameJoining) {
        PostStatusLine("Unexpected join response received");
        return;
    }
    int32_t asked = gameId;
    gameState.GetInt(kKeyGame, asked);
    if (asked != gameId) {
        PostStatusLine("Incorrect join response received");
        return;
    }
    if (response == JoinAccepted) {
        // A player who joins another game gives up the one it hosts. CancelGame works on
        // currentGame, so the hosted game is put there first. It must run before InitializeGame,
        // because it clears currentGame again.
        if (localPlayer && localPlayer->hostedGame) {
            currentGame = localPlayer->hostedGame;
            CancelGame();
        }
        LeaveGameChatRoom();
        InitializeGame(localPlayerId, hostId, gameId);
        PostStatusLine("Join request accepted ...");
        return;
    }
    // Any other answer ends the wait, so the player can ask again. A code the switch does not know
    // still does this, but brings up no notice.
    gameState.SetState(kGameIdle, 0.0f, nullptr, nullptr);
    PostStatusLine("Join request unsuccessful ...");
    const ZQLobbyPlayer* host = FindPlayer(hostId);
    const std::string name = host ? host->name : "The host";
    std::string text;
    switch (response) {
    case JoinDeclined: text = name + " declined your request\r\nto join this game."; break;
    case JoinNoAnswer: text = name + " did not respond to\r\nyour request to join this game."; break;
    case JoinHostError: text = "There was a host side error\r\nprocessing your join request."; break;
    case JoinBusy:
        text = name + " is presently busy with\r\nanother request and cannot answer yours.\r\nTry again later.";
        break;
    case JoinServerError: text = "There was a server side error\r\nprocessing your join request."; break;
    default: return;
    }
    ShowNotice(text, 0, 1, 15000);
}

// ---------------------------------------------------------------- start and end

void ZQLobbyCallback::SendStartGame(int32_t clientIndex, ZQLobbyGame* game)
{
    // The message carries the game id and then the full description. For the server's own player
    // it is read back from the buffer, past the first 32 bits, and enters OnStartGame as a
    // received message would.
    if (!game)
        return;
    Msg m(LobbyMsg::StartGame, 64);
    m.w.WriteBits(uint32_t(game->gameId), 32);
    game->WriteGameInfo(m.w);
    ZQLobby::Log(">>> Sending start game. (GameID: %d, Client: %d)", game->gameId, clientIndex);
    if (clientIndex != kOwnClient) {
        SendOrdered(clientIndex, m.Data(), m.Length());
        return;
    }
    ZQBitReader reader(m.Data(), m.Length());
    reader.Skip(32);
    OnStartGame(kOwnClient, reader);
}

void ZQLobbyCallback::EndGame(uint32_t playerId, int32_t gameId, int32_t reason)
{
    // Ends a game for the player who left, lost or cancelled. A client only reports this to the
    // server; the server settles state and result and then tells both players.
    if (!room)
        return;
    ZQLobbyGame* game = room->FindGame(gameId);
    ZQLobbyPlayer* player = FindPlayer(playerId);
    // A cancellation may come without a known player. For every other reason the player must
    // exist, which is what lets the forfeit case below use the pointer without testing it.
    if (!game || (!player && reason != kEndCancelled)) {
        ZQLobby::Log("*** End game: game or player not found (PlayerID: %d, GameID: %d)", int32_t(playerId), gameId);
        return;
    }
    if (game->state == ZQLobbyGame::kEnded) {
        ZQLobby::Log("*** End game: game already ended (GameID: %d)", gameId);
        return;
    }
    const bool isHost = game->hostPlayerId == int32_t(playerId);
    const bool isOpponent = game->opponentPlayerId == int32_t(playerId);
    if (!isHost && !isOpponent && reason != kEndCancelled) {
        ZQLobby::Log("*** End game: player not in the game (PlayerID: %d, GameID: %d)", int32_t(playerId), gameId);
        return;
    }
    // If the end is already under way, the first player and reason are kept and the 20000 limit is
    // not started again.
    if (currentGame == game && gameState.GetState() != kGameEnding) {
        gameState.SetState(kGameEnding, 20000.0f, &StateExpired, this);
        gameState.SetInt(kKeyGame, gameId);
        gameState.SetInt(kKeyPlayer, int32_t(playerId));
        gameState.SetInt(kKeyReason, reason);
    }
    if (mode != kServer) {
        Msg m(LobbyMsg::EndGame, 64);
        m.w.WriteBits(playerId, 32);
        m.w.WriteBits(uint32_t(gameId), 32);
        m.w.WriteBits(uint32_t(reason), 32);
        SendOrdered(serverLink, m.Data(), m.Length());
        ZQLobby::Log(">>> Sending end game. (PlayerID: %d, GameID: %d, ReasonID: %d)", int32_t(playerId), gameId,
                     reason);
        return;
    }
    ZQLobbyPlayer* host = FindPlayer(uint32_t(game->hostPlayerId));
    ZQLobbyPlayer* opponent = FindPlayer(uint32_t(game->opponentPlayerId));
    // Both players are released from the game, whoever ended it. Either may have left the room
    // already and be null.
    for (ZQLobbyPlayer* p : {host, opponent})
        if (p) {
            p->status = uint16_t(p->status & ~(ZQLobbyPlayer::kHosting | ZQLobbyPlayer::kInGame));
            if (p->hostedGame == game)
                p->hostedGame = nullptr;
            ++p->updateCounter;
        }
    game->hostReady = game->opponentReady = 0;
    game->state = ZQLobbyGame::kEnded;
    // The state is already kEnded here. A lost connection moves it on to kConfirming with no
    // result set, so the check for an ended game above does not turn away a later report about it.
    switch (reason) {
    case kEndAbandoned: game->result = 1; break;
    case kEndLostConnection: game->state = ZQLobbyGame::kConfirming; break;
    case kEndForfeit:
        ++player->quits;
        ++player->updateCounter;
        // The result depends on who gave up: 5 if it was the host, 6 if it was the opponent. The
        // quit is counted before Rerank, so the ranking is worked out with the new figure.
        game->result = isHost ? 5 : 6;
        room->Rerank(false);
        break;
    case kEndCancelled: game->result = 10; break;
    default: break;
    }
    ++room->playerListChanges;
    ++room->gameListChanges;
    room->saveDue = true;
    PostStatusLine("Sending end game messages ...");
    // Called after state and result are final but before either player is told.
    OnGameEnded(game, playerId, reason);
    for (ZQLobbyPlayer* p : {host, opponent}) {
        if (!p)
            continue;
        ZQLobby::Log(">>> Sending end game. (PlayerID: %d, GameID: %d, ReasonID: %d, Client: %d)", int32_t(playerId),
                     gameId, reason, p->clientIndex);
        // The server's own player gets the same message read back locally, past the first 32 bits,
        // so OnEndGame handles it the way a remote client handles the one sent below.
        if (p == localPlayer || p->clientIndex == kOwnClient) {
            Msg m(LobbyMsg::EndGame, 64);
            m.w.WriteBits(playerId, 32);
            m.w.WriteBits(uint32_t(gameId), 32);
            m.w.WriteBits(uint32_t(reason), 32);
            ZQBitReader reader(m.Data(), m.Length());
            reader.Skip(32);
            OnEndGame(kOwnClient, reader);
            continue;
        }
        Msg m(LobbyMsg::EndGame, 64);
        m.w.WriteBits(playerId, 32);
        m.w.WriteBits(uint32_t(gameId), 32);
        m.w.WriteBits(uint32_t(reason), 32);
        SendOrdered(p->clientIndex, m.Data(), m.Length());
    }
}
