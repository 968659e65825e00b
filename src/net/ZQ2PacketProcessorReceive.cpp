// The pump's receive step: the socket drained, each datagram handled by its
// tag, and the out-of-band datagrams of strangers held for their turn.
#include <algorithm>
#include <chrono>

#include "engine/core/ZQLog.h"
#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQ2Wire.h"

namespace ZQ2 {

namespace {

// Out-of-band bytes held for later pumps at most.
constexpr size_t kMaxOutOfBandHeldBytes = 256 << 10;

}  // namespace

void PacketProcessor::Drain(PacketProcessorCallback* listener) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // The connected records are looked up only if a datagram asks for them.
    openLinksFound = false;
    while (ActiveLink()) {
        const int32_t got = ReceiveBatch(kReceiveBatch);
        for (int32_t i = 0; i < got; ++i) {
            const LinkDatagram& datagram = received[size_t(i)];
            // Cut to fit, so not what the sender meant: dropped, and the next read.
            if (datagram.length > kDatagramBytes) continue;
            if (datagram.length >= 4 && Get32(datagram.data) == TagOutOfBand) {
                TakeOutOfBand(datagram.address, datagram.data + 4, datagram.length - 4, listener);
                continue;
            }
            HandleDatagram(datagram.address, datagram.data, datagram.length, listener);
        }
        // A short batch means the socket is empty: no read that finds nothing.
        if (got < kReceiveBatch) break;
        if (!IsManualNetworkClock() && Clock::now() - start > std::chrono::microseconds(kDrainBudgetMicros)) break;
    }
    DeliverOutOfBand(listener);
}

void PacketProcessor::FindOpenLinks() {
    openLinksFound = true;
    openLinks.clear();
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->state == ConnConnected)
            openLinks.push_back({AddressKey(records[i]->address), int32_t(i), records[i]->generation, 0});
    std::sort(openLinks.begin(), openLinks.end(),
              [](const OpenLink& a, const OpenLink& b) { return a.key < b.key; });
}

bool PacketProcessor::TakeFromLink(const sockaddr_in& from) {
    if (!openLinksFound) FindOpenLinks();
    const uint64_t key = AddressKey(from);
    const auto at = std::lower_bound(openLinks.begin(), openLinks.end(), key,
                                     [](const OpenLink& link, uint64_t k) { return link.key < k; });
    if (at == openLinks.end() || at->key != key || at->taken >= kLinkOutOfBandPerPump) return false;
    // A link that closed while the pump ran is a stranger's address again.
    if (!StillStands(at->index, at->generation) || !IsConnected(at->index)) return false;
    ++at->taken;
    return true;
}

void PacketProcessor::TakeOutOfBand(const sockaddr_in& from, const uint8_t* payload, int32_t length,
                                    PacketProcessorCallback* listener) {
    ++outOfBand.received;
    // A connected peer's own is heard as its data is, before any stranger's
    // is queued or counted: no volume from elsewhere pushes it out. Past its
    // share of a pump it waits with the strangers'.
    if (!listener || !TakeFromLink(from)) {
        HoldOutOfBand(from, payload, length);
        return;
    }
    ++outOfBand.fromLinks;
    const ZQLogSource source(ZQLogSource::Peer(from.sin_addr.s_addr, from.sin_port));
    listener->OnOutOfBandMessage(from, payload, length);
}

PacketProcessor::OutOfBandCounts PacketProcessor::CountOutOfBand() const {
    OutOfBandCounts counts = outOfBand;
    counts.waiting = heldOutOfBand.size();
    return counts;
}

void PacketProcessor::HoldOutOfBand(const sockaddr_in& from, const uint8_t* payload, int32_t length) {
    if (!connectionsReady || heldOutOfBand.size() >= kMaxOutOfBandWaiting ||
        heldOutOfBandBytes.size() + size_t(length) > kMaxOutOfBandHeldBytes) {
        ++outOfBand.dropped;
        TraceLimitedAt(floodTraces, NetworkClock(), "Out-of-band datagram dropped: %llu so far\n",
                       static_cast<unsigned long long>(outOfBand.dropped));
        return;
    }
    heldOutOfBand.push_back({from, uint32_t(heldOutOfBandBytes.size()), length});
    heldOutOfBandBytes.insert(heldOutOfBandBytes.end(), payload, payload + length);
}

