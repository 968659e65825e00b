// Messages outside a connection (the room's answers on the local network,
// pings and pongs), the safe-port search and the measured pings.
#include "lobby/service/ZQLobbyCallback.h"

#include <arpa/inet.h>

#include <algorithm>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQTrace.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallbackInternal.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetTypes.h"
#include "net/ZQ2NetworkClock.h"

using namespace LobbyMsg;
using namespace LobbyCallbackInternal;

namespace LobbyCallbackInternal {

std::vector<uint8_t> PingBytes(uint32_t code, uint32_t playerId, uint32_t pingId)
{
    std::vector<uint8_t> bytes(9, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    w.WriteBits(Type(code), 32);
    w.WriteBits(playerId, 32);
    w.WriteBits(pingId, 8);
    return bytes;
}

}  // namespace LobbyCallbackInternal

namespace {

sockaddr_in AddressOf(uint32_t address, uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    return to;
}

// Private, link-local and loopback IPv4 addresses (network order).
bool IsLocalNetworkAddress(uint32_t networkOrder)
{
    const uint32_t a = ntohl(networkOrder);
    return (a >> 24) == 10 || (a >> 24) == 127 || (a >> 20) == (172u << 4 | 1) || (a >> 16) == (192u << 8 | 168) ||
           (a >> 16) == (169u << 8 | 254);
}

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

bool ZQLobbyCallback::TakeAnswerBudget(const sockaddr_in& to, float cost)
{
    // The total first: a flood from many addresses is refused before any
    // of its sources costs a record.
    Bucket probe = allAnswers;
    if (!Take(probe.tokens, probe.stamp, probe.used, kAnswersPerSecond, kAnswersPerSecond, cost)) {
        allAnswers = probe;
        ++answersRefused;
        return false;
    }
    // Past the cap a new address waits until the once-a-second trim has
    // let full budgets go.
    auto source = answerBuckets.find(to.sin_addr.s_addr);
    if (source == answerBuckets.end()) {
        if (answerBuckets.size() >= kMaxAnswerBuckets) {
            ++answersRefused;
            return false;
        }
        source = answerBuckets.emplace(to.sin_addr.s_addr, Bucket{}).first;
    }
    Bucket& mine = source->second;
    if (!Take(mine.tokens, mine.stamp, mine.used, 4.0f, 8.0f, cost)) {
        ++answersRefused;
        return false;
    }
    allAnswers = probe;
    return true;
}

void ZQLobbyCallback::OpenLinkSearches(int32_t index)
{
    const ZQ2::PacketProcessor* processor = Packets();
    if (!processor || index < 0 || index >= processor->GetConnectionCount())
        return;
    if (size_t(index) >= linkSearches.size())
        linkSearches.resize(size_t(processor->GetConnectionCount()));
    // The index's earlier link, gone by now, lets go of its address: the
    // lookup holds at most one address a connection.
    LinkSearches& link = linkSearches[size_t(index)];
    if (link.open)
        if (auto held = linkByAddress.find(link.key); held != linkByAddress.end() && held->second == index)
            linkByAddress.erase(held);
    link = {ZQ2::AddressKey(processor->GetAddress(index), processor->GetPort(index)), processor->GetGeneration(index),
            true, {}};
    linkByAddress[link.key] = index;
}

bool ZQLobbyCallback::FromOpenLink(const sockaddr_in& from, bool* taken)
{
    const auto held = linkByAddress.find(ZQ2::AddressKey(from));
    if (held == linkByAddress.end())
        return false;
    const int32_t index = held->second;
    const ZQ2::PacketProcessor* processor = Packets();
    if (size_t(index) >= linkSearches.size())
        return false;
    LinkSearches& link = linkSearches[size_t(index)];
    // A link that closed, or an index that a later connection took, is no
    // longer that address's.
    if (!processor || !processor->IsConnected(index) || processor->GetGeneration(index) != link.generation ||
        ZQ2::AddressKey(processor->GetAddress(index), processor->GetPort(index)) != held->first) {
        link.open = false;
        linkByAddress.erase(held);
        return false;
    }
    *taken = Take(link.budget.tokens, link.budget.stamp, link.budget.used, kLinkSearchesPerSecond,
                  kLinkSearchBurst);
    answersRefused += *taken ? 0 : 1;
    return true;
}

bool ZQLobbyCallback::SendAnswer(const sockaddr_in& to, const uint8_t* data, int32_t length, float cost)
{
    if (!TakeAnswerBudget(to, cost))
        return false;
    ZQ2::PacketProcessor* processor = Packets();
    return processor && processor->SendOutOfBand(to, data, length);
}

const ZQLobbyCallback::RoomCounts& ZQLobbyCallback::CountRoom()
{
    // A walk of the room at most once a second, and only once its list has
    // changed: a search costs the same in a room of any size.
    const uint32_t now = ZQ2::NetworkClock();
    if (roomCounts.taken && roomCounts.generation == roomGeneration &&
        (roomCounts.listChanges == room->playerListChanges || uint32_t(now - roomCounts.takenAt) < kRoomCountMs))
        return roomCounts;
    ZQ2::PacketProcessor* processor = Packets();
    roomCounts = {0, 0, room->playerListChanges, now, roomGeneration, true};
    for (const auto& player : room->players) {
        roomCounts.visible += (player->status & ZQLobbyPlayer::kDeleted) == 0;
        roomCounts.online += player->clientIndex == kOwnClient ||
                             (processor && player->clientIndex != kNoClient && processor->IsConnected(player->clientIndex));
    }
    return roomCounts;
}

void ZQLobbyCallback::Broadcast(uint16_t port, const uint8_t* data, int32_t length)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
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
    if (type < Type(kFirst) || type > Type(LocalPlayerFound))
        return;
    readingCode = type - kBase;
    switch (type - kBase) {
    case LobbyMsg::Ping:
        OnPing(kNoClient, &from, reader);
        return;
    case LobbyMsg::Pong:
        OnPong(kNoClient, &from, reader);
        return;
    case LobbyMsg::FindLobby: {
        const uint32_t word = ZQLobbyWire::Read32(reader);
        // Many times the question's size, to a source nobody verified: a
        // second of the source's answers, so a forged search cannot make
        // this host a loud reflector. The budget is asked before anything
        // is counted or written.
        constexpr float kSearchCost = 4.0f;
        if (CutShort(reader, kNoClient) || mode != kServer || !room || word != protocolVersion)
            return;
        bool taken = false;
        if (!FromOpenLink(from, &taken))
            taken = TakeAnswerBudget(from, kSearchCost);
        if (!taken)
            return;
        const RoomCounts& counts = CountRoom();
        Message m(LobbyFound, 512);
        m.w.WriteGuid(room->roomId);
        m.w.WriteString(room->name.c_str(), 8);
        m.w.WriteString(room->location.c_str(), 8);
        m.w.WriteString(room->notes.c_str(), 8);
        m.w.WriteBits(counts.visible, 32);
        m.w.WriteBits(counts.online, 32);
        m.w.WriteBits(protocolVersion, 32);
        if (ZQ2::PacketProcessor* processor = Packets())
            processor->SendOutOfBand(from, m.bytes.data(), m.Length());
        return;
    }
    case LobbyMsg::LobbyFound: {
        const ZQGuid id = ZQLobbyWire::ReadGuid(reader);
        const std::string name = ZQLobbyWire::ReadText(reader);
        const std::string location = ZQLobbyWire::ReadText(reader);
        const std::string notes = ZQLobbyWire::ReadText(reader);
        const uint32_t visible = ZQLobbyWire::Read32(reader);
        const uint32_t online = ZQLobbyWire::Read32(reader);
        const uint32_t word = ZQLobbyWire::Read32(reader);
        if (CutShort(reader, kNoClient) || word != protocolVersion)
            return;
        OnRoomCheckAnswer(from, id);
        OnLobbyFound(from, id, name, location, notes, visible, online);
        return;
    }
    case SafePortCheck: {
        ZQGuid probe;
        uint32_t port = 0;
        reader.ReadGuid(&probe);
        reader.ReadBits(&port, 16);
        if (CutShort(reader, kNoClient) || probe == probeId)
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
        reader.ReadGuid(&probe);
        reader.ReadBits(&port, 16);
        if (CutShort(reader, kNoClient) || GetSearchState() != kSearchRunning || probe == probeId)
            return;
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
        reader.ReadGuid(&id);
        reader.ReadBits(&playerId, 32);
        if (CutShort(reader, kNoClient) || !room || !(room->roomId == id) || !localPlayer || localPlayer->id != playerId)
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
        reader.ReadGuid(&id);
        reader.ReadBits(&playerId, 32);
        if (CutShort(reader, kNoClient))
            return;
        if (!room || !(room->roomId == id)) {
            ++refusals.lanAnswersRefused;
            return;
        }
        OnLocalPlayerFound(from, playerId);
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
    if (CutShort(reader, index))
        return;
    const auto pong = PingBytes(Pong, playerId, pingId);
    if (from) {
        SendAnswer(*from, pong.data(), int32_t(pong.size()));
        return;
    }
    // Pings come every few seconds from every member: the room log keeps
    // none of them, nor of their answers.
    SendUnreliable(index, pong.data(), int32_t(pong.size()));
}

void ZQLobbyCallback::OnPong(int32_t index, const sockaddr_in* from, ZQBitReader& reader)
{
    uint32_t playerId = 0, pingId = 0;
    reader.ReadBits(&playerId, 32);
    reader.ReadBits(&pingId, 8);
    if (CutShort(reader, index))
        return;
    ZQLobbyPlayer* player = FindPlayer(playerId);
    if (!player)
        return;
    // A pong counts only from where its ping went: otherwise anyone could
    // set anyone's ping.
    const bool fromPlayer = from ? from->sin_addr.s_addr == player->address && from->sin_port == player->port
                                 : index == player->clientIndex;
    if (!fromPlayer) {
        LogMessage("Pong for player %u dropped: it did not come from where its ping went", playerId);
        return;
    }
    if (pingId != player->pingId)
        return;
    const int32_t ping = int32_t(uint32_t(ZQ2::NetworkClock() - player->pingSentAt) / 2);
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
    if (outOfBand && (player->address == 0 || player->port == 0)) {
        player->ping = -1;
        return;
    }
    player->pingId = uint8_t(player->pingId + 1);
    player->pingSentAt = ZQ2::NetworkClock();
    const auto ping = PingBytes(Ping, player->id, player->pingId);
    if (outOfBand) {
        if (processor)
            processor->SendOutOfBand(AddressOf(player->address, player->port), ping.data(), int32_t(ping.size()));
    } else {
        SendUnreliable(player->clientIndex, ping.data(), int32_t(ping.size()));
    }
}

void ZQLobbyCallback::OnLocalPlayerFound(const sockaddr_in& from, uint32_t playerId)
{
    // Only the answer to our own question, soon, from this network and from
    // the port the question went to: otherwise anyone could point our
    // connections at itself.
    const auto asked = localPlayerQueries.find(playerId);
    const auto answer = lanAnswers.find(playerId);
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (asked == localPlayerQueries.end() || answer == lanAnswers.end() || !player ||
        !IsLocalNetworkAddress(from.sin_addr.s_addr) || from.sin_port != answer->second.askedPort ||
        answer->second.contested) {
        ++refusals.lanAnswersRefused;
        return;
    }
    LanAnswer& lan = answer->second;
    // A second source contests the first even when it answers late: an
    // impostor that answered first must not stand because the player's own
    // program was slow.
    const bool late = uint32_t(ZQ2::NetworkClock() - asked->second) > kLocalPlayerAnswerMs;
    if (lan.heard && (lan.heardAddress != from.sin_addr.s_addr || lan.heardPort != from.sin_port)) {
        // Two programs claim the player: we cannot tell which is his, so
        // neither address counts.
        ++refusals.lanAnswersRefused;
        lan.contested = true;
        if (player->localAddress == lan.heardAddress) {
            player->localAddress = 0;
            player->localPort = lan.askedPort;
        }
        LogMessage("Local-player answers for player %u from two sources: neither taken", playerId);
        return;
    }
    if (late) {
        ++refusals.lanAnswersRefused;
        return;
    }
    // The same program again is news only to a new question.
    if (lan.answered)
        return;
    lan.answered = true;
    if (!lan.heard) {
        lan.heard = true;
        lan.heardAddress = from.sin_addr.s_addr;
        lan.heardPort = from.sin_port;
        lan.heardAt = ZQ2::NetworkClock();
    }
    player->localAddress = from.sin_addr.s_addr;
    player->localPort = from.sin_port;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    TRACE_LIMITED("Found Local Player (Name: %s, IP: %s, Port: %d)\n", player->name.c_str(), text,
                  int(ntohs(from.sin_port)));
}

bool ZQLobbyCallback::IsTrustedLanAddress(uint32_t playerId, uint32_t address, uint16_t port) const
{
    const auto answer = lanAnswers.find(playerId);
    if (answer == lanAnswers.end() || address == 0)
        return false;
    const LanAnswer& lan = answer->second;
    return !lan.contested && lan.heard && lan.heardAddress == address && lan.heardPort == port &&
           uint32_t(ZQ2::NetworkClock() - lan.heardAt) >= kLanAnswerSettleMs;
}

void ZQLobbyCallback::FindLocalPlayer(uint32_t playerId, uint16_t port)
{
    if (!room)
        return;
    localPlayerQueries[playerId] = ZQ2::NetworkClock();
    if (!lanAnswers.contains(playerId) && lanAnswers.size() >= kMaxLanAnswers)
        lanAnswers.erase(lanAnswers.begin());
    LanAnswer& lan = lanAnswers[playerId];
    // What an earlier question heard stays the player's while this one
    // runs: his program answers again from there, and any other source
    // contradicts it. After a contradiction, or at another port, the player
    // is asked afresh.
    if (lan.contested || lan.askedPort != htons(port))
        lan = LanAnswer{};
    lan.askedPort = htons(port);
    lan.answered = false;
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
    for (int i = 0; i < 4; ++i)
        Broadcast(port, m.bytes.data(), m.Length());
}

void ZQLobbyCallback::StartSafePortSearch()
{
    std::fill(std::begin(candidateFree), std::end(candidateFree), uint8_t(1));
    CreateGuid(&probeId);
    searchCountdown = kFirstRoundMs;
    searchElapsed = 0.0f;
    searchState.store(kSearchRunning, std::memory_order_release);
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->AreConnectionsReady())
        return;
    clientPortOffset = uint16_t(clientPortOffset % kPortCandidates);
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
    // A hosted room listens on the manager's one socket: moving to another
    // client port would close the room under its members.
    if (mode == kServer) {
        Trace("Hosting a room: the port stays (%d)\n", int(processor->GetBoundPort()));
        searchState.store(kSearchFound, std::memory_order_release);
        return;
    }
    if (candidateFree[clientPortOffset % kPortCandidates]) {
        Trace("Found safe port (%d)\n", int(clientPort + clientPortOffset));
        searchState.store(kSearchFound, std::memory_order_release);
        return;
    }
    int32_t offset = -1;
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
    const uint32_t playerId = player->id, generation = roomGeneration;
    {
        std::lock_guard<std::mutex> hold(pingLock);
        if (pingsRunning.size() >= kMaxPingThreads ||
            std::find(pingsRunning.begin(), pingsRunning.end(), playerId) != pingsRunning.end())
            return;
        pingsRunning.push_back(playerId);
    }
    pingThreads.emplace_back(playerId, [this, to, playerId, generation] {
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
        results.swap(pingResults);
    }
    // A worker that handed back its answer has ended its work: join it.
    for (const PingResult& result : results)
        for (auto it = pingThreads.begin(); it != pingThreads.end(); ++it)
            if (it->first == result.playerId) {
                it->second.join();
                pingThreads.erase(it);
                break;
            }
    for (const PingResult& result : results) {
        if (result.generation != roomGeneration || result.ping == -1 || !room)
            continue;
        if (ZQLobbyPlayer* player = room->FindPlayer(result.playerId)) {
            player->ping = result.ping;
            ++room->playerListChanges;
            ++room->gameListChanges;
        }
    }
}
