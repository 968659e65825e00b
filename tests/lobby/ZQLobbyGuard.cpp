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
#include "support/SiegedRoom.h"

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
        FurnishHost(*host, folder, hostPackets.GetBoundPort());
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

// Whom a full room lets go for a knocker: of those that may go, one of the
// address holding the most places, when it holds more than the knocker's
// and several (a member alone at its address only by the /24, while no
// address holds several); never a player in a match, nor a connection
// without a player younger than the grace.
TEST(RoomGuard, AFullRoomLetsGoOneOfTheAddressHoldingTheMostPlacesForAKnocker)
{
    struct Seated {
        uint32_t address;  // host order
        bool member, fresh, playing;
        uint32_t heardAgoMs;   // its last deed, or its opening
        uint32_t openedAgoMs = 600000;
    };
    struct Case {
        const char* what;
        uint32_t knocker;
        std::vector<Seated> seated;
        int32_t goes;  // index into seated, or -1
    } cases[] = {
        {"the address holding the most, its longest unheard",
         0x0C000101,
         {{0x0A000101, true, false, false, 60000}, {0x0A000101, true, false, false, 90000},
          {0x0A000101, true, false, false, 30000}, {0x0A000201, true, false, false, 500000}},
         1},
        {"every member alone at its address and /24",
         0x0C000101,
         {{0x0A000101, true, false, false, 60000}, {0x0A000201, true, false, false, 90000}},
         -1},
        {"members alone at their addresses: the /24 holding the most",
         0x0C000101,
         {{0x0A000101, true, false, false, 60000}, {0x0A000102, true, false, false, 90000},
          {0x0A000201, true, false, false, 900000}},
         1},
        {"the knocker's /24 holds as many",
         0x0A000105,
         {{0x0A000101, true, false, false, 60000}, {0x0A000102, true, false, false, 90000}},
         -1},
        {"the knocker's address holds as many",
         0x0A000201,
         {{0x0A000101, true, false, false, 60000}, {0x0A000101, true, false, false, 90000},
          {0x0A000201, true, false, false, 1000}, {0x0A000201, true, false, false, 1000}},
         -1},
        {"the knocker's address holds fewer",
         0x0A000201,
         {{0x0A000101, true, false, false, 60000}, {0x0A000101, true, false, false, 90000},
          {0x0A000101, true, false, false, 60000}, {0x0A000201, true, false, false, 900000},
          {0x0A000201, true, false, false, 900000}},
         1},
        {"a member alone is kept while an address of several plays",
         0x0C000101,
         {{0x0A000101, true, false, true, 900000}, {0x0A000101, true, false, true, 900000},
          {0x0B000101, true, false, false, 900000}, {0x0B000102, true, false, false, 900000}},
         -1},
        {"players in a match never go",
         0x0C000101,
         {{0x0A000101, true, false, true, 900000}, {0x0A000101, true, false, true, 900000},
          {0x0A000101, true, false, true, 900000}, {0x0A000201, true, false, false, 1000},
          {0x0A000201, true, false, false, 2000}},
         4},
        {"a connection without a player past the grace, alone at its address",
         0x0C000101,
         {{0x0A000101, true, false, false, 900000}, {0x0A000201, false, false, false, 10000, 10000}},
         1},
        {"a household of two keeps its places while a connection without a player may go",
         0x0C000101,
         {{0x0A000101, true, false, false, 900000}, {0x0A000101, true, false, false, 900000},
          {0x0B000101, false, false, false, 10000, 10000}, {0x0B000201, false, false, false, 20000, 20000}},
         3},
        {"a connection without a player within the grace",
         0x0C000101,
         {{0x0A000101, true, false, false, 900000}, {0x0A000201, false, false, false, 1000, 1000}},
         -1},
        {"of equal addresses, an account made this hour first",
         0x0C000101,
         {{0x0A000101, true, false, false, 90000}, {0x0A000101, true, false, false, 90000},
          {0x0A000201, true, true, false, 10000}, {0x0A000201, true, false, false, 10000}},
         2},
    };
    for (const Case& c : cases) {
        ZQRoomGuard guard;
        const uint32_t now = 2000000;
        for (size_t i = 0; i < c.seated.size(); ++i) {
            const Seated& m = c.seated[i];
            const int32_t connection = int32_t(i);
            guard.Knocked(connection, 1, htonl(m.address), now - m.openedAgoMs, 64);
            guard.Seated(connection, m.member, ZQRoomGuard::Seat{m.fresh, m.playing}, now - m.openedAgoMs);
            guard.Heard(connection, now - m.heardAgoMs);
        }
        EXPECT_EQ(guard.ToMakeWayFor(htonl(c.knocker), now), c.goes) << c.what;
    }
}

