/*
 * Decides whether a peer may be sent a handshake challenge, computes the challenge and checks the
 * reply. MayChallenge is the gate and spends from the token buckets; ChallengeFor and IsAnswer
 * compute the same keyed hash, so no challenge is stored. Completed remembers an address, which
 * moves its later requests from its subnet's budget to the one for known sources. The key is made
 * once in the constructor and also picks the table slots.
 */
#include "net/ZQ2ChallengeGuard.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ZQ2 {

// The key array has 16 bytes and Hash copies 8 into a uint64_t, so other sizes would overrun them.
static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);

namespace {
// Distinguish the slot hashes from the window hashes (windows are 16-bit).
constexpr uint32_t kSlotTag = 0x10000;
constexpr uint32_t kKnownTag = 0x20000;
}  // namespace

ChallengeGuard::ChallengeGuard() : sources(kSourceSlots), subnets(kSourceSlots), known(kKnownSlots, 0) {
    // Must precede the key generation. A result of 1 means already initialised, so only negatives
    // are failures.
    if (sodium_init() < 0) std::abort();
    crypto_shorthash_keygen(key.data());
    total.milli = uint64_t(kChallengeBurst) * 1000;
    knownTotal.milli = uint64_t(kKnownBurst) * 1000;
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
    // The cast wraps window 0 back to 65535, matching ChallengeFor. At 70000 ms the window is 1,
    // and values from 1 and 0 are accepted.
    return value == uint32_t(Hash(peer, window)) || value == uint32_t(Hash(peer, uint16_t(window - 1)));
}

void ChallengeGuard::Bucket::Refill(uint32_t now, uint32_t perSecond, uint32_t burst) {
    // Milliseconds times a rate per second gives thousandths: 500 ms at 2 a second earns 1000, one
    // challenge. The unsigned difference stays right when the clock wraps.
    milli = std::min<uint64_t>(milli + uint64_t(now - time) * perSecond, uint64_t(burst) * 1000);
    time = now;
}

ChallengeGuard::Source& ChallengeGuard::SourceOf(std::vector<Source>& table, uint32_t address, uint32_t now,
                                                 uint32_t burst) {
    // A small set of slots per hash of the address alone, so that a few
    // addresses sharing a hash do not keep pushing each other out.
    sockaddr_in keyed{};
    keyed.sin_addr.s_addr = address;
    const size_t ways = table.size() / kSourceWays;
    // With 8192 slots in sets of 4 there are 2048 sets; a hash of 2050 gives set 2, slots 8 to 11.
    const size_t first = (Hash(keyed, kSlotTag) % ways) * kSourceWays;
    Source* slot = &table[first];
    for (size_t way = 0; way < kSourceWays; ++way) {
        Source& candidate = table[first + way];
        if (candidate.used && candidate.address == address) return candidate;
        // A free slot beats any used one; otherwise the oldest refill time loses, compared by
        // signed difference to survive clock wrap.
        if (!candidate.used || (slot->used && int32_t(candidate.bucket.time - slot->bucket.time) < 0))
            slot = &candidate;
    }
    // A newcomer starts with a full bucket.
    *slot = {};
    slot->address = address;
    slot->used = true;
    slot->bucket = {uint64_t(burst) * 1000, now};
    return *slot;
}

size_t ChallengeGuard::KnownSlot(uint32_t address) const {
    sockaddr_in keyed{};
    keyed.sin_addr.s_addr = address;
    return size_t(Hash(keyed, kKnownTag) % kKnownSlots);
}

void ChallengeGuard::Completed(const sockaddr_in& peer) {
    // A later address with the same slot replaces the earlier one, which then counts as a stranger
    // again.
    if (peer.sin_addr.s_addr != 0) known[KnownSlot(peer.sin_addr.s_addr)] = peer.sin_addr.s_addr;
}

bool ChallengeGuard::IsKnown(uint32_t address) const {
    return address != 0 && known[KnownSlot(address)] == address;
}

bool ChallengeGuard::MayChallenge(const sockaddr_in& peer, uint32_t now, uint32_t resendInterval) {
    Source& source = SourceOf(sources, peer.sin_addr.s_addr, now, kSourceBurst);
    // A repeat this soon is turned away before any budget is touched and is not counted as
    // refused.
    if (source.challenged && source.lastPort == peer.sin_port && now - source.lastTime <= resendInterval)
        return false;
    source.bucket.Refill(now, kSourcePerSecond, kSourceBurst);
    // A known source draws on its own budget first, then on everyone's; a
    // stranger on its network's and everyone's.
    Bucket* net = nullptr;
    Bucket* pool = &total;
    total.Refill(now, kChallengesPerSecond, kChallengeBurst);
    if (IsKnown(peer.sin_addr.s_addr)) {
        knownTotal.Refill(now, kKnownPerSecond, kKnownBurst);
        if (knownTotal.milli >= 1000) pool = &knownTotal;
    } else {
        net = &SourceOf(subnets, peer.sin_addr.s_addr & htonl(0xFFFFFF00u), now, kSubnetBurst).bucket;
        net->Refill(now, kSubnetPerSecond, kSubnetBurst);
    }
    // Every budget is checked before any is spent, so a refusal costs none of them.
    if (source.bucket.milli < 1000 || pool->milli < 1000 || (net && net->milli < 1000)) {
        ++refused;
        return false;
    }
    source.bucket.milli -= 1000;
    pool->milli -= 1000;
    if (net) net->milli -= 1000;
    source.challenged = true;
    source.lastPort = peer.sin_port;
    source.lastTime = now;
    return true;
}

}  // namespace ZQ2
