#include "net/ZQ2ReceivedIds.h"

namespace ZQ2 {

ReceivedIds::Verdict ReceivedIds::Mark(uint32_t id) {
    const uint32_t distance = id - base;
    if (distance >= 0x80000000u) return Verdict::Duplicate;
    if (distance >= kWindow) return Verdict::BeyondWindow;
    if (Bit(id)) return Verdict::Duplicate;
    bits[(id % kWindow) / 64] |= uint64_t(1) << (id % 64);
    // The slot of an id below the base is reused for the id kWindow above
    // it, so each one is cleared as the base passes it.
    while (Bit(base)) {
        bits[(base % kWindow) / 64] &= ~(uint64_t(1) << (base % 64));
        ++base;
    }
    return Verdict::New;
}

bool ReceivedIds::Has(uint32_t id) const {
    const uint32_t distance = id - base;
    if (distance >= 0x80000000u) return true;
    return distance < kWindow && Bit(id);
}

void ReceivedIds::Clear() {
    base = 0;
    bits.fill(0);
}

}  // namespace ZQ2
