#pragma once
#include <netinet/in.h>

#include <cstdint>

namespace ZQ2 {

// One datagram of a batch: where it goes to (sending) or came from
// (receiving), its bytes and its length. A received length above the
// buffer's size means the datagram was cut to fit.
struct LinkDatagram {
    sockaddr_in address{};
    uint8_t* data = nullptr;
    int32_t length = 0;
};

// Where the connection manager's datagrams go: its UDP socket, or the
// impaired in-process network of the tests and benchmarks.
class DatagramLink {
public:
    virtual ~DatagramLink() = default;
    // The bytes sent, or -1.
    virtual int32_t SendTo(const sockaddr_in& to, const uint8_t* data, int32_t length) = 0;
    // The next waiting datagram: its full length (more than size when it was
    // cut to fit), or -1 when none waits.
    virtual int32_t ReceiveFrom(sockaddr_in* from, uint8_t* buffer, int32_t size) = 0;

    // Sends every datagram, in order; how many went whole. An entry that did
    // not has its length set to what its send gave (-1 when it failed).
    virtual int32_t SendBatch(LinkDatagram* datagrams, int32_t count) {
        int32_t whole = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t sent = SendTo(datagrams[i].address, datagrams[i].data, datagrams[i].length);
            if (sent == datagrams[i].length) ++whole;
            datagrams[i].length = sent;
        }
        return whole;
    }
    // Up to count waiting datagrams into the buffers of the entries, each
    // size bytes long; how many, fewer than count only when no more waited.
    virtual int32_t ReceiveBatch(LinkDatagram* datagrams, int32_t count, int32_t size) {
        for (int32_t i = 0; i < count; ++i) {
            datagrams[i].length = ReceiveFrom(&datagrams[i].address, datagrams[i].data, size);
            if (datagrams[i].length < 0) return i;
        }
        return count;
    }
};

}  // namespace ZQ2
