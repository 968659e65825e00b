#pragma once
#include <netinet/in.h>

#include <array>
#include <cstdint>

namespace ZQ2 {

// The server's side of the handshake without state per requester: the
// challenge is a keyed hash of the requester's address, port and a coarse
// time window, so a reply proves the address without any record having been
// held for it. Answers are limited per address and in total, so forged
// requests cannot turn the server into a flood towards someone else.
class ChallengeGuard {
public:
    // A window lasts 65.5 s; a reply is accepted in its window and the next,
    // longer than a client keeps replying before it gives up.
    static constexpr int kWindowShift = 16;
    // Challenges per second in total, and the burst allowed at once.
    static constexpr uint32_t kChallengesPerSecond = 128;
    static constexpr uint32_t kChallengeBurst = 128;
    static constexpr size_t kRecentSlots = 1024;
    static constexpr size_t kRecentWays = 4;

    ChallengeGuard();  // a fresh random key

    uint32_t ChallengeFor(const sockaddr_in& peer, uint32_t now) const;
    // Whether the reply value (already unmasked) answers a recent challenge.
    bool IsAnswer(const sockaddr_in& peer, uint32_t value, uint32_t now) const;
    // Whether a challenge may go to this peer now: not within the resend
    // interval of the last one to the same address and port, and within the
    // total budget. Counts the challenge when it may.
    bool MayChallenge(const sockaddr_in& peer, uint32_t now, uint32_t resendInterval);

private:
    uint64_t Hash(const sockaddr_in& peer, uint32_t tag) const;

    struct Recent {
        uint32_t address = 0;
        uint16_t port = 0;
        bool used = false;
        uint32_t time = 0;
    };
    std::array<uint8_t, 16> key{};
    std::array<Recent, kRecentSlots> recent{};
    uint64_t budgetMilli;  // thousandths of a challenge
    uint32_t budgetTime = 0;
    bool budgetStarted = false;
};

}  // namespace ZQ2
