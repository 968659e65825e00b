#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQ2Ping.h"
#include "net/ZQ2SocketLink.h"
#include "support/NetTestSupport.h"

using namespace ZQ2;

// These tests read the traces: they print only with KOLVANE_TRACE set,
// which is set before any thread runs.
[[maybe_unused]] const bool kTracesOn = setenv("KOLVANE_TRACE", "1", 1) == 0;

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// count consecutive loopback ports held by test sockets, from a random base.
std::vector<std::unique_ptr<TestUdpSocket>> HoldPorts(int count, uint16_t* base)
{
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 50; ++attempt) {
        *base = uint16_t(20000 + random() % 12000);
        std::vector<std::unique_ptr<TestUdpSocket>> held;
        for (int i = 0; i < count; ++i) {
            held.push_back(std::make_unique<TestUdpSocket>(1, uint16_t(*base + i)));
            if (!held.back()->IsOpen()) break;
        }
        if (int(held.size()) == count && held.back()->IsOpen()) return held;
    }
    return {};
}

TEST(PacketProcessorStart, BindRetriesWalkUpFromTheTakenPorts)
{
    uint16_t base = 0;
    const auto held = HoldPorts(5, &base);
    ASSERT_EQ(held.size(), 5u);
    PacketProcessor processor;
    processor.SetBindAddress(htonl(INADDR_LOOPBACK));
    ASSERT_TRUE(processor.StartNetworking());

    testing::internal::CaptureStdout();
    const bool started = processor.Start(base, 3, 20);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!started) GTEST_SKIP() << "the ports above " << base + 4 << " were taken by someone else";
    // The first port above the held ones that is free: base + 5 unless
    // another program on the machine took it meanwhile. Each port on the
    // way up is one error.
    const uint16_t bound = processor.GetBoundPort();
    EXPECT_GE(bound, base + 5);
    EXPECT_EQ(Count(out, "Error binding socket.\n"), size_t(bound - base));
    EXPECT_NE(out.find("Server bInitialized.\n"), std::string::npos);
    EXPECT_EQ(processor.GetConnectionCount(), 3);
    EXPECT_TRUE(processor.AreConnectionsReady());

    testing::internal::CaptureStdout();
    EXPECT_FALSE(processor.Start(base, 3, 0));
    EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), "Error binding socket.\n"), 1u);
    EXPECT_FALSE(processor.AreConnectionsReady());
    EXPECT_EQ(processor.GetBoundPort(), 0);
}

TEST(PacketProcessorStart, RefusesBadArgumentsAndStoppedNetworking)
{
    PacketProcessor processor;
    processor.SetBindAddress(htonl(INADDR_LOOPBACK));
    EXPECT_FALSE(processor.Start(25000, 4, 5)) << "networking not started";
    ASSERT_TRUE(processor.StartNetworking());
    EXPECT_FALSE(processor.Start(0, 4, 5));
    EXPECT_FALSE(processor.Start(25000, 0, 5));
    EXPECT_FALSE(processor.AreConnectionsReady());
    processor.StopNetworking();
    EXPECT_FALSE(processor.IsNetworkingStarted());
    EXPECT_EQ(processor.GetState(0), ConnFree);
    EXPECT_FALSE(processor.Disconnect(AllConnections, nullptr, ReasonLinkClosed));
}

TEST(PacketProcessorStart, PortsAboveTheSignedSixteenBitRangeBindLikeAnyOther)
{
    PacketProcessor processor;
    processor.SetBindAddress(htonl(INADDR_LOOPBACK));
    ASSERT_TRUE(processor.StartNetworking());
    // A "Lobby Port" of 40000, or the last port there is; others' tests may
    // hold a few of the ports, so the retries walk past them.
    ASSERT_TRUE(processor.Start(40000, 2, 200));
    EXPECT_GE(processor.GetBoundPort(), 40000);
    EXPECT_LE(processor.GetBoundPort(), 40200);
    if (processor.Start(65535, 2, 0)) {
        EXPECT_EQ(processor.GetBoundPort(), 65535);
    }
}

