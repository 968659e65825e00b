/*
 * Checks how a lobby callback sorts, limits and answers messages, and how a host and a client
 * open, join, lose and close a room. The Dispatch tests hand bytes straight to one callback and
 * look at what its handlers heard or what it sent. The LifeCycle tests run two callbacks over
 * loopback connections, and the OutOfBand tests pass messages that belong to no connection through
 * a simulated network. Time in these fixtures comes from a clock the test moves by hand, so a
 * limit or a deadline is reached by advancing that clock and calling Update, not by waiting.
 */
#include "lobby/service/ZQLobbyCallback.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQSingleton.h"
#include "lobby/guard/ZQRoomGuard.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2NetworkClock.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedNetwork.h"
#include "support/LoopbackLobbies.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

namespace {

using namespace LobbyMsg;

// kMember is the connection with a logged-in player, and kLink is the one the tests set as the
// client's server link. kPeer and kStranger match neither, so a message from them shows what a
// bare connection is allowed.
constexpr int32_t kLink = 2, kPeer = 6, kMember = 3, kStranger = 5;

// A callback that records which handler each message reached.
class HandlerLobby : public RecordingLobby {
public:
    HandlerLobby() { keepsLastRoom = false; }
    // The overrides below ignore the reader, so what they record depends on the dispatch and not
    // on the payload. Message kinds without an override here keep their real handling, which the
    // later tests on pongs, room facts and list requests rely on.
    void OnLogin(int32_t i, ZQBitReader&) override { Heard("login", i); }
    void OnLoginResult(int32_t i, ZQBitReader&) override { Heard("login result", i); }
    void OnLogout(int32_t i, ZQBitReader&) override { Heard("logout", i); }
    void OnChat(int32_t i, ZQBitReader&) override { Heard("chat", i); }
    void OnChatRoomList(int32_t i, ZQBitReader&) override { Heard("chat rooms", i); }
    void OnGameGone(int32_t i, ZQBitReader&) override { Heard("game gone", i); }
    void OnFindPlayerResult(int32_t i, ZQBitReader&) override { Heard("find result", i); }
    void OnRoomNewsRequest(int32_t i, ZQBitReader&) override { Heard("news request", i); }
    void OnPlayerDetails(int32_t i, ZQBitReader&) override { Heard("details", i); }
    // Joins handler and sender into one string, so a chat from connection 3 is recorded as
    // "chat@3" and a single comparison checks both.
    void Heard(const char* what, int32_t from) { heard.push_back(std::string(what) + "@" + std::to_string(from)); }
    std::vector<std::string> heard;
};

// A room of this test's own (the callback does not own it), with one
// member logged in on connection kMember.
class Dispatch : public testing::Test {
protected:
    // The room takes over the player, and member stays as a plain pointer into it. Connection and
    // status are set through that pointer after the player was added; without them kMember would
    // count as a connection without a login.
    Dispatch()
    {
        room.SetFolder(folder.Join("rooms"));
        folder.MakeFolder("rooms");
        room.SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        auto player = std::make_unique<ZQLobbyPlayer>();
        player->name = "Member";
        member = room.AddNewPlayer(std::move(player));
        member->clientIndex = kMember;
        member->status = ZQLobbyPlayer::kOnline;
    }
    // Members are destroyed in reverse order, so lobby goes before room. Clearing the pointer
    // first means its destructor finds no room, as this one belongs to the fixture and must not be
    // released there.
    ~Dispatch() override { lobby.room = nullptr; }

