/*
 * Drives packet processors through handshakes, data, floods, time-outs and disconnects, and checks
 * both what listeners hear and, where a raw socket plays the peer, the exact bytes on the wire.
 * Protocol time comes from a manual clock that moves only when a test advances it, while datagrams
 * on real loopback sockets need real time to arrive, so the helpers poll with short sleeps. Tests
 * of crowds replace the socket with a link on the in-process network. In each arrangement a
 * processor does its work when it is pumped with a listener, so a test sends, advances the clock
 * if a budget or interval is due, pumps, and then reads the listener or the peer.
 */
#include "net/ZQ2PacketProcessor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQLog.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "net/ZQ2Wire.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/TestHomeFolders.h"

using namespace ZQ2;

// These tests read the traces: they print only with KOLVANE_TRACE set,
// which is set before any thread runs.
[[maybe_unused]] const bool kTracesOn = setenv("KOLVANE_TRACE", "1", 1) == 0;

namespace {

using Bytes = std::vector<uint8_t>;
// The reply to a challenge is the challenge XORed with this mask: 0x12345678 is answered with
// 0xCA975679. The raw-socket tests apply it by hand, so the processor under test must be given the
// same value before the handshake starts.
constexpr uint32_t kMask = 0xD8A30001;

// Joins the parts in the order given, which lets a test spell out a datagram field by field: tag,
// value, payload.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Reads at a byte offset without a bounds check, so the caller must know that b holds the whole
// word from there on.
uint32_t Word(const Bytes& b, size_t at) { return Get32(b.data() + at); }

// Loopback delivery is quick but not synchronous: pumps (without moving the
// clock) until the condition holds, for at most a second.
bool PumpUntil(const std::function<bool()>& done, const std::vector<std::pair<PacketProcessor*, RecordingListener*>>& pumps)
{
    // The condition is tested after the pumps of a pass, so at least one pump happens even if it
    // already held. With no pumps and a condition that is never true, the call is a plain wait of
    // about a second, which some tests use to let datagrams reach a socket before pumping it.
    for (int i = 0; i < 1000; ++i) {
        for (auto& [processor, listener] : pumps) processor->Update(listener);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Everything the raw socket receives within a short wait.
std::vector<Bytes> Collect(const TestUdpSocket& socket, size_t atLeast = 1)
{
    // Polls for up to 200 passes of 1 ms and stops early once atLeast datagrams are in. With
    // atLeast 0 the loop is skipped, and only what has already arrived is returned.
    std::vector<Bytes> all;
    for (int i = 0; i < 200 && all.size() < atLeast; ++i) {
        for (Bytes& b : socket.ReceiveAll()) all.push_back(std::move(b));
        if (all.size() < atLeast) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more read after the count is reached, so that a surplus datagram already there shows up
    // in the size and fails a test that expects an exact number.
    for (Bytes& b : socket.ReceiveAll()) all.push_back(std::move(b));
    return all;
}

// A server processor with a raw socket as its client, so that tests can send malformed or forged
// bytes and compare the answers byte by byte. The clock is declared first and is therefore built
// before the server and destroyed after it.
struct ServerFixture : ::testing::Test {
    ManualClock clock;
    PacketProcessor server;
    RecordingListener heard;
    TestUdpSocket peer;
    sockaddr_in serverAddress{};

    void SetUp() override {
        ASSERT_TRUE(StartOnLoopback(server, 4));
        ASSERT_TRUE(peer.IsOpen());
        server.SetHandshakeMask(kMask);
        server.acceptsConnections = true;
        // The port is known only once the processor has started, so the address is formed here and
        // not where the member is declared.
        serverAddress = LoopbackAddress(server.GetBoundPort());
    }
    void Pump() { server.Update(&heard); }
    // Sends a request and returns the challenge it draws.
    uint32_t Challenge() {
        peer.SendTo(serverAddress, Be32(TagConnectRequest));
        std::vector<Bytes> got;
        // The condition itself drains the socket into got, so nothing received between pumps is
        // lost. A request repeated from this address within the resend interval draws no
        // challenge, and the wait then runs out.
        PumpUntil([&] { for (Bytes& b : peer.ReceiveAll()) got.push_back(b); return !got.empty(); }, {{&server, &heard}});
        EXPECT_EQ(got.size(), 1u);
        // A missing challenge has already failed the expectation above; returning 0 only keeps
        // Word from reading an empty vector.
        if (got.empty()) return 0;
        EXPECT_EQ(got[0].size(), 8u);
        EXPECT_EQ(Word(got[0], 0), uint32_t(TagChallenge));
        return Word(got[0], 4);
    }
    // Sends the value exactly as given. The caller applies the mask, which is what allows a test
    // to send a wrong reply.
    void Reply(uint32_t value) { peer.SendTo(serverAddress, Cat({Be32(TagChallengeReply), Be32(value)})); }
    // Runs the whole handshake from the peer's socket. It waits for heard.connected to be
    // non-empty, so it proves a new connection only if that list was empty before the call.
    bool Connect() {
        Reply(Challenge() ^ kMask);
        return PumpUntil([&] { return !heard.connected.empty(); }, {{&server, &heard}});
    }
};

TEST_F(ServerFixture, HandshakeHoldsNoRecordUntilTheReplyAndThenSendsData)
{
    const uint32_t challenge = Challenge();
    EXPECT_EQ(server.GetState(0), ConnFree) << "a request costs no record";

    // The clock has not moved since the first request, so this one falls within the resend
    // interval and must go unanswered.
    peer.SendTo(serverAddress, Be32(TagConnectRequest));
    Pump();
    EXPECT_TRUE(Collect(peer, 0).empty()) << "one challenge per resend interval per address";
    // Just past the interval, so the address is answered again, yet still within the window in
    // which its challenge stays the same.
    clock.Advance(1001);
    EXPECT_EQ(Challenge(), challenge) << "the same address in the same window draws the same challenge";

    Reply(challenge ^ kMask);
    ASSERT_TRUE(PumpUntil([&] { return !heard.connected.empty(); }, {{&server, &heard}}));
    EXPECT_EQ(heard.connected, std::vector<int32_t>{0});
    EXPECT_EQ(server.GetState(0), ConnConnected);
    EXPECT_EQ(server.GetPort(0), peer.Address().sin_port);
    EXPECT_EQ(server.GetAddressText(0), "127.0.0.1");

    ASSERT_TRUE(server.Send(0, ChannelReliable, "hi", 2, 0));
    clock.Advance(20);  // the budget starts with the connection
    Pump();
    const std::vector<Bytes> data = Collect(peer);
    ASSERT_EQ(data.size(), 1u);
    // Four tag bytes, two zero counts of acknowledgements, one message, a zero byte; then the word
    // 0x8002, whose top two bits (2) mean reliable and whose low 14 bits are the length 2; then
    // message id 0 and the text. That is 8 + 2 + 4 + 2 = 16 bytes.
    EXPECT_EQ(data[0], (Bytes{0xAF, 0xAF, 0xAF, 0xAF, 0, 0, 1, 0, 0x80, 2, 0, 0, 0, 0, 'h', 'i'}));

    // The client keeps replying until that data arrives: no second connection.
    Reply(challenge ^ kMask);
    // The address already has a record, so a correct reply that comes late must leave that record
    // alone and not report a connection again.
    Pump();
    EXPECT_EQ(heard.connected.size(), 1u);
}

TEST_F(ServerFixture, WrongOrShortRepliesAreOnlyTraced)
{
    const uint32_t challenge = Challenge();
    testing::internal::CaptureStdout();
    // The bare challenge differs from the expected reply by the mask, so this is a well-formed
    // reply with a wrong value. The next datagram has the right tag but one byte too few for a
    // value.
    Reply(challenge);  // not unmasked
    peer.SendTo(serverAddress, Cat({Be32(TagChallengeReply), Bytes{1, 2, 3}}));
    // Nothing is pumped here: it only gives both datagrams time to arrive. Their refusal sends
    // nothing and calls no listener, so there is no event to wait for.
    PumpUntil([] { return false; }, {});
    for (int i = 0; i < 20; ++i) Pump();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unsuccessful challenge reply!\n"), std::string::npos);
    EXPECT_EQ(server.GetState(0), ConnFree);
    EXPECT_TRUE(heard.connected.empty());
    EXPECT_TRUE(heard.disconnected.empty());
    EXPECT_TRUE(Collect(peer, 0).empty()) << "no disconnect datagrams to an unproven address";
}

size_t Count(const std::string& text, const std::string& line)
{
    size_t n = 0;
    // The search resumes one character after each match, so repeated lines are each counted,
    // wherever they stand in the text.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST_F(ServerFixture, TracesSetOffByDatagramsAreRateLimited)
{
    // A hundred thousand wrong replies and as many oversized datagrams give
    // a few lines a second, then a count of what was held back.
    const Bytes wrong = Cat({Be32(TagChallengeReply), Be32(12345)});
    const sockaddr_in from = peer.Address();
    testing::internal::CaptureStdout();
    // Handed straight to the processor and not sent through the socket, so that exactly 100000 are
    // counted: a full receive buffer would drop some and spoil the number held back.
    for (int i = 0; i < 100000; ++i) server.HandleDatagram(from, wrong.data(), int32_t(wrong.size()), &heard);
    for (int i = 0; i < 50; ++i) peer.SendTo(serverAddress, Bytes(kDatagramBytes + 10, 0xAF));
    PumpUntil([] { return false; }, {});
    Pump();
    // A full second later the limiter lets lines through again. The next wrong reply is what
    // brings out both the held-back count and one more line, hence kLinesPerSecond + 1 below.
    clock.Advance(1000);
    server.HandleDatagram(from, wrong.data(), int32_t(wrong.size()), &heard);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "Unsuccessful challenge reply!\n"), ZQTraceLimiter::kLinesPerSecond + 1);
    // 99990 is 100000 less the ten lines printed, so this literal holds for a kLinesPerSecond of
    // 10 and has to change along with that constant.
    EXPECT_NE(out.find("(99990 similar lines held back)\n"), std::string::npos);
    // The oversized datagrams get the full allowance although the wrong replies had used up
    // theirs: the two kinds of trace are limited separately.
    EXPECT_EQ(Count(out, "Message Overflow\n"), ZQTraceLimiter::kLinesPerSecond);
    EXPECT_EQ(server.GetState(0), ConnFree);
}

TEST_F(ServerFixture, RequestsAreIgnoredWhenNotAcceptingOrFull)
{
    server.acceptsConnections = false;
    peer.SendTo(serverAddress, Be32(TagConnectRequest));
    // An ignored request leaves no event to wait for, so the test pumps a fixed number of times
    // and then checks that no answer came.
    for (int i = 0; i < 20; ++i) Pump();
    EXPECT_TRUE(Collect(peer, 0).empty());
}

TEST_F(ServerFixture, DataFromAnAddressWithoutARecordIsIgnored)
{
    // A valid data packet with one unreliable message: the word 0x4001 gives kind 1 and length 1.
    // The same bytes are sent before and after the handshake, so the first refusal can only be due
    // to the address having no record.
    const Bytes forged = {0xAF, 0xAF, 0xAF, 0xAF, 0, 0, 1, 0, 0x40, 1, 'x'};
    peer.SendTo(serverAddress, forged);
    for (int i = 0; i < 20; ++i) Pump();
    EXPECT_TRUE(heard.messages.empty());
    ASSERT_TRUE(Connect());
    peer.SendTo(serverAddress, forged);
    ASSERT_TRUE(PumpUntil([&] { return !heard.messages.empty(); }, {{&server, &heard}}));
    EXPECT_EQ(heard.messages[0].bytes, Bytes{'x'});
}

TEST_F(ServerFixture, FlushSendsAtOnceOnlyToAConnectedRecord)
{
    EXPECT_EQ(server.Flush(0), 0);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(server.Send(0, ChannelOrdered, "now", 3, 0));
    // Queued bytes count the payload alone: 3 for "now", without its header.
    EXPECT_EQ(server.GetQueuedBytes(0), 3);
    clock.Advance(20);
    // Flush returns 13: 4 bytes of counts, 6 of message header and 3 of payload. The four tag
    // bytes are not included, which is why the datagram below is 17 bytes long.
    EXPECT_EQ(server.Flush(0), 4 + 6 + 3);
    const std::vector<Bytes> got = Collect(peer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 4u + 13u);
    EXPECT_EQ(server.Flush(0), 0) << "nothing due until the resend interval";
    // The server was started with four records, so index 9 is out of range and gives 0, as a free
    // record does.
    EXPECT_EQ(server.Flush(9), 0);
}

TEST_F(ServerFixture, AQueueLongerThanAPacketLeavesInOnePumpOnlyAsTheBudgetAllows)
{
    ASSERT_TRUE(Connect());
    const Bytes message(64, 'm');  // 70 bytes a message on the wire: 14 a packet
    // Each message takes 2 bytes of kind and length, 4 of id and 64 of payload, so 14 of them fill
    // 980 bytes of a packet.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(server.Send(0, ChannelReliable, message.data(), 64, 0));
    clock.Advance(20);
    Pump();
    EXPECT_EQ(Collect(peer).size(), 1u) << "at 7500 bytes a second, 20 ms allow one packet (of three messages)";

    // At this rate one millisecond earns over a million bytes, far more than the 6790 that the
    // remaining 97 messages need. From here on packet size is the only limit: six packets of 14
    // make 84, and a seventh carries the last 13.
    ASSERT_TRUE(server.SetRate(0, 1u << 30));
    clock.Advance(1);
    Pump();
    std::vector<Bytes> got = Collect(peer, 7);
    ASSERT_EQ(got.size(), 7u) << "the other 97 messages at once";
    size_t messages = 0;
    for (const Bytes& datagram : got) {
        EXPECT_LE(datagram.size(), size_t(kDatagramBytes));
        // Byte 6 of a data packet is its message count, so summing it shows that no message was
        // left out or sent twice.
        messages += datagram[6];
    }
    EXPECT_EQ(messages, 97u);
    Pump();
    EXPECT_TRUE(Collect(peer, 0).empty()) << "nothing is resent before the interval";
}

TEST_F(ServerFixture, APeerHoldingBackOrderedMessagesIsDisconnected)
{
    // The test leaves out id 0 and sends one message more than the receiver may hold. Ordered
    // delivery cannot start without id 0, so everything received must be kept, until the limit is
    // passed and the link is cut.
    ASSERT_TRUE(Connect());
    // Ordered ids from 1 on, with id 0 never sent: all are held.
    uint32_t id = 1;
    while (id <= Connection::kMaxHeldMessages + 1) {
        Bytes packet = {0xAF, 0xAF, 0xAF, 0xAF, 0, 0, 0, 0};
        int count = 0;
        // A one-byte ordered message takes 7 bytes, so 140 of them and the 8-byte header make 988,
        // within the 990 bytes of the largest datagram sent in these tests. The count also fits
        // the single byte it is written to.
        for (; count < 140 && id <= Connection::kMaxHeldMessages + 1; ++count, ++id)
            packet = Cat({packet, Bytes{0xC0, 1}, Be32(id), Bytes{'m'}});
        packet[6] = uint8_t(count);
        peer.SendTo(serverAddress, packet);
        Pump();
    }
    ASSERT_TRUE(PumpUntil([&] { return !heard.disconnected.empty(); }, {{&server, &heard}}));
    // The server itself ended the link, so its listener hears the local reason and not the one for
    // a peer that left.
    EXPECT_EQ(heard.disconnected[0], std::make_pair(0, int32_t(ReasonLocalDisconnect)));
    EXPECT_EQ(server.GetState(0), ConnFree);
}

// Data packets of count one-byte messages of a kind, sequenced ids from first on.
static std::vector<Bytes> MessagePackets(uint8_t kind, uint32_t first, int count, uint8_t byte) {
    // Splits the messages into packets of at most 120: a count of 250 gives packets of 120, 120
    // and 10, and a count of 0 gives none. The ids run on from one packet to the next.
    std::vector<Bytes> packets;
    while (count > 0) {
        Bytes packet = {0xAF, 0xAF, 0xAF, 0xAF, 0, 0, 0, 0};
        int here = 0;
        for (; here < 120 && count > 0; ++here, --count) {
            packet = Cat({packet, Bytes{kind, 1}});
            // Unreliable messages (0x40) have no id on the wire, so for them first is ignored and
            // the header is two bytes instead of six.
            if (kind != 0x40) packet = Cat({packet, Be32(first++)});
            packet.push_back(byte);
        }
        packet[6] = uint8_t(here);
        packets.push_back(packet);
    }
    return packets;
}

// One peer's flood is handed on a pump's budget at a time: its ordered
// messages wait, in order, its unreliable ones past the budget are dropped
// and counted; a peer beside it is heard in full at once.
TEST_F(ServerFixture, AFloodingPeerIsHeardABudgetAPumpAndThePeerBesideItInFull) {
    ASSERT_TRUE(Connect());
    // A second peer needs its own socket and a handshake written out by hand, because the
    // fixture's Challenge and Reply work only for peer.
    TestUdpSocket member(3);
    ASSERT_TRUE(member.IsOpen());
    member.SendTo(serverAddress, Be32(TagConnectRequest));
    std::vector<Bytes> challenge;
    ASSERT_TRUE(PumpUntil([&] { for (Bytes& b : member.ReceiveAll()) challenge.push_back(b); return !challenge.empty(); },
                          {{&server, &heard}}));
    member.SendTo(serverAddress, Cat({Be32(TagChallengeReply), Be32(Word(challenge[0], 4) ^ kMask)}));
    ASSERT_TRUE(PumpUntil([&] { return heard.connected.size() == 2; }, {{&server, &heard}}));
    const int32_t flooder = heard.connected[0], beside = heard.connected[1];

    // Three full budgets and 20 more, so the ordered flood takes four pumps: three that deliver a
    // whole budget and a last one that delivers 20.
    const int kFlood = 3 * Connection::kDeliveriesPerPump + 20;
    for (const Bytes& packet : MessagePackets(0xC0, 0, kFlood, 'f')) peer.SendTo(serverAddress, packet);
    for (const Bytes& packet : MessagePackets(0xC0, 0, 5, 'm')) member.SendTo(serverAddress, packet);
    // Gives the first byte of each message heard from one connection, in the order of arrival, so
    // comparing vectors checks number, content and connection together.
    auto from = [&](int32_t index) {
        std::vector<uint8_t> got;
        for (const HeardMessage& m : heard.messages)
            if (m.index == index) got.push_back(m.bytes[0]);
        return got;
    };
    Pump();
    EXPECT_EQ(from(flooder).size(), size_t(Connection::kDeliveriesPerPump));
    EXPECT_EQ(from(beside), std::vector<uint8_t>(5, 'm'));
    for (int pumps = 0; pumps < 3; ++pumps) Pump();
    EXPECT_EQ(from(flooder), std::vector<uint8_t>(size_t(kFlood), 'f')) << "every ordered one, none lost";
    EXPECT_EQ(server.DroppedIncoming(), 0u);

    // Cleared so that the counts below cover the unreliable flood alone. Those messages do not
    // wait for a later pump: one budget is delivered, and the other two budgets and 20 are counted
    // as dropped.
    heard.messages.clear();
    for (const Bytes& packet : MessagePackets(0x40, 0, kFlood, 'u')) peer.SendTo(serverAddress, packet);
    Pump();
    EXPECT_EQ(from(flooder).size(), size_t(Connection::kDeliveriesPerPump));
    EXPECT_EQ(server.DroppedIncoming(), uint64_t(kFlood - Connection::kDeliveriesPerPump));
    EXPECT_TRUE(server.IsConnected(flooder));
    EXPECT_TRUE(server.IsConnected(beside));
}

// The unreliable messages in data datagrams, in the order they were sent.
static std::vector<std::string> UnreliableTexts(const std::vector<Bytes>& datagrams) {
    // Walks each data packet by the sizes it declares. The messages start after the 8-byte header
    // and 4 bytes for each acknowledgement counted in bytes 4 and 5: a packet with one
    // acknowledgement and no message is 12 bytes long and yields nothing.
    std::vector<std::string> texts;
    for (const Bytes& d : datagrams) {
        if (d.size() < 8 || Word(d, 0) != TagData) continue;
        size_t at = 8 + 4 * (size_t(d[4]) + d[5]);
        for (int i = 0; i < d[6] && at + 2 <= d.size(); ++i) {
            const uint16_t word = Get16(d.data() + at);
            const size_t length = word & 0x3FFF;
            // Kinds 2 and 3 carry a 4-byte id after the word and kind 1 does not. The position
            // must move past messages of the other kinds too, or the next word would be read from
            // the middle of a payload.
            at += (word >> 14) >= 2 ? 6 : 2;
            if ((word >> 14) == 1) texts.emplace_back(d.begin() + long(at), d.begin() + long(at + length));
            at += length;
        }
    }
    return texts;
}

// Only a type marked as a whole state replaces its subject's older message
// still waiting for room, in its place; two messages of any other type both
// go, in their order, after the whole states.
TEST_F(ServerFixture, AWaitingUnreliableMessageGivesWayOnlyToANewerStateOfItsSubject) {
    ASSERT_TRUE(Connect());
    // Marks PADL as a whole state whose subject is the one byte after the type: PADLa1 and PADLa2
    // share the subject a, while PADLb1 has its own. CHAT is left unmarked, so its two identical
    // messages must both survive.
    server.MarkWholeState(Word(Bytes{'P', 'A', 'D', 'L'}, 0), 1);
    clock.Advance(16);
    // At 7500 bytes a second, 16 ms earn 120 bytes, so a 900-byte message overspends by far. The
    // next 16 ms do not make up for it, which keeps the four unreliable messages waiting.
    const Bytes big(900, 'o');
    ASSERT_TRUE(server.Send(0, ChannelOrdered, big.data(), 900, 0));
    Pump();
    ASSERT_EQ(Collect(peer).size(), 1u) << "the ordered one spends the budget";
    clock.Advance(16);
    for (const char* text : {"CHAThi", "CHAThi", "PADLa1", "PADLb1"}) ASSERT_TRUE(server.Send(0, ChannelUnreliable, text, 6, 0));
    Pump();
    EXPECT_TRUE(Collect(peer, 0).empty()) << "held over";
    // Sent while PADLa1 is still waiting, so it takes that message's place ahead of PADLb1. The
    // raised rate then lets the whole queue out in one pump, where its order can be seen.
    ASSERT_TRUE(server.Send(0, ChannelUnreliable, "PADLa2", 6, 0));
    ASSERT_TRUE(server.SetRate(0, 1u << 30));
    clock.Advance(16);
    Pump();
    EXPECT_EQ(UnreliableTexts(Collect(peer)), (std::vector<std::string>{"PADLa2", "PADLb1", "CHAThi", "CHAThi"}))
        << "the whole states ahead of the rest";
}

// A room host and its peers on the in-process network, on the test's clock.
struct FloodedHost : ::testing::Test {
    // Records which pump each message arrived in and the largest number handed on in a single
    // pump. Its OnMessage does not call the base class, so results are found in arrivals and not
    // in messages.
    struct HostEar : RecordingListener {
        PacketProcessor* host = nullptr;
        int frame = 0, thisPump = 0, mostInAPump = 0;
        // Something to send, so that each peer's link is up at once.
        void OnConnected(int32_t index) override {
            // The base class still records the connection. The send matters because a connecting
            // peer's record is completed by the first data from the host; without it, Join would
            // wait in vain.
            RecordingListener::OnConnected(index);
            host->Send(index, ChannelReliable, "hi", 2, 0);
        }
        void OnMessage(int32_t index, const uint8_t* data, int32_t length) override {
            ++thisPump;
            arrivals[index].push_back({std::vector<uint8_t>(data, data + length), frame});
        }
        // Keyed by the host's connection index; each entry is the payload and the frame in which
        // it was heard.
        std::map<int32_t, std::vector<std::pair<std::vector<uint8_t>, int>>> arrivals;
    };

    ManualClock clock;
    // Declared before the host and the peers, so it outlives them: the links they hold come from
    // this network.
    ImpairedNetwork network{4711, {}};
    PacketProcessor host;
    HostEar ear;
    sockaddr_in hostAddress{};
    std::vector<std::unique_ptr<PacketProcessor>> peers;
    RecordingListener peerEar;

    void SetUp() override {
        ASSERT_TRUE(StartOnLoopback(host, 32));
        host.acceptsConnections = true;
        hostAddress = LoopbackAddress(host.GetBoundPort());
        // The link is attached at the address the host is bound to, so the host has to be started
        // first.
        host.SetLink(network.Attach(hostAddress));
        ear.host = &host;
    }
    // A peer at 127.0.0.<lastByte>, connected, its own budget out of the way.
    PacketProcessor* Join(uint8_t lastByte) {
        // Each peer is allocated on its own, so the pointer returned here stays valid when later
        // joins make the vector grow.
        peers.push_back(std::make_unique<PacketProcessor>());
        PacketProcessor& peer = *peers.back();
        EXPECT_TRUE(StartOnLoopback(peer, 1));
        peer.SetLink(network.Attach(LoopbackAddress(40000, lastByte)));
        peer.Connect(hostAddress);
        for (int f = 0; f < 500 && !peer.IsConnected(0); ++f) Frame();
        EXPECT_TRUE(peer.IsConnected(0));
        // Without this the peer's own send budget would throttle its flood, and the test would
        // measure the sender instead of the host's bound.
        peer.SetRate(0, 1u << 30);
        return &peer;
    }
    // Matches the address alone, which is enough because each peer joins with a last byte of its
    // own. Gives -1 if no connected record has that address.
    int32_t HostIndexOf(uint8_t lastByte) {
        for (int32_t i = 0; i < host.GetConnectionCount(); ++i)
            if (host.IsConnected(i) && host.GetAddress(i) == LoopbackAddress(40000, lastByte).sin_addr.s_addr) return i;
        return -1;
    }
    // Peers are pumped before the host, so what they send can be heard in the same frame. The
    // per-pump count is reset just before the host's update, and the frame number rises after it,
    // so arrivals carry the number of the frame they came in.
    void Frame() {
        clock.Advance(10);
        for (auto& peer : peers) peer->Update(&peerEar);
        ear.thisPump = 0;
        host.Update(&ear);
        ear.mostInAPump = std::max(ear.mostInAPump, ear.thisPump);
        ++ear.frame;
    }
};

// Packs the tag and the low 24 bits of n, high byte first: 'f' with 300 gives 'f', 0, 1, 44.
// Numbers above 0xFFFFFF would repeat earlier ones; the flood here stops at 1999.
Bytes Numbered(uint8_t tag, uint32_t n) { return {tag, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}; }

// Twenty peers flood the host at once, far past what it hears in one pump:
// each pump hands on at most its total bound, the connections it had no
// room for go first in the next, and nothing is dropped for it. A member
// beside them (the last to connect, so the last of the records) is heard
// within the few pumps a round of turns takes, in order.
TEST_F(FloodedHost, ManyFloodsTogetherAreHeardATotalBoundAPumpAndAMemberBesideThemPromptly) {
    // 20 peers with 100 messages a frame for 20 frames make 2000 messages each and 40000 in all.
    constexpr int kFlooders = 20, kPerFrame = 100, kFloodFrames = 20;
    std::vector<PacketProcessor*> flooders;
    for (int f = 0; f < kFlooders; ++f) flooders.push_back(Join(uint8_t(10 + f)));
    PacketProcessor* member = Join(200);
    const int32_t memberIndex = HostIndexOf(200);
    // The member joined last and must hold the last record, the worst place if turns began at
    // record 0 in each pump.
    ASSERT_EQ(memberIndex, kFlooders);
    ear.arrivals.clear();
    ear.mostInAPump = 0;

    const int firstFrame = ear.frame;
    uint32_t said = 0;
    for (int f = 0; f < kFloodFrames; ++f) {
        for (PacketProcessor* flooder : flooders)
            for (int k = 0; k < kPerFrame; ++k) {
                const Bytes m = Numbered('f', uint32_t(f * kPerFrame + k));
                ASSERT_TRUE(flooder->Send(0, ChannelOrdered, m.data(), 4, 0));
            }
        // The line carries the number of the frame it was said in, so its delay can be worked out
        // from its arrival.
        const Bytes line = Numbered('m', uint32_t(ear.frame));
        ASSERT_TRUE(member->Send(0, ChannelOrdered, line.data(), 4, 0));
        ++said;
        Frame();
    }
    const size_t flood = size_t(kPerFrame) * kFloodFrames;
    auto heardAll = [&] {
        for (int f = 0; f < kFlooders; ++f)
            if (ear.arrivals[HostIndexOf(uint8_t(10 + f))].size() < flood) return false;
        return true;
    };
    for (int f = 0; f < 300 && !heardAll(); ++f) Frame();
    ASSERT_TRUE(heardAll());
    EXPECT_LT(ear.frame - firstFrame, 100) << "the backlog drains at the bound's pace";

    // Equality and not just an upper limit: the floods must have filled a pump to the bound, or
    // the test would not have put it to use.
    EXPECT_EQ(ear.mostInAPump, PacketProcessor::kDeliveriesPerPumpTotal);
    EXPECT_GT(host.DeferredDeliveries(), 0u);
    EXPECT_EQ(host.DroppedIncoming(), 0u);
    for (int f = 0; f < kFlooders; ++f) {
        const auto& got = ear.arrivals[HostIndexOf(uint8_t(10 + f))];
        ASSERT_EQ(got.size(), flood) << f;
        for (size_t n = 0; n < got.size(); ++n) ASSERT_EQ(got[n].first, Numbered('f', uint32_t(n))) << f << " " << n;
    }
    // A round of turns: the connections one pump hears in full, into all of them.
    constexpr int kTurns = PacketProcessor::kDeliveriesPerPumpTotal / Connection::kDeliveriesPerPump;
    // Connections divided by turns per pump, rounded up. If a pump heard 4 connections in full, 21
    // connections would give (21 + 3) / 4 = 6 pumps.
    constexpr int kRound = (kFlooders + 1 + kTurns - 1) / kTurns;
    const auto& lines = ear.arrivals[memberIndex];
    ASSERT_EQ(lines.size(), size_t(said));
    for (size_t n = 0; n < lines.size(); ++n) {
        ASSERT_EQ(lines[n].first, Numbered('m', uint32_t(firstFrame + int(n)))) << n;
        // The member speaks once a frame, so line n was said in frame firstFrame + n, and the
        // difference is its wait in pumps.
        EXPECT_LE(lines[n].second - (firstFrame + int(n)), kRound) << n;
    }
}

TEST_F(ServerFixture, DrainingSkipsEmptyAndOversizedDatagrams)
{
    peer.SendTo(serverAddress, Bytes{});
    // Its bytes match the out-of-band tag, so it is the size that keeps it from the listener. The
    // valid datagram goes last: hearing it, and it alone, shows that the drain went on past the
    // other two.
    peer.SendTo(serverAddress, Bytes(1200, 0x0B));
    peer.SendTo(serverAddress, Cat({Be32(TagOutOfBand), Bytes{'a', 'f', 't'}}));
    ASSERT_TRUE(PumpUntil([&] { return !heard.outOfBand.empty(); }, {{&server, &heard}}));
    ASSERT_EQ(heard.outOfBand.size(), 1u);
    EXPECT_EQ(heard.outOfBand[0].bytes, (Bytes{'a', 'f', 't'}));
    // An out-of-band message belongs to no connection, so the listener records the sender's port
    // in place of an index.
    EXPECT_EQ(heard.outOfBand[0].index, ntohs(peer.Address().sin_port));
}

TEST_F(ServerFixture, OutOfBandPayloadsAreCutTo986Bytes)
{
    Bytes payload(1000, 'p');
    ASSERT_TRUE(server.SendOutOfBand(peer.Address(), payload.data(), 1000));
    const std::vector<Bytes> got = Collect(peer);
    ASSERT_EQ(got.size(), 1u);
    // 4 tag bytes and 986 of payload; the last 14 of the 1000 are cut off, yet the send reports
    // success. An empty payload is refused instead.
    EXPECT_EQ(got[0].size(), 990u);
    EXPECT_EQ(Word(got[0], 0), uint32_t(TagOutOfBand));
    EXPECT_FALSE(server.SendOutOfBand(peer.Address(), payload.data(), 0));
}

TEST(PacketProcessorSend, RefusesWhatNoPacketCanHold)
{
    ManualClock clock;
    PacketProcessor processor;
    ASSERT_TRUE(StartOnLoopback(processor, 2));
    const Bytes big(2000, 1);
    // The limits follow from a 990-byte datagram: less the 8-byte header, 982 remain, which leaves
    // 980 after the 2-byte header of an unreliable message and 976 after the 6-byte header of the
    // other kinds. Index 2 is out of range for two records, and no connection is needed for a send
    // to be accepted.
    struct Case { int32_t index, channel, length; bool accepted; };
    const Case cases[] = {
        {0, ChannelUnreliable, 980, true},  {0, ChannelUnreliable, 981, false},
        {0, ChannelReliable, 976, true},    {0, ChannelReliable, 977, false},
        {0, ChannelOrdered, 976, true},     {0, ChannelOrdered, 977, false},
        {0, ChannelReliable, 0, false},     {2, ChannelReliable, 10, false},
        {AllConnections, ChannelOrdered, 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processor.Send(c.index, c.channel, big.data(), c.length, 0), c.accepted)
            << c.index << " " << c.channel << " " << c.length;
}

// A client manager against a raw socket playing the server.
struct ClientFixture : ::testing::Test {
    ManualClock clock;
    PacketProcessor client;
    RecordingListener heard;
    TestUdpSocket server;
    sockaddr_in clientAddress{};

    void SetUp() override {
        ASSERT_TRUE(StartOnLoopback(client, 4));
        ASSERT_TRUE(server.IsOpen());
        client.SetHandshakeMask(kMask);
        // In milliseconds, and the tests below depend on the values: 30000 of silence ends a link,
        // 2000 separates resends, 15000 bounds an unanswered request, and 20000 of silence starts
        // the warnings.
        client.SetTimeouts(30000, 2000, 15000, 20000);
        clientAddress = LoopbackAddress(client.GetBoundPort());
    }
    void Pump() { client.Update(&heard); }
};

TEST_F(ClientFixture, HandshakeBytesAndFirstData)
{
    const int32_t index = client.Connect(server.Address());
    ASSERT_EQ(index, 0);
    EXPECT_EQ(client.GetState(index), ConnRequesting);
    Pump();
    std::vector<Bytes> got = Collect(server);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Be32(TagConnectRequest));

    // Were the short challenge taken, the client would reply with some other value, and the single
    // reply expected below would not match.
    server.SendTo(clientAddress, Cat({Be32(TagChallenge), Bytes{1, 2}}));  // too short: no value
    server.SendTo(clientAddress, Cat({Be32(TagChallenge), Be32(0x12345678)}));
    ASSERT_TRUE(PumpUntil([&] { return client.GetState(index) == ConnReplying; }, {{&client, &heard}}));
    const Bytes reply = Cat({Be32(TagChallengeReply), Be32(0x12345678 ^ kMask)});
    got = Collect(server);
    ASSERT_EQ(got.size(), 1u) << "the reply goes at once, not after a resend interval";
    EXPECT_EQ(got[0], reply);
    // The interval must be exceeded, not just reached: nothing goes at exactly 2000 ms, and the
    // same reply goes again at 2001.
    clock.Advance(2000);
    Pump();
    EXPECT_TRUE(Collect(server, 0).empty()) << "and again only once the interval has passed";
    clock.Advance(1);
    Pump();
    EXPECT_EQ(Collect(server), std::vector<Bytes>{reply});

    // The server's first data connects the record and is delivered at once.
    server.SendTo(clientAddress, Bytes{0xAF, 0xAF, 0xAF, 0xAF, 0, 0, 1, 0, 0x80, 3, 0, 0, 0, 0, 'a', 'b', 'c'});
    ASSERT_TRUE(PumpUntil([&] { return !heard.messages.empty(); }, {{&client, &heard}}));
    EXPECT_EQ(heard.connected, std::vector<int32_t>{index});
    EXPECT_EQ(heard.messages[0].bytes, (Bytes{'a', 'b', 'c'}));
    clock.Advance(20);
    Pump();
    got = Collect(server);
    ASSERT_EQ(got.size(), 1u);
    // One acknowledgement, for message id 0, and no messages: 8 bytes of header and 4 of id.
    EXPECT_EQ(got[0], (Bytes{0xAF, 0xAF, 0xAF, 0xAF, 1, 0, 0, 0, 0, 0, 0, 0})) << "the acknowledgement";

    // The server disconnects with its handshake value, the challenge.
    server.SendTo(clientAddress, Cat({Be32(TagDisconnect), Be32(0x12345678), Be32(2)}));
    ASSERT_TRUE(PumpUntil([&] { return !heard.disconnected.empty(); }, {{&client, &heard}}));
    EXPECT_EQ(heard.disconnected[0], std::make_pair(index, int32_t(ReasonPeerDisconnected)));
}

TEST_F(ClientFixture, UnansweredRequestTimesOutAtTheFirstResendAfterTheConnectTimeout)
{
    const int32_t index = client.Connect(server.Address());
    const uint32_t start = clock.Now();
    uint32_t endedAfter = 0;
    for (int step = 0; step < 300 && heard.disconnected.empty(); ++step) {
        Pump();
        // Read before the clock moves on, so it is the time of the pump that ended the attempt.
        if (!heard.disconnected.empty()) endedAfter = clock.Now() - start;
        clock.Advance(100);
    }
    ASSERT_EQ(heard.disconnected.size(), 1u);
    EXPECT_EQ(heard.disconnected[0], std::make_pair(index, int32_t(ReasonRequestTimedOut)));
    // With 100 ms steps and an interval that must be exceeded, requests go out every 2100 ms: at
    // 0, 2100 and so on up to 14700, eight in all. The next resend falls due at 16800, past the
    // 15000 limit, and ends the attempt instead.
    EXPECT_GT(endedAfter, 15000u);
    EXPECT_LE(endedAfter, 17000u);
    EXPECT_EQ(client.GetState(index), ConnFree);
    EXPECT_EQ(Collect(server, 8).size(), 8u) << "a request every resend interval";
}

TEST_F(ClientFixture, DisconnectReachesAPeerThisSideIsConnectingTo)
{
    client.Connect(server.Address());
    Pump();
    // Takes the connect request off the socket, so that the later read holds disconnect datagrams
    // only.
    Collect(server);
    RecordingListener closer;
    EXPECT_TRUE(client.Disconnect(AllConnections, &closer, ReasonLinkClosed));
    // The listener is told of a local disconnect, while the reason passed in, ReasonLinkClosed, is
    // the one that travels to the peer.
    EXPECT_EQ(closer.disconnected, (std::vector<std::pair<int32_t, int32_t>>{{0, ReasonLocalDisconnect}}));
    const std::vector<Bytes> got = Collect(server, 16);
    ASSERT_EQ(got.size(), 16u);
    // Sixteen identical copies go out. The value is 0 because no challenge has arrived yet.
    for (const Bytes& b : got) EXPECT_EQ(b, Cat({Be32(TagDisconnect), Be32(0), Be32(ReasonLinkClosed)}));
}

// Two managers over loopback, the clock stepped by hand.
struct PairFixture : ::testing::TestWithParam<uint32_t> {
    // Made in SetUp because its starting time is the test's parameter. One of the two values
    // starts about three seconds before the 32-bit clock wraps, so the exchanges run across it.
    std::unique_ptr<ManualClock> clock;
    PacketProcessor server, client;
    RecordingListener serverHeard, clientHeard;
    int32_t link = ConnectionNone;

    void SetUp() override {
        clock = std::make_unique<ManualClock>(GetParam());
        ASSERT_TRUE(StartOnLoopback(server, 4));
        ASSERT_TRUE(StartOnLoopback(client, 4));
        for (PacketProcessor* p : {&server, &client}) {
            p->SetHandshakeMask(kMask);
            p->SetTimeouts(30000, 2000, 15000, 20000);
        }
        server.acceptsConnections = true;
        client.SetCallback(&clientHeard);
        link = client.Connect(LoopbackAddress(server.GetBoundPort()));
    }
    // Both sides are pumped at the same clock reading, and only then does time move, so neither
    // gets ahead of the other.
    void Step(uint32_t ms = 20) {
        server.Update(&serverHeard);
        client.Update(&clientHeard);
        clock->Advance(ms);
    }
    bool StepUntil(const std::function<bool()>& done, int steps = 500) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            Step();
            // The stepped clock does not carry datagrams over loopback: this short real pause
            // does. 500 steps cover ten seconds of protocol time.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
};

TEST_P(PairFixture, ConnectTalkOnEveryChannelAndDisconnect)
{
    // The server speaks first, as the lobby does, which completes the client.
    ASSERT_TRUE(StepUntil([&] { return !serverHeard.connected.empty(); }));
    const int32_t atServer = serverHeard.connected[0];
    ASSERT_TRUE(server.Send(atServer, ChannelOrdered, "hello", 5, 0));
    ASSERT_TRUE(StepUntil([&] { return client.IsConnected(link) && !clientHeard.messages.empty(); }));

    for (int i = 0; i < 50; ++i) {
        const uint8_t n = uint8_t(i);
        client.Send(link, ChannelOrdered, &n, 1, 0);
        client.Send(link, ChannelReliable, &n, 1, 0);
        server.Send(atServer, ChannelReliable, &n, 1, 0);
    }
    // The server hears 50 ordered and 50 reliable messages; the client hears 50 and the earlier
    // "hello".
    ASSERT_TRUE(StepUntil([&] { return serverHeard.messages.size() == 100 && clientHeard.messages.size() == 51; }));
    std::vector<uint8_t> ordered;
    for (const HeardMessage& m : serverHeard.messages)
        if (m.bytes.size() == 1) ordered.push_back(m.bytes[0]);
    // Messages on both channels are one byte long, so this counts the two together and does not
    // check their order.
    EXPECT_EQ(ordered.size(), 100u);
    ASSERT_TRUE(StepUntil([&] { return client.GetQueuedBytes(link) == 0 && server.GetQueuedBytes(atServer) == 0; }));
    EXPECT_GT(client.GetRateOut(link), 0.0f);
    EXPECT_GT(server.GetTotalRateIn(), 0.0f);

    RecordingListener closer;
    client.Disconnect(link, &closer, ReasonLinkClosed);
    ASSERT_TRUE(StepUntil([&] { return !serverHeard.disconnected.empty(); }));
    EXPECT_EQ(serverHeard.disconnected[0], std::make_pair(atServer, int32_t(ReasonPeerDisconnected)));
}

TEST_P(PairFixture, SilenceWarnsOnceASecondThenTimesOut)
{
    ASSERT_TRUE(StepUntil([&] { return !serverHeard.connected.empty(); }));
    server.Send(serverHeard.connected[0], ChannelReliable, "x", 1, 0);
    ASSERT_TRUE(StepUntil([&] { return client.IsConnected(link); }));
    // The server goes quiet: only the client pumps from now on.
    ASSERT_TRUE(StepUntil([&] { return client.GetQueuedBytes(link) == 0; }));
    const uint32_t quietFrom = clock->Now();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it gives
    // 512. Comparing the two times directly would end the loop too early.
    while (clientHeard.disconnected.empty() && clock->Now() - quietFrom < 40000) {
        client.Update(&clientHeard);
        clock->Advance(100);
    }
    EXPECT_GE(clientHeard.warnings.size(), 8u);
    EXPECT_LE(clientHeard.warnings.size(), 10u) << "once a second from 20 s to 30 s";
    ASSERT_EQ(clientHeard.disconnected.size(), 1u);
    // The client gave up the link itself, so a time-out is reported with the local reason.
    EXPECT_EQ(clientHeard.disconnected[0], std::make_pair(link, int32_t(ReasonLocalDisconnect)));
}

TEST_P(PairFixture, ThisSidesOwnStallIsNotThePeersSilence)
{
    ASSERT_TRUE(StepUntil([&] { return !serverHeard.connected.empty(); }));
    server.Send(serverHeard.connected[0], ChannelReliable, "x", 1, 0);
    ASSERT_TRUE(StepUntil([&] { return client.IsConnected(link) && client.GetQueuedBytes(link) == 0; }));
    // The client does not pump for twice the time-out (a long frame): the
    // quiet server said nothing it missed.
    clock->Advance(60000);
    // The first pump after the gap must not count the 60 seconds as silence, since the client was
    // not listening during them.
    client.Update(&clientHeard);
    EXPECT_TRUE(clientHeard.disconnected.empty()) << "the client's own stall cut the link";
    EXPECT_TRUE(clientHeard.warnings.empty());
    // Silence it does hear still ends the link, after the time-out's worth of listening.
    const uint32_t listening = clock->Now();
    while (clientHeard.disconnected.empty() && clock->Now() - listening < 40000) {
        clock->Advance(100);
        client.Update(&clientHeard);
    }
    ASSERT_EQ(clientHeard.disconnected.size(), 1u);
    // The time-out is measured from the end of the stall: about 30000 ms, with room for the 100 ms
    // steps.
    EXPECT_GE(clock->Now() - listening, 29500u);
    EXPECT_LE(clock->Now() - listening, 30200u);
}

// The same exchanges with the 32-bit clock passing its wrap mid-way.
INSTANTIATE_TEST_SUITE_P(Clock, PairFixture, ::testing::Values(1000000u, 0xFFFFFFFFu - 3000u));

TEST(PacketProcessorDrain, HandlesABoundedNumberOfOutOfBandDatagramsAPump)
{
    ManualClock clock;
    ImpairedNetwork network(1, {});
    PacketProcessor processor;
    ASSERT_TRUE(StartOnLoopback(processor, 2));
    const sockaddr_in self = LoopbackAddress(processor.GetBoundPort());
    processor.SetLink(network.Attach(self));
    ZQ2::DatagramLink* sender = network.Attach(LoopbackAddress(9, 2));
    const Bytes oob = Cat({Be32(TagOutOfBand), Bytes{'z'}});
    // 600 must lie between one and two times the per-pump bound: the first pump stops at the
    // bound, and the second has to deliver the remainder.
    for (int i = 0; i < 600; ++i) sender->SendTo(self, oob.data(), int32_t(oob.size()));
    RecordingListener heard;
    processor.Update(&heard);
    EXPECT_EQ(heard.outOfBand.size(), size_t(PacketProcessor::kMaxOutOfBandPerPump));
    processor.Update(&heard);
    // The listener is not cleared between the pumps, so this is the sum of both and shows that
    // what was held over was not lost.
    EXPECT_EQ(heard.outOfBand.size(), 600u);
}

}  // namespace

namespace {

// Refuses every query it hears, with one log line each.
class RefusingListener : public RecordingListener {
public:
    void OnOutOfBandMessage(const sockaddr_in& from, const uint8_t*, int32_t) override
    {
        // The port in the text is what tells the two senders' lines apart when the test searches
        // the log.
        LogMessage("Query from port %u refused", unsigned(ntohs(from.sin_port)));
        ++heard;
    }
    size_t heard = 0;
};

// The log's clock stands still during the test, so no time passes that could renew the flooder's
// allowance of lines.
uint64_t logNow = 5000000;
uint64_t LogNow() { return logNow; }

}  // namespace

// What a peer's datagrams make the program log is counted as that peer's:
// a flood of one refusal from one address and port holds back the flooder's
// lines, while the same refusal of a member beside it is still written.
TEST_F(ServerFixture, AFloodOfOneRefusalLeavesAnotherPeersLineOfItInTheLog)
{
    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    // The singleton and the log clock outlive this test, while settings is a local, so both are
    // reset at the end before it is destroyed.
    ZQSettingsManager::SetSingleton(&settings);
    SetLogClock(&LogNow);
    TestUdpSocket member;
    ASSERT_TRUE(member.IsOpen());
    RefusingListener refusing;
    const Bytes query = Cat({Be32(TagOutOfBand), Be32(7)});
    constexpr size_t kFlood = 200;
    for (size_t i = 0; i < kFlood; ++i)
        peer.SendTo(serverAddress, query);
    member.SendTo(serverAddress, query);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Bounded by real time because the queries travel through real sockets; the fixture's clock is
    // not advanced here.
    while (refusing.heard < kFlood + 1 && std::chrono::steady_clock::now() < until) {
        server.Update(&refusing);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(refusing.heard, kFlood + 1) << "every query reached the listener";
    const std::string log = WithoutLogStamps(FileTestFolder::ReadPath(home.LogFile()));
    // The search strings include the line ending as it stands in the log file, carriage return and
    // all, so a match is a complete line.
    const std::string flooder = "Query from port " + std::to_string(ntohs(peer.Address().sin_port)) + " refused\r\n";
    const std::string other = "Query from port " + std::to_string(ntohs(member.Address().sin_port)) + " refused\r\n";
    size_t flooded = 0;
    for (size_t at = log.find(flooder); at != std::string::npos; at = log.find(flooder, at + 1))
        ++flooded;
    // Of 200 identical refusals only the burst allowance is written. The member's query was sent
    // after the whole flood, so finding its line shows that the flooder's lines did not use up the
    // member's share.
    EXPECT_EQ(flooded, size_t(kLogBurstLines));
    EXPECT_NE(log.find(other), std::string::npos) << log;
    SetLogClock(nullptr);
    ZQSettingsManager::SetSingleton(nullptr);
}
