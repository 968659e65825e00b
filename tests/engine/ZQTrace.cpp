/*
 * Checks that the limiter caps the lines of one second and reports the held-back count, and that
 * trace output follows the switch.
 */
#include "engine/core/ZQTrace.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceLimiter, LetsAFewLinesASecondThroughAndCountsTheRest)
{
    ZQTraceLimiter limiter;
    // Starts at a value no check expects, so the 0 below shows that Allow wrote it.
    uint32_t dropped = 99;
    uint32_t allowed = 0;
    for (int i = 0; i < 100000; ++i)
        allowed += limiter.Allow(5000, &dropped) ? 1 : 0;
    EXPECT_EQ(allowed, ZQTraceLimiter::kLinesPerSecond) << "100,000 lines from a peer within one second";
    EXPECT_EQ(dropped, 0u) << "nothing was held back before the first lines";
    ASSERT_TRUE(limiter.Allow(6000, &dropped)) << "a new second lets lines through again";
    // The first line of the new second hands over the count; the next reads 0.
    EXPECT_EQ(dropped, 100000u - ZQTraceLimiter::kLinesPerSecond);
    ASSERT_TRUE(limiter.Allow(6001, &dropped));
    EXPECT_EQ(dropped, 0u);
}

TEST(Trace, IsOffUnlessAskedFor)
{
    // The test command does not set KOLVANE_TRACE, so the output stays clean.
    testing::internal::CaptureStdout();
    Trace("freeing connections\n");
    TRACE_LIMITED("Received %d\n", 5);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.empty(), !TraceEnabled());
}

}  // namespace
