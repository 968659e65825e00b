/*
 * Checks the random number generator against a known MT19937 sequence, then the integer and float
 * helpers. The generator is driven through free functions with no state passed in, so each test
 * seeds it before drawing and its results do not depend on which tests ran earlier.
 */
#include "engine/core/ZQRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint32_t> Draw(int count) {
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i) words.push_back(RandomWord());
    return words;
}

}  // namespace

// The reference output of MT19937 with the 1998 seeding for seed 4357,
// across the first regeneration of the state (draws 623 and 624).
TEST(ZQRandom, FollowsTheReferenceSequenceForSeed4357) {
    SeedRandom(4357);
    // The state holds 624 words, so index 623 is the last output of the first block and index 624
    // the first one after regeneration.
    const std::vector<uint32_t> words = Draw(625);
    const std::vector<uint32_t> first = {3510405877u, 4290933890u, 2191955339u, 564929546u, 152112058u,
                                         4262624192u, 2687398418u, 268830360u,  1763988213u, 578848526u,
                                         4212814465u, 3596577449u, 4146913070u, 950422373u,  1908844540u,
                                         1452005258u, 3029421110u, 142578355u,  1583761762u, 1816660702u,
                                         2530498888u};
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 21), first);
    EXPECT_EQ(words[623], 730882493u);
    EXPECT_EQ(words[624], 2222118351u);
}

TEST(ZQRandom, SeedingRestartsTheSequence) {
    SeedRandom(99);
    // 700 draws go past the 624 words of state, so the comparison covers a regeneration too.
    const std::vector<uint32_t> once = Draw(700);
    SeedRandom(99);
    EXPECT_EQ(Draw(700), once);
    SeedRandom(100);
    EXPECT_NE(Draw(700), once);
}

TEST(ZQRandom, RandomIntStaysBelowItsBound) {
    SeedRandom(1);
    std::vector<int> seen(4, 0);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t value = RandomInt(4);
        ASSERT_LT(value, 4u);
        ++seen[value];
    }
    // Each of the four values is expected about 500 times in 2000 draws, so a zero count means a
    // value that cannot be reached.
    for (int count : seen) EXPECT_GT(count, 0);
    EXPECT_EQ(RandomInt(1), 0u);
    // No unsigned value lies below 0, so this bound has a result of its own: 0.
    EXPECT_EQ(RandomInt(0), 0u);
}

TEST(ZQRandom, RandomFloatMapsWordsOntoTheHalfOpenRange) {
    struct Case {
        uint32_t word;
        float expected;
    };
    // The expected values follow word / 2^32 * 2x - x with x = 2: 0xC0000000 is three quarters of
    // the range, and 0.75 * 4 - 2 = 1. The largest float below 2^32 is 2^32 - 256, which gives 4 -
    // 2^-22 - 2, the limit expected in the last two cases.
    const std::vector<Case> cases = {
        {0u, -2.0f},
        {0x80000000u, 0.0f},
        {0xC0000000u, 1.0f},
        // Words this high round to 2^32 in single precision; x itself must
        // still never come out.
        {0xFFFFFFFFu, 2.0f - 0x1p-22f},
        {0xFFFFFF80u, 2.0f - 0x1p-22f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(RandomFloatFromWord(c.word, 2.0f), c.expected);
    }
    SeedRandom(5);
    for (int i = 0; i < 2000; ++i) {
        const float value = RandomFloat(2.0f);
        ASSERT_GE(value, -2.0f);
        ASSERT_LT(value, 2.0f);
    }
}
