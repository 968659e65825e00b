#include "net/ZQ2Connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/ZQ2NetworkClock.h"
#include "support/NetTestSupport.h"

using namespace ZQ2;

namespace {

struct WireMessage {
    int kind;  // 1 unreliable, 2 reliable, 3 ordered
    uint32_t id;
    std::vector<uint8_t> bytes;
};

struct Packet {
    std::vector<uint32_t> reliableAcks, orderedAcks;
    std::vector<WireMessage> messages;
    int32_t size = 0;
};

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// The test's own reading of a body, independent of the connection's.
Packet Decode(const std::vector<uint8_t>& body) {
    Packet p;
    p.size = int32_t(body.size());
    if (body.size() < 4) return p;
    size_t at = 4;
    for (int i = 0; i < body[0]; ++i, at += 4) p.reliableAcks.push_back(Read32(body, at));
    for (int i = 0; i < body[1]; ++i, at += 4) p.orderedAcks.push_back(Read32(body, at));
    for (int i = 0; i < body[2]; ++i) {
        const uint16_t word = uint16_t((body[at] << 8) | body[at + 1]);
        WireMessage m{word >> 14, 0, {}};
        at += 2;
        if (m.kind >= 2) {
            m.id = Read32(body, at);
            at += 4;
        }
        const size_t length = word & 0x3FFF;
        m.bytes.assign(body.begin() + long(at), body.begin() + long(at + length));
        at += length;
        p.messages.push_back(m);
    }
    EXPECT_EQ(at, body.size());
    return p;
}

std::vector<uint8_t> Build(Connection& c, uint32_t resend = 1000) {
    std::vector<uint8_t> body(kPacketBodyBytes);
    const int32_t size = c.BuildDataPacket(body.data(), kPacketBodyBytes, resend);
    body.resize(size_t(size));
    return body;
}

// A connected record with the budget out of the way.
struct Fixture : ::testing::Test {
    ManualClock clock{5000000};
    Connection sender, receiver;
    void SetUp() override {
        for (Connection* c : {&sender, &receiver}) {
            c->state = ConnConnected;
            c->rate = 100000000;
            c->StartTraffic();
        }
        clock.Advance(1000);
    }
    // Carries one packet from sender to receiver and returns what was delivered.
    std::vector<QueuedMessage> Carry() {
        const std::vector<uint8_t> body = Build(sender);
        receiver.ProcessDataPacket(body.data(), int32_t(body.size()));
        return receiver.TakeDeliveries();
    }
};

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

using PacketLayout = Fixture;

TEST_F(PacketLayout, ChannelsGoOrderedThenReliableThenUnreliableByPriority)
{
    sender.QueueOutgoing(ChannelUnreliable, "u5a", 3, 5);
    sender.QueueOutgoing(ChannelUnreliable, "u5b", 3, 5);
    sender.QueueOutgoing(ChannelUnreliable, "u9", 2, 9);
    sender.QueueOutgoing(ChannelReliable, "A", 1, 0);
    sender.QueueOutgoing(ChannelReliable, "B", 1, 0);
    sender.QueueOutgoing(ChannelReliable, "C", 1, 0);
    sender.QueueOutgoing(ChannelOrdered, "o0", 2, 0);
    sender.QueueOutgoing(ChannelOrdered, "o1", 2, 0);

    const Packet p = Decode(Build(sender));
    ASSERT_EQ(p.messages.size(), 8u);
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "o0"}, {3, "o1"}, {2, "C"}, {2, "B"}, {2, "A"}, {1, "u9"}, {1, "u5a"}, {1, "u5b"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.messages[i].kind, expected[i].first) << i;
        EXPECT_EQ(p.messages[i].bytes, Text(expected[i].second)) << i;
    }
    EXPECT_EQ(p.messages[0].id, 0u);
    EXPECT_EQ(p.messages[1].id, 1u);
    EXPECT_EQ(p.messages[2].id, 2u);  // C was the third reliable message
    int32_t count = 0;
    EXPECT_EQ(sender.GetQueuedBytes(&count), 1 + 1 + 1 + 2 + 2);  // unreliable ones had their chance
    EXPECT_EQ(count, 5);
}