TEST(PacketProcessorStart, RestartDropsEveryRecordSilently)
{
    PacketProcessor processor;
    ASSERT_TRUE(StartOnLoopback(processor, 2));
    RecordingListener heard;
    processor.SetCallback(&heard);
    ASSERT_EQ(processor.Connect(LoopbackAddress(9)), 0);
    ASSERT_EQ(processor.Connect(LoopbackAddress(9)), 0) << "the same address reuses its record";
    ASSERT_EQ(processor.Connect(LoopbackAddress(10)), 1);
    EXPECT_EQ(processor.Connect(LoopbackAddress(11)), ConnectionNone);
    ASSERT_TRUE(StartOnLoopback(processor, 2));
    EXPECT_EQ(processor.GetState(0), ConnFree);
    EXPECT_TRUE(heard.disconnected.empty());
}

TEST(ResolveAddress, NumbersNamesAndPortSuffixes)
{
    struct Case { const char* host; bool ok; uint32_t address; uint16_t port; };
    const Case cases[] = {
        {"127.0.0.5", true, 0x7F000005, 1234},
        {"127.0.0.5:24000", true, 0x7F000005, 24000},
        {"localhost:8080", true, 0x7F000001, 8080},
        {"127.0.0.1:", false, 0, 0},
        {"127.0.0.1:99999", false, 0, 0},
        {"127.0.0.1:12ab", false, 0, 0},
        {":80", false, 0, 0},
        {"", false, 0, 0},
        {"255.255.255.255", false, 0, 0},
        {"no-such-host.invalid", false, 0, 0},
    };
    for (const Case& c : cases) {
        sockaddr_in out{};
        out.sin_port = htons(1234);
        EXPECT_EQ(ResolveAddress(c.host, &out), c.ok) << c.host;
        if (!c.ok) continue;
        EXPECT_EQ(out.sin_family, AF_INET);
        EXPECT_EQ(ntohl(out.sin_addr.s_addr), c.address) << c.host;
        EXPECT_EQ(ntohs(out.sin_port), c.port) << c.host;
    }
    EXPECT_FALSE(ResolveAddress(nullptr, nullptr));
}

TEST(ConnectToHost, AnUnresolvedHostIsReportedToTheStoredListener)
{
    PacketProcessor processor;
    ASSERT_TRUE(StartOnLoopback(processor, 2));
    RecordingListener heard;
    processor.SetCallback(&heard);
    EXPECT_EQ(processor.ConnectToHost("no-such-host.invalid", 24000), ConnectionNone);
    EXPECT_EQ(heard.disconnected, (std::vector<std::pair<int32_t, int32_t>>{{ConnectionNone, ReasonHostUnresolved}}));
    const int32_t index = processor.ConnectToHost("127.0.0.1:24001", 24000);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(ntohs(processor.GetPort(index)), 24001);
    EXPECT_EQ(processor.GetAddressText(index), "127.0.0.1");
    EXPECT_EQ(processor.GetAddressText(7), "0.0.0.0");
}

