// What one source may cost a room host: connections per address and their
// time to log in, queued bytes per connection, requests per kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/KLVLobby.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyPlayer.h"
#include "lobby/ZQRoomGuard.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

namespace {

using namespace LobbyMsg;

// A hosted room on loopback and plain connection managers that connect to
// it and never log in, all from 127.0.0.1, on the hand-driven clock.
class Crowd : public testing::Test {
protected:
    static constexpr int kStrangers = ZQRoomGuard::kConnectionsPerAddress + 2;

    Crowd()
    {
        EXPECT_TRUE(StartOnLoopback(hostPackets, 32));
        host = std::make_unique<KLVLobbyCallback>(&hostPackets);
        hostPackets.SetCallback(host.get());
        host->keepsLastRoom = false;
        host->roomFolder = folder.Path() + "/";
        host->secretKeyPath = folder.Join("secret.key");
        host->installationKeyPath = folder.Join("installation.key");
        host->mode = ZQLobbyCallback::kServer;
        host->lobbyPort = hostPackets.GetBoundPort();
        CreateGuid(&roomId);
        host->ChangeLobby(&roomId, "Moon Base", "127.0.0.1", 0);
        host->room->maxPlayers = 32;
        for (int i = 0; i < kStrangers; ++i) {
            strangers.push_back(std::make_unique<ZQ2::PacketProcessor>());
            EXPECT_TRUE(StartOnLoopback(*strangers.back(), 2));
            ears.push_back(std::make_unique<RecordingListener>());
            strangers.back()->SetCallback(ears.back().get());
            strangers.back()->SetHandshakeMask(host->protocolVersion);
        }
    }
    ~Crowd() override { host.reset(); }

    void Run(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 50) {
            clock.Advance(50);
            host->Update(50.0f);
            for (size_t i = 0; i < strangers.size(); ++i)
                strangers[i]->Update(ears[i].get());
        }
    }
    int Standing() const
    {
        int count = 0;
        for (int32_t i = 0; i < hostPackets.GetConnectionCount(); ++i)
            count += hostPackets.IsConnected(i);
        return count;
    }
    int32_t FirstStanding() const
    {
        for (int32_t i = 0; i < hostPackets.GetConnectionCount(); ++i)
            if (hostPackets.IsConnected(i))
                return i;
        return -1;
    }

    ManualClock clock;
    FileTestFolder folder;
    ZQGuid roomId;
    ZQ2::PacketProcessor hostPackets;
    std::unique_ptr<KLVLobbyCallback> host;
    std::vector<std::unique_ptr<ZQ2::PacketProcessor>> strangers;
    std::vector<std::unique_ptr<RecordingListener>> ears;  // one for each stranger
};

}  // namespace

TEST_F(Crowd, OneAddressHasItsPlacesAndNoConnectionStaysWithoutALogin)
{
    Run(200);
    for (auto& s : strangers)
        s->Connect(LoopbackAddress(hostPackets.GetBoundPort()));
    // The handshake lets one address in a few a second: by now all were.
    Run(6000);
    EXPECT_EQ(Standing(), int(ZQRoomGuard::kConnectionsPerAddress));
    int dropped = 0;
    for (const auto& ear : ears)
        dropped += !ear->disconnected.empty();
    EXPECT_EQ(dropped, kStrangers - int(ZQRoomGuard::kConnectionsPerAddress));

    // One of them logs in: it stays while the others are dropped, however
    // busily they keep their links alive.
    const int32_t member = FirstStanding();
    ASSERT_GE(member, 0);
    auto made = std::make_unique<ZQLobbyPlayer>();
    made->name = "Ann";
    ZQLobbyPlayer* ann = host->room->AddNewPlayer(std::move(made));
    ann->clientIndex = member;
    ann->status = ZQLobbyPlayer::kOnline;
    Run(ZQRoomGuard::kLoginDeadlineMs + 1000);
    EXPECT_EQ(Standing(), 1);
    EXPECT_TRUE(hostPackets.IsConnected(member));

    // Its player logs out and stays connected: the deadline runs again.
    ann->clientIndex = ZQLobbyPlayer::kNoClient;
    ann->status = 0;
    Run(ZQRoomGuard::kLoginDeadlineMs - 2000);
    EXPECT_TRUE(hostPackets.IsConnected(member));
    Run(3000);
    EXPECT_EQ(Standing(), 0);
}