TEST_F(PacketLayout, AtMost255MessagesAPacketAndResendOnlyAfterTheInterval)
{
    for (int i = 0; i < 300; ++i) sender.QueueOutgoing(ChannelUnreliable, "x", 1, 0);
    EXPECT_EQ(Decode(Build(sender)).messages.size(), 255u);
    EXPECT_EQ(Decode(Build(sender)).messages.size(), 45u) << "the rest wait for the next packet";
    EXPECT_EQ(Build(sender).size(), 0u) << "and are sent once";

    for (int i = 0; i < 300; ++i) sender.QueueOutgoing(ChannelReliable, "xy", 2, 0);
    EXPECT_EQ(Decode(Build(sender)).messages.size(), 122u) << "(986 - 4) / 8 fit";
    EXPECT_EQ(Decode(Build(sender)).messages.size(), 122u);
    EXPECT_EQ(Decode(Build(sender)).messages.size(), 56u);
    EXPECT_EQ(Build(sender).size(), 0u) << "nothing is due before the resend interval";
    clock.Advance(1000);
    EXPECT_EQ(Build(sender).size(), 0u);
    clock.Advance(1);
    EXPECT_EQ(Decode(Build(sender)).messages.size(), 122u);
}

TEST_F(PacketLayout, UnreliableMessagesWithoutRoomWaitInTheirOrder)
{
    // Five full player lists, as a room of 250 sends them at once: one fits a packet.
    for (int i = 0; i < 5; ++i) sender.QueueOutgoing(ChannelUnreliable, std::string(768, char('a' + i)).data(), 768, 0);
    for (int i = 0; i < 5; ++i) {
        const Packet p = Decode(Build(sender));
        ASSERT_EQ(p.messages.size(), 1u) << i;
        EXPECT_EQ(p.messages[0].bytes, Text(std::string(768, char('a' + i))));
        EXPECT_EQ(sender.HasMoreToSend(), i < 4) << "another packet is due at once";
    }
    EXPECT_EQ(sender.GetQueuedBytes(), 0);

    // What the bound lets wait; past it a new unreliable message is dropped.
    const std::string big(980, 'b');
    for (int i = 0; i < 400; ++i) sender.QueueOutgoing(ChannelUnreliable, big.data(), 980, 0);
    EXPECT_LE(size_t(sender.GetQueuedBytes()), Connection::kMaxWaitingUnreliableBytes);
    EXPECT_GT(size_t(sender.GetQueuedBytes()), Connection::kMaxWaitingUnreliableBytes - 980);
}

TEST(PacketBudget, UnreliableMessagesWaitForTheBudgetRatherThanBeingDropped)
{
    ManualClock clock{7000000};
    Connection sender;
    sender.state = ConnConnected;
    sender.StartTraffic();  // the default rate, 7500 bytes a second
    for (int i = 0; i < 3; ++i) sender.QueueOutgoing(ChannelUnreliable, std::string(700, char('x' + i)).data(), 700, 0);
    std::vector<char> arrived;
    for (int build = 0; build < 200 && arrived.size() < 3; ++build) {
        clock.Advance(16);
        const Packet p = Decode(Build(sender));
        for (const WireMessage& m : p.messages) arrived.push_back(char(m.bytes[0]));
        EXPECT_FALSE(sender.HasMoreToSend()) << "the budget, not the room, holds them back";
    }
    EXPECT_EQ(arrived, (std::vector<char>{'x', 'y', 'z'}));
}

