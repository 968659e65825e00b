/*
 * Drives the lobby's login code from both ends, with test doubles in place of the network. The
 * host tests hand encoded requests to a lobby, let its password worker finish and then read the
 * recorded answers and the room's players. The member tests run the other way: a login call must
 * put the right bytes on the server link, and a result fed back must move the connection state,
 * the message boxes and the local player. The last group stores logins in settings under a
 * temporary home and checks when they are offered or sent. Time comes mostly from a clock the
 * tests advance, so limits measured in minutes or hours run at once. Checks still run beside the
 * caller, so an answer is read after the lobby has settled.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQProtectedText.h"
#include "engine/core/ZQSingleton.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "lobby/login/KLVLoginView.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2NetworkClock.h"
#include "support/FileTestFolder.h"
#include "support/LoginWorld.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"
#include "support/TestHomeFolders.h"

namespace {

using namespace LobbyMsg;
using LC = ZQLobbyCallback;

// The link number that stands for the server in the member tests: requests are expected on it and
// results are delivered from it.
constexpr int32_t kLink = 2;

// Builds a login answer as the host would send it: three 32-bit words (message type, result,
// value) and then the text. The write order is the wire order, so it has to change together with
// the code that reads the answer.
std::vector<uint8_t> ResultBytes(uint32_t result, uint32_t value, const std::string& text)
{
    // The buffer is larger than the answers built here and is cut to the bytes written below,
    // because the receiver is given the vector's size as the message length.
    std::vector<uint8_t> bytes(256, 0);
    ZQBitWriter w(bytes.data(), 256);
    w.WriteBits(Type(LoginResult), 32);
    w.WriteBits(result, 32);
    w.WriteBits(value, 32);
    w.WriteString(text.c_str(), 8);
    bytes.resize(size_t(w.GetBytesUsed()));
    return bytes;
}

TEST_F(HostLogin, EveryRequestGetsItsResult)
{
    // Each row is one request and its expected answer. A trailing '#' is stripped from the text
    // and means that the value must be the id of the named player: "Ann#" expects the text "Ann"
    // and Ann's id, while "#" expects an empty text and the id.
    struct Case {
        const char* what;
        std::string name, password;
        bool newPlayer;
        uint32_t version;
        bool otherRoom;
        int32_t from;
        uint32_t result;
        std::string text;  // "#" : the player id is the value
    } cases[] = {
        {"existing, right password", "ann", "apple", false, 21, false, 3, 1, "Ann#"},
        {"existing, wrong password", "Ann", "Apple", false, 21, false, 3, 5, "#"},
        {"unknown", "Bob", "b", false, 21, false, 3, 6, ""},
        {"newer version", "Ann", "apple", false, 22, false, 3, 7, ""},
        {"old version skips the room check", "Ann", "apple", false, 10, true, 3, 7, ""},
        {"another room", "Ann", "apple", false, 21, true, 3, 11, "Moon Base"},
        {"deleted", "Del", "gone", false, 21, false, 3, 9, "#"},
        {"held by another connection", "Held", "hold", false, 21, false, 3, 8, "#"},
        {"the same connection again", "Held", "hold", false, 21, false, 7, 1, "Held#"},
        {"new, free name", "Cid", "c", true, 21, false, 3, 2, "Cid"},
        {"new, taken name, same password", "Ann", "apple", true, 21, false, 3, 1, "Ann#"},
        {"new, taken name, other password", "Ann", "pear", true, 21, false, 3, 4, "Ann2"},
        {"new guest", "GUEST", "g", true, 21, false, 3, 2, "GUEST4"},
        {"guest typed as part of a name", "MYGUEST", "g", true, 21, false, 3, 13, "The name guest is reserved."},
        {"a name too long", "ABCDEFGHIJKLMNO", "g", true, 21, false, 3, 13,
         "Name cannot be more than 14 characters long."},
        {"a name too short", "  a ", "g", true, 21, false, 3, 13, "Name must be at least 2 characters long."},
        {"a name with a control byte", "Bad\x01", "g", true, 21, false, 3, 13, ""},
    };
    for (const Case& c : cases) {
        // A whole new host for each row, so that no bound player, counted failure or new record
        // reaches the next one. gtest does not call SetUp on a fixture made by hand, so the row
        // relies on what the constructor prepares. TestBody is pure virtual in gtest and must be
        // overridden before the object can be made.
        struct Fresh : HostLogin {
            void TestBody() override {}
        } fresh;
        // Held's program lives: its link is heard from as soon as it is asked.
        fresh.lobby.heard[7] = ZQ2::NetworkClock() + 1;
        ZQGuid roomId = fresh.room.roomId;
        // Overwrites the copied id with a fresh one, so the request names a room other than the
        // host's. Combined with version 10 the answer is still 7 and not 11: the version decides
        // before the room does.
        if (c.otherRoom)
            CreateGuid(&roomId);
        fresh.lobby.Deliver(c.from, LoginRequestBytes(c.name, c.password, c.newPlayer, c.version, roomId));
        fresh.lobby.Settle();
        const auto answers = fresh.lobby.Answers();
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].client, c.from) << c.what;
        EXPECT_EQ(answers[0].result, c.result) << c.what;
        // The lookup ignores case, so the request for "ann" finds Ann. It gives null for names
        // without a record, which is why the pointer is tested only in rows that expect an id.
        const ZQLobbyPlayer* named = fresh.room.FindPlayerByName(c.name);
        std::string text = c.text;
        if (!text.empty() && text.back() == '#') {
            text.pop_back();
            ASSERT_NE(named, nullptr) << c.what;
            EXPECT_EQ(answers[0].value, named->id) << c.what;
        }
        // A version mismatch carries the host's own version in the value, so that the member can
        // show both numbers.
        if (c.result == 7) {
            EXPECT_EQ(answers[0].value, 21u) << c.what;
        }
        // The control byte row fixes no wording and asks only that the refusal says something.
        // Every other row compares the text exactly, including rows that expect an empty one.
        if (c.result == 13 && text.empty()) {
            EXPECT_FALSE(answers[0].text.empty()) << c.what;
        } else {
            EXPECT_EQ(answers[0].text, text) << c.what;
        }
        // Results 1 and 2 are the two that let a player in. After any other result the asking
        // connection must hold no player, even where the name and password were right, as in the
        // version and room rows.
        const ZQLobbyPlayer* online = fresh.room.FindPlayerByClient(c.from);
        EXPECT_EQ(online != nullptr, c.result == 1 || c.result == 2) << c.what;
    }
}

TEST_F(HostLogin, ANewPlayerIsSavedWithAVerifierAndNoPassword)
{
    Ask(3, "Cid", "crocus", true);
    lobby.Settle();
    ZQLobbyPlayer* cid = room.FindPlayerByName("Cid");
    ASSERT_NE(cid, nullptr);
    EXPECT_EQ(cid->clientIndex, 3);
    EXPECT_TRUE(cid->CheckPassword("crocus", room.RecordScope()));
    EXPECT_FALSE(cid->CheckPassword("Crocus", room.RecordScope()));
    // The frame handed the room's save to the saver thread.
    EXPECT_FALSE(room.saveDue);
    // Waits for the saver thread's work, so that the file read next is the finished one.
    room.FlushSaves();
    const std::string file = FileTestFolder::ReadPath(room.RoomFilePath());
    // An absent or empty file would also pass the search for the password below, so the test first
    // makes sure that something was written.
    EXPECT_FALSE(file.empty()) << "the room file was saved";
    EXPECT_EQ(file.find("crocus"), std::string::npos);
}

TEST_F(HostLogin, TheSuggestionKeepsTheStemThatLeavesRoomForTheNumber)
{
    Add("ABCDEFGHIJKL", "p");
    // Takes the first number on the shortened stem, so the search has to move on to 3. The
    // suggestion "ABCDEFGHI3" is nine letters and one digit, ten characters in all, although the
    // name asked for has twelve.
    Add("ABCDEFGHI2", "p");
    Ask(3, "ABCDEFGHIJKL", "q", true);
    lobby.Settle();
    ASSERT_EQ(lobby.Answers().size(), 1u);
    EXPECT_EQ(lobby.Answers()[0].text, "ABCDEFGHI3");
    // Uses up the remaining single digits. The next number needs two places, so the stem gives up
    // one more letter and the length stays at ten: "ABCDEFGH" and "10".
    for (int n = 3; n <= 9; ++n)
        Add("ABCDEFGHI" + std::to_string(n), "p");
    // The first request was a wrong password for a taken name and counts as a miss. A minute
    // passes so that a wait caused by it cannot take the place of the suggestion.
    clock.Advance(60000);
    Ask(4, "ABCDEFGHIJKL", "q", true);
    lobby.Settle();
    ASSERT_EQ(lobby.Answers().size(), 2u);
    EXPECT_EQ(lobby.Answers()[1].text, "ABCDEFGH10");
}

TEST_F(HostLogin, TwoNewPlayersOfOneNameGetOneRecord)
{
    // Both requests go in before either is settled, so neither finds a record of that name on
    // arrival. The first makes it; the second then meets a taken name with another password and
    // gets 4, not a second record.
    Ask(3, "Cid", "one", true);
    Ask(4, "cid", "two", true);
    lobby.Settle();
    const auto answers = lobby.Answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].result, 2u);
    EXPECT_EQ(answers[1].result, 4u);
    EXPECT_EQ(room.FindPlayerByName("CID")->clientIndex, 3);
}

TEST_F(HostLogin, UpdateReturnsWhileACheckRuns)
{
    // The real cost: a check takes many frames' worth of time.
    ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
    ann->SetPassword("apple", room.RecordScope());
    Ask(3, "Ann", "apple", false);
    int framesWhileChecking = 0;
    // The deadline uses real time, since the check takes real time on the worker and the test
    // clock stands still here. It keeps a check that hangs from hanging the whole test run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lobby.IsCheckingPassword() && std::chrono::steady_clock::now() < until) {
        lobby.Update(16.0f);
        // Asked again after the update, because that very frame may have collected the result and
        // sent the answer. Frames that leave the check running are the ones that must show no
        // answer.
        if (lobby.IsCheckingPassword()) {
            ++framesWhileChecking;
            EXPECT_TRUE(lobby.Answers().empty());
        }
    }
    EXPECT_GT(framesWhileChecking, 0);
    ASSERT_EQ(lobby.Answers().size(), 1u);
    EXPECT_EQ(lobby.Answers()[0].result, 1u);
}

TEST_F(HostLogin, AConnectionHasOneCheckAtATimeAndFiveAMinute)
{
    Ask(3, "Ann", "wrong", false);
    Ask(3, "Ann", "apple", false);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().size(), 1u) << "the second came while the first was checked";
    // The clock moves 100 ms a turn, so all five fall in the same minute as the first request.
    // Four of them are answered, which makes five with the first. The request dropped during the
    // running check therefore spent nothing: had it counted, just three would get through here.
    for (int i = 0; i < 5; ++i) {
        clock.Advance(100);
        Ask(3, "Bob", "b", false);
        lobby.Settle();
    }
    EXPECT_EQ(lobby.Answers().size(), 5u) << "the sixth in a minute is dropped";
    // A full minute after the last request the earlier ones no longer count, and the same
    // connection is heard again.
    clock.Advance(60000);
    Ask(3, "Bob", "b", false);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().size(), 6u);
}

TEST_F(HostLogin, TenWrongPasswordsFromAnAddressShutItOutForTheWindow)
{
    // Eleven connections share one address: 10 to 19 spend the failures and 20 then tries the
    // right password. The new connection shows that the count belongs to the address, not to the
    // link.
    for (int32_t c = 10; c < 21; ++c)
        lobby.addresses[c] = htonl(0x0A010101);
    // Each against a name of its own, so that no name holds the address back.
    for (int32_t c = 10; c < 20; ++c)
        Add("Name" + std::to_string(c), "pw");
    // Each miss is settled before the next is asked, and one second lies between them, so all ten
    // fall well inside the window.
    for (int32_t c = 10; c < 20; ++c) {
        Ask(c, "Name" + std::to_string(c), "wrong", false);
        lobby.Settle();
        clock.Advance(1000);
    }
    ASSERT_EQ(lobby.Answers().size(), 10u);
    Ask(20, "Ann", "apple", false);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().size(), 10u) << "even the right password is dropped";
    Ask(30, "Ann", "apple", false);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().size(), 11u) << "another address is heard";
    EXPECT_EQ(lobby.Answers().back().result, 1u);
    // Connection 30 logged Ann in and would still hold her. She is set free by hand, so that the
    // last request meets a player nobody holds.
    ann->clientIndex = ZQLobbyPlayer::kNoClient;
    ann->status = 0;
    // Ten minutes, after which the address's failures are forgotten and connection 20 gets an
    // answer again.
    clock.Advance(600000);
    Ask(20, "Ann", "apple", false);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().size(), 12u);
}

// A name missed from many addresses holds back only the addresses that
// missed it, each longer after every miss, and while the name is under
// attack until their misses age out. Ann, from any address that never
// missed her name, is let in at once: nothing of that needs the host to
// remember where she logged in before, so a restart changes nothing.
TEST_F(HostLogin, WrongPasswordsForANameHoldBackOnlyTheAddressesThatMissedIt)
{
    // Taken from the callback's own constant, so the test still reaches the bound exactly when
    // that limit is changed.
    const size_t bound = ZQLobbyCallback::kMaxNameFailures;
    for (int32_t c = 100; c < 100 + int32_t(bound); ++c) {
        Ask(c, "Ann", "wrong", false);
        lobby.Settle();
    }
    // A taken name's new-player check counts too: it is a password check.
    lobby.addresses[20] = lobby.ClientAddress(100);
    clock.Advance(60000);
    Ask(20, "Ann", "apple", true);
    // Tested before settling: the refusal comes without starting a check, so a held back address
    // costs the worker nothing.
    EXPECT_FALSE(lobby.IsCheckingPassword()) << "an address that missed the name waits";
    lobby.Settle();
    auto answers = lobby.Answers();
    ASSERT_EQ(answers.size(), bound + 1);
    EXPECT_EQ(answers.back().result, 13u);
    // The misses are one minute old and count for ten, so the text names the time left: 600000 -
    // 60000 = 540000 ms, nine minutes.
    EXPECT_NE(answers.back().text.find("9 minutes"), std::string::npos) << answers.back().text;

    Ask(21, "Ann", "apple", false);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().back().result, 1u) << "Ann from an address that never missed";
}

// Each miss from an address doubles its wait before it may try that name
// again; another name from the same address is not held back.
TEST_F(HostLogin, EachMissFromAnAddressDoublesItsWaitForThatName)
{
    // All the steps come from one address but each uses a connection of its own, so limits kept
    // per connection and players already logged in on a link do not disturb the result.
    for (int32_t c = 10; c < 20; ++c)
        lobby.addresses[c] = htonl(0x0A040404);
    Add("Bea", "berry");
    // The clock moves before the request is sent. The first miss sets a wait of one second, so the
    // right password is refused at once but Bea gets in. A second later Ann may be tried again;
    // that miss sets two seconds. After one of them the refusal still says "1 second", and after
    // the other she is let in. A refused try does not lengthen the wait, or the fourth step would
    // not reach a check.
    struct Step {
        uint32_t advanceMs;
        int32_t from;
        const char* name;
        const char* password;
        uint32_t result;
        const char* wait;  // in the refusal's text
    } steps[] = {
        {0, 10, "Ann", "wrong", 5, nullptr},
        {0, 11, "Ann", "apple", 13, "1 second"},
        {0, 12, "Bea", "berry", 1, nullptr},
        {1000, 13, "Ann", "wrong", 5, nullptr},
        {1000, 14, "Ann", "apple", 13, "1 second"},
        {1000, 15, "Ann", "apple", 1, nullptr},
    };
    for (const Step& step : steps) {
        clock.Advance(step.advanceMs);
        Ask(step.from, step.name, step.password, false);
        lobby.Settle();
        const Answer answer = lobby.Answers().back();
        EXPECT_EQ(answer.client, step.from);
        EXPECT_EQ(answer.result, step.result) << "connection " << step.from;
        if (step.wait) {
            EXPECT_NE(answer.text.find(step.wait), std::string::npos) << answer.text;
        }
    }
}

// One address guessing a name shuts itself out, not the name's owner.
TEST_F(HostLogin, OneAddressGuessingANameDoesNotKeepItsOwnerOut)
{
    for (int32_t c = 10; c < 20; ++c)
        lobby.addresses[c] = htonl(0x0A010101);
    // Ten tries, one second apart, at a single name. With a wait that doubles from one second,
    // checks run at 0, 1, 3 and 7 seconds and the tries between are refused. Refusals are answers
    // too, so the count below is still ten.
    for (int32_t c = 10; c < 20; ++c) {
        Ask(c, "Ann", "wrong", false);
        lobby.Settle();
        clock.Advance(1000);
    }
    ASSERT_EQ(lobby.Answers().size(), 10u);
    Ask(30, "Ann", "apple", false);
    lobby.Settle();
    ASSERT_EQ(lobby.Answers().size(), 11u);
    EXPECT_EQ(lobby.Answers().back().result, 1u);
}

// Checks that run at once count from when they are let in: none passes a
// bound because the ones before it had not finished yet.
TEST_F(HostLogin, ChecksRunningAtOnceCannotPassTheBounds)
{
    // Each case fires three wrong passwords for Ann at once. In the first the address has one
    // failure left; in the second it has its full allowance, and it is Ann's own wait that must
    // stop the second and third request.
    struct Case {
        const char* what;
        size_t before;  // wrong passwords already counted from the address, each for a name of its own
    } cases[] = {
        {"an address one short of its bound", ZQLobbyCallback::kMaxLoginFailures - 1},
        {"a name's first miss from an address", 0},
    };
    // Runs on through both cases and is not reset, so no connection number is used twice and
    // limits kept per connection stay out of the way.
    int32_t next = 100;
    // One account for each counted failure, so that none of those misses meets a wait left by
    // another for the same name.
    for (size_t n = 0; n < ZQLobbyCallback::kMaxLoginFailures; ++n)
        Add("Name" + std::to_string(n), "pw");
    for (const Case& c : cases) {
        clock.Advance(600000);  // the case before is forgotten
        for (size_t i = 0; i < c.before; ++i) {
            lobby.addresses[next] = htonl(0x0A020202);
            Ask(next++, "Name" + std::to_string(i), "wrong", false);
            lobby.Settle();
        }
        for (int i = 0; i < 3; ++i) {
            lobby.addresses[next] = htonl(0x0A020202);
            Ask(next++, "Ann", "wrong", false);
        }
        // Counted before settling, while the outcome of the first check is still open. The place
        // was taken when the request was let in; counting finished failures instead would have
        // allowed all three.
        EXPECT_EQ(lobby.PendingPasswordChecks(), 1u) << c.what;
        lobby.Settle();
    }
}

// New players are counted by address, so that reconnecting does not reset
// the count, and every account a flood made would be kept for ever.
TEST_F(HostLogin, NewPlayersFromOneAddressAreBoundedPerHourAcrossConnections)
{
    // The address needs four connections beyond the bound: two for the refused new players, one
    // for Ann and one for the new player an hour later.
    const int32_t bound = int32_t(ZQRoomGuard::kAccountsPerAddressPerHour);
    for (int32_t c = 10; c < 10 + bound + 4; ++c)
        lobby.addresses[c] = htonl(0x0A020202);
    for (int32_t c = 10; c < 10 + bound + 2; ++c) {
        Ask(c, "New" + std::to_string(c), "pw", true);
        lobby.Settle();
    }
    auto answers = lobby.Answers();
    ASSERT_EQ(answers.size(), size_t(bound + 2));
    // With the bound written as n, the answers 0 to n-1 create players and the last two are
    // refused with a text, not dropped in silence.
    for (int32_t i = 0; i < int32_t(answers.size()); ++i)
        EXPECT_EQ(answers[size_t(i)].result, i < bound ? 2u : 13u) << i;
    EXPECT_NE(answers.back().text.find("try again later"), std::string::npos) << answers.back().text;
    // The first refused name has no record: the refusal comes before anything is added to the
    // room.
    EXPECT_EQ(room.FindPlayerByName("New" + std::to_string(10 + bound)), nullptr);
    // An old player of that address still logs in; another address is heard.
    Ask(10 + bound + 2, "Ann", "apple", false);
    Ask(90, "Fresh", "pw", true);
    lobby.Settle();
    answers = lobby.Answers();
    // The two requests were sent together and are answered in that order, so Ann's answer is the
    // last but one and the new player's is the last.
    EXPECT_EQ(answers[answers.size() - 2].result, 1u);
    EXPECT_EQ(answers.back().result, 2u);
    clock.Advance(ZQRoomGuard::kHourMs);
    Ask(10 + bound + 3, "Later", "pw", true);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().back().result, 2u);
}

// A crowd of new players at once from one address: the requests past what
// may wait are dropped (their members ask again) and spend none of the
// address's accounts.
TEST_F(HostLogin, NewPlayersDroppedPastTheQueueSpendNoneOfTheHoursAccounts)
{
    const int32_t bound = int32_t(ZQRoomGuard::kAccountsPerAddressPerHour);
    // What one address can have accepted in a single burst: the worker's places that are not kept
    // for edits, and its share of the waiting line. The second round repeats the rest in one burst
    // too, so the test needs the hourly bound to be at most twice this number.
    const int32_t taken = int32_t(ZQPasswordWorker::kMaxJobs - ZQPasswordWorker::kMaxEditJobs +
                                  ZQLobbyCallback::kWaitingChecksPerAddress);
    for (int32_t c = 10; c < 10 + bound; ++c)
        lobby.addresses[c] = htonl(0x0A030303);
    for (int32_t c = 10; c < 10 + bound; ++c)
        Ask(c, "New" + std::to_string(c), "pw", true);
    lobby.Settle();
    ASSERT_EQ(lobby.Answers().size(), size_t(taken));
    // The same connections ask again without any time passing. All of them must now succeed; if
    // the dropped requests had counted as new players, the hour's allowance would run out before
    // the end.
    for (int32_t c = 10 + taken; c < 10 + bound; ++c)
        Ask(c, "New" + std::to_string(c), "pw", true);
    lobby.Settle();
    const auto answers = lobby.Answers();
    ASSERT_EQ(answers.size(), size_t(bound));
    for (const auto& a : answers)
        EXPECT_EQ(a.result, 2u) << "connection " << a.client << ": " << a.text;
}

// Checks wait their turn for the worker, a few from each address and a
// bounded number in all; past that they are dropped (their members ask
// again).
TEST_F(HostLogin, RequestsPastTheWaitingBoundsAreDropped)
{
    // The edit jobs have places of their own in the worker, so a crowd of logins can fill just the
    // remainder. Both bounds below add these places to what may wait: a share for one address, or
    // the whole line for all of them.
    const size_t loginPlaces = ZQPasswordWorker::kMaxJobs - ZQPasswordWorker::kMaxEditJobs;
    const size_t perAddress = loginPlaces + ZQLobbyCallback::kWaitingChecksPerAddress;
    const size_t total = loginPlaces + ZQLobbyCallback::kMaxWaitingChecks;
    // Every request gets an account of its own, so limits kept per name or per account play no
    // part and the drops come from the queue alone.
    for (int32_t c = 10; c < 100 + int32_t(total) + 20; ++c)
        Add("Own" + std::to_string(c), "pw");
    for (int32_t c = 10; c < 30; ++c)
        lobby.addresses[c] = htonl(0x0A050505);
    // Twenty requests from one address before any is settled. The number has to stay above
    // perAddress, or nothing would be dropped and the count would prove nothing.
    for (int32_t c = 10; c < 30; ++c)
        Ask(c, "Own" + std::to_string(c), "pw", false);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().size(), perAddress) << "the places, and two waiting";
    // Twenty more than places and waiting line hold together, and without a shared address set for
    // them. The first crowd was settled before, so the line is empty again and exactly the extra
    // twenty are lost.
    for (int32_t c = 100; c < 100 + int32_t(total) + 20; ++c)
        Ask(c, "Own" + std::to_string(c), "pw", false);
    lobby.Settle();
    EXPECT_EQ(lobby.Answers().size(), perAddress + total);
}

// Two addresses repeating correct logins to their own accounts take their
// share of the password worker, not every place: a login from a third
// address is checked before what the two have waiting.
TEST_F(HostLogin, AddressesRepeatingLoginsLeaveTheWorkerToAnotherAddress)
{
    std::vector<int32_t> crowd;
    for (int32_t c = 10; c < 18; ++c) {
        Add("Own" + std::to_string(c), "pw");
        // Four connections for each of the two addresses, asked in this order: the first address's
        // four, then the second's.
        lobby.addresses[c] = htonl(c < 14 ? 0x0A060606 : 0x0A070707);
        crowd.push_back(c);
    }
    for (int32_t c : crowd)
        Ask(c, "Own" + std::to_string(c), "pw", false);
    // Ann asks last, behind the whole crowd. In plain order of arrival her answer would be the
    // last one too.
    Ask(30, "Ann", "apple", false);
    lobby.Settle();
    const auto answers = lobby.Answers();
    ASSERT_EQ(answers.size(), crowd.size() + 1) << "every one is answered";
    size_t ann = 0, lastOfCrowd = 0;
    // The choice yields a variable to assign to, so each answer's index goes to Ann or to the
    // crowd. The crowd's variable is overwritten on each turn and ends as the index of its last
    // answer.
    for (size_t i = 0; i < answers.size(); ++i)
        (answers[i].client == 30 ? ann : lastOfCrowd) = i;
    EXPECT_EQ(answers[ann].result, 1u);
    EXPECT_LT(ann, lastOfCrowd) << "Ann's login did not wait for the crowd's";
}

// Correct logins to one account are bounded, from every address together:
// only who knows the password can spend the bound, and another account is
// not touched by it.
TEST_F(HostLogin, CorrectLoginsToAnAccountAreBounded)
{
    Add("Bea", "berry");
    // Logs in and then frees the player, so that the next login is not refused because the player
    // is still held elsewhere. The player is unbound directly instead of through a logout message.
    // The last answer is returned as a copy, which stays valid while later logins add more.
    auto logInAndOut = [&](int32_t from, const char* name, const char* password) {
        Ask(from, name, password, false);
        lobby.Settle();
        for (const auto& p : room.players)
            if (p->clientIndex == from) {
                room.BindClient(p.get(), ZQLobbyPlayer::kNoClient);
                p->status = 0;
            }
        return lobby.Answers().back();
    };
    int32_t next = 100;
    // Each login uses a new connection and so spends nothing but the account's own allowance. The
    // one after the loop is the first past the bound.
    for (size_t i = 0; i < ZQLobbyCallback::kLoginsPerAccount; ++i)
        EXPECT_EQ(logInAndOut(next++, "Ann", "apple").result, 1u);
    const Answer refused = logInAndOut(next++, "Ann", "apple");
    EXPECT_EQ(refused.result, 13u);
    EXPECT_NE(refused.text.find("Too many logins"), std::string::npos) << refused.text;
    EXPECT_EQ(logInAndOut(next++, "Bea", "berry").result, 1u);
    // Once the window has passed, the same account has its allowance back.
    clock.Advance(ZQLobbyCallback::kAccountLoginWindowMs);
    EXPECT_EQ(logInAndOut(next++, "Ann", "apple").result, 1u);
}

// A member whose link keeps dropping logs in again after every loss: a
// login that takes up a session whose link timed out spends none of the
// account's logins. A session its program closed, or one logged out, ends
// for good, and the next login counts.
TEST_F(HostLogin, ALoginAfterALostLinkResumesTheSession)
{
    struct Case {
        const char* what;
        int32_t reason;  // how each session ends; 0: a logout that stays connected
        bool resumes;
    } cases[] = {
        {"the link timed out", ZQ2::ReasonRequestTimedOut, true},
        {"the program closed its link", ZQ2::ReasonPeerDisconnected, false},
        {"a logout", 0, false},
    };
    int32_t next = 100;
    for (const Case& c : cases) {
        // Lets the logins of the case before age out, so each case starts with the full allowance.
        clock.Advance(ZQLobbyCallback::kAccountLoginWindowMs);
        size_t admitted = 0;
        // Twice the bound, so the two outcomes lie far apart: resumed sessions are all admitted,
        // counted ones stop at half.
        const size_t tries = 2 * ZQLobbyCallback::kLoginsPerAccount;
        for (size_t i = 0; i < tries; ++i) {
            const int32_t from = next++;
            Ask(from, "Ann", "apple", false);
            lobby.Settle();
            const Answer answer = lobby.Answers().back();
            // The connection is compared as well as the result. If a request got no answer, the
            // last entry would still be the one from the try before and would be counted twice.
            admitted += answer.client == from && answer.result == 1u;
            // A refused try holds no session to end. It also leaves the clock alone, so time
            // passes only after an admitted login.
            if (ann->clientIndex != from)
                continue;
            if (c.reason == 0)
                lobby.Deliver(from, LogoutBytes(ann->id, "Ann", true));
            else
                lobby.OnDisconnected(from, c.reason);
            ASSERT_FALSE(ann->status & ZQLobbyPlayer::kOnline) << c.what;
            // Twenty seconds between the loss and the next login. In the two counted cases the
            // bound times these twenty seconds must stay below the window, or early logins would
            // age out and more would be admitted.
            clock.Advance(20000);
        }
        EXPECT_EQ(admitted, c.resumes ? tries : ZQLobbyCallback::kLoginsPerAccount) << c.what;
    }
}

// Messages only a member may send, from a connection without a login, and
// a second player on a connection: refused, nothing changes.
TEST_F(HostLogin, ForgedSendersChangeNothing)
{
    const uint32_t annId = ann->id;
    struct Case {
        const char* what;
        int32_t from;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"logout naming a player, no login", 9, LogoutBytes(held->id, "Held", true)},
        {"player search, no login", 9, Words({Type(FindPlayer), 0x416E6E00u /* "Ann" */})},
        {"chat room open, no login", 9, Words({Type(OpenChatRoom), annId, 0})},
        {"logout of another player", 7, LogoutBytes(annId, "Ann", true)},
    };
    // Ann is put online on connection 8 beside Held on 7, so both have a session that a forged
    // message could end. Connection 9 holds no player.
    ann->status = ZQLobbyPlayer::kOnline;
    room.BindClient(ann, 8);
    for (const Case& c : cases) {
        // The number of messages sent so far. A forged message must get no reply at all, so the
        // number has to be the same afterwards.
        const size_t sentBefore = lobby.sent.size();
        lobby.Deliver(c.from, c.bytes);
        lobby.Settle();
        EXPECT_EQ(lobby.sent.size(), sentBefore) << c.what;
        EXPECT_EQ(held->clientIndex, 7) << c.what;
        EXPECT_EQ(ann->clientIndex, 8) << c.what;
        EXPECT_TRUE(held->status & ZQLobbyPlayer::kOnline) << c.what;
    }
    // A second login on a connection that holds a player.
    Ask(7, "Cid", "c", true);
    Ask(8, "Held", "hold", false);
    lobby.Settle();
    const auto answers = lobby.Answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].result, 8u);
    EXPECT_EQ(answers[0].value, held->id);
    EXPECT_EQ(answers[1].result, 8u);
    EXPECT_EQ(room.FindPlayerByName("Cid"), nullptr);
    EXPECT_EQ(held->clientIndex, 7);
}

