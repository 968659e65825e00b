/*
 * The tests act out chat traffic in a lobby room: hand-built messages go in through Deliver on a
 * chosen connection, and what the lobby sends in reply is recorded and read back. RoomChat sets
 * the lobby up as the host, where the connection decides who a sender is, while MemberChat turns
 * the same setup into a member's program that hears the host over kLink. Time moves only through
 * the fixture's clock, so rate limits and expiry are exact. State carries over within a test, so a
 * step that counts sent messages either clears the record first or counts from the start.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"
#include "support/RecordingChatView.h"
#include "support/RecordingLobby.h"
#include "support/SeatedRoom.h"

namespace {

using namespace LobbyMsg;

// Neither number belongs to a player of the fixture, whose connections are 3 to 5: kLink stands
// for a member's connection to its host, and kStranger has no login behind it.
constexpr int32_t kLink = 2, kStranger = 9;
constexpr uint32_t kNone = 0xFFFFFFFF;

using Bytes = Fields;

// A callback that records what it sends and takes messages by hand; the
// connections it is told of are connected.
class ChatLobby : public RecordingLobby {
public:
    ChatLobby() { keepsLastRoom = false; }
    // The set alone decides who is connected, so a test that binds a player to a new connection
    // must also insert that connection here.
    bool IsClientConnected(int32_t index) const override { return connected.count(index) != 0; }
    // Returns copies in sending order, so a result stays valid after the test clears sent or
    // delivers more messages.
    std::vector<Sent> Of(uint32_t code) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (CodeOf(s.bytes) == Type(code))
                out.push_back(s);
        return out;
    }
    std::set<int32_t> connected;
};

// The fields of a sent chat message.
struct ChatFields {
    uint32_t to, from, kind;
    std::string name, text;
};
// The reads follow the message's layout: type, receiver, sender, name, kind, text. The name has no
// fixed length and stands before the kind, so the order of the reads cannot change. Failed reads
// are not reported, so callers pass whole messages.
ChatFields ReadChat(const std::vector<uint8_t>& bytes)
{
    ZQBitReader r(bytes.data(), int32_t(bytes.size()));
    // Zeroed first because the kind takes 8 bits in the message but is kept in a 32-bit field.
    ChatFields f{};
    uint32_t type = 0;
    r.ReadBits(&type, 32);
    r.ReadBits(&f.to, 32);
    r.ReadBits(&f.from, 32);
    r.ReadString(&f.name, 8);
    r.ReadBits(&f.kind, 8);
    r.ReadString(&f.text, 8);
    return f;
}

// A room of players Ann, Bob and Cid logged in on connections 3, 4 and 5.
class RoomChat : public testing::Test {
protected:
    RoomChat()
    {
        room.SetFolder(folder.Join("rooms"));
        folder.MakeFolder("rooms");
        room.SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        const char* names[] = {"Ann", "Bob", "Cid"};
        for (int i = 0; i < 3; ++i) {
            auto player = std::make_unique<ZQLobbyPlayer>();
            player->name = names[i];
            // The room takes ownership here; the raw pointer kept in players is valid as long as
            // the room holds the player.
            ZQLobbyPlayer* p = room.AddNewPlayer(std::move(player));
            // Connections follow the order of the names: Ann gets 3, Bob 4 and Cid 5. The tests
            // write these numbers out, so a change here breaks them.
            room.BindClient(p, 3 + i);
            p->status = ZQLobbyPlayer::kOnline;
            players.push_back(p);
            lobby.connected.insert(3 + i);
        }
        // The public room is built by hand with id 1. Being permanent is what lets it stay when
        // its last member leaves.
        auto chat = std::make_unique<ChatRoom>();
        chat->id = 1;
        chat->name = "Public Chat Room";
        chat->permanent = 1;
        room.chatRooms.push_back(std::move(chat));
        // Must lie past the id used by hand above, so the first room a test opens gets id 2 and
        // does not clash with the public one.
        room.nextChatRoomId = 2;
        lobby.room = &room;
        lobby.mode = ZQLobbyCallback::kServer;
        lobby.gameState.SetState(5, 0, nullptr, nullptr);
        lobby.chatView = &view;
    }
    // The room is held by value in this fixture, so the lobby lets go of its pointer before its
    // own destructor runs.
    ~RoomChat() override { lobby.room = nullptr; }
    ZQLobbyPlayer* Ann() { return players[0]; }
    ZQLobbyPlayer* Bob() { return players[1]; }
    ZQLobbyPlayer* Cid() { return players[2]; }
    // Ann opens a room on the host and Bob is in it.
    int32_t AnnsRoomWithBob()
    {
        // The fields are the owner, the number of invited players, their ids and the room's name.
        // Opening alone does not seat Bob; his answer below does.
        lobby.Deliver(3, Bytes(OpenChatRoom).U32(Ann()->id).U32(1).U32(Bob()->id).Str("Ann's").Done());
        // Opening a room takes the next id and moves the counter on, so the newest room is one
        // below it: the counter goes from 2 to 3 and the room is 2.
        const int32_t id = room.nextChatRoomId - 1;
        // Sent on Bob's own connection, as an answer counts for the player logged in there. The
        // last field, 1, accepts.
        lobby.Deliver(4, Bytes(ChatRoomInviteAnswer).U32(Ann()->id).U32(uint32_t(id)).U32(Bob()->id).U32(1).Done());
        return id;
    }

    // Members are built from the top and destroyed from the bottom, so the clock and the folder
    // exist before the room and the lobby, and the lobby goes before the room it points to.
    ManualClock clock;
    FileTestFolder folder;
    KLVLobby room;
    std::vector<ZQLobbyPlayer*> players;
    ChatLobby lobby;
    RecordingChatView view;
};

TEST_F(RoomChat, APrivateMessageGoesOutAsTheSenderLoggedInOnTheConnection)
{
    // Ann's connection claims Cid's id and Cid's name. The host replaces both with those of the
    // player bound to connection 3 and leaves the text as it was.
    lobby.Deliver(3, Bytes(Chat).U32(Bob()->id).U32(Cid()->id).Str("Cid").U8(2).Str("hi").Done());
    const auto sent = lobby.Of(Chat);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].client, 4);
    const ChatFields f = ReadChat(sent[0].bytes);
    EXPECT_EQ(f.from, Ann()->id);
    EXPECT_EQ(f.name, "Ann");
    EXPECT_EQ(f.text, "hi");
}

// The room relays what a member's program sends: a message or its answer
// to one. Kinds that are the room's to say, or nobody's, and messages cut
// before their end go no further.
TEST_F(RoomChat, OnlyTheKindsAMemberSendsAndOnlyWholeMessagesAreRelayed)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool relayed;
    };
    // Receiver and name are the same for all kinds, which keeps the kind at one fixed place in the
    // bytes for the check further down.
    auto chat = [&](uint32_t kind, const std::string& text) {
        return Bytes(Chat).U32(Bob()->id).U32(Ann()->id).Str("Ann").U8(kind).Str(text).Done();
    };
    std::vector<Case> cases = {
        {"open", chat(1, ""), true},
        {"text", chat(2, "hi"), true},
        {"muted", chat(4, ""), true},
        {"busy", chat(7, ""), true},
        {"another chat room", chat(9, ""), true},
        {"no kind", chat(0, "hi"), false},
        {"timed out", chat(3, ""), false},
        {"offline, the room's to say", chat(5, ""), false},
        {"not found, the room's to say", chat(6, ""), false},
        {"a chat-room line", chat(8, "hi"), false},
        {"kind 200", chat(200, "hi"), false},
        {"cut before its kind", Bytes(Chat).U32(Bob()->id).U32(Ann()->id).Str("Ann").Done(), false},
        {"cut in the sender's name", Bytes(Chat).U32(Bob()->id).U32(Ann()->id).U8('A').U8('n').Done(), false},
    };
    // Losing the last two bytes leaves the kind readable but the text without its end, so this
    // case reaches the text check that the shorter cuts above do not.
    std::vector<uint8_t> cutText = chat(2, "hello");
    cutText.resize(cutText.size() - 2);
    cases.push_back({"cut in its text", cutText, false});
    for (const Case& c : cases) {
        lobby.sent.clear();
        clock.Advance(3000);  // clear of the chat rate limit
        lobby.Deliver(3, c.bytes);
        const auto sent = lobby.Of(Chat);
        ASSERT_EQ(sent.size(), c.relayed ? 1u : 0u) << c.what;
        if (!c.relayed)
            continue;
        EXPECT_EQ(sent[0].client, 4) << c.what;
        const ChatFields f = ReadChat(sent[0].bytes);
        // The kind is found by its offset: 4 bytes of type, 8 for two ids and 4 for "Ann" with its
        // end put it at index 16. A longer name in the helper would move it.
        EXPECT_EQ(f.kind, uint32_t(c.bytes[4 + 8 + 4])) << c.what;
    }
    // An answer goes on without a text of its own.
    lobby.sent.clear();
    lobby.Deliver(3, chat(4, "forged words"));
    ASSERT_EQ(lobby.Of(Chat).size(), 1u);
    EXPECT_EQ(ReadChat(lobby.Of(Chat)[0].bytes).text, "");
}

TEST_F(RoomChat, ForgedSendersAreRefusedAndChangeNothing)
{
    // The room has to exist before the table is built, because the cases carry its id.
    const int32_t annsRoom = AnnsRoomWithBob();
    ASSERT_TRUE(room.FindChatRoom(annsRoom)->IsMember(Bob()));
    // Here from is the connection a message arrives on, while the ids inside bytes are merely what
    // the sender claims. Most cases set the two against each other; the rest name the right player
    // but lack membership, an invitation or a request.
    struct Case {
        const char* what;
        int32_t from;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"chat from a connection without a login", kStranger,
         Bytes(Chat).U32(Bob()->id).U32(Ann()->id).Str("Ann").U8(2).Str("x").Done()},
        {"room text from a non-member", 5, Bytes(ChatRoomText).U32(Cid()->id).U32(uint32_t(annsRoom)).Str("x").Done()},
        {"room text naming a member", 5, Bytes(ChatRoomText).U32(Ann()->id).U32(uint32_t(annsRoom)).Str("x").Done()},
        {"open naming another owner", 5, Bytes(OpenChatRoom).U32(Ann()->id).U32(0).Str("Cid's").Done()},
        {"invite naming another inviter", 5,
         Bytes(ChatRoomInvite).U32(Cid()->id).U32(Ann()->id).U32(uint32_t(annsRoom)).Done()},
        {"invite from a non-member", 5,
         Bytes(ChatRoomInvite).U32(Cid()->id).U32(Cid()->id).U32(uint32_t(annsRoom)).Done()},
        {"ask naming another player", 5,
         Bytes(AskToJoinChatRoom).U32(uint32_t(annsRoom)).U32(Bob()->id).U32(kNone).Done()},
        {"leave naming another player", 5, Bytes(LeaveChatRoom).U32(uint32_t(annsRoom)).U32(Bob()->id).Done()},
        {"an acceptance without an invitation", 5,
         Bytes(ChatRoomInviteAnswer).U32(Ann()->id).U32(uint32_t(annsRoom)).U32(Cid()->id).U32(1).Done()},
        {"a join answer nobody asked for", 3,
         Bytes(JoinChatRoom).U32(Cid()->id).U32(uint32_t(annsRoom)).U32(Ann()->id).U32(1).Done()},
    };
    for (const Case& c : cases) {
        // Also drops what opening Ann's room sent, so that an empty record means the forged
        // message itself caused nothing.
        lobby.sent.clear();
        const size_t rooms = room.chatRooms.size();
        lobby.Deliver(c.from, c.bytes);
        EXPECT_TRUE(lobby.sent.empty()) << c.what;
        EXPECT_EQ(room.chatRooms.size(), rooms) << c.what;
        // Looked up again for each case, since a pointer kept from before would dangle if a
        // message had removed the room.
        const ChatRoom* chat = room.FindChatRoom(annsRoom);
        ASSERT_NE(chat, nullptr) << c.what;
        EXPECT_EQ(chat->members.size(), 2u) << c.what;
        EXPECT_FALSE(chat->IsMember(Cid())) << c.what;
    }

    // A join answer counts only from the owner, for a request it was sent.
    lobby.Deliver(5, Bytes(AskToJoinChatRoom).U32(uint32_t(annsRoom)).U32(Cid()->id).U32(kNone).Done());
    // Bob is a member but not the owner. His answer is refused without using up Cid's request,
    // which is why Ann's answer right after it still works.
    lobby.Deliver(4, Bytes(JoinChatRoom).U32(Cid()->id).U32(uint32_t(annsRoom)).U32(Bob()->id).U32(1).Done());
    EXPECT_FALSE(room.FindChatRoom(annsRoom)->IsMember(Cid())) << "Bob is not the owner";
    // These are the same bytes that the last case of the table had refused; the difference is that
    // Cid's request is now waiting.
    lobby.Deliver(3, Bytes(JoinChatRoom).U32(Cid()->id).U32(uint32_t(annsRoom)).U32(Ann()->id).U32(1).Done());
    EXPECT_TRUE(room.FindChatRoom(annsRoom)->IsMember(Cid()));
    // And only once.
    lobby.Deliver(5, Bytes(LeaveChatRoom).U32(uint32_t(annsRoom)).U32(Cid()->id).Done());
    // The first acceptance used up the request, so repeating it after Cid has left does not bring
    // him back.
    lobby.Deliver(3, Bytes(JoinChatRoom).U32(Cid()->id).U32(uint32_t(annsRoom)).U32(Ann()->id).U32(1).Done());
    EXPECT_FALSE(room.FindChatRoom(annsRoom)->IsMember(Cid()));
}

TEST_F(RoomChat, AnInvitationAdmitsOnlyWithinThirtySeconds)
{
    lobby.Deliver(3, Bytes(OpenChatRoom).U32(Ann()->id).U32(1).U32(Bob()->id).Str("Ann's").Done());
    const int32_t id = room.nextChatRoomId - 1;
    // One millisecond past the thirty seconds. The room itself is still there with Ann in it, so
    // the lookup below finds it and Bob's absence comes from the late answer.
    clock.Advance(30001);
    lobby.Deliver(4, Bytes(ChatRoomInviteAnswer).U32(Ann()->id).U32(uint32_t(id)).U32(Bob()->id).U32(1).Done());
    EXPECT_FALSE(room.FindChatRoom(id)->IsMember(Bob()));
}

TEST_F(RoomChat, ChatIsLimitedToFiveMessagesInTwoSeconds)
{
    // Four private messages, leaving Ann one more within the two seconds.
    for (int i = 0; i < 4; ++i)
        lobby.Deliver(3, Bytes(Chat).U32(Bob()->id).U32(Ann()->id).Str("Ann").U8(2).Str("p").Done());
    // Bob joins the public room so that a text from Ann has someone to go to. Requests to join do
    // not count towards the limit, or Ann's own request below would use her fifth place.
    lobby.Deliver(4, Bytes(AskToJoinChatRoom).U32(1).U32(Bob()->id).U32(kNone).Done());
    lobby.Deliver(3, Bytes(AskToJoinChatRoom).U32(1).U32(Ann()->id).U32(kNone).Done());
    // The fifth message passes and the next one, the sixth, is dropped. With Ann and Bob as the
    // members, one accepted text makes one sent message, so the expected count is 1.
    lobby.Deliver(3, Bytes(ChatRoomText).U32(Ann()->id).U32(1).Str("room").Done());
    lobby.Deliver(3, Bytes(ChatRoomText).U32(Ann()->id).U32(1).Str("room").Done());
    EXPECT_EQ(lobby.Of(Chat).size(), 4u);
    EXPECT_EQ(lobby.Of(ChatRoomText).size(), 1u) << "private and room text count together";
    // Exactly two seconds are enough to free the limit again, so the next text raises the count
    // from 1 to 2.
    clock.Advance(2000);
    lobby.Deliver(3, Bytes(ChatRoomText).U32(Ann()->id).U32(1).Str("room").Done());
    EXPECT_EQ(lobby.Of(ChatRoomText).size(), 2u);
}

TEST_F(RoomChat, TextsAndRoomNamesAreFilteredOnTheHost)
{
    // A text is cleaned, not refused: 0x01, 205 and 0x7F are taken out, while the letters and 242
    // stay, which leaves three characters.
    const std::string raw = std::string("a\x01") + char(205) + "b" + char(242) + "\x7f";
    lobby.Deliver(3, Bytes(Chat).U32(Bob()->id).U32(Ann()->id).Str("Ann").U8(2).Str(raw).Done());
    ASSERT_EQ(lobby.Of(Chat).size(), 1u);
    EXPECT_EQ(ReadChat(lobby.Of(Chat)[0].bytes).text, std::string("ab") + char(242));

    // Names are treated more strictly than texts: a character that is not allowed, or a length
    // over 32, refuses the whole room instead of being taken out.
    struct Case {
        std::string name;
        bool opens;
    } cases[] = {
        {std::string(32, 'n'), true},       {std::string(33, 'n'), false},
        {std::string("a\tb"), false},       {std::string("a") + char(210), false},
        {std::string("a") + char(244), false},
    };
    for (const Case& c : cases) {
        // Counted before each message because the first case opens a room that remains: the count
        // goes from 1 to 2 there and must stay at 2 afterwards.
        const size_t rooms = room.chatRooms.size();
        lobby.Deliver(5, Bytes(OpenChatRoom).U32(Cid()->id).U32(0).Str(c.name).Done());
        EXPECT_EQ(room.chatRooms.size() > rooms, c.opens) << c.name;
        clock.Advance(2000);
    }
}

TEST_F(RoomChat, ThePublicRoomAdmitsAtOnceAndEmptyRoomsGo)
{
    lobby.Deliver(5, Bytes(AskToJoinChatRoom).U32(1).U32(Cid()->id).U32(kNone).Done());
    // No owner has to answer for the public room, unlike Ann's room further down, where Cid's
    // request waits for her acceptance.
    EXPECT_TRUE(room.FindChatRoom(1)->IsMember(Cid()));
    const auto joins = lobby.Of(JoinChatRoom);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].client, 5);

    // Opening a room leaves the one the player was in.
    const int32_t annsRoom = AnnsRoomWithBob();
    lobby.Deliver(5, Bytes(AskToJoinChatRoom).U32(uint32_t(annsRoom)).U32(Cid()->id).U32(kNone).Done());
    // Being admitted here moves Cid: he is taken out of the public room, as a player sits in one
    // chat room at a time.
    lobby.Deliver(3, Bytes(JoinChatRoom).U32(Cid()->id).U32(uint32_t(annsRoom)).U32(Ann()->id).U32(1).Done());
    EXPECT_FALSE(room.FindChatRoom(1)->IsMember(Cid()));
    // This pointer is used across Ann's leaving, which is sound because the room lasts while it
    // has members. It must not be used once the last one is gone.
    ChatRoom* chat = room.FindChatRoom(annsRoom);
    ASSERT_EQ(chat->members.size(), 3u);

    // The owner leaves: the earlier joiner owns the room.
    lobby.Deliver(3, Bytes(LeaveChatRoom).U32(uint32_t(annsRoom)).U32(Ann()->id).Done());
    // Bob joined before Cid, so ownership passes to him by order of joining.
    EXPECT_EQ(chat->owner, int32_t(Bob()->id));
    lobby.Deliver(4, Bytes(LeaveChatRoom).U32(uint32_t(annsRoom)).U32(Bob()->id).Done());
    lobby.OnDisconnected(5, 3);  // the last member's connection drops
    EXPECT_EQ(room.FindChatRoom(annsRoom), nullptr);
    EXPECT_NE(room.FindChatRoom(1), nullptr) << "the public room stays";
    // Losing the connection unbinds the player but keeps the player's record in the room.
    EXPECT_EQ(Cid()->clientIndex, ZQLobbyCallback::kNoClient);
}

// A host restarts: every member of a large room logs in again and rejoins
// its chat room in the same moment, the public room by asking, rooms of
// four by their owners' invitations. The room's share of what members pass
// one another is as large as the room, so nobody is left outside.
TEST_F(RoomChat, EveryMemberOfALargeRoomRejoiningAtOnceIsSeated)
{
    // The 148 members outside the public room make 37 rooms of four. Their connections run from 10
    // to 309, clear of the fixture's 3 to 5.
    constexpr int kMembers = 300, kInPublic = 152, kFirstLink = 10;
    // Must hold the crowd and the fixture's three players together.
    room.maxPlayers = kMembers + 8;
    std::vector<ZQLobbyPlayer*> crowd;
    for (int i = 0; i < kMembers; ++i) {
        auto player = std::make_unique<ZQLobbyPlayer>();
        player->name = "M" + std::to_string(i);
        ZQLobbyPlayer* p = room.AddNewPlayer(std::move(player));
        room.BindClient(p, kFirstLink + i);
        p->status = ZQLobbyPlayer::kOnline;
        lobby.connected.insert(kFirstLink + i);
        crowd.push_back(p);
    }
    auto id = [&](int i) { return crowd[size_t(i)]->id; };
    // The clock is not moved anywhere in this test, so all the requests, openings and answers fall
    // in the same moment and count against the same budget.
    for (int i = 0; i < kInPublic; ++i)
        lobby.Deliver(kFirstLink + i, Bytes(AskToJoinChatRoom).U32(1).U32(id(i)).U32(kNone).Done());
    for (int i = kInPublic; i < kMembers; i += 4) {
        lobby.Deliver(kFirstLink + i, Bytes(OpenChatRoom)
                                          .U32(id(i)).U32(3).U32(id(i + 1)).U32(id(i + 2)).U32(id(i + 3))
                                          .Str("Four")
                                          .Done());
        // Read straight after the opening, before another room can move the counter on.
        const uint32_t four = uint32_t(room.nextChatRoomId - 1);
        for (int k = 1; k < 4; ++k)
            lobby.Deliver(kFirstLink + i + k,
                          Bytes(ChatRoomInviteAnswer).U32(id(i)).U32(four).U32(id(i + k)).U32(1).Done());
    }
    int outside = 0;
    for (int i = 0; i < kMembers; ++i) {
        // Integer division rounds down to the first member of a group of four, who opened its
        // room: for member 158, 6 / 4 * 4 is 4, which gives 156. The value is not used for members
        // of the public room.
        const int owner = kInPublic + (i - kInPublic) / 4 * 4;
        const int32_t theirs = i < kInPublic ? 1 : room.FindChatRoomOfPlayer(id(owner));
        // An owner without a room counts as outside too; otherwise a group in which nobody was
        // seated would compare as equal and pass.
        outside += theirs <= 0 || room.FindChatRoomOfPlayer(id(i)) != theirs;
    }
    EXPECT_EQ(outside, 0) << "of " << kMembers;
    EXPECT_EQ(lobby.GetRefusals().relayOverBudget, 0u);
}

TEST_F(RoomChat, TwoHundredFiftyMembersReachAClientInParts)
{
    // With the three from the fixture this makes 250. The new players have no connection and are
    // put into the room directly, since the size of the member list is what matters here.
    for (int i = 0; i < 247; ++i) {
        auto player = std::make_unique<ZQLobbyPlayer>();
        player->name = "P" + std::to_string(i);
        players.push_back(room.AddNewPlayer(std::move(player)));
    }
    for (ZQLobbyPlayer* p : players)
        room.FindChatRoom(1)->AddMember(p);
    const auto ask = Bytes(ChatRoomDetailsRequest).U32(1).Done();
    lobby.Deliver(3, ask);
    const auto parts = lobby.Of(ChatRoomDetails);
    ASSERT_EQ(parts.size(), 2u);
    for (const auto& part : parts)
        EXPECT_LE(part.bytes.size(), size_t(ZQLobbyCallback::kOrderedLimit));

    // A client knowing the same players.
    KLVLobby copy;
    copy.SetFolder(folder.Join("client"));
    // Added with the host's ids through AddPlayer, not given new ones, so that the members the
    // host lists can be matched to players of this copy.
    for (ZQLobbyPlayer* p : players) {
        auto same = std::make_unique<ZQLobbyPlayer>();
        same->id = p->id;
        same->name = p->name;
        copy.AddPlayer(std::move(same));
    }
    auto chat = std::make_unique<ChatRoom>();
    chat->id = 1;
    copy.chatRooms.push_back(std::move(chat));
    ChatLobby client;
    client.serverLink = kLink;
    client.room = &copy;
    // The second round delivers the same parts again: they have to replace the list, not add to
    // it, so the count stays 250 and the order stays the host's.
    for (int round = 0; round < 2; ++round) {
        for (const auto& part : parts)
            client.Deliver(kLink, part.bytes);
        const ChatRoom* got = copy.FindChatRoom(1);
        ASSERT_EQ(got->members.size(), players.size()) << "round " << round;
        for (size_t i = 0; i < players.size(); ++i)
            EXPECT_EQ(got->members[i]->id, players[i]->id);
    }
    // The copy is a local object, so the client lets go of it before both are destroyed.
    client.room = nullptr;
}

TEST_F(RoomChat, AListInThreePartsAgesNothingWrongly)
{
    // Together with the public room this makes 61 rooms. The names have 32 characters, the longest
    // a host accepts, which pushes the list into a third part.
    for (int i = 0; i < 60; ++i) {
        auto chat = std::make_unique<ChatRoom>();
        chat->id = room.nextChatRoomId++;
        chat->name = std::string(31, 'a') + char('A' + i % 26);
        room.chatRooms.push_back(std::move(chat));
    }
    lobby.SendChatRoomList(3);
    const auto parts = lobby.Of(ChatRoomList);
    ASSERT_EQ(parts.size(), 3u);

    KLVLobby copy;
    copy.SetFolder(folder.Join("client"));
    ChatLobby client;
    client.serverLink = kLink;
    client.room = &copy;
    // Three full lists are more than the two it takes to drop a missing room. If a single part
    // counted as a list, rooms named in the other parts would vanish during these rounds.
    for (int round = 0; round < 3; ++round)
        for (const auto& part : parts)
            client.Deliver(kLink, part.bytes);
    EXPECT_EQ(copy.chatRooms.size(), 61u);

    // A room missing from two whole lists is dropped, not before.
    lobby.sent.clear();
    room.RemoveChatRoom(5);
    lobby.SendChatRoomList(3);
    const auto fewer = lobby.Of(ChatRoomList);
    for (const auto& part : fewer)
        client.Deliver(kLink, part.bytes);
    // The first whole list without room 5 only notes its absence; the second one, below, removes
    // it and brings the count from 61 to 60.
    EXPECT_NE(copy.FindChatRoom(5), nullptr);
    for (const auto& part : fewer)
        client.Deliver(kLink, part.bytes);
    EXPECT_EQ(copy.FindChatRoom(5), nullptr);
    EXPECT_EQ(copy.chatRooms.size(), 60u);
    client.room = nullptr;
}

// ---------------------------------------------------------------- a member's side

class MemberChat : public RoomChat {
protected:
    // Runs after the host's setup and turns it round: the same room now serves as the member's
    // copy, Ann is the player at this program, and messages arrive on kLink.
    MemberChat()
    {
        lobby.mode = ZQLobbyCallback::kClient;
        lobby.serverLink = kLink;
        lobby.localPlayer = Ann();
        lobby.localPlayerId = Ann()->id;
    }
};

TEST_F(MemberChat, RefusalsAreAnsweredOnceAndNeverBounce)
{
    struct Case {
        const char* what;
        int32_t gameState;
        bool senderMuted;
        uint32_t kind;
        // A normal message that cannot be shown is answered with kind 7 while playing and kind 4
        // for a muted sender. Kinds 4 and 7 are themselves answers and get none, or two programs
        // could answer each other without end.
        int32_t answer;  // 0: none
        size_t shown;
    } cases[] = {
        {"a message is shown", 5, false, 2, 0, 1},
        {"playing a match", 9, false, 2, 7, 0},
        {"a muted sender", 5, true, 2, 4, 0},
        {"a refusal is not refused", 5, true, 4, 0, 0},
        {"a busy notice while playing", 9, false, 7, 0, 0},
    };
    for (const Case& c : cases) {
        lobby.sent.clear();
        view.lines.clear();
        lobby.gameState.SetState(c.gameState, 0, nullptr, nullptr);
        // Set afresh for each case, so a mute does not carry over into the next one.
        Bob()->permissions = c.senderMuted ? ZQLobbyPlayer::kMuted : 0;
        lobby.Deliver(kLink, Bytes(Chat).U32(Ann()->id).U32(Bob()->id).Str("Bob").U8(c.kind).Str("hey").Done());
        EXPECT_EQ(view.lines.size(), c.shown) << c.what;
        const auto answers = lobby.Of(Chat);
        if (c.answer == 0) {
            EXPECT_TRUE(answers.empty()) << c.what;
        } else {
            ASSERT_EQ(answers.size(), 1u) << c.what;
            EXPECT_EQ(ReadChat(answers[0].bytes).kind, uint32_t(c.answer)) << c.what;
            EXPECT_EQ(ReadChat(answers[0].bytes).to, Bob()->id) << c.what;
        }
    }
    // The sender's side shows the busy notice's text.
    lobby.gameState.SetState(5, 0, nullptr, nullptr);
    view.lines.clear();
    lobby.Deliver(kLink, Bytes(Chat).U32(Ann()->id).U32(Bob()->id).Str("Bob").U8(7).Str("").Done());
    ASSERT_EQ(view.lines.size(), 1u);
    // The notice arrived with an empty text; the receiving side makes the sentence from the kind
    // and the sender's name.
    EXPECT_EQ(view.lines[0].text, "Bob was busy and could not receive your message.");
}

TEST_F(MemberChat, ASecondInvitationWhileOneIsShownIsAnsweredBusy)
{
    lobby.Deliver(kLink, Bytes(ChatRoomInvite).U32(Ann()->id).U32(Bob()->id).U32(7).Done());
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].second, 16);
    // The chat state stays at 102 while the question is open, which is how a second invitation
    // finds the member occupied.
    EXPECT_EQ(lobby.chatState.GetState(), 102);
    lobby.Deliver(kLink, Bytes(ChatRoomInvite).U32(Ann()->id).U32(Cid()->id).U32(8).Done());
    EXPECT_EQ(view.questions.size(), 1u);
    const auto answers = lobby.Of(Chat);
    ASSERT_EQ(answers.size(), 1u);
    // The refusal goes to Cid as a chat message of kind 7, not as an answer to the invitation, and
    // Bob's question stays on view.
    EXPECT_EQ(ReadChat(answers[0].bytes).kind, 7u);
    EXPECT_EQ(ReadChat(answers[0].bytes).to, Cid()->id);
}

TEST_F(MemberChat, LongTextsAreCutToFitTheirMessage)
{
    lobby.chatState.SetState(104, 0, nullptr, nullptr);
    lobby.chatState.SetInt(1, 1);
    const std::string text(1023, 'x');
    lobby.SendChatRoomText(1, text);
    lobby.SendChat(Bob()->id, text, 2);
    const auto roomText = lobby.Of(ChatRoomText);
    ASSERT_EQ(roomText.size(), 1u);
    EXPECT_LE(roomText[0].bytes.size(), size_t(ZQLobbyCallback::kUnreliableLimit));
    ZQBitReader r(roomText[0].bytes.data(), int32_t(roomText[0].bytes.size()));
    // Steps over the type and the two ids, 12 bytes, to reach the text.
    uint32_t skip = 0;
    std::string got;
    r.ReadBits(&skip, 32);
    r.ReadBits(&skip, 32);
    r.ReadBits(&skip, 32);
    EXPECT_TRUE(r.ReadString(&got, 8)) << "the text ends inside the message";
    // Together with the size limit this shows that the text was shortened, not dropped, and that
    // the space was nearly used up.
    EXPECT_GT(got.size(), 900u);
    const auto chat = lobby.Of(Chat);
    ASSERT_EQ(chat.size(), 1u);
    // A private message has a much smaller limit than room text. Type, ids, a four-byte name and
    // the kind take 17 of the 256 bytes, leaving 239 for the text and its end.
    EXPECT_LE(chat[0].bytes.size(), 256u);
    EXPECT_GT(ReadChat(chat[0].bytes).text.size(), 200u);
}

}  // namespace