// An unreliable message waits for room in its place in line until it is
// sent, or until a newer whole state of its subject takes that place: over
// its budget a link sends the newest state, never a backlog of old ones, and
// nothing lands after the state that superseded it. Messages that are no
// whole state (chat lines, another subject's state of the same kind, one too
// short for the mask) all go out, in their order.
TEST(PacketBudget, ANewerStateOfItsSubjectTakesTheWaitingOnesPlace)
{
    ManualClock clock{7000000};
    Connection sender;
    sender.state = ConnConnected;
    sender.StartTraffic();
    clock.Advance(16);
    sender.QueueOutgoing(ChannelOrdered, std::string(900, 'o').data(), 900, 0);
    ASSERT_EQ(Decode(Build(sender)).messages.size(), 1u);  // and the budget is spent
    clock.Advance(16);
    // The type word, a game byte, an order byte, and the colour in the top
    // bit of the next.
    const Subject paddles{{'P', 'A', 'D', 'L', 0xFF, 0x00, 0x80}};
    auto paddle = [](char game, char order, uint8_t colourByte) {
        return std::string{'P', 'A', 'D', 'L', game, order, char(colourByte), 'x'};
    };
    auto queue = [&](const std::string& m, const Subject* subject) {
        sender.QueueOutgoing(ChannelUnreliable, m.data(), int32_t(m.size()), 0, subject);
    };
    queue("CHAT hello", nullptr);
    queue("CHAT hello", nullptr);  // said twice: both stand
    queue("CHAT world", nullptr);
    queue(paddle('1', 'a', 0x00), &paddles);
    queue(paddle('1', 'a', 0x80), &paddles);  // the other colour
    queue(paddle('2', 'a', 0x00), &paddles);  // another game
    queue(paddle('1', 'b', 0x00), &paddles);  // the first one's newer state
    queue("PADL1", &paddles);                 // too short to name a subject
    EXPECT_EQ(Build(sender).size(), 0u);
    queue("CHAT again", nullptr);
    queue(paddle('1', 'c', 0x05), &paddles);  // bits outside the mask differ: still its subject
    int32_t count = 0;
    sender.GetQueuedBytes(&count);
    EXPECT_EQ(count, 1 + 4 + 4) << "the first paddle's two older states gave way to its newest";
    std::vector<std::string> arrived;
    for (int build = 0; build < 100 && arrived.size() < 8; ++build) {
        clock.Advance(16);
        for (const WireMessage& m : Decode(Build(sender)).messages)
            if (m.kind == 1)
                arrived.emplace_back(m.bytes.begin(), m.bytes.end());
    }
    EXPECT_EQ(arrived, (std::vector<std::string>{paddle('1', 'c', 0x05), paddle('1', 'a', 0x80), paddle('2', 'a', 0x00),
                                                 "CHAT hello", "CHAT hello", "CHAT world", "PADL1", "CHAT again"}))
        << "the whole states first, the newest in the oldest one's place, then the rest in their order";
    EXPECT_EQ(sender.GetQueuedBytes(), 900) << "only the ordered one waits, for its acknowledgement";
}

// Whole states go ahead of the rest, smallest first, and each only where it
// fits within the budget: a small state never waits behind a large one,
// and a large one waits for the budget rather than carrying a packet past
// it and holding back every state behind it. A message that is no whole
// state may, as the channel has it, carry the packet past the budget.
TEST(PacketBudget, WholeStatesGoSmallestFirstAndNeverOverdrawTheBudget)
{
    const Subject states{{'S', 'T', 'A', 'T', 0xFF}};
    using Builds = std::vector<std::vector<std::string>>;
    struct Case {
        const Subject* large;  // whether the large message is a whole state
        Builds builds;         // what each build carries (the first five bytes of each message)
    };
    // 7,500 bytes a second from the start: 120 bytes a build of 16 ms.
    const Case cases[] = {
        // The small state and the chat line spend 78 of the first 120; the
        // large state needs 306, which the fourth build has.
        {&states, {{"STATs", "CHATc"}, {}, {}, {"STATb"}, {}}},
        // The large plain message goes first in line, past the budget, and
        // the chat line behind it waits until the budget is repaid.
        {nullptr, {{"STATs", "PLANb"}, {}, {"CHATc"}, {}, {}}},
    };
    for (const Case& c : cases) {
        ManualClock clock{7000000};
        Connection sender;
        sender.state = ConnConnected;
        sender.StartTraffic();
        const std::string large = (c.large ? "STATb" : "PLANb") + std::string(295, 'x');
        const std::string chat = "CHATc" + std::string(45, 'x');
        const std::string small = "STATs" + std::string(15, 'x');
        sender.QueueOutgoing(ChannelUnreliable, large.data(), int32_t(large.size()), 0, c.large);
        sender.QueueOutgoing(ChannelUnreliable, chat.data(), int32_t(chat.size()), 0);
        sender.QueueOutgoing(ChannelUnreliable, small.data(), int32_t(small.size()), 0, &states);
        Builds builds;
        for (size_t build = 0; build < c.builds.size(); ++build) {
            clock.Advance(16);
            builds.emplace_back();
            for (const WireMessage& m : Decode(Build(sender)).messages)
                builds.back().emplace_back(m.bytes.begin(), m.bytes.begin() + 5);
        }
        EXPECT_EQ(builds, c.builds) << (c.large ? "a large whole state" : "a large plain message");
    }
}

