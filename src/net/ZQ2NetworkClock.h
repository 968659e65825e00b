#pragma once
#include <cstdint>

namespace ZQ2 {

// The network layer's millisecond clock: 32 bits that wrap about every 49
// days, so every time difference is taken as an unsigned subtraction. It is
// read once at the start of each pump, so every record of one pump sees the
// same time.
void UpdateNetworkClock();
uint32_t NetworkClock();
// The same instant in microseconds, 64 bits: the bandwidth budget measures
// with it, so that packets built within one millisecond (a tight pump, a run
// of flushes) are not all measured over no time at all. It follows the
// manual clock in whole milliseconds.
uint64_t NetworkMicros();

// Milliseconds of the monotonic clock, cut to 32 bits (the ping stamps).
uint32_t SystemMilliseconds();

// Tests and benchmarks drive the clock by hand: while manual, the pump's
// refresh keeps the value last set here.
void SetManualNetworkClock(uint32_t now);
void UseSystemNetworkClock();
// True while the clock is driven by hand: what is bounded by real time
// (the socket drain) is then bounded by count alone, so that a test's
// outcome never depends on how busy the machine is.
bool IsManualNetworkClock();

}  // namespace ZQ2
