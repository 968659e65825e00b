// The question a member asks out of band before its first login on a link:
// which room listens there. A real host and a real member on loopback, on
// the hand-driven clock, with an attacker beside them: strangers flooding
// the host with room searches, and answers forged in the host's name.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2NetTypes.h"
#include "support/LoopbackLobbies.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

namespace {

using namespace LobbyMsg;

enum class Outcome { kPending, kConfirmed, kAsked, kStopped };

const char* Name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::kConfirmed: return "confirmed";
    case Outcome::kAsked: return "asked the player";
    case Outcome::kStopped: return "stopped";
    default: return "pending";
    }
}

class RoomCheck : public testing::Test, protected LoopbackLobbies {
protected:
    RoomCheck() : LoopbackLobbies(8)
    {
        host().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", 0);
        Frames(200);
    }

    // Frames of 50 ms of both programs, the attacker's turn between the
    // host's and the member's: what it sends is ahead of the member's own.
    void Frames(uint32_t ms, const std::function<void()>& attack = {})
    {
        for (uint32_t t = 0; t < ms; t += 50) {
            clock.Advance(50);
            host().Update(50.0f);
            if (attack)
                attack();
            member().Update(50.0f);
        }
    }
    Outcome Now()
    {
        if (member().roomConfirmed)
            return Outcome::kConfirmed;
        if (member().connectionState.GetState() == ZQLobbyCallback::kStopped)
            return Outcome::kStopped;
        return member().RoomUnchecked() ? Outcome::kAsked : Outcome::kPending;
    }
    // The member opens the room and frames run until its check has ended,
    // at most 10 s; then is told the time its link opened.
    Outcome Join(const std::function<void()>& attack = {}, const std::function<void(uint32_t)>& onLink = {})
    {
        member().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", packets[0].GetBoundPort());
        bool linked = false;
        for (uint32_t t = 0; t < 10000 && Now() == Outcome::kPending; t += 50) {
            Frames(50, attack);
            if (!linked && member().IsClientConnected(member().serverLink)) {
                linked = true;
                if (onLink)
                    onLink(clock.Now());
            }
        }
        return Now();
    }
    void Leave()
    {
        member().ChangeLobby(nullptr, "", "", 0);
        Frames(500);
    }
    // Where the member's link leads, as the member sees it.
    sockaddr_in HostAsSeen() const
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = packets[1].GetAddress(lobbies[1]->serverLink);
        at.sin_port = packets[1].GetPort(lobbies[1]->serverLink);
        return at;
    }
    // A search for rooms as a program of the host's version sends it.
    std::vector<uint8_t> SearchBytes()
    {
        std::vector<uint8_t> bytes = Be32(ZQ2::TagOutOfBand);
        for (uint32_t word : {Type(FindLobby), host().protocolVersion}) {
            const std::vector<uint8_t> w = Be32(word);
            bytes.insert(bytes.end(), w.begin(), w.end());
        }
        return bytes;
    }
    void Forge(const ZQGuid& id)
    {
        const std::vector<uint8_t> bytes = LobbyFoundBytes(id, lobbies[1]->protocolVersion);
        packets[1].HandleDatagram(HostAsSeen(), bytes.data(), int32_t(bytes.size()), lobbies[1].get());
    }
};

// Two hundred strangers each send the host one search a second, far past
// what it answers strangers in all: a member that connects is answered on
// its own link's budget every time, and the strangers get no more than
// theirs.
TEST_F(RoomCheck, AFloodOfSearchesFromStrangersLeavesAConnectingMemberAnswered)
{
    constexpr int kSources = 200, kTries = 3;
    std::vector<std::unique_ptr<TestUdpSocket>> strangers;
    for (int i = 0; i < kSources; ++i) {
        strangers.push_back(std::make_unique<TestUdpSocket>(uint8_t(1 + i), 0, uint8_t(1)));
        ASSERT_TRUE(strangers.back()->IsOpen());
    }
    const std::vector<uint8_t> search = SearchBytes();
    ASSERT_EQ(search.size(), 12u);
    const sockaddr_in room = LoopbackAddress(packets[0].GetBoundPort());
    // A twentieth of them each frame: every source once a second.
    int32_t frame = 0;
    uint64_t searches = 0;
    const auto flood = [&] {
        for (int i = frame % 20; i < kSources; i += 20, ++searches)
            strangers[size_t(i)]->SendTo(room, search);
        ++frame;
    };
    const uint32_t start = clock.Now();
    Frames(3000, flood);
    int32_t confirmed = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const Outcome outcome = Join(flood);
        confirmed += outcome == Outcome::kConfirmed;
        EXPECT_EQ(outcome, Outcome::kConfirmed) << "try " << attempt << ": " << Name(outcome);
        Leave();
        Frames(1000, flood);
    }
    EXPECT_EQ(confirmed, kTries) << "the member's tries answered under the flood";
    uint64_t answered = 0;
    for (const auto& stranger : strangers)
        answered += stranger->ReceiveAll().size();
    // The strangers' whole budget: a second's worth at first, then 50
    // searches a second.
    const uint64_t seconds = (clock.Now() - start) / 1000 + 1;
    EXPECT_GT(answered, 0u) << "strangers are still answered";
    EXPECT_LE(answered, 50u + 50u * seconds) << searches << " searches in " << seconds << " s";
}

