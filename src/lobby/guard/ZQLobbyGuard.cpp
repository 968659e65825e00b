// The host's bounds on what one source may cost it: connections per address
// and their time to log in, request rates per kind, new accounts, password
// changes.
#include <arpa/inet.h>
#include <sodium.h>

#include <algorithm>

#include "engine/core/ZQLog.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyCallbackInternal.h"
#include "net/ZQ2NetworkClock.h"

namespace {

void Wipe(std::string& text) { sodium_memzero(text.data(), text.size()); }

std::string AddressText(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Requests whose answer costs the host a send. The record kinds come once
// for every player or game a list names; news posts are bounded by the
// mailboxes they fill, and a member writing to several comes in a run.
bool IsRecordRequest(uint32_t code)
{
    return code == LobbyMsg::PlayerDetailsRequest || code == LobbyMsg::PlayerUpdateRequest ||
           code == LobbyMsg::GameInfoRequest || code == LobbyMsg::PostNews;
}

bool IsRequest(uint32_t code)
{
    switch (code) {
    case LobbyMsg::LobbyInfoRequest:
    case LobbyMsg::PlayerListRequest:
    case LobbyMsg::PlayerEdit:
    case LobbyMsg::DeletePlayer:
    case LobbyMsg::SetPermissions:
    case LobbyMsg::KickPlayer:
    case LobbyMsg::FindPlayer:
    case LobbyMsg::ChatRoomListRequest:
    case LobbyMsg::ChatRoomDetailsRequest:
    case LobbyMsg::GameListRequest:
    case LobbyMsg::RoomNewsRequest:
        return true;
    default:
        return IsRecordRequest(code);
    }
}

// What a player's program sends for its player, as a request that costs
// nothing to send is not: a full room lets go the longest unheard first.
bool IsDeed(uint32_t code)
{
    switch (code) {
    case LobbyMsg::LoginRequest:
    case LobbyMsg::Chat:
    case LobbyMsg::ChatRoomText:
    case LobbyMsg::OpenChatRoom:
    case LobbyMsg::ChatRoomInvite:
    case LobbyMsg::AskToJoinChatRoom:
    case LobbyMsg::GameInfo:
    case LobbyMsg::JoinRequest:
    case LobbyMsg::JoinResponse:
    case LobbyMsg::GameInit:
    case LobbyMsg::EndGame:
    case LobbyMsg::PostNews:
        return true;
    default:
        return false;
    }
}

}  // namespace

void ZQLobbyCallback::GuardConnections(float elapsedMs)
{
    guardCountdown -= elapsedMs;
    ZQ2::PacketProcessor* processor = Packets();
    if (guardCountdown > 0.0f || mode != kServer || !room || !processor)
        return;
    guardCountdown = kGuardIntervalMs;
    const uint32_t now = ZQ2::NetworkClock();
    guard.Trim(now);
    for (int32_t known : guard.KnownConnections())
        if (!processor->IsConnected(known))
            guard.Closed(known, now);
    const int32_t count = processor->GetConnectionCount();
    const std::vector<bool> members = ConnectionsWithPlayers(count);
    for (int32_t i = 0; i < count; ++i) {
        if (!processor->IsConnected(i))
            continue;
        const uint32_t address = processor->GetAddress(i);
        // A login waiting for its check is a newcomer at work.
        if (!members[size_t(i)] && std::any_of(pendingLogins.begin(), pendingLogins.end(),
                                               [i](const PendingLogin& p) { return p.clientIndex == i; }))
            guard.Active(i, now);
        const ZQRoomGuard::Seat seat = SeatOn(i, members[size_t(i)], now);
        if (guard.Sweep(i, processor->GetGeneration(i), address, members[size_t(i)], now, seat) ==
            ZQRoomGuard::Verdict::kKeep) {
            // A program whose player box is open answers; its pong keeps it.
            if (guard.PingDue(i, now)) {
                const auto ping = LobbyCallbackInternal::PingBytes(LobbyMsg::Ping, 0, 0);
                SendUnreliable(i, ping.data(), int32_t(ping.size()));
            }
            continue;
        }
        ++connectionsDropped;
        LogMessage("Connection %d from %s closed: no player logged in within %u s, or more than %zu from that address",
                   i, AddressText(address).c_str(), ZQRoomGuard::kLoginDeadlineMs / 1000,
                   ZQRoomGuard::kConnectionsPerAddress);
        guard.Closed(i, now);
        processor->Disconnect(i, this, ZQ2::ReasonLinkClosed);
    }
}

ZQRoomGuard::Seat ZQLobbyCallback::SeatOn(int32_t index, bool loggedIn, uint32_t now) const
{
    ZQRoomGuard::Seat seat;
    if (const ZQLobbyPlayer* player = loggedIn && room ? room->FindPlayerByClient(index) : nullptr) {
        seat.fresh = guard.MadeThisHour(player->id, now);
        seat.playing = (player->status & ZQLobbyPlayer::kInGame) != 0;
    }
    return seat;
}

bool ZQLobbyCallback::AdmitKnock(int32_t index)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (mode != kServer || !room || !processor)
        return true;
    const uint32_t now = ZQ2::NetworkClock();
    // Who may make way is decided on what the players are now (one may have
    // just started a match), not as the last sweep saw them.
    const int32_t count = processor->GetConnectionCount();
    const std::vector<bool> members = ConnectionsWithPlayers(count);
    for (int32_t i = 0; i < count; ++i)
        if (i != index && processor->IsConnected(i))
            guard.Seated(i, members[size_t(i)], SeatOn(i, members[size_t(i)], now), now);
    const uint32_t address = processor->GetAddress(index);
    const ZQRoomGuard::Knock knock = guard.Knocked(index, processor->GetGeneration(index), address, now,
                                                   size_t(std::max(room->maxPlayers, 1)));
    if (knock.kind == ZQRoomGuard::Knock::kTurnAway) {
        // Counted, not logged: a knocker may come back every few seconds.
        ++connectionsTurnedAway;
        processor->Disconnect(index, this, ZQ2::ReasonLinkClosed);
        return false;
    }
    if (knock.kind != ZQRoomGuard::Knock::kMakeWay)
        return true;
    guard.Closed(knock.goes, now);
    if (processor->IsConnected(knock.goes)) {
        ++connectionsDropped;
        const uint32_t goes = processor->GetAddress(knock.goes);
        LogMessage("Connection %d from %s closed to make room for one from %s: the room is full and its address "
                   "holds the most places",
                   knock.goes, AddressText(goes).c_str(), AddressText(address).c_str());
        processor->Disconnect(knock.goes, this, ZQ2::ReasonLinkClosed);
        // Its address waits a while, so that it does not knock straight back.
        processor->RefuseAddressUntil(goes, now + ZQRoomGuard::kMadeWayMs);
    }
    return true;
}

