/*
 * Compares two messages under a subject's mask and fills a queued message with its own copy of the
 * bytes.
 */
#include "net/ZQ2QueuedMessage.h"

namespace ZQ2 {

bool Subject::Same(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength) const {
    if (!Covers(aLength) || !Covers(bLength)) return false;
    // Both lengths were checked above, so neither read overruns. With mask 0xF0, 0x12 and 0x1F
    // agree.
    for (std::size_t i = 0; i < mask.size(); ++i)
        if ((a[i] ^ b[i]) & mask[i]) return false;
    return true;
}

bool QueuedMessage::SetData(const void* bytes, int32_t length, uint32_t messageId, int32_t messagePriority) {
    if (!bytes || length <= 0) return false;
    const auto* first = static_cast<const uint8_t*>(bytes);
    data.assign(first, first + length);
    id = messageId;
    priority = messagePriority;
    lastSend = 0;
    return true;
}

}  // namespace ZQ2