// Strangers' searches at a rate far past what one pump hands on, sent each
// frame ahead of the member's own, from one or from three addresses: the
// host's out-of-band queue is full whenever the member's search comes, and
// with the member's own socket flooded as well, so is the member's when the
// room's answer comes. A datagram from a link's address and port is taken
// as it is read, ahead of all of them: the first search is answered, and
// answers forged in the room's name beside the flood change nothing.
TEST_F(RoomCheck, AMembersSearchIsTakenAheadOfAFloodThatFillsTheOutOfBandQueue)
{
    struct Case {
        const char* what;
        int sources;
        bool memberFlooded;
        // 0: none; 1: another room's answer every frame; 2: one after each search.
        int forged;
    } cases[] = {
        {"one address", 1, false, 0},
        {"three addresses", 3, false, 0},
        {"three addresses at the host and the member", 3, true, 0},
        {"one address, another room's answer every frame", 1, false, 1},
        {"three addresses at both, another room's answer every frame", 3, true, 1},
        {"three addresses, another room's answer after each search", 3, false, 2},
    };
    // More than the queue holds, every frame.
    constexpr size_t kPerFrame = ZQ2::PacketProcessor::kMaxOutOfBandWaiting + 64;
    const std::vector<uint8_t> search = SearchBytes();
    ASSERT_EQ(search.size(), 12u);
    ZQGuid other;
    CreateGuid(&other);
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<TestUdpSocket>> strangers;
        for (int i = 0; i < c.sources; ++i) {
            strangers.push_back(std::make_unique<TestUdpSocket>(uint8_t(1 + i), 0, uint8_t(7)));
            ASSERT_TRUE(strangers.back()->IsOpen()) << c.what;
        }
        const uint64_t droppedBefore = packets[0].DroppedOutOfBand();
        const uint64_t memberDroppedBefore = packets[1].DroppedOutOfBand();
        bool linked = false;
        uint32_t linkedAt = 0;
        const auto flood = [&] {
            const sockaddr_in room = LoopbackAddress(packets[0].GetBoundPort());
            const sockaddr_in self = LoopbackAddress(packets[1].GetBoundPort());
            for (size_t n = 0; n < kPerFrame; ++n) {
                strangers[n % strangers.size()]->SendTo(room, search);
                if (c.memberFlooded)
                    strangers[n % strangers.size()]->SendTo(self, search);
            }
            if (linked && (c.forged == 1 || (c.forged == 2 && (clock.Now() - linkedAt) % 1000 == 50)))
                Forge(other);
        };
        Frames(200, flood);
        const Outcome outcome = Join(flood, [&](uint32_t at) {
            linked = true;
            linkedAt = at;
        });
        EXPECT_EQ(outcome, Outcome::kConfirmed) << c.what << ": " << Name(outcome);
        EXPECT_LT(clock.Now() - linkedAt, 1000u) << c.what << ": the first search was answered";
        EXPECT_GT(packets[0].DroppedOutOfBand(), droppedBefore) << c.what << ": the host's queue was full";
        if (c.memberFlooded) {
            EXPECT_GT(packets[1].DroppedOutOfBand(), memberDroppedBefore) << c.what << ": the member's queue was full";
        }
        for (const ZQ2::PacketProcessor& p : packets) {
            const ZQ2::PacketProcessor::OutOfBandCounts n = p.CountOutOfBand();
            EXPECT_EQ(n.received, n.fromLinks + n.handedOn + n.dropped + n.waiting) << c.what;
            EXPECT_LE(n.waiting, ZQ2::PacketProcessor::kMaxOutOfBandWaiting) << c.what;
        }
        EXPECT_TRUE(member().TakeRoomNotice().empty()) << c.what;
        Leave();
        Frames(2000);
    }
}

