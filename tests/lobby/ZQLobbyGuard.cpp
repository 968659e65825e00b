// What one source may cost a room host: connections per address and their
// time to log in, queued bytes per connection, requests per kind.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/KLVPlayer.h"
#include "lobby/guard/ZQRoomGuard.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2Wire.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedNetwork.h"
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
            for (size_t i = 0; i < strangers.size(); ++i) {
                strangers[i]->Update(ears[i].get());
                if (strangerStep)
                    strangerStep(i);
            }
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
    std::function<void(size_t)> strangerStep;              // after each stranger's frame
};

// A program of the room's protocol with its player box open: it sends
// nothing of its own, but answers every ping.
void AnswerPings(ZQ2::PacketProcessor& s, const RecordingListener& ear, size_t& heard)
{
    for (; heard < ear.messages.size(); ++heard) {
        const std::vector<uint8_t>& m = ear.messages[heard].bytes;
        if (CodeOf(m) == Type(Ping) && m.size() >= 9) {
            std::vector<uint8_t> pong(m);
            pong[3] = uint8_t(Type(Pong));
            s.Send(0, ZQ2::ChannelUnreliable, pong.data(), int32_t(pong.size()), 0);
        }
    }
}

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
    host->room->BindClient(ann, member);
    ann->status = ZQLobbyPlayer::kOnline;
    Run(ZQRoomGuard::kLoginDeadlineMs + 1000);
    EXPECT_EQ(Standing(), 1);
    EXPECT_TRUE(hostPackets.IsConnected(member));

    // Its player logs out and stays connected: the deadline runs again.
    host->room->BindClient(ann, ZQLobbyPlayer::kNoClient);
    ann->status = 0;
    Run(ZQRoomGuard::kLoginDeadlineMs - 2000);
    EXPECT_TRUE(hostPackets.IsConnected(member));
    Run(3000);
    EXPECT_EQ(Standing(), 0);
}

