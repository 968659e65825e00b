// The lobby service's core: its making, sending, and the routing and
// handling of the room's messages on a connection, and its records.
#include "lobby/service/ZQLobbyCallback.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQTrace.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallbackInternal.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

namespace {

using namespace LobbyMsg;

using namespace LobbyCallbackInternal;

// When a message of one code is taken.
enum Accept : uint8_t {
    // With no bit set, the dispatcher's mode and room tests are all skipped; the sender and budget
    // checks have still run before them.
    kAlways = 0,
    // The values from here on are single bits, joined with | in the table and tested one by one,
    // so a new condition needs the next free power of two.
    kServerOnly = 1,
    kClientOnly = 2,
    kNeedsRoom = 4,
    kNotServer = 8,
};

// The handler is a plain function pointer, so a route's lambda can capture nothing and gets what
// it needs as arguments.
struct Route {
    uint32_t code;
    uint8_t accept;
    void (*handle)(ZQLobbyCallback& lobby, int32_t index, uint32_t code, ZQBitReader& reader);
};

// The body is variadic because commas outside parentheses, as in GameInit's list of declarations,
// would otherwise split it into several macro arguments. The void casts quiet warnings about
// parameters a route does not use.
#define ROUTE(code, accept, ...) \
    {code, accept, [](ZQLobbyCallback& l, int32_t i, uint32_t c, ZQBitReader& r) { (void)l; (void)i; (void)c; (void)r; __VA_ARGS__; }}

// Every code of the protocol with the mode it needs. Ping, pong and the
// three room-fact messages are handled by the dispatcher itself.
const Route kRoutes[] = {
    ROUTE(LoginRequest, kServerOnly | kNeedsRoom, l.OnLogin(i, r)),
    ROUTE(LoginResult, kClientOnly, l.OnLoginResult(i, r)),
    ROUTE(PlayerDetails, kNeedsRoom, l.OnPlayerDetails(i, r)),
    ROUTE(PlayerDetailsRequest, kServerOnly, l.OnPlayerDetailsRequest(i, r)),
    ROUTE(PlayerUpdateList, kClientOnly, l.OnPlayerUpdateList(i, r)),
    ROUTE(PlayerListRequest, kServerOnly, l.OnPlayerListRequest(i, r)),
    ROUTE(PlayerUpdateRequest, kServerOnly, l.OnPlayerUpdateRequest(i, r)),
    ROUTE(Logout, kServerOnly | kNeedsRoom, l.OnLogout(i, r)),
    ROUTE(PlayerEdit, kServerOnly, l.OnPlayerEdit(i, r)),
    ROUTE(DeletePlayer, kServerOnly, l.OnDeletePlayer(i, r)),
    ROUTE(SetPermissions, kServerOnly, l.OnSetPermissions(i, r)),
    ROUTE(SetPermissionsResult, kAlways, l.OnResultText(i, c, r)),
    ROUTE(PlayerEditResult, kAlways, l.OnResultText(i, c, r)),
    ROUTE(KickPlayer, kServerOnly, l.OnKickPlayer(i, r)),
    ROUTE(KickPlayerResult, kAlways, l.OnResultText(i, c, r)),
    ROUTE(FindPlayer, kServerOnly | kNeedsRoom, l.OnFindPlayer(i, r)),
    ROUTE(FindPlayerResult, kNotServer, l.OnFindPlayerResult(i, r)),
    ROUTE(Chat, kAlways, l.OnChat(i, r)),
    ROUTE(OpenChatRoom, kServerOnly | kNeedsRoom, l.OnOpenChatRoom(i, r)),
    ROUTE(ChatRoomInvite, kAlways, l.OnChatRoomInvite(i, r)),
    ROUTE(ChatRoomInviteAnswer, kAlways, l.OnChatRoomInviteAnswer(i, r)),
    ROUTE(ChatRoomMember, kAlways, l.OnChatRoomMember(i, r)),
    ROUTE(LeaveChatRoom, kServerOnly, l.OnLeaveChatRoom(i, r)),
    ROUTE(ChatRoomText, kAlways, l.OnChatRoomText(i, r)),
    ROUTE(JoinChatRoom, kAlways, l.OnJoinChatRoom(i, r)),
    ROUTE(ChatRoomList, kClientOnly, l.OnChatRoomList(i, r)),
    ROUTE(ChatRoomListRequest, kServerOnly, l.SendChatRoomList(i)),
    ROUTE(ChatRoomDetails, kClientOnly | kNeedsRoom, l.OnChatRoomDetails(i, r)),
    ROUTE(ChatRoomDetailsRequest, kServerOnly, l.SendChatRoomDetails(i, r)),
    ROUTE(AskToJoinChatRoom, kAlways, l.OnAskToJoinChatRoom(i, r)),
    ROUTE(BootFromChatRoom, kAlways, l.OnBootFromChatRoom(i, r)),
    ROUTE(GameInfo, kAlways, l.OnGameInfo(i, r)),
    ROUTE(CancelGame, kServerOnly | kNeedsRoom, l.OnCancelGame(i, r)),
    ROUTE(JoinRequest, kAlways, l.OnJoinRequest(i, r)),
    ROUTE(JoinResponse, kAlways, l.OnJoinResponse(i, r)),
    ROUTE(GameInfoRequest, kServerOnly | kNeedsRoom, l.OnGameInfoRequest(i, r)),
    ROUTE(GameGone, kClientOnly | kNeedsRoom, if (i == l.serverLink) l.OnGameGone(i, r)),
    ROUTE(GameListRequest, kAlways, l.OnGameListRequest(i, r)),
    ROUTE(GameInit, kServerOnly, {
        using ZQLobbyWire::Read32;
        const uint32_t opponentId = Read32(r), hostId = Read32(r), gameId = Read32(r);
        if (!l.CutShort(r, i))
            l.OnGameInit(i, opponentId, hostId, gameId);
    }),
    ROUTE(StartGame, kAlways, l.OnStartGame(i, r)),
    ROUTE(EndGame, kAlways, l.OnEndGame(i, r)),
    ROUTE(RoomNews, kClientOnly, l.OnRoomNews(i, r)),
    ROUTE(RoomNewsRequest, kServerOnly, l.OnRoomNewsRequest(i, r)),
    ROUTE(PostNews, kServerOnly, l.OnNewsPost(i, r)),
    ROUTE(PostNewsResult, kClientOnly, l.OnNewsPostResult(i, r)),
};
#undef ROUTE

// The first row with the code wins, so a second row for the same code would never run.
const Route* FindRoute(uint32_t code)
{
    for (const Route& route : kRoutes)
        if (route.code == code)
            return &route;
    // Codes without a row, such as FindLobby or SafePortCheck, end here when they arrive on a
    // connection, and the dispatcher ignores them.
    return nullptr;
}

// Codes a client takes from the room only: everything but pings.
bool IsPeerCode(uint32_t code) { return code == Ping || code == Pong; }

// What a room's lobby screen asks before its player has logged in (on the
// login boxes, after a failed login, after a logout that stays connected):
// the lists it shows and the details of what is selected in them. Each
// answer goes to the asker alone, within the budget of its kind.
bool IsReadOnlyRequest(uint32_t code)
{
    // This list is used twice: AcceptsFrom lets these codes in from a connection without a player,
    // and the dispatcher restarts that connection's login deadline for them. Adding a code opens
    // it to anyone connected, so its handler must cope with a sender that has no player.
    switch (code) {
    case GameListRequest:
    case GameInfoRequest:
    case ChatRoomListRequest:
    case PlayerDetailsRequest:
    case PlayerUpdateRequest:
    case PlayerListRequest:
        return true;
    default:
        return false;
    }
}

}  // namespace

