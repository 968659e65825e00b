/*
 * Runs the lobby protocol for both ends of a game room, the host and the joined member, on top of
 * a packet processor. Update is the frame step: it starts networking, moves the port search,
 * pings, logins and timed states along and pumps the processor, whose traffic arrives in OnMessage
 * or OnOutOfBandMessage. Connected messages pass a sender check, AdmitRequest and the route table
 * before a handler runs; most out-of-band answers are paid from a budget. A member connects, asks
 * for the room's details and logs in only after the room id in them matches the expected one.
 */
#include "lobby/ZQLobbyCallback.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "engine/core/ZQRandom.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyPlayer.h"
#include "lobby/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

namespace {

using namespace LobbyMsg;

// When a message of one code is taken.
enum Accept : uint8_t {
    // The flags combine by or, and DispatchLobbyMessage tests each on its own; kAlways is 0 and so
    // sets no condition. kClientOnly demands client mode, while kNotServer only rules out the
    // server.
    kAlways = 0,
    kServerOnly = 1,
    kClientOnly = 2,
    kNeedsRoom = 4,
    kNotServer = 8,
};

// The handler is a plain function pointer. The lambdas made by ROUTE capture nothing and so
// convert to it; whatever a handler needs has to come in through the four arguments.
struct Route {
    uint32_t code;
    uint8_t accept;
    void (*handle)(ZQLobbyCallback& lobby, int32_t index, uint32_t code, ZQBitReader& reader);
};

// The handler is the variadic part because its text may hold commas outside parentheses, as the
// three declarations in the GameInit entry do; a single named parameter would be split there. The
// casts to void keep unused arguments quiet.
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
        uint32_t opponentId = 0, hostId = 0, gameId = 0;
        if (r.ReadBits(&opponentId, 32) && r.ReadBits(&hostId, 32) && r.ReadBits(&gameId, 32))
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

// Null means that the code lies within the protocol's range but has no entry, and the dispatcher
// then drops the message. The search stops at the first match, so a second entry for the same code
// would never run.
const Route* FindRoute(uint32_t code)
{
    for (const Route& route : kRoutes)
        if (route.code == code)
            return &route;
    return nullptr;
}

// Codes a client takes from the room only: everything but pings.
bool IsPeerCode(uint32_t code) { return code == Ping || code == Pong; }

// Takes the bare code, which Type turns into the word on the wire; the receiving side gets the
// bare code back by subtracting kBase. The 72 bits fill nine bytes.
std::vector<uint8_t> PingBytes(uint32_t code, uint32_t playerId, uint32_t pingId)
{
    std::vector<uint8_t> bytes(9, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    w.WriteBits(Type(code), 32);
    w.WriteBits(playerId, 32);
    w.WriteBits(pingId, 8);
    return bytes;
}

sockaddr_in AddressOf(uint32_t address, uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    return to;
}

// A message built in a buffer of its family's size; what does not fit is
// left out.
struct Message {
    // The writer is built on the buffer's storage, so bytes has to be declared before w: members
    // are initialised in the order of declaration. For the same reason bytes must not be resized
    // while w is still in use.
    explicit Message(uint32_t code, int32_t size = 256) : bytes(size_t(size), 0), w(bytes.data(), size)
    {
        w.WriteBits(Type(code), 32);
    }
    int32_t Length() const { return w.GetBytesUsed(); }
    std::vector<uint8_t> bytes;
    ZQBitWriter w;
};

}  // namespace

ZQLobbyCallback::ZQLobbyCallback(ZQ2::PacketProcessor* processor) : packets(processor)
{
    if (const char* address = std::getenv("KOLVANE_BROADCAST_ADDRESS"); address && *address)
        broadcastAddress = address;
    // The three states start without a callback, so none of them can call back until ChangeLobby
    // arms the connection state.
    connectionState.SetState(kConnecting, 0.0f, nullptr, nullptr);
    gameState.SetState(5, 0.0f, nullptr, nullptr);
    chatState.SetState(100, 0.0f, nullptr, nullptr);
}

ZQLobbyCallback::~ZQLobbyCallback()
{
    // The workers use this object's lock and result list, so each must have ended before the
    // members go. Destroying a std::thread that was never joined would also end the whole program.
    for (auto& [playerId, thread] : pingThreads)
        thread.join();
    // A derived part is already destroyed here, so virtual calls made while closing the room reach
    // this class's own versions.
    if (room)
        CloseRoom();
}

void ZQLobbyCallback::Pump()
{
    if (ZQ2::PacketProcessor* processor = Packets())
        processor->Update(this);
}

void ZQLobbyCallback::PostStatusLine(const std::string& text)
{
    statusLines.push_back(text);
    while (statusLines.size() > kMaxStatusLines)
        statusLines.pop_front();
}

// ---------------------------------------------------------------- sending

bool ZQLobbyCallback::Send(int32_t clientIndex, int32_t channel, const uint8_t* data, int32_t length)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return false;
    if (clientIndex == kEveryClient) {
        // What a room tells everyone is for its members: a connection that
        // has not logged in hears none of it (and so asks nothing of it, as
        // the details of the players a list names).
        const bool membersOnly = mode == kServer && room;
        // True when at least one connection took the message. Send stands first in the expression
        // on purpose: with the flag in front, the short circuit would skip every connection after
        // the first success.
        bool any = false;
        for (int32_t i = 0; i < processor->GetConnectionCount(); ++i)
            if (processor->IsConnected(i) && (!membersOnly || PlayerOnConnection(i)))
                any = Send(i, channel, data, length) || any;
        return any;
    }
    if (!processor->IsConnected(clientIndex) || !HasSendRoom(clientIndex, length))
        return false;
    return processor->Send(clientIndex, channel, data, length, 0);
}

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
    // An entry holding kEveryClient would turn one subscriber's copy into a message to the whole
    // room, so it is passed over.
    for (const Subscriber& recipient : recipients)
        if (recipient.clientIndex != kEveryClient)
            Send(recipient.clientIndex, channel, data, length);
}

void ZQLobbyCallback::SendUpdateNumber(int32_t clientIndex)
{
    if (!room)
        return;
    // Only the number goes out here. The member compares it with its own in OnUpdateNumber and
    // asks for the full details when it is behind.
    Message m(UpdateNumber);
    m.w.WriteBits(room->updateNumber, 32);
    SendOrdered(clientIndex, m.bytes.data(), m.Length());
    ZQLobby::Log(">>> Sending lobby info. (Lobby Update: %d, ClientID: %d)", int32_t(room->updateNumber), clientIndex);
}

