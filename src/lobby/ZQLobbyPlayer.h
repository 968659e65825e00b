#pragma once
#include <cstdint>

// Stand-in for the lobby service's player record, with only the fields that
// board play reads. The lobby subsystem replaces it.
class ZQLobbyPlayer {
public:
    static constexpr int32_t kNoClient = 0x3FFFFFFF;

    virtual ~ZQLobbyPlayer() = default;

    uint32_t id = 0;
    int32_t clientIndex = kNoClient;
    int32_t ping = -1;  // ms; -1 while none was measured
};
