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

    // Pumps the connection manager; the lobby protocol is not built yet.
    void Pump();

    void OnConnected(int32_t) override {}
    void OnDisconnected(int32_t, int32_t) override {}
    void OnMessage(int32_t, const uint8_t*, int32_t) override {}
    void OnOutOfBandMessage(const sockaddr_in&, const uint8_t*, int32_t) override {}
    void OnTimeoutWarning(int32_t) override {}

    // The process-wide lobby callback; null until published.
    static KLVLobbyCallback* GetSingleton() { return ZQSingleton<KLVLobbyCallback>::Get(); }
};