void ZQLobbyCallback::SendLobbyInfo(int32_t clientIndex)
{
    if (!room)
        return;
    Message m(LobbyInfo);
    m.w.WriteBits(room->updateNumber, 32);
    // The id ends the message (older members stop before it) and always
    // fits: a member logs in only once the room has named itself.
    ZQLobbyWire::WriteCut(m.w, room->name, 128 + 8 + 8);
    // The reserve shrinks as fewer fields remain: the name leaves 144 for two string lengths and
    // the id, the location 136 and the notes 128 for the id alone. A field added after these must
    // be added to each reserve before it.
    ZQLobbyWire::WriteCut(m.w, room->location, 128 + 8);
    ZQLobbyWire::WriteCut(m.w, room->notes, 128);
    m.w.WriteGuid(room->roomId);
    SendOrdered(clientIndex, m.bytes.data(), m.Length());
    ZQLobby::Log(">>> Sending lobby details. (LobbyUpdate: %d, Name: %s, ClientID: %d)", int32_t(room->updateNumber),
                 room->name.c_str(), clientIndex);
}

void ZQLobbyCallback::RequestLobbyInfo()
{
    Message m(LobbyInfoRequest);
    // The host's dispatcher does not read this word; it answers every such request with the full
    // details.
    m.w.WriteBits(0, 32);
    SendOrdered(serverLink, m.bytes.data(), m.Length());
    if (room)
        ZQLobby::Log(">>> Requesting lobby details.");
}

// ---------------------------------------------------------------- receiving

void ZQLobbyCallback::OnMessage(int32_t index, const uint8_t* data, int32_t length)
{
    if (!data || length < 4)
        return;
    ZQBitReader reader(data, length);
    uint32_t type = 0;
    reader.ReadBits(&type, 32);
    DispatchLobbyMessage(index, type, reader);
}

ZQLobbyPlayer* ZQLobbyCallback::PlayerOnConnection(int32_t clientIndex) const
{
    // Records of players who are offline carry kNoClient as their index, so looking it up would
    // return somebody who is not connected. The online flag is tested as well, since the index
    // alone does not prove a login.
    if (!room || clientIndex == kNoClient)
        return nullptr;
    ZQLobbyPlayer* player = room->FindPlayerByClient(clientIndex);
    return player && (player->status & ZQLobbyPlayer::kOnline) ? player : nullptr;
}

bool ZQLobbyCallback::AcceptsFrom(int32_t index, uint32_t code) const
{
    if (mode == kServer) {
        // Without a room there is nobody to log in: the host's match
        // messages are checked by the handlers against the players' own
        // connections.
        if (!room || index == kOwnClient)
            return true;
        // Before its login a connection may only log in, ask for the room's details and exchange
        // pings. Any other code needs an online player on that connection.
        if (code == LoginRequest || code == LobbyInfoRequest || IsPeerCode(code))
            return true;
        return PlayerOnConnection(index) != nullptr;
    }
    // With no link to a room, serverLink is kNoClient, so only pings and pongs from real
    // connections get through.
    return index == serverLink || IsPeerCode(code);
}

void ZQLobbyCallback::DispatchLobbyMessage(int32_t index, uint32_t type, ZQBitReader& reader)
{
    // The range test has to come before the subtraction: the numbers are unsigned, so a type below
    // the base would wrap round to a huge code.
    if (type < Type(kFirst) || type > Type(kLast))
        return;
    const uint32_t code = type - kBase;
    if (!AcceptsFrom(index, code)) {
        LogMessage("Lobby message 0x%02X from connection %d dropped: not allowed from that sender", code, index);
        return;
    }
    // This follows the sender check, so it sees only messages whose sender is allowed to send that
    // code.
    if (!AdmitRequest(index, code))
        return;
    switch (code) {
    case LobbyMsg::Ping:
        // A null address tells OnPing and OnPong that the message came over a connection, and the
        // index then says where the answer goes. OnOutOfBandMessage passes the reverse: kNoClient
        // and an address.
        OnPing(index, nullptr, reader);
        return;
    case LobbyMsg::Pong:
        OnPong(index, nullptr, reader);
        return;
    case UpdateNumber:
        if (mode == kClient && room)
            OnUpdateNumber(reader);
        return;
    case LobbyInfo:
        if (mode == kClient && room)
            OnLobbyInfo(reader);
        return;
    case LobbyInfoRequest:
        SendLobbyInfo(index);
        PostStatusLine("Sending lobby information ...");
        return;
    default:
        break;
    }
    const Route* route = FindRoute(code);
    if (!route)
        return;
    if ((route->accept & kServerOnly) && mode != kServer)
        return;
    if ((route->accept & kClientOnly) && mode != kClient)
        return;
    if ((route->accept & kNotServer) && mode == kServer)
        return;
    if ((route->accept & kNeedsRoom) && !room)
        return;
    route->handle(*this, index, code, reader);
}

void ZQLobbyCallback::OnUpdateNumber(ZQBitReader& reader)
{
    uint32_t number = 0;
    reader.ReadBits(&number, 32);
    // The room is used without a test because the dispatcher calls this only with one open. With 5
    // here and 7 from the lobby the details are requested; with equal numbers, or a lower one from
    // the lobby, the local copy counts as current.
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
    uint32_t number = 0;
    std::string name, location, notes;
    // Everything is read into locals first, and the room changes only after the id at the end has
    // been read and matches. A message that stops before the id is treated like one from another
    // room.
    reader.ReadBits(&number, 32);
    reader.ReadString(&name, 8);
    reader.ReadString(&location, 8);
    reader.ReadString(&notes, 8);
    ZQGuid id;
    if (!reader.ReadGuid(&id) || !(id == room->roomId)) {
        RefuseOtherRoom();
        return;
    }
    room->updateNumber = number;
    room->name = name;
    room->location = location;
    room->notes = notes;
    PostStatusLine("Receiving game room information ...");
    ZQLobby::Log("<<< Received lobby information. (Lobby Update: %d, Name: %s)", int32_t(number), name.c_str());
    // Details can arrive again whenever the room's number rises, but only the first ones after a
    // connection start a login. A login already waiting for the room is sent from its stored copy;
    // a link that is merely connected goes to AutoLogin.
    if (roomConfirmed)
        return;
    roomConfirmed = true;
    if (connectionState.GetState() == kAwaitingLogin)
        SendStoredLogin();
    else if (connectionState.GetState() == kConnected)
        AutoLogin();
}

