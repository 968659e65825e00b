#pragma once
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ZQ2 {

// The server's side of the handshake without state per requester: the
// challenge is a keyed hash of the requester's address, port and a coarse
// time window, so a reply proves the address without any record having been
// held for it. Answers are limited per source address and in total, so
// forged requests can neither turn the server into a flood towards someone
// else nor, coming from many addresses, crowd out a real client.
class ChallengeGuard {
public:
    // A window lasts 65.5 s; a reply is accepted in its window and the next,
    // longer than a client keeps replying before it gives up.
    static constexpr int kWindowShift = 16;
    // Challenges per second in total, and the burst allowed at once: with
    // its UDP and IP headers a challenge is 36 bytes, so this is about
    // 150 KB a second, within the upload of a room's host.
    static constexpr uint32_t kChallengesPerSecond = 4096;
    static constexpr uint32_t kChallengeBurst = 4096;
    // Per source address, whatever its ports: enough for a few clients
    // behind one router, each asking once a resend interval.
    static constexpr uint32_t kSourcePerSecond = 2;
    static constexpr uint32_t kSourceBurst = 4;
    // Per /24, for sources that never completed a handshake: forged
    // requests from one network spend its budget, not everyone's.
    static constexpr uint32_t kSubnetPerSecond = 64;
    static constexpr uint32_t kSubnetBurst = 128;
    // Sources that completed a handshake before have a budget of their own
    // that strangers' requests cannot spend.
    static constexpr uint32_t kKnownPerSecond = 1024;
    static constexpr uint32_t kKnownBurst = 1024;
    static constexpr size_t kKnownSlots = 4096;
    // Sources remembered; the least recent of a set gives way.
    static constexpr size_t kSourceSlots = 8192;
    static constexpr size_t kSourceWays = 4;

    ChallengeGuard();  // a fresh random key

    uint32_t ChallengeFor(const sockaddr_in& peer, uint32_t now) const;
    // Whether the reply value (already unmasked) answers a recent challenge.
    bool IsAnswer(const sockaddr_in& peer, uint32_t value, uint32_t now) const;
    // Whether a challenge may go to this peer now: not within the resend
    // interval of the last one to the same address and port, within the
    // source address's budget and within the total budget. Counts the
    // challenge when it may.
    bool MayChallenge(const sockaddr_in& peer, uint32_t now, uint32_t resendInterval);
    // The peer answered a challenge: its address is known from now on.
    void Completed(const sockaddr_in& peer);
    bool IsKnown(uint32_t address) const;
    // Requests left without a challenge by the budgets.
    uint64_t Refused() const { return refused; }

private:
    // Thousandths of a challenge, earned at a rate up to a cap.
    struct Bucket {
        uint64_t milli = 0;
        uint32_t time = 0;
        void Refill(uint32_t now, uint32_t perSecond, uint32_t burst);
    };
    struct Source {
        uint32_t address = 0;
        bool used = false;
        bool challenged = false;
        uint16_t lastPort = 0;  // of the last challenge to the address
        uint32_t lastTime = 0;
        Bucket bucket;
    };

    uint64_t Hash(const sockaddr_in& peer, uint32_t tag) const;
    size_t KnownSlot(uint32_t address) const;
    // The address's record in the table, a newcomer's with a full bucket.
    Source& SourceOf(std::vector<Source>& table, uint32_t address, uint32_t now, uint32_t burst);

    std::array<uint8_t, 16> key{};
    std::vector<Source> sources;
    std::vector<Source> subnets;
    // Known addresses, one a slot by a keyed hash; 0 for none.
    std::vector<uint32_t> known;
    Bucket total;
    Bucket knownTotal;
    uint64_t refused = 0;
};

}  // namespace ZQ2
