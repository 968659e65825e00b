#include "net/ZQ2ChallengeGuard.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "support/NetTestSupport.h"

using namespace ZQ2;

namespace {

constexpr uint32_t kWindow = 1u << ChallengeGuard::kWindowShift;

TEST(ChallengeGuard, AReplyIsGoodInItsWindowAndTheNextOnly)
{
    ChallengeGuard guard;
    const sockaddr_in peer = LoopbackAddress(30000, 7);
    const uint32_t start = 5 * kWindow + 10;
    const uint32_t challenge = guard.ChallengeFor(peer, start);
    EXPECT_EQ(guard.ChallengeFor(peer, start + 1000), challenge);
    EXPECT_TRUE(guard.IsAnswer(peer, challenge, start));
    EXPECT_TRUE(guard.IsAnswer(peer, challenge, start + kWindow));
    EXPECT_FALSE(guard.IsAnswer(peer, challenge, start + 2 * kWindow));
    EXPECT_FALSE(guard.IsAnswer(peer, challenge ^ 1, start));
    EXPECT_FALSE(guard.IsAnswer(LoopbackAddress(30001, 7), challenge, start)) << "bound to the port";
    EXPECT_FALSE(guard.IsAnswer(LoopbackAddress(30000, 8), challenge, start)) << "and to the address";
    // Across the wrap of the 32-bit clock.
    const uint32_t late = 0xFFFFFFFFu - 5;
    EXPECT_TRUE(guard.IsAnswer(peer, guard.ChallengeFor(peer, late), late + 100));
    // Another process has another key.
    ChallengeGuard other;
    EXPECT_NE(other.ChallengeFor(peer, start), challenge);
}

// 127.0.0.0/8 numbered from n: a distinct source address for each n.
sockaddr_in Source(uint32_t n, uint16_t port = 5000) {
    sockaddr_in peer = LoopbackAddress(port);
    peer.sin_addr.s_addr = htonl(0x7F000000u | ((n + 2) & 0xFFFFFFu));
    return peer;
}

TEST(ChallengeGuard, AnswersAreLimitedPerPortPerAddressAndInTotal)
{
    ChallengeGuard guard;
    const sockaddr_in peer = LoopbackAddress(30000, 7);
    EXPECT_TRUE(guard.MayChallenge(peer, 1000, 1000));
    EXPECT_FALSE(guard.MayChallenge(peer, 2000, 1000)) << "once a resend interval to one port";
    EXPECT_TRUE(guard.MayChallenge(peer, 2001, 1000));

    // Many ports of one address share the address's bucket.
    uint32_t answered = 0;
    for (uint32_t i = 0; i < 1000; ++i) answered += guard.MayChallenge(LoopbackAddress(uint16_t(i + 1), 9), 5000, 1000);
    EXPECT_EQ(answered, ChallengeGuard::kSourceBurst);
    answered = 0;
    for (uint32_t i = 0; i < 1000; ++i) answered += guard.MayChallenge(LoopbackAddress(uint16_t(i + 1), 9), 8000, 1000);
    EXPECT_EQ(answered, ChallengeGuard::kSourceBurst) << "refilled at the source rate, up to the burst";
    answered = 0;
    for (uint32_t i = 0; i < 1000; ++i) answered += guard.MayChallenge(LoopbackAddress(uint16_t(i + 2000), 9), 8500, 1000);
    EXPECT_EQ(answered, 1u) << "half a second earns one";

    // Many addresses at one moment get no more than the total burst.
    answered = 0;
    for (uint32_t i = 0; i < 3 * ChallengeGuard::kChallengeBurst; ++i) answered += guard.MayChallenge(Source(i), 20000, 1000);
    EXPECT_EQ(answered, ChallengeGuard::kChallengeBurst);
    // And then as many a second as the total rate allows.
    answered = 0;
    for (uint32_t i = 0; i < 3 * ChallengeGuard::kChallengeBurst; ++i)
        answered += guard.MayChallenge(Source(i + 100000), 21000, 1000);
    EXPECT_EQ(answered, ChallengeGuard::kChallengesPerSecond);
}

TEST(ChallengeGuard, AFloodFromManyAddressesLeavesRoomForAnother)
{
    // Ten thousand requests a second from a thousand addresses, for ten
    // seconds: each flooding address is held to its own rate, so the total
    // never runs dry and a newcomer is answered at once.
    ChallengeGuard guard;
    uint32_t flood = 0;
    for (uint32_t ms = 0; ms < 10000; ++ms) {
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t n = (ms * 10 + i) % 1000;
            flood += guard.MayChallenge(Source(n, uint16_t(1000 + ms % 50)), 100000 + ms, 1000);
        }
        if (ms % 1000 == 999) {
            EXPECT_TRUE(guard.MayChallenge(Source(5000 + ms, 4242), 100000 + ms, 1000)) << "at " << ms << " ms";
        }
    }
    EXPECT_LE(flood, 1000 * (ChallengeGuard::kSourceBurst + 10 * ChallengeGuard::kSourcePerSecond));
}

// 10.x.y.0/24 numbered by n, host h.
sockaddr_in InNetwork(uint32_t n, uint32_t h, uint16_t port = 6000) {
    sockaddr_in peer = LoopbackAddress(port);
    peer.sin_addr.s_addr = htonl(0x0A000000u | (n & 0xFFFFu) << 8 | (h & 0xFFu));
    return peer;
}

TEST(ChallengeGuard, AForgedFloodSpendsItsNetworksBudgetAndNeverAKnownSources)
{
    ChallengeGuard guard;
    const sockaddr_in regular = InNetwork(500, 9);
    guard.Completed(regular);
    EXPECT_TRUE(guard.IsKnown(regular.sin_addr.s_addr));

    // A hundred thousand a second from every address of one network, for
    // two seconds: that network's budget goes, a newcomer elsewhere is
    // answered at once each time.
    uint32_t flood = 0;
    const uint32_t start = 200000;
    for (uint32_t ms = 0; ms < 2000; ++ms) {
        for (uint32_t i = 0; i < 100; ++i)
            flood += guard.MayChallenge(InNetwork(7, ms * 100 + i, uint16_t(1000 + i)), start + ms, 1000);
        if (ms % 100 == 99) {
            EXPECT_TRUE(guard.MayChallenge(InNetwork(1000 + ms, 1), start + ms, 1000)) << "at " << ms << " ms";
        }
    }
    EXPECT_LE(flood, ChallengeGuard::kSubnetBurst + 2 * ChallengeGuard::kSubnetPerSecond + 1);

    // Spread over many networks at once, forgeries spend the total: a
    // stranger then waits, a source that completed a handshake does not.
    const uint32_t later = start + 5000;
    for (uint32_t i = 0; i < 3 * ChallengeGuard::kChallengeBurst; ++i)
        guard.MayChallenge(InNetwork(2000 + i, 1), later, 1000);
    EXPECT_FALSE(guard.MayChallenge(InNetwork(9000, 1), later, 1000));
    EXPECT_TRUE(guard.MayChallenge(regular, later, 1000));
    EXPECT_GT(guard.Refused(), 0u);
}

}  // namespace
