// Out-of-band datagrams beside a flood: what a connected peer sends out of
// band is its own, taken as the pump reads it, while strangers' datagrams
// wait in a bounded queue for their turn. A host and one member on the
// in-process network, on the test's clock, strangers at addresses of their
// own beside them.
#include "net/ZQ2PacketProcessor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"

using namespace ZQ2;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kMemberPort = 40000;

struct OutOfBandBesideAFlood : ::testing::Test {
    ManualClock clock;
    ImpairedNetwork network{99, {}};
    PacketProcessor host, member;
    RecordingListener hostEar, memberEar;
    sockaddr_in hostAddress{}, memberAddress = LoopbackAddress(kMemberPort, 2);

    void SetUp() override
    {
        ASSERT_TRUE(StartOnLoopback(host, 4));
        ASSERT_TRUE(StartOnLoopback(member, 1));
        host.acceptsConnections = true;
        hostAddress = LoopbackAddress(host.GetBoundPort());
        host.SetLink(network.Attach(hostAddress));
        member.SetLink(network.Attach(memberAddress));
        member.Connect(hostAddress);
        for (int f = 0; f < 200 && !(member.IsConnected(0) && host.IsConnected(0)); ++f) {
            if (host.IsConnected(0))
                host.Send(0, ChannelReliable, "hi", 2, 0);
            Frame();
        }
        ASSERT_TRUE(member.IsConnected(0) && host.IsConnected(0));
        hostEar.outOfBand.clear();
    }
    void Frame()
    {
        clock.Advance(16);
        host.Update(&hostEar);
        member.Update(&memberEar);
    }
    // Strangers at 127.0.9.1 and up, by turns, each datagram one byte 's'.
    void Flood(size_t count, int sources, const sockaddr_in& to)
    {
        std::vector<DatagramLink*> links;
        for (int i = 0; i < sources; ++i)
            links.push_back(network.Attach(LoopbackAddress(30000, uint8_t(1 + i))));
        const uint8_t datagram[5] = {0x0B, 0x0B, 0x0B, 0x0B, 's'};
        for (size_t n = 0; n < count; ++n)
            links[n % links.size()]->SendTo(to, datagram, 5);
    }
    static void ExpectCountsAddUp(const PacketProcessor& p)
    {
        const PacketProcessor::OutOfBandCounts n = p.CountOutOfBand();
        EXPECT_EQ(n.received, n.fromLinks + n.handedOn + n.dropped + n.waiting);
        EXPECT_LE(n.waiting, PacketProcessor::kMaxOutOfBandWaiting);
    }
};

// The queue is full and more strangers' datagrams come before the member's,
// from one address or from three: the member's is the first the host hears,
// in the pump that reads it, and the strangers' keep to their bounds.
TEST_F(OutOfBandBesideAFlood, AConnectedPeersDatagramIsHeardFirstHoweverFullTheStrangersQueue)
{
    constexpr size_t kStrangers = PacketProcessor::kMaxOutOfBandWaiting + 700;
    for (const int sources : {1, 3}) {
        const PacketProcessor::OutOfBandCounts before = host.CountOutOfBand();
        hostEar.outOfBand.clear();
        Flood(kStrangers, sources, hostAddress);
        ASSERT_TRUE(member.SendOutOfBand(hostAddress, "m", 1));
        clock.Advance(16);
        host.Update(&hostEar);
        ASSERT_FALSE(hostEar.outOfBand.empty()) << sources;
        EXPECT_EQ(hostEar.outOfBand[0].index, int32_t(kMemberPort)) << sources;
        EXPECT_EQ(hostEar.outOfBand[0].bytes, Bytes{'m'}) << sources;
        const PacketProcessor::OutOfBandCounts after = host.CountOutOfBand();
        EXPECT_EQ(after.received - before.received, kStrangers + 1) << sources;
        EXPECT_EQ(after.fromLinks - before.fromLinks, 1u) << sources;
        EXPECT_EQ(after.handedOn - before.handedOn, size_t(PacketProcessor::kMaxOutOfBandPerPump)) << sources;
        EXPECT_GT(after.dropped, before.dropped) << sources << ": the queue was full";
        EXPECT_EQ(hostEar.outOfBand.size(), size_t(PacketProcessor::kMaxOutOfBandPerPump) + 1) << sources;
        ExpectCountsAddUp(host);
        // The rest is the strangers' to wait for or lose.
        for (int f = 0; f < 10; ++f)
            Frame();
        EXPECT_EQ(host.CountOutOfBand().waiting, 0u);
        ExpectCountsAddUp(host);
    }
}

