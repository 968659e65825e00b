/*
 * Starts two connection managers on loopback, gives each a lobby with its own folder and key
 * paths, and hands host and member the ports their managers bound.
 */
#include "support/LoopbackLobbies.h"

#include <gtest/gtest.h>

#include <string>

LoopbackLobbies::LoopbackLobbies(int32_t maxConnections)
{
    CreateGuid(&roomId);
    for (int i = 0; i < 2; ++i) {
        // A failed start marks the test as failed but does not stop the constructor, so the
        // remaining setup still runs.
        EXPECT_TRUE(StartOnLoopback(packets[i], maxConnections));
        lobbies[i] = std::make_unique<KLVLobbyCallback>(&packets[i]);
        packets[i].SetCallback(lobbies[i].get());
        KLVLobbyCallback& l = *lobbies[i];
        l.keepsLastRoom = false;
        const std::string name = i == 0 ? "host" : "member";
        folder.MakeFolder(name);
        l.roomFolder = folder.Join(name);
        l.secretKeyPath = folder.Join(name + ".secret");
        l.installationKeyPath = folder.Join(name + ".installation");
    }
    host().mode = ZQLobbyCallback::kServer;
    host().lobbyPort = packets[0].GetBoundPort();
    member().clientPort = packets[1].GetBoundPort();
}

LoopbackLobbies::~LoopbackLobbies()
{
    lobbies[0].reset();
    lobbies[1].reset();
}
