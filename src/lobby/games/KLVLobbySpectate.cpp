// Spectating a match (the request through the room, the host's answer, the
// open-port pings, subscribing and the catch-up), the spectator limit, the
// game's chat rooms, the ranking, and the dispatch of the game's own codes.
#include <arpa/inet.h>

#include <algorithm>

#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

using namespace ZQLobbyWire;

namespace {

constexpr int32_t kTopPlayersBytes = ZQLobbyCallback::kOrderedLimit;
// The size of one ranking entry in bits: player id, update counter and status, 80 in all.
// SendTopPlayers and OnTopPlayers must both keep to this layout.
constexpr int32_t kTopEntryBits = 32 + 32 + 16;

// Refuses port 0, the all-zero and the broadcast address, and multicast. The address is turned to
// host order first so that its top four bits can be tested: 0xE0000001 >> 28 is 0xE and is
// refused, while 0xC0A80105 >> 28 is 0xC and passes. Private network addresses pass too.
bool IsReachableAddress(uint32_t networkOrder, uint16_t port)
{
    const uint32_t a = ntohl(networkOrder);
    return port != 0 && a != 0 && a != 0xFFFFFFFFu && (a >> 28) != 0xE;
}

std::string AddressText(uint32_t networkOrder)
{
    in_addr shown{};
    shown.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &shown, text, sizeof text);
    return text;
}

}  // namespace

