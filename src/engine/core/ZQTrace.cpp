/*
 * Prints diagnostic lines to standard output while the environment switch is on. The limited entry
 * points first ask ZQTraceLimiter::Allow, which counts a call site's lines in windows of a second
 * or more. Its counters are atomics, so threads sharing a limiter take no lock there.
 */
#include "engine/core/ZQTrace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ReadSwitch()
{
    const char* value = std::getenv("KOLVANE_TRACE");
    return value && *value && std::strcmp(value, "0") != 0;
}

void Print(const char* format, va_list arguments)
{
    std::vfprintf(stdout, format, arguments);
    std::fflush(stdout);
}

uint64_t NowMs()
{
    // A steady clock keeps changes of the system time from stretching or cutting a window.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

bool TraceEnabled() { return ReadSwitch(); }

void Trace(const char* format, ...)
{
    if (!TraceEnabled())
        return;
    va_list arguments;
    va_start(arguments, format);
    Print(format, arguments);
    va_end(arguments);
}

bool ZQTraceLimiter::Allow(uint64_t nowMs, uint32_t* dropped)
{
    uint64_t start = windowStart.load();
    // When several threads find the window over, the exchange lets just one of them restart it.
    if (nowMs - start >= 1000 && windowStart.compare_exchange_strong(start, nowMs))
        inWindow = 0;
    // fetch_add returns the count before this line, so 0 to 9 pass: of 25 lines in one window 10
    // print and 15 are held for the next printed line to report.
    if (inWindow.fetch_add(1) >= kLinesPerSecond) {
        held.fetch_add(1);
        return false;
    }
    *dropped = held.exchange(0);
    return true;
}

namespace {

void PrintLimited(ZQTraceLimiter& limiter, uint64_t nowMs, const char* format, va_list arguments)
{
    uint32_t dropped = 0;
    if (!limiter.Allow(nowMs, &dropped))
        return;
    if (dropped)
        std::fprintf(stdout, "(%u similar lines held back)\n", dropped);
    Print(format, arguments);
}

}  // namespace

void TraceLimited(ZQTraceLimiter& limiter, const char* format, ...)
{
    if (!TraceEnabled())
        return;
    va_list arguments;
    va_start(arguments, format);
    PrintLimited(limiter, NowMs(), format, arguments);
    va_end(arguments);
}

void TraceLimitedAt(ZQTraceLimiter& limiter, uint64_t nowMs, const char* format, ...)
{
    if (!TraceEnabled())
        return;
    va_list arguments;
    va_start(arguments, format);
    PrintLimited(limiter, nowMs, format, arguments);
    va_end(arguments);
}
