#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/ZQ2PacketProcessor.h"

// Helpers for the network tests: loopback addresses, managers started on
// their own ports, a listener that records what it hears, and a clock the
// test drives by hand.

sockaddr_in LoopbackAddress(uint16_t port, uint8_t lastByte = 1);

// Starts networking and the manager on 127.0.0.1 at a random port in
// 20000..31999, trying other ports until one binds; false when none did.
bool StartOnLoopback(ZQ2::PacketProcessor& processor, int32_t maxConnections);

// A plain non-blocking UDP socket bound to 127.0.thirdByte.lastByte at the
// port, or at a random free one for port 0.
class TestUdpSocket {
public:
    explicit TestUdpSocket(uint8_t lastByte = 1, uint16_t port = 0, uint8_t thirdByte = 0);
    ~TestUdpSocket();
    TestUdpSocket(const TestUdpSocket&) = delete;
    TestUdpSocket& operator=(const TestUdpSocket&) = delete;

    bool IsOpen() const { return handle >= 0; }
    const sockaddr_in& Address() const { return address; }
    void SendTo(const sockaddr_in& to, const std::vector<uint8_t>& bytes) const;
    // Every datagram waiting now.
    std::vector<std::vector<uint8_t>> ReceiveAll() const;

private:
    int handle = -1;
    sockaddr_in address{};
};

// Drives the network clock by hand for the test's lifetime.
class ManualClock {
public:
    explicit ManualClock(uint32_t start = 1000000);
    ~ManualClock();
    uint32_t Now() const { return now; }
    void Advance(uint32_t milliseconds);

private:
    uint32_t now;
};

struct HeardMessage {
    int32_t index;
    std::vector<uint8_t> bytes;
};

class RecordingListener : public ZQ2::PacketProcessorCallback {
public:
    void OnConnected(int32_t index) override { connected.push_back(index); }
    void OnDisconnected(int32_t index, int32_t reason) override { disconnected.push_back({index, reason}); }
    void OnMessage(int32_t index, const uint8_t* data, int32_t length) override {
        messages.push_back({index, std::vector<uint8_t>(data, data + length)});
    }
    void OnOutOfBandMessage(const sockaddr_in& from, const uint8_t* data, int32_t length) override {
        outOfBand.push_back({int32_t(ntohs(from.sin_port)), std::vector<uint8_t>(data, data + length)});
    }
    void OnTimeoutWarning(int32_t index) override { warnings.push_back(index); }

    std::vector<int32_t> connected;
    std::vector<std::pair<int32_t, int32_t>> disconnected;
    std::vector<HeardMessage> messages;
    std::vector<HeardMessage> outOfBand;  // index holds the sender's port
    std::vector<int32_t> warnings;
};

std::vector<uint8_t> Be32(uint32_t value);