// The socket link hands batches to the kernel whole; a short batch means the
// socket is empty, and a datagram cut to fit says how long it was.
TEST(SocketLink, BatchesGoAndComeInOrderAndAShortBatchMeansEmpty)
{
    TestUdpSocket from, to;
    ASSERT_TRUE(from.IsOpen() && to.IsOpen());
    const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(handle, 0);
    const sockaddr_in self = LoopbackAddress(0);
    ASSERT_EQ(bind(handle, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    SocketLink link(handle);

    // Out: more than one kernel batch, each datagram its own length and byte.
    constexpr int kOut = SocketLink::kMaxBatch + 6;
    std::vector<std::vector<uint8_t>> bytes(kOut);
    std::vector<LinkDatagram> out(kOut);
    for (int i = 0; i < kOut; ++i) {
        bytes[size_t(i)].assign(size_t(1 + i), uint8_t(i));
        out[size_t(i)] = {to.Address(), bytes[size_t(i)].data(), 1 + i};
    }
    EXPECT_EQ(link.SendBatch(out.data(), kOut), kOut);
    std::vector<std::vector<uint8_t>> got;
    for (int i = 0; i < 200 && got.size() < size_t(kOut); ++i)
        for (auto& datagram : to.ReceiveAll()) got.push_back(std::move(datagram));
    EXPECT_EQ(got, bytes);

    // In: a full batch, then the short rest, then nothing.
    struct Step { int wanted, got; };
    const Step steps[] = {{SocketLink::kMaxBatch, SocketLink::kMaxBatch}, {SocketLink::kMaxBatch, 6}, {8, 0}};
    for (int i = 0; i < kOut; ++i) from.SendTo(bound, std::vector<uint8_t>(i == 3 ? 1200 : 10, uint8_t(i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // loopback is quick, not synchronous
    std::vector<uint8_t> buffers(size_t(SocketLink::kMaxBatch) * kDatagramBytes);
    std::vector<LinkDatagram> in(SocketLink::kMaxBatch);
    int seen = 0;
    for (const Step& step : steps) {
        for (int i = 0; i < SocketLink::kMaxBatch; ++i) in[size_t(i)].data = buffers.data() + size_t(i) * kDatagramBytes;
        EXPECT_EQ(link.ReceiveBatch(in.data(), step.wanted, kDatagramBytes), step.got);
        for (int i = 0; i < step.got; ++i, ++seen) {
            EXPECT_EQ(in[size_t(i)].address.sin_port, from.Address().sin_port);
            EXPECT_EQ(in[size_t(i)].length, seen == 3 ? 1200 : 10) << "a cut datagram gives its full length";
            EXPECT_EQ(in[size_t(i)].data[0], uint8_t(seen));
        }
    }
    EXPECT_EQ(seen, kOut);
    close(handle);
}

TEST(InternetChecksum, MatchesTheReferenceExamples)
{
    // RFC 1071's example words sum to ddf2 (in memory order); the checksum is its complement.
    const uint8_t words[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    uint16_t expected = 0;
    const uint8_t folded[2] = {0xdd, 0xf2};
    std::memcpy(&expected, folded, 2);
    EXPECT_EQ(InternetChecksum(words, 8), uint16_t(~expected));
    // A block with its checksum in place sums to zero.
    const EchoRequest request = BuildEchoRequest(0x01020304);
    EXPECT_EQ(InternetChecksum(request.bytes.data(), kEchoRequestBytes), 0);
    const uint8_t odd[3] = {0xFF, 0xFF, 0x01};
    EXPECT_EQ(InternetChecksum(odd, 3), uint16_t(~uint16_t(0x0001)));
}

TEST(Ping, EchoRequestLayoutAndReplyMatching)
{
    const EchoRequest a = BuildEchoRequest(0xA1B2C3D4);
    const EchoRequest b = BuildEchoRequest(0xA1B2C3D4);
    EXPECT_EQ(uint16_t(b.sequence - a.sequence), 1);
    EXPECT_EQ(a.bytes[0], 8);
    EXPECT_EQ(a.bytes[1], 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(a.bytes[16 + i], 32 + i);

    // The reply as a ping socket gives it: no IP header, type 0.
    std::vector<uint8_t> reply(a.bytes.begin(), a.bytes.end());
    reply[0] = 0;
    EchoReply parsed;
    ASSERT_TRUE(ParseEchoReply(reply.data(), int32_t(reply.size()), false, &parsed));
    EXPECT_EQ(parsed.sequence, a.sequence);
    EXPECT_EQ(parsed.stamp, 0xA1B2C3D4u);
    // The same behind a 20-byte IP header on a raw socket, stamp at 32.
    std::vector<uint8_t> raw(20, 0);
    raw[0] = 0x45;
    raw[8] = 64;
    raw.insert(raw.end(), reply.begin(), reply.end());
    ASSERT_TRUE(ParseEchoReply(raw.data(), int32_t(raw.size()), true, &parsed));
    EXPECT_EQ(parsed.stamp, 0xA1B2C3D4u);
    EXPECT_EQ(parsed.ttl, 64);
    // Our own request seen on a raw socket, and short or bad headers, are not replies.
    raw[20] = 8;
    EXPECT_FALSE(ParseEchoReply(raw.data(), int32_t(raw.size()), true, &parsed));
    EXPECT_FALSE(ParseEchoReply(reply.data(), 15, false, &parsed));
    raw[0] = 0x43;
    EXPECT_FALSE(ParseEchoReply(raw.data(), int32_t(raw.size()), true, &parsed));
    raw[0] = 0x4F;
    EXPECT_FALSE(ParseEchoReply(raw.data(), 40, true, &parsed));
}

TEST(Ping, LoopbackAnswersWhereTheSystemAllowsIcmp)
{
    testing::internal::CaptureStdout();
    const int32_t ms = PacketProcessor::Ping(LoopbackAddress(0));
    const std::string out = testing::internal::GetCapturedStdout();
    if (ms < 0) {
        EXPECT_NE(out.find("Error creating socket for ping.\n"), std::string::npos) << out;
        GTEST_SKIP() << "no ICMP socket allowed here";
    }
    EXPECT_LT(ms, 1000);
    EXPECT_NE(out.find("Ping: "), std::string::npos);
}

}  // namespace