// Knocks on a room of few places, step by step: who is admitted, who is
// turned away, and the place that frees while someone waits is held for
// that address (the fewest places first, then who knocked first) until it
// comes back or the hold runs out.
TEST(RoomGuard, APlaceFreedWhileSomeoneWaitsIsHeldForThatAddressForAWhile)
{
    using Knock = ZQRoomGuard::Knock;
    enum Op { kKnock, kLeave, kWait };
    struct Step {
        Op op;
        int32_t connection = 0;
        uint32_t address = 0;  // host order, the /24 of its own
        Knock::Kind expect = Knock::kAdmit;
    };
    const uint32_t A = 0x0A000101, B = 0x0A000201, C = 0x0A000301, D = 0x0A000401;
    const uint32_t wait = ZQRoomGuard::kHeldPlaceMs / 2;
    struct Case {
        const char* what;
        size_t places;
        std::vector<Step> steps;
        size_t heldAtEnd;
    } cases[] = {
        {"the waiting address takes its place; another waits",
         2,
         {{kKnock, 0, A}, {kKnock, 1, B}, {kKnock, 2, C, Knock::kTurnAway}, {kLeave, 0, A},
          {kKnock, 3, D, Knock::kTurnAway}, {kWait}, {kKnock, 2, C}, {kKnock, 3, D, Knock::kTurnAway}},
         0},
        {"a hold runs out",
         2,
         {{kKnock, 0, A}, {kKnock, 1, B}, {kKnock, 2, C, Knock::kTurnAway}, {kLeave, 0, A},
          {kKnock, 3, D, Knock::kTurnAway}, {kWait}, {kWait}, {kWait}, {kKnock, 3, D}},
         0},
        {"the fewest places first: a newcomer before a household's second",
         2,
         {{kKnock, 0, A}, {kKnock, 1, B}, {kKnock, 2, A, Knock::kTurnAway}, {kKnock, 3, C, Knock::kTurnAway},
          {kLeave, 1, B}, {kKnock, 2, A, Knock::kTurnAway}},
         1},
        {"an address with all its places waits for none",
         8,
         {{kKnock, 0, A}, {kKnock, 1, A}, {kKnock, 2, A}, {kKnock, 3, A}, {kKnock, 4, A, Knock::kTurnAway},
          {kLeave, 0, B}},
         0},
    };
    for (const Case& c : cases) {
        ZQRoomGuard guard;
        uint32_t now = 100000;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.op == kWait) {
                now += wait;
            } else if (step.op == kLeave) {
                guard.Closed(step.connection, now);
            } else {
                const Knock knock = guard.Knocked(step.connection, 1, htonl(step.address), now, c.places);
                EXPECT_EQ(knock.kind, step.expect) << c.what << ", step " << i;
                if (knock.kind != Knock::kTurnAway)
                    guard.Seated(step.connection, true, {}, now);
            }
        }
        EXPECT_EQ(guard.HeldPlaces(now), c.heldAtEnd) << c.what;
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


// Eight addresses of four programs each log in with accounts of their own,
// stay logged in and answer pings: they hold all 32 places. Ann, a member
// of old, gets in on each of three tries and keeps her place: her knock
// (a completed handshake on the room's spare record) lets go a program of
// an address holding the most places, more than hers. The siege comes back
// with the same accounts, and no address ever holds more than its places.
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
        EXPECT_EQ(TriesInAFullRoom(32, 20000), 3);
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
// time the room is full, since a connection without a player past its
// first seconds makes way for a knocker from an address holding fewer.
TEST_F(Siege, AFullRoomMakesWayForAMemberEveryTime)
{
    Besiege(12, 6, 4);
    Run(10000);
    EXPECT_LE(MostFromOneAddress(), int(ZQRoomGuard::kConnectionsPerAddress));
    int entered = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The strangers hold every place again.
        Run(20000, [&] { return Busy() == 12; });
        EXPECT_EQ(Busy(), 12) << "try " << attempt;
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
