#pragma once
#include "net/ZQ2DatagramLink.h"

namespace ZQ2 {

// A non-blocking UDP socket as a datagram link: batches go out and come in
// with one system call each (sendmmsg, recvmmsg). The socket is not owned.
class SocketLink : public DatagramLink {
public:
    // Entries handed to the kernel in one call at most.
    static constexpr int32_t kMaxBatch = 64;

    explicit SocketLink(int socketHandle = -1) : handle(socketHandle) {}
    void SetHandle(int socketHandle) { handle = socketHandle; }
    int GetHandle() const { return handle; }

    int32_t SendTo(const sockaddr_in& to, const uint8_t* data, int32_t length) override;
    int32_t ReceiveFrom(sockaddr_in* from, uint8_t* buffer, int32_t size) override;
    int32_t SendBatch(LinkDatagram* datagrams, int32_t count) override;
    int32_t ReceiveBatch(LinkDatagram* datagrams, int32_t count, int32_t size) override;

private:
    int handle;
};

}  // namespace ZQ2
