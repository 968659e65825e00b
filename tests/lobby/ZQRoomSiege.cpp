// A full room besieged by strangers' programs, with a member coming back and
// quiet members beside them: whom the room lets go for a knocker, and whom
// it never does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/SiegedRoom.h"

namespace {

// A member's own program beside the siege: its address (host order) and
// whether its account was made this hour.
struct Quiet {
    uint32_t address;
    bool madeThisHour;
};

struct Shape {
    const char* what;
    int addresses, perAddress;  // the siege's programs, 10.0.a.7 ...
    int programs;               // of those at most this many (0: all)
    uint32_t resendMs;          // how soon a program without a place asks again
    uint32_t askEveryMs;        // a request that costs nothing, this often (0: never)
    bool oldAccounts;           // the siege's accounts were made before this hour
    std::vector<Quiet> quiet;   // real members who only read the chat
    int bareKnockers;           // addresses that send connection requests and never answer the challenge
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.what; }

const Shape kShapes[] = {
    {"cheap requests every 3 s", 8, 4, 0, 2000, 3000, false, {}, 0},
    {"programs to spare ask again at once for every place lost", 10, 4, 0, 100, 0, false, {}, 0},
    {"programs to spare ask again at once for every place lost, 3 an address", 12, 3, 0, 100, 0, false, {}, 0},
    {"programs to spare ask again at once for every place lost, 2 an address", 20, 2, 0, 100, 0, false, {}, 0},
    {"30 such accounts beside two quiet members made this hour, each alone at its address",
     8, 4, 0, 2000, 3000, false, {{0x0B000107, true}, {0x0B000207, true}}, 0},
    {"30 such accounts beside two quiet members made this hour at one address",
     8, 4, 0, 2000, 3000, false, {{0x0B000107, true}, {0x0B000107, true}}, 0},
    {"after a restart, 30 such accounts beside two quiet members of one /24",
     8, 4, 0, 2000, 3000, true, {{0x0B000107, false}, {0x0B000108, false}}, 0},
    {"bare connection requests from 16 addresses beside a quiet member made this hour",
     8, 4, 31, 2000, 0, false, {{0x0B000107, true}}, 16},
};

// The siege holds every place of a room of 32 but the quiet members'; its
// spare programs keep knocking. Ann, a member of old, comes back three
// times, each within 10 s, and stays a while; the quiet members are never
// let go, and no address ever holds more than its places.
class SiegeShapes : public Siege, public testing::WithParamInterface<Shape> {};

TEST_P(SiegeShapes, AReturningMemberGetsInEachTimeAndNoQuietMemberIsLetGo)
{
    const Shape& shape = GetParam();
    Places(32);
    Run(200);
    for (size_t q = 0; q < shape.quiet.size(); ++q)
        AddMember("QUIET" + std::to_string(q), shape.quiet[q].address, shape.quiet[q].madeThisHour);
    ASSERT_EQ(RealDrops(), 0);
    Strangers(shape.addresses, shape.perAddress, shape.programs, shape.resendMs);
    if (shape.oldAccounts)
        for (size_t i = 0; i < strangers.size(); ++i)
            OldAccount("Idle" + std::to_string(i), "idle");
    IdleAccounts idle(strangers.size(), shape.askEveryMs);
    strangerStep = [&](size_t i) {
        idle.Step(i, *strangers[i], *ears[i], roomId, uint32_t(host->LoginVersion()), ZQ2::NetworkClock());
    };
    KnockBare(shape.bareKnockers, 100);
    const size_t holders = 32 - shape.quiet.size();
    Run(90000, [&] { return idle.LoggedIn() >= std::min(holders, strangers.size()); });
    ASSERT_GE(idle.LoggedIn(), std::min(holders, strangers.size())) << "the siege holds its places";
    Run(30000);
    EXPECT_EQ(TriesInAFullRoom(32, 10000), 3) << "Ann's tries that got her in within 10 s";
    EXPECT_EQ(RealDrops(), 0) << "times a quiet member was let go";
    strangerStep = nullptr;
    frameStep = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Sieges, SiegeShapes, testing::ValuesIn(kShapes));

}  // namespace

// 32 members, each alone at an address (and a /24) of its own, fill the
// room: Ann's knock makes nobody go. When one of them leaves, the place is
// held for Ann's address, though strangers who knocked after her keep
// asking; her program, coming back on its own, takes it.
TEST_F(Siege, AFullRoomOfMembersAtAddressesOfTheirOwnLetsNobodyGoAndHoldsAFreedPlaceForWhoKnocked)
{
    Besiege(32, 32, 1);
    for (size_t i = 0; i < strangers.size(); ++i)
        OldAccount("Idle" + std::to_string(i), "idle");
    IdleAccounts idle(strangers.size());
    strangerStep = [&](size_t i) {
        if (i < idle.loggedIn.size())
            idle.Step(i, *strangers[i], *ears[i], roomId, uint32_t(host->LoginVersion()), ZQ2::NetworkClock());
    };
    Run(90000, [&] { return idle.LoggedIn() == strangers.size(); });
    ASSERT_EQ(idle.LoggedIn(), strangers.size());
    Run(10000);
    std::vector<size_t> drops;
    for (const auto& ear : ears)
        drops.push_back(ear->disconnected.size());

    EXPECT_FALSE(Enter(10000)) << "nobody makes way for Ann";
    // Strangers from addresses of their own knock after her, again and again.
    const size_t knockers = 3;
    for (uint32_t k = 0; k < knockers; ++k)
        AddStranger(0x0C000107 + (k << 8), 40000);
    leaving.assign(strangers.size(), false);
    Run(20000);
    EXPECT_NE(State(), ZQLobbyCallback::kLoggedIn);
    for (size_t i = 0; i + knockers < strangers.size(); ++i)
        EXPECT_EQ(ears[i]->disconnected.size(), drops[i]) << "member " << i << " was let go";

    // One member leaves for good.
    leaving[0] = true;
    strangers[0]->Disconnect(ZQ2::AllConnections, nullptr, 2);
    Run(10000, [&] { return State() == ZQLobbyCallback::kConnected || State() == ZQLobbyCallback::kLoggedIn; });
    ASSERT_TRUE(State() == ZQLobbyCallback::kConnected || State() == ZQLobbyCallback::kLoggedIn)
        << "Ann takes the place held for her address";
    if (State() == ZQLobbyCallback::kConnected)
        LogIn();
    Run(5000, [&] { return State() == ZQLobbyCallback::kLoggedIn; });
    EXPECT_EQ(State(), ZQLobbyCallback::kLoggedIn);
    for (size_t k = strangers.size() - knockers; k < strangers.size(); ++k)
        EXPECT_FALSE(strangers[k]->IsConnected(0)) << "a stranger who knocked after her has her place";
    strangerStep = nullptr;
}

