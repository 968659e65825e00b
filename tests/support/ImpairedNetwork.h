#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "net/ZQ2DatagramLink.h"
#include "net/ZQ2PacketProcessor.h"

// An in-process network between connection managers that delays, drops,
// duplicates and (through the jitter) reorders datagrams, all from a fixed
// seed and on the network clock, so a test replays the same way every run.
class ImpairedNetwork {
public:
    // Datagrams to this address (127.255.255.255, host order) reach every
    // endpoint at their port.
    static constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;
    struct Impairment {
        uint32_t latency = 0;  // ms
        uint32_t jitter = 0;   // ms either side of the latency
        double loss = 0.0;
        double duplication = 0.0;
    };

    ImpairedNetwork(uint32_t seed, Impairment impairment);
    ~ImpairedNetwork();

    // The link of the endpoint at this address: what it sends enters the
    // network, and it receives what is due for it. Owned by the network.
    ZQ2::DatagramLink* Attach(const sockaddr_in& self);
    // A manager started on loopback at a port of its own (which keeps real
    // sockets apart) and attached here at 127.0.0.lastByte on that port;
    // false when no port would bind.
    bool Start(ZQ2::PacketProcessor& processor, int32_t maxConnections, uint8_t lastByte = 1);

    uint64_t sent = 0, dropped = 0, duplicated = 0, delivered = 0;

private:
    class Endpoint;
    struct Datagram {
        uint32_t due;
        uint64_t order;
        sockaddr_in from;
        std::vector<uint8_t> bytes;
    };
    struct Later {
        bool operator()(const Datagram& a, const Datagram& b) const;
    };
    using Inbox = std::priority_queue<Datagram, std::vector<Datagram>, Later>;

    void Carry(const sockaddr_in& from, const sockaddr_in& to, const uint8_t* data, int32_t length);
    Endpoint* Find(const sockaddr_in& address);

    std::mt19937 random;
    Impairment impairment;
    uint64_t nextOrder = 0;
    std::vector<std::unique_ptr<Endpoint>> endpoints;
};