// Sorts the game's own message codes to their handlers once the sender's connection has been
// checked. Whether the sender may speak for the player it names is left to the handlers, and an
// unknown code is ignored.
void KLVLobbyCallback::HandleGameExtension(int32_t index, uint32_t code, ZQBitReader& reader)
{
    using namespace KLVLobbyMsg;
    // A client hears the room's messages only on its server link; the
    // subscriptions come from peers and are checked on their own.
    const bool fromRoom = mode == kServer || index == serverLink;
    // A room server hears its members only: a connection without a login
    // sends nothing of these.
    if (mode == kServer && room && index != kOwnClient && !PlayerOnConnection(index)) {
        ZQLobby::Log("<<< Game message 0x%08X from a connection without a login dropped (Client: %d)", code, index);
        return;
    }
    readingCode = code;
    switch (code) {
    case kPlayerEdit:
        OnGamePlayerEdit(index, reader);
        return;
    case kLocalPort:
        OnLocalPort(index, reader);
        return;
    case kTopPlayersRequest:
        if (mode == kServer && room && Acting(index))
            SendTopPlayers(index);
        return;
    case kTopPlayers:
        if (mode == kClient && fromRoom)
            OnTopPlayers(index, reader);
        return;
    case KLVGameMsg::kSubscribe:
    case KLVGameMsg::kUnsubscribe:
        OnSubscription(index, code, reader);
        return;
    case kSpectateRequest:
        if (fromRoom)
            OnSpectateRequest(index, reader);
        return;
    case kSpectateAnswer:
        if (fromRoom)
            OnSpectateAnswer(index, reader);
        return;
    case kMaxSpectators:
        if (fromRoom)
            OnMaxSpectators(index, reader);
        return;
    case kOpenPortRequest:
        if (mode == kClient && index == serverLink)
            OnOpenPortMessage(index, reader);
        return;
    case kOpenChatRoom:
        if (mode == kServer && room)
            OnGameOpenChatRoom(index, reader);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- spectating

void KLVLobbyCallback::RequestSpectate(int32_t gameId, uint32_t playerId)
{
    // Starts the exchange that lets a viewer in. A client's request goes to the room, which
    // forwards it to the host; the host's answer returns through OnSpectateAnswer, and
    // SendSpectateAnswer passes it to the viewer and has the players open their ports. The room's
    // own program enters at AnswerSpectateRequest without a message.
    if (mode == kServer) {
        AnswerSpectateRequest(gameId, playerId);
        return;
    }
    Msg m(256);
    m.w.WriteBits(KLVLobbyMsg::kSpectateRequest, 32);
    m.w.WriteBits(uint32_t(gameId), 32);
    m.w.WriteBits(playerId, 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

void KLVLobbyCallback::OnSpectateRequest(int32_t index, ZQBitReader& reader)
{
    const int32_t gameId = int32_t(Read32(reader));
    const uint32_t playerId = Read32(reader);
    if (CutShort(reader, index))
        return;
    if (mode == kServer) {
        ZQLobbyPlayer* acting = Acting(index);
        if (!acting || acting->id != playerId) {
            ZQLobby::Log("<<< Spectate request for another player refused (PlayerID: %u, Client: %d)", playerId,
                         index);
            return;
        }
    } else {
        // The host answers what the room forwarded, once.
        RememberSpectate(gameId, playerId);
    }
    AnswerSpectateRequest(gameId, playerId);
}

// Runs on the room's program and on the host's. The host's program decides by its own limit and
// permissions; the room only turns away what cannot succeed and forwards the rest. A client that
// does not host the game sends no answer once the game and its host are found.
void KLVLobbyCallback::AnswerSpectateRequest(int32_t gameId, uint32_t playerId)
{
    if (!room)
        return;
    KLVGameInstance* game = FindGame(gameId);
    if (!game) {
        SendSpectateAnswer(gameId, playerId, kSpectateNoGame);
        return;
    }
    KLVPlayer* host = game->hostPlayer;
    if (!host) {
        SendSpectateAnswer(gameId, playerId, kSpectateHostError);
        return;
    }
    const ZQLobbyPlayer* viewer = FindPlayer(playerId);
    // By id: the game may hold the room's record of this program's player
    // rather than the local player itself.
    if (localPlayer && host->id == localPlayer->id) {
        // The result starts as private, so the last branch only has to log it. The order sets
        // which reason is given: a full match reports too many even to a muted viewer, and a muted
        // friend is told it is muted. A viewer without a record gets into an open game but not a
        // private one.
        uint32_t result = kSpectatePrivate;
        // The opponent subscribes too, and is no spectator.
        if (game->SpectatorCount() >= game->maxSpectators) {
            result = kSpectateTooMany;
            ZQLobby::Log(">>> Answering Spectate Request: Too Many Spectators");
        } else if (viewer && (viewer->permissions & ZQLobbyPlayer::kMuted)) {
            result = kSpectateMuted;
            ZQLobby::Log(">>> Answering Spectate Request: Muted");
        } else if (!game->privateGame || (viewer && (viewer->permissions & ZQLobbyPlayer::kFriend))) {
            result = kSpectateAccepted;
            ZQLobby::Log(">>> Answering Spectate Request: Accept (Game: %d, Player: %d)", gameId, int32_t(playerId));
        } else {
            ZQLobby::Log(">>> Answering Spectate Request: Private");
        }
        SendSpectateAnswer(gameId, playerId, result);
        return;
    }
    if (mode != kServer)
        return;
    // The room counts its unused grants as well as the subscribed spectators. With a limit of 4,
    // three watching and one granted place already turn the next viewer away, without asking the
    // host.
    if (SpectatorsAdmitted(*game) >= game->maxSpectators) {
        ZQLobby::Log(">> Server Answering Spectate Request: Too Many Spectators (Game: %d, Player: %d)", gameId,
                     int32_t(playerId));
        SendSpectateAnswer(gameId, playerId, kSpectateTooMany);
        return;
    }
    if (!IsClientConnected(host->clientIndex)) {
        ZQLobby::Log(">> Server Answering Spectate Request: Host Error (Game: %d, Player: %d)", gameId,
                     int32_t(playerId));
        SendSpectateAnswer(gameId, playerId, kSpectateHostError);
        return;
    }
    // Noted before the request goes out, because OnSpectateAnswer accepts an answer only for a
    // pair it finds in this list.
    RememberSpectate(gameId, playerId);
    Msg m(256);
    m.w.WriteBits(KLVLobbyMsg::kSpectateRequest, 32);
    m.w.WriteBits(uint32_t(gameId), 32);
    m.w.WriteBits(playerId, 32);
    SendOrdered(host->clientIndex, m.Data(), m.Length());
    ZQLobby::Log(">> Forwarding Spectate Request (Game: %d, Player: %d, Host: %u, ClientID: %d)", gameId,
                 int32_t(playerId), host->id, host->clientIndex);
}

void KLVLobbyCallback::RememberSpectate(int32_t gameId, uint32_t playerId)
{
    // The list runs from oldest to newest. Asking again moves a pair to the end instead of adding
    // it twice, and a full list loses its oldest pair, whose answer is then refused if it still
    // comes.
    std::erase(forwardedSpectates, std::pair{gameId, playerId});
    if (forwardedSpectates.size() >= kMaxForwardedSpectates)
        forwardedSpectates.erase(forwardedSpectates.begin());
    forwardedSpectates.emplace_back(gameId, playerId);
}

bool KLVLobbyCallback::Watches(const KLVGameInstance& game, uint32_t playerId) const
{
    // A viewer is matched to a recipient by its connection. Recipients entered as players do not
    // count, so the opponent hearing its own match is not watching it.
    const ZQLobbyPlayer* viewer = FindPlayer(playerId);
    return viewer && std::any_of(game.recipients.begin(), game.recipients.end(), [&](const Subscriber& s) {
               return s.spectator && s.clientIndex == viewer->clientIndex;
           });
}

// Returns the places taken in a game: subscribed spectators plus grants still waiting for their
// subscription. It first drops grants of vanished games and those left unused for
// kAdmissionWaitMs, across all games. Two spectators and one fresh grant make 3; once that viewer
// subscribes it is counted by SpectatorCount alone, and the total stays 3.
int32_t KLVLobbyCallback::SpectatorsAdmitted(const KLVGameInstance& game)
{
    const uint32_t now = ZQ2::NetworkClock();
    std::erase_if(admissions, [&](const Admission& a) {
        const KLVGameInstance* of = FindGame(a.gameId);
        return !of || (!Watches(*of, a.playerId) && now - a.grantedAt >= kAdmissionWaitMs);
    });
    int32_t count = 0;
    for (const Admission& a : admissions)
        if (a.gameId == game.gameId && !Watches(game, a.playerId))
            ++count;  // granted, not yet subscribed
    return count + game.SpectatorCount();
}

bool KLVLobbyCallback::IsAdmitted(int32_t gameId, uint32_t playerId) const
{
    // Applies the same rule as SpectatorsAdmitted but removes nothing, so the age has to be tested
    // here: an expired grant may still be in the list. A viewer who is watching stays admitted
    // however old the grant is.
    const KLVGameInstance* game = FindGame(gameId);
    const uint32_t now = ZQ2::NetworkClock();
    return game && std::any_of(admissions.begin(), admissions.end(), [&](const Admission& a) {
               return a.gameId == gameId && a.playerId == playerId &&
                      (now - a.grantedAt < kAdmissionWaitMs || Watches(*game, playerId));
           });
}

// Delivers an answer by whoever holds it: a client hands it to the room, the room's own viewer
// gets it through the lobby scene, and a remote viewer gets a message. An accepted remote viewer
// is also announced to the players' programs.
void KLVLobbyCallback::SendSpectateAnswer(int32_t gameId, uint32_t playerId, uint32_t result)
{
    if (!room)
        return;
    ZQLobbyPlayer* viewer = FindPlayer(playerId);
    const bool remote = viewer && !(localPlayer && viewer->id == localPlayer->id);
    // Many may ask at once, each seeing room left: the room counts its
    // grants, so the limit holds when the answers come back.
    if (mode == kServer && remote && result == kSpectateAccepted && !IsAdmitted(gameId, playerId)) {
        const KLVGameInstance* game = FindGame(gameId);
        // A viewer who already holds a grant does not come here, so a second acceptance takes no
        // second place. When the limit or the list is full, the host's acceptance is turned into a
        // refusal before it is sent.
        if (!game || SpectatorsAdmitted(*game) >= game->maxSpectators || admissions.size() >= kMaxAdmissions) {
            ZQLobby::Log(">> Server Answering Spectate Request: Too Many Spectators (Game: %d, Player: %d)", gameId,
                         int32_t(playerId));
            result = kSpectateTooMany;
        } else {
            admissions.push_back({gameId, playerId, ZQ2::NetworkClock()});
        }
    }
    Msg m(256);
    m.w.WriteBits(KLVLobbyMsg::kSpectateAnswer, 32);
    m.w.WriteBits(uint32_t(gameId), 32);
    m.w.WriteBits(playerId, 32);
    m.w.WriteBits(result, 8);
    if (mode == kClient) {
        // The host's program forgets the request as it answers it, as the room does in
        // OnSpectateAnswer.
        std::erase(forwardedSpectates, std::pair{gameId, playerId});
        SendOrdered(serverLink, m.Data(), m.Length());
        return;
    }
    if (viewer && !remote) {
        if (onlineScene && onlineScene->OnlineKind() == KLVOnlineScene::kLobbyScene)
            onlineScene->OnSpectatePermission(gameId, playerId, int32_t(result));
        return;
    }
    if (!viewer || !IsClientConnected(viewer->clientIndex))
        return;
    SendOrdered(viewer->clientIndex, m.Data(), m.Length());
    if (result != kSpectateAccepted)
        return;
    // The players' programs open their way toward the spectator.
    ZQ2::PacketProcessor* processor = Packets();
    KLVGameInstance* game = FindGame(gameId);
    if (!game)
        return;
    // Where the room sees the spectator: its connection, else its record.
    Msg open(256);
    open.w.WriteBits(KLVLobbyMsg::kOpenPortRequest, 32);
    // Address and port travel in network byte order. OnOpenPortRequest puts them into its
    // sockaddr_in unchanged, so converting them here would send the pings elsewhere.
    open.w.WriteBits(processor ? processor->GetAddress(viewer->clientIndex) : viewer->address, 32);
    open.w.WriteBits(processor ? processor->GetPort(viewer->clientIndex) : viewer->port, 16);
    for (const KLVPlayer* player : {game->hostPlayer, game->opponentPlayer})
        if (player && player != localPlayer)
            SendOrdered(player->clientIndex, open.Data(), open.Length());
}

void KLVLobbyCallback::OnSpectateAnswer(int32_t index, ZQBitReader& reader)
{
    const int32_t gameId = int32_t(Read32(reader));
    const uint32_t playerId = Read32(reader);
    const uint32_t result = ReadBits(reader, 8);
    if (CutShort(reader, index))
        return;
    if (mode == kClient) {
        // An answer for another player, or one that arrives after the lobby scene was left, is
        // dropped.
        if (playerId == localPlayerId && onlineScene && onlineScene->OnlineKind() == KLVOnlineScene::kLobbyScene)
            onlineScene->OnSpectatePermission(gameId, playerId, int32_t(result));
        return;
    }
    // Only the game's host answers, once, what the room forwarded to it.
    const KLVGameInstance* game = FindGame(gameId);
    ZQLobbyPlayer* acting = Acting(index);
    const auto forwarded = std::find(forwardedSpectates.begin(), forwardedSpectates.end(), std::pair{gameId, playerId});
    if (!game || !acting || acting != game->hostPlayer || forwarded == forwardedSpectates.end()) {
        ZQLobby::Log("<<< Spectate answer refused (Game: %d, Player: %u, Client: %d)", gameId, playerId, index);
        return;
    }
    // Erased before the answer is passed on, so a second answer to the same request finds nothing
    // and is refused.
    forwardedSpectates.erase(forwarded);
    SendSpectateAnswer(gameId, playerId, result);
}

// ---------------------------------------------------------------- open ports

void KLVLobbyCallback::OnOpenPortMessage(int32_t index, ZQBitReader& reader)
{
    // Queues pings toward a spectator the room has accepted. Two lists are kept: openPorts holds
    // the pings still to be sent, and openedAddresses remembers the same places afterwards,
    // because MaySubscribe has to recognise a spectator who connects when the pings are over.
    const uint32_t address = Read32(reader);
    const uint16_t port = uint16_t(ReadBits(reader, 16));
    if (CutShort(reader, index))
        return;
    if (!IsReachableAddress(address, port)) {
        ZQLobby::Log("<<< Open port request refused (IP: %s, Port: %d)", AddressText(address).c_str(),
                     int(ntohs(port)));
        return;
    }
    ZQLobby::Log("<<< Received Open Port Request (IP: %s, Port: %d)", AddressText(address).c_str(), int(ntohs(port)));
    // A request for a place that is still being pinged keeps its countdown and tries; restarting
    // them would stretch the pings with each repeat.
    if (std::any_of(openPorts.begin(), openPorts.end(),
                    [&](const OpenPort& p) { return p.address == address && p.port == port; }))
        return;
    if (openPorts.size() >= kMaxOpenPorts)
        openPorts.erase(openPorts.begin());
    // The countdown of 0 lets the first ping go out on the next OnOpenPortRequest, without waiting
    // for a whole interval.
    openPorts.push_back({0.0f, 0, address, port});
    if (std::find(openedAddresses.begin(), openedAddresses.end(), std::pair{address, port}) == openedAddresses.end())
        openedAddresses.emplace_back(address, port);
    if (openedAddresses.size() > kMaxOpenPorts)
        openedAddresses.erase(openedAddresses.begin());
}

// Called with the time since the last call, it sends each queued place a ping whenever its
// countdown runs out, up to kOpenPortTries. An outgoing datagram typically makes a NAT router let
// traffic from that address back in, which is why the ping needs no answer.
void KLVLobbyCallback::OnOpenPortRequest(float elapsedMs)
{
    ZQ2::PacketProcessor* processor = Packets();
    for (auto it = openPorts.begin(); it != openPorts.end();) {
        it->countdown -= elapsedMs;
        if (it->countdown > 0.0f) {
            ++it;
            continue;
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = it->address;
        to.sin_port = it->port;
        // The ping is the code, a zero word and a zero byte: 32 + 32 + 8 bits, exactly these 9
        // bytes.
        uint8_t ping[9] = {};
        ZQBitWriter w(ping, int32_t(sizeof ping));
        w.WriteBits(KLVLobbyMsg::kPing, 32);
        w.WriteBits(0, 32);
        w.WriteBits(0, 8);
        if (processor)
            processor->SendOutOfBand(to, ping, int32_t(sizeof ping));
        // A try is counted even when there is no packet processor to send it, so the entry still
        // runs out and leaves the queue.
        ++it->tries;
        it->countdown = kOpenPortIntervalMs;
        TRACE_LIMITED("<<< Received Open Port Request (IP: %s, Port: %d, Try: %d)\n", AddressText(it->address).c_str(),
                      int(ntohs(it->port)), it->tries);
        if (it->tries >= kOpenPortTries)
            it = openPorts.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------- subscribing

bool KLVLobbyCallback::MaySubscribe(int32_t index, uint32_t playerId, const KLVGameInstance* game) const
{
    // The other player's program subscribes for its own player only.
    for (const KLVPlayer* player : {game->hostPlayer, game->opponentPlayer})
        if (player && player != localPlayer && player->clientIndex == index)
            return player->id == playerId;
    // Reached only when the connection is not already one of the remote players'. What remains is
    // to judge the sender by its network address, and without a processor there is none to judge
    // by, so the answer is no.
    const ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return false;
    const std::pair<uint32_t, uint16_t> from{processor->GetAddress(index), processor->GetPort(index)};
    // The other player's program, from where the room says it is, before
    // this program took the connection as that player's.
    for (const KLVPlayer* player : {game->hostPlayer, game->opponentPlayer})
        if (player && player != localPlayer && player->id == playerId && ComesFrom(player, from.first, from.second))
            return true;
    const auto opened = [&](const std::pair<uint32_t, uint16_t>& at) {
        return std::find(openedAddresses.begin(), openedAddresses.end(), at) != openedAddresses.end();
    };
    if (opened(from))
        return true;
    // A spectator on this program's own network comes from its LAN address,
    // while the room named the public one it sees.
    const ZQLobbyPlayer* viewer = FindPlayer(playerId);
    // The LAN way in still depends on the room: the viewer's public address must be one this
    // program was told to open. A local address of 0 means none is known and matches nothing.
    return viewer && viewer->localAddress != 0 && viewer->localAddress == from.first &&
           viewer->localPort == from.second && IsTrustedLanAddress(viewer->id, from.first, from.second) &&
           opened({viewer->address, viewer->port});
}

// Tells whether OnSubscription may tie a player record to this connection. False also covers a
// record already tied to it, where nothing is left to do. The caller must have a room, as it is
// used unchecked.
bool KLVLobbyCallback::MayBindSubscriber(const ZQLobbyPlayer* player, int32_t index) const
{
    // A record with a live connection keeps it, and a connection another
    // record holds is never given to a second.
    if (player->clientIndex == index ||
        (player->clientIndex != kNoClient && IsClientConnected(player->clientIndex)))
        return false;
    if (const ZQLobbyPlayer* holder = room->FindPlayerByClient(index); holder && holder != player)
        return false;
    // A record may come to drive a colour of the match, now or once its
    // player joins: it is that player's only where the room says the player
    // is. From anywhere else the subscription is a spectator's, whatever id
    // it names.
    const ZQ2::PacketProcessor* processor = Packets();
    return processor && ComesFrom(player, processor->GetAddress(index), processor->GetPort(index));
}

void KLVLobbyCallback::DropSubscriberLink(int32_t index)
{
    // A program that died never unsubscribes: its place is given back when
    // its link times out, in every match this program keeps a copy of.
    if (mode == kServer && room)
        if (const ZQLobbyPlayer* gone = room->FindPlayerByClient(index))
            std::erase_if(admissions, [&](const Admission& a) { return a.playerId == gone->id; });
    // The same match can be reached through currentGame, the room's list and the games list.
    // RemoveSubscriber reports whether there was something to remove, so the later passes over a
    // match already handled do nothing and the line is logged once.
    const auto drop = [&](KLVGameInstance* game) {
        if (!game || !game->RemoveSubscriber(index))
            return;
        PostStatusLine("Unsubscribed disconnecting player ...");
        ZQLobby::Log("<<< Unsubscribed disconnecting player (ClientID: %d, GameID: %d)", index, game->gameId);
    };
    drop(dynamic_cast<KLVGameInstance*>(currentGame));
    if (room)
        for (const auto& game : room->games)
            drop(dynamic_cast<KLVGameInstance*>(game.get()));
    for (KLVGameInstance* game : games)
        drop(game);
}

// Adds or removes a listener of a match. On the room's program the sender must be logged in as the
// player it names, and a spectator needs a grant; on a player's program, which has no logins,
// MaySubscribe judges the connection instead.
void KLVLobbyCallback::OnSubscription(int32_t index, uint32_t code, ZQBitReader& reader)
{
    const uint32_t playerId = Read32(reader);
    const uint32_t gameId = Read32(reader);
    if (CutShort(reader, index))
        return;
    const bool subscribe = code == KLVGameMsg::kSubscribe;
    KLVGameInstance* game = FindGame(int32_t(gameId));
    if (!game)
        return;
    ZQLobbyPlayer* player = nullptr;
    if (room) {
        if (mode == kServer) {
            // The subscriber is the player on the connection it came from.
            player = Acting(index);
            if (!player || player->id != playerId) {
                ZQLobby::Log("<<< Subscription for another player refused (PlayerID: %u, Client: %d)", playerId,
                             index);
                return;
            }
            const bool plays = player == game->hostPlayer || player == game->opponentPlayer;
            if (subscribe && !plays && !IsAdmitted(game->gameId, playerId)) {
                ZQLobby::Log("<<< Subscription without the room's admission refused (PlayerID: %u, GameID: %u)",
                             playerId, gameId);
                return;
            }
            // Leaving gives up the grant, so a spectator who wants to return has to ask again and
            // its place can go to another.
            if (!subscribe)
                std::erase_if(admissions, [&](const Admission& a) {
                    return a.gameId == game->gameId && a.playerId == playerId;
                });
        } else {
            // A player's program serves only the match it is in; subscriptions to other games of
            // the room are refused here.
            if (currentGame != game || !MaySubscribe(index, playerId, game)) {
                ZQLobby::Log("<<< Subscription from an unknown connection refused (PlayerID: %u, Client: %d)",
                             playerId, index);
                return;
            }
            // The room vouched for the connection when it opened our port
            // toward it. A spectator who logged in since the room last
            // listed its players is not known here yet: it is taken all the
            // same (it asks only once), and its record comes with the next
            // list, unbound.
            player = FindPlayer(playerId);
            if (player && MayBindSubscriber(player, index))
                room->BindClient(player, index);
        }
    }
    // Worked out after the binding above, because it compares connections: an opponent whose
    // record was tied to this one a moment ago must count as a player and not as a spectator.
    const bool isPlayer = (game->hostPlayer && game->hostPlayer->clientIndex == index) ||
                          (game->opponentPlayer && game->opponentPlayer->clientIndex == index);
    if (subscribe) {
        // A player of the match subscribes as the room's own program does,
        // to hear the match: it counts as no spectator, and its own match
        // needs no catching up.
        game->AddSubscriber(index, isPlayer ? 0 : 1);
        if (!isPlayer)
            SendCatchUp(index, game);
        // AddMember reports whether the player was new, so a repeated subscription does not mark
        // the chat room list as changed.
        if (mode == kServer && room && player)
            if (ChatRoom* chat = room->FindChatRoom(game->chatRoomId); chat && chat->AddMember(player))
                ++room->chatRoomListChanges;
        PostStatusLine("Connected to game player ...");
        ZQLobby::Log("<<< Received subscription (PlayerID: %u, ClientID: %d, GameID: %u)", playerId, index, gameId);
        return;
    }
    // A player of the match stays among the recipients, since it needs the match's messages until
    // the end.
    if (isPlayer)
        return;
    game->RemoveSubscriber(index);
    if (mode == kServer && room && player)
        BootFromChatRoom(game->chatRoomId, player->id);
    PostStatusLine("Disconnected from game player ...");
    ZQLobby::Log("<<< Received unsubscribe (PlayerID: %u, ClientID: %d, GameID: %u)", playerId, index, gameId);
}

// ---------------------------------------------------------------- spectator limit and chat rooms

void KLVLobbyCallback::OnMaxSpectators(int32_t index, ZQBitReader& reader)
{
    const int32_t gameId = int32_t(Read32(reader));
    const uint32_t senderId = Read32(reader);
    const int32_t limit = int32_t(ReadBits(reader, 8));
    if (CutShort(reader, index))
        return;
    KLVGameInstance* game = FindGame(gameId);
    if (!room || !game)
        return;
    if (mode == kServer) {
        // Only the game's opponent offers its limit.
        ZQLobbyPlayer* acting = Acting(index);
        if (!acting || acting->id != senderId || acting != game->opponentPlayer) {
            ZQLobby::Log("<<< Max spectators refused (GameID: %d, Client: %d)", gameId, index);
            return;
        }
    } else if (currentGame != game || game->hostPlayer != localPlayer) {
        return;
    }
    ZQLobby::Log("<<< Received Max Spectators. (GameID: %d, Cur Max: %d, Opp Max: %d)", gameId, game->maxSpectators,
                 limit);
    // The offer can only lower the limit. With a game limit of 8, an offer of 3 leaves 3 and an
    // offer of 12 leaves 8; an offer of 0 closes the match to spectators.
    game->maxSpectators = std::min(game->maxSpectators, limit);
    // Only the room passes the offer on, and not when the host is its own player, whose game was
    // changed just above. The opponent's original number is sent, and the host's program takes the
    // minimum with its own limit.
    if (mode != kServer || !game->hostPlayer || (localPlayer && game->hostPlayer->id == localPlayer->id) ||
        !IsClientConnected(game->hostPlayer->clientIndex))
        return;
    Msg m(32);
    m.w.WriteBits(KLVLobbyMsg::kMaxSpectators, 32);
    m.w.WriteBits(uint32_t(gameId), 32);
    m.w.WriteBits(senderId, 32);
    m.w.WriteBits(uint32_t(limit), 8);
    SendOrdered(game->hostPlayer->clientIndex, m.Data(), m.Length());
}

void KLVLobbyCallback::OnGameOpenChatRoom(int32_t index, ZQBitReader& reader)
{
    const uint32_t ownerId = Read32(reader);
    const std::string name = ReadText(reader);
    const uint32_t count = ReadCount(reader, 32, 32);
    std::vector<uint32_t> members;
    // The id is read in the condition itself, so the reader moves on even for an id that is then
    // left out. Unknown players are skipped, and the list cannot grow beyond the room's player
    // count however often an id is repeated. HandleGameExtension has made sure there is a room.
    for (uint32_t i = 0; i < count; ++i)
        if (const uint32_t id = Read32(reader); room->FindPlayer(id) && members.size() < room->players.size())
            members.push_back(id);
    if (CutShort(reader, index))
        return;
    ZQLobbyPlayer* owner = Acting(index);
    if (!owner || owner->id != ownerId) {
        ZQLobby::Log("<<< Chat room for another owner refused (OwnerID: %u, Client: %d)", ownerId, index);
        return;
    }
    HostOpenChatRoom(owner, name, members);
}

// ---------------------------------------------------------------- ranking

void KLVLobbyCallback::RequestTopPlayers()
{
    // The request is the bare 32-bit code, hence the 4 bytes. The room answers with SendTopPlayers
    // to the connection it came from, if a player is logged in there.
    if (mode != kClient || !room)
        return;
    uint8_t bytes[4] = {};
    ZQBitWriter w(bytes, int32_t(sizeof bytes));
    w.WriteBits(KLVLobbyMsg::kTopPlayersRequest, 32);
    SendReliable(serverLink, bytes, int32_t(sizeof bytes));
    PostStatusLine("Requesting Top Ranking Players from Server");
    ZQLobby::Log(">>> Top Rank Player Request");
}

void KLVLobbyCallback::SendTopPlayers(int32_t clientIndex)
{
    if (!room || room->players.empty())
        return;
    std::vector<const ZQLobbyPlayer*> top;
    for (const auto& player : room->players)
        if (player->rank >= 0 && player->rank <= 9 && !(player->status & ZQLobbyPlayer::kDeleted))
            top.push_back(player.get());
    // As many entries as a message of the ordered channel carries.
    const size_t perMessage = size_t((kTopPlayersBytes * 8 - 64) / kTopEntryBits);
    // The ranking is split where it does not fit one message. The 64 bits taken off are the code
    // and the count: at 1000 bytes, (8000 - 64) / 80 gives 99 entries, so 120 players would go out
    // as 99 and 21. Each message carries its own count and can be read alone; an empty ranking
    // sends nothing.
    for (size_t first = 0; first < top.size(); first += perMessage) {
        const size_t count = std::min(perMessage, top.size() - first);
        Msg m(kTopPlayersBytes);
        m.w.WriteBits(KLVLobbyMsg::kTopPlayers, 32);
        m.w.WriteBits(uint32_t(count), 32);
        for (size_t i = first; i < first + count; ++i) {
            m.w.WriteBits(top[i]->id, 32);
            m.w.WriteBits(top[i]->updateCounter, 32);
            m.w.WriteBits(top[i]->status, 16);
        }
        SendReliable(clientIndex, m.Data(), m.Length());
    }
    if (!top.empty())
        ZQLobby::Log(">>> Sending Top Players (Client: %d, Num: %d)", clientIndex, int32_t(top.size()));
}

void KLVLobbyCallback::OnTopPlayers(int32_t index, ZQBitReader& reader)
{
    if (!room)
        return;
    struct Entry {
        uint32_t playerId, counter;
        uint16_t status;
    };
    // Entries are gathered first and acted on only after the length check, so a message that is
    // cut short leads to no requests at all.
    std::vector<Entry> entries;
    const uint32_t count = ReadCount(reader, 32, kTopEntryBits);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t playerId = Read32(reader);
        const uint32_t counter = Read32(reader);
        entries.push_back({playerId, counter, uint16_t(ReadBits(reader, 16))});
    }
    if (CutShort(reader, index))
        return;
    for (const Entry& entry : entries)
        RequestPlayerDetails(entry.playerId, entry.counter, entry.status);
}
