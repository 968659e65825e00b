#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "engine/entities/ZQFourCC.h"

struct ZQGuid;

// The dialog kind of the game-room list, which the lobby service looks for
// over the online scene.
inline constexpr uint32_t ZQKindChangeLobby = ZQFourCC("LBSL");

// What the lobby service hands a room on the local network that answered
// the find query to: the game-room list open over the online scene, which
// takes the answer only when it asked for it.
class KLVFoundRoomList {
public:
    virtual ~KLVFoundRoomList() = default;
    virtual void OnRoomFound(const sockaddr_in& from, const ZQGuid& roomId, const std::string& name,
                             const std::string& location, const std::string& notes, uint32_t visiblePlayers,
                             uint32_t onlinePlayers) = 0;
};
