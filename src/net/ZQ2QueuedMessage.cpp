#include "net/ZQ2QueuedMessage.h"

namespace ZQ2 {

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