// Plain unreliable messages (chat lines) of one priority arrive in the order
// sent, however their sizes fall against the rest of a packet: a shorter
// line never overtakes one that waits for room. Whole states still go
// ahead of them, and higher priorities before lower ones.
TEST_F(PacketLayout, PlainUnreliableMessagesOfOnePriorityArriveInTheOrderSent)
{
    const Subject states{{'S', 'T', 'A', 'T', 0xFF}};
    struct Queued {
        int32_t channel;
        int32_t length;
        int32_t priority;
        char tag;  // the first byte; 'S' marks a whole state
    };
    struct Case {
        const char* what;
        std::vector<Queued> queued;
        std::string arrived;  // the unreliable tags, in the order delivered
    };
    const Case cases[] = {
        {"three chat lines", {{0, 699, 0, '1'}, {0, 399, 0, '2'}, {0, 51, 0, '3'}}, "123"},
        {"one that fits behind two that do not", {{0, 699, 0, '1'}, {0, 399, 0, '2'}, {0, 399, 0, '3'}, {0, 20, 0, '4'}},
         "1234"},
        {"an ordered message ahead of them", {{2, 600, 0, 'o'}, {0, 399, 0, '1'}, {0, 51, 0, '2'}}, "12"},
        {"a higher priority first", {{0, 399, 3, '1'}, {0, 51, 3, '2'}, {0, 699, 7, '0'}}, "012"},
        {"a lower priority waits behind the line that waits",
         {{0, 699, 5, '1'}, {0, 399, 5, '2'}, {0, 51, 1, '3'}}, "123"},
        {"a whole state goes ahead", {{0, 699, 0, '1'}, {0, 399, 0, '2'}, {0, 200, 0, 'S'}, {0, 51, 0, '3'}},
         "S123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Connection* connection : {&sender, &receiver}) {
            connection->Reset();
            connection->state = ConnConnected;
            connection->rate = 100000000;
            connection->StartTraffic();
        }
        for (const Queued& q : c.queued) {
            std::string bytes(size_t(q.length), 'x');
            bytes[0] = q.tag;
            if (q.tag == 'S') bytes.replace(0, 4, "STAT");
            sender.QueueOutgoing(q.channel, bytes.data(), q.length, q.priority, q.tag == 'S' ? &states : nullptr);
        }
        std::string arrived;
        for (int build = 0; build < 10; ++build) {
            clock.Advance(16);
            for (const QueuedMessage& m : Carry())
                if (m.Length() > 0 && m.data[0] != 'o') arrived.push_back(char(m.data[0]));
        }
        EXPECT_EQ(arrived, c.arrived);
    }
}

TEST_F(PacketLayout, AcknowledgementsBeyondOnePacketWaitForTheNext)
{
    for (int i = 0; i < 300; ++i) sender.QueueOutgoing(ChannelReliable, "z", 1, 0);
    EXPECT_EQ(Carry().size(), 140u);
    EXPECT_EQ(Carry().size(), 140u);
    EXPECT_EQ(Carry().size(), 20u);
    const Packet acks = Decode(Build(receiver));
    EXPECT_EQ(acks.reliableAcks.size(), 245u) << "(986 - 4) / 4 ids fit";
    EXPECT_EQ(acks.reliableAcks.front(), 0u) << "newest first; reliable ids left newest first";
    const Packet rest = Decode(Build(receiver));
    EXPECT_EQ(rest.reliableAcks.size(), 55u);
}