// A program whose player box stays open sends nothing while its player
// types: the room asks whether it is there, and its answers keep its place
// up to the newcomer's cap, while a silent connection beside it goes at the
// login deadline.
TEST_F(Crowd, APlayerBoxThatAnswersPingsKeepsItsPlaceUpToTheCap)
{
    size_t heard = 0;
    strangerStep = [&](size_t i) {
        if (i == 0)
            AnswerPings(*strangers[0], *ears[0], heard);
    };
    Run(200);
    for (int i = 0; i < 2; ++i)
        strangers[size_t(i)]->Connect(LoopbackAddress(hostPackets.GetBoundPort()));
    Run(3000);
    ASSERT_EQ(Standing(), 2);
    Run(ZQRoomGuard::kLoginDeadlineMs + 2000);
    EXPECT_TRUE(ears[1]->disconnected.size() == 1) << "the silent one went at the deadline";
    EXPECT_TRUE(ears[0]->disconnected.empty()) << "the one that answers stays";
    Run(ZQRoomGuard::kNewcomerMaxMs - ZQRoomGuard::kLoginDeadlineMs - 8000);
    EXPECT_TRUE(ears[0]->disconnected.empty()) << "still within the cap";
    Run(ZQRoomGuard::kLoginDeadlineMs + 15000);
    EXPECT_EQ(ears[0]->disconnected.size(), 1u) << "past the cap, answering or not";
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

// Four addresses spending their ten each leave the rest of the hour's
// accounts to addresses that have made none: one each.
TEST(RoomGuard, TheLastAccountsOfTheHourAreKeptForAddressesThatMadeNone)
{
    ZQRoomGuard guard;
    const uint32_t now = 5000;
    const size_t open = ZQRoomGuard::kAccountsPerHour - ZQRoomGuard::kAccountsKeptForNewAddresses;
    size_t made = 0;
    for (uint32_t address = 1; address <= 6; ++address)
        for (size_t i = 0; i < ZQRoomGuard::kAccountsPerAddressPerHour; ++i)
            made += guard.AdmitNewAccount(address, now);
    EXPECT_EQ(made, open + 2) << "the fifth and sixth addresses make their first only";
    size_t newcomers = 0;
    for (uint32_t address = 100; address < 200; ++address)
        newcomers += guard.AdmitNewAccount(address, now);
    EXPECT_EQ(made + newcomers, ZQRoomGuard::kAccountsPerHour);
}

// Which logged-in player a full room lets go: the idlest account made this
// hour while those hold more than their share; else the idlest player of
// the /24 holding the most places, when it holds two or more; never one in
// a match or heard from within the grace, and none while a place already
// waits for someone's login.
TEST(RoomGuard, AFullRoomOfPlayersLetsTheIdlestOfTheFullestGo)
{
    struct Seated {
        uint32_t address;  // host order
        bool fresh, playing;
        uint32_t heardAgoMs;  // 0: not logged in
    };
    struct Case {
        const char* what;
        size_t places;
        std::vector<Seated> seated;
        int32_t goes;  // index into seated, or -1
    } cases[] = {
        {"the fullest /24, not the idlest player",
         8,
         {{0x0A000101, false, false, 60000}, {0x0A000102, false, false, 90000}, {0x0A000103, false, false, 30000},
          {0x0A000201, false, false, 500000}},
         1},
        {"every player alone in its /24", 4, {{0x0A000101, false, false, 60000}, {0x0A000201, false, false, 90000}}, -1},
        {"new accounts past their share, each alone",
         4,
         {{0x0A000101, true, false, 60000}, {0x0A000201, true, false, 90000}, {0x0A000301, true, false, 20000},
          {0x0A000401, false, false, 900000}},
         1},
        {"new accounts within their share", 4, {{0x0A000101, true, false, 60000}, {0x0A000201, false, false, 9000}}, -1},
        {"a place went to someone not logged in yet",
         8,
         {{0x0A000101, false, false, 60000}, {0x0A000102, false, false, 90000}, {0x0A000201, false, false, 0}},
         -1},
        {"the fullest /24 only plays or was just heard",
         8,
         {{0x0A000101, false, true, 900000}, {0x0A000102, false, true, 900000}, {0x0A000103, false, false, 1000},
          {0x0A000201, false, false, 40000}, {0x0A000202, false, false, 70000}},
         4},
    };
    for (const Case& c : cases) {
        ZQRoomGuard guard;
        const uint32_t now = 2000000;
        for (size_t i = 0; i < c.seated.size(); ++i) {
            const Seated& m = c.seated[i];
            const int32_t connection = int32_t(i);
            const bool in = m.heardAgoMs != 0;
            guard.Sweep(connection, 1, htonl(m.address), in, now - 10000, ZQRoomGuard::Seat{m.fresh, m.playing});
            guard.Heard(connection, now - m.heardAgoMs);
            guard.Sweep(connection, 1, htonl(m.address), in, now, ZQRoomGuard::Seat{m.fresh, m.playing});
        }
        EXPECT_EQ(guard.IdlestToMakeWay(now, c.places), c.goes) << c.what;
    }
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
    host->room->BindClient(ann, member);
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

namespace {

// A hosted room with an account for Ann ("apple"), strangers' programs that
// connect from addresses of their own, never log in and connect again when
// dropped, and Ann's own program beside them: all on the in-process network,
// on the hand-driven clock.
class Siege : public testing::Test {
protected:
    static constexpr uint32_t kFrameMs = 16;

    Siege() : network(4711, {0, 0, 0.0, 0.0})
    {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        EXPECT_TRUE(network.Start(hostPackets, 8));
        port = hostPackets.GetBoundPort();
        host = std::make_unique<KLVLobbyCallback>(&hostPackets);
        host->keepsLastRoom = false;
        host->roomFolder = folder.Path() + "/";
        host->secretKeyPath = folder.Join("secret.key");
        host->installationKeyPath = folder.Join("installation.key");
        host->mode = ZQLobbyCallback::kServer;
        host->lobbyPort = port;
        CreateGuid(&roomId);
        host->ChangeLobby(&roomId, "Moon Base", "127.0.0.1", port);
        auto made = std::make_unique<ZQLobbyPlayer>();
        made->name = "ANN";
        ZQLobbyPlayer* ann = host->room->AddNewPlayer(std::move(made));
        EXPECT_TRUE(ann && ann->SetPassword("apple", host->room->RecordScope()));
        EXPECT_TRUE(network.Start(memberPackets, 4, 200));
        member = std::make_unique<KLVLobbyCallback>(&memberPackets);
        member->keepsLastRoom = false;
        member->roomFolder = folder.Path() + "/member/";
        folder.MakeFolder("member");
        member->secretKeyPath = folder.Join("member/secret.key");
        member->installationKeyPath = folder.Join("member/installation.key");
        member->clientPort = memberPackets.GetBoundPort();
        profile.name = "ANN";
    }
    ~Siege() override
    {
        member.reset();
        host.reset();
        ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
    }

    // Places for the room, and programs from each of these addresses.
    void Besiege(int32_t places, int addresses, int perAddress)
    {
        host->room->maxPlayers = places;
        hostPackets.FreeConnections();
        for (int a = 0; a < addresses; ++a)
            for (int k = 0; k < perAddress; ++k) {
                strangers.push_back(std::make_unique<ZQ2::PacketProcessor>());
                ZQ2::PacketProcessor& s = *strangers.back();
                EXPECT_TRUE(StartOnLoopback(s, 1));
                s.SetHandshakeMask(host->protocolVersion);
                s.SetTimeouts(30000, 2000, 15000, 20000);
                sockaddr_in self = LoopbackAddress(uint16_t(40000 + k), 1);
                self.sin_addr.s_addr = htonl(0x0A000000u | uint32_t(a + 1) << 8 | 7);
                s.SetLink(network.Attach(self));
                ears.push_back(std::make_unique<RecordingListener>());
            }
    }
    void Run(uint32_t ms, const std::function<bool()>& done = [] { return false; })
    {
        for (uint32_t t = 0; t < ms && !done(); t += kFrameMs) {
            clock.Advance(kFrameMs);
            host->Update(float(kFrameMs));
            for (size_t i = 0; i < strangers.size(); ++i) {
                if (strangers[i]->GetState(0) == ZQ2::ConnFree)
                    strangers[i]->Connect(LoopbackAddress(port, 1));
                strangers[i]->Update(ears[i].get());
                if (strangerStep)
                    strangerStep(i);
            }
            member->Update(float(kFrameMs));
            // The host checks passwords on its worker, in real time: the
            // game's clock waits for it, a bounded while.
            for (int wait = 0; wait < 2000 && host->IsCheckingPassword(); ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                host->Update(0.0f);
            }
        }
    }
    int32_t State() const { return member->connectionState.GetState(); }
    // Ann's program opens the room and logs in; true once she is in.
    bool Enter(uint32_t withinMs)
    {
        member->ChangeLobby(&roomId, "Moon Base", "127.0.0.1", port);
        Run(withinMs, [&] { return State() == ZQLobbyCallback::kConnected; });
        if (State() != ZQLobbyCallback::kConnected)
            return false;
        LogIn();
        Run(5000, [&] { return State() == ZQLobbyCallback::kLoggedIn; });
        return State() == ZQLobbyCallback::kLoggedIn;
    }
    void LogIn()
    {
        member->SetLocalPlayer(&profile);
        member->Login(roomId, "ANN", "apple", "", member->LoginVersion(), false, false);
    }
    int Busy() const
    {
        int busy = 0;
        for (int32_t i = 0; i < hostPackets.GetConnectionCount(); ++i)
            busy += hostPackets.GetState(i) != ZQ2::ConnFree;
        return busy;
    }
    int MostFromOneAddress() const
    {
        std::map<uint32_t, int> from;
        int most = 0;
        for (int32_t i = 0; i < hostPackets.GetConnectionCount(); ++i)
            if (hostPackets.IsConnected(i))
                most = std::max(most, ++from[hostPackets.GetAddress(i)]);
        return most;
    }

    ManualClock clock;
    FileTestFolder folder;
    ImpairedNetwork network;
    ZQGuid roomId;
    uint16_t port = 0;
    ZQ2::PacketProcessor hostPackets, memberPackets;
    std::unique_ptr<KLVLobbyCallback> host, member;
    KLVPlayer profile;
    std::vector<std::unique_ptr<ZQ2::PacketProcessor>> strangers;
    std::vector<std::unique_ptr<RecordingListener>> ears;
    // What each stranger's program does after its frame, if anything.
    std::function<void(size_t)> strangerStep;
};

// Strangers' programs that log in with accounts of their own (made at the
// first login, the same ones after every reconnect), answer the room's
// pings and otherwise send nothing.
struct IdleAccounts {
    explicit IdleAccounts(size_t count) : heard(count, 0), results(count, 0), loggedIn(count, false), askedAt(count, 0)
    {
    }
    void Step(size_t i, ZQ2::PacketProcessor& s, const RecordingListener& ear, const ZQGuid& roomId,
              uint32_t version, uint32_t now)
    {
        if (!s.IsConnected(0)) {
            loggedIn[i] = false;
            askedAt[i] = 0;
            heard[i] = results[i] = ear.messages.size();
            return;
        }
        AnswerPings(s, ear, heard[i]);
        for (; results[i] < ear.messages.size(); ++results[i]) {
            const std::vector<uint8_t>& m = ear.messages[results[i]].bytes;
            if (CodeOf(m) == Type(LoginResult) && m.size() >= 8) {
                const uint32_t result = ZQ2::Get32(m.data() + 4);
                loggedIn[i] = loggedIn[i] || result == ZQLobbyCallback::LoginOk || result == ZQLobbyCallback::LoginCreated;
            }
        }
        // A login that got no answer (dropped while others were checked) goes again.
        if (!loggedIn[i] && (askedAt[i] == 0 || uint32_t(now - askedAt[i]) >= 4000)) {
            const auto bytes = LoginRequestBytes("Idle" + std::to_string(i), "idle", true, version, roomId);
            s.Send(0, ZQ2::ChannelOrdered, bytes.data(), int32_t(bytes.size()), 0);
            askedAt[i] = now == 0 ? 1 : now;
        }
    }
    size_t LoggedIn() const { return size_t(std::count(loggedIn.begin(), loggedIn.end(), true)); }
    std::vector<size_t> heard, results;
    std::vector<bool> loggedIn;
    std::vector<uint32_t> askedAt;
};

}  // namespace

// Eight addresses of four programs each log in with accounts of their own,
// stay logged in and answer pings: they hold all 32 places. Ann, a member
// of old, gets in on each of three tries and keeps her place: a full room
// that turned someone away lets the idlest of the accounts made this hour go
// while those hold more than their share, and else the idlest player of the
// /24 holding the most places. The siege comes back with the same accounts,
// and no address ever holds more than its places.
class IdleSiege : public Siege {
protected:
    // Whether the siege's accounts are old ones (made before this hour) or
    // made by its programs' first logins.
    void Hold(bool oldAccounts)
    {
        Besiege(32, 8, 4);
        if (oldAccounts)
            for (size_t i = 0; i < strangers.size(); ++i) {
                auto made = std::make_unique<ZQLobbyPlayer>();
                made->name = "Idle" + std::to_string(i);
                ZQLobbyPlayer* p = host->room->AddNewPlayer(std::move(made));
                ASSERT_TRUE(p && p->SetPassword("idle", host->room->RecordScope()));
            }
        IdleAccounts idle(strangers.size());
        strangerStep = [&](size_t i) {
            idle.Step(i, *strangers[i], *ears[i], roomId, uint32_t(host->LoginVersion()), ZQ2::NetworkClock());
        };
        Run(90000, [&] { return idle.LoggedIn() == strangers.size(); });
        ASSERT_EQ(idle.LoggedIn(), strangers.size()) << "every program holds a logged-in place";
        ASSERT_EQ(Busy(), 32);
        Run(30000);
        int entered = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Every place is taken again before each try.
            Run(20000, [&] { return Busy() == 32; });
            EXPECT_EQ(Busy(), 32) << "try " << attempt;
            const bool in = Enter(20000);
            entered += in;
            if (in) {
                // Ann stays a while as members do, asking something now and then.
                for (int t = 0; t < 4; ++t) {
                    member->RequestChatRoomList();
                    Run(4000);
                }
                EXPECT_EQ(State(), ZQLobbyCallback::kLoggedIn) << "try " << attempt << ": Ann keeps her place";
            }
            member->ChangeLobby(nullptr, "", "", 0);
            Run(3000);
            EXPECT_LE(MostFromOneAddress(), int(ZQRoomGuard::kConnectionsPerAddress));
        }
        EXPECT_EQ(entered, 3);
        // The programs that made way came back with their accounts.
        Run(20000, [&] { return idle.LoggedIn() >= strangers.size() - 1; });
        EXPECT_GE(idle.LoggedIn(), strangers.size() - 1);
        EXPECT_EQ(host->room->players.size(), strangers.size() + 1) << "no account was made twice";
        strangerStep = nullptr;
    }
};

TEST_F(IdleSiege, NewAccountsMakeWayForAMember) { Hold(false); }

TEST_F(IdleSiege, OldAccountsOfTheFullestAddressesMakeWayForAMember) { Hold(true); }

// Strangers from six addresses, four programs each, that never log in and
// come back when dropped, against a room of twelve places: no address holds
// more than its share, and Ann gets in on every one of five tries, each
// time the room is full, since a full room lets its longest-waiting
// connection without a player go.
TEST_F(Siege, AFullRoomMakesWayForAMemberEveryTime)
{
    Besiege(12, 6, 4);
    Run(10000);
    EXPECT_LE(MostFromOneAddress(), int(ZQRoomGuard::kConnectionsPerAddress));
    int entered = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The strangers hold the room, but for the places of the few that
        // made way and wait before they may come back.
        EXPECT_GE(Busy(), 9) << "try " << attempt;
        entered += Enter(15000);
        member->ChangeLobby(nullptr, "", "", 0);
        Run(3000);
    }
    EXPECT_EQ(entered, 5);
    EXPECT_GT(host->connectionsDropped, 0u);
}