TEST_F(HostLogin, LogoutIsTakenOnlyFromThePlayersConnectionWithItsExactName)
{
    // The order of the rows matters, since they share one host: the refused logout has to leave
    // Held online for the second row to log out.
    struct Case {
        const char* what;
        int32_t from;
        std::string name;
        bool loggedOut;
        const char* status;
    } cases[] = {
        {"the name in another case", 7, "HELD", false, "Invalid player logout information ..."},
        {"the right name, staying connected", 7, "Held", true, nullptr},
    };
    for (const Case& c : cases) {
        lobby.statusLines.clear();
        // There is no settling here: a logout needs no password check, so its effect is visible as
        // soon as the message is delivered.
        lobby.Deliver(c.from, LogoutBytes(held->id, c.name, true));
        EXPECT_EQ(held->clientIndex == ZQLobbyPlayer::kNoClient, c.loggedOut) << c.what;
        EXPECT_EQ((held->status & ZQLobbyPlayer::kOnline) == 0, c.loggedOut) << c.what;
        if (c.status) {
            EXPECT_EQ(lobby.statusLines.back(), c.status) << c.what;
        }
    }
    // The host's own call names a player on another connection.
    room.BindClient(ann, 8);
    ann->status = ZQLobbyPlayer::kOnline;
    lobby.statusLines.clear();
    // The call gives connection 9 while Ann is bound to 8. The name and id are right, so it is the
    // connection alone that makes the host refuse.
    lobby.OnLogout(9, ann->id, "Ann", true);
    EXPECT_EQ(lobby.statusLines.back(), "Logout did not come from player ...");
    EXPECT_EQ(ann->clientIndex, 8);
}