std::string ZQLobbyCallback::RoomAddressText() const
{
    return room ? room->address + ":" + std::to_string(room->port) : std::string();
}

void ZQLobbyCallback::RefuseOtherRoom()
{
    // The link is closed and forgotten together, so nothing more is taken from it as the room's.
    // The stopped state set below ends the retries as well: OnStateTimeout acts only on
    // kConnecting and kAwaitingLogin.
    if (ZQ2::PacketProcessor* processor = Packets(); processor && serverLink != kNoClient)
        processor->Disconnect(serverLink, nullptr, ZQ2::ReasonLinkClosed);
    serverLink = kNoClient;
    roomConfirmed = false;
    autoLogin = 0;
    // Another room answers every reconnect the same way.
    connectionState.SetState(kStopped, 0.0f, &StateExpired, this);
    PostStatusLine("Another game room answered. No login was sent.");
    ZQLobby::Log("*** The game room at %s is another room. No login sent.", RoomAddressText().c_str());
    roomNoticeGiven = true;
    roomNotice = "The game room " + room->name + " was not reached:\r\nanother game room answers at " +
                 RoomAddressText() + ".\r\nNo login was sent.\r\n\r\nWould you like to choose a game room from the list?";
}

void ZQLobbyCallback::NoteRoomNotReached()
{
    // The flag is also set by RefuseOtherRoom and OnConnected and is cleared only by ChangeLobby.
    // A member who once reached the address is therefore not asked again while later reconnects
    // fail.
    if (roomNoticeGiven)
        return;
    roomNoticeGiven = true;
    roomNotice = "No game room answers at " + RoomAddressText() + ".\r\n" + room->name +
                 " may be closed, or its address may have changed.\r\n\r\nWould you like to choose a game room from "
                 "the list?";
}

namespace {

// Private, link-local and loopback IPv4 addresses (network order).
bool IsLocalNetworkAddress(uint32_t networkOrder)
{
    const uint32_t a = ntohl(networkOrder);
    // Shifting by 20 leaves the first octet and the upper half of the second. The value 172 << 4 |
    // 1 thus covers second octets 16 to 31: 20 is 0x14 and matches, 32 is 0x20 and does not.
    return (a >> 24) == 10 || (a >> 24) == 127 || (a >> 20) == (172u << 4 | 1) || (a >> 16) == (192u << 8 | 168) ||
           (a >> 16) == (169u << 8 | 254);
}

// A token bucket that refills when it is used, with no timer. It starts full; at 4 tokens a second
// and a burst of 8, an empty one holds 1 after 250 ms and is full after two seconds. The unsigned
// difference stays right when the clock wraps, and a refusal costs no tokens.
bool Take(float& tokens, uint32_t& stamp, bool& used, float perSecond, float burst, float cost = 1.0f)
{
    const uint32_t now = ZQ2::NetworkClock();
    if (!used) {
        used = true;
        tokens = burst;
        stamp = now;
    }
    tokens = std::min(burst, tokens + float(uint32_t(now - stamp)) * perSecond / 1000.0f);
    stamp = now;
    if (tokens < cost)
        return false;
    tokens -= cost;
    return true;
}

}  // namespace

bool ZQLobbyCallback::SendAnswer(const sockaddr_in& to, const uint8_t* data, int32_t length, float cost)
{
    // A flood from many addresses cannot grow the budgets without end: past
    // the cap a new address waits until old budgets are full again.
    if (answerBuckets.size() >= kMaxAnswerBuckets && !answerBuckets.count(to.sin_addr.s_addr)) {
        TrimLimits();
        if (answerBuckets.size() >= kMaxAnswerBuckets)
            return false;
    }
    Bucket& source = answerBuckets[to.sin_addr.s_addr];
    // The source's own budget comes first, so an address that has spent it takes nothing from the
    // budget all share. At 8 tokens and 4 a second, an answer costing 4 goes out twice at once and
    // then once a second. A source has paid even when the shared budget then refuses.
    if (!Take(source.tokens, source.stamp, source.used, 4.0f, 8.0f, cost) ||
        !Take(allAnswers.tokens, allAnswers.stamp, allAnswers.used, 200.0f, 200.0f, cost))
        return false;
    ZQ2::PacketProcessor* processor = Packets();
    return processor && processor->SendOutOfBand(to, data, length);
}

void ZQLobbyCallback::Broadcast(uint16_t port, const uint8_t* data, int32_t length)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // inet_pton returns 1 only for a well-formed IPv4 address; any other text falls back to the
    // limited broadcast address.
    if (inet_pton(AF_INET, broadcastAddress.c_str(), &to.sin_addr) != 1)
        to.sin_addr.s_addr = INADDR_BROADCAST;
    processor->SendOutOfBand(to, data, length);
}

