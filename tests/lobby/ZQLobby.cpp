/*
 * Checks the room model of ZQLobby: ranks, sort orders, lookups by id, name and connection, games,
 * chat rooms and the admin code. Each test gets a fresh room from the RoomModel fixture, in server
 * mode over its own test folder, and mostly fills it through Add, which hands a ScoredPlayer to
 * AddNewPlayer. The room owns the records; the tests keep plain pointers, good only while a record
 * stays in the room. Names and connections are meant to change through RenamePlayer and
 * BindClient, which keep the lookups right, while status is written directly and read at lookup
 * time.
 */
#include "lobby/room/ZQLobby.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQRandom.h"
#include "support/FileTestFolder.h"

namespace {

// A player whose ranking score is set by hand.
class ScoredPlayer : public ZQLobbyPlayer {
public:
    // Rerank orders players by rankScore, so copying score here lets a test choose the order
    // outright.
    void ComputeRankScore() override { rankScore = score; }
    int32_t score = 0;
};

class RoomModel : public testing::Test {
protected:
    RoomModel() {
        room.SetFolder(folder.Join("rooms"));
        folder.MakeFolder("rooms");
        room.SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        room.serverMode = true;
        CreateGuid(&room.roomId);
    }

    // Returns a pointer to the record the room now owns, or null when AddNewPlayer has no id left
    // to give.
    ZQLobbyPlayer* Add(const std::string& name, int32_t score = 0, uint16_t status = 0) {
        auto player = std::make_unique<ScoredPlayer>();
        player->name = name;
        player->score = score;
        player->status = status;
        return room.AddNewPlayer(std::move(player));
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& p : room.players) names.push_back(p->name);
        return names;
    }

    // Declared before room so that it outlives it: members are destroyed in reverse order.
    FileTestFolder folder;
    ZQLobby room;
};

}  // namespace

TEST_F(RoomModel, RanksShareEqualScoresAndSkipDeletedPlayers) {
    // In list order: 50, 40, a deleted 45, 40, 40, 5.
    ZQLobbyPlayer* a = Add("A", 50);
    ZQLobbyPlayer* b = Add("B", 40);
    ZQLobbyPlayer* deleted = Add("Gone", 45, ZQLobbyPlayer::kDeletedByOwner);
    ZQLobbyPlayer* c = Add("C", 40);
    ZQLobbyPlayer* d = Add("D", 40);
    ZQLobbyPlayer* e = Add("E", 5);
    // Six players can only get ranks 0 to 5, so a 7 that survives shows that Rerank left the
    // deleted player's rank alone.
    deleted->rank = 7;
    b->rank = 1;  // already right: no update for it
    for (ZQLobbyPlayer* p : {a, b, deleted, c, d, e}) p->updateCounter = 10;

    room.Rerank();

    // A rank is the number of undeleted players with a higher score. B, C and D at 40 have only A
    // above them and get 1; E has those four above it and gets 4. Counting the deleted 45 would
    // make these 2 and 5.
    EXPECT_EQ(a->rank, 0);
    EXPECT_EQ(b->rank, 1);
    EXPECT_EQ(c->rank, 1);
    EXPECT_EQ(d->rank, 1);
    EXPECT_EQ(e->rank, 4);
    EXPECT_EQ(deleted->rank, 7);
    EXPECT_EQ(b->updateCounter, 10u);
    EXPECT_EQ(deleted->updateCounter, 10u);
    for (ZQLobbyPlayer* p : {a, c, d, e}) EXPECT_EQ(p->updateCounter, 11u) << p->name;
    // Highest first, equal scores in their old order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Gone", "B", "C", "D", "E"}));
    EXPECT_TRUE(folder.Exists("rooms/" + GuidToText(room.roomId) + ".kvl"));

    // A second pass changes nothing, so nobody is updated again.
    room.Rerank();
    EXPECT_EQ(a->updateCounter, 11u);
}

TEST_F(RoomModel, RerankIsTheServersAlone) {
    ZQLobbyPlayer* a = Add("A", 50);
    room.serverMode = false;
    room.Rerank();
    EXPECT_EQ(a->rank, -1);
    // Add ran while the room was still in server mode and left no file, so the file found in the
    // test above is written by Rerank itself.
    EXPECT_FALSE(folder.Exists("rooms/" + GuidToText(room.roomId) + ".kvl"));
}

