// A connection manager with one peer connected through the handshake, fed
// datagrams directly instead of through a socket; shared by the network
// fuzz targets.
#pragma once
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQ2Wire.h"

namespace netfuzz {

// Keeps the last datagram sent; nothing ever waits to be received.
class CaptureLink : public ZQ2::DatagramLink {
public:
    int32_t SendTo(const sockaddr_in&, const uint8_t* data, int32_t length) override {
        last.assign(data, data + length);
        return length;
    }
    int32_t ReceiveFrom(sockaddr_in*, uint8_t*, int32_t) override { return -1; }
    std::vector<uint8_t> last;
};

class Silent : public ZQ2::PacketProcessorCallback {
public:
    void OnConnected(int32_t) override {}
    void OnDisconnected(int32_t, int32_t) override {}
    void OnMessage(int32_t, const uint8_t*, int32_t) override {}
    void OnOutOfBandMessage(const sockaddr_in&, const uint8_t*, int32_t) override {}
    void OnTimeoutWarning(int32_t) override {}
};

inline sockaddr_in Peer(uint8_t lastByte) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(40000);
    address.sin_addr.s_addr = htonl((127u << 24) | lastByte);
    return address;
}

struct Server {
    ZQ2::PacketProcessor processor;
    CaptureLink link;
    uint32_t now = 1000000;

    Server() {
        ZQ2::SetManualNetworkClock(now);
        processor.StartNetworking();
        processor.SetBindAddress(htonl(INADDR_LOOPBACK));
        for (uint16_t port = 21000; port < 21400 && !processor.Start(port, 4, 0); ++port) {
        }
        processor.SetLink(&link);
        processor.acceptsConnections = true;
    }

    // Connects the peer at 127.0.0.2 when its record is not connected.
    void EnsureConnected(ZQ2::PacketProcessorCallback* listener) {
        if (processor.IsConnected(0)) return;
        processor.Disconnect(ZQ2::AllConnections, nullptr, ZQ2::ReasonLinkClosed);
        now += 5000;  // past the per-address answer interval
        ZQ2::SetManualNetworkClock(now);
        uint8_t request[4];
        ZQ2::Put32(request, ZQ2::TagConnectRequest);
        link.last.clear();
        processor.HandleDatagram(Peer(2), request, 4, listener);
        if (link.last.size() != 8) return;
        uint8_t reply[8];
        ZQ2::Put32(reply, ZQ2::TagChallengeReply);
        ZQ2::Put32(reply + 4, ZQ2::Get32(link.last.data() + 4) ^ ZQ2::PacketProcessor::kDefaultHandshakeMask);
        processor.HandleDatagram(Peer(2), reply, 8, listener);
    }

    void Tick(uint32_t ms, ZQ2::PacketProcessorCallback* listener) {
        now += ms;
        ZQ2::SetManualNetworkClock(now);
        processor.Update(listener);
    }
};

}  // namespace netfuzz