void ZQLobbyCallback::OnOutOfBandMessage(const sockaddr_in& from, const uint8_t* data, int32_t length)
{
    if (!data || length < 4)
        return;
    ZQBitReader reader(data, length);
    uint32_t type = 0;
    reader.ReadBits(&type, 32);
    // The upper bound here is LocalPlayerFound and not kLast. Codes in the range without a case
    // below are dropped, so the messages of the route table are not handled without a connection.
    if (type < Type(kFirst) || type > Type(LocalPlayerFound))
        return;
    switch (type - kBase) {
    case LobbyMsg::Ping:
        OnPing(kNoClient, &from, reader);
        return;
    case LobbyMsg::Pong:
        OnPong(kNoClient, &from, reader);
        return;
    case LobbyMsg::FindLobby: {
        uint32_t word = 0;
        reader.ReadBits(&word, 32);
        // A program with another protocol version gets no answer, so this room does not show up in
        // its search.
        if (mode != kServer || !room || word != protocolVersion)
            return;
        uint32_t visible = 0, online = 0;
        ZQ2::PacketProcessor* processor = Packets();
        for (const auto& player : room->players) {
            // Each test adds 0 or 1. The host's own player has no connection to look up, so
            // kOwnClient counts as online directly; the others need an index that the processor
            // reports as connected.
            visible += (player->status & ZQLobbyPlayer::kDeleted) == 0;
            online += player->clientIndex == kOwnClient ||
                      (processor && player->clientIndex != kNoClient && processor->IsConnected(player->clientIndex));
        }
        Message m(LobbyFound, 512);
        m.w.WriteGuid(room->roomId);
        m.w.WriteString(room->name.c_str(), 8);
        m.w.WriteString(room->location.c_str(), 8);
        m.w.WriteString(room->notes.c_str(), 8);
        m.w.WriteBits(visible, 32);
        m.w.WriteBits(online, 32);
        m.w.WriteBits(protocolVersion, 32);
        // Many times the question's size, to a source nobody verified: a
        // second of the source's answers, so a forged search cannot make
        // this host a loud reflector.
        SendAnswer(from, m.bytes.data(), m.Length(), 4.0f);
        return;
    }
    case LobbyMsg::LobbyFound: {
        ZQGuid id;
        std::string name, location, notes;
        uint32_t visible = 0, online = 0, word = 0;
        reader.ReadGuid(&id);
        reader.ReadString(&name, 8);
        reader.ReadString(&location, 8);
        reader.ReadString(&notes, 8);
        reader.ReadBits(&visible, 32);
        reader.ReadBits(&online, 32);
        reader.ReadBits(&word, 32);
        if (word == protocolVersion)
            OnLobbyFound(from, id, name, location, notes, visible, online);
        return;
    }
    case SafePortCheck: {
        ZQGuid probe;
        uint32_t port = 0;
        // A broadcast can come back to the program that sent it. The own probe id marks that echo;
        // without the test this program would report its own port as taken.
        if (!reader.ReadGuid(&probe) || !reader.ReadBits(&port, 16) || probe == probeId)
            return;
        Message m(SafePortTaken, 64);
        m.w.WriteGuid(probeId);
        m.w.WriteBits(port, 16);
        SendAnswer(from, m.bytes.data(), m.Length());
        TRACE_LIMITED("Received Safe Port Check (%u)\n", port);
        return;
    }
    case SafePortTaken: {
        ZQGuid probe;
        uint32_t port = 0;
        if (GetSearchState() != kSearchRunning || !reader.ReadGuid(&probe) || !reader.ReadBits(&port, 16) ||
            probe == probeId)
            return;
        // The difference is signed so that a port below the first candidate turns negative and is
        // dropped. If clientPort were 5000, an answer about 5003 would mark candidate 3, which
        // StepPortSearch then no longer picks.
        const int32_t offset = int32_t(port) - int32_t(clientPort);
        if (offset >= 0 && offset < kPortCandidates) {
            candidateFree[offset] = 0;
            TRACE_LIMITED("Received Safe Port Response (%u, %d)\n", port, offset);
        }
        return;
    }
    case LobbyMsg::FindLocalPlayer: {
        ZQGuid id;
        uint32_t playerId = 0;
        if (!reader.ReadGuid(&id) || !reader.ReadBits(&playerId, 32))
            return;
        // The question reaches the programs listening on that port in the network, but only the
        // one in the same room whose own player is meant replies.
        if (!room || !(room->roomId == id) || !localPlayer || localPlayer->id != playerId)
            return;
        Message m(LocalPlayerFound, 64);
        m.w.WriteGuid(id);
        m.w.WriteBits(playerId, 32);
        SendAnswer(from, m.bytes.data(), m.Length());
        return;
    }
    case LocalPlayerFound: {
        ZQGuid id;
        uint32_t playerId = 0;
        if (!reader.ReadGuid(&id) || !reader.ReadBits(&playerId, 32) || !room || !(room->roomId == id))
            return;
        // Only the answer to our own question, soon, once, and from this
        // network: otherwise anyone could point our connections at itself.
        const auto asked = localPlayerQueries.find(playerId);
        if (asked == localPlayerQueries.end() || uint32_t(ZQ2::NetworkClock() - asked->second) > kLocalPlayerAnswerMs ||
            !IsLocalNetworkAddress(from.sin_addr.s_addr)) {
            LogMessage("Unasked local-player answer for player %u dropped", playerId);
            return;
        }
        localPlayerQueries.erase(asked);
        ZQLobbyPlayer* player = room->FindPlayer(playerId);
        if (!player)
            return;
        // Both values stay in network byte order, the form AddressOf passes on when MeasurePing
        // prefers this local address to the public one.
        player->localAddress = from.sin_addr.s_addr;
        player->localPort = from.sin_port;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        TRACE_LIMITED("Found Local Player (Name: %s, IP: %s, Port: %d)\n", player->name.c_str(), text,
                    int(ntohs(from.sin_port)));
        return;
    }
    default:
        return;
    }
}

void ZQLobbyCallback::OnPing(int32_t index, const sockaddr_in* from, ZQBitReader& reader)
{
    uint32_t playerId = 0, pingId = 0;
    reader.ReadBits(&playerId, 32);
    reader.ReadBits(&pingId, 8);
    const auto pong = PingBytes(Pong, playerId, pingId);
    // A pong to a bare address is paid from the answer budget and may be left out; one over a
    // connection goes through Send and its checks.
    if (from) {
        SendAnswer(*from, pong.data(), int32_t(pong.size()));
        return;
    }
    SendUnreliable(index, pong.data(), int32_t(pong.size()));
    if (room)
        ZQLobby::Log("Ping Received, Pong Sent (Client: %d, Player: %u, ID: %u)", index, playerId, pingId);
}

void ZQLobbyCallback::OnPong(int32_t index, const sockaddr_in* from, ZQBitReader& reader)
{
    uint32_t playerId = 0, pingId = 0;
    if (!reader.ReadBits(&playerId, 32) || !reader.ReadBits(&pingId, 8))
        return;
    ZQLobbyPlayer* player = FindPlayer(playerId);
    if (!player) {
        ZQLobby::Log("Unknown Pong Received (Client: %d, Player: %u, ID: %u)", index, playerId, pingId);
        return;
    }
    // A pong counts only from where its ping went: otherwise anyone could
    // set anyone's ping.
    const bool fromPlayer = from ? from->sin_addr.s_addr == player->address && from->sin_port == player->port
                                 : index == player->clientIndex;
    if (!fromPlayer) {
        LogMessage("Pong for player %u dropped: it did not come from where its ping went", playerId);
        return;
    }
    if (pingId != player->pingId) {
        ZQLobby::Log("Outdated Pong Received (Client: %d, Player: %u, ID: %u)", index, playerId, pingId);
        return;
    }
    // Half the round trip, in unsigned arithmetic so that a wrapping clock does no harm: sent at
    // 4294967290 and answered at 34 makes 40 ms, a ping of 20.
    const int32_t ping = int32_t(uint32_t(ZQ2::NetworkClock() - player->pingSentAt) / 2);
    // Only an out-of-band pong that changes the value marks the player list as changed; one over a
    // connection updates the ping silently.
    if (from && room && ping != player->ping)
        ++room->playerListChanges;
    player->ping = ping;
}

