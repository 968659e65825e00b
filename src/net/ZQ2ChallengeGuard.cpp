#include "net/ZQ2ChallengeGuard.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ZQ2 {

static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);

namespace {
// Distinguishes the slot hash from the window hashes (windows are 16-bit).
constexpr uint32_t kSlotTag = 0x10000;
}  // namespace

ChallengeGuard::ChallengeGuard() : budgetMilli(uint64_t(kChallengeBurst) * 1000) {
    if (sodium_init() < 0) std::abort();
    crypto_shorthash_keygen(key.data());
}

uint64_t ChallengeGuard::Hash(const sockaddr_in& peer, uint32_t tag) const {
    uint8_t message[10];
    std::memcpy(message, &peer.sin_addr.s_addr, 4);
    std::memcpy(message + 4, &peer.sin_port, 2);
    std::memcpy(message + 6, &tag, 4);
    uint8_t out[crypto_shorthash_BYTES];
    crypto_shorthash(out, message, sizeof message, key.data());
    uint64_t value;
    std::memcpy(&value, out, sizeof value);
    return value;
}

uint32_t ChallengeGuard::ChallengeFor(const sockaddr_in& peer, uint32_t now) const {
    return uint32_t(Hash(peer, uint16_t(now >> kWindowShift)));
}

bool ChallengeGuard::IsAnswer(const sockaddr_in& peer, uint32_t value, uint32_t now) const {
    const uint16_t window = uint16_t(now >> kWindowShift);
    return value == uint32_t(Hash(peer, window)) || value == uint32_t(Hash(peer, uint16_t(window - 1)));
}

bool ChallengeGuard::MayChallenge(const sockaddr_in& peer, uint32_t now, uint32_t resendInterval) {
    // A small set of slots per hash, so that a few addresses sharing a hash
    // do not keep pushing each other out; the least recent one gives way.
    const size_t first = (Hash(peer, kSlotTag) % (kRecentSlots / kRecentWays)) * kRecentWays;
    Recent* slot = &recent[first];
    for (size_t way = 0; way < kRecentWays; ++way) {
        Recent& candidate = recent[first + way];
        if (candidate.used && candidate.address == peer.sin_addr.s_addr && candidate.port == peer.sin_port) {
            slot = &candidate;
            break;
        }
        if (!candidate.used || (slot->used && int32_t(candidate.time - slot->time) < 0)) slot = &candidate;
    }
    const bool same = slot->used && slot->address == peer.sin_addr.s_addr && slot->port == peer.sin_port;
    if (same && now - slot->time <= resendInterval) return false;

    if (budgetStarted) {
        const uint64_t earned = uint64_t(now - budgetTime) * kChallengesPerSecond;
        budgetMilli = std::min<uint64_t>(budgetMilli + earned, uint64_t(kChallengeBurst) * 1000);
    }
    budgetTime = now;
    budgetStarted = true;
    if (budgetMilli < 1000) return false;
    budgetMilli -= 1000;
    *slot = {peer.sin_addr.s_addr, peer.sin_port, true, now};
    return true;
}

}  // namespace ZQ2