// A null processor is kept as null: Packets() then looks up the process-wide one at each call, so
// that one may be created after this object.
ZQLobbyCallback::ZQLobbyCallback(ZQ2::PacketProcessor* processor) : packets(processor)
{
    // A variable that is set but empty counts as unset and leaves the default broadcast address.
    if (const char* address = std::getenv("KOLVANE_BROADCAST_ADDRESS"); address && *address)
        broadcastAddress = address;
    connectionState.SetState(kConnecting, 0.0f, nullptr, nullptr);
    // 5 is kGameIdle.
    gameState.SetState(5, 0.0f, nullptr, nullptr);
    chatState.SetState(100, 0.0f, nullptr, nullptr);
}

// The ping workers are joined first: they hand results to members of this object, and destroying a
// std::thread that is still joinable ends the program. This can block until the slowest ping is
// done.
ZQLobbyCallback::~ZQLobbyCallback()
{
    for (auto& [playerId, thread] : pingThreads)
        thread.join();
    // Derived parts are already destroyed here, so any virtual call made while closing reaches
    // this class's version and not an override.
    if (room)
        CloseRoom();
}

// The processor calls back into this object during Update, so message handlers run inside this
// call, on the caller's thread.
void ZQLobbyCallback::Pump()
{
    if (ZQ2::PacketProcessor* processor = Packets())
        processor->Update(this);
}

