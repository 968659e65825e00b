// Any bytes into the connection manager's receive path. Byte 0 picks the
// sender (the connected peer or a stranger), whether the peer's record is
// connected first, and how far the clock moves; the rest is the datagram,
// in a buffer of exactly its size. A pump follows, so what the datagram
// queued is built into packets and delivered.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NetFuzzPeer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static netfuzz::Server server;
    static netfuzz::Silent listener;
    if (size < 1) return 0;
    const uint8_t control = data[0];
    if (control & 1) server.EnsureConnected(&listener);
    const std::vector<uint8_t> datagram(data + 1, data + size);
    server.processor.HandleDatagram(netfuzz::Peer(control & 2 ? 3 : 2), datagram.data(), int32_t(datagram.size()),
                                    &listener);
    server.Tick(uint32_t(control >> 2) * 40, &listener);
    return 0;
}
