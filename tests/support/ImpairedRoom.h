// A room host and its members, each a program of its own (a connection
// manager, its lobby service and its room) on 127.0.0.1 over the impaired
// network, on the test's clock. The members are seated on their
// connections directly, as a login would seat them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "engine/core/ZQGuid.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/RecordingChatView.h"
#include "support/SeatedRoom.h"

// A program's lobby service; a test may send on a connection as it would.
class RoomProgramLobby : public KLVLobbyCallback {
public:
    using KLVLobbyCallback::KLVLobbyCallback;
    using ZQLobbyCallback::SendOrdered;
};

// One program of the room, its views there for a test to attach.
struct RoomProgram {
    RoomProgram(FileTestFolder& folder, const std::string& name, bool server, const ZQGuid& roomId);
    ~RoomProgram();
    RoomProgram(const RoomProgram&) = delete;
    RoomProgram& operator=(const RoomProgram&) = delete;

    // A record of that player in this program's room, online.
    KLVPlayer* Record(uint32_t id, const std::string& name);
    // The plain chat lines this program showed from that sender.
    std::vector<std::string> LinesFrom(uint32_t senderId) const;

    ZQ2::PacketProcessor packets;
    RecordingChatView chat;
    RecordingOnlineScene scene;
    RoomProgramLobby lobby;
    KLVLobby room;
    // Its program stops reading the network.
    bool frozen = false;
};

class ImpairedRoom : public testing::Test {
protected:
    // The members' ids are 1, 2, ... in the order of their names.
    ImpairedRoom(uint32_t seed, ImpairedNetwork::Impairment impairment, const ZQGuid& roomId,
                 const std::vector<std::string>& memberNames);

    // Every program on the network, the members connected to the host and
    // seated there; with membersKnowEachOther each member also holds the
    // others' records, as the room's list would have told it.
    void SeatMembers(bool membersKnowEachOther);

    std::vector<RoomProgram*> All();
    std::vector<RoomProgram*> Members();
    RoomProgram& Member(size_t index) { return *members.at(index); }
    // The host's connection to that player.
    int32_t IndexOf(uint32_t id) { return host.room.FindPlayer(id)->clientIndex; }

    // Frames of 10 ms until done holds, at most ms of the test's clock;
    // each frame first does what the test adds (the attack, the talk).
    bool RunUntil(uint32_t ms, const std::function<bool()>& done, const std::function<void(uint32_t)>& each = {});

    ManualClock clock;
    FileTestFolder folder;
    ImpairedNetwork network;
    RoomProgram host;
    std::vector<std::unique_ptr<RoomProgram>> members;
    std::vector<std::string> names;
};

// Two programs' lobby services on one impaired network, on the test's clock,
// with no room: the first connects, the second accepts.
struct ProgramPair {
    ProgramPair(uint32_t seed, ImpairedNetwork::Impairment impairment);

    // Frames of 10 ms of both, for ms of the test's clock or until done holds.
    void Pump(uint32_t ms, const std::function<bool()>& done = {});

    ManualClock clock;
    ImpairedNetwork network;
    ZQ2::PacketProcessor processors[2];
    KLVLobbyCallback lobbies[2]{KLVLobbyCallback(&processors[0]), KLVLobbyCallback(&processors[1])};
    // Both managers bound a port: a test asserts it first.
    bool started = false;
};