// ---------------------------------------------------------------- pings and queries

void ZQLobbyCallback::SendPing(ZQLobbyPlayer* player, bool outOfBand)
{
    if (!player)
        return;
    if (player->clientIndex == kOwnClient) {
        player->ping = 0;
        return;
    }
    ZQ2::PacketProcessor* processor = Packets();
    // A ping of -1 stands for unknown, as opposed to 0 for the program's own player. The test
    // comes before the id moves on, so an impossible ping leaves an earlier one valid.
    if (outOfBand && (player->address == 0 || player->port == 0)) {
        player->ping = -1;
        return;
    }
    // The id wraps from 255 to 0 to fit its eight bits. OnPong compares the id and measures from
    // the time, so a new ping makes the answer to the one before it outdated.
    player->pingId = uint8_t(player->pingId + 1);
    player->pingSentAt = ZQ2::NetworkClock();
    const auto ping = PingBytes(Ping, player->id, player->pingId);
    if (outOfBand) {
        if (processor)
            processor->SendOutOfBand(AddressOf(player->address, player->port), ping.data(), int32_t(ping.size()));
        ZQLobby::Log("Out of Band Ping Sent (Player: %u, ID: %u)", player->id, player->pingId);
    } else {
        SendUnreliable(player->clientIndex, ping.data(), int32_t(ping.size()));
        ZQLobby::Log("Ping Sent (Client: %d, Player: %u, ID: %u)", player->clientIndex, player->id, player->pingId);
    }
}

void ZQLobbyCallback::FindLocalPlayer(uint32_t playerId, uint16_t port)
{
    if (!room)
        return;
    // The time is noted before the question goes out, because an answer is taken only when it
    // finds this entry. Asking again renews the time allowed for the answer.
    localPlayerQueries[playerId] = ZQ2::NetworkClock();
    Message m(LobbyMsg::FindLocalPlayer, 64);
    m.w.WriteGuid(room->roomId);
    m.w.WriteBits(playerId, 32);
    Broadcast(port, m.bytes.data(), m.Length());
}

void ZQLobbyCallback::SendPortChecks(uint16_t port)
{
    Message m(SafePortCheck, 64);
    m.w.WriteGuid(probeId);
    m.w.WriteBits(port, 16);
    // An answer is the only sign that a port is taken, and silence counts as free. Repeating the
    // check makes it less likely that a lost datagram passes for a free port.
    for (int i = 0; i < 4; ++i)
        Broadcast(port, m.bytes.data(), m.Length());
}

void ZQLobbyCallback::StartSafePortSearch()
{
    // Every candidate starts as free, and SafePortTaken answers strike them out for the rest of
    // this search. The marks, the new probe id and the timers are set before the state turns to
    // running.
    std::fill(std::begin(candidateFree), std::end(candidateFree), uint8_t(1));
    CreateGuid(&probeId);
    searchCountdown = kFirstRoundMs;
    searchElapsed = 0.0f;
    searchState.store(kSearchRunning, std::memory_order_release);
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->AreConnectionsReady())
        return;
    clientPortOffset = uint16_t(clientPortOffset % kPortCandidates);
    // The checks begin at the current offset and wrap round, so each candidate is asked about
    // once. With five candidates and an offset of 3, the order would be 3, 4, 0, 1, 2.
    for (int32_t i = 0; i < kPortCandidates; ++i)
        SendPortChecks(uint16_t(clientPort + (clientPortOffset + i) % kPortCandidates));
}

void ZQLobbyCallback::StepPortSearch(float elapsedMs)
{
    if (GetSearchState() != kSearchRunning)
        return;
    ZQ2::PacketProcessor* processor = Packets();
    // Nobody can be asked without a manager: the port this program has is
    // taken as it is.
    if (!processor || !processor->AreConnectionsReady()) {
        searchState.store(kSearchFound, std::memory_order_release);
        return;
    }
    searchElapsed += elapsedMs;
    searchCountdown -= elapsedMs;
    if (searchCountdown > 0.0f)
        return;
    // The wait has run out and nobody has claimed the port in use, so it is kept and the search
    // ends without a restart.
    if (candidateFree[clientPortOffset % kPortCandidates]) {
        Trace("Found safe port (%d)\n", int(clientPort + clientPortOffset));
        searchState.store(kSearchFound, std::memory_order_release);
        return;
    }
    int32_t offset = -1;
    // Another move is tried only if its whole wait still fits the time budget. The draws are
    // random and may repeat, so their number is limited for the case that no candidate is free.
    if (searchElapsed + kMoveMs <= kSearchBudgetMs)
        for (int draw = 0; draw < 399 && offset < 0; ++draw)
            if (const int32_t d = int32_t(RandomInt(kPortCandidates)); candidateFree[d])
                offset = d;
    if (offset < 0) {
        // The port bound last stays.
        Trace("Unable to find safe port \n");
        searchState.store(kSearchFailed, std::memory_order_release);
        return;
    }
    // RestartClientPort binds clientPort plus this offset, so the offset has to be set first. The
    // check afterwards asks about the new port only, and the countdown leaves time for answers
    // before it is judged.
    clientPortOffset = uint16_t(offset);
    RestartClientPort();
    Trace("Attempting new port (%d)\n", int(clientPort + clientPortOffset));
    searchCountdown = kMoveMs;
    SendPortChecks(uint16_t(clientPort + clientPortOffset));
}

