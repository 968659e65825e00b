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

TEST(ChallengeGuard, AnswersAreLimitedPerAddressAndInTotal)
{
    ChallengeGuard guard;
    const sockaddr_in peer = LoopbackAddress(30000, 7);
    EXPECT_TRUE(guard.MayChallenge(peer, 1000, 1000));
    EXPECT_FALSE(guard.MayChallenge(peer, 2000, 1000));
    EXPECT_TRUE(guard.MayChallenge(peer, 2001, 1000));

    // Many addresses at one moment get no more than the burst.
    uint32_t answered = 0;
    for (uint32_t i = 0; i < 5000; ++i) answered += guard.MayChallenge(LoopbackAddress(uint16_t(i + 1), 9), 5000, 1000);
    EXPECT_LE(answered, ChallengeGuard::kChallengeBurst);
    EXPECT_GE(answered, ChallengeGuard::kChallengeBurst - 2);
    // And then as many a second as the rate allows.
    answered = 0;
    for (uint32_t i = 0; i < 5000; ++i) answered += guard.MayChallenge(LoopbackAddress(uint16_t(i + 1), 10), 6000, 1000);
    EXPECT_EQ(answered, ChallengeGuard::kChallengesPerSecond);
}

}  // namespace
