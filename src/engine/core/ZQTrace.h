#pragma once
#include <atomic>
#include <cstdint>

// Diagnostic traces to standard output. They print only when the
// environment variable KOLVANE_TRACE is set (to anything but "" or "0"), so
// the console and the benchmarks' output stay clean. Outside text goes in
// through "%s", never as the format.
bool TraceEnabled();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A trace that outside input can trigger: at most kLinesPerSecond lines a
// second from one call site, the rest counted and reported with the next
// line let through. Declare one per site as a function-local static.
class ZQTraceLimiter {
public:
    static constexpr uint32_t kLinesPerSecond = 10;
    // True when this line may print; *dropped gets the lines held back since
    // the last one that printed.
    bool Allow(uint64_t nowMs, uint32_t* dropped);

private:
    std::atomic<uint64_t> windowStart{0};
    std::atomic<uint32_t> inWindow{0};
    std::atomic<uint32_t> held{0};
};
void TraceLimited(ZQTraceLimiter& limiter, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same at a time from the caller's own clock, so that code running on a
// manual clock (the transport's) counts its seconds on that clock.
void TraceLimitedAt(ZQTraceLimiter& limiter, uint64_t nowMs, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A limited trace with a limiter of its own at the place it is written.
#define TRACE_LIMITED(...)                          \
    do {                                            \
        static ZQTraceLimiter traceLimiter_;        \
        TraceLimited(traceLimiter_, __VA_ARGS__);   \
    } while (0)
