#pragma once
#include <cstdint>
#include <vector>

namespace ZQ2 {

// One queued copy of a message, outgoing or received.
struct QueuedMessage {
    uint32_t id = 0;        // 0 on the unreliable channel
    uint32_t lastSend = 0;  // network-clock time of the last transmission, 0 = never (unreliable: held over)
    int32_t priority = 0;   // orders the outgoing unreliable and reliable queues
    // Outgoing unreliable: how many first bytes name the subject whose whole
    // state the message is (0: it is not one).
    int32_t subjectPrefix = 0;
    std::vector<uint8_t> data;

    int32_t Length() const { return int32_t(data.size()); }
    // Replaces the copy; false (and nothing stored) for no data or a length
    // not above 0.
    bool SetData(const void* bytes, int32_t length, uint32_t messageId, int32_t messagePriority);
};

}  // namespace ZQ2