TEST_F(HostLogin, TheHostsOwnPlayerLogsInAndOutByDirectCalls)
{
    KLVPlayer profile;
    profile.name = "Hostess";
    lobby.SetLocalPlayer(&profile);
    lobby.Login(room.roomId, "Hostess", "h0st", "", lobby.LoginVersion(), true, false);
    lobby.Settle();
    ASSERT_NE(lobby.localPlayer, nullptr);
    EXPECT_NE(lobby.localPlayer, &profile) << "the room keeps a copy of its own";
    EXPECT_EQ(room.FindPlayer(lobby.localPlayer->id), lobby.localPlayer);
    EXPECT_EQ(lobby.localPlayer->clientIndex, ZQLobbyCallback::kOwnClient);
    EXPECT_TRUE(lobby.localPlayer->CheckPassword("h0st", room.RecordScope()));
    EXPECT_EQ(lobby.ConnectionState(), ZQLobbyCallback::kLoggedIn);
    // The host's own login runs through direct calls and sends no message, although it passes
    // through the same password check and ends in the same state as a member's.
    EXPECT_TRUE(lobby.sent.empty());
    // Kept because the logout clears the lobby's pointer while the record stays in the room. The
    // second login must find this same record and not make another.
    ZQLobbyPlayer* own = lobby.localPlayer;
    lobby.Logout(true);
    EXPECT_EQ(lobby.localPlayer, nullptr);
    EXPECT_EQ(own->status & ZQLobbyPlayer::kOnline, 0);
    EXPECT_EQ(lobby.ConnectionState(), ZQLobbyCallback::kConnected);
    // Logging in again as an existing player; a second name is refused.
    lobby.Login(room.roomId, "Hostess", "h0st", "", lobby.LoginVersion(), false, false);
    lobby.Settle();
    EXPECT_EQ(lobby.localPlayer, own);
}

