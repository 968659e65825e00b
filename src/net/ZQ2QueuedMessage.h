#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZQ2 {

// What an unreliable message is the whole state of: the bits of its first
// bytes (the type word's among them) that name the thing it describes. Two
// messages of one subject kind whose named bits agree describe the same
// thing, and the newer makes the older worthless: a paddle's position, a
// player's round trip. A message shorter than the mask is no whole state.
struct Subject {
    std::vector<uint8_t> mask;

    bool Covers(int32_t length) const { return length >= int32_t(mask.size()); }
    bool Same(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength) const;
};

// One queued copy of a message, outgoing or received.
struct QueuedMessage {
    uint32_t id = 0;        // 0 on the unreliable channel
    uint32_t lastSend = 0;  // network-clock time of the last transmission, 0 = never
    int32_t priority = 0;   // orders the outgoing unreliable and reliable queues
    // Outgoing unreliable: the kind of subject whose whole state the message
    // is (not owned), null when it is none.
    const Subject* subject = nullptr;
    std::vector<uint8_t> data;

    int32_t Length() const { return int32_t(data.size()); }
    // Replaces the copy; false (and nothing stored) for no data or a length
    // not above 0.
    bool SetData(const void* bytes, int32_t length, uint32_t messageId, int32_t messagePriority);
};

}  // namespace ZQ2
