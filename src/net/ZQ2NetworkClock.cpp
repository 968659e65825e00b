#include "net/ZQ2NetworkClock.h"

#include <atomic>
#include <chrono>

namespace ZQ2 {

namespace {
std::atomic<uint32_t> clockNow{0};
std::atomic<bool> manualClock{false};
}  // namespace

uint32_t SystemMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void UpdateNetworkClock() {
    if (!manualClock.load(std::memory_order_relaxed)) clockNow.store(SystemMilliseconds(), std::memory_order_relaxed);
}

uint32_t NetworkClock() { return clockNow.load(std::memory_order_relaxed); }

void SetManualNetworkClock(uint32_t now) {
    manualClock.store(true, std::memory_order_relaxed);
    clockNow.store(now, std::memory_order_relaxed);
}

void UseSystemNetworkClock() {
    manualClock.store(false, std::memory_order_relaxed);
    UpdateNetworkClock();
}

}  // namespace ZQ2