void ZQLobbyCallback::NewcomerAtWork(int32_t index)
{
    if (mode == kServer && room && index != kOwnClient && !PlayerOnConnection(index))
        guard.Active(index, ZQ2::NetworkClock());
}

void ZQLobbyCallback::HeardFrom(int32_t index, uint32_t code)
{
    if (mode == kServer && room && index != kOwnClient && IsDeed(code))
        guard.Heard(index, ZQ2::NetworkClock());
}

bool ZQLobbyCallback::AdmitRequest(int32_t index, uint32_t code)
{
    if (mode != kServer || index == kOwnClient || !IsRequest(code))
        return true;
    const ZQ2::PacketProcessor* processor = Packets();
    const uint32_t generation = processor ? processor->GetGeneration(index) : 0;
    if (guard.AdmitRequest(index, generation, code, IsRecordRequest(code), ZQ2::NetworkClock()))
        return true;
    LogMessage("Lobby request 0x%02X from connection %d dropped: asked too often", code, index);
    return false;
}

bool ZQLobbyCallback::AdmitNewAccount(int32_t clientIndex, std::string& refusal)
{
    if (clientIndex == kOwnClient)
        return true;
    // A room whose file nears the largest one its reader takes would no
    // longer be saved: it stops taking new players well before that.
    if (room && room->savedBytes > ZQLobby::kMaxRoomFileBytes / 16 * 15) {
        LogMessage("New player refused: the game room file holds %zu bytes", room->savedBytes);
        refusal = "The game room cannot take any more players.";
        return false;
    }
    if (guard.AdmitNewAccount(ClientAddress(clientIndex), ZQ2::NetworkClock()))
        return true;
    LogMessage("New player from %s refused: too many new players this hour",
               AddressText(ClientAddress(clientIndex)).c_str());
    refusal = "Too many new players were made here this hour.\r\nPlease try again later.";
    return false;
}

void ZQLobbyCallback::TakeBackNewAccount(int32_t clientIndex)
{
    if (clientIndex != kOwnClient)
        guard.TakeBackNewAccount(ClientAddress(clientIndex));
}

bool ZQLobbyCallback::AdmitPasswordChange(const ZQLobbyPlayer& player)
{
    if (guard.AdmitPasswordChange(player.id, ZQ2::NetworkClock()))
        return true;
    LogMessage("New password of player %u refused: changed too often", player.id);
    PostStatusLine("Password change for " + player.name + " not made: changed too often");
    return false;
}

std::string ZQLobbyCallback::PasswordForEdit(const ZQLobbyPlayer& player)
{
    // The room knows the password the session logged in with (or last
    // sent): an edit of the notes or the logo does not carry it again.
    std::string password = room ? player.GetPassword(room->RecordScope()) : std::string{};
    const bool known = sessionLogin.playerId == player.id && sessionLogin.generation == roomGeneration;
    if (known && password == sessionLogin.password) {
        Wipe(password);
        return {};
    }
    if (known && !password.empty()) {
        Wipe(sessionLogin.password);
        sessionLogin.password = password;
    }
    return password;
}