    // Declared before the room so that it is destroyed after it: the room's files and keys lie in
    // this folder.
    FileTestFolder folder;
    KLVLobby room;
    ZQLobbyPlayer* member = nullptr;
    HandlerLobby lobby;
};

// The table pairs cases that differ in one condition, so a failure points to the mode, the room or
// the sender. A new message family needs at least one row that is heard and one for each condition
// that drops it.
TEST_F(Dispatch, EachFamilyNeedsItsModeItsRoomAndItsSender)
{
    struct Case {
        const char* what;
        uint32_t code;
        // 1 is a host and 0 a client.
        int32_t mode;
        bool withRoom;
        int32_t from;
        const char* heard;  // null: dropped
    } cases[] = {
        {"login request on a host", LoginRequest, 1, true, kStranger, "login@5"},
        {"login request on a host without a room", LoginRequest, 1, false, kStranger, nullptr},
        {"login request on a client", LoginRequest, 0, true, kLink, nullptr},
        {"login result on a client", LoginResult, 0, true, kLink, "login result@2"},
        {"login result on a host", LoginResult, 1, true, kMember, nullptr},
        {"login result from a peer", LoginResult, 0, true, kPeer, nullptr},
        {"chat from a member", Chat, 1, true, kMember, "chat@3"},
        {"chat from a connection without a login", Chat, 1, true, kStranger, nullptr},
        {"chat from the server link", Chat, 0, true, kLink, "chat@2"},
        {"chat from a peer", Chat, 0, true, kPeer, nullptr},
        {"logout without a room", Logout, 1, false, kMember, nullptr},
        {"logout from a member", Logout, 1, true, kMember, "logout@3"},
        {"chat-room list on a client", ChatRoomList, 0, false, kLink, "chat rooms@2"},
        {"chat-room list on a host", ChatRoomList, 1, true, kMember, nullptr},
        {"game gone from the link", GameGone, 0, true, kLink, "game gone@2"},
        {"game gone without a room", GameGone, 0, false, kLink, nullptr},
        {"find result on a client", FindPlayerResult, 0, true, kLink, "find result@2"},
        {"find result on a host", FindPlayerResult, 1, true, kMember, nullptr},
        {"news request from a member", RoomNewsRequest, 1, true, kMember, "news request@3"},
        {"news request on a client", RoomNewsRequest, 0, true, kLink, nullptr},
        {"details on a client with a room", PlayerDetails, 0, true, kLink, "details@2"},
        {"details without a room", PlayerDetails, 0, false, kLink, nullptr},
    };
    for (const Case& c : cases) {
        // The recorder collects across deliveries, so it is emptied before each case; otherwise a
        // dropped message would seem heard because of the case before it.
        lobby.heard.clear();
        lobby.mode = c.mode;
        lobby.serverLink = kLink;
        lobby.room = c.withRoom ? &room : nullptr;
        lobby.Deliver(c.from, Words({Type(c.code), 0}));
        if (c.heard) {
            // An ASSERT, because the next check reads element 0, which does not exist when the
            // message was dropped.
            ASSERT_EQ(lobby.heard.size(), 1u) << c.what;
            EXPECT_EQ(lobby.heard[0], c.heard) << c.what;
        } else {
            EXPECT_TRUE(lobby.heard.empty()) << c.what;
        }
    }
}

// A lobby screen asks the room's lists and the details of what it shows
// before its player has logged in: a host answers the connection without a
// player, each kind within its own budget, and nobody else.
TEST_F(Dispatch, AConnectionWithoutALoginIsAnsweredTheRoomsListsWithinTheirBudgets)
{
    // The clock is not advanced in this test, so nothing refills a budget while the requests run.
    ManualClock clock;
    lobby.mode = ZQLobbyCallback::kServer;
    lobby.room = &room;
    const uint32_t id = member->id;
    struct Case {
        const char* what;
        // The game list's two words are read across their border: 0x00010000 and 0x004D0000 give a
        // 16-bit count of 1, then the 32-bit id 0x0000004D, which is 77, and 16 bits left over.
        std::vector<uint8_t> ask;
        uint32_t answer;
        float budget;
    } cases[] = {
        // One listed game (id 77) the room no longer has: it is said gone.
        {"game list", Words({Type(GameListRequest), 0x00010000u, 0x004D0000u}), GameGone, ZQRoomGuard::kRequestBurst},
        {"game details", Words({Type(GameInfoRequest), 77}), GameGone, ZQRoomGuard::kRecordRequestBurst},
        {"chat-room list", Words({Type(ChatRoomListRequest), 0}), ChatRoomList, ZQRoomGuard::kRequestBurst},
        {"player details", Words({Type(PlayerDetailsRequest), id}), PlayerDetails, ZQRoomGuard::kRecordRequestBurst},
        {"player update", Words({Type(PlayerUpdateRequest), id, 12345}), PlayerDetails,
         ZQRoomGuard::kRecordRequestBurst},
        {"player list", Words({Type(PlayerListRequest), 0}), PlayerUpdateList, ZQRoomGuard::kRequestBurst},
    };
    // All cases ask from the same connection at the same moment. That the later ones still get
    // their full budget shows that the kinds do not share one, even where two have the same burst
    // and the same answer.
    for (const Case& c : cases) {
        lobby.sent.clear();
        // Twice the budget is asked, so the exact count below proves two things: requests within
        // the budget are answered, and the other half is not.
        for (int i = 0; i < 2 * int(c.budget); ++i)
            lobby.Deliver(kStranger, c.ask);
        size_t answers = 0;
        for (const auto& sent : lobby.sent) {
            EXPECT_EQ(sent.client, kStranger) << c.what << ": an answer goes to the asker only";
            // Adds 1 for a message of the expected type and 0 for another, so other messages to
            // the asker do not disturb the count.
            answers += CodeOf(sent.bytes) == Type(c.answer);
        }
        EXPECT_EQ(answers, size_t(c.budget)) << c.what;
    }
}

TEST_F(Dispatch, TypesOutsideTheRangeAndShortPayloadsAreIgnored)
{
    lobby.mode = ZQLobbyCallback::kServer;
    lobby.room = &room;
    // The inputs are the types just below and just above the range, three bytes that cannot hold a
    // type word, a type word with no payload, and a word whose upper half is 0xD8A3 where the
    // lobby's types have 0xD8A2.
    for (const auto& bytes : {Words({Type(kFirst) - 1, 0}), Words({Type(kLast) + 1, 0}),
                              std::vector<uint8_t>{0xD8, 0xA2, 0x00}, Words({Type(0x24)}),
                              Words({0xD8A30034, 0})}) {
        // The same bytes go in by both entrances, as a message on a member's connection and as one
        // from a bare address, since either must drop them.
        lobby.Deliver(kMember, bytes);
        lobby.OnOutOfBandMessage(LoopbackAddress(9), bytes.data(), int32_t(bytes.size()));
    }
    EXPECT_TRUE(lobby.heard.empty());
    EXPECT_TRUE(lobby.sent.empty());
    // A login request cut short still reaches its handler, which reads zeros.
    lobby.Deliver(kStranger, Words({Type(LoginRequest)}));
    // The handler is reached from kStranger because a login request is the message a connection
    // sends before it has a player.
    EXPECT_EQ(lobby.heard.size(), 1u);
}

TEST_F(Dispatch, AClientAsksForTheRoomFactsOnlyWhenTheHostHasNewerOnes)
{
    lobby.mode = ZQLobbyCallback::kClient;
    lobby.serverLink = kLink;
    lobby.room = &room;
    // The client's own number decides: an announced 5 against this 5 asks nothing, and a 6 asks
    // for the facts.
    room.updateNumber = 5;
    lobby.Deliver(kLink, Words({Type(UpdateNumber), 5}));
    EXPECT_TRUE(lobby.sent.empty());
    // The status line is posted even though the number brought nothing new, so it says that an
    // update was announced, not that facts were fetched.
    ASSERT_FALSE(lobby.statusLines.empty());
    EXPECT_EQ(lobby.statusLines.back(), "Received lobby update ...");

    lobby.Deliver(kPeer, Words({Type(UpdateNumber), 6}));  // not the room
    EXPECT_TRUE(lobby.sent.empty());
    lobby.Deliver(kLink, Words({Type(UpdateNumber), 6}));
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(CodeOf(lobby.sent[0].bytes), Type(LobbyInfoRequest));
    EXPECT_EQ(lobby.sent[0].client, kLink);
    EXPECT_EQ(lobby.sent[0].channel, ZQLobbyCallback::kOrdered);

    // The facts the host sends replace the room's, once the room query
    // named the room: with or without bits after them, and cut where the
    // host's buffer ended.
    lobby.Deliver(kLink, RoomFactsBytes(6, "Moon Base", "Crater", "Be nice"));
    EXPECT_EQ(room.updateNumber, 5u) << "held until the room is known";
    // Confirming the room applies the facts that were held: the number goes from 5 to 6 and the
    // texts follow without another message from the host.
    lobby.ConfirmRoom();
    EXPECT_EQ(room.updateNumber, 6u);
    EXPECT_EQ(room.name, "Moon Base");
    EXPECT_EQ(room.location, "Crater");
    EXPECT_EQ(room.notes, "Be nice");
    // This message also carries the room's id. The room is confirmed by now, so the facts are
    // taken at once.
    lobby.Deliver(kLink, RoomFactsBytes(7, "Moon Base", "Crater", "Be kind", &room.roomId));
    EXPECT_EQ(room.updateNumber, 7u);
    EXPECT_EQ(room.notes, "Be kind");
    std::vector<uint8_t> cut = RoomFactsBytes(8, "Moon Base", "Crater", "Be nice to all");
    // The cut removes " to all", which is 7 characters, and the byte that ended the message. The
    // reader must take the end of the message as the end of the text, which leaves "Be nice".
    cut.resize(cut.size() - 8);
    lobby.Deliver(kLink, cut);
    EXPECT_EQ(room.updateNumber, 8u);
    EXPECT_EQ(room.notes, "Be nice");
    // A bare type word holds no number. Were the missing bits taken as zero, the room would fall
    // back from 8 to 0 and ask for facts it already has.
    lobby.Deliver(kLink, Words({Type(LobbyInfo)}));
    EXPECT_EQ(room.updateNumber, 8u) << "no facts without their update number";
}

TEST_F(Dispatch, APongCountsOnlyFromWhereItsPingWent)
{
    ManualClock clock;
    lobby.mode = ZQLobbyCallback::kServer;
    lobby.room = &room;
    // Address and port are stored as they stand in the socket address, in network byte order, so
    // that they can be compared with a sender's without conversion.
    member->address = LoopbackAddress(4000).sin_addr.s_addr;
    member->port = LoopbackAddress(4000).sin_port;
    // The false sends this ping over the member's connection; the true further down sends one out
    // of band. The kind of ping decides which sender's pong is accepted.
    lobby.SendPing(member, false);
    clock.Advance(80);
    // A pong is 9 bytes: the type word, four bytes of player id and one byte of ping id. The id is
    // shifted into the top byte of a third word, the first of its bytes to be written, and the
    // three bytes after it are cut off.
    const auto pong = Words({Type(Pong), member->id, uint32_t(member->pingId) << 24});
    const std::vector<uint8_t> pongBytes(pong.begin(), pong.begin() + 9);
    lobby.Deliver(kStranger, pongBytes);  // someone else's connection, without a login
    // -1 stands for a ping not measured yet, so it shows that the pong was refused.
    EXPECT_EQ(member->ping, -1);
    auto other = std::make_unique<ZQLobbyPlayer>();
    other->clientIndex = 8;
    other->status = ZQLobbyPlayer::kOnline;
    room.AddNewPlayer(std::move(other));
    lobby.Deliver(8, pongBytes);  // another member's connection
    EXPECT_EQ(member->ping, -1);
    lobby.OnOutOfBandMessage(LoopbackAddress(4001), pongBytes.data(), int32_t(pongBytes.size()));
    EXPECT_EQ(member->ping, -1);
    // The refused pongs before this one must not use up the outstanding ping, or the member's own
    // answer would come too late to count.
    lobby.Deliver(kMember, pongBytes);
    // The ping is half the round trip: 80 ms between question and answer give 40, and the 20 ms
    // further down give 10.
    EXPECT_EQ(member->ping, 40);

    // Out of band, only the player's own address counts.
    member->ping = -1;
    lobby.SendPing(member, true);
    clock.Advance(20);
    // Built anew after the second SendPing, because the pong has to carry the ping id now stored
    // in the member.
    const auto pong2 = Words({Type(Pong), member->id, uint32_t(member->pingId) << 24});
    const std::vector<uint8_t> pong2Bytes(pong2.begin(), pong2.begin() + 9);
    // Taken before both out-of-band pongs, so the final check of one change covers the refused one
    // too: it must not mark the player list as changed.
    const uint32_t changes = room.playerListChanges;
    lobby.OnOutOfBandMessage(LoopbackAddress(4001), pong2Bytes.data(), int32_t(pong2Bytes.size()));
    EXPECT_EQ(member->ping, -1);
    lobby.OnOutOfBandMessage(LoopbackAddress(4000), pong2Bytes.data(), int32_t(pong2Bytes.size()));
    EXPECT_EQ(member->ping, 10);
    EXPECT_EQ(room.playerListChanges, changes + 1);
}

TEST(LobbyStatusLines, TheQueueKeepsTheNewestTwenty)
{
    KLVLobbyCallback lobby;
    for (int i = 0; i < 25; ++i)
        lobby.PostStatusLine("line " + std::to_string(i));
    ASSERT_EQ(lobby.statusLines.size(), ZQLobbyCallback::kMaxStatusLines);
    EXPECT_EQ(lobby.statusLines.front(), "line 5");
    EXPECT_EQ(lobby.statusLines.back(), "line 24");
}

// ---------------------------------------------------------------- life cycle

// A host and a client, each with its own connection manager on loopback
// and its own room folder, on the hand-driven clock.
class LifeCycle : public testing::Test, protected LoopbackLobbies {
protected:
    LifeCycle() : LoopbackLobbies(4) {}
    KLVLobbyCallback& client() { return member(); }
    // Advances the clock and passes the same 50 ms to Update, so that waits counted by either
    // agree. The time is rounded up to whole steps. With withHost false the host is not updated
    // and so answers nothing, although it still exists.
    void Run(uint32_t ms, bool withHost = true)
    {
        for (uint32_t t = 0; t < ms; t += 50) {
            clock.Advance(50);
            if (withHost)
                host().Update(50.0f);
            client().Update(50.0f);
        }
    }
    // The host opens first with port 0, and the client gets the port the host's manager is really
    // bound to. Both name the same room id, which is what later lets the client recognise the
    // room.
    void OpenBoth(int32_t port)
    {
        host().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", 0);
        client().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", port);
    }
};

TEST_F(LifeCycle, AClientReachesTheHostAndLearnsTheRoomFacts)
{
    OpenBoth(packets[0].GetBoundPort());
    host().room->location = "Crater";
    Run(100);
    // The host's first state lasts 100 ms and needs no connection.
    EXPECT_EQ(host().connectionState.GetState(), ZQLobbyCallback::kConnected);
    // A host counts as connected once its room is open, so its state says nothing about a link;
    // serverLink stays empty on it.
    EXPECT_EQ(host().serverLink, ZQLobbyCallback::kNoClient);
    Run(6000);
    ASSERT_TRUE(packets[1].IsConnected(client().serverLink));
    EXPECT_EQ(client().connectionState.GetState(), ZQLobbyCallback::kConnected);
    EXPECT_EQ(client().room->updateNumber, 1u);
    EXPECT_EQ(client().room->location, "Crater");
    // Still 0 because the first try succeeded; a try that gets no answer moves the client to the
    // next offset.
    EXPECT_EQ(client().clientPortOffset, 0);

    // The same room again changes only what is given and keeps the link.
    const int32_t link = client().serverLink;
    // Empty texts mean "leave as it is", so the name survives while the port changes. The live
    // link is not dropped for the new port, which matters at the next connection.
    client().ChangeLobby(&roomId, "", "", 4242);
    EXPECT_EQ(client().room->port, 4242);
    EXPECT_EQ(client().room->name, "Moon Base");
    Run(200);
    EXPECT_TRUE(packets[1].IsConnected(link));

    // A lost link is retried 7500 ms later, on the same room.
    client().room->port = packets[0].GetBoundPort();
    // The room's port was set back from 4242 just before, as the retry dials the port the room
    // holds. Connection 0 is the host's end of the client's link.
    packets[0].Disconnect(0, &host(), ZQ2::ReasonLinkClosed);
    Run(500);
    EXPECT_EQ(client().connectionState.GetState(), ZQLobbyCallback::kConnecting);
    EXPECT_EQ(client().serverLink, ZQLobbyCallback::kNoClient);
    // Covers the 7500 ms wait and leaves more than 6000 ms for the new connection to be made.
    Run(14000);
    EXPECT_TRUE(packets[1].IsConnected(client().serverLink));
}

// A host's facts name no room; the room query does, and a login goes to
// the host that answers it with the chosen room's id.
TEST_F(LifeCycle, TheLoginGoesWhereTheRoomQueryNamesTheChosenRoom)
{
    // The lowest cost libsodium allows keeps the password check short. The setting belongs to the
    // class, not to this test, so it has to be put back at the end.
    ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    OpenBoth(packets[0].GetBoundPort());
    // Runs in single steps and stops at the wanted state, so the test takes as long as the
    // connection needs, with 10000 ms as the limit.
    for (uint32_t t = 0; t < 10000 && client().connectionState.GetState() != ZQLobbyCallback::kConnected; t += 50)
        Run(50);
    client().Login(roomId, "Mia", "m1a", "", client().LoginVersion(), true, false);
    for (uint32_t t = 0; t < 5000 && !client().roomConfirmed; t += 50)
        Run(50);
    EXPECT_TRUE(client().roomConfirmed);
    // The host checks the password on its worker, in real time: the clock
    // creeps, well within the host's deadline for a login.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Three limits end this loop: the login itself, 10000 steps and 30 real seconds. As a step
    // moves the clock by 1 ms, the lobby sees at most 10 seconds pass however slow the worker is.
    for (int step = 0; step < 10000 && client().connectionState.GetState() != ZQLobbyCallback::kLoggedIn &&
                       std::chrono::steady_clock::now() < until;
         ++step) {
        // Real sleep gives the worker thread time to hash; advancing the test's clock alone would
        // not.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock.Advance(1);
        host().Update(1.0f);
        client().Update(1.0f);
    }
    // Only EXPECT checks stand between the two cost changes, so a failed check cannot leave the
    // test early and keep the low cost for those that follow. The memory is 19 MiB.
    ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
    EXPECT_EQ(client().connectionState.GetState(), ZQLobbyCallback::kLoggedIn);
    EXPECT_EQ(client().room->name, "Moon Base");
    EXPECT_TRUE(client().TakeRoomNotice().empty());
}

// What answers at the chosen room's address is not always that room: the
// player hears once that it was not reached, and nothing goes to the other.
TEST_F(LifeCycle, TheChosenRoomNotReachedIsSaidOnceAndNothingGoesElsewhere)
{
    // Another room listens where the client looks for its own.
    const uint16_t port = packets[0].GetBoundPort();
    host().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", 0);
    ZQGuid chosen;
    CreateGuid(&chosen);
    client().ChangeLobby(&chosen, "Harbour", "127.0.0.1", port);
    Run(6000);
    // The client stops instead of retrying: something does answer at this address, so another try
    // would reach the same wrong room.
    EXPECT_EQ(client().connectionState.GetState(), ZQLobbyCallback::kStopped);
    // The host's own facts say "Moon Base". They were held back because the room was not
    // confirmed, so the chosen room keeps its name.
    EXPECT_EQ(client().room->name, "Harbour");
    // Taking the notice also empties it, which is what makes the later check for "said once"
    // meaningful.
    const std::string notice = client().TakeRoomNotice();
    EXPECT_NE(notice.find("another game room answers at 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << notice;
    for (const std::string& line : host().statusLines)
        EXPECT_EQ(line.find("Login"), std::string::npos) << line;
    // Longer than two retry waits of 7500 ms, so a retry that had been left running would show.
    Run(16000);
    EXPECT_TRUE(client().TakeRoomNotice().empty()) << "said once";
    EXPECT_EQ(client().connectionState.GetState(), ZQLobbyCallback::kStopped) << "the other room is left alone";

    // A room nobody answers for is said once, while the tries go on.
    TestUdpSocket silent;
    client().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", ntohs(silent.Address().sin_port));
    // Together with the next call this steps over the end of the first try at 7500 ms: there is no
    // notice at 7000 and one by 8000.
    Run(7000, false);
    EXPECT_TRUE(client().TakeRoomNotice().empty()) << "the first try is still waiting";
    Run(1000, false);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // notice begins with the text.
    EXPECT_EQ(client().TakeRoomNotice().rfind("No game room answers at 127.0.0.1:", 0), 0u);
    Run(15000, false);
    EXPECT_TRUE(client().TakeRoomNotice().empty());
    EXPECT_EQ(client().connectionState.GetState(), ZQLobbyCallback::kConnecting);
}

// The room's broadcasts are for its members: a connection that has not
// logged in hears no player list, and so asks the room nothing it would
// refuse.
TEST_F(LifeCycle, AConnectionWithoutALoginHearsNothingOfThePlayers)
{
    OpenBoth(packets[0].GetBoundPort());
    Run(6000);
    // Without this the check at the end would also pass for a client that has no link at all.
    ASSERT_TRUE(packets[1].IsConnected(client().serverLink));
    auto made = host().CreatePlayer();
    made->id = 7;
    made->name = "REX";
    made->status = ZQLobbyPlayer::kOnline;
    // The player sits at the host's own program, so no second connection is needed to have
    // somebody in the list.
    made->clientIndex = ZQLobbyCallback::kOwnClient;
    host().room->AddPlayer(std::move(made));
    host().SendPlayerUpdateList(ZQLobbyCallback::kEveryClient, true);
    Run(1000);
    EXPECT_EQ(client().room->FindPlayer(7), nullptr);
}

TEST_F(LifeCycle, ClosingTheRoomSavesItAndStopsConnecting)
{
    OpenBoth(packets[0].GetBoundPort());
    Run(2000);
    // Both paths are read now because closing the room leaves host().room null.
    const std::string file = host().room->RoomFilePath();
    const std::string logPath = host().room->LogPath();
    host().room->logOn = 1;
    {
        // The room log is the published program's.
        ZQSingleton<KLVLobbyCallback> published(&host());
        host().ChangeLobby(nullptr, "", "", 0);
    }
    EXPECT_EQ(host().room, nullptr);
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    const std::string log = FileTestFolder::ReadPath(logPath);
    EXPECT_TRUE(log.ends_with(" *** Closing Lobby.\r\n")) << "the log ends: " << log.substr(log.size() > 40 ? log.size() - 40 : 0);
    client().ChangeLobby(nullptr, "", "", 0);
    EXPECT_EQ(client().room, nullptr);
    // Three retry waits pass without a link: the state stays at connecting, but with no room there
    // is nothing to dial.
    for (int round = 0; round < 3; ++round) {
        Run(7500, false);
        EXPECT_EQ(client().serverLink, ZQLobbyCallback::kNoClient);
        EXPECT_EQ(client().connectionState.GetState(), ZQLobbyCallback::kConnecting);
    }
}

TEST_F(LifeCycle, ARoomThatNeverAnswersIsTriedOnTheNextPortOffsetEachTime)
{
    // Nobody listens at the room's port.
    TestUdpSocket silent;
    client().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", ntohs(silent.Address().sin_port));
    std::vector<int32_t> offsets;
    // Long enough for the first try to begin, so the first entry is offset 0. The loop below then
    // adds one entry for each wait of 7500 ms.
    Run(150, false);
    offsets.push_back(client().clientPortOffset);
    for (int attempt = 0; attempt < 22; ++attempt) {
        Run(7500, false);
        offsets.push_back(client().clientPortOffset);
    }
    // The offsets run from 0 to 20 and start over: 21 values, then 0 and 1, make the 23 entries
    // collected, one from the first try and 22 from the loop.
    std::vector<int32_t> expected;
    for (int i = 0; i <= 20; ++i)
        expected.push_back(i);
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(offsets, expected);
    EXPECT_EQ(client().statusLines.back(), "Trying new port. Connecting to game room ...");
}

TEST_F(LifeCycle, ASendReachesOnlyConnectedClients)
{
    // No update follows the call, so the handshake cannot finish and the connection stays pending.
    // A send on it must report failure and not queue the message.
    const int32_t pending = packets[1].Connect(LoopbackAddress(packets[0].GetBoundPort()));
    const auto bytes = Words({Type(Ping), 0, 0});
    EXPECT_FALSE(client().SendOrdered(pending, bytes.data(), 9));
    EXPECT_FALSE(client().SendOrdered(ZQLobbyCallback::kNoClient, bytes.data(), 9));
}

}  // namespace

// ---------------------------------------------------------------- out of band

namespace {

// A GUID and a second field of the given width after the type word.
std::vector<uint8_t> GuidMessage(uint32_t code, const ZQGuid& guid, uint32_t value, int bits)
{
    // The buffer is larger than the message needs and is cut to the bytes written, because the
    // receiver is given the vector's size as the message length.
    std::vector<uint8_t> bytes(64, 0);
    ZQBitWriter w(bytes.data(), 64);
    w.WriteBits(Type(code), 32);
    w.WriteGuid(guid);
    w.WriteBits(value, bits);
    bytes.resize(size_t(w.GetBytesUsed()));
    return bytes;
}

std::vector<uint8_t> PortMessage(uint32_t code, const ZQGuid& probe, uint16_t port)
{
    return GuidMessage(code, probe, port, 16);
}

std::vector<uint8_t> RoomPlayerMessage(uint32_t code, const ZQGuid& roomId, uint32_t playerId)
{
    return GuidMessage(code, roomId, playerId, 32);
}

// Programs on their own loopback addresses, all at one port, through the
// impairment layer's broadcast.
class OutOfBand : public testing::Test {
protected:
    // Both programs sit at port 27000 + 7 = 27007 on different loopback addresses. This shared
    // port is the clash that the safe port search has to notice.
    static constexpr uint16_t kBase = 27000, kOffset = 7;
    OutOfBand() : network(11, {5, 0, 0.0, 0.0})
    {
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(StartOnLoopback(packets[i], 4));
            packets[i].SetLink(network.Attach(LoopbackAddress(kBase + kOffset, uint8_t(2 + i))));
            lobbies[i] = std::make_unique<KLVLobbyCallback>(&packets[i]);
            packets[i].SetCallback(lobbies[i].get());
            lobbies[i]->keepsLastRoom = false;
            // Base and offset must add up to the port attached to the network above; otherwise the
            // search would ask about a port the program does not use.
            lobbies[i]->clientPort = kBase;
            lobbies[i]->clientPortOffset = kOffset;
        }
    }
    ~OutOfBand() override
    {
        lobbies[0].reset();
        lobbies[1].reset();
    }
    // With both false B is not updated and so does not react, which lets A act as a program alone
    // on the network.
    void Run(uint32_t ms, bool both = true)
    {
        for (uint32_t t = 0; t < ms; t += 50) {
            clock.Advance(50);
            lobbies[0]->Update(50.0f);
            if (both)
                lobbies[1]->Update(50.0f);
        }
    }
    KLVLobbyCallback& A() { return *lobbies[0]; }
    KLVLobbyCallback& B() { return *lobbies[1]; }
    // A's room "Room", its files in the test's own folder.
    void OpenRoomOnA()
    {
        CreateGuid(&roomId);
        // Folder and key paths are set before ChangeLobby, which makes the room, so that its files
        // stay in the test's folder. The id is kept in the fixture for messages that must name
        // this room.
        A().roomFolder = folder.Path();
        A().secretKeyPath = folder.Join("s.key");
        A().installationKeyPath = folder.Join("i.key");
        A().ChangeLobby(&roomId, "Room", "127.0.0.1", 4000);
    }

    ManualClock clock;
    ImpairedNetwork network;
    FileTestFolder folder;
    ZQGuid roomId{};
    ZQ2::PacketProcessor packets[2];
    std::unique_ptr<KLVLobbyCallback> lobbies[2];
};

TEST_F(OutOfBand, TheBroadcastAddressComesFromTheEnvironment)
{
    EXPECT_EQ(A().broadcastAddress, "127.255.255.255");
}

TEST_F(OutOfBand, AProgramAloneKeepsItsPortAndDoesNotAnswerItself)
{
    A().StartSafePortSearch();
    Run(4900, false);
    EXPECT_EQ(A().GetSearchState(), ZQLobbyCallback::kSearchRunning);
    // Counted after the checks have gone out. If A took its own broadcast for a neighbour's
    // question, an answer would raise the number before the search ends.
    const uint64_t sent = network.sent;
    Run(200, false);
    EXPECT_EQ(A().GetSearchState(), ZQLobbyCallback::kSearchFound);
    EXPECT_EQ(A().clientPortOffset, kOffset);
    EXPECT_EQ(network.sent, sent) << "its own checks got no answer";
}

TEST_F(OutOfBand, AnAnswerForOurPortMovesUsToAFreeOne)
{
    // The new port is drawn at random; a fixed seed makes the same choice in each run.
    SeedRandom(3);
    A().StartSafePortSearch();
    Run(5100);
    EXPECT_EQ(B().GetSearchState(), ZQLobbyCallback::kSearchNotStarted);
    // B heard the checks for the shared port and answered; A moved.
    EXPECT_NE(A().clientPortOffset, kOffset);
    // The move starts the checks again for the new port, so the search is still running after a
    // time in which an undisturbed one would have ended.
    EXPECT_EQ(A().GetSearchState(), ZQLobbyCallback::kSearchRunning);
    Run(2500);
    EXPECT_EQ(A().GetSearchState(), ZQLobbyCallback::kSearchFound);
    EXPECT_LT(A().clientPortOffset, ZQLobbyCallback::kPortCandidates);
}

// A room opened while the search still runs stays where its members reach
// it: the search ends without moving the manager's socket.
TEST_F(OutOfBand, AHostedRoomKeepsItsPortWhenTheSearchWouldMove)
{
    // Same seed and same neighbour as in the test before, where A moves. Here the mode changes to
    // server during the search, and that alone keeps the port.
    SeedRandom(3);
    A().StartSafePortSearch();
    const uint16_t roomPort = packets[0].GetBoundPort();
    A().mode = ZQLobbyCallback::kServer;
    packets[0].acceptsConnections = true;
    Run(5100);
    EXPECT_EQ(A().GetSearchState(), ZQLobbyCallback::kSearchFound);
    EXPECT_EQ(A().clientPortOffset, kOffset);
    EXPECT_EQ(packets[0].GetBoundPort(), roomPort);
    // Still set, as the manager was not started again on another port.
    EXPECT_TRUE(packets[0].acceptsConnections);
    A().mode = ZQLobbyCallback::kClient;
}

TEST_F(OutOfBand, TheSearchEndsInsideTheLoadersWaitWithThePortBoundLast)
{
    A().StartSafePortSearch();
    // An id made by hand, so A cannot take these answers for replies to itself. They come from B's
    // address.
    const ZQGuid other{1, 2, 3, {4}};
    const sockaddr_in from = LoopbackAddress(kBase + kOffset, 3);
    // Answers for ports outside the candidates change nothing.
    for (uint16_t port : {uint16_t(kBase - 1), uint16_t(kBase + 100)}) {
        const auto taken = PortMessage(SafePortTaken, other, port);
        A().OnOutOfBandMessage(from, taken.data(), int32_t(taken.size()));
    }
    // Every candidate is taken as soon as it is tried.
    float waited = 0;
    // Holds the port bound before the latest update. When the search gives up, the manager must
    // still be on that port and not move once more to one it has not tried.
    uint16_t lastBound = 0;
    // The limit of 20000 ms only ends a search that would run for ever; the time it must keep to
    // is the 10000 ms checked below.
    while (A().GetSearchState() == ZQLobbyCallback::kSearchRunning && waited < 20000) {
        const auto taken = PortMessage(SafePortTaken, other, uint16_t(kBase + A().clientPortOffset));
        A().OnOutOfBandMessage(from, taken.data(), int32_t(taken.size()));
        lastBound = packets[0].GetBoundPort();
        clock.Advance(50);
        A().Update(50.0f);
        waited += 50;
    }
    EXPECT_EQ(A().GetSearchState(), ZQLobbyCallback::kSearchFailed);
    EXPECT_LE(waited, 10000.0f);
    EXPECT_EQ(packets[0].GetBoundPort(), lastBound);
}

TEST_F(OutOfBand, ALocalPlayerAnswerCountsOnlyWhenAskedSoonOnceAndFromHere)
{
    OpenRoomOnA();
    auto made = std::make_unique<ZQLobbyPlayer>();
    made->name = "Neighbour";
    ZQLobbyPlayer* neighbour = A().room->AddNewPlayer(std::move(made));
    const auto found = RoomPlayerMessage(LocalPlayerFound, roomId, neighbour->id);
    // The two senders differ in the address alone, so the refusal of the second cannot come from
    // its port.
    sockaddr_in here = LoopbackAddress(5000, 9), away = here;
    away.sin_addr.s_addr = htonl(0x08080808);
    struct Case {
        const char* what;
        bool ask;
        uint32_t waitMs;
        const sockaddr_in* from;
        bool counts;
    } cases[] = {
        {"unasked", false, 0, &here, false},
        {"asked, from outside this network", true, 0, &away, false},
        {"asked too long ago", true, 5100, &here, false},
        {"asked and answered", true, 100, &here, true},
    };
    // The order matters: the unasked case has to run first, while no question is open. An answer
    // after 5100 ms is too late, one after 100 ms is in time.
    for (const Case& c : cases) {
        // Cleared for each case, because a value other than 0 is the sign that the answer counted.
        neighbour->localAddress = 0;
        if (c.ask)
            A().FindLocalPlayer(neighbour->id, 5000);
        clock.Advance(c.waitMs);
        A().OnOutOfBandMessage(*c.from, found.data(), int32_t(found.size()));
        EXPECT_EQ(neighbour->localAddress != 0, c.counts) << c.what;
    }
    // Once only.
    neighbour->localAddress = 0;
    // The same answer again finds no open question, since the accepted one used it up.
    A().OnOutOfBandMessage(here, found.data(), int32_t(found.size()));
    EXPECT_EQ(neighbour->localAddress, 0u);
}

TEST_F(OutOfBand, AnswersAreLimitedPerAddress)
{
    // A ping as it travels: four bytes of type, four bytes holding the id 1 and one byte of ping
    // id.
    const std::vector<uint8_t> ping = {0xD8, 0xA2, 0x00, 0x15, 0, 0, 0, 1, 1};
    const uint64_t before = network.sent;
    for (int i = 0; i < 20; ++i)
        A().OnOutOfBandMessage(LoopbackAddress(6000, 20), ping.data(), int32_t(ping.size()));
    EXPECT_EQ(network.sent - before, 8u) << "a burst of 8";
    // The port is the same and only the address differs, so the budget belongs to the address.
    A().OnOutOfBandMessage(LoopbackAddress(6000, 21), ping.data(), int32_t(ping.size()));
    EXPECT_EQ(network.sent - before, 9u) << "another address has its own budget";
    clock.Advance(1000);
    for (int i = 0; i < 20; ++i)
        A().OnOutOfBandMessage(LoopbackAddress(6000, 20), ping.data(), int32_t(ping.size()));
    // One second gives back 4 answers, not the whole burst: 8 + 1 + 4 = 13.
    EXPECT_EQ(network.sent - before, 13u) << "4 a second";
}

TEST_F(OutOfBand, OnlyAHostWithARoomAnswersAFindLobbyOfItsOwnProtocol)
{
    A().mode = ZQLobbyCallback::kServer;
    A().lobbyPort = packets[0].GetBoundPort();
    OpenRoomOnA();
    Run(50, false);  // the manager starts again on the room's port
    // Returns how many messages left the network for one question, so 1 means answered and 0
    // ignored. All questions come from one address and draw on one budget.
    auto ask = [&](uint32_t word) {
        const auto bytes = Words({Type(FindLobby), word});
        const uint64_t before = network.sent;
        A().OnOutOfBandMessage(LoopbackAddress(6000, 30), bytes.data(), int32_t(bytes.size()));
        return network.sent - before;
    };
    EXPECT_EQ(ask(A().protocolVersion + 1), 0u);
    EXPECT_EQ(ask(A().protocolVersion), 1u);
    A().mode = ZQLobbyCallback::kClient;
    EXPECT_EQ(ask(A().protocolVersion), 0u);

    // The answer is many times the question: a source gets about one a second.
    A().mode = ZQLobbyCallback::kServer;
    // Two seconds at one answer a second restore the full burst of two, whatever the checks above
    // have spent.
    clock.Advance(2000);
    uint64_t answers = 0;
    for (int i = 0; i < 20; ++i)
        answers += ask(A().protocolVersion);
    EXPECT_EQ(answers, 2u) << "a burst of two searches";
    for (int second = 0; second < 5; ++second) {
        clock.Advance(1000);
        answers = 0;
        for (int i = 0; i < 20; ++i)
            answers += ask(A().protocolVersion);
        EXPECT_EQ(answers, 1u) << "then one a second";
    }
}

}  // namespace

namespace {

// The log takes its time from a plain function, so the value it returns has to live outside the
// test.
uint64_t logNowMs = 5000000;
uint64_t LogNow() { return logNowMs; }

}  // namespace

// The room's own log under a member's flood: no line for any ping, the
// program log's budget for each kind of line (a burst, then a few a second,
// and a count of those held back), and its cap: a full log goes aside.
TEST_F(Dispatch, TheRoomLogKeepsNoPingsAndTheProgramLogsBudgetAndCap)
{
    SetLogClock(&LogNow);
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    lobby.mode = ZQLobbyCallback::kServer;
    lobby.room = &room;
    room.logOn = 1;
    for (int i = 0; i < 1000; ++i) {
        // Type word, a changing id and one more byte for the ping id, which repeats after 256
        // pings.
        std::vector<uint8_t> ping = Words({Type(Ping), uint32_t(i)});
        ping.push_back(uint8_t(i));  // the ping id
        lobby.Deliver(kMember, ping);
    }
    EXPECT_EQ(lobby.sent.size(), 1000u) << "every ping is answered";
    const auto read = [&] { return FileTestFolder::ReadPath(room.LogPath()); };
    EXPECT_EQ(read().find("Ping"), std::string::npos);

    for (int i = 0; i < 300; ++i)
        room.LogText("guest %d", i);
    logNowMs += 1000;
    room.LogText("guest %d", 300);
    const std::string log = read();
    // The clock stands still for 300 lines of one kind, so 50 are written and 250 held back. After
    // a second the next line first writes the count: 50 + 1 + 1 = 52.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 52) << "the burst, the count held back, the next";
    EXPECT_NE(log.find("(250 similar lines held back)\r\n"), std::string::npos);

    const std::string block(2000, 'b');
    // Drops the last four characters and adds the new ending, so "name.log" becomes
    // "name.old.log".
    const std::string old = room.LogPath().substr(0, room.LogPath().size() - 4) + ".old.log";
    // Runs until the blocks alone exceed the cap; what the log adds to each line comes on top. The
    // clock moves 100 ms a line so that the budget does not hold them back.
    for (uint64_t written = 0; written <= ZQLobby::kLogCapBytes; written += block.size()) {
        logNowMs += 100;
        room.LogText("block %s", block.c_str());
    }
    ASSERT_TRUE(std::filesystem::exists(old));
    // The log goes aside before a line would take it past the cap. With lines of a little over
    // 2000 bytes it therefore ends less than 4096 bytes short of it.
    EXPECT_GE(std::filesystem::file_size(old), ZQLobby::kLogCapBytes - 4096);
    EXPECT_LE(std::filesystem::file_size(old), ZQLobby::kLogCapBytes);
    EXPECT_LT(std::filesystem::file_size(room.LogPath()), 256u * 1024) << "a new log began";
    SetLogClock(nullptr);
}
