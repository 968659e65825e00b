#pragma once
#include <cstdint>

// Stand-in for the lobby service's player record, with only the fields that
// board play reads. The lobby subsystem replaces it.
class ZQLobbyPlayer {
public:
    static constexpr int32_t kNoClient = 0x3FFFFFFF;
    // Status bit: the player's details are still being asked for.
    static constexpr uint32_t kDetailsRequested = 0x40;

    virtual ~ZQLobbyPlayer() = default;

    uint32_t id = 0;
    int32_t clientIndex = kNoClient;
    int32_t ping = -1;  // ms; -1 while none was measured
    uint32_t status = 0;
    // Public and local-network addresses; both in network byte order, 0
    // while unknown.
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    // The last in-band or out-of-band ping sent to this player.
    uint8_t pingId = 0;
    uint32_t pingSentAt = 0;
};