void ZQLobbyCallback::PostStatusLine(const std::string& text)
{
    statusLines.push_back(text);
    // The line just added is always kept: with 20 lines held, the 21st pushes out the one at the
    // front.
    while (statusLines.size() > kMaxStatusLines)
        statusLines.pop_front();
}

// ---------------------------------------------------------------- sending

bool ZQLobbyCallback::Send(int32_t clientIndex, int32_t channel, const uint8_t* data, int32_t length)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return false;
    // A broadcast calls Send again for each index, so every recipient passes the same connection
    // and queue checks as a single send. The result is true when at least one recipient's send
    // succeeded, not when all did.
    if (clientIndex == kEveryClient) {
        // What a room tells everyone is for its members: a connection that
        // has not logged in hears none of it (and so asks nothing of it, as
        // the details of the players a list names).
        const bool membersOnly = mode == kServer && room;
        // The count is read once and also sizes the members vector, which keeps members[i] in
        // range throughout the loop.
        const int32_t count = processor->GetConnectionCount();
        const std::vector<bool> members = membersOnly ? ConnectionsWithPlayers(count) : std::vector<bool>();
        bool any = false;
        // Send stands left of the || on purpose: the other way round, the first success would
        // short-circuit the rest and later clients would get nothing.
        for (int32_t i = 0; i < count; ++i)
            if (processor->IsConnected(i) && (!membersOnly || members[size_t(i)]))
                any = Send(i, channel, data, length) || any;
        return any;
    }
    // The connection is tested first, so HasSendRoom is asked only about an index that is
    // connected. A false result means the message was not queued, and nothing here tries it again.
    if (!processor->IsConnected(clientIndex) || !HasSendRoom(clientIndex, channel, length))
        return false;
    return processor->Send(clientIndex, channel, data, length, 0);
}

// This and the two wrappers below go through the virtual Send, so an override of it sees their
// traffic as well.
bool ZQLobbyCallback::SendOrdered(int32_t clientIndex, const uint8_t* data, int32_t length)
{
    return Send(clientIndex, kOrdered, data, length);
}

bool ZQLobbyCallback::SendReliable(int32_t clientIndex, const uint8_t* data, int32_t length)
{
    return Send(clientIndex, kReliable, data, length);
}

bool ZQLobbyCallback::SendUnreliable(int32_t clientIndex, const uint8_t* data, int32_t length)
{
    return Send(clientIndex, kUnreliable, data, length);
}

void ZQLobbyCallback::SendToClientList(const std::list<Subscriber>& recipients, int32_t channel,
                                       const uint8_t* data, int32_t length)
{
    // An entry holding kEveryClient is skipped because Send would take its -1 as a broadcast and
    // deliver a message meant for this list to everyone.
    for (const Subscriber& recipient : recipients)
        if (recipient.clientIndex != kEveryClient)
            Send(recipient.clientIndex, channel, data, length);
}

// Sends only the number. The member compares it with its own in OnUpdateNumber and asks for the
// full facts when it is behind, which keeps the texts off the wire when nothing changed.
void ZQLobbyCallback::SendUpdateNumber(int32_t clientIndex)
{
    if (!room)
        return;
    Message m(UpdateNumber);
    m.w.WriteBits(room->updateNumber, 32);
    SendOrdered(clientIndex, m.bytes.data(), m.Length());
    ZQLobby::Log(">>> Sending lobby info. (Lobby Update: %d, ClientID: %d)", int32_t(room->updateNumber), clientIndex);
}

