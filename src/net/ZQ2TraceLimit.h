#pragma once
#include <cstdint>

namespace ZQ2 {

// Holds a diagnostic trace that outside input can set off to a few lines a
// second, so a flood of bad datagrams cannot flood standard output too. The
// first line let through after a held-back run says how many were held.
class TraceLimit {
public:
    static constexpr uint32_t kLinesPerSecond = 10;

    // Whether a line may print at this network-clock time; counts it.
    bool Allow(uint32_t now);

private:
    uint32_t windowStart = 0;
    uint32_t lines = 0;
    uint32_t held = 0;
    bool started = false;
};

}  // namespace ZQ2
