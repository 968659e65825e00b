#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ZQLobbyPlayer;

// One chat room of a game room, owned by the room's chat-room list.
struct ChatRoom {
    static constexpr int32_t kPublicRoom = 1;

    int32_t id = 0;
    int32_t owner = -1;  // player id; -1 none
    std::string name;
    uint8_t gameRoom = 0;   // opened by the host for a game; not listed
    uint8_t permanent = 0;  // the public room: kept when empty, joined without asking
    // In order of joining, each player at most once (not owned).
    std::vector<ZQLobbyPlayer*> members;
    int32_t age = 0;  // client only: 2 when in the last list received

    // False when the player is listed already.
    bool AddMember(ZQLobbyPlayer* player);
    // False when the player was not listed.
    bool RemoveMember(ZQLobbyPlayer* player);
    bool IsMember(const ZQLobbyPlayer* player) const;
    bool IsMember(uint32_t playerId) const;
};
