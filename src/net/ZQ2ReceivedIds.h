#pragma once
#include <array>
#include <cstdint>

namespace ZQ2 {

// Which ids of a sequenced channel have arrived: every id below the base,
// and a bitmap of those in the window above it. The base moves up as the
// gaps fill, so a late copy of any id is recognised however late it comes,
// in fixed memory. Ids are compared by their distance from the base, so the
// window keeps working when the 32-bit ids wrap.
class ReceivedIds {
public:
    static constexpr uint32_t kWindow = 16384;

    enum class Verdict { New, Duplicate, BeyondWindow };

    // Records the id; BeyondWindow leaves it unrecorded (the sender resends
    // it once the gap below has filled).
    Verdict Mark(uint32_t id);
    bool Has(uint32_t id) const;
    void Clear();
    // Every id below this one has arrived.
    uint32_t Base() const { return base; }

private:
    bool Bit(uint32_t id) const { return (bits[(id % kWindow) / 64] >> (id % 64)) & 1; }

    uint32_t base = 0;
    std::array<uint64_t, kWindow / 64> bits{};
};

}  // namespace ZQ2
