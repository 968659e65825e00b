/*
 * Edits and searches a chat room's member list by linear scan. AddMember relies on IsMember to
 * turn away a repeated player, and the lookup by id reads through the stored pointers, so a player
 * must be removed before it is destroyed.
 */
#include "lobby/chat/ChatRoom.h"

#include <algorithm>

#include "lobby/room/ZQLobbyPlayer.h"

bool ChatRoom::AddMember(ZQLobbyPlayer* player) {
    if (!player || IsMember(player)) return false;
    members.push_back(player);
    return true;
}

bool ChatRoom::RemoveMember(ZQLobbyPlayer* player) {
    const auto found = std::find(members.begin(), members.end(), player);
    if (found == members.end()) return false;
    members.erase(found);
    return true;
}

bool ChatRoom::IsMember(const ZQLobbyPlayer* player) const {
    return std::find(members.begin(), members.end(), player) != members.end();
}

bool ChatRoom::IsMember(uint32_t playerId) const {
    return std::any_of(members.begin(), members.end(), [playerId](const ZQLobbyPlayer* p) { return p->id == playerId; });
}