void ZQLobbyCallback::MeasurePing(ZQLobbyPlayer* player)
{
    if (!player)
        return;
    if (player->clientIndex == kOwnClient) {
        player->ping = 0;
        return;
    }
    if (player->address == 0) {
        player->ping = -1;
        return;
    }
    // The worker gets a copy of the address, never the player, and hands
    // its answer back by player id.
    const sockaddr_in to = player->localAddress != 0 ? AddressOf(player->localAddress, player->localPort)
                                                     : AddressOf(player->address, player->port);
    // ChangeLobby raises the generation, so the number taken along here shows later whether the
    // answer still belongs to the open room.
    const uint32_t playerId = player->id, generation = roomGeneration;
    {
        std::lock_guard<std::mutex> hold(pingLock);
        // At most one worker runs per player, up to a fixed number in all. The id is entered
        // before the thread starts, so a second call in the meantime finds it and returns.
        if (pingsRunning.size() >= kMaxPingThreads ||
            std::find(pingsRunning.begin(), pingsRunning.end(), playerId) != pingsRunning.end())
            return;
        pingsRunning.push_back(playerId);
    }
    pingThreads.emplace_back(playerId, [this, to, playerId, generation] {
        // The slow ping runs without the lock, which is taken only to hand over the answer. The
        // result is added and the id released under one lock, so a player whose id is free again
        // already has the result stored.
        const int32_t ping = ZQ2::PacketProcessor::Ping(to);
        std::lock_guard<std::mutex> hold(pingLock);
        pingResults.push_back({playerId, generation, ping});
        std::erase(pingsRunning, playerId);
    });
}

void ZQLobbyCallback::ApplyPingResults()
{
    std::vector<PingResult> results;
    {
        std::lock_guard<std::mutex> hold(pingLock);
        // The swap keeps the lock short and leaves the joins below outside it. Joining while
        // holding the lock would hang on a worker that still waits for it.
        results.swap(pingResults);
    }
    // A worker that handed back its answer has ended its work: join it.
    for (const PingResult& result : results)
        for (auto it = pingThreads.begin(); it != pingThreads.end(); ++it)
            if (it->first == result.playerId) {
                // A second worker for the same player may already be running, since the id is
                // released before the join. The search from the front takes the older thread, the
                // one this result came from.
                it->second.join();
                pingThreads.erase(it);
                break;
            }
    for (const PingResult& result : results) {
        // Player ids repeat between rooms, so a result from an earlier generation could land on a
        // stranger. A failed ping, -1, leaves the last known value in place.
        if (result.generation != roomGeneration || result.ping == -1 || !room)
            continue;
        if (ZQLobbyPlayer* player = room->FindPlayer(result.playerId)) {
            player->ping = result.ping;
            ++room->playerListChanges;
            ++room->gameListChanges;
        }
    }
}

// ---------------------------------------------------------------- records

std::unique_ptr<ZQLobby> ZQLobbyCallback::CreateLobby() { return std::make_unique<ZQLobby>(); }

std::unique_ptr<ZQLobbyPlayer> ZQLobbyCallback::CreatePlayer() { return std::make_unique<ZQLobbyPlayer>(); }

// The open room's record wins over an extra one with the same id. Null means that neither has the
// player, and callers must expect it.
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

// ---------------------------------------------------------------- life cycle

void ZQLobbyCallback::StateExpired(void* self, TimedState& state)
{
    // TimedState calls back through a plain function and a pointer, so every SetState that passes
    // StateExpired must pass this object with it; the cast relies on that.
    static_cast<ZQLobbyCallback*>(self)->OnStateTimeout(state);
}

void ZQLobbyCallback::SetLocalPlayer(ZQLobbyPlayer* player)
{
    localPlayer = player;
    localPlayerId = player ? player->id : 0;
}

void ZQLobbyCallback::CloseOpenRoom()
{
    if (room)
        CloseRoom();
}

void ZQLobbyCallback::AdoptLocalPlayer(std::unique_ptr<ZQLobbyPlayer> player)
{
    // The old record goes only after the switch has saved its mailbox.
    std::unique_ptr<ZQLobbyPlayer> old = std::move(ownedLocalPlayer);
    SetLocalPlayer(player.get());
    ownedLocalPlayer = std::move(player);
}

void ZQLobbyCallback::CloseRoom()
{
    ZQLobby::Log("*** Closing Lobby.\r\n");
    ZQ2::PacketProcessor* processor = Packets();
    if (processor && processor->IsConnected(serverLink))
        processor->Disconnect(serverLink, this, ZQ2::ReasonLinkClosed);
    // The room is saved and withdrawn while it is still whole, and the local player is released
    // before the room that may own its record. The pointer is cleared last, so the steps before it
    // can still use the room.
    room->Save();
    if (room->IsOwnRoom())
        UpdateMasterServer(false);
    SetLocalPlayer(nullptr);
    // Only a room this object owns is destroyed; one set from elsewhere is merely let go.
    if (ownedRoom.get() == room)
        ownedRoom.reset();
    room = nullptr;
}