TEST_F(RoomModel, SortOrders) {
    struct Entry {
        const char* name;
        uint16_t status;
        int32_t rank;
    };
    const Entry entries[] = {
        {"delta", ZQLobbyPlayer::kOnline, 2},
        {"Alpha", 0, -1},
        {"charlie", ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kInGame, 0},
        {"Bravo", ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting, 2},
        {"echo", ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting | ZQLobbyPlayer::kInGame, 1},
        {"Aaron", ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting, 5},
    };
    struct Case {
        int32_t mode;
        std::vector<std::string> order;
    };
    // In mode 1 echo is hosting but also playing, so it sorts with charlie and not with Aaron and
    // Bravo. In mode 3 Bravo and delta share rank 2 and the name decides, while Alpha's -1 goes
    // last instead of ahead of 0. Mode 7 is no known order and leaves the list as the entries were
    // put in.
    const Case cases[] = {
        // Hosting and not playing, then playing, then online, then offline; by name within.
        {1, {"Aaron", "Bravo", "charlie", "echo", "delta", "Alpha"}},
        {2, {"Aaron", "Alpha", "Bravo", "charlie", "delta", "echo"}},
        // Rank 0 first, unranked last, equal ranks by name.
        {3, {"charlie", "echo", "Bravo", "delta", "Aaron", "Alpha"}},
        {7, {"delta", "Alpha", "charlie", "Bravo", "echo", "Aaron"}},
    };
    for (const Case& c : cases) {
        // SortPlayers reorders the list in place, so each case has to start again from the order
        // of the entries.
        room.players.clear();
        for (const Entry& e : entries) {
            auto p = std::make_unique<ZQLobbyPlayer>();
            p->name = e.name;
            p->status = e.status;
            p->rank = e.rank;
            room.players.push_back(std::move(p));
        }
        room.SortPlayers(c.mode);
        EXPECT_EQ(Names(), c.order) << "mode " << c.mode;
    }
}

TEST_F(RoomModel, IndexesFindByIdNameAndClient) {
    ZQLobbyPlayer* first = Add("MiXed Case");
    ZQLobbyPlayer* second = Add("Other");
    EXPECT_EQ(first->id, 1u);
    EXPECT_EQ(second->id, 2u);
    EXPECT_EQ(room.FindPlayer(2), second);
    EXPECT_EQ(room.FindPlayer(3), nullptr);
    EXPECT_EQ(room.FindPlayerByName("mixed case"), first);
    EXPECT_EQ(room.FindPlayerByName("MIXED CASE"), first);
    EXPECT_FALSE(room.IsNameFree("mixed CASE"));
    EXPECT_TRUE(room.IsNameFree("nobody"));

    // A second player of the same upper-cased name is listed, but the
    // index keeps the first.
    ZQLobbyPlayer* twin = Add("MIXED case");
    EXPECT_EQ(room.players.size(), 3u);
    EXPECT_EQ(room.FindPlayerByName("Mixed Case"), first);
    EXPECT_EQ(room.FindPlayer(twin->id), twin);

    // A member's record gets its name after it was listed; the old name
    // is free again, and a twin renamed away leaves the first found.
    ZQLobbyPlayer* later = Add("New Player");
    room.RenamePlayer(later, "Named Later");
    EXPECT_EQ(room.FindPlayerByName("NAMED LATER"), later);
    EXPECT_FALSE(room.IsNameFree("named later"));
    EXPECT_TRUE(room.IsNameFree("New Player"));
    room.RenamePlayer(twin, "Twin");
    EXPECT_EQ(room.FindPlayerByName("mixed case"), first);
    EXPECT_EQ(room.FindPlayerByName("twin"), twin);

    // A name changed behind the index's back never finds the wrong record.
    second->name = "Changed";
    // The direct write gave the index no notice, so the lookup must not return a record whose
    // present name differs from the one asked for.
    EXPECT_EQ(room.FindPlayerByName("Other"), nullptr);

    // Offline players keep their old connection index but are not found by it.
    room.BindClient(first, 4);
    room.BindClient(second, 4);
    second->status = ZQLobbyPlayer::kOnline;
    // Both records were bound to 4, but only second is online. Its status alone then decides:
    // clearing it below hides the player without any new binding.
    EXPECT_EQ(room.FindPlayerByClient(4), second);
    second->status = 0;
    EXPECT_EQ(room.FindPlayerByClient(4), nullptr);

    // The last local player, unless deleted.
    EXPECT_EQ(room.GetLastLocalPlayer(), nullptr);
    room.lastLocalPlayerId = 2;
    EXPECT_EQ(room.GetLastLocalPlayer(), second);
    second->status = ZQLobbyPlayer::kDeletedByRoom;
    EXPECT_EQ(room.GetLastLocalPlayer(), nullptr);

    // Ids never wrap.
    room.nextPlayerId = ZQLobby::kMaxPlayerId;
    EXPECT_NE(Add("Last"), nullptr);
    EXPECT_EQ(Add("Too many"), nullptr);
    // The last id is still handed out, which leaves the counter one past it. The refused player
    // does not move it any further, so a later call is refused too.
    EXPECT_EQ(room.nextPlayerId, ZQLobby::kMaxPlayerId + 1);
}