TEST_F(PacketLayout, AcknowledgedMessagesLeaveTheQueue)
{
    sender.QueueOutgoing(ChannelReliable, "r", 1, 0);
    sender.QueueOutgoing(ChannelOrdered, "o", 1, 0);
    Carry();
    const std::vector<uint8_t> acks = Build(receiver);
    const Packet p = Decode(acks);
    EXPECT_EQ(p.reliableAcks, std::vector<uint32_t>{0});
    EXPECT_EQ(p.orderedAcks, std::vector<uint32_t>{0});
    sender.ProcessDataPacket(acks.data(), int32_t(acks.size()));
    EXPECT_EQ(sender.GetQueuedBytes(), 0);
    clock.Advance(5000);
    EXPECT_EQ(Build(sender).size(), 0u);
}

TEST_F(PacketLayout, OrderedMessagesAreHeldUntilTheGapFills)
{
    for (const char* text : {"zero", "one", "two"}) sender.QueueOutgoing(ChannelOrdered, text, 4, 0);
    std::vector<uint8_t> body = Build(sender);
    // Drop "zero" by hand: deliver a packet holding only ids 1 and 2.
    Packet p = Decode(body);
    ASSERT_EQ(p.messages.size(), 3u);
    receiver.QueueIncoming(ChannelOrdered, p.messages[1].bytes.data(), 3, 1);
    receiver.QueueIncoming(ChannelOrdered, p.messages[2].bytes.data(), 3, 2);
    EXPECT_TRUE(receiver.TakeDeliveries().empty());
    EXPECT_EQ(Decode(Build(receiver)).orderedAcks, (std::vector<uint32_t>{2, 1})) << "held copies are acknowledged";
    receiver.QueueIncoming(ChannelOrdered, p.messages[0].bytes.data(), 4, 0);
    const std::vector<QueuedMessage> due = receiver.TakeDeliveries();
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0].id, 0u);
    EXPECT_EQ(due[1].id, 1u);
    EXPECT_EQ(due[2].id, 2u);
    // A late copy of a delivered id is acknowledged again and dropped.
    receiver.QueueIncoming(ChannelOrdered, p.messages[1].bytes.data(), 3, 1);
    EXPECT_TRUE(receiver.TakeDeliveries().empty());
    EXPECT_EQ(Decode(Build(receiver)).orderedAcks, (std::vector<uint32_t>{1, 0}));
}

TEST_F(PacketLayout, ReliableCopiesAreDeliveredOnceHoweverLate)
{
    // Ids far apart: the old two-block window forgot everything 256 ids back.
    const uint8_t byte = 7;
    receiver.QueueIncoming(ChannelReliable, &byte, 1, 1);  // id 0 never arrives until the end
    for (uint32_t id = 2; id < 3000; ++id) receiver.QueueIncoming(ChannelReliable, &byte, 1, id);
    EXPECT_EQ(receiver.TakeDeliveries().size(), 2999u);
    for (uint32_t id : {1u, 2u, 500u, 2999u}) receiver.QueueIncoming(ChannelReliable, &byte, 1, id);
    EXPECT_TRUE(receiver.TakeDeliveries().empty());
    EXPECT_FALSE(receiver.HasReceivedId(0));
    receiver.QueueIncoming(ChannelReliable, &byte, 1, 0);
    EXPECT_EQ(receiver.TakeDeliveries().size(), 1u) << "a message never delivered still is, however old its id";
    receiver.QueueIncoming(ChannelReliable, &byte, 1, 0);
    EXPECT_TRUE(receiver.TakeDeliveries().empty());
}

TEST(ReceivedIdWindow, IdsBeyondTheWindowWaitAndTheWindowWorksAcrossTheWrap)
{
    ReceivedIds ids;
    EXPECT_EQ(ids.Mark(ReceivedIds::kWindow), ReceivedIds::Verdict::BeyondWindow);
    EXPECT_FALSE(ids.Has(ReceivedIds::kWindow));
    EXPECT_EQ(ids.Mark(ReceivedIds::kWindow - 1), ReceivedIds::Verdict::New);

    ReceivedIds wrap;
    // Walk the base up to just below the wrap.
    for (uint32_t id = 0; id < 10; ++id) wrap.Mark(id);
    EXPECT_EQ(wrap.Base(), 10u);
    EXPECT_EQ(wrap.Mark(5), ReceivedIds::Verdict::Duplicate);
    EXPECT_EQ(wrap.Mark(0xFFFFFFF0u), ReceivedIds::Verdict::Duplicate) << "far below the base counts as old";
}