// A room of eight places: a household of four behind one address and four
// members at addresses of their own open it at once, with accounts old and
// new. Every one of them gets in and stays: no bound of the room refuses
// what a busy room does.
TEST_F(Siege, AHouseholdOfFourAndMembersJoiningAtOnceAllGetInAndStay)
{
    Places(8);
    Run(200);
    for (int k = 0; k < 8; ++k)
        OpenMember("MEMBER" + std::to_string(k), k < 4 ? 0x0B000107 : 0x0B000207 + uint32_t(k) * 0x100, k % 2 == 0);
    auto all = [&](int32_t state) {
        return std::all_of(reals.begin(), reals.end(),
                           [&](const auto& r) { return r->program->connectionState.GetState() == state; });
    };
    Run(5000, [&] { return all(ZQLobbyCallback::kConnected); });
    ASSERT_TRUE(all(ZQLobbyCallback::kConnected));
    for (size_t k = 0; k < reals.size(); ++k)
        LogInMember(*reals[k], k % 2 == 0);
    // Each program asks for the chat rooms now and then, as the lobby
    // scene's does: the room's bounds take it. (Quiet members who ask for
    // nothing keep their links too: see QuietMembers.)
    uint32_t asked = ZQ2::NetworkClock();
    frameStep = [&] {
        if (uint32_t(ZQ2::NetworkClock() - asked) < 10000)
            return;
        asked = ZQ2::NetworkClock();
        for (auto& real : reals)
            if (real->program->connectionState.GetState() == ZQLobbyCallback::kLoggedIn)
                real->program->RequestChatRoomList();
    };
    Run(10000, [&] { return all(ZQLobbyCallback::kLoggedIn); });
    EXPECT_TRUE(all(ZQLobbyCallback::kLoggedIn));
    Run(60000);
    EXPECT_TRUE(all(ZQLobbyCallback::kLoggedIn));
    EXPECT_EQ(RealDrops(), 0);
    EXPECT_EQ(host->connectionsTurnedAway, 0u);
    EXPECT_EQ(host->connectionsDropped, 0u);
    frameStep = nullptr;
}

namespace {

// Members who only read the chat, each at a /24 of its own, in a room with
// nothing else to say; knockers from other addresses come for a place.
struct QuietRoom {
    const char* what;
    int32_t places;
    int members;
    int knockers;      // programs that complete the handshake, again and again
    int bareKnockers;  // addresses that only ask for a connection
};

void PrintTo(const QuietRoom& room, std::ostream* out) { *out << room.what; }

const QuietRoom kQuietRooms[] = {
    {"one member alone in a room of eight", 8, 1, 0, 0},
    {"two members in a room of eight", 8, 2, 0, 0},
    {"a full room of two with a knocker", 2, 2, 1, 0},
    {"a full room of two with a knocker and bare requests", 2, 2, 1, 4},
};

class QuietMembers : public Siege, public testing::WithParamInterface<QuietRoom> {};

// Nobody sends anything for five minutes: each end's silence warning asks
// the other whether it is there, and its answer keeps the link. Nobody
// makes way for a knocker.
TEST_P(QuietMembers, KeepTheirLinksAndPlaces)
{
    const QuietRoom& shape = GetParam();
    Places(shape.places);
    Run(200);
    for (int k = 0; k < shape.members; ++k)
        AddMember("QUIET" + std::to_string(k), 0x0B000107 + uint32_t(k) * 0x100, false);
    ASSERT_EQ(RealDrops(), 0);
    for (int k = 0; k < shape.knockers; ++k)
        AddStranger(0x0C000107 + uint32_t(k) * 0x100, 40000);
    KnockBare(shape.bareKnockers, 500);
    Run(300000);
    EXPECT_EQ(RealDrops(), 0) << "times a quiet member's program lost the room";
    for (const auto& real : reals) {
        EXPECT_EQ(real->program->connectionState.GetState(), ZQLobbyCallback::kLoggedIn) << real->name;
        const ZQLobbyPlayer* player = host->room->FindPlayerByName(real->name);
        ASSERT_NE(player, nullptr) << real->name;
        EXPECT_TRUE(hostPackets.IsConnected(player->clientIndex)) << real->name << " is online at the host";
    }
    EXPECT_EQ(host->connectionsDropped, 0u);
    if (shape.knockers > 0) {
        EXPECT_GT(host->connectionsTurnedAway, 0u) << "the knocker came and was turned away";
    }
    frameStep = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Rooms, QuietMembers, testing::ValuesIn(kQuietRooms));

}  // namespace
