#pragma once
#include <chrono>

// The main loop's frame timer, on the monotonic clock (never steps back when
// the wall clock is changed). Constructed running.
class ZQHighResTimer {
public:
    ZQHighResTimer() { Restart(); }

    void Restart() { start = std::chrono::steady_clock::now(); }
    // Seconds since the last Restart (or the construction).
    double GetElapsedSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::chrono::steady_clock::time_point start;
};