void ZQLobbyCallback::ChangeLobby(const ZQGuid* roomId, const std::string& name, const std::string& address,
                                  int32_t port)
{
    // The same room again means only newer contact details: fields that are given replace the old
    // ones, empty ones and a port of 0 change nothing, and the connection and login stay as they
    // are.
    if (room && roomId && room->roomId == *roomId) {
        if (!address.empty())
            room->address = address;
        if (port != 0)
            room->port = port;
        if (!name.empty())
            room->name = name;
        return;
    }
    if (room)
        CloseRoom();
    // From here on ping answers still under way count as belonging to the old room. The lines
    // below drop the remaining pointers and logins of that room before the connections are closed
    // and freed.
    ++roomGeneration;
    SetLocalPlayer(nullptr);
    ownedLocalPlayer.reset();
    pendingLogins.clear();
    pendingPasswords.clear();
    sessionLogin = {};
    currentGame = nullptr;
    selectedPlayer = nullptr;
    if (ZQ2::PacketProcessor* processor = Packets()) {
        for (int32_t i = 0; i < processor->GetConnectionCount(); ++i)
            if (processor->GetState(i) != ZQ2::ConnFree)
                processor->Disconnect(i, nullptr, ZQ2::ReasonLinkClosed);
        processor->FreeConnections();
    }
    serverLink = kNoClient;
    roomConfirmed = false;
    roomNoticeGiven = false;
    roomNotice.clear();
    // Nothing is connected here. The first attempt comes from OnStateTimeout once this wait has
    // run out, by which time the room below has been loaded.
    connectionState.SetState(kConnecting, kFirstConnectMs, &StateExpired, this);
    gameState.SetState(5, 0.0f, nullptr, nullptr);
    chatState.SetState(100, 0.0f, nullptr, nullptr);
    // A null id means leaving without opening another room. The timer stays armed, but without a
    // room OnStateTimeout only waits again.
    if (!roomId)
        return;

    ownedRoom = CreateLobby();
    room = ownedRoom.get();
    room->serverMode = mode == kServer;
    room->playerRecordVersion = playerRecordVersion;
    if (!roomFolder.empty())
        room->SetFolder(roomFolder);
    if (!secretKeyPath.empty() || !installationKeyPath.empty())
        room->SetKeyFiles(secretKeyPath, installationKeyPath);
    // The folder, the key files and the id are all in place before Load. Its result decides what
    // follows: a damaged file is reported and the room opens with what is left, while an
    // unreadable one keeps a host's room closed.
    room->roomId = *roomId;
    room->name = name;
    room->address = address;
    room->port = port != 0 ? port : lobbyPort;
    const int32_t loaded = room->Load();
    if (loaded == ZQLobby::kDamaged) {
        ZQLobby::Log("Game Room File Corrupted. Player Data Lost.");
        ShowNotice("The Game Room File has been corrupted.\r\nSome player data has been lost.", 0, 1, 0);
    }
    // A host that cannot read its players must not serve (nor save) an
    // empty room in their place; a member's copy only stays unsaved.
    if (loaded == ZQLobby::kUnreadable && mode == kServer) {
        PostStatusLine("The Game Room File could not be read. The game room stays closed.");
        ShowNotice("The Game Room File could not be read.\r\nThe game room stays closed.", 0, 1, 0);
        ownedRoom.reset();
        room = nullptr;
        return;
    }
    if (mode == kClient)
        SetLocalPlayer(room->GetLastLocalPlayer());
    autoLogin = 1;
    ZQLobby::Log("*** Opening lobby.");
    // The due flag below makes a host's next Update call the master server at once, without
    // waiting for these 30 seconds.
    masterServerCountdown = 30000.0f;
    masterServerUpdateDue = 1;
}

void ZQLobbyCallback::OnConnected(int32_t index)
{
    if (mode == kServer) {
        // A new connection hears only the room's number; it belongs to no player until it logs in.
        SendUpdateNumber(index);
        PostStatusLine("Client connected ...");
        return;
    }
    if (index != serverLink)
        return;
    connectionState.SetState(kConnected, 0.0f, &StateExpired, this);
    PostStatusLine("Connected to lobby. Ready to login ...");
    if (ZQ2::PacketProcessor* processor = Packets()) {
        // The processor may have bound another port than the one asked for. If clientPort were
        // 5000 and 5002 was bound, the offset becomes 2, so later restarts and port searches begin
        // from the port really in use. A port below clientPort leaves the offset alone.
        const int32_t offset = int32_t(processor->GetBoundPort()) - int32_t(clientPort);
        if (offset >= 0 && offset <= 0xFFFF)
            clientPortOffset = uint16_t(offset);
    }
    // Whoever listens at the address may be another room: the login waits
    // until this one names itself (OnLobbyInfo).
    roomConfirmed = false;
    roomNoticeGiven = true;
    RequestLobbyInfo();
}

void ZQLobbyCallback::OnDisconnected(int32_t index, int32_t reason)
{
    if (mode == kServer) {
        // Logins of this connection are forgotten even when no room is open, so nothing left over
        // applies to whoever gets the index next.
        ForgetLogins(index);
        if (!room)
            return;
        bool any = false;
        // Every record carrying the index lets go of it, so a later
        // connection on the same index is nobody's until it logs in.
        for (const auto& owned : room->players) {
            ZQLobbyPlayer* player = owned.get();
            if (player->clientIndex != index)
                continue;
            any = true;
            if ((player->status & ZQLobbyPlayer::kInGame) && player->hostedGame)
                EndGame(player->id, player->hostedGame->gameId, 2);
            else if ((player->status & ZQLobbyPlayer::kHosting) && player->hostedGame &&
                     player->hostedGame->state == 0) {
                // The id is copied and the pointer cleared first, because the game may be gone
                // once RemoveGame returns.
                const int32_t gameId = player->hostedGame->gameId;
                player->hostedGame = nullptr;
                room->RemoveGame(gameId);
            }
            if (const int32_t chatRoomId = room->FindChatRoomOfPlayer(player->id); chatRoomId > 0)
                HostLeave(player, chatRoomId);
            player->localAddress = 0;
            player->localPort = 0;
            // While the player still has a hosted game, only the online flag goes and the hosting
            // and in-game flags stay with that game. Without one, the chat, hosting and game flags
            // are cleared as well.
            const uint16_t cleared = player->hostedGame ? ZQLobbyPlayer::kOnline
                                                        : uint16_t(ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting |
                                                                   ZQLobbyPlayer::kInGame | ZQLobbyPlayer::kInChatRoom);
            player->status = uint16_t(player->status & ~cleared);
            player->clientIndex = kNoClient;
            player->ping = -1;
            PostStatusLine("Disconnecting player " + player->name);
            ZQLobby::Log("*** Disconnecting player (ClientID: %d, PlayerID: %u, Error: %d)", index, player->id, reason);
        }
        // Nobody had logged in on this connection, so the player, game and chat lists are
        // unchanged and their counters stay as they are.
        if (!any) {
            PostStatusLine("Disconnecting unknown player ...");
            ZQLobby::Log("*** Disconnecting unknown client (ClientID: %d, Error: %d)", index, reason);
            return;
        }
        ++room->playerListChanges;
        ++room->gameListChanges;
        ++room->chatRoomListChanges;
        return;
    }
    if (index != serverLink)
        return;
    if (reason == ZQ2::ReasonRequestTimedOut) {
        PostStatusLine("Connection to game room timed out. Reconnecting ...");
        ZQLobby::Log("*** Connection to server timed out");
    } else {
        PostStatusLine("Connection to game room lost. Reconnecting ...");
        ZQLobby::Log("*** Connection to server lost (Error: %d)", reason);
    }
    // The index is free again: a later peer connection on it is no room.
    serverLink = kNoClient;
    roomConfirmed = false;
    // The member's own record goes offline and its current game is taken out of the local copy,
    // since both depended on the lost link. The room itself stays open for the reconnect.
    if (localPlayer) {
        if (currentGame && room) {
            const int32_t gameId = currentGame->gameId;
            currentGame = nullptr;
            room->RemoveGame(gameId);
        }
        currentGame = nullptr;
        if (chatState.GetState() == 104)
            chatState.SetState(100, 0.0f, nullptr, nullptr);
        localPlayer->status = uint16_t(localPlayer->status & ~(ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting |
                                                                ZQLobbyPlayer::kInGame | ZQLobbyPlayer::kInChatRoom));
        if (room)
            ++room->playerListChanges;
    }
    if (connectionState.GetState() == kConnecting)
        connectionState.Restart(kReconnectWaitMs);
    else
        connectionState.SetState(kConnecting, kReconnectWaitMs, &StateExpired, this);
}