TEST_F(PacketLayout, BudgetCountsFromTheConnectionStart)
{
    // A record that sat idle for hours before its connection began gets no
    // credit for the idle time.
    Connection late;
    late.state = ConnConnected;
    late.StartTraffic();
    for (int i = 0; i < 200; ++i) late.QueueOutgoing(ChannelReliable, std::string(200, 'x').data(), 200, 0);
    int64_t total = 0;
    for (int build = 0; build < 32; ++build) {
        clock.Advance(17);
        std::vector<uint8_t> body(kPacketBodyBytes);
        total += late.BuildDataPacket(body.data(), kPacketBodyBytes, 100000);
    }
    // 7500 bytes a second over 32 × 17 ms is 4080 bytes; one item may carry
    // a packet past the budget.
    EXPECT_GT(total, 3000);
    EXPECT_LE(total, 4080 + 206 + 4);
}

TEST(PacketBudget, PacketsBuiltWithinOneMillisecondAreMeasuredByTheMicrosecond)
{
    // Flushes or a tight pump build many packets within one millisecond: at
    // a high rate the budget lets them all go, rather than none past the
    // ring's 32 builds.
    UseSystemNetworkClock();
    Connection fast;
    fast.state = ConnConnected;
    fast.rate = 1u << 30;
    const std::vector<uint8_t> message(900, 'm');
    for (int i = 0; i < 3 * Connection::kRingSlots; ++i) fast.QueueOutgoing(ChannelReliable, message.data(), 900, 0);
    // Start just after a millisecond turns, so that the builds share it.
    const uint32_t first = SystemMilliseconds();
    for (int i = 0; i < 100000 && SystemMilliseconds() == first; ++i) {}
    UpdateNetworkClock();
    fast.StartTraffic();
    // A few microseconds earn the first packet.
    const uint64_t start = NetworkMicros();
    for (int i = 0; i < 100000 && NetworkMicros() - start < 5; ++i) UpdateNetworkClock();
    int32_t built = 0;
    std::vector<uint8_t> body(kPacketBodyBytes);
    for (int i = 0; i < 3 * Connection::kRingSlots; ++i) {
        // Two microseconds earn a packet and more at this rate; an optimised
        // build makes packets faster than that, so each waits them out.
        const uint64_t last = NetworkMicros();
        for (int k = 0; k < 100000 && NetworkMicros() - last < 2; ++k) UpdateNetworkClock();
        built += fast.BuildDataPacket(body.data(), kPacketBodyBytes, 1000) > 0;
    }
    EXPECT_EQ(built, 3 * Connection::kRingSlots);
}

TEST_F(PacketLayout, MalformedBodiesAreReadOnlyAsFarAsTheyGo)
{
    sender.QueueOutgoing(ChannelReliable, "keep", 4, 0);
    Build(sender);
    const std::vector<std::vector<uint8_t>> bodies = {
        {},
        {9},
        {255, 255, 255},
        {255, 255, 255, 0},                       // counts claim far more than there is
        {2, 0, 0, 0, 0, 0, 0},                    // half an id
        {0, 0, 1, 0, 0x80},                       // half a message word
        {0, 0, 1, 0, 0x80, 1, 0, 0},              // reliable word, id cut short
        {0, 0, 1, 0, 0x40, 5, 'a', 'b'},          // unreliable message running past the end
        {0, 0, 3, 0, 0x00, 1, 'q', 0x40, 1, 'k'}, // kind 00 is skipped with its bytes
    };
    for (const auto& body : bodies) receiver.ProcessDataPacket(body.data(), int32_t(body.size()));
    const std::vector<QueuedMessage> due = receiver.TakeDeliveries();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].data, Text("k"));
    // An acknowledgement list cut short still acknowledges what it holds.
    const std::vector<uint8_t> ack = {5, 0, 0, 0, 0, 0, 0, 0};
    sender.ProcessDataPacket(ack.data(), int32_t(ack.size()));
    EXPECT_EQ(sender.GetQueuedBytes(), 0);
}

