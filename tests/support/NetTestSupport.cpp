/*
 * Gives network tests loopback addresses, bound endpoints and a clock they move themselves. Packet
 * processors and plain sockets draw their random ports from one generator and try again when a
 * port cannot be bound. ManualClock sets the network clock when built, sets it again at each
 * advance and hands it back to the system clock when destroyed.
 */
#include "support/NetTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "net/ZQ2NetworkClock.h"

namespace {

// Below the default lobby and client ports and the blocks the roads lock
// (see TestPorts), so that a test here never takes a port a road's
// programs were given.
uint16_t RandomPort() {
    // Seeded once per process, so successive calls go on to new ports, from 20000 to 23999.
    static std::mt19937 generator{std::random_device{}()};
    return uint16_t(20000 + generator() % 4000);
}

}  // namespace

sockaddr_in LoopbackAddress(uint16_t port, uint8_t lastByte) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Put together in host order, then swapped: lastByte 2 gives 127.0.0.2.
    address.sin_addr.s_addr = htonl((127u << 24) | lastByte);
    return address;
}

bool StartOnLoopback(ZQ2::PacketProcessor& processor, int32_t maxConnections) {
    if (!processor.IsNetworkingStarted() && !processor.StartNetworking()) return false;
    processor.SetBindAddress(htonl(INADDR_LOOPBACK));
    for (int attempt = 0; attempt < 20; ++attempt)
        if (processor.Start(RandomPort(), maxConnections, 5)) return true;
    return false;
}

TestUdpSocket::TestUdpSocket(uint8_t lastByte, uint16_t port, uint8_t thirdByte) {
    handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0) return;
    // A given port gets one try, as a retry would ask for the same one; port 0 draws a new port up
    // to 50 times.
    for (int attempt = 0; attempt < (port ? 1 : 50); ++attempt) {
        address = LoopbackAddress(port ? port : RandomPort(), lastByte);
        address.sin_addr.s_addr |= htonl(uint32_t(thirdByte) << 8);
        if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
    }
    close(handle);
    handle = -1;
}

TestUdpSocket::~TestUdpSocket() {
    if (handle >= 0) close(handle);
}

void TestUdpSocket::SendTo(const sockaddr_in& to, const std::vector<uint8_t>& bytes) const {
    sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::vector<std::vector<uint8_t>> TestUdpSocket::ReceiveAll() const {
    std::vector<std::vector<uint8_t>> all;
    for (;;) {
        uint8_t buffer[2048];
        // Non-blocking, so an empty queue gives -1 and ends the loop, while an empty datagram
        // gives 0 and is kept as an empty entry.
        const ssize_t got = recv(handle, buffer, sizeof buffer, 0);
        if (got < 0) return all;
        all.emplace_back(buffer, buffer + got);
    }
}

ManualClock::ManualClock(uint32_t start) : now(start) { ZQ2::SetManualNetworkClock(now); }

ManualClock::~ManualClock() { ZQ2::UseSystemNetworkClock(); }

void ManualClock::Advance(uint32_t milliseconds) {
    now += milliseconds;
    ZQ2::SetManualNetworkClock(now);
}

std::vector<uint8_t> Be32(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}
