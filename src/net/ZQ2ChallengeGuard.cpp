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

ChallengeGuard::ChallengeGuard() : sources(kSourceSlots) {
    if (sodium_init() < 0) std::abort();
    crypto_shorthash_keygen(key.data());
    total.milli = uint64_t(kChallengeBurst) * 1000;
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

void ChallengeGuard::Bucket::Refill(uint32_t now, uint32_t perSecond, uint32_t burst) {
    milli = std::min<uint64_t>(milli + uint64_t(now - time) * perSecond, uint64_t(burst) * 1000);
    time = now;
}

ChallengeGuard::Source& ChallengeGuard::SourceOf(const sockaddr_in& peer, uint32_t now) {
    // A small set of slots per hash of the address alone, so that a few
    // addresses sharing a hash do not keep pushing each other out.
    sockaddr_in address = peer;
    address.sin_port = 0;
    const size_t first = (Hash(address, kSlotTag) % (kSourceSlots / kSourceWays)) * kSourceWays;
    Source* slot = &sources[first];
    for (size_t way = 0; way < kSourceWays; ++way) {
        Source& candidate = sources[first + way];
        if (candidate.used && candidate.address == peer.sin_addr.s_addr) return candidate;
        if (!candidate.used || (slot->used && int32_t(candidate.bucket.time - slot->bucket.time) < 0))
            slot = &candidate;
    }
    // A newcomer starts with a full bucket.
    *slot = {};
    slot->address = peer.sin_addr.s_addr;
    slot->used = true;
    slot->bucket = {uint64_t(kSourceBurst) * 1000, now};
    return *slot;
}

bool ChallengeGuard::MayChallenge(const sockaddr_in& peer, uint32_t now, uint32_t resendInterval) {
    Source& source = SourceOf(peer, now);
    if (source.challenged && source.lastPort == peer.sin_port && now - source.lastTime <= resendInterval)
        return false;
    source.bucket.Refill(now, kSourcePerSecond, kSourceBurst);
    total.Refill(now, kChallengesPerSecond, kChallengeBurst);
    if (source.bucket.milli < 1000 || total.milli < 1000) return false;
    source.bucket.milli -= 1000;
    total.milli -= 1000;
    source.challenged = true;
    source.lastPort = peer.sin_port;
    source.lastTime = now;
    return true;
}

}  // namespace ZQ2
