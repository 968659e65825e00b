/*
 * Admits ten lines per window; a window opens on the first call 1000 ms or more after the last one
 * opened, clock wrap included.
 */
#include "net/ZQ2TraceLimit.h"

#include <cstdio>

namespace ZQ2 {

bool TraceLimit::Allow(uint32_t now) {
    if (!started || now - windowStart >= 1000) {
        if (held > 0) std::printf("(%u similar trace lines held back)\n", unsigned(held));
        started = true;
        windowStart = now;
        lines = held = 0;
    }
    if (lines >= kLinesPerSecond) {
        ++held;
        return false;
    }
    ++lines;
    return true;
}

}  // namespace ZQ2
