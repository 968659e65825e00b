// A member's program killed mid-session and started again with the same
// home: it logs in by itself with the login it remembered, taking its
// session over from the link the dead program left, long before the room
// would have let that link go by its time-out. A wrong password never takes
// the session, live or silent, and a live one is not taken by the right one.
// The room's host and every member are the headless peer program in
// processes of their own, on the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

// Bea's record as the host reports it ("record NAME WINS LOSSES QUITS RANK
// STATUS"), until its status word has the bits wanted and not the others;
// false past the deadline.
bool HostSeesStatus(PeerProcess& host, int32_t set, int32_t clear)
{
    for (;;) {
        const std::vector<std::string> words = Words(host.WaitFor("record Bea "));
        if (words.size() != 7)
            return false;
        const int32_t status = std::stoi(words[6]);
        if ((status & set) == set && (status & clear) == 0)
            return true;
    }
}

constexpr int32_t kOnline = 0x01, kHosting = 0x02;

class MemberRestartRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        ASSERT_NO_FATAL_FAILURE(WritePortSettings({homes.Join("r"), homes.Join("b"), homes.Join("c")}));
        host = StartPeer(homes.Join("r"), {});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*host));
        ASSERT_NO_FATAL_FAILURE(HostRoom(*host, "Quay Lanterns", "Rex harbour1"));
        // The room keeps a silent link for ten minutes: only the take-over
        // can let the dead program's link go within the road's deadlines.
        host->Send("link-timeout 600000 20000");
        members.push_back(StartPeer(homes.Join("b"), {}));
        ASSERT_NO_FATAL_FAILURE(WaitReady(*members[0]));
        Join(*members[0]);
        ASSERT_FALSE(members[0]->WaitFor("connected").empty()) << members[0]->Said();
        members[0]->Send("login Bea meadow1 remember");
        beaOnline = members[0]->WaitFor("online ");
        ASSERT_FALSE(beaOnline.empty()) << members[0]->Said();
    }

    void Join(PeerProcess& peer) { peer.Send("join " + roomId + " 127.0.0.1 " + roomPort); }

    std::string beaOnline;  // "online ID"
};

TEST_F(MemberRestartRoad, AKilledMemberStartedAgainLogsInByItselfAndTakesItsSessionBack)
{
    PeerProcess& bea = *members[0];
    bea.Send("host-game");
    ASSERT_TRUE(HostSeesStatus(*host, kOnline | kHosting, 0)) << "Bea's game offered:\n" << SeatedSaid();
    bea.Kill();

    // While Bea's link is silent, a wrong password for her takes nothing.
    members.push_back(StartPeer(homes.Join("c"), {}));
    PeerProcess& cid = *members[1];
    ASSERT_NO_FATAL_FAILURE(WaitReady(cid));
    Join(cid);
    ASSERT_FALSE(cid.WaitFor("connected").empty()) << cid.Said();
    cid.Send("login Bea pasture9");
    ASSERT_FALSE(host->WaitFor("status Client Login Failed - Name is not unique").empty()) << host->Said();
    ASSERT_FALSE(cid.WaitFor("status Login failed!").empty()) << cid.Said();
    EXPECT_TRUE(host->Take("status The link of Bea was silent").empty()) << host->Said();

    // Started again over the same home, Bea logs in with what she
    // remembered, as the same player, asking nobody; her old link and its
    // game go as a logout's would.
    members[0] = StartPeer(homes.Join("b"), {});
    PeerProcess& again = *members[0];
    ASSERT_NO_FATAL_FAILURE(WaitReady(again));
    Join(again);
    // Its old port is still held by the room: the login comes after its
    // move to the next one and the room's question to the dead link.
    const std::string online = again.WaitFor("online ", 2 * PeerProcess::kWait);
    ASSERT_FALSE(online.empty()) << "Bea did not log in by herself:\n" << again.Said() << "R said:\n" << host->Said();
    EXPECT_EQ(Words(online), Words(beaOnline)) << "another player than the one remembered";
    EXPECT_FALSE(host->WaitFor("status The link of Bea was silent").empty()) << host->Said();
    EXPECT_FALSE(host->WaitFor("status Disconnecting player Bea").empty()) << host->Said();
    EXPECT_TRUE(HostSeesStatus(*host, kOnline, kHosting)) << "Bea online, her old game gone:\n" << host->Said();

    // Now Bea's link is live: the right password from elsewhere finds her
    // held, and her session stays hers.
    cid.Send("login Bea meadow1");
    ASSERT_FALSE(host->WaitFor("status Someone already logged on as player ...").empty()) << host->Said();
    ASSERT_FALSE(cid.WaitFor("status Login failed!").empty()) << cid.Said();
    EXPECT_TRUE(host->Take("status The link of Bea was silent").empty()) << host->Said();
    // The room spaces one member's lines out: Bea says it again now and
    // then until it gets through.
    std::string heard;
    for (int tries = 0; tries < 6 && heard.empty(); ++tries) {
        again.Send("chat Rex still here");
        heard = host->WaitFor("chat 2 ", std::chrono::seconds(10));
    }
    EXPECT_FALSE(heard.empty()) << "Bea's session did not stay hers:\n"
                                << host->Said() << "Bea said:\n"
                                << again.Said();
}

}  // namespace