// The host finds a connection's player in the index its connections keep,
// however many records the room holds: right through login, logout, a kick
// or a drop, and a connection index used again by another.
TEST_F(RoomModel, AConnectionsPlayerIsFoundThroughItsIndexThroughoutItsLife) {
    for (int i = 0; i < 2000; ++i) Add("P" + std::to_string(i));
    ZQLobbyPlayer* ann = Add("Ann", 0, ZQLobbyPlayer::kOnline);
    ZQLobbyPlayer* bob = Add("Bob", 0, ZQLobbyPlayer::kOnline);
    // The steps run in order on the same two players, each starting from the bindings and statuses
    // the earlier ones left, so a step moved or removed changes what the later ones expect.
    struct Step {
        const char* what;
        ZQLobbyPlayer* player;
        int32_t bindTo;           // -2: no binding, only the status below
        uint16_t status;
        int32_t asked;
        ZQLobbyPlayer* expected;
    } steps[] = {
        {"Ann logs in on 3", ann, 3, ZQLobbyPlayer::kOnline, 3, ann},
        {"nobody is on 4", nullptr, -2, 0, 4, nullptr},
        {"Ann goes offline, keeping 3", ann, -2, 0, 3, nullptr},
        {"Ann is back on 3", ann, -2, ZQLobbyPlayer::kOnline, 3, ann},
        {"Ann logs out, staying connected", ann, ZQLobbyPlayer::kNoClient, 0, 3, nullptr},
        {"Bob logs in on 3, used again", bob, 3, ZQLobbyPlayer::kOnline, 3, bob},
        {"Ann's old place names Bob alone", ann, 5, ZQLobbyPlayer::kOnline, 3, bob},
        {"Ann is on 5", ann, -2, ZQLobbyPlayer::kOnline, 5, ann},
        {"Bob is dropped", bob, ZQLobbyPlayer::kNoClient, 0, 3, nullptr},
        {"Ann is kicked", ann, ZQLobbyPlayer::kNoClient, 0, 5, nullptr},
        {"the host's own player is not a connection", ann, ZQLobbyPlayer::kOwnClient, ZQLobbyPlayer::kOnline,
         ZQLobbyPlayer::kOwnClient, nullptr},
    };
    for (const Step& step : steps) {
        // Binding comes before the status, as two separate changes; a step without a player only
        // asks.
        if (step.player && step.bindTo != -2) room.BindClient(step.player, step.bindTo);
        if (step.player) step.player->status = step.status;
        EXPECT_EQ(room.FindPlayerByClient(step.asked), step.expected) << step.what;
    }
    // A record that is not the room's is never indexed.
    ZQLobbyPlayer stranger;
    // Online, so that the null below can only come from the missing index entry and not from the
    // status. BindClient still writes clientIndex on a record it does not index.
    stranger.status = ZQLobbyPlayer::kOnline;
    room.BindClient(&stranger, 9);
    EXPECT_EQ(stranger.clientIndex, 9);
    EXPECT_EQ(room.FindPlayerByClient(9), nullptr);
}

