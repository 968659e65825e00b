/*
 * Simulates a datagram network between endpoints in one process. A send goes to Carry, which draws
 * loss, duplication and delay from the seeded generator and queues copies with a due time at the
 * targets; a receive hands over what the network clock has reached. Since the endpoints share one
 * generator, a replay needs the same sends in the same order.
 */
#include "support/ImpairedNetwork.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "net/ZQ2NetworkClock.h"
#include "support/NetTestSupport.h"

namespace {
// No test broadcasts off this machine, whoever starts it.
const bool kBroadcastStaysHere = setenv("KOLVANE_BROADCAST_ADDRESS", "127.255.255.255", 0) == 0;
}  // namespace

class ImpairedNetwork::Endpoint : public ZQ2::DatagramLink {
public:
    Endpoint(ImpairedNetwork& owner, const sockaddr_in& self) : network(owner), address(self) {}

    int32_t SendTo(const sockaddr_in& to, const uint8_t* data, int32_t length) override {
        network.Carry(address, to, data, length);
        return length;
    }

    int32_t ReceiveFrom(sockaddr_in* from, uint8_t* buffer, int32_t size) override {
        // The signed difference survives the clock's wrap: due 5 at time 0xFFFFFFFB gives 10 and
        // still waits. The earliest datagram is on top, so one look is enough.
        if (inbox.empty() || int32_t(inbox.top().due - ZQ2::NetworkClock()) > 0) return -1;
        const Datagram& next = inbox.top();
        *from = next.from;
        // The full length is returned even when the copy is cut: 1200 bytes into a buffer of 1000
        // copy 1000 and return 1200. The pop has to wait, because next refers into the queue.
        const int32_t length = int32_t(next.bytes.size());
        std::memcpy(buffer, next.bytes.data(), size_t(std::min(length, size)));
        inbox.pop();
        ++network.delivered;
        return length;
    }

    ImpairedNetwork& network;
    sockaddr_in address;
    Inbox inbox;
};

bool ImpairedNetwork::Later::operator()(const Datagram& a, const Datagram& b) const {
    // priority_queue keeps its greatest element on top, so the later datagram counts as smaller;
    // equal times go by order of queueing.
    const int32_t apart = int32_t(a.due - b.due);
    return apart != 0 ? apart > 0 : a.order > b.order;
}

ImpairedNetwork::ImpairedNetwork(uint32_t seed, Impairment settings) : random(seed), impairment(settings) {}

ImpairedNetwork::~ImpairedNetwork() = default;

ZQ2::DatagramLink* ImpairedNetwork::Attach(const sockaddr_in& self) {
    endpoints.push_back(std::make_unique<Endpoint>(*this, self));
    return endpoints.back().get();
}

bool ImpairedNetwork::Start(ZQ2::PacketProcessor& processor, int32_t maxConnections, uint8_t lastByte)
{
    if (!StartOnLoopback(processor, maxConnections))
        return false;
    processor.SetLink(Attach(LoopbackAddress(processor.GetBoundPort(), lastByte)));
    return true;
}

ImpairedNetwork::Endpoint* ImpairedNetwork::Find(const sockaddr_in& address) {
    for (auto& endpoint : endpoints)
        if (endpoint->address.sin_addr.s_addr == address.sin_addr.s_addr &&
            endpoint->address.sin_port == address.sin_port)
            return endpoint.get();
    return nullptr;
}

void ImpairedNetwork::Carry(const sockaddr_in& from, const sockaddr_in& to, const uint8_t* data, int32_t length) {
    ++sent;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Loss is drawn once for the datagram, before targets are found, so a lost broadcast reaches
    // nobody.
    if (chance(random) < impairment.loss) {
        ++dropped;
        return;
    }
    int copies = 1;
    if (chance(random) < impairment.duplication) {
        ++copies;
        ++duplicated;
    }
    // The loopback broadcast address reaches every endpoint at the port,
    // the sender's own included, as a real broadcast does.
    std::vector<Endpoint*> targets;
    if (to.sin_addr.s_addr == htonl(kLoopbackBroadcast)) {
        for (auto& endpoint : endpoints)
            if (endpoint->address.sin_port == to.sin_port) targets.push_back(endpoint.get());
    } else if (Endpoint* target = Find(to)) {
        targets.push_back(target);
    }
    std::uniform_int_distribution<int64_t> jitter(-int64_t(impairment.jitter), int64_t(impairment.jitter));
    for (Endpoint* target : targets)
        for (int copy = 0; copy < copies; ++copy) {
            // Each copy draws its own delay and may overtake another: latency 50 with jitter 20
            // gives 30 to 70 ms. A sum below 0 becomes 0.
            const int64_t delay = std::max<int64_t>(0, int64_t(impairment.latency) + jitter(random));
            target->inbox.push({ZQ2::NetworkClock() + uint32_t(delay), nextOrder++, from,
                                std::vector<uint8_t>(data, data + length)});
        }
}