// Ann's program sits in the player box for 25 s (longer than a silent
// connection may stay) and is kept, while a stranger beside it is dropped;
// later her link drops while she is out, and the login she sends then goes
// out once the link is back.
TEST_F(Siege, ANewcomerInThePlayerBoxIsKeptAndALoginSentWhileDisconnectedGoesOutOnReconnect)
{
    Besiege(8, 1, 1);
    Run(2000);
    member->ChangeLobby(&roomId, "Moon Base", "127.0.0.1", port);
    Run(25000);
    EXPECT_EQ(State(), ZQLobbyCallback::kConnected) << "still connected, not logged in";
    EXPECT_FALSE(ears[0]->disconnected.empty()) << "the silent stranger went";
    LogIn();
    Run(5000, [&] { return State() == ZQLobbyCallback::kLoggedIn; });
    ASSERT_EQ(State(), ZQLobbyCallback::kLoggedIn);

    member->Logout(false);
    Run(3000, [&] { return !member->IsClientConnected(member->serverLink); });
    ASSERT_FALSE(member->IsClientConnected(member->serverLink));
    LogIn();
    EXPECT_EQ(State(), ZQLobbyCallback::kConnecting) << "the reconnect goes on";
    Run(15000, [&] { return State() == ZQLobbyCallback::kLoggedIn; });
    EXPECT_EQ(State(), ZQLobbyCallback::kLoggedIn);
}

