/*
 * Keeps one cached reading of the monotonic clock in milliseconds and microseconds, which readers
 * see unchanged until the next update; while the manual flag is set, updates leave it alone. Both
 * read 0 before the first update or manual set.
 */
#include "net/ZQ2NetworkClock.h"

#include <atomic>
#include <chrono>

namespace ZQ2 {

namespace {
std::atomic<uint32_t> clockNow{0};
std::atomic<uint64_t> microsNow{0};
std::atomic<bool> manualClock{false};

uint64_t SystemMicroseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void StoreSystemTime() {
    // A single reading feeds both values, so they name the same instant.
    const uint64_t micros = SystemMicroseconds();
    microsNow.store(micros, std::memory_order_relaxed);
    clockNow.store(uint32_t(micros / 1000), std::memory_order_relaxed);
}
}  // namespace

// Reads the clock afresh, so neither the cache nor manual mode affects it.
uint32_t SystemMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void UpdateNetworkClock() {
    if (!manualClock.load(std::memory_order_relaxed)) StoreSystemTime();
}

uint32_t NetworkClock() { return clockNow.load(std::memory_order_relaxed); }

uint64_t NetworkMicros() { return microsNow.load(std::memory_order_relaxed); }

void SetManualNetworkClock(uint32_t now) {
    // The microseconds move by the (wrapping) step of the milliseconds, so
    // they keep rising when a test takes the clock across its wrap.
    const uint32_t step = manualClock.exchange(true, std::memory_order_relaxed)
                              ? now - clockNow.load(std::memory_order_relaxed)
                              : 0;
    // Going from 0xFFFFFFF0 to 0x10 is a step of 32, adding 32000; the first manual call adds
    // nothing.
    microsNow.fetch_add(uint64_t(step) * 1000, std::memory_order_relaxed);
    clockNow.store(now, std::memory_order_relaxed);
}

void UseSystemNetworkClock() {
    // Cleared first, or the update below would keep the manual time.
    manualClock.store(false, std::memory_order_relaxed);
    UpdateNetworkClock();
}

bool IsManualNetworkClock() { return manualClock.load(std::memory_order_relaxed); }

}  // namespace ZQ2