// The order of number, name, location and notes, and the 8 given with each string, must match what
// OnLobbyInfo reads, since nothing in the message marks the fields.
void ZQLobbyCallback::SendLobbyInfo(int32_t clientIndex)
{
    if (!room)
        return;
    Message m(LobbyInfo);
    m.w.WriteBits(room->updateNumber, 32);
    // Texts past the buffer's end are cut there; a member takes what came.
    m.w.WriteString(room->name.c_str(), 8);
    m.w.WriteString(room->location.c_str(), 8);
    m.w.WriteString(room->notes.c_str(), 8);
    SendOrdered(clientIndex, m.bytes.data(), m.Length());
    ZQLobby::Log(">>> Sending lobby details. (LobbyUpdate: %d, Name: %s, ClientID: %d)", int32_t(room->updateNumber),
                 room->name.c_str(), clientIndex);
}

// The zero word after the type is not read by the dispatcher, which answers with SendLobbyInfo
// from the code alone. An open room matters only for the log line.
void ZQLobbyCallback::RequestLobbyInfo()
{
    Message m(LobbyInfoRequest);
    m.w.WriteBits(0, 32);
    SendOrdered(serverLink, m.bytes.data(), m.Length());
    if (room)
        ZQLobby::Log(">>> Requesting lobby details.");
}

// ---------------------------------------------------------------- receiving

void ZQLobbyCallback::OnMessage(int32_t index, const uint8_t* data, int32_t length)
{
    // Anything shorter than 4 bytes cannot hold the 32-bit type word.
    if (!data || length < 4)
        return;
    ZQBitReader reader(data, length);
    uint32_t type = 0;
    // The type is consumed here, so the reader that reaches a handler stands at the message's
    // first field.
    reader.ReadBits(&type, 32);
    DispatchLobbyMessage(index, type, reader);
}

ZQLobbyPlayer* ZQLobbyCallback::PlayerOnConnection(int32_t clientIndex) const
{
    // kNoClient means no connection at all, so it must not be looked up as if it were one.
    if (!room || clientIndex == kNoClient)
        return nullptr;
    ZQLobbyPlayer* player = room->FindPlayerByClient(clientIndex);
    // A record that still names this connection but is not online counts as nobody, so AcceptsFrom
    // treats the sender as not logged in.
    return player && (player->status & ZQLobbyPlayer::kOnline) ? player : nullptr;
}

std::vector<bool> ZQLobbyCallback::ConnectionsWithPlayers(int32_t count) const
{
    // A negative count gives an empty vector; cast straight to size_t it would become an enormous
    // size.
    std::vector<bool> held(size_t(std::max(count, 0)), false);
    if (!room)
        return held;
    // A hosted room is asked once per connection, which costs by the number of connections and not
    // by the number of records in the room.
    if (room->serverMode) {
        for (int32_t i = 0; i < count; ++i)
            held[size_t(i)] = room->FindPlayerByClient(i) != nullptr;
        return held;
    }
    // Here the records are walked instead. The range test is needed because clientIndex may be a
    // marker such as kNoClient, 0x3FFFFFFF, far past the vector's end.
    for (const auto& p : room->players)
        if ((p->status & ZQLobbyPlayer::kOnline) && p->clientIndex >= 0 && p->clientIndex < count)
            held[size_t(p->clientIndex)] = true;
    return held;
}

// Judges only who is sending, before any field is read. On a host with a room open, Chat from
// connection 3 matches none of the codes open to newcomers, so it passes only if
// PlayerOnConnection(3) finds a player.
bool ZQLobbyCallback::AcceptsFrom(int32_t index, uint32_t code) const
{
    if (mode == kServer) {
        // Without a room there is nobody to log in: the host's match
        // messages are checked by the handlers against the players' own
        // connections.
        if (!room || index == kOwnClient)
            return true;
        // These codes must pass without a player, or a newcomer could never send the LoginRequest
        // that gives its connection one.
        if (code == LoginRequest || code == LobbyInfoRequest || IsPeerCode(code) || IsReadOnlyRequest(code))
            return true;
        return PlayerOnConnection(index) != nullptr;
    }
    return index == serverLink || IsPeerCode(code);
}