void PacketProcessor::DeliverOutOfBand(PacketProcessorCallback* listener) {
    if (heldOutOfBand.empty()) return;
    // Taken out for the walk: the listener may send, pump or restart.
    std::vector<HeldDatagram> due = std::move(heldOutOfBand);
    std::vector<uint8_t> bytes = std::move(heldOutOfBandBytes);
    heldOutOfBand.clear();
    heldOutOfBandBytes.clear();
    // By count, and on a real clock by time as well: the pump's share of
    // the frame for strangers stays small whatever each one costs.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const size_t most = std::min(due.size(), size_t(kMaxOutOfBandPerPump));
    size_t count = 0;
    for (; count < most && listener && connectionsReady; ++count) {
        if (count % 16 == 15 && !IsManualNetworkClock() &&
            Clock::now() - start > std::chrono::microseconds(kOutOfBandBudgetMicros))
            break;
        ++outOfBand.handedOn;
        const ZQLogSource source(ZQLogSource::Peer(due[count].from.sin_addr.s_addr, due[count].from.sin_port));
        listener->OnOutOfBandMessage(due[count].from, bytes.data() + due[count].offset, due[count].length);
    }
    // The rest keep their turn ahead of anything that came meanwhile.
    std::vector<HeldDatagram> later = std::move(heldOutOfBand);
    std::vector<uint8_t> laterBytes = std::move(heldOutOfBandBytes);
    heldOutOfBand.clear();
    heldOutOfBandBytes.clear();
    for (size_t i = count; i < due.size(); ++i) HoldOutOfBand(due[i].from, bytes.data() + due[i].offset, due[i].length);
    for (const HeldDatagram& held : later) HoldOutOfBand(held.from, laterBytes.data() + held.offset, held.length);
}

void PacketProcessor::HandleDatagram(const sockaddr_in& from, const uint8_t* data, int32_t length,
                                     PacketProcessorCallback* listener) {
    if (!connectionsReady || !data || length < 4) return;
    // What a datagram makes this program log is counted as its sender's.
    const ZQLogSource source(ZQLogSource::Peer(from.sin_addr.s_addr, from.sin_port));
    const uint32_t tag = Get32(data);
    // A handshake value field shorter than 4 bytes carries no value.
    const bool hasValue = length >= 8;
    switch (tag) {
        case TagConnectRequest:
            if (acceptsConnections) OnConnectRequest(from);
            break;
        case TagChallengeReply:
            if (hasValue) OnChallengeReply(from, Get32(data + 4), listener);
            break;
        case TagDisconnect:
            if (hasValue) OnDisconnectDatagram(from, Get32(data + 4), listener);
            break;
        case TagChallenge:
            if (hasValue) OnChallenge(from, Get32(data + 4));
            break;
        case TagData:
            OnData(from, data + 4, length - 4, listener);
            break;
        case TagOutOfBand:
            // As the drain takes it: a link's share, else the queue, counted.
            TakeOutOfBand(from, data + 4, length - 4, listener);
            break;
        default:
            break;
    }
}


int32_t PacketProcessor::ReceiveBatch(int32_t count) {
    DatagramLink* source = ActiveLink();
    if (!source) return 0;
    const int32_t got = source->ReceiveBatch(received.data(), std::min(count, kReceiveBatch), kDatagramBytes);
    for (int32_t i = 0; i < got; ++i)
        if (received[size_t(i)].length > kDatagramBytes)
            TraceLimitedAt(receiveTraces, NetworkClock(), "Message Overflow\n");
    return got;
}

int32_t PacketProcessor::ReceiveFrom(uint8_t* buffer, int32_t size, sockaddr_in* from) {
    DatagramLink* source = ActiveLink();
    const int32_t got = source ? source->ReceiveFrom(from, buffer, size) : -1;
    if (got > size) TraceLimitedAt(receiveTraces, NetworkClock(), "Message Overflow\n");
    return got;
}

}  // namespace ZQ2
