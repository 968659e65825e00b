#pragma once
#include "engine/core/ZQSingleton.h"

// Temporary stand-in, to be replaced by the real UDP connection manager: it
// holds only what the application main needs to build, publish and wire it.
namespace ZQ2 {

// Receives the connection manager's events.
class PacketProcessorCallback {
public:
    virtual ~PacketProcessorCallback() = default;
};

// The UDP connection manager: constructed without a socket.
class PacketProcessor {
public:
    PacketProcessor() = default;
    PacketProcessor(const PacketProcessor&) = delete;
    PacketProcessor& operator=(const PacketProcessor&) = delete;

    void SetCallback(PacketProcessorCallback* receiver) { callback = receiver; }
    PacketProcessorCallback* GetCallback() const { return callback; }
    // Sends and receives what is due; nothing yet.
    void Pump() {}

    // The process-wide connection manager; null until published.
    static PacketProcessor* GetSingleton() { return ZQSingleton<PacketProcessor>::Get(); }

private:
    PacketProcessorCallback* callback = nullptr;
};

}  // namespace ZQ2