void ZQLobbyCallback::OnTimeoutWarning(int32_t index)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->IsConnected(index))
        return;
    // For a known player the pong also refreshes the ping value. Otherwise the ping names player
    // 0, whose pong is of use only as traffic on a connection about to time out.
    if (ZQLobbyPlayer* player = room ? room->FindPlayerByClient(index) : nullptr) {
        SendPing(player, false);
        return;
    }
    const auto ping = PingBytes(Ping, 0, 0);
    SendReliable(index, ping.data(), int32_t(ping.size()));
    TRACE_LIMITED("ConnectionTimeoutWarning. Pinging Client: %d, IP: %s, Port: %d\n", index,
                processor->GetAddressText(index).c_str(), int(ntohs(processor->GetPort(index))));
}

void ZQLobbyCallback::RestartClientPort()
{
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return;
    // The connections are freed before the new port is bound, and accepting is turned off again
    // after every Start.
    processor->FreeConnections();
    processor->Start(uint16_t(clientPort + clientPortOffset), kClientConnections, 20);
    processor->acceptsConnections = false;
}

void ZQLobbyCallback::OnStateTimeout(TimedState& state)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (&state == &connectionState && state.GetState() == kConnecting) {
        // A host has no room to connect to, so its state goes straight to connected.
        if (mode == kServer) {
            state.SetState(kConnected, 0.0f, &StateExpired, this);
            return;
        }
        if (!room || !processor) {
            state.SetState(kConnecting, kReconnectWaitMs, &StateExpired, this);
            return;
        }
        if (!processor->IsConnected(serverLink)) {
            // The first attempt uses the port already bound. Each later one gives the notice,
            // moves the offset up by one, or back to 0 after kMaxPortOffset, and binds again
            // before connecting.
            const bool first = state.GetExpiryCount() <= 1;
            if (!first) {
                NoteRoomNotReached();
                clientPortOffset = uint16_t(clientPortOffset + 1 > kMaxPortOffset ? 0 : clientPortOffset + 1);
                RestartClientPort();
            }
            serverLink = processor->ConnectToHost(room->address.c_str(), uint16_t(room->port));
            PostStatusLine(first ? "Connecting to game room ..." : "Trying new port. Connecting to game room ...");
        }
        // The state stays at connecting until OnConnected changes it, so this wait also limits how
        // long one attempt may take before the next port is tried.
        state.Restart(kReconnectWaitMs);
        return;
    }
    if (&state == &connectionState && state.GetState() == kAwaitingLogin)
        OnLoginTimeout(state);
}

void ZQLobbyCallback::Update(float elapsedMs)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (processor && !processor->AreConnectionsReady()) {
        processor->StartNetworking();
        processor->SetTimeouts(30000, 2000, 15000, 20000);
        // Programs of another protocol never get past the handshake.
        processor->SetHandshakeMask(protocolVersion);
        if (mode == kServer) {
            // A host listens only once a room is open; until then this block runs again on later
            // frames. At least one connection is asked for, even if the room's limit is 0 or less.
            if (room && processor->Start(lobbyPort, std::max(room->maxPlayers, 1), 20)) {
                processor->acceptsConnections = true;
                room->updateNumber = 1;
                // Another program may hold the lobby port, and the start
                // then binds one of the next: the room is where it listens.
                room->port = processor->GetBoundPort();
                PostStatusLine("Waiting for clients ...");
            }
        } else {
            processor->Start(uint16_t(clientPort + clientPortOffset), kClientConnections, 20);
            processor->acceptsConnections = false;
        }
    }
    if (mode == kServer) {
        // A countdown that starts at or below zero sends the list on the first frame and then
        // every 15 seconds. The send goes to everyone, which Send narrows to logged-in members.
        if (playerListCountdown <= 0.0f) {
            SendPlayerUpdateList(kEveryClient, true);
            playerListCountdown = 15000.0f;
        }
        playerListCountdown -= elapsedMs;
        // The host reports to the master server when the flag asks for it or the countdown has run
        // below zero, after which the next report is a minute away.
        if (masterServerCountdown < 0.0f || masterServerUpdateDue) {
            UpdateMasterServer(true);
            masterServerCountdown = 60000.0f;
            masterServerUpdateDue = 0;
        } else {
            masterServerCountdown -= elapsedMs;
        }
    }
    StepPortSearch(elapsedMs);
    ApplyPingResults();
    FinishLogins();
    limitsTrimCountdown -= elapsedMs;
    // Old budgets and limits are trimmed once a second; SendAnswer also trims at once when its
    // table is full.
    if (limitsTrimCountdown <= 0.0f) {
        TrimLimits();
        limitsTrimCountdown = 1000.0f;
    }
    GuardConnections(elapsedMs);
    connectionState.Tick(elapsedMs);
    gameState.Tick(elapsedMs);
    // Messages are taken in after the timers have moved and before the save below, so a change
    // they make to the room can still be written in this frame.
    Pump();
    // A save replaces the whole file on disk: whatever the frame changed is
    // written once, and while changes keep coming (a crowd logging in) they
    // share one write every two seconds. Closing the room saves what is left.
    roomSaveCountdown = std::max(0.0f, roomSaveCountdown - elapsedMs);
    // After a quiet spell the countdown rests at 0, so the first change is written in the same
    // frame and only those that follow wait for the interval.
    if (room && room->saveDue && roomSaveCountdown <= 0.0f) {
        room->SaveIfDue();
        roomSaveCountdown = kRoomSaveIntervalMs;
    }
}