// The order matters: range, then sender, then budget, and only then HeardFrom, so that a refused
// message does not count as a sign that the player is there. Ping, Pong and the room-fact codes
// are handled in the switch; the rest go through the route table.
void ZQLobbyCallback::DispatchLobbyMessage(int32_t index, uint32_t type, ZQBitReader& reader)
{
    // The range is checked before the subtraction, which is unsigned and would wrap for a type
    // word below kBase.
    if (type < Type(kFirst) || type > Type(kLast))
        return;
    const uint32_t code = type - kBase;
    if (!AcceptsFrom(index, code)) {
        LogMessage("Lobby message 0x%02X from connection %d dropped: not allowed from that sender", code, index);
        return;
    }
    // A request over its budget is dropped without a log line here.
    if (!AdmitRequest(index, code))
        return;
    // Set before any handler runs, because CutShort names the message in its log from this field
    // and not from an argument.
    readingCode = code;
    HeardFrom(index, code);
    switch (code) {
    case LobbyMsg::Ping:
        // The null address tells OnPing that the ping came over a connection and not out of band.
        OnPing(index, nullptr, reader);
        return;
    case LobbyMsg::Pong:
        // The answer of a program whose player box is open: it is there.
        NewcomerAtWork(index);
        OnPong(index, nullptr, reader);
        return;
    case UpdateNumber:
        // The room test is needed because OnUpdateNumber reads room->updateNumber without
        // checking.
        if (mode == kClient && room)
            OnUpdateNumber(reader);
        return;
    case LobbyInfo:
        if (mode == kClient && room)
            OnLobbyInfo(reader);
        return;
    case LobbyInfoRequest:
        NewcomerAtWork(index);
        SendLobbyInfo(index);
        PostStatusLine("Sending lobby information ...");
        return;
    default:
        break;
    }
    const Route* route = FindRoute(code);
    if (!route)
        return;
    // The flag tests drop a message silently. LoginRequest carries 1 | 4 = 5, so it gets through
    // only in server mode with a room open.
    if ((route->accept & kServerOnly) && mode != kServer)
        return;
    if ((route->accept & kClientOnly) && mode != kClient)
        return;
    if ((route->accept & kNotServer) && mode == kServer)
        return;
    if ((route->accept & kNeedsRoom) && !room)
        return;
    // Placed after the flag tests, so a request that this side does not serve leaves the login
    // deadline alone.
    if (IsReadOnlyRequest(code))
        NewcomerAtWork(index);
    route->handle(*this, index, code, reader);
}

// Handlers call this after reading their fields and before acting on them. On true they must
// return at once, since some of the values read may not have come from the message.
bool ZQLobbyCallback::CutShort(const ZQBitReader& reader, int32_t index)
{
    if (reader.Ok())
        return false;
    ++refusals.cutShort;
    // Out-of-band messages have no connection (kNoClient).
    LogMessage("Lobby message 0x%02X from connection %d refused: it ends before its last field (%llu so far)",
               readingCode, index, static_cast<unsigned long long>(refusals.cutShort));
    return true;
}

// Call this before the description is read: it compares the bits still left with the size the game
// declares, and exactly enough passes. With a size of 200, 199 bits left marks the reader failed,
// so CutShort counts and logs it like other short messages. The base size of 0 adds no demand.
bool ZQLobbyCallback::GameInfoCutShort(ZQBitReader& reader, int32_t index)
{
    if (reader.GetBitsLeft() < GameDescriptionBits())
        reader.MarkFailed();
    return CutShort(reader, index);
}

