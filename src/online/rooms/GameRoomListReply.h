#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "online/rooms/GameRoomListEntry.h"

// The master server's list of game rooms, read from the reply's body.
//
// The first line is "status,count,message"; with the status "success" the
// next count lines are rooms in fixed columns:
//
//   0-35 room id (GUID text), then three texts each led by its length in
//   3 digits (name, location, notes), then the address (15 characters), the
//   port, the online and the total players (6 characters each).
//
// The reply comes from outside: a line ends at a line feed or at the end of
// the body, and reading stops at the end whatever count the first line
// gave. A room line too short for its fixed columns or its texts, or with a
// number out of range, ends the reading as "Data corrupted ..."; the rooms
// before it stay. A room whose address is no single host's (not dotted
// IPv4, 0.0.0.0, broadcast, multicast or reserved) is left out.
struct GameRoomListReply {
    static constexpr size_t kMinRoomLine = 69;
    static constexpr const char* kCorrupted = "Data corrupted ...";
    static constexpr const char* kFailed = "An error occurred ...";

    std::vector<std::unique_ptr<GameRoomListEntry>> rooms;
    // What the list shows in place of the rooms (a failure, or a message the
    // server sent); empty when it shows the rooms.
    std::string message;
};

GameRoomListReply ReadGameRoomListReply(std::string_view body);
