#pragma once
#include <cstdint>
#include <list>

#include "engine/core/ZQSingleton.h"
#include "net/ZQ2PacketProcessor.h"

struct Subscriber;

// Temporary stand-in, to be replaced by the game's real lobby callback: the
// connection manager's listener that the game pumps once per frame, with the
// least of the lobby's sending that a networked match needs. It sends over
// its connection manager (the process-wide one unless given another).
class KLVLobbyCallback : public ZQ2::PacketProcessorCallback {
public:
    static constexpr int32_t kRoomLink = 0x7FFFFFFF;
    static constexpr int32_t kNoClient = 0x3FFFFFFF;
    enum Mode : int32_t { kClient = 0, kServer = 1 };

    KLVLobbyCallback() = default;
    explicit KLVLobbyCallback(ZQ2::PacketProcessor* processor) : packets(processor) {}
    ~KLVLobbyCallback() override = default;
    KLVLobbyCallback(const KLVLobbyCallback&) = delete;
    KLVLobbyCallback& operator=(const KLVLobbyCallback&) = delete;

    // Pumps the connection manager; the lobby protocol is not built yet.
    void Pump();

    void OnConnected(int32_t) override {}
    void OnDisconnected(int32_t, int32_t) override {}
    void OnMessage(int32_t, const uint8_t*, int32_t) override {}
    void OnOutOfBandMessage(const sockaddr_in&, const uint8_t*, int32_t) override {}
    void OnTimeoutWarning(int32_t) override {}

    // Stand-in sending: one client on one channel (refused unless it is
    // connected), or every connected recipient.
    virtual bool Send(int32_t clientIndex, int32_t channel, const uint8_t* data, int32_t length);
    void SendToClientList(const std::list<Subscriber>& recipients, int32_t channel, const uint8_t* data,
                          int32_t length);

    ZQ2::PacketProcessor* Packets() const { return packets ? packets : ZQ2::PacketProcessor::GetSingleton(); }

    int32_t mode = kClient;
    int32_t roomLink = kRoomLink;

    // The process-wide lobby callback; null until published.
    static KLVLobbyCallback* GetSingleton() { return ZQSingleton<KLVLobbyCallback>::Get(); }

private:
    ZQ2::PacketProcessor* packets = nullptr;
};
