#pragma once
#include "engine/core/ZQSingleton.h"
#include "net/ZQ2PacketProcessor.h"

// Temporary stand-in, to be replaced by the game's real lobby callback: the
// connection manager's listener that the game pumps once per frame.
class KLVLobbyCallback : public ZQ2::PacketProcessorCallback {
public:
    KLVLobbyCallback() = default;
    KLVLobbyCallback(const KLVLobbyCallback&) = delete;
    KLVLobbyCallback& operator=(const KLVLobbyCallback&) = delete;

    // Pumps the connection manager and handles what arrived; nothing yet.
    void Pump() {}

    // The process-wide lobby callback; null until published.
    static KLVLobbyCallback* GetSingleton() { return ZQSingleton<KLVLobbyCallback>::Get(); }
};
