#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ZQGuid.h"

// One remembered login of a game room, or a local profile offered for it:
// what the change-player dialog lists and what logs in without asking.
struct SavedLogin {
    ZQGuid playerGuid;
    int32_t playerId = 0;  // 0 for an entry made from a profile
    std::string name;
    std::string password;
    // 1 for a local profile with no login stored for this room: logging in
    // with it asks for a new player.
    uint8_t newPlayer = 0;
    // Where the room was when the login was saved. A room id is public, so
    // a password goes out unasked only to the room at that address.
    std::string roomAddress;
    int32_t roomPort = 0;

    bool IsBoundTo(const std::string& address, int32_t port) const
    {
        return !newPlayer && playerId != 0 && !roomAddress.empty() && roomAddress == address && roomPort == port;
    }
};
