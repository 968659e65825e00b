#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ZQGuid.h"

// One row of the game-room list: a room this installation hosts (from its
// saved room file), a room that answered the find query on the local
// network, or a room the master server lists. Rows are merged by room id.
struct GameRoomListEntry {
    enum Kind : int32_t { kInternet = 0, kLan = 1, kLocal = 2 };

    ZQGuid roomId;
    std::string name;
    std::string location;
    std::string notes;
    // As the master server gives it.
    std::string address;
    // The dotted source address of a LAN answer; empty for other rows.
    std::string lanAddress;
    uint16_t port = 0;
    uint16_t lanPort = 0;
    int32_t onlinePlayers = 0;
    int32_t totalPlayers = 0;
    uint8_t local = 0;

    Kind GetKind() const { return local ? kLocal : !lanAddress.empty() ? kLan : kInternet; }
    // The texts without the control bytes outside text may carry.
    void DropControlBytes();
};

// Removes the bytes below 32 and 127: outside text shown in the list and
// the details must not carry line breaks or other controls.
void DropControlBytes(std::string& text);

// The row's line in the list, cut by character count for the fixed-pitch
// list font: two cells of the connection mark, the name (32 with the mark),
// the location (to 49) and the players.
std::string GameRoomListLine(const GameRoomListEntry& entry);
// The details of a row, or of no row when entry is null.
std::string GameRoomDetails(const GameRoomListEntry* entry);