TEST(LoginLogs, NoLogTraceOrStatusLineHoldsAPassword)
{
    TestHomeFolders home;
    // The settings are published before the host is built and withdrawn after the inner block has
    // destroyed it, so the host has them for its whole life.
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    ZQSettingsManager::SetSingleton(&settings);
    {
        struct Room : HostLogin {
            void TestBody() override {}
        } host;
        // Makes the lobby reachable as the shared callback for as long as this object lives; it is
        // declared after the host and so is withdrawn before the host goes.
        ZQSingleton<KLVLobbyCallback> published(&host.lobby);
        host.room.logOn = 1;
        // An unusual text, so that finding it in any output can mean only one thing.
        const char* secret = "zebra-Quartz-91";
        struct Attempt {
            const char* name;
            bool newPlayer;
            int32_t from;
        } attempts[] = {{"Ann", false, 3}, {"Ann", true, 4}, {"Nova", true, 5}, {"Nova", false, 6}, {"Held", false, 8}};
        for (const Attempt& a : attempts) {
            host.Ask(a.from, a.name, secret, a.newPlayer);
            host.lobby.Settle();
        }
        host.lobby.OnLogout(5, host.room.FindPlayerByName("Nova")->id, "Nova", true);
        for (const std::string& line : host.lobby.statusLines)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        const std::string roomLog = FileTestFolder::ReadPath(host.room.LogPath());
        // Makes sure that the log was really written, since an empty one would also hold no
        // password.
        EXPECT_NE(roomLog.find("Login"), std::string::npos) << "the room log was written";
        EXPECT_EQ(roomLog.find(secret), std::string::npos);
        EXPECT_EQ(FileTestFolder::ReadPath(home.LogFile()).find(secret), std::string::npos);
    }
    ZQSettingsManager::SetSingleton(nullptr);
}