TEST_F(RoomModel, GamesChatRoomsAndStats) {
    for (int i = 0; i < 2; ++i) room.AddNewGame(std::make_unique<ZQLobbyGame>());
    EXPECT_EQ(room.games[0]->gameId, 1);
    EXPECT_EQ(room.games[1]->gameId, 2);
    // Game ids wrap where player ids do not: the game that takes the highest id sets the counter
    // back to 1.
    room.nextGameId = ZQLobby::kMaxGameId;
    room.AddNewGame(std::make_unique<ZQLobbyGame>());
    EXPECT_EQ(room.games[2]->gameId, ZQLobby::kMaxGameId);
    EXPECT_EQ(room.nextGameId, 1);

    auto loose = std::make_unique<ZQLobbyGame>();
    loose->gameId = 40;
    // AddGame keeps the id the game already has, unlike AddNewGame, and returns its place in the
    // list: 3, behind the three games added before.
    EXPECT_EQ(room.AddGame(std::move(loose)), 3u);
    EXPECT_NE(room.FindGame(40), nullptr);
    // Removing hands ownership back to the caller; a second removal of the same id finds nothing
    // and gives null.
    std::unique_ptr<ZQLobbyGame> removed = room.RemoveGame(40);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(room.FindGame(40), nullptr);
    EXPECT_EQ(room.RemoveGame(40), nullptr);

    ZQLobbyPlayer* member = Add("Member");
    auto chat = std::make_unique<ChatRoom>();
    chat->id = 3;
    EXPECT_TRUE(chat->AddMember(member));
    EXPECT_FALSE(chat->AddMember(member));
    room.chatRooms.push_back(std::move(chat));
    EXPECT_EQ(room.FindChatRoomOfPlayer(member->id), 3);
    // 0 means the player is in no chat room.
    EXPECT_EQ(room.FindChatRoomOfPlayer(999), 0);
    EXPECT_EQ(room.GetStatsText(), "Num. Games: 3\nNum. Chat Rooms: 1\nNum. Players: 1\n");
    EXPECT_TRUE(room.FindChatRoom(3)->RemoveMember(member));
    EXPECT_FALSE(room.FindChatRoom(3)->IsMember(member));
    EXPECT_NE(room.RemoveChatRoom(3), nullptr);
    EXPECT_EQ(room.FindChatRoom(3), nullptr);
}

TEST_F(RoomModel, AdminCodeIsKeyedAndLeavesTheRandomSequenceAlone) {
    const std::string key = folder.Join("installation.key");
    ZQGuid id{}, otherId{};
    CreateGuid(&id);
    otherId = id;
    otherId.data4[7] ^= 1;  // the last byte only: the whole id counts

    SeedRandom(1234);
    // The second word after the seed. Below, one word is drawn before MakeAdminCode and one after
    // it, so the later one is still the second only if making the code draws nothing from the
    // shared sequence.
    const uint32_t expected = [] {
        SeedRandom(1234);
        RandomWord();
        return RandomWord();
    }();
    SeedRandom(1234);
    RandomWord();
    const std::string code = MakeAdminCode("Night Owls", 10, id, key);
    EXPECT_EQ(RandomWord(), expected);

    ASSERT_EQ(code.size(), 10u);
    for (char c : code) EXPECT_NE(std::string("123456789ABCDEFGHJKLMNPQRSTUVWXYZ").find(c), std::string::npos) << c;
    EXPECT_EQ(MakeAdminCode("NIGHT owls", 10, id, key), code);
    EXPECT_NE(MakeAdminCode("Night Owl", 10, id, key), code);
    EXPECT_NE(MakeAdminCode("Night Owls", 10, otherId, key), code);
    // Same name, length and id, but a key file in another folder: the code depends on the
    // installation's key as well.
    FileTestFolder otherInstallation;
    EXPECT_NE(MakeAdminCode("Night Owls", 10, id, otherInstallation.Join("installation.key")), code);
    // A longer code begins with the shorter one, so the length asked for only decides where it is
    // cut.
    EXPECT_EQ(MakeAdminCode("Night Owls", 40, id, key).substr(0, 10), code);

    // The room knows its own code.
    room.name = "Night Owls";
    room.roomId = id;
    // Name and id are already right here, but adminCode has not been set. The code made above fits
    // because the fixture gave the room the same installation.key, and renaming the room makes it
    // stop matching.
    EXPECT_FALSE(room.IsOwnRoom());
    room.adminCode = code;
    EXPECT_TRUE(room.IsOwnRoom());
    room.name = "Day Owls";
    EXPECT_FALSE(room.IsOwnRoom());
}
