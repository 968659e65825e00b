/*
 * Drives a TimedState by hand with fixed tick lengths and checks when it expires, how often that
 * is counted and what SetState clears. TicksToExpire ticks until the callback Count has raised the
 * counter in Calls, so time is measured in whole ticks and not by a clock. A state that has
 * expired stays quiet until Restart or SetState gives it a time-out again.
 */
#include "lobby/room/TimedState.h"

#include <gtest/gtest.h>

namespace {

struct Calls {
    int count = 0;
    TimedState* seen = nullptr;
};

void Count(void* userData, TimedState& state) {
    auto* calls = static_cast<Calls*>(userData);
    ++calls->count;
    calls->seen = &state;
}

// The tick on which the state expires, or 0 when it does not within limit.
int TicksToExpire(TimedState& state, Calls& calls, float tick, int limit) {
    // Compared with the count on entry, not with zero, so one Calls can serve several expiries in
    // a row.
    const int before = calls.count;
    for (int i = 1; i <= limit; ++i) {
        state.Tick(tick);
        if (calls.count != before) return i;
    }
    return 0;
}

}  // namespace

TEST(TimedState, ExpiresOnceAndRestarts) {
    TimedState state;
    Calls calls;
    state.SetState(5, 1000.0f, Count, &calls);
    EXPECT_TRUE(state.IsTimed());
    // 62 ticks make 992 and 63 make 1008, so tick 63 is the first to reach 1000. The 8 left over
    // is not carried on: the restarted run below takes 63 ticks again.
    EXPECT_EQ(TicksToExpire(state, calls, 16.0f, 200), 63);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.seen, &state);
    EXPECT_EQ(state.GetExpiryCount(), 1);
    EXPECT_EQ(state.GetState(), 5);
    EXPECT_FALSE(state.IsTimed());
    EXPECT_EQ(TicksToExpire(state, calls, 16.0f, 200), 0);

    // -1 counts the last time-out again.
    state.Restart(-1.0f);
    EXPECT_EQ(TicksToExpire(state, calls, 16.0f, 200), 63);
    EXPECT_EQ(state.GetExpiryCount(), 2);
    // 0 stops.
    state.Restart(0.0f);
    EXPECT_EQ(TicksToExpire(state, calls, 16.0f, 200), 0);
    // A new time-out.
    state.Restart(250.0f);
    EXPECT_EQ(state.GetTimeout(), 250.0f);
    EXPECT_EQ(TicksToExpire(state, calls, 16.0f, 200), 16);
    EXPECT_EQ(state.GetExpiryCount(), 3);
    EXPECT_EQ(calls.count, 3);

    state.SetState(5, 1000.0f, Count, &calls);
    EXPECT_EQ(state.GetExpiryCount(), 0);
}

TEST(TimedState, ATimeOutOfZeroNeverExpires) {
    TimedState state;
    Calls calls;
    state.SetState(3, 500.0f, Count, &calls);
    state.SetState(4, 0.0f, Count, &calls);
    EXPECT_FALSE(state.IsTimed());
    EXPECT_EQ(state.GetTimeout(), 500.0f);  // kept
    // 100 ticks of 100 run far past the earlier 500, so a countdown left over from state 3 would
    // show here.
    EXPECT_EQ(TicksToExpire(state, calls, 100.0f, 100), 0);
    // Without a callback an expiry still counts.
    state.SetState(6, 10.0f, nullptr, nullptr);
    state.Tick(10.0f);
    EXPECT_EQ(state.GetExpiryCount(), 1);
}

TEST(TimedState, Parameters) {
    TimedState state;
    state.SetInt(1, 42);
    state.SetString(1, "room");
    state.SetString(2, "text only");
    int32_t value = -7;
    state.GetInt(2, value);
    EXPECT_EQ(value, -7);
    EXPECT_TRUE(state.HasParam(2));
    state.GetInt(1, value);
    EXPECT_EQ(value, 42);
    std::string text = "unchanged";
    state.GetString(3, text);
    EXPECT_EQ(text, "unchanged");
    state.GetString(1, text);
    EXPECT_EQ(text, "room");

    state.RemoveParam(1);
    EXPECT_FALSE(state.HasParam(1));
    // Set again so that SetState has a number to clear as well as the text under 2.
    state.SetInt(1, 1);
    // A new state, even the same number, starts without parameters.
    state.SetState(state.GetState(), 0.0f, nullptr, nullptr);
    EXPECT_FALSE(state.HasParam(1));
    EXPECT_FALSE(state.HasParam(2));
}
