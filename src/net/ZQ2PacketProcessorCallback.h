#pragma once
#include <netinet/in.h>

#include <cstdint>

namespace ZQ2 {

// Receives the connection manager's events; every call comes from inside the
// manager's pump or Disconnect, on the main thread.
class PacketProcessorCallback {
public:
    virtual ~PacketProcessorCallback() = default;

    virtual void OnConnected(int32_t index) = 0;
    // The record is free again; for ReasonHostUnresolved no record was made
    // and the index is ConnectionNone.
    virtual void OnDisconnected(int32_t index, int32_t reason) = 0;
    virtual void OnMessage(int32_t index, const uint8_t* data, int32_t length) = 0;
    virtual void OnOutOfBandMessage(const sockaddr_in& from, const uint8_t* data, int32_t length) = 0;
    // The peer has been silent for longer than the warning time; at most
    // once a second.
    virtual void OnTimeoutWarning(int32_t index) = 0;
};

}  // namespace ZQ2
