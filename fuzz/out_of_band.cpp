// Hostile out-of-band datagrams into a room host's receive path: from three
// members' open links, from the first member's address on another port, and
// from four strangers (the first at a member's address), read by the pump
// from its link and handled by the room's out-of-band handling.
//
// The input is a list of records: a control byte (bits 0-2 the sender, bit 3
// a pump after it, bits 4-7 the clock's move before that pump in 64 ms
// steps), a length byte (bits 0-6 the payload's length; bit 7 puts a room
// search of the room's own protocol word ahead of it), a repeat byte (the
// datagram goes 1 + 16 x that many times, a flood past the queue's bound)
// and the payload; a repeat of 255 without a payload from a link closes
// that link instead. Each input starts with fresh links. What must hold:
// - every open link's searches taken at once are answered as long as its
//   own budget lasts (five at first, one a second after), never past it;
// - answers to strangers keep within the per-address and total budgets;
// - the queue's counts add up, it never holds more than its bound, and no
//   pump takes more than a link's share at once.
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "FuzzCheck.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "lobby/service/LobbyMsg.h"
#include "net/ZQ2NetTypes.h"
#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQ2Wire.h"

namespace {

constexpr int kLinks = 3;
constexpr size_t kMostDatagrams = 20000;
// The room's own budgets, as its handling keeps them.
constexpr double kLinkBurst = 5, kLinkPerSecond = 1;
constexpr double kAddressBurst = 8, kAddressPerSecond = 4;
constexpr double kAllBurst = 200, kAllPerSecond = 200;

sockaddr_in Address(uint32_t host, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}

// Senders 0-2 the links, 3 the first link's address on another port, 4-7
// strangers, the first of them at the first link's address.
sockaddr_in Sender(int which)
{
    if (which < kLinks)
        return Address(0x7F000002u + uint32_t(which), 40000);
    if (which == kLinks)
        return Address(0x7F000002u, 40001);
    return Address(which == 4 ? 0x7F000002u : 0x0A000000u + uint32_t(which), 50000);
}

// The host's datagrams in and out, in memory.
class Link : public ZQ2::DatagramLink {
public:
    struct Datagram {
        sockaddr_in address;
        std::vector<uint8_t> bytes;
    };
    int32_t SendTo(const sockaddr_in& to, const uint8_t* data, int32_t length) override
    {
        sent.push_back({to, std::vector<uint8_t>(data, data + length)});
        return length;
    }
    int32_t ReceiveFrom(sockaddr_in* from, uint8_t* buffer, int32_t size) override
    {
        if (inbox.empty())
            return -1;
        const Datagram& d = inbox.front();
        *from = d.address;
        const int32_t length = int32_t(d.bytes.size());
        std::copy(d.bytes.begin(), d.bytes.begin() + std::min(length, size), buffer);
        inbox.pop_front();
        return length;
    }
    std::deque<Datagram> inbox;
    std::vector<Datagram> sent;
};

struct Host {
    ZQ2::PacketProcessor processor;
    KLVLobbyCallback lobby{&processor};
    KLVLobby room;
    Link link;
    uint32_t now = 1000000;

    Host()
    {
        ZQ2::SetManualNetworkClock(now);
        processor.StartNetworking();
        processor.SetBindAddress(htonl(INADDR_LOOPBACK));
        for (uint16_t port = 21400; port < 21800 && !processor.Start(port, 8, 0); ++port) {
        }
        processor.SetLink(&link);
        processor.SetHandshakeMask(lobby.protocolVersion);
        processor.SetCallback(&lobby);
        processor.acceptsConnections = true;
        lobby.keepsLastRoom = false;
        lobby.mode = ZQLobbyCallback::kServer;
        room.serverMode = true;
        room.roomId = ZQGuid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
        room.name = "Fuzz Room";
        lobby.room = &room;
    }

