// A host and a member, each with its own connection manager on loopback
// and its own room folder and key files, on the hand-driven clock: the pair
// the lobby's link tests drive frame by frame. Neither has opened a room.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/ZQGuid.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"

class LoopbackLobbies {
public:
    // Each manager takes that many connections; the host serves at its
    // manager's port, the member links from its own.
    explicit LoopbackLobbies(int32_t maxConnections);
    // The lobbies go before the managers they speak through, host first.
    ~LoopbackLobbies();
    LoopbackLobbies(const LoopbackLobbies&) = delete;
    LoopbackLobbies& operator=(const LoopbackLobbies&) = delete;

    KLVLobbyCallback& host() { return *lobbies[0]; }
    KLVLobbyCallback& member() { return *lobbies[1]; }

    ManualClock clock;
    FileTestFolder folder;
    // The room the tests open, a new id each time.
    ZQGuid roomId;
    ZQ2::PacketProcessor packets[2];
    std::unique_ptr<KLVLobbyCallback> lobbies[2];
};