// A member waiting for its answer.
class MemberLogin : public testing::Test {
public:
    // Builds a member that has reached the point just before the login: a room with its own keys
    // and id, an open server link and a local profile. Each test then needs no more than Send and
    // a delivered result.
    MemberLogin()
    {
        folder.MakeFolder("rooms");
        room.SetFolder(folder.Join("rooms"));
        room.SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        room.playerRecordVersion = KLVLobby::kPlayerRecordVersion;
        CreateGuid(&room.roomId);
        lobby.room = &room;
        lobby.serverLink = kLink;
        lobby.loginView = &view;
        profile.name = "Mia";
        lobby.SetLocalPlayer(&profile);
        // The room query named the room: a login may go there.
        lobby.ConfirmRoom();
    }
    // The lobby holds plain pointers to the room and the profile, and the profile is destroyed
    // first because it is declared last. Both pointers are cleared here, before any member goes,
    // so the lobby is not left pointing at a destroyed object.
    ~MemberLogin() override
    {
        lobby.SetLocalPlayer(nullptr);
        lobby.room = nullptr;
    }
    void Send(bool newPlayer = false, bool remember = false)
    {
        lobby.Login(room.roomId, "Mia", "m1a", "", lobby.LoginVersion(), newPlayer, remember);
    }

    FileTestFolder folder;
    KLVLobby room;
    LoginLobby lobby;
    RecordingLoginView view;
    KLVPlayer profile;
};