    // Every link closed and opened again through the handshake: each starts
    // with a budget of its own, whole.
    void OpenLinks()
    {
        processor.Disconnect(ZQ2::AllConnections, &lobby, ZQ2::ReasonLinkClosed);
        now += 5000;  // past the per-address challenge interval
        ZQ2::SetManualNetworkClock(now);
        for (int i = 0; i < kLinks; ++i) {
            uint8_t request[4];
            ZQ2::Put32(request, ZQ2::TagConnectRequest);
            link.sent.clear();
            processor.HandleDatagram(Sender(i), request, 4, &lobby);
            processor.Update(&lobby);
            for (const Link::Datagram& d : link.sent)
                if (d.bytes.size() == 8 && ZQ2::Get32(d.bytes.data()) == ZQ2::TagChallenge) {
                    uint8_t reply[8];
                    ZQ2::Put32(reply, ZQ2::TagChallengeReply);
                    ZQ2::Put32(reply + 4, ZQ2::Get32(d.bytes.data() + 4) ^ lobby.protocolVersion);
                    processor.HandleDatagram(Sender(i), reply, 8, &lobby);
                    break;
                }
        }
        processor.Update(&lobby);
        link.sent.clear();
    }
    int32_t LinkRecord(int i) const
    {
        for (int32_t r = 0; r < processor.GetConnectionCount(); ++r)
            if (processor.IsConnected(r) && processor.GetAddress(r) == Sender(i).sin_addr.s_addr &&
                processor.GetPort(r) == Sender(i).sin_port)
                return r;
        return -1;
    }
};

bool IsSearch(const std::vector<uint8_t>& payload, uint32_t word)
{
    return payload.size() >= 8 && ZQ2::Get32(payload.data()) == LobbyMsg::Type(LobbyMsg::FindLobby) &&
           ZQ2::Get32(payload.data() + 4) == word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Host* host = new Host();
    host->OpenLinks();
    for (int i = 0; i < kLinks; ++i)
        CHECK(host->LinkRecord(i) >= 0);
    const uint32_t word = host->lobby.protocolVersion;
    const uint32_t start = host->now;
    const ZQ2::PacketProcessor::OutOfBandCounts before = host->processor.CountOutOfBand();
    // Valid searches each link had taken at once: the first of its share in
    // each pump, ahead of anything queued.
    int64_t takenSearches[kLinks] = {};
    int32_t thisPump[kLinks] = {};
    // Where the answers sent stood when a link closed: later ones to its
    // address are a stranger's.
    size_t closedAt[kLinks] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
    std::vector<std::pair<int, std::vector<uint8_t>>> pending;
    size_t datagrams = 0;
    const auto pump = [&] {
        const uint64_t fromLinks = host->processor.CountOutOfBand().fromLinks;
        for (const auto& [sender, payload] : pending) {
            if (sender < kLinks && closedAt[sender] == SIZE_MAX &&
                thisPump[sender]++ < ZQ2::PacketProcessor::kLinkOutOfBandPerPump)
                takenSearches[sender] += IsSearch(payload, word);
            std::vector<uint8_t> bytes(4);
            ZQ2::Put32(bytes.data(), ZQ2::TagOutOfBand);
            bytes.insert(bytes.end(), payload.begin(), payload.end());
            host->link.inbox.push_back({Sender(sender), std::move(bytes)});
        }
        pending.clear();
        std::fill(std::begin(thisPump), std::end(thisPump), 0);
        host->processor.Update(&host->lobby);
        const ZQ2::PacketProcessor::OutOfBandCounts n = host->processor.CountOutOfBand();
        CHECK(n.fromLinks - fromLinks <= uint64_t(kLinks) * ZQ2::PacketProcessor::kLinkOutOfBandPerPump);
        CHECK(n.waiting <= ZQ2::PacketProcessor::kMaxOutOfBandWaiting);
        CHECK(host->link.inbox.empty());
    };
    size_t at = 0;
    while (at + 3 <= size && datagrams < kMostDatagrams) {
        const uint8_t control = data[at], lengthByte = data[at + 1], repeat = data[at + 2];
        at += 3;
        const size_t length = std::min<size_t>(lengthByte & 0x7F, size - at);
        std::vector<uint8_t> payload;
        if (lengthByte & 0x80) {
            payload.resize(8);
            ZQ2::Put32(payload.data(), LobbyMsg::Type(LobbyMsg::FindLobby));
            ZQ2::Put32(payload.data() + 4, word);
        }
        payload.insert(payload.end(), data + at, data + at + length);
        at += length;
        const int sender = control & 7;
        if (repeat == 255 && payload.empty() && sender < kLinks) {
            pump();
            if (const int32_t record = host->LinkRecord(sender); record >= 0) {
                host->processor.Disconnect(record, &host->lobby, ZQ2::ReasonLinkClosed);
                closedAt[sender] = std::min(closedAt[sender], host->link.sent.size());
            }
            continue;
        }
        for (size_t r = 0; r < 1 + size_t(repeat) * 16 && datagrams < kMostDatagrams; ++r, ++datagrams)
            pending.push_back({sender, payload});
        if (control & 8) {
            // At most ten seconds an input: the links stay well within
            // their silence allowance.
            if (host->now - start < 10000)
                host->now += uint32_t(control >> 4) * 64;
            ZQ2::SetManualNetworkClock(host->now);
            pump();
        }
    }
    pump();
    // The queue's last turns, on the same clock.
    for (int i = 0; i < 8 && host->processor.CountOutOfBand().waiting > 0; ++i)
        pump();

    const double seconds = double(host->now - start) / 1000.0;
    const ZQ2::PacketProcessor::OutOfBandCounts n = host->processor.CountOutOfBand();
    CHECK(n.received == n.fromLinks + n.handedOn + n.dropped + n.waiting);
    CHECK(n.received - before.received == datagrams);
    CHECK(n.waiting == 0);
    // What the room answered, and to whom.
    int64_t linkAnswers[kLinks] = {};
    std::map<uint32_t, int64_t> perAddress;
    int64_t strangers = 0;
    for (size_t at = 0; at < host->link.sent.size(); ++at) {
        const Link::Datagram& d = host->link.sent[at];
        if (d.bytes.size() < 8 || ZQ2::Get32(d.bytes.data()) != ZQ2::TagOutOfBand)
            continue;
        const bool found = ZQ2::Get32(d.bytes.data() + 4) == LobbyMsg::Type(LobbyMsg::LobbyFound);
        int link = -1;
        for (int i = 0; i < kLinks; ++i)
            if (ZQ2::AddressKey(d.address) == ZQ2::AddressKey(Sender(i)) && at < closedAt[i])
                link = i;
        if (found && link >= 0) {
            ++linkAnswers[link];
            continue;
        }
        ++perAddress[d.address.sin_addr.s_addr];
        ++strangers;
    }
    for (int i = 0; i < kLinks; ++i) {
        CHECK(linkAnswers[i] >= std::min<int64_t>(takenSearches[i], int64_t(kLinkBurst)));
        CHECK(double(linkAnswers[i]) <= kLinkBurst + kLinkPerSecond * seconds + 1);
    }
    for (const auto& [address, count] : perAddress)
        CHECK(double(count) <= kAddressBurst + kAddressPerSecond * seconds + 1);
    CHECK(double(strangers) <= kAllBurst + kAllPerSecond * seconds + 1);
    host->link.sent.clear();
    return 0;
}