TEST_F(PacketLayout, HeldOrderedMessagesAreCapped)
{
    const uint8_t byte = 1;
    for (uint32_t id = 1; id <= Connection::kMaxHeldMessages; ++id) receiver.QueueIncoming(ChannelOrdered, &byte, 1, id);
    EXPECT_FALSE(receiver.HeldOverflow());
    receiver.QueueIncoming(ChannelOrdered, &byte, 1, 1);  // a copy of a held one is no growth
    EXPECT_FALSE(receiver.HeldOverflow());
    receiver.QueueIncoming(ChannelOrdered, &byte, 1, Connection::kMaxHeldMessages + 1);
    EXPECT_TRUE(receiver.HeldOverflow());

    Connection bytes;
    const std::vector<uint8_t> big(900, 0);
    for (uint32_t id = 1; !bytes.HeldOverflow() && id < 2000; ++id)
        bytes.QueueIncoming(ChannelOrdered, big.data(), 900, id);
    EXPECT_TRUE(bytes.HeldOverflow()) << "a megabyte of held messages is the limit";
}

TEST_F(PacketLayout, RingsMeasureTheRates)
{
    Connection fresh;
    fresh.StartTraffic();
    EXPECT_EQ(fresh.GetRateOut(), 0.0f) << "no time has passed";
    sender.QueueOutgoing(ChannelUnreliable, std::string(496, 'r').data(), 496, 0);
    Build(sender);  // 4 + 2 + 496 = 502 bytes
    clock.Advance(1000);
    // 502 bytes over the two seconds since the connection started.
    EXPECT_FLOAT_EQ(sender.GetRateOut(), 251.0f);
}

}  // namespace

// A share of the pump smaller than the connection's own budget holds back
// what it cannot take, unreliable messages too, for the next pump in their
// order; past the connection's own budget unreliable ones are dropped.
TEST_F(PacketLayout, WhatAPumpsShareHoldsBackWaitsInOrderAndOnlyTheOwnBudgetDrops)
{
    for (const char* text : {"u1", "u2", "u3"}) sender.QueueOutgoing(ChannelUnreliable, text, 2, 0);
    for (const char* text : {"o1", "o2"}) sender.QueueOutgoing(ChannelOrdered, text, 2, 0);
    const std::vector<uint8_t> body = Build(sender);
    receiver.ProcessDataPacket(body.data(), int32_t(body.size()));
    auto texts = [](const Inbox& due) {
        std::vector<std::string> out;
        for (const Inbox::Entry& e : due.entries) out.emplace_back(due.Data(e), due.Data(e) + e.length);
        return out;
    };
    Inbox due;
    receiver.TakeDeliveries(due, 4, 1 << 10, 2);
    EXPECT_EQ(texts(due), (std::vector<std::string>{"u1", "u2"}));
    receiver.TakeDeliveries(due, 4, 1 << 10, 4);
    EXPECT_EQ(texts(due), (std::vector<std::string>{"u3", "o1", "o2"})) << "the held back first";
    EXPECT_EQ(receiver.DroppedIncoming(), 0u);

    for (const char* text : {"u4", "u5", "u6"}) sender.QueueOutgoing(ChannelUnreliable, text, 2, 0);
    const std::vector<uint8_t> more = Build(sender);
    receiver.ProcessDataPacket(more.data(), int32_t(more.size()));
    receiver.TakeDeliveries(due, 2, 1 << 10, 1);
    EXPECT_EQ(texts(due), (std::vector<std::string>{"u4"}));
    EXPECT_EQ(receiver.DroppedIncoming(), 1u) << "u6 was past the budget of two";
    receiver.TakeDeliveries(due, 2, 1 << 10, 2);
    EXPECT_EQ(texts(due), (std::vector<std::string>{"u5"}));
}