TEST_F(MemberLogin, TheRequestCarriesTheFieldsInOrder)
{
    Send(true);
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(lobby.sent[0].client, kLink);
    EXPECT_EQ(lobby.sent[0].channel, ZQLobbyCallback::kOrdered);
    // Compared as whole messages, so a field that is added, moved or resized shows here. The
    // version is written as 21 and not taken from the lobby: raising it means changing this line
    // on purpose.
    EXPECT_EQ(lobby.sent[0].bytes, LoginRequestBytes("Mia", "m1a", true, 21, room.roomId));
    EXPECT_EQ(lobby.ConnectionState(), ZQLobbyCallback::kAwaitingLogin);
    EXPECT_EQ(lobby.statusLines.back(), "Sending login information ...");
}

TEST_F(MemberLogin, EachFailureHasItsBoxStateAndForgetting)
{
    // The box column holds just the start of the expected text, so longer endings are allowed. The
    // last column tells whether the failure also deletes the remembered login: it does for a wrong
    // password, an unknown player and a deleted one, but not for failures that may pass.
    struct Case {
        uint32_t result;
        std::string text;
        std::string box;  // start of the box text
        int32_t dialog, buttons, timeoutMs, state;
        bool forgets;
    } cases[] = {
        {4, "Mia2", "There is already a player with that name on the server.\r\nWould you like to be Mia2?", 23, 6, 0,
         3, false},
        {4, "", "Login failed\r\nThere is already a player with that name", 23, 1, 10000, 3, false},
        {5, "", "Login failed\r\nIncorrect password.", 0, 1, 10000, 2, true},
        {6, "", "Login failed\r\nMia could not be found on the server.", 0, 1, 10000, 2, true},
        {7, "", "Login failed\r\nLocal lobby version (21) does not match game room version (30).", 0, 1, 10000, 2,
         false},
        {8, "", "Login Mia failed\r\nAnother user was already logged on as that player.", 0, 1, 10000, 2, false},
        {9, "", "Login failed\r\nMia has been deleted from the game room.", 0, 1, 10000, 2, true},
        {11, "Other", "Login failed\r\nWrong Game Room.", 0, 1, 10000, 0, false},
        {13, "Please wait 3 minutes.", "Login Mia failed\r\nPlease wait 3 minutes.", 0, 1, 10000, 2, false},
        {13, "", "Login Mia failed\r\nUnknown Error!", 0, 1, 10000, 2, false},
        {3, "", "Login failed\r\nResponse Code: 3\r\n", 0, 1, 10000, 2, false},
    };
    for (const Case& c : cases) {
        struct Fresh : MemberLogin {
            void TestBody() override {}
        } fresh;
        fresh.Send();
        // The value means different things: for result 7 it is the room's version, 30, which the
        // box text quotes, and for the others it is the player id 12, which must be the one
        // deleted when the login is forgotten.
        fresh.lobby.Deliver(kLink, ResultBytes(c.result, c.result == 7 ? 30 : 12, c.text));
        const std::string what = "result " + std::to_string(c.result) + " " + c.text;
        ASSERT_EQ(fresh.view.boxes.size(), 1u) << what;
        const auto& box = fresh.view.boxes[0];
        EXPECT_EQ(box.text.substr(0, c.box.size()), c.box) << what << ": " << box.text;
        EXPECT_EQ(box.dialogId, c.dialog) << what;
        EXPECT_EQ(box.buttons, c.buttons) << what;
        EXPECT_EQ(box.timeoutMs, c.timeoutMs) << what;
        EXPECT_EQ(fresh.lobby.ConnectionState(), c.state) << what;
        EXPECT_EQ(fresh.lobby.deleted == std::vector<uint32_t>{12}, c.forgets) << what;
        EXPECT_EQ(fresh.lobby.autoLogin, 0) << what;
        // A taken name waits for the player to choose another, so no connection timer may be
        // running that would end the wait.
        if (c.result == 4) {
            EXPECT_FALSE(fresh.lobby.ConnectionTimed()) << what << ": waits for the scene";
        }
    }
}

TEST_F(MemberLogin, SuccessMakesTheRoomsCopyLocalAsksForTheListAndRemembers)
{
    Send(true, true);
    lobby.Deliver(kLink, ResultBytes(2, 44, "Mia"));
    ASSERT_NE(lobby.localPlayer, nullptr);
    // The profile belongs to the caller. After the login the lobby works on a record owned by the
    // room, which carries the id given by the host.
    EXPECT_NE(lobby.localPlayer, &profile);
    EXPECT_EQ(lobby.localPlayer->id, 44u);
    EXPECT_EQ(room.FindPlayer(44), lobby.localPlayer);
    EXPECT_EQ(room.lastLocalPlayerId, 44u);
    EXPECT_EQ(lobby.ConnectionState(), ZQLobbyCallback::kLoggedIn);
    EXPECT_EQ(lobby.autoLogin, 1);
    EXPECT_EQ(lobby.Count(PlayerListRequest), 1u);
    // Saved because Send asked for it with its second argument; the same call also leads to the
    // automatic login being switched on.
    EXPECT_EQ(lobby.saved, std::vector<uint32_t>{44});
    EXPECT_TRUE(view.boxes.empty());
    // A late second answer to a resent request changes nothing.
    lobby.Deliver(kLink, ResultBytes(5, 44, ""));
    EXPECT_EQ(lobby.ConnectionState(), ZQLobbyCallback::kLoggedIn);
    EXPECT_TRUE(view.boxes.empty());
}

// The room's list can name the new id (as a "New Player" until details
// come) before the login's answer arrives: the record is still the one the
// login made, and what is remembered carries its name.
TEST_F(MemberLogin, AnIdListedBeforeTheAnswerIsRememberedUnderTheLoginsName)
{
    Send(true, true);
    // The id is entered first, without a name of its own. The answer must take over this entry: a
    // second record with id 44 would leave the "New Player" one behind, which the lookup below
    // rules out.
    lobby.AddListedPlayer(44, ZQLobbyPlayer::kOnline);
    lobby.Deliver(kLink, ResultBytes(2, 44, "Mia"));
    ASSERT_NE(lobby.localPlayer, nullptr);
    EXPECT_EQ(lobby.localPlayer->id, 44u);
    EXPECT_EQ(lobby.localPlayer->name, "Mia");
    EXPECT_EQ(room.FindPlayerByName("Mia"), lobby.localPlayer);
    EXPECT_EQ(room.FindPlayerByName("New Player"), nullptr);
    EXPECT_EQ(lobby.savedNames, std::vector<std::string>{"Mia"});
}