void ZQLobbyCallback::OnUpdateNumber(ZQBitReader& reader)
{
    const uint32_t number = ZQLobbyWire::Read32(reader);
    if (CutShort(reader, serverLink))
        return;
    // Only a strictly higher number triggers a request. With 5 held here, 6 asks for the facts,
    // while 5 or 4 is taken as current.
    if (number > room->updateNumber) {
        RequestLobbyInfo();
        PostStatusLine("Requesting game room information ...");
        ZQLobby::Log("<<< Received lobby update number. Requesting new info. (Local: %d, Lobby: %d)",
                     int32_t(room->updateNumber), int32_t(number));
    } else {
        PostStatusLine("Received lobby update ...");
        ZQLobby::Log("<<< Received lobby update number. Lobby is current. (Local: %d, Lobby: %d)",
                     int32_t(room->updateNumber), int32_t(number));
    }
}

void ZQLobbyCallback::OnLobbyInfo(ZQBitReader& reader)
{
    RoomFacts facts;
    facts.number = ZQLobbyWire::Read32(reader);
    // Checked before the texts on purpose: only the number is required, and a check after them
    // would refuse a message whose last text was cut.
    if (CutShort(reader, serverLink))
        return;
    // A text cut at the message's end is what the host's buffer held; bits
    // after the notes (an older host's room id) are not read.
    reader.ReadString(&facts.name, 8);
    reader.ReadString(&facts.location, 8);
    reader.ReadString(&facts.notes, 8);
    // Facts of a room not yet known to be the chosen one wait for it.
    if (!roomConfirmed) {
        // Facts that arrive again before the room is confirmed replace the held ones, so only the
        // latest are taken.
        heldFacts = std::move(facts);
        return;
    }
    TakeRoomFacts(facts);
}

std::string ZQLobbyCallback::RoomAddressText() const
{
    return room ? room->address + ":" + std::to_string(room->port) : std::string();
}

// Ends the link for good after another room proved to be listening there. The notice reads
// room->name, so a room must be open.
void ZQLobbyCallback::RefuseOtherRoom()
{
    // The link is closed before serverLink is cleared, since its index is needed for the call.
    if (ZQ2::PacketProcessor* processor = Packets(); processor && serverLink != kNoClient)
        processor->Disconnect(serverLink, nullptr, ZQ2::ReasonLinkClosed);
    serverLink = kNoClient;
    roomConfirmed = false;
    roomCheck = kRoomCheckIdle;
    // The held facts came from the wrong room and must not be taken once the chosen one is
    // confirmed.
    heldFacts.reset();
    autoLogin = 0;
    // Another room answers every reconnect the same way.
    connectionState.SetState(kStopped, 0.0f, &StateExpired, this);
    PostStatusLine("Another game room answered. No login was sent.");
    ZQLobby::Log("*** The game room at %s is another room. No login sent.", RoomAddressText().c_str());
    // The flag is set without being tested, so this notice replaces a waiting one about no answer
    // and keeps NoteRoomNotReached from overwriting it later.
    roomNoticeGiven = true;
    roomNotice = "The game room " + room->name + " was not reached:\r\nanother game room answers at " +
                 RoomAddressText() + ".\r\nNo login was sent.\r\n\r\nWould you like to choose a game room from the list?";
}

void ZQLobbyCallback::NoteRoomNotReached()
{
    // The flag outlives the text: TakeRoomNotice empties roomNotice but leaves this set, so
    // repeated failed attempts do not raise the same notice again.
    if (roomNoticeGiven)
        return;
    roomNoticeGiven = true;
    roomNotice = "No game room answers at " + RoomAddressText() + ".\r\n" + room->name +
                 " may be closed, or its address may have changed.\r\n\r\nWould you like to choose a game room from "
                 "the list?";
}

// ---------------------------------------------------------------- records

std::unique_ptr<ZQLobby> ZQLobbyCallback::CreateLobby() { return std::make_unique<ZQLobby>(); }

std::unique_ptr<ZQLobbyPlayer> ZQLobbyCallback::CreatePlayer() { return std::make_unique<ZQLobbyPlayer>(); }

// The room's own record wins when extraPlayers holds the same id. Null means neither has it, and
// the caller does not own the record returned.
ZQLobbyPlayer* ZQLobbyCallback::FindPlayer(uint32_t playerId) const
{
    if (room)
        if (ZQLobbyPlayer* player = room->FindPlayer(playerId))
            return player;
    for (ZQLobbyPlayer* player : extraPlayers)
        if (player->id == playerId)
            return player;
    return nullptr;
}