// A peer's share of a pump is its own and bounded: past it, its datagrams
// wait with the strangers'. The same address on another port, or after the
// link closed, is a stranger's.
TEST_F(OutOfBandBesideAFlood, APeersShareIsBoundedAndOnlyItsOwnAddressAndOpenLinkEarnIt)
{
    constexpr int32_t kMore = PacketProcessor::kLinkOutOfBandPerPump + 5;
    for (int32_t i = 0; i < kMore; ++i)
        ASSERT_TRUE(member.SendOutOfBand(hostAddress, "m", 1));
    Flood(PacketProcessor::kMaxOutOfBandWaiting, 1, hostAddress);
    clock.Advance(16);
    PacketProcessor::OutOfBandCounts before = host.CountOutOfBand();
    host.Update(&hostEar);
    EXPECT_EQ(host.CountOutOfBand().fromLinks - before.fromLinks, uint64_t(PacketProcessor::kLinkOutOfBandPerPump));
    size_t heard = 0;
    for (const HeardMessage& m : hostEar.outOfBand)
        heard += m.index == int32_t(kMemberPort);
    EXPECT_EQ(heard, size_t(kMore)) << "the rest were queued first, ahead of the flood";
    ExpectCountsAddUp(host);

    DatagramLink* samePlace = network.Attach(LoopbackAddress(kMemberPort + 1, 2));
    const uint8_t datagram[5] = {0x0B, 0x0B, 0x0B, 0x0B, 'o'};
    for (int f = 0; f < 10; ++f)
        Frame();
    before = host.CountOutOfBand();
    samePlace->SendTo(hostAddress, datagram, 5);
    Frame();
    EXPECT_EQ(host.CountOutOfBand().fromLinks, before.fromLinks) << "another port";

    member.Disconnect(0, nullptr, ReasonLinkClosed);
    for (int f = 0; f < 5; ++f)
        Frame();
    ASSERT_FALSE(host.IsConnected(0));
    before = host.CountOutOfBand();
    ASSERT_TRUE(member.SendOutOfBand(hostAddress, "o", 1));
    Frame();
    EXPECT_EQ(host.CountOutOfBand().fromLinks, before.fromLinks) << "a closed link";
    EXPECT_EQ(host.CountOutOfBand().handedOn, before.handedOn + 1);
    ExpectCountsAddUp(host);
}

// A datagram handed in directly, not read from the link, is taken as the
// pump takes what it reads: the member's at once on its share, the rest and
// a stranger's queued and counted, and heard on the next pump.
TEST_F(OutOfBandBesideAFlood, ADatagramHandedInIsTakenAsThePumpTakesWhatItReads)
{
    const uint8_t datagram[5] = {0x0B, 0x0B, 0x0B, 0x0B, 'd'};
    constexpr int32_t kShare = PacketProcessor::kLinkOutOfBandPerPump;
    const struct Case {
        const char* what;
        sockaddr_in from;
        int32_t sent;
        int32_t atOnce;
    } cases[] = {
        {"the member", memberAddress, 1, 1},
        {"the member past its share", memberAddress, kShare + 3, kShare},
        {"the member's address on another port", LoopbackAddress(kMemberPort + 1, 2), 1, 0},
    };
    for (const Case& c : cases) {
        Frame();
        hostEar.outOfBand.clear();
        const PacketProcessor::OutOfBandCounts before = host.CountOutOfBand();
        for (int32_t i = 0; i < c.sent; ++i)
            host.HandleDatagram(c.from, datagram, 5, &hostEar);
        EXPECT_EQ(hostEar.outOfBand.size(), size_t(c.atOnce)) << c.what;
        const PacketProcessor::OutOfBandCounts after = host.CountOutOfBand();
        EXPECT_EQ(after.received - before.received, uint64_t(c.sent)) << c.what;
        EXPECT_EQ(after.fromLinks - before.fromLinks, uint64_t(c.atOnce)) << c.what;
        EXPECT_EQ(after.waiting, size_t(c.sent - c.atOnce)) << c.what;
        ExpectCountsAddUp(host);
        Frame();
        EXPECT_EQ(hostEar.outOfBand.size(), size_t(c.sent)) << c.what << ": the rest on the next pump";
        for (const HeardMessage& m : hostEar.outOfBand)
            EXPECT_EQ(m.bytes, Bytes{'d'}) << c.what;
        EXPECT_EQ(host.CountOutOfBand().waiting, 0u) << c.what;
        ExpectCountsAddUp(host);
    }
}

// The records go, and with them what waited: counted as dropped.
TEST_F(OutOfBandBesideAFlood, WhatWaitsWhenTheRecordsGoIsCountedDropped)
{
    Flood(PacketProcessor::kMaxOutOfBandWaiting, 2, hostAddress);
    clock.Advance(16);
    host.Update(&hostEar);
    ASSERT_GT(host.CountOutOfBand().waiting, 0u);
    host.FreeConnections();
    EXPECT_EQ(host.CountOutOfBand().waiting, 0u);
    ExpectCountsAddUp(host);
}

}  // namespace
