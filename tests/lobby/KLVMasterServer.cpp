/*
 * Checks what a hosting lobby reports over HTTP to a master server, using a small server on
 * loopback that keeps every request it gets. The fixture starts the packets and builds a host
 * around them. A test then opens a room, calls Update to let time pass, and reads the request
 * bodies back through a helper that waits for them. Update has to come after the room's public
 * flag is set, because the first report goes out on the first Update. Closing the room sends a
 * last report that withdraws it.
 */
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"
#include "support/TestHttpServer.h"

namespace {

// The bodies the fixture master server received, waiting up to 5 s for at
// least count of them.
std::vector<std::string> Bodies(const TestHttpServer& server, size_t count)
{
    // The deadline is on the steady clock, so a change of the system time can neither shorten nor
    // stretch the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::string> requests = server.Requests();
    while (requests.size() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        requests = server.Requests();
    }
    std::vector<std::string> bodies;
    for (const std::string& r : requests) {
        const size_t start = r.find("\r\n\r\n");
        // A request with no blank line gives an empty body instead of being skipped, so bodies and
        // requests keep the same indexes. The 4 steps over the blank line itself.
        bodies.push_back(start == std::string::npos ? std::string() : r.substr(start + 4));
    }
    // On timeout this returns fewer bodies than asked for, so callers assert the size before they
    // index.
    return bodies;
}

// Takes everything after "&key=" to the end of the body, which works only while the key is the
// last field.
std::string KeyOf(const std::string& body)
{
    const size_t at = body.find("&key=");
    return at == std::string::npos ? std::string() : body.substr(at + 5);
}

// A host of a public room, registering with the fixture.
class MasterServer : public testing::Test {
protected:
    MasterServer() : server({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK", 0, 0, false})
    {
        CreateGuid(&roomId);
        // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(StartOnLoopback(packets, 4));
        host = Host(packets, "installation.key");
    }
    // The callback keeps working on p, so p must outlive it. Callbacks built with different key
    // files stand for different installations, though they share the folder's secret key. The port
    // is read here, so p should be started first or the caller must set lobbyPort afterwards.
    std::unique_ptr<KLVLobbyCallback> Host(ZQ2::PacketProcessor& p, const std::string& keyFile)
    {
        auto lobby = std::make_unique<KLVLobbyCallback>(&p);
        lobby->keepsLastRoom = false;
        lobby->mode = ZQLobbyCallback::kServer;
        lobby->lobbyPort = p.GetBoundPort();
        lobby->roomFolder = folder.Path();
        lobby->secretKeyPath = folder.Join("secret.key");
        lobby->installationKeyPath = folder.Join(keyFile);
        lobby->masterServerAddress = "127.0.0.1";
        lobby->masterServerPort = server.Port();
        return lobby;
    }
    void Open(KLVLobbyCallback& lobby)
    {
        lobby.ChangeLobby(&roomId, "Moon-Base #2!", "127.0.0.1", 0);
        lobby.room->isPublic = 1;
        // Comes after ChangeLobby, because the code is made from the open room's name and its
        // installation key path.
        lobby.room->adminCode = MakeAdminCode(lobby.room->name, ZQLobby::kAdminCodeLength, roomId,
                                              lobby.room->InstallationKeyPath());
    }

    TestHttpServer server;
    FileTestFolder folder;
    ZQGuid roomId;
    ZQ2::PacketProcessor packets;
    // Declared last and so destroyed first, while the packets, folder and server it uses still
    // exist.
    std::unique_ptr<KLVLobbyCallback> host;
};

TEST_F(MasterServer, AnOpenPublicRoomRegistersAtOnceThenEveryMinuteAndWithdrawsOnClosing)
{
    Open(*host);
    for (const char* name : {"Deleted", "Ann"}) {
        auto player = std::make_unique<ZQLobbyPlayer>();
        player->name = name;
        ZQLobbyPlayer* p = host->room->AddNewPlayer(std::move(player));
        // A deleted record stays in the room's list but must not be counted: two players are added
        // and the report says totalplayers=1.
        if (std::string(name) == "Deleted")
            p->status = ZQLobbyPlayer::kDeletedByRoom;
        else
            p->clientIndex = ZQLobbyCallback::kOwnClient;  // the host's own player
    }
    host->Update(16);
    auto bodies = Bodies(server, 1);
    ASSERT_EQ(bodies.size(), 1u);
    // Punctuation and spaces in the name are percent-encoded, even the hyphen. The key is left off
    // here and checked by its form below.
    const std::string expected = "id=" + GuidToText(roomId) + "&name=Moon%2DBase%20%232%21&location=&notes=&port=" +
                                 std::to_string(host->lobbyPort) + "&totalplayers=1&onlineplayers=1&active=1&key=";
    EXPECT_EQ(bodies[0].substr(0, expected.size()), expected);
    const std::string key = KeyOf(bodies[0]);
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    ASSERT_NE(server.Requests()[0].find("POST /cgi-bin/klvupdateserver.pl"), std::string::npos);

    // Nothing more within the minute; one more after it.
    for (int i = 0; i < 59; ++i)
        host->Update(1000);
    // Gives a report sent too early time to arrive; 59 s have passed since the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.Requests().size(), 1u);
    host->Update(1000);
    host->Update(16);  // the countdown is past 0 only now
    host->Update(16);
    bodies = Bodies(server, 2);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(KeyOf(bodies[1]), key) << "one key per room and installation";

    host->ChangeLobby(nullptr, "", "", 0);
    bodies = Bodies(server, 3);
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_NE(bodies[2].find("&active=0&key=" + key), std::string::npos);
}

TEST_F(MasterServer, AHostWhoseLobbyPortIsHeldRegistersThePortItListensOn)
{
    // Another program has the lobby port; the room's start binds a later one.
    TestUdpSocket holder;
    ASSERT_TRUE(holder.IsOpen());
    const uint16_t held = ntohs(holder.Address().sin_port);
    ZQ2::PacketProcessor unstarted;
    unstarted.SetBindAddress(htonl(INADDR_LOOPBACK));
    auto late = Host(unstarted, "installation.key");
    // Replaces the port Host read from packets that had not started yet.
    late->lobbyPort = held;
    Open(*late);
    late->Update(16);
    const uint16_t listening = unstarted.GetBoundPort();
    ASSERT_NE(listening, 0);
    ASSERT_NE(listening, held);
    EXPECT_EQ(late->room->port, listening);
    const auto bodies = Bodies(server, 1);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("&port=" + std::to_string(listening) + "&"), std::string::npos) << bodies[0];
    late->ChangeLobby(nullptr, "", "", 0);
    // Lets the withdrawal come in before the test's objects go; its content is not checked.
    Bodies(server, 2);
}

TEST_F(MasterServer, AnotherInstallationCannotSpeakForTheRoom)
{
    Open(*host);
    host->Update(16);
    ZQ2::PacketProcessor otherPackets;
    ASSERT_TRUE(StartOnLoopback(otherPackets, 4));
    auto other = Host(otherPackets, "other-installation.key");
    // A folder of its own keeps the two hosts of the same room id from sharing room files.
    other->roomFolder = folder.Join("other");
    folder.MakeFolder("other");
    Open(*other);
    other->Update(16);
    const auto bodies = Bodies(server, 2);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(KeyOf(bodies[0]), KeyOf(bodies[1]));
    // Without this, a second report with no key at all would pass as a different one.
    EXPECT_FALSE(KeyOf(bodies[1]).empty());
}

TEST_F(MasterServer, NothingFromAClientOrAPrivateRoom)
{
    Open(*host);
    // Open made the room public, so this must come before the first Update.
    host->room->isPublic = 0;
    host->Update(16);
    host->ChangeLobby(nullptr, "", "", 0);
    host->mode = ZQLobbyCallback::kClient;
    Open(*host);
    host->Update(16);
    host->ChangeLobby(nullptr, "", "", 0);
    // Silence cannot be polled for, so the test waits a fixed time before it looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