// An edit of the notes or the logo does not carry the password the room
// knows; a changed one goes once, and is the one a reconnect logs in with.
TEST_F(MemberLogin, AnEditCarriesThePasswordOnlyWhenItChanged)
{
    Send();
    lobby.Deliver(kLink, ResultBytes(1, 44, "Mia"));
    ZQLobbyPlayer* own = lobby.localPlayer;
    ASSERT_NE(own, nullptr);
    // Gives the record the password that was used to log in. The first edit therefore has nothing
    // changed to send.
    ASSERT_TRUE(own->SetPassword("m1a", room.RecordScope()));
    // Collects the password field of every edit sent so far. The reads follow the message's
    // layout: two 32-bit words, which are skipped, and then the string. A new field before the
    // password would have to be read here too.
    auto sentPasswords = [&] {
        std::vector<std::string> out;
        for (const auto& s : lobby.sent)
            if (CodeOf(s.bytes) == KLVLobbyMsg::kPlayerEdit) {
                ZQBitReader r(s.bytes.data(), int32_t(s.bytes.size()));
                uint32_t word = 0;
                std::string password;
                r.ReadBits(&word, 32);
                r.ReadBits(&word, 32);
                r.ReadString(&password, 8);
                out.push_back(password);
            }
        return out;
    };
    own->notes = "new notes";
    lobby.SendPlayerEdit(own);
    // The change goes out with the next edit. The edit after it sends an empty password again, so
    // sending once is what marks it as known to the room; the expected list is empty, "n3w",
    // empty.
    ASSERT_TRUE(own->SetPassword("n3w", room.RecordScope()));
    lobby.SendPlayerEdit(own);
    lobby.SendPlayerEdit(own);
    EXPECT_EQ(sentPasswords(), (std::vector<std::string>{"", "n3w", ""}));
}

TEST_F(MemberLogin, AnUnlistedPlayerIsAddedAndItsDetailsAsked)
{
    Send();
    lobby.Deliver(kLink, ResultBytes(1, 45, "Mia"));
    ZQLobbyPlayer* mia = room.FindPlayer(45);
    ASSERT_NE(mia, nullptr);
    EXPECT_EQ(lobby.localPlayer, mia);
    EXPECT_EQ(mia->name, "Mia");
    // The answer gives just an id and a name, so the rest of the record has to be asked for, once.
    EXPECT_EQ(lobby.Count(PlayerDetailsRequest), 1u);
    EXPECT_TRUE(lobby.saved.empty()) << "nothing remembered unasked";
}

TEST_F(MemberLogin, LoggingOutTellsTheRoomAndLeavesTheConnectionReady)
{
    Send();
    lobby.Deliver(kLink, ResultBytes(1, 45, "Mia"));
    // Drops the login request and what followed it, so the logout is the single message left to
    // compare.
    lobby.sent.clear();
    lobby.Logout(true);
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(lobby.sent[0].bytes, LogoutBytes(45, "Mia", true));
    EXPECT_EQ(lobby.localPlayer, nullptr);
    EXPECT_EQ(lobby.autoLogin, 0);
    EXPECT_EQ(lobby.ConnectionState(), ZQLobbyCallback::kConnected);
    // The record stays in the room's list after the logout and just loses its online mark.
    EXPECT_EQ(room.FindPlayer(45)->status & ZQLobbyPlayer::kOnline, 0);
}

// Whoever answers at the room's address must be the chosen room before a
// password goes there. The facts it sends name no room and let nothing
// out; a room that never answers the room query (this double sends none)
// is said once, and gets the login only on the player's word.
TEST_F(MemberLogin, APasswordWaitsForTheRoomQueryAndWithoutAnAnswerForThePlayersWord)
{
    room.name = "Harbour";
    // The fixture has already confirmed the room. Losing the link takes that back, so the new
    // connection starts with a room nobody has vouched for.
    lobby.OnDisconnected(kLink, ZQ2::ReasonRequestTimedOut);
    lobby.serverLink = kLink;
    lobby.OnConnected(kLink);
    Send();
    lobby.Deliver(kLink, RoomFactsBytes(9, "Elsewhere"));
    EXPECT_EQ(lobby.Count(LoginRequest), 0u) << "nothing before the room is known";
    EXPECT_EQ(room.name, "Harbour") << "facts of a room not yet known wait";
    EXPECT_FALSE(lobby.RoomUnchecked());
    // The query's tries run out well within the login's own wait.
    for (int i = 0; i < 10; ++i)
        lobby.Update(1000.0f);
    EXPECT_EQ(lobby.Count(LoginRequest), 0u);
    EXPECT_TRUE(lobby.RoomUnchecked());
    // Taking the notice also removes it, so ten more silent seconds must leave nothing to take.
    const std::string notice = lobby.TakeRoomNotice();
    EXPECT_NE(notice.find("did not say which game room it is"), std::string::npos) << notice;
    EXPECT_NE(notice.find("No login was sent."), std::string::npos) << notice;
    EXPECT_NE(notice.find("log in to Harbour there anyway?"), std::string::npos) << notice;
    for (int i = 0; i < 10; ++i)
        lobby.Update(1000.0f);
    EXPECT_TRUE(lobby.TakeRoomNotice().empty()) << "told once";
    EXPECT_EQ(lobby.Count(LoginRequest), 0u);
    EXPECT_EQ(lobby.ConnectionState(), ZQLobbyCallback::kAwaitingLogin);

    // The player says yes: the login goes, and the facts are the room's.
    lobby.ConfirmRoom();
    EXPECT_EQ(lobby.Count(LoginRequest), 1u);
    EXPECT_EQ(room.name, "Elsewhere");
    EXPECT_FALSE(lobby.RoomUnchecked());
}

TEST_F(MemberLogin, ASilentRoomGetsTheLoginAgainFourTimesThenABox)
{
    Send();
    lobby.sent.clear();
    // No server link is connected in this double: the callback's own
    // connection test is asked for the link.
    for (int i = 0; i < 4; ++i)
        lobby.connectionState.Tick(ZQLobbyCallback::kLoginWaitMs);
    EXPECT_EQ(lobby.Count(LoginRequest), 4u);
    EXPECT_TRUE(view.boxes.empty());
    lobby.connectionState.Tick(ZQLobbyCallback::kLoginWaitMs);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "The game room is not responding. Please try again later.");
    EXPECT_EQ(lobby.ConnectionState(), ZQLobbyCallback::kConnected);
}

// ---------------------------------------------------------------- remembered logins

class RememberedLogins : public testing::Test {
protected:
    // Gives the lobby its folders and key paths before a room is opened, and publishes the
    // settings that remembered logins are stored in. Tests that need another room replace roomId
    // afterwards.
    RememberedLogins()
    {
        ZQSettingsManager::SetSingleton(&settings);
        folder.MakeFolder("rooms");
        lobby.roomFolder = folder.Join("rooms");
        lobby.secretKeyPath = folder.Join("secret.key");
        lobby.installationKeyPath = folder.Join("installation.key");
        lobby.keepsLastRoom = false;
        CreateGuid(&roomId);
    }
    // The room is closed while the settings are still published, in case closing it needs them;
    // the settings are withdrawn last.
    ~RememberedLogins() override
    {
        lobby.ChangeLobby(nullptr, "", "", 0);
        ZQSettingsManager::SetSingleton(nullptr);
    }
    std::string SettingsText()
    {
        // Written out first, because the test reads the file and would otherwise miss values still
        // held in memory.
        settings.Flush();
        return FileTestFolder::ReadPath(home.SettingsFile());
    }
    // Remembers a player (id 45) for the room at the address.
    void Remember(const std::string& address, int32_t port, const ZQGuid& player = {}, const std::string& name = "Mia")
    {
        lobby.ChangeLobby(&roomId, "Room", address, port);
        auto made = std::make_unique<KLVPlayer>();
        made->name = name;
        made->id = 45;
        made->playerId = player;
        // The room owns the player from here on. The pointer is good until the room is closed in
        // the last line and must not be used after it.
        ZQLobbyPlayer* mia = lobby.room->AddPlayer(std::move(made));
        mia->SetPassword("s3cret!", lobby.room->RecordScope());
        lobby.SaveLogin(lobby.room, mia);
        lobby.ChangeLobby(nullptr, "", "", 0);
    }

