#pragma once
#include <netinet/in.h>

#include <cstdint>

namespace ZQ2 {

// Where the connection manager's datagrams go instead of its UDP socket:
// the impaired in-process network of the tests and benchmarks.
class DatagramLink {
public:
    virtual ~DatagramLink() = default;
    // The bytes sent, or -1.
    virtual int32_t SendTo(const sockaddr_in& to, const uint8_t* data, int32_t length) = 0;
    // The next waiting datagram: its full length (more than size when it was
    // cut to fit), or -1 when none waits.
    virtual int32_t ReceiveFrom(sockaddr_in* from, uint8_t* buffer, int32_t size) = 0;
};

}  // namespace ZQ2