// An answer anyone can send from the room's address is one more answer,
// never the last word: the chosen room's own answer, whenever it comes in
// the window, lets the member in; without it, only one other room that
// answers most of the tries stops the member.
TEST_F(RoomCheck, AForgedAnswerInTheRoomsNameNeverStopsTheMemberAlone)
{
    ZQGuid other, third;
    CreateGuid(&other);
    CreateGuid(&third);
    struct Case {
        const char* what;
        bool roomAnswers;
        // After which of the member's searches (1..5) a forged answer comes;
        // 0: every frame from the first search on.
        std::vector<int32_t> forgedAfter;
        bool twoOthers;
        Outcome expected;
    } cases[] = {
        {"one forged answer ahead of the room's", true, {1}, false, Outcome::kConfirmed},
        {"forged answers every frame beside the room's", true, {0}, false, Outcome::kConfirmed},
        {"one forged answer from a room that is silent", false, {1}, false, Outcome::kAsked},
        {"another id at two searches of five", false, {2, 4}, false, Outcome::kAsked},
        {"two other rooms answering by turns", false, {1, 2, 3, 4}, true, Outcome::kAsked},
        {"one other room answering three searches of five", false, {1, 3, 5}, false, Outcome::kStopped},
        // More answers than searches: someone besides the room answers in
        // its name, and none of them can be told for the room's.
        {"another room's answer every frame from a room that is silent", false, {0}, false, Outcome::kAsked},
        {"two answers of one other room after each of three searches", false, {1, 1, 3, 3, 5, 5}, false,
         Outcome::kAsked},
    };
    const uint32_t word = host().protocolVersion;
    for (const Case& c : cases) {
        uint32_t linkedAt = 0;
        bool linked = false;
        int32_t forged = 0;
        const auto forge = [&] {
            if (!linked)
                return;
            const uint32_t since = clock.Now() - linkedAt;
            for (int32_t after : c.forgedAfter)
                if (after == 0 || since == uint32_t(after - 1) * 1000 + 50) {
                    Forge(c.twoOthers && forged % 2 ? third : other);
                    ++forged;
                }
        };
        const Outcome outcome = Join(forge, [&](uint32_t at) {
            linked = true;
            linkedAt = at;
            // A room that answers no search (of another protocol word).
            host().protocolVersion = c.roomAnswers ? word : word + 1;
        });
        EXPECT_EQ(outcome, c.expected) << c.what << ": " << Name(outcome);
        EXPECT_GT(forged, 0) << c.what;
        if (c.expected != Outcome::kStopped) {
            EXPECT_NE(member().connectionState.GetState(), ZQLobbyCallback::kStopped) << c.what;
        }
        const std::string notice = member().TakeRoomNotice();
        EXPECT_EQ(notice.find("another game room answers") != std::string::npos, c.expected == Outcome::kStopped)
            << c.what << ": " << notice;
        host().protocolVersion = word;
        Leave();
    }
}

// Another room answered at the chosen room's address, so the member stopped
// trying there, and stays stopped when the chosen room opens there instead.
// The player's own choice of the room again, or a login, starts over: a new
// link, a new room check, and then the login.
TEST_F(RoomCheck, AMemberStoppedByAnotherRoomStartsOverOnlyWhenThePlayerChoosesAgain)
{
    for (const bool byLogin : {false, true}) {
        const char* const what = byLogin ? "a login" : "the room chosen again";
        ZQGuid chosen;
        CreateGuid(&chosen);
        member().ChangeLobby(&chosen, "Harbour", "127.0.0.1", packets[0].GetBoundPort());
        for (uint32_t t = 0; t < 10000 && Now() != Outcome::kStopped; t += 50)
            Frames(50);
        ASSERT_EQ(Now(), Outcome::kStopped) << what;
        EXPECT_NE(member().TakeRoomNotice().find("another game room answers"), std::string::npos) << what;

        host().ChangeLobby(&chosen, "Harbour", "127.0.0.1", 0);
        Frames(16000);
        EXPECT_EQ(Now(), Outcome::kStopped) << what << ": nothing is tried unasked";
        EXPECT_FALSE(member().IsClientConnected(member().serverLink)) << what;

        if (byLogin)
            member().Login(chosen, "Mia", "m1a", "", member().LoginVersion(), true, false);
        else
            member().StartOver();
        for (uint32_t t = 0; t < 10000 && !member().roomConfirmed; t += 50)
            Frames(50);
        EXPECT_TRUE(member().IsClientConnected(member().serverLink)) << what;
        EXPECT_TRUE(member().roomConfirmed) << what;
        EXPECT_EQ(member().connectionState.GetState(),
                  byLogin ? ZQLobbyCallback::kAwaitingLogin : ZQLobbyCallback::kConnected)
            << what << (byLogin ? ": the login went out" : "");
        EXPECT_TRUE(member().TakeRoomNotice().empty()) << what;

        Leave();
        host().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", 0);
        Frames(500);
    }
}

}  // namespace