    // Opens the room at the address and lets its server link open.
    void Connect(const std::string& address, int32_t port)
    {
        lobby.ChangeLobby(&roomId, "Room", address, port);
        Reconnect();
    }

    // The server link opens, and the room query names the room.
    void Reconnect()
    {
        lobby.serverLink = kLink;
        lobby.OnConnected(kLink);
        // Clears what opening the link itself sent, the room query for one, so that the list holds
        // just what confirming the room sets free.
        lobby.sent.clear();
        lobby.ConfirmRoom();
    }

    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    FileTestFolder folder;
    ZQGuid roomId;
    RecordingLobby lobby;
    RecordingLoginView view;
};

TEST_F(RememberedLogins, ThePasswordIsStoredProtectedAndComesBack)
{
    Remember("198.51.100.7", 24100);
    const std::string text = SettingsText();
    EXPECT_NE(text.find("Logins"), std::string::npos);
    EXPECT_EQ(text.find("s3cret!"), std::string::npos);
    const std::string clear = "s3cret!";
    // Seven bytes become twelve base64 characters and a terminating zero, which fits easily. The
    // search shows that the password is not stored in a merely encoded form either.
    char base64[64];
    sodium_bin2base64(base64, sizeof base64, reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    EXPECT_EQ(text.find(base64), std::string::npos);
    std::vector<SavedLogin> logins;
    lobby.LoadLogin(roomId, logins);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].name, "Mia");
    EXPECT_EQ(logins[0].playerId, 45);
    EXPECT_EQ(logins[0].password, "s3cret!");
    // Address and port must both match; changing either one is enough to break the binding.
    EXPECT_TRUE(logins[0].IsBoundTo("198.51.100.7", 24100));
    EXPECT_FALSE(logins[0].IsBoundTo("198.51.100.8", 24100));
    EXPECT_FALSE(logins[0].IsBoundTo("198.51.100.7", 24101));
    lobby.DeleteLogin(roomId, 45);
    logins.clear();
    lobby.LoadLogin(roomId, logins);
    EXPECT_TRUE(logins.empty());
}

TEST_F(RememberedLogins, ProfilesAreOfferedOnceUnlessALoginOfTheRoomIsTheirs)
{
    KLVGame game;
    ZQSingleton<ZQGame> published(&game);
    for (const char* name : {"Mia", "Zed", "Ola"}) {
        auto profile = std::make_unique<KLVPlayer>();
        profile->name = name;
        ASSERT_TRUE(game.AddPlayer(std::move(profile)));
    }
    auto computer = std::make_unique<KLVPlayer>();
    computer->name = "Robot";
    ASSERT_TRUE(game.AddPlayer(std::move(computer)));
    game.Players().back()->computer = 1;
    // Mia logged in here under another name; Zed's name is remembered for
    // another room only.
    const ZQGuid miaId = game.Players()[0]->playerId;
    Remember("198.51.100.7", 24100, miaId, "MiaHere");
    // The first room's id is kept aside because the fixture's is replaced next. Zed's login is
    // stored under the new id and must not count for the first room.
    const ZQGuid thisRoom = roomId;
    CreateGuid(&roomId);
    Remember("198.51.100.8", 24100, game.Players()[1]->playerId, "Zed");
    std::vector<SavedLogin> logins;
    lobby.LoadLogin(thisRoom, logins);
    std::vector<std::string> listed;
    for (const SavedLogin& entry : logins)
        listed.push_back(entry.name + (entry.newPlayer ? " (profile)" : ""));
    // The saved login comes first, then the profiles in the game's order. Mia's profile is left
    // out because "MiaHere" carries its id, although the names differ. Zed's login belongs to the
    // other room, so that profile is offered, and the computer player is not offered at all.
    EXPECT_EQ(listed, (std::vector<std::string>{"MiaHere", "Zed (profile)", "Ola (profile)"}));
    // An entry is either a saved login with an id or a profile with id 0 that would log in as a
    // new player. Callers can tell them apart by either field.
    for (const SavedLogin& entry : logins)
        EXPECT_EQ(entry.playerId == 0, entry.newPlayer == 1) << entry.name;
}

TEST_F(RememberedLogins, AnUnreadablePasswordSkipsTheLogin)
{
    Remember("198.51.100.7", 24100);
    // Opens the stored entry by room id and player id and replaces just the password. The login
    // must then disappear from the list, not come back with an empty password.
    ASSERT_TRUE(settings.OpenSubKey("Logins\\" + GuidToText(roomId) + "\\45"));
    settings.SetString("Password", "ZQP1:AAAA");
    settings.Close();
    std::vector<SavedLogin> logins;
    lobby.LoadLogin(roomId, logins);
    EXPECT_TRUE(logins.empty());
}

TEST_F(RememberedLogins, APasswordGoesOutUnaskedOnlyToTheRoomWhereItWasSaved)
{
    Remember("198.51.100.7", 24100);
    lobby.loginView = &view;
    // All rows use the same room id, so the id alone must not be enough. The row that logs in
    // comes last and shows that the stored login is still usable after the two refusals.
    struct Case {
        const char* what;
        std::string address;
        int32_t port;
        bool logsIn;
    } cases[] = {
        {"a room copying the id elsewhere", "203.0.113.9", 24100, false},
        {"the same address, another port", "198.51.100.7", 24999, false},
        {"the room where it was saved", "198.51.100.7", 24100, true},
    };
    for (const Case& c : cases) {
        view.changeDialogs.clear();
        Connect(c.address, c.port);
        // Counts what is sent to the server once the room is confirmed: one login at the right
        // place, nothing at the others.
        ASSERT_EQ(lobby.To(kLink).size(), c.logsIn ? 1u : 0u) << c.what;
        if (c.logsIn) {
            EXPECT_NE(std::string(lobby.sent[0].bytes.begin(), lobby.sent[0].bytes.end()).find("s3cret!"),
                      std::string::npos);
        } else {
            EXPECT_EQ(view.changeDialogs, std::vector<size_t>{1}) << c.what << ": the player chooses";
            EXPECT_EQ(lobby.autoLogin, 0) << c.what;
        }
        // Closes the room, so the next row opens it anew at its own address with no session left
        // over.
        lobby.ChangeLobby(nullptr, "", "", 0);
    }
}

TEST_F(RememberedLogins, AReconnectLogsTheSessionsPlayerInAgainUnremembered)
{
    Connect("198.51.100.7", 24100);
    EXPECT_TRUE(lobby.sent.empty()) << "nothing remembered, nobody to ask";
    KLVPlayer profile;
    profile.name = "Mia";
    lobby.SetLocalPlayer(&profile);
    // The last argument leaves remembering off, so the reconnect below can get the name and
    // password from the running session alone.
    lobby.Login(roomId, "Mia", "pw", "", lobby.LoginVersion(), false, false);
    lobby.Deliver(kLink, ResultBytes(1, 45, "Mia"));
    ASSERT_EQ(lobby.connectionState.GetState(), ZQLobbyCallback::kLoggedIn);
    lobby.OnDisconnected(kLink, ZQ2::ReasonRequestTimedOut);
    Reconnect();
    // Exactly one message, sent without another call to Login. It is an ordinary login and not a
    // new player's, with the same name and password as before.
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(lobby.sent[0].bytes, LoginRequestBytes("Mia", "pw", false, 21, roomId));
    std::vector<SavedLogin> logins;
    lobby.LoadLogin(roomId, logins);
    EXPECT_TRUE(logins.empty()) << "an unticked remember stays unticked";
    // The profile is a local variable and is destroyed before the fixture's lobby, so the lobby
    // must let go of it first.
    lobby.SetLocalPlayer(nullptr);
}

}  // namespace
