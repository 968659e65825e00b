/*
 * Tests news in a lobby room from both ends. On the server side, a NewsWorld seats three players,
 * raw messages go in through lobby.Deliver, and the recorded lobby.sent list, the room's news and
 * the players' mailboxes are checked. Posting only stores an item; a separate request with the
 * last id the player knows brings items out in batches, so tests often clear lobby.sent between
 * the two steps. The SeatedRoom tests switch the lobby to client mode and check how arriving items
 * are ordered, bounded and filtered, and what a post's result code shows the user.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SeatedRoom.h"

namespace {

using namespace LobbyMsg;

// Connection numbers: the first argument of Deliver and the client field of a sent message. The
// player id inside a message is a different value, taken from the seated player's id.
constexpr int32_t kAnn = 3, kBob = 4, kAda = 5, kLink = 2;
// Must differ from the id of the room under test, or the cases that expect a refusal for a foreign
// room would pass the room check.
const ZQGuid kOtherRoom{0x9999, 1, 2, {0}};

// Ann and Bob post news, Ada administers.
struct NewsWorld : RoomWorld {
    NewsWorld()
    {
        ann = Seat("Ann", kAnn);
        bob = Seat("Bob", kBob);
        ada = Seat("Ada", kAda, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kAdministrator);
    }
    // Builds a post with its fields in wire order. The sender is an argument of its own, so a test
    // can claim an id that does not belong to the delivering connection.
    std::vector<uint8_t> Post(const ZQGuid& roomId, const std::string& to, uint32_t sender,
                              const std::string& body = "body") const
    {
        return Fields(PostNews).Guid(roomId).Str(to).U32(sender).Str("subject").Str(body).Done();
    }
    // The result of the last post answer.
    int32_t LastResult() const
    {
        // The 32-bit message word fills bytes 0 to 3, so the result code is byte 4. With no answer
        // yet this gives -1, which no test expects as a result.
        const auto answers = lobby.Of(PostNewsResult);
        return answers.empty() ? -1 : answers.back().bytes[4];
    }
    // Every item delivered to a client, with the batches' sizes.
    std::vector<NewsItem> Delivered(std::vector<size_t>* sizes = nullptr) const
    {
        // Decodes the batches in the order sent and joins their items into one list. sizes gets
        // one entry per batch, the whole message with its header, not one per item.
        std::vector<NewsItem> items;
        for (const auto& s : lobby.Of(RoomNews)) {
            if (sizes)
                sizes->push_back(s.bytes.size());
            ZQBitReader r(s.bytes.data(), int32_t(s.bytes.size()));
            uint32_t word = 0, count = 0;
            ZQGuid id;
            r.ReadBits(&word, 32);
            r.ReadGuid(&id);
            // This second word is the player id the batch is meant for; it is read only to move
            // past it.
            r.ReadBits(&word, 32);
            r.ReadBits(&count, 8);
            for (uint32_t i = 0; i < count; ++i) {
                NewsItem item;
                uint32_t v = 0;
                r.ReadBits(&v, 32), item.id = int32_t(v);
                r.ReadBits(&v, 4), item.type = int32_t(v);
                // Steps over year, month, day, hour, minute and a 32-bit field, 68 bits in all.
                // The widths must match the message layout exactly, since one wrong bit shifts all
                // the strings and items that follow.
                r.Skip(16 + 4 + 5 + 5 + 6 + 32);
                r.ReadString(&item.senderName, 8);
                r.ReadString(&item.subject, 8);
                r.ReadString(&item.body, 8);
                items.push_back(item);
            }
        }
        return items;
    }
    KLVPlayer *ann, *bob, *ada;
};

TEST(RoomNewsPosts, TheChecksOfAPost)
{
    struct Case {
        const char* what;
        int32_t from;
        bool otherRoom;
        // An index into the senders array below, not a player id. It is independent of from, which
        // is how one row lets Ann's connection speak for Bob.
        int32_t sender;  // 0 Ann, 1 Bob, 2 Ada, 3 nobody
        const char* to;
        // Applied to Ann in every row, even those where Ada posts.
        uint16_t annPermissions;
        int32_t result;
        size_t roomNews, bobsMail;
    } cases[] = {
        {"another room's id", kAnn, true, 0, "Bob", ZQLobbyPlayer::kNewPermissions, 2, 0, 0},
        {"an unknown sender", kAnn, false, 3, "Bob", ZQLobbyPlayer::kNewPermissions, 3, 0, 0},
        {"in another player's name", kAnn, false, 1, "Ada", ZQLobbyPlayer::kNewPermissions, 3, 0, 0},
        {"posting revoked", kAnn, false, 0, "Bob", ZQLobbyPlayer::kMayEditOwn, 9, 0, 0},
        {"room news by a player", kAnn, false, 0, "", ZQLobbyPlayer::kNewPermissions, 4, 0, 0},
        {"room news to ALL by a player", kAnn, false, 0, "ALL", ZQLobbyPlayer::kNewPermissions, 4, 0, 0},
        {"room news by the administrator", kAda, false, 2, "", ZQLobbyPlayer::kNewPermissions, 1, 1, 0},
        {"room news to all", kAda, false, 2, "all", ZQLobbyPlayer::kNewPermissions, 1, 1, 0},
        {"room news to ALL", kAda, false, 2, "ALL", ZQLobbyPlayer::kNewPermissions, 1, 1, 0},
        {"mail to an unknown name", kAnn, false, 0, "Zed", ZQLobbyPlayer::kNewPermissions, 5, 0, 0},
        {"mail", kAnn, false, 0, "bob", ZQLobbyPlayer::kNewPermissions, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // A fresh world per row, so the counts of news, mail and sent messages start from zero.
        NewsWorld w;
        w.ann->permissions = c.annPermissions;
        const KLVPlayer* senders[3] = {w.ann, w.bob, w.ada};
        // Index 3 becomes 999, an id none of the three seated players may have.
        const uint32_t sender = c.sender < 3 ? senders[c.sender]->id : 999;
        w.lobby.Deliver(c.from, w.Post(c.otherRoom ? kOtherRoom : w.room.roomId, c.to, sender));
        EXPECT_EQ(w.LastResult(), c.result) << c.what;
        EXPECT_EQ(w.room.news.size(), c.roomNews) << c.what;
        EXPECT_EQ(w.bob->mailbox.size(), c.bobsMail) << c.what;
        // Asserted because the next line indexes the list. It also shows that an accepted post
        // pushes nothing to its readers; they get it when they ask.
        ASSERT_EQ(w.lobby.sent.size(), 1u) << c.what << ": one answer, to the sender";
        EXPECT_EQ(w.lobby.sent[0].client, c.from) << c.what;
    }
}

TEST(RoomNewsPosts, AMailboxTakesAnEleventhItemButNotATwelfth)
{
    NewsWorld w;
    // Within the sender's budget for one recipient: a post every five seconds.
    const uint32_t paceMs = uint32_t(1000.0f / ZQRelayBudget::kPairPerSecond);
    for (int i = 0; i < 11; ++i) {
        w.clock.Advance(paceMs);
        w.lobby.Deliver(kAnn, w.Post(w.room.roomId, "Bob", w.ann->id));
        EXPECT_EQ(w.LastResult(), 1) << i;
    }
    // The clock moves before this post too, so the refusal comes from the full mailbox and not
    // from the posting budget.
    w.clock.Advance(paceMs);
    w.lobby.Deliver(kAnn, w.Post(w.room.roomId, "Bob", w.ann->id));
    EXPECT_EQ(w.LastResult(), 6);
    EXPECT_EQ(w.bob->mailbox.size(), 11u);
    // The answer carries the recipient for the client's box.
    const auto answer = w.lobby.Of(PostNewsResult).back().bytes;
    // The name starts right after the result byte, at offset 5.
    EXPECT_EQ(std::string(answer.begin() + 5, answer.begin() + 8), "Bob");
}

// Room news goes to every member who lacks it: the room keeps the newest.
TEST(RoomNewsPosts, TheRoomKeepsItsNewestNews)
{
    NewsWorld w;
    const size_t bound = ZQLobbyCallback::kMaxRoomNews;
    // Calls the handler directly instead of going through Deliver. With bound + 5 posts numbered
    // from 0, items 0 to 4 drop out and item 5 is the oldest left, at the back.
    for (size_t i = 0; i < bound + 5; ++i)
        w.lobby.OnNewsPost(kAda, w.room.roomId, "All", w.ada->id, "subject", "item " + std::to_string(i));
    ASSERT_EQ(w.room.news.size(), bound);
    EXPECT_EQ(w.room.news.front()->body, "item " + std::to_string(bound + 4));
    EXPECT_EQ(w.room.news.back()->body, "item 5");
    // A last known id of -1 lies below every id, so all the held news counts as new.
    w.lobby.SendRoomNews(w.room.roomId, w.bob->id, -1);
    EXPECT_EQ(w.Delivered().size(), bound);
}

TEST(RoomNewsDelivery, ARequestDeliversWhatIsNewAndASecondEmptiesTheMailbox)
{
    NewsWorld w;
    w.lobby.Deliver(kAda, w.Post(w.room.roomId, "", w.ada->id));
    for (int i = 0; i < 3; ++i)
        w.lobby.Deliver(kBob, w.Post(w.room.roomId, "Ann", w.bob->id));
    // Drops the answers to the four posts, so the emptiness check below sees only what Bob's
    // request causes.
    w.lobby.sent.clear();

    // Bob asks in Ann's name: nothing goes out, nothing is forgotten.
    w.lobby.Deliver(kBob, Fields(RoomNewsRequest).Guid(w.room.roomId).U32(w.ann->id).U32(0).Done());
    EXPECT_TRUE(w.lobby.sent.empty());
    EXPECT_EQ(w.ann->mailbox.size(), 3u);

    w.lobby.Deliver(kAnn, Fields(RoomNewsRequest).Guid(w.room.roomId).U32(w.ann->id).U32(0).Done());
    const auto items = w.Delivered();
    // One room item and three mails. The room item was posted first, so it has the lowest id and
    // leads.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].type, NewsItem::kRoom);
    int32_t highest = 0;
    for (const NewsItem& item : items) {
        EXPECT_GT(item.id, highest) << "ids grow across both kinds";
        highest = item.id;
    }
    for (const auto& s : w.lobby.Of(RoomNews))
        EXPECT_EQ(s.client, kAnn);

    w.lobby.sent.clear();
    // Naming the highest id received tells the server that everything up to it has arrived:
    // nothing is sent again and the mail is let go.
    w.lobby.Deliver(kAnn, Fields(RoomNewsRequest).Guid(w.room.roomId).U32(w.ann->id).U32(uint32_t(highest)).Done());
    EXPECT_TRUE(w.lobby.sent.empty());
    EXPECT_TRUE(w.ann->mailbox.empty());
}

TEST(RoomNewsDelivery, BatchesCloseBeforeAnItemWouldTakeThemPastTheLimit)
{
    NewsWorld w;
    const std::string body(160, 'x');
    // The bodies alone come to 40 * 160 = 6400 bytes, enough to need several batches. The room has
    // to hold all 40, so kMaxRoomNews cannot go below 40 without changing this test.
    for (int i = 0; i < 40; ++i)
        w.lobby.Deliver(kAda, w.Post(w.room.roomId, "", w.ada->id, body));
    w.lobby.sent.clear();
    w.lobby.Deliver(kAnn, Fields(RoomNewsRequest).Guid(w.room.roomId).U32(w.ann->id).U32(0).Done());
    std::vector<size_t> sizes;
    EXPECT_EQ(w.Delivered(&sizes).size(), 40u);
    ASSERT_GT(sizes.size(), 1u);
    for (size_t size : sizes)
        EXPECT_LE(size, size_t(ZQLobbyCallback::kNewsBatchBytes));
}

TEST_F(SeatedRoom, AClientKeepsItsNewsNewestFirstOnceEach)
{
    lobby.mode = ZQLobbyCallback::kClient;
    room.serverMode = false;
    lobby.serverLink = kLink;
    KLVPlayer* me = Seat("Me", ZQLobbyCallback::kOwnClient);
    // The day is fixed, so only hour and minute decide the order.
    auto item = [](int32_t id, uint16_t hour, uint16_t minute) {
        NewsItem n;
        n.id = id;
        n.type = NewsItem::kRoom;
        n.posted.year = 2026;
        n.posted.month = 12;
        n.posted.day = 16;
        n.posted.hour = hour;
        n.posted.minute = minute;
        return n;
    };
    // Ids and times disagree on purpose, 2 and 4 share a time, and 3 comes twice.
    for (const NewsItem& n : {item(1, 9, 0), item(3, 11, 0), item(2, 10, 30), item(4, 10, 30), item(3, 11, 0)})
        lobby.OnRoomNews(me->id, n);
    std::vector<int32_t> order;
    for (const auto& n : me->receivedNews)
        order.push_back(n->id);
    // Sorted by time, newest first: 3 at 11:00, then 2 and 4 at 10:30 in order of arrival, then 1
    // at 9:00. The second 3 is ignored.
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 4, 1}));
    // The highest id seen, not the id at the front of the list, which is 3.
    EXPECT_EQ(me->lastRoomNewsId, 4);

    // A message for another room or another player is not ours.
    for (const auto& [roomId, playerId] : {std::pair{kOtherRoom, me->id}, std::pair{room.roomId, me->id + 1}})
        lobby.Deliver(kLink, Fields(RoomNews).Guid(roomId).U32(playerId).U8(1).U32(9).Bits(1, 4).Bits(2026, 16)
                                 .Bits(12, 4).Bits(16, 5).Bits(12, 5).Bits(0, 6).U32(1).Str("A").Str("S").Str("B")
                                 .Done());
    EXPECT_EQ(me->receivedNews.size(), 4u);
    lobby.Deliver(kLink, Fields(RoomNews).Guid(room.roomId).U32(me->id).U8(1).U32(9).Bits(1, 4).Bits(2026, 16)
                             .Bits(12, 4).Bits(16, 5).Bits(12, 5).Bits(0, 6).U32(1).Str("A").Str("S").Str("B").Done());
    ASSERT_EQ(me->receivedNews.size(), 5u);
    // Its time of 12:00 is later than the 11:00 of item 3, so it goes to the front.
    EXPECT_EQ(me->receivedNews.front()->id, 9);

    // A news board that sends thousands of new ids: the newest are held,
    // and an item older than a full list holds is let go at once.
    for (int32_t id = 100; id < 3100; ++id)
        lobby.OnRoomNews(me->id, item(id, uint16_t(12 + id / 1000), uint16_t(id % 60)));
    ASSERT_EQ(me->receivedNews.size(), ZQLobbyCallback::kMaxReceivedNews);
    EXPECT_EQ(me->lastRoomNewsId, 3099);
    EXPECT_EQ(me->receivedNews.front()->posted.hour, 15);
    // 8:00 is older than anything held, so this item would belong at the back despite its high id.
    lobby.OnRoomNews(me->id, item(5000, 8, 0));
    EXPECT_EQ(me->receivedNews.size(), ZQLobbyCallback::kMaxReceivedNews);
    EXPECT_NE(me->receivedNews.back()->id, 5000);
}

TEST_F(SeatedRoom, PostResultsOnTheClient)
{
    RecordingOnlineScene scene;
    lobby.onlineScene = &scene;
    lobby.mode = ZQLobbyCallback::kClient;
    struct Case {
        uint32_t result;
        const char* text;
        // Null means that the result must leave no status line at all.
        const char* status;
        bool box;
    } cases[] = {
        {1, " ", "News Posted Successfully", false},
        {5, "Zed", "News Recipient not found on server.", true},
        {6, "Bob", "News Recipient's mailbox is full.", true},
        {4, "", nullptr, false},
        {7, " ", nullptr, false},
    };
    for (const Case& c : cases) {
        // Boxes and status lines add up across calls, so both are emptied before each case.
        scene.boxes.clear();
        lobby.statusLines.clear();
        lobby.OnNewsPostResult(c.result, c.text);
        EXPECT_EQ(scene.boxes.size(), c.box ? 1u : 0u) << c.result;
        if (c.status)
            EXPECT_EQ(lobby.statusLines.back(), c.status);
        else
            EXPECT_TRUE(lobby.statusLines.empty()) << c.result;
    }
    lobby.OnNewsPostResult(5, "Zed");
    EXPECT_EQ(scene.boxes.back().text, "Error Posting News!\r\n\r\nRecipient Zed could not\r\nbe found on the server.");
    // The scene is a local that ends with this test body, before the fixture's lobby does, so the
    // pointer must not outlive it.
    lobby.onlineScene = nullptr;
}

}  // namespace

namespace {

TEST(RoomNewsPosts, TextsAreCutToTheirFieldsAndLoseControlBytes)
{
    NewsWorld w;
    // Control bytes sit at both ends of the body, one here and one put in front when the message
    // is built.
    const std::string body = std::string(300, 'b') + "\x01";
    w.lobby.Deliver(kAnn, Fields(PostNews).Guid(w.room.roomId).Str("Bob").U32(w.ann->id).Str("s\tub" + std::string(80, 's'))
                              .Str("\x02" + body).Done());
    ASSERT_EQ(w.bob->mailbox.size(), 1u);
    const NewsItem& item = *w.bob->mailbox.front();
    // A full-length run of b shows that the leading control byte takes no room: cutting first and
    // stripping afterwards would leave one letter fewer.
    EXPECT_EQ(item.body, std::string(ZQLobbyCallback::kMaxNewsBody, 'b'));
    EXPECT_EQ(item.subject.size(), ZQLobbyCallback::kMaxNewsSubject);
    EXPECT_EQ(item.subject.find('\t'), std::string::npos);

    // Notes too, on either edit.
    w.lobby.Deliver(kAnn, Fields(PlayerEdit).U32(w.ann->id).Str("").Str("\x1b" + std::string(200, 'n')).Done());
    // The same holds for notes: the leading escape byte goes and the full kMaxNotes letters
    // remain.
    EXPECT_EQ(w.ann->notes, std::string(ZQLobbyCallback::kMaxNotes, 'n'));
}

}  // namespace