TEST_F(Crowd, AConnectionThatReadsNothingHasABoundedQueue)
{
    Run(200);
    strangers[0]->Connect(LoopbackAddress(hostPackets.GetBoundPort()));
    Run(3000);
    const int32_t index = FirstStanding();
    ASSERT_GE(index, 0);
    // Its own manager stops: nothing is acknowledged any more.
    strangers.clear();
    const std::vector<uint8_t> block(500, 7);
    int taken = 0;
    for (int i = 0; i < 800; ++i)
        taken += host->Send(index, ZQLobbyCallback::kReliable, block.data(), int32_t(block.size()));
    EXPECT_LE(hostPackets.GetQueuedBytes(index), ZQLobbyCallback::kMaxQueuedBytes);
    EXPECT_LT(taken, 800);
    EXPECT_GT(taken, 0);
}

// A connection without a login may ask for the room facts, but not at any
// rate; each kind has its own budget, and the budget fills again with time.
TEST(RoomRequests, EachKindIsRateLimitedPerConnection)
{
    struct Host : RecordingLobby {
        bool IsClientConnected(int32_t) const override { return true; }
        size_t Count(uint32_t code) const
        {
            size_t n = 0;
            for (const Sent& s : sent)
                n += CodeOf(s.bytes) == Type(code);
            return n;
        }
    };
    ManualClock clock;
    KLVLobby room;
    Host host;
    host.room = &room;
    host.mode = ZQLobbyCallback::kServer;
    const auto ask = Words({Type(LobbyInfoRequest), 0});
    for (int i = 0; i < 200; ++i)
        host.Deliver(3, ask);
    const size_t burst = host.Count(LobbyInfo);
    EXPECT_EQ(burst, size_t(ZQRoomGuard::kRequestBurst));
    // Another connection has a budget of its own.
    host.Deliver(4, ask);
    EXPECT_EQ(host.Count(LobbyInfo), burst + 1);
    clock.Advance(1000);
    for (int i = 0; i < 200; ++i)
        host.Deliver(3, ask);
    EXPECT_EQ(host.Count(LobbyInfo), burst + 1 + size_t(ZQRoomGuard::kRequestsPerSecond));
    host.room = nullptr;
}

TEST(RoomGuard, NewAccountsAreBoundedPerAddressAndInAllPerHour)
{
    ZQRoomGuard guard;
    uint32_t now = 5000;
    for (size_t i = 0; i < ZQRoomGuard::kAccountsPerAddressPerHour; ++i)
        EXPECT_TRUE(guard.AdmitNewAccount(1, now));
    EXPECT_FALSE(guard.AdmitNewAccount(1, now));
    // The hour is counted from each account: the first frees its place.
    now += ZQRoomGuard::kHourMs;
    EXPECT_TRUE(guard.AdmitNewAccount(1, now));
    // Many addresses together meet the room's own bound.
    size_t admitted = 0;
    for (uint32_t address = 100; address < 200; ++address)
        admitted += guard.AdmitNewAccount(address, now);
    EXPECT_EQ(admitted + 1, ZQRoomGuard::kAccountsPerHour);
}

// The quarter-minute list of every player goes to members only.
TEST_F(Crowd, ThePeriodicPlayerListReachesMembersOnly)
{
    Run(200);
    for (int i = 0; i < 2; ++i)
        strangers[size_t(i)]->Connect(LoopbackAddress(hostPackets.GetBoundPort()));
    Run(3000);
    const int32_t member = FirstStanding();
    ASSERT_GE(member, 0);
    ASSERT_EQ(Standing(), 2);
    auto made = std::make_unique<ZQLobbyPlayer>();
    made->name = "Ann";
    ZQLobbyPlayer* ann = host->room->AddNewPlayer(std::move(made));
    ann->clientIndex = member;
    ann->status = ZQLobbyPlayer::kOnline;
    const uint16_t memberPort = hostPackets.GetPort(member);
    Run(15000);
    int toMember = 0, toStranger = 0;
    for (size_t s = 0; s < 2; ++s)
        for (const HeardMessage& m : ears[s]->messages)
            if (CodeOf(m.bytes) == Type(PlayerUpdateList))
                (strangers[s]->GetBoundPort() == ntohs(memberPort) ? toMember : toStranger) += 1;
    EXPECT_GT(toMember, 0);
    EXPECT_EQ(toStranger, 0);
}
