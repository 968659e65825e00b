/*
 * Plays a room host's side of the player records: a test delivers raw message bytes as if from a
 * numbered connection, then reads the record, the room and the answers gathered in lobby.sent.
 * Requests name players by record id, while the right to act depends on the connection they arrive
 * on, so many cases pit the two against each other. Answers pile up in lobby.sent until a test
 * clears it, and tests with several phases either clear it or count on top of what is there. Work
 * put off to later frames, such as password hashes and the timed broadcast, shows up once
 * lobby.Update is called.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "support/BoardWorld.h"
#include "support/SeatedRoom.h"

namespace {

using namespace LobbyMsg;

// Connection numbers, not record ids. No player is seated on kStranger, so a message from it comes
// from a connection without a login.
constexpr int32_t kAnn = 3, kBob = 4, kAda = 5, kStranger = 9;

// A room with Ann and Bob, plain players, and Ada, an administrator.
struct Records : RoomWorld {
    // Bob gets a password so that a test can tell a changed stored password from an untouched one.
    // The scope passed to SetPassword is the one the tests later hand to CheckPassword.
    Records()
    {
        ann = Seat("Ann", kAnn);
        bob = Seat("Bob", kBob);
        ada = Seat("Ada", kAda, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kAdministrator);
        bob->SetPassword("bobs secret", room.RecordScope());
    }
    // The result byte of the last answer of that code to a connection; -1 none.
    int32_t ResultTo(uint32_t code, int32_t client) const
    {
        int32_t result = -1;
        // The loop runs to the end, so a later answer to the same client replaces an earlier one.
        // The result sits at byte 8, behind the 32-bit message code and another four bytes.
        for (const auto& s : lobby.Of(code))
            if (s.client == client)
                result = s.bytes[8];
        return result;
    }
    KLVPlayer *ann, *bob, *ada;
};

// The game's edit starts with the same three fields as the engine's (id, password, notes) and goes
// on with a guid and the paddle's class and type names. The fields must be written in this order.
std::vector<uint8_t> GameEdit(uint32_t id, const std::string& password, const std::string& notes)
{
    return Fields(KLVLobbyMsg::kPlayerEdit).U32(id).Str(password).Str(notes).Guid(ZQGuid{}).Str("").Str("").Done();
}

TEST(PlayerRecords, WhoMayChangeARecord)
{
    // Messages are built by functions because the record ids they name exist only once the case's
    // own room has been set up. A builder may also alter that room first, to put a player in the
    // state the case is about.
    struct Case {
        const char* what;
        int32_t from;
        std::function<std::vector<uint8_t>(Records&)> message;
        std::function<bool(Records&)> changed;  // the change it asks for happened
        bool allowed;
        // For the game's edit this holds the code of the request, kPlayerEdit, and the loop below
        // looks for PlayerEditResult instead. The other non-zero codes are those of the answers
        // themselves.
        uint32_t answerCode;  // 0 none
        // In these cases 0 means done, 1 means the sender lacks the right, and 2 means the kicked
        // player is in no game. With answerCode 0 this value is not looked at.
        int32_t answer;
    } cases[] = {
        {"own notes by the engine's edit", kAnn,
         [](Records& r) { return Fields(PlayerEdit).U32(r.ann->id).Str("").Str("hello").Done(); },
         [](Records& r) { return r.ann->notes == "hello"; }, true, 0, -1},
        {"another's notes by the engine's edit", kAnn,
         [](Records& r) { return Fields(PlayerEdit).U32(r.bob->id).Str("pw").Str("owned").Done(); },
         [](Records& r) { return r.bob->notes == "owned"; }, false, 0, -1},
        {"own notes without the right to edit", kAnn,
         [](Records& r) {
             // Takes away the right to edit but leaves another right standing. This happens while
             // the message is built, before the snapshot, so it does not count as a change made by
             // the message.
             r.ann->permissions = ZQLobbyPlayer::kMayPostNews;
             return Fields(PlayerEdit).U32(r.ann->id).Str("").Str("hello").Done();
         },
         [](Records& r) { return r.ann->notes == "hello"; }, false, 0, -1},
        {"an administrator's engine edit", kAda,
         [](Records& r) { return Fields(PlayerEdit).U32(r.bob->id).Str("").Str("tidied").Done(); },
         [](Records& r) { return r.bob->notes == "tidied"; }, true, 0, -1},
        {"another's notes by the game's edit", kAnn, [](Records& r) { return GameEdit(r.bob->id, "", "owned"); },
         [](Records& r) { return r.bob->notes == "owned"; }, false, KLVLobbyMsg::kPlayerEdit, 1},
        {"an administrator's game edit", kAda, [](Records& r) { return GameEdit(r.bob->id, "", "tidied"); },
         [](Records& r) { return r.bob->notes == "tidied"; }, true, KLVLobbyMsg::kPlayerEdit, 0},
        {"deleting another", kAnn, [](Records& r) { return Fields(DeletePlayer).U32(r.bob->id).Done(); },
         [](Records& r) { return (r.bob->status & ZQLobbyPlayer::kDeleted) != 0; }, false, 0, -1},
        {"deleting oneself", kAnn, [](Records& r) { return Fields(DeletePlayer).U32(r.ann->id).Done(); },
         [](Records& r) { return (r.ann->status & ZQLobbyPlayer::kDeletedByOwner) != 0; }, true, 0, -1},
        {"permissions from a player", kAnn,
         [](Records& r) { return Fields(SetPermissions).U32(r.ann->id).U32(r.bob->id).Bits(0, 1).Bits(0, 1).Done(); },
         [](Records& r) { return r.bob->permissions == 0; }, false, SetPermissionsResult, 1},
        {"permissions naming the administrator from another connection", kAnn,
         [](Records& r) { return Fields(SetPermissions).U32(r.ada->id).U32(r.bob->id).Bits(0, 1).Bits(0, 1).Done(); },
         [](Records& r) { return r.bob->permissions == 0; }, false, SetPermissionsResult, 1},
        {"permissions from the administrator", kAda,
         [](Records& r) { return Fields(SetPermissions).U32(r.ada->id).U32(r.bob->id).Bits(0, 1).Bits(1, 1).Done(); },
         [](Records& r) { return r.bob->permissions == ZQLobbyPlayer::kMayPostNews; }, true, SetPermissionsResult, 0},
        {"a kick from a player", kAnn,
         [](Records& r) { return Fields(KickPlayer).U32(r.ann->id).U32(r.bob->id).Done(); },
         [](Records&) { return false; }, false, KickPlayerResult, 1},
        {"a kick of a player not in a game", kAda,
         [](Records& r) { return Fields(KickPlayer).U32(r.ada->id).U32(r.bob->id).Done(); },
         [](Records&) { return false; }, false, KickPlayerResult, 2},
        {"another's local port", kAnn,
         [](Records& r) { return Fields(KLVLobbyMsg::kLocalPort).U32(r.bob->id).U16(4321).Done(); },
         [](Records& r) { return r.bob->localPort != 0; }, false, 0, -1},
        {"one's own local port", kAnn,
         [](Records& r) { return Fields(KLVLobbyMsg::kLocalPort).U32(r.ann->id).U16(4321).Done(); },
         [](Records& r) { return r.ann->localPort == htons(4321); }, true, 0, -1},
        {"anything from a connection without a login", kStranger,
         [](Records& r) { return GameEdit(r.ann->id, "", "stranger"); },
         [](Records& r) { return r.ann->notes == "stranger"; }, false, 0, -1},
    };
    for (const Case& c : cases) {
        Records r;
        // Must come before the snapshot, since building the message may change the room.
        const auto bytes = c.message(r);
        const std::string before = r.Snapshot();
        const std::string bobsPassword = r.bob->StoredPassword();
        r.lobby.Deliver(c.from, bytes);
        // Comparing with `allowed` works both ways: a permitted change that did not happen fails
        // just as a refused one that did.
        EXPECT_EQ(c.changed(r), c.allowed) << c.what;
        // A refused message must leave the whole snapshot as it was, not just the one field the
        // case asks about.
        if (!c.allowed) {
            EXPECT_EQ(r.Snapshot(), before) << c.what;
        }
        EXPECT_EQ(r.bob->StoredPassword(), bobsPassword) << c.what << ": nobody changes another's password";
        if (c.answerCode == KLVLobbyMsg::kPlayerEdit) {
            EXPECT_EQ(r.ResultTo(PlayerEditResult, c.from), c.answer) << c.what;
        } else if (c.answerCode) {
            EXPECT_EQ(r.ResultTo(c.answerCode, c.from), c.answer) << c.what;
        }
        // Without a login there is no answer of any kind, not even a refusal, although the same
        // edit from Ann would get a result.
        if (c.from == kStranger) {
            EXPECT_TRUE(r.lobby.sent.empty()) << c.what;
        }
    }
}

TEST(PlayerRecords, APlayerWhosePermissionsChangeIsSentItsRecordAtOnce)
{
    // The room's lists carry counter 0, so a member's copy of its own new
    // record (counter 0 too) would never be fetched again.
    Records r;
    r.lobby.connected = {kAnn, kBob, kAda};
    // Ada names herself as the one asking and Bob as the one to change. The two one-bit flags at
    // the end are the new permissions, the second being the right to post news.
    r.lobby.Deliver(kAda, Fields(SetPermissions).U32(r.ada->id).U32(r.bob->id).Bits(1, 1).Bits(0, 1).Done());
    std::vector<int32_t> detailsTo;
    for (const auto& s : r.lobby.Of(PlayerDetails))
        detailsTo.push_back(s.client);
    EXPECT_EQ(detailsTo, (std::vector<int32_t>{kBob, kAda})) << "the player, then the administrator who asked";
    // Bob's counter starts at 0 and goes up by one with the change, which is how later lists show
    // that his record is new. The change also marks the room as due for saving.
    EXPECT_EQ(r.bob->updateCounter, 1u);
    EXPECT_TRUE(r.room.saveDue);

    // The administrator's own record: one copy, to that connection.
    r.lobby.sent.clear();
    // Ada is now both the one asking and the one changed, so the two reasons to send details fall
    // on the same connection and must give a single message.
    r.lobby.Deliver(kAda, Fields(SetPermissions).U32(r.ada->id).U32(r.ada->id).Bits(1, 1).Bits(1, 1).Done());
    ASSERT_EQ(r.lobby.Of(PlayerDetails).size(), 1u);
    EXPECT_EQ(r.lobby.Of(PlayerDetails)[0].client, kAda);
}

TEST(PlayerRecords, AnEditsNewPasswordIsSetOnThePasswordWorker)
{
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(uint32_t id)> edit;
    } cases[] = {
        {"the engine's edit", [](uint32_t id) { return Fields(PlayerEdit).U32(id).Str("bobs new").Str("n").Done(); }},
        {"the game's edit", [](uint32_t id) { return GameEdit(id, "bobs new", "n"); }},
    };
    for (const Case& c : cases) {
        Records r;
        // Kept to notice the moment the new password lands: the stored form changes when the
        // worker's result is taken over.
        const std::string before = r.bob->StoredPassword();
        r.lobby.Deliver(kBob, c.edit(r.bob->id));
        EXPECT_EQ(r.bob->notes, "n") << c.what;
        // The notes change within the delivery itself, but the password does not. Its hash is made
        // away from the frame and stored during a later Update.
        EXPECT_EQ(r.bob->StoredPassword(), before) << c.what << ": the frame of the edit makes no hash";
        // The limit is in real time because the worker runs on its own thread, whatever frame time
        // Update is told. Running out of time does not fail here; the password checks after the
        // loop do.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (r.bob->StoredPassword() == before && std::chrono::steady_clock::now() < deadline) {
            r.lobby.Update(16.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(r.bob->CheckPassword("bobs new", r.room.RecordScope())) << c.what;
        EXPECT_FALSE(r.bob->CheckPassword("bobs secret", r.room.RecordScope())) << c.what;
    }
}

TEST(PlayerRecords, AnUnauthorisedGameEditIsCorrectedWithTheUnchangedDetails)
{
    Records r;
    r.lobby.Deliver(kAnn, GameEdit(r.bob->id, "", "owned"));
    // Stops the test here if there are fewer than two messages, since both are indexed below.
    // Their order matters too: first the refusal, then the record as the room still has it.
    ASSERT_EQ(r.lobby.sent.size(), 2u);
    EXPECT_EQ(CodeOf(r.lobby.sent[0].bytes), Type(PlayerEditResult));
    EXPECT_EQ(CodeOf(r.lobby.sent[1].bytes), Type(PlayerDetails));
    // The details go to Ann, who asked, and not to Bob, whose record they are. It is her copy that
    // may differ from the room's.
    EXPECT_EQ(r.lobby.sent[1].client, kAnn);
}

TEST(PlayerRecords, AnEditCannotNameAPaddleThatIsNoPaddle)
{
    Records r;
    // A copy, not a reference, so that it still holds the old paddle after the edit has been
    // handled.
    const ZQEntityTypeRef before = r.ann->paddleRef;
    r.lobby.Deliver(kAnn, Fields(KLVLobbyMsg::kPlayerEdit).U32(r.ann->id).Str("").Str("new notes").Guid(ZQGuid{})
                              .Str("KLVEntityBall").Str("fireball").Done());
    // A refused paddle does not sink the rest of the edit: the notes are taken while both names of
    // the paddle stay as they were.
    EXPECT_EQ(r.ann->notes, "new notes");
    EXPECT_EQ(r.ann->paddleRef.className, before.className);
    EXPECT_EQ(r.ann->paddleRef.typeName, before.typeName);
}

TEST(PlayerRecords, RemovingAPlayer)
{
    Records r;
    // The flag alone is enough to make RemovePlayer refuse, and the refusal must leave no deleted
    // bit behind.
    r.bob->status |= ZQLobbyPlayer::kInGame;
    EXPECT_FALSE(r.lobby.RemovePlayer(r.bob->id, false)) << "not while playing";
    EXPECT_EQ(r.bob->status & ZQLobbyPlayer::kDeleted, 0);

    // A hosting player's waiting game goes with it, and the connection is
    // nobody's afterwards.
    KLVGameInstance* game = r.Host(r.ann);
    // Read before the removal, because the game goes with its host and the pointer must not be
    // used afterwards.
    const int32_t gameId = game->gameId;
    // The record itself outlives its removal, which is why it can still be read below. It is
    // marked as deleted, cut from its connection and its game, and no longer found by client.
    ASSERT_TRUE(r.lobby.RemovePlayer(r.ann->id, false));
    EXPECT_EQ(r.room.FindGame(gameId), nullptr);
    // kDeleted works as a mask here: the comparison shows that of the bits it covers, the room's
    // is set and the owner's is not.
    EXPECT_EQ(r.ann->status & ZQLobbyPlayer::kDeleted, ZQLobbyPlayer::kDeletedByRoom);
    EXPECT_EQ(r.ann->hostedGame, nullptr);
    EXPECT_EQ(r.ann->clientIndex, ZQLobbyPlayer::kNoClient);
    EXPECT_EQ(r.room.FindPlayerByClient(kAnn), nullptr);
    EXPECT_FALSE(r.lobby.RemovePlayer(r.ann->id, true)) << "already removed";
    EXPECT_FALSE(r.lobby.RemovePlayer(999, true)) << "unknown";
}

TEST(PlayerRecords, FindAnswersMembersByNameWhateverItsCase)
{
    Records r;
    r.lobby.Deliver(kAnn, Fields(FindPlayer).Str("bOB").Done());
    r.lobby.Deliver(kAnn, Fields(FindPlayer).Str("Nobody").Done());
    const auto answers = r.lobby.Of(FindPlayerResult);
    ASSERT_EQ(answers.size(), 2u);
    // The answer is a 32-bit code followed by a 32-bit id. Both reads go into the same word, so
    // the code is simply overwritten and the id remains.
    ZQBitReader first(answers[0].bytes.data(), int32_t(answers[0].bytes.size()));
    uint32_t word = 0;
    first.ReadBits(&word, 32);
    first.ReadBits(&word, 32);
    EXPECT_EQ(word, r.bob->id);
    ZQBitReader second(answers[1].bytes.data(), int32_t(answers[1].bytes.size()));
    second.ReadBits(&word, 32);
    second.ReadBits(&word, 32);
    // All bits set stands for no such player; the search is still answered, so the asker is not
    // left waiting.
    EXPECT_EQ(word, 0xFFFFFFFFu);
}

// The entries of the update lists sent, message by message.
std::vector<std::vector<uint32_t>> ListEntries(const SeatLobby& lobby)
{
    std::vector<std::vector<uint32_t>> lists;
    // Each message is a code and a count followed by that many entries of 80 bits: id, counter and
    // status. A full part of fifty entries therefore takes 4 + 4 + 500 = 508 bytes.
    for (const auto& s : lobby.Of(PlayerUpdateList)) {
        ZQBitReader r(s.bytes.data(), int32_t(s.bytes.size()));
        uint32_t word = 0, count = 0;
        r.ReadBits(&word, 32);
        r.ReadBits(&count, 32);
        std::vector<uint32_t> entries;
        for (uint32_t i = 0; i < count; ++i) {
            // Only the counter is kept, but id and status must be read as well or the reader would
            // stand in the wrong place for the next entry.
            uint32_t id = 0, counter = 0, status = 0;
            r.ReadBits(&id, 32);
            r.ReadBits(&counter, 32);
            r.ReadBits(&status, 16);
            entries.push_back(counter);
        }
        lists.push_back(entries);
    }
    return lists;
}

TEST_F(SeatedRoom, TheBroadcastSplitsAtFiftyAndKeepsItsMarks)
{
    for (int i = 0; i < 120; ++i)
        Seat("P" + std::to_string(i), 100 + i)->updateCounter = 7;
    // False asks for changes only. No player has been announced yet, so all 120 count as changed
    // and go out as 50, 50 and 20.
    lobby.SendPlayerUpdateList(ZQLobbyCallback::kEveryClient, false);
    const auto lists = ListEntries(lobby);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].size(), 50u);
    EXPECT_EQ(lists[1].size(), 50u);
    EXPECT_EQ(lists[2].size(), 20u);
    EXPECT_EQ(lists[0][0], 7u);
    // Ordered: nothing sends a lost list again.
    for (const auto& s : lobby.sent)
        EXPECT_EQ(s.channel, ZQLobbyCallback::kOrdered);

    lobby.sent.clear();
    // The first broadcast left a mark of what was sent for each player. With counters and statuses
    // equal to the marks, no message goes out, not even an empty list.
    lobby.SendPlayerUpdateList(ZQLobbyCallback::kEveryClient, false);
    EXPECT_TRUE(lobby.sent.empty()) << "nothing changed since the marks";

    // A full list for one client names everyone with counter 0 and leaves
    // the marks alone.
    room.players[0]->updateCounter = 8;
    // No player is seated on this connection here. It still gets 120 entries in three messages,
    // because all the players in the room are online.
    lobby.SendPlayerUpdateList(kAnn, true);
    const auto full = ListEntries(lobby);
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0][0], 0u);
    lobby.sent.clear();
    // Player 0 stands at 8 against a mark of 7, so one entry is due. Had the full list moved the
    // marks, nothing would be sent here.
    lobby.SendPlayerUpdateList(ZQLobbyCallback::kEveryClient, false);
    ASSERT_EQ(ListEntries(lobby).size(), 1u);
    EXPECT_EQ(ListEntries(lobby)[0].size(), 1u) << "only the changed counter";
}

// A program before its login is listed who is here: the host's own player
// and every member on a connection, in parts of fifty; not the records of
// players away, which the list its login asks for names with the rest.
TEST_F(SeatedRoom, AStrangersListNamesThePlayersOnlineAndAMembersNamesEveryone)
{
    // The host's own player has no network connection but sits on kOwnClient, which counts as
    // being online.
    const uint32_t own = Seat("Host", ZQLobbyCallback::kOwnClient)->id;
    for (int i = 0; i < 120; ++i)
        Seat("P" + std::to_string(i), 100 + i);
    // Added to the room without being seated, so this player belongs to it but has no connection.
    auto away = std::make_unique<KLVPlayer>();
    away->name = "Away";
    const uint32_t awayId = room.AddNewPlayer(std::move(away))->id;
    // Asks for a full list and joins the ids of all its parts. Clearing first keeps the parts of
    // an earlier call out of the count.
    auto listed = [&](int32_t client) {
        lobby.sent.clear();
        lobby.SendPlayerUpdateList(client, true);
        std::vector<uint32_t> ids;
        for (const auto& m : lobby.Of(PlayerUpdateList)) {
            EXPECT_EQ(m.client, client);
            uint32_t count = 0;
            const std::vector<uint32_t> inMessage = ListedIds(m.bytes, &count);
            EXPECT_LE(count, ZQLobbyCallback::kUpdateListEntries);
            EXPECT_EQ(inMessage.size(), count) << "the message holds every entry it counts";
            ids.insert(ids.end(), inMessage.begin(), inMessage.end());
        }
        return ids;
    };
    // 120 seated players and the host's own make 121; the one who is away is left out.
    const std::vector<uint32_t> toStranger = listed(kStranger);
    EXPECT_EQ(toStranger.size(), 121u);
    EXPECT_EQ(std::count(toStranger.begin(), toStranger.end(), own), 1);
    EXPECT_EQ(std::count(toStranger.begin(), toStranger.end(), awayId), 0);
    // Connection 100 belongs to P0, a member, so the absent player is named as well: 122.
    const std::vector<uint32_t> toMember = listed(100);
    EXPECT_EQ(toMember.size(), 122u);
    EXPECT_EQ(std::count(toMember.begin(), toMember.end(), awayId), 1);
}

// The host's own schedule: every 15 s the members hear only what changed.
// A full list to everyone (counters 0) cost the host bytes by the square of
// its members, and made each member ask again for every record it held.
TEST_F(SeatedRoom, TheHostsFifteenSecondBroadcastCarriesOnlyTheChanges)
{
    for (int i = 0; i < 60; ++i)
        Seat("P" + std::to_string(i), 100 + i)->updateCounter = 7;
    auto broadcastAfterFifteenSeconds = [&] {
        lobby.sent.clear();
        // 1000 frames of 16 ms are 16 seconds, just over one interval. The three calls in this
        // test cover 0 to 16, 16 to 32 and 32 to 48 seconds, so each holds one broadcast, at about
        // 15, 30 and 45.
        for (int frame = 0; frame < 1000; ++frame)
            lobby.Update(16.0f);
        return ListEntries(lobby);
    };
    std::vector<std::vector<uint32_t>> lists = broadcastAfterFifteenSeconds();
    ASSERT_EQ(lists.size(), 2u) << "the first broadcast names every player";
    EXPECT_EQ(lists[0][0], 7u) << "with their counters, not a full list's zeros";

    EXPECT_TRUE(broadcastAfterFifteenSeconds().empty()) << "nothing changed";

    // The counter stays at 7 and only the status changes, so the marks must cover the status too
    // for this player to be listed.
    room.players[5]->status |= ZQLobbyPlayer::kHosting;
    lists = broadcastAfterFifteenSeconds();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].size(), 1u) << "only the player whose status changed";
}

TEST_F(SeatedRoom, AClientMakesPlayersItDoesNotKnowAndAsksForDetailsWhenOnline)
{
    // Turns the fixture round to a member's side. Connection 2 becomes its link to the host, and
    // player lists count only when they arrive on it.
    lobby.mode = ZQLobbyCallback::kClient;
    room.serverMode = false;
    lobby.serverLink = 2;
    // An offline stranger and an online one.
    lobby.Deliver(2, Fields(PlayerUpdateList).U32(2).U32(41).U32(5).U16(0).U32(42).U32(6).U16(1).Done());
    ZQLobbyPlayer* offline = room.FindPlayer(41);
    ZQLobbyPlayer* online = room.FindPlayer(42);
    ASSERT_NE(offline, nullptr);
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(offline->name, "New Player");
    // The flag is set although no request has gone out for this player: it marks details still
    // wanted, not a request on its way.
    EXPECT_EQ(offline->status, ZQLobbyPlayer::kDetailsRequested);
    EXPECT_EQ(room.players.size(), 2u);
    ASSERT_EQ(lobby.Of(PlayerDetailsRequest).size(), 1u) << "only the online one, at once";

    // The offline one's details are asked for once a list shows it online.
    lobby.Deliver(2, Fields(PlayerUpdateList).U32(1).U32(41).U32(5).U16(1).Done());
    // The count includes the request sent earlier for player 42, since lobby.sent was not cleared:
    // one then and one now.
    EXPECT_EQ(lobby.Of(PlayerDetailsRequest).size(), 2u);
    // The status from the list is joined with the member's own flag instead of replacing it, so
    // the wish for details survives the update.
    EXPECT_EQ(offline->status, ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kDetailsRequested);

    // A list from another connection is not the room's.
    lobby.Deliver(7, Fields(PlayerUpdateList).U32(1).U32(43).U32(1).U16(1).Done());
    EXPECT_EQ(room.FindPlayer(43), nullptr);
}

TEST_F(SeatedRoom, ASingleUpdateAnswersWithTheStatusOrTheDetails)
{
    KLVPlayer* ann = Seat("Ann", kAnn);
    // The asker sends the counter it already holds. With 4 its copy is current and a short list
    // entry will do; with 3 it is behind and gets the full details.
    ann->updateCounter = 4;
    lobby.Deliver(kAnn, Fields(PlayerUpdateRequest).U32(ann->id).U32(4).Done());
    lobby.Deliver(kAnn, Fields(PlayerUpdateRequest).U32(ann->id).U32(3).Done());
    ASSERT_EQ(lobby.sent.size(), 2u);
    EXPECT_EQ(CodeOf(lobby.sent[0].bytes), Type(PlayerUpdateList));
    EXPECT_EQ(lobby.sent[0].channel, ZQLobbyCallback::kOrdered);
    EXPECT_EQ(CodeOf(lobby.sent[1].bytes), Type(PlayerDetails));
}

}  // namespace

namespace {

TEST(PlayerRecords, APaddleFromTheNetworkMustBeAPaddleHere)
{
    BoardWorld world;
    world.DefineStandardTypes();
    // Class and type must both fit: a paddle class with a known type is taken, while a ball's
    // names or a paddle class with an unknown type are refused.
    struct Case {
        const char* className;
        const char* typeName;
        bool taken;
    } cases[] = {
        {"KLVSpritePaddle", "testpaddle", true},
        {"KLVBallBase", "simpleball", false},
        {"KLVSpritePaddle", "nosuchpaddle", false},
    };
    for (const Case& c : cases) {
        Records r;
        const std::string before = r.ann->paddleRef.typeName;
        // The game's edit, and the owner's own details.
        r.lobby.Deliver(kAnn, Fields(KLVLobbyMsg::kPlayerEdit).U32(r.ann->id).Str("").Str("").Guid(ZQGuid{})
                                  .Str(c.className).Str(c.typeName).Done());
        // A refused paddle shows as a type name that differs from the one sent, so one comparison
        // serves both outcomes.
        EXPECT_EQ(r.ann->paddleRef.typeName == c.typeName, c.taken) << c.typeName;
        r.ann->paddleRef.typeName = before;
        KLVPlayer copy;
        std::vector<uint8_t> bytes(256, 0);
        ZQBitWriter out(bytes.data(), 256);
        // The details are written by hand in the order ReadDetails takes them. The zero fields
        // only lead up to the two paddle names; leaving one out would shift everything behind it.
        out.WriteGuid(ZQGuid{});
        out.WriteBits(0, 32);
        out.WriteBits(0, 16);
        out.WriteBits(0, 4);
        out.WriteGuid(ZQGuid{});
        out.WriteBits(0, 16);
        out.WriteString(c.className, 8);
        out.WriteString(c.typeName, 8);
        ZQBitReader in(bytes.data(), out.GetBytesUsed());
        // Reading succeeds in all three cases: an unusable paddle does not make the details
        // invalid, its names are just not taken over.
        ASSERT_TRUE(copy.ReadDetails(in));
        EXPECT_EQ(copy.paddleRef.typeName == c.typeName, c.taken) << c.typeName << " in details";
    }
}

}  // namespace