// A program spends its connection's logins of the minute, makes a player and
// is let go with it (the room removes the player); its manager reconnects,
// on the same index of the host: that connection's logins are its own.
TEST_F(Siege, AReconnectOnAReusedIndexHasALoginBudgetOfItsOwn)
{
    Besiege(8, 1, 1);
    ZQ2::PacketProcessor& mal = *strangers[0];
    RecordingListener& heard = *ears[0];
    Run(3000, [&] { return Busy() == 1 && mal.IsConnected(0); });
    ASSERT_TRUE(mal.IsConnected(0));
    int32_t index = -1;
    for (int32_t i = 0; i < hostPackets.GetConnectionCount(); ++i)
        if (hostPackets.IsConnected(i))
            index = i;
    const uint32_t generation = hostPackets.GetGeneration(index);
    auto answers = [&] {
        return std::count_if(heard.messages.begin(), heard.messages.end(), [](const HeardMessage& m) {
            return m.bytes.size() >= 4 && ZQ2::Get32(m.bytes.data()) == Type(LoginResult);
        });
    };
    auto logIn = [&](const std::string& name, bool newPlayer) {
        const auto bytes = LoginRequestBytes(name, "secret", newPlayer, uint32_t(host->LoginVersion()), roomId);
        const auto before = answers();
        EXPECT_TRUE(mal.Send(0, ZQ2::ChannelOrdered, bytes.data(), int32_t(bytes.size()), 0));
        Run(2000, [&] { return answers() > before; });
        return answers() > before;
    };
    for (int i = 1; i < int(ZQLobbyCallback::kLoginsPerMinute); ++i)
        ASSERT_TRUE(logIn("Nobody", false)) << i;
    ASSERT_TRUE(logIn("Mal", true));
    ZQLobbyPlayer* made = host->room->FindPlayerByName("Mal");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->clientIndex, index);
    EXPECT_FALSE(logIn("Nobody", false)) << "the connection's logins of the minute are spent";

    ASSERT_TRUE(host->RemovePlayer(made->id, false));
    Run(5000, [&] {
        return hostPackets.IsConnected(index) && hostPackets.GetGeneration(index) != generation && mal.IsConnected(0);
    });
    ASSERT_TRUE(hostPackets.IsConnected(index) && mal.IsConnected(0)) << "the same index again";
    ASSERT_NE(hostPackets.GetGeneration(index), generation);
    EXPECT_TRUE(logIn("Nobody", false)) << "a new connection, a budget of its own";
}
