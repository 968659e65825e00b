// One member cannot break what another sees: a room host and three
// members, each its own connection manager on 127.0.0.1, on the test's
// clock. Mal floods, Hana is the one he aims at, Omar is a member beside
// them who must notice nothing. The members are seated on their
// connections directly, as a login would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "lobby/chat/ZQLobbyChatInternal.h"
#include "lobby/guard/ZQRoomGuard.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedRoom.h"
#include "support/SeatedRoom.h"

namespace {

const ZQGuid kRoomId{0x7e1a, 7, 8, {9, 8, 7, 6, 5, 4, 3, 1}};

// Mal floods, Hana is the one he aims at, Omar talks beside them; each
// knows the others, as the room's list would have told them.
class MemberRelay : public ImpairedRoom {
protected:
    static constexpr uint32_t kMal = 1, kHana = 2, kOmar = 3;

    MemberRelay() : ImpairedRoom(4711, {}, kRoomId, {"Mal", "Hana", "Omar"})
    {
        for (RoomProgram* p : All())
            p->lobby.chatView = &p->chat;
    }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SeatMembers(true)); }

    RoomProgram &mal = Member(0), &hana = Member(1), &omar = Member(2);
};

}  // namespace

TEST_F(MemberRelay, AFloodOfInvitationsIsBudgetedAndAnotherMembersLinesAllArrive)
{
    mal.lobby.OpenChatRoom("Spam", {});
    ASSERT_TRUE(RunUntil(3000, [&] { return !host.room.chatRooms.empty(); }));
    const int32_t chatRoomId = host.room.chatRooms.front()->id;

    // A thousand invitations a second for sixteen seconds (Mal's program
    // sends as fast as he likes), while Omar sends Hana a line every half
    // second.
    mal.packets.SetRate(mal.lobby.serverLink, 1 << 20);
    int sent = 0;
    const bool heard = RunUntil(16000, [&] { return hana.LinesFrom(kOmar).size() == 30; }, [&](uint32_t t) {
        for (int i = 0; i < 10; ++i)
            mal.lobby.InviteToChatRoom(kHana, chatRoomId);
        if (t % 500 == 0 && sent < 30)
            omar.lobby.SendChat(kHana, "line " + std::to_string(sent++), LobbyChat::kText);
    });
    // The last lines may still be on their way when the flood ends.
    EXPECT_TRUE(heard || RunUntil(3000, [&] { return hana.LinesFrom(kOmar).size() == 30; }));
    const std::vector<std::string> lines = hana.LinesFrom(kOmar);
    ASSERT_EQ(lines.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(lines[size_t(i)], "line " + std::to_string(i));

    // Hana was asked only what Mal's budget for her allows.
    const auto& counts = host.lobby.GetRefusals();
    EXPECT_GT(counts.relayOverBudget, 1000u);
    EXPECT_LE(hana.chat.questions.size(),
              size_t(ZQRelayBudget::kPairBurst + ZQRelayBudget::kPairPerSecond * 17.0f) + 1);
    EXPECT_EQ(counts.connectionsBehind, 0u);
    for (RoomProgram* member : Members())
        EXPECT_TRUE(member->packets.IsConnected(member->lobby.serverLink));
}

TEST_F(MemberRelay, AMemberWhoseQueueIsFullHearsNoMoreFromMembersAndIsLetGoRatherThanMissTheRoom)
{
    // Hana's program stops reading: what the room sends her waits.
    hana.frozen = true;
    const int32_t toHana = IndexOf(kHana);
    const std::vector<uint8_t> block(900, 0);
    int taken = 0;
    while (host.packets.GetQueuedBytes(toHana) + ZQLobbyCallback::kOrderedLimit <= ZQLobbyCallback::kRelayQueueBytes)
        taken += host.lobby.SendOrdered(toHana, block.data(), int32_t(block.size()));
    EXPECT_GT(taken, 0);

    // Past the members' share, Omar's line is refused and Omar is told.
    omar.lobby.SendChat(kHana, "are you there?", LobbyChat::kText);
    ASSERT_TRUE(RunUntil(2000, [&] { return host.lobby.GetRefusals().relayRecipientBehind == 1; }));
    ASSERT_TRUE(RunUntil(2000, [&] {
        for (const auto& line : omar.chat.lines)
            if (line.kind == LobbyChat::kBusy)
                return true;
        return false;
    }));

    // The room's own messages still go, up to the queue's bound; the one
    // that does not fit is not dropped: Hana is let go and comes back to a
    // fresh picture of the room.
    int refused = 0;
    for (int i = 0; i < 100 && refused == 0; ++i)
        refused += !host.lobby.SendOrdered(toHana, block.data(), int32_t(block.size()));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(host.lobby.GetRefusals().connectionsBehind, 1u);
    RunUntil(100, [] { return false; });
    EXPECT_FALSE(host.packets.IsConnected(toHana));
    EXPECT_EQ(host.room.FindPlayer(kHana)->clientIndex, ZQLobbyPlayer::kNoClient);
    EXPECT_TRUE(host.packets.IsConnected(IndexOf(kOmar)));
    EXPECT_TRUE(host.packets.IsConnected(IndexOf(kMal)));
}

TEST_F(MemberRelay, AMemberOfALargeRoomLearnsEveryPlayerAndHearsItsChatMeanwhile)
{
    constexpr uint32_t kRecords = 10001;
    for (uint32_t id = 4; id <= kRecords; ++id) {
        KLVPlayer* p = host.Record(id, "P" + std::to_string(id));
        p->status = 0;
    }
    host.room.nextPlayerId = kRecords + 1;
    auto known = [&] {
        uint32_t count = 0;
        for (uint32_t id = 1; id <= kRecords; ++id)
            count += omar.room.FindPlayer(id) != nullptr;
        return count;
    };
    // Omar asks for the whole list, as a login does; Hana talks to him.
    host.lobby.SendPlayerUpdateList(IndexOf(kOmar), true);
    int sent = 0;
    EXPECT_TRUE(RunUntil(60000, [&] { return known() == kRecords && omar.LinesFrom(kHana).size() == 20; },
                         [&](uint32_t t) {
                             if (t % 500 == 0 && sent < 20)
                                 hana.lobby.SendChat(kOmar, "hi " + std::to_string(sent++), LobbyChat::kText);
                         }))
        << known() << " of " << kRecords << " known, " << omar.LinesFrom(kHana).size() << " of 20 lines";
    EXPECT_LE(host.packets.GetQueuedBytes(IndexOf(kOmar)), ZQLobbyCallback::kPacedListBytes + 1024);
    EXPECT_EQ(host.lobby.GetRefusals().connectionsBehind, 0u);
    EXPECT_FALSE(host.lobby.HasListsWaiting(IndexOf(kOmar)));
}

// Mal sends Hana two hundred letters at once. His budget for her holds;
// Omar, beside him, still talks to Hana line by line, in order, and his
// letter gets into her mailbox; the room's save in the frames goes to the
// saver thread, and the letters are on disk once it is flushed.
TEST_F(MemberRelay, ABurstOfLettersLeavesAnotherMembersLinesAndLetterThrough)
{
    mal.packets.SetRate(mal.lobby.serverLink, 1 << 20);
    int sent = 0;
    const bool heard = RunUntil(12000, [&] { return hana.LinesFrom(kOmar).size() == 20; }, [&](uint32_t t) {
        if (t == 0)
            for (int i = 0; i < 200; ++i)
                mal.lobby.SendNewsPost(kRoomId, "Hana", kMal, "Spam", "spam " + std::to_string(i));
        if (t % 500 == 0 && sent < 20)
            omar.lobby.SendChat(kHana, "line " + std::to_string(sent++), LobbyChat::kText);
        if (t == 1000)
            omar.lobby.SendNewsPost(kRoomId, "Hana", kOmar, "Rematch?", "Same board.");
    });
    EXPECT_TRUE(heard || RunUntil(3000, [&] { return hana.LinesFrom(kOmar).size() == 20; }));
    const std::vector<std::string> lines = hana.LinesFrom(kOmar);
    ASSERT_EQ(lines.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lines[size_t(i)], "line " + std::to_string(i));

    const ZQLobbyPlayer* onHost = host.room.FindPlayer(kHana);
    ASSERT_GE(onHost->mailbox.size(), 2u);
    EXPECT_LE(onHost->mailbox.size(), size_t(ZQRelayBudget::kPairBurst) + 1);
    EXPECT_EQ(onHost->mailbox.back()->subject, "Rematch?");
    EXPECT_EQ(onHost->mailbox.front()->subject, "Spam");
    EXPECT_GE(host.lobby.GetRefusals().relayOverBudget, 200u - size_t(ZQRelayBudget::kPairBurst));
    for (RoomProgram* member : Members())
        EXPECT_TRUE(member->packets.IsConnected(member->lobby.serverLink));

    // The frames handed the room's save over; a flush puts it on disk.
    EXPECT_FALSE(host.room.saveDue);
    host.room.FlushSaves();
    KLVPlayer back;
    back.id = kHana;
    host.room.LoadMailbox(&back);
    ASSERT_EQ(back.mailbox.size(), onHost->mailbox.size());
    EXPECT_EQ(back.mailbox.back()->subject, "Rematch?");
}

// The guard's records of a connection are its index's and its generation's:
// a later connection on the same index inherits neither deadline nor budget.
TEST(RoomGuardGeneration, ALaterConnectionOnTheSameIndexStartsAfresh)
{
    ZQRoomGuard guard;
    const uint32_t address = 0x0100007F;
    EXPECT_EQ(guard.Sweep(3, 1, address, false, 0), ZQRoomGuard::Verdict::kKeep);
    EXPECT_EQ(guard.Sweep(3, 1, address, false, ZQRoomGuard::kLoginDeadlineMs + 1), ZQRoomGuard::Verdict::kDrop);
    EXPECT_EQ(guard.Sweep(3, 2, address, false, ZQRoomGuard::kLoginDeadlineMs + 1), ZQRoomGuard::Verdict::kKeep);

    int admitted = 0;
    for (int i = 0; i < 100; ++i)
        admitted += guard.AdmitRequest(3, 2, LobbyMsg::LobbyInfoRequest, false, 5000);
    EXPECT_EQ(admitted, int(ZQRoomGuard::kRequestBurst));
    EXPECT_TRUE(guard.AdmitRequest(3, 3, LobbyMsg::LobbyInfoRequest, false, 5000)) << "the next connection's own";
}

// A room may list rooms without end; its member keeps a bounded number,
// finds each by its id, and ages them out in one pass.
TEST(MemberSideLists, AHostsEndlessChatRoomListIsBoundedAndAgesOut)
{
    struct Member {
        Member()
        {
            lobby.room = &room;
            lobby.mode = ZQLobbyCallback::kClient;
            lobby.chatView = &view;
        }
        ~Member() { lobby.room = nullptr; }
        SeatLobby lobby;
        KLVLobby room{&lobby};
        RecordingChatView view;
    } m;
    auto part = [&](int32_t first, int32_t count, bool more) {
        Fields f(LobbyMsg::ChatRoomList);
        f.U32(uint32_t(count));
        for (int32_t id = first; id < first + count; ++id)
            f.U32(uint32_t(id)).Str("R").U32(0xFFFFFFFF).Bits(0, 1).Bits(0, 1);
        f.Bits(more ? 1 : 0, 1);
        const std::vector<uint8_t> bytes = f.Done();
        ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
        uint32_t type = 0;
        reader.ReadBits(&type, 32);
        m.lobby.OnChatRoomList(0, reader);
    };
    // 50,000 rooms in parts marked "more".
    for (int32_t first = 1; first <= 50000; first += 50)
        part(first, 50, true);
    EXPECT_EQ(m.room.chatRooms.size(), ZQLobbyCallback::kMaxKnownChatRooms);
    EXPECT_EQ(m.lobby.GetRefusals().listEntriesRefused, 50000u - ZQLobbyCallback::kMaxKnownChatRooms);
    ASSERT_NE(m.room.FindChatRoom(1000), nullptr);
    EXPECT_EQ(m.room.FindChatRoom(1000)->id, 1000);
    EXPECT_EQ(m.room.FindChatRoom(40000), nullptr);

    // The endless list ends, and two more lists name none of them: every
    // room ages out, in one pass.
    for (int list = 0; list < 3; ++list)
        part(0, 0, false);
    EXPECT_TRUE(m.room.chatRooms.empty());
    EXPECT_EQ(m.room.FindChatRoom(1000), nullptr);
    // A room named again is found again.
    part(7, 1, false);
    ASSERT_NE(m.room.FindChatRoom(7), nullptr);
}

// A burst of mail from one sender: its budget for one recipient holds, a
// member beside it still gets its letter in, and the mailbox is written
// once, with the room's save, not once a post.
TEST_F(SeatedRoom, MailIsBudgetedPerSenderAndWrittenWithTheRoomsSave)
{
    KLVPlayer* mal = Seat("Mal", 5);
    KLVPlayer* hana = Seat("Hana", 6);
    KLVPlayer* omar = Seat("Omar", 7);
    for (int i = 0; i < 200; ++i)
        lobby.OnNewsPost(5, room.roomId, "Hana", mal->id, "Spam", "spam " + std::to_string(i));
    lobby.OnNewsPost(7, room.roomId, "Hana", omar->id, "Rematch?", "Same board.");
    ASSERT_EQ(hana->mailbox.size(), size_t(ZQRelayBudget::kPairBurst) + 1);
    EXPECT_EQ(hana->mailbox.back()->subject, "Rematch?");
    EXPECT_EQ(lobby.GetRefusals().relayOverBudget, 200u - size_t(ZQRelayBudget::kPairBurst));
    // The refusal's text reaches Mal whole within its 32-byte answer.
    std::vector<uint8_t> refusal;
    for (const auto& answer : lobby.Of(LobbyMsg::PostNewsResult))
        if (answer.client == 5)
            refusal = answer.bytes;
    ZQBitReader answer(refusal.data(), int32_t(refusal.size()));
    uint32_t word = 0, result = 9;
    std::string text;
    answer.ReadBits(&word, 32);
    answer.ReadBits(&result, 8);
    answer.ReadString(&text, 8);
    EXPECT_EQ(result, 0u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '.') << text;

    const std::string mailbox = room.MailboxPath(hana->id);
    EXPECT_FALSE(std::filesystem::exists(mailbox)) << "not written a post at a time";
    room.SaveIfDue();
    KLVPlayer back;
    back.id = hana->id;
    room.LoadMailbox(&back);
    EXPECT_EQ(back.mailbox.size(), hana->mailbox.size());
    EXPECT_GT(room.MailBytes(), 0u) << "mail counts toward what the room keeps";
}
