#include "net/ZQ2Connection.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2Wire.h"
#include "engine/core/ZQTrace.h"

namespace ZQ2 {

namespace {

constexpr int32_t kMaxCount = 255;
constexpr uint16_t kKindMask = 0xC000;
constexpr uint16_t kKindUnreliable = 0x4000;
constexpr uint16_t kKindReliable = 0x8000;
constexpr uint16_t kKindOrdered = 0xC000;
constexpr uint16_t kLengthMask = 0x3FFF;

}  // namespace

void Connection::Reset() {
    state = ConnFree;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    handshake = lastHeard = lastSend = lastWarning = 0;
    rate = kDefaultRate;
    nextReliableId = nextOrderedId = nextExpectedOrderedId = 0;
    ++generation;
    unreliableOut.clear();
    reliableOut = {};
    orderedOut = {};
    queuedBytes = queuedMessages = 0;
    unreliableIn.clear();
    reliableIn.clear();
    orderedHeld.clear();
    heldBytes = 0;
    heldOverflow = false;
    reliableAcks.clear();
    orderedAcks.clear();
    reliableReceived.Clear();
    sendRing = {};
    receiveRing = {};
    sendNext = receiveNext = 0;
}

void Connection::StartTraffic(uint32_t now) {
    for (RingSlot& slot : sendRing) slot = {now, 0};
    for (RingSlot& slot : receiveRing) slot = {now, 0};
}

void Connection::QueueOutgoing(int32_t channel, const void* data, int32_t length, int32_t priority) {
    QueuedMessage message;
    if (channel == ChannelUnreliable) {
        if (!message.SetData(data, length, 0, priority)) return;
        // After every message of a greater or equal priority.
        auto at = unreliableOut.end();
        while (at != unreliableOut.begin() && std::prev(at)->priority < priority) --at;
        unreliableOut.insert(at, std::move(message));
    } else if (channel == ChannelReliable) {
        if (!message.SetData(data, length, nextReliableId, priority)) return;
        ++nextReliableId;
        auto at = reliableOut.messages.end();
        while (at != reliableOut.messages.begin() && std::prev(at)->priority < priority) --at;
        const uint32_t id = message.id;
        reliableOut.byId[id] = reliableOut.messages.insert(at, std::move(message));
    } else if (channel == ChannelOrdered) {
        if (!message.SetData(data, length, nextOrderedId, priority)) return;
        ++nextOrderedId;
        const uint32_t id = message.id;
        orderedOut.byId[id] = orderedOut.messages.insert(orderedOut.messages.end(), std::move(message));
    } else {
        return;
    }
    queuedBytes += length;
    ++queuedMessages;
}

int32_t Connection::BuildDataPacket(uint8_t* buffer, int32_t capacity, uint32_t resendInterval) {
    if (!buffer || capacity <= 4) return 0;
    const uint32_t now = NetworkClock();

    const uint32_t elapsed = now - sendRing[sendNext].time;
    int64_t recent = 0;
    for (const RingSlot& slot : sendRing) recent += slot.size;
    const int64_t budget = int64_t(uint64_t(rate) * elapsed / 1000) - recent;

    int32_t e = 4;
    int32_t reliableAckCount = 0, orderedAckCount = 0, messageCount = 0;
    auto writeAcks = [&](std::deque<uint32_t>& acks, int32_t& count) {
        // Newest first.
        while (!acks.empty() && e + 4 <= capacity && count < kMaxCount && e <= budget) {
            Put32(buffer + e, acks.back());
            acks.pop_back();
            e += 4;
            ++count;
        }
    };
    writeAcks(reliableAcks, reliableAckCount);
    writeAcks(orderedAcks, orderedAckCount);

    auto writeSequenced = [&](QueuedMessage& message, uint16_t kind) {
        if (message.lastSend != 0 && now - message.lastSend <= resendInterval) return;
        const int32_t length = message.Length();
        if (e + length + 6 > capacity || e > budget) return;
        Put16(buffer + e, uint16_t(length | kind));
        Put32(buffer + e + 2, message.id);
        std::copy(message.data.begin(), message.data.end(), buffer + e + 6);
        message.lastSend = now;
        e += length + 6;
        ++messageCount;
    };
    for (QueuedMessage& message : orderedOut.messages) {
        if (e >= capacity || messageCount >= kMaxCount) break;
        writeSequenced(message, kKindOrdered);
    }
    // Lowest priority first and, within a priority, newest first.
    for (auto it = reliableOut.messages.rbegin(); it != reliableOut.messages.rend(); ++it) {
        if (e >= capacity || messageCount >= kMaxCount) break;
        writeSequenced(*it, kKindReliable);
    }

    for (const QueuedMessage& message : unreliableOut) {
        const int32_t length = message.Length();
        if (messageCount < kMaxCount && e + length + 2 <= capacity && e <= budget) {
            Put16(buffer + e, uint16_t(length | kKindUnreliable));
            std::copy(message.data.begin(), message.data.end(), buffer + e + 2);
            e += length + 2;
            ++messageCount;
        }
        queuedBytes -= length;
        --queuedMessages;
    }
    // Every unreliable message has had its one chance.
    unreliableOut.clear();

    buffer[0] = uint8_t(reliableAckCount);
    buffer[1] = uint8_t(orderedAckCount);
    buffer[2] = uint8_t(messageCount);
    buffer[3] = 0;
    const int32_t size = (reliableAckCount || orderedAckCount || messageCount) ? e : 0;
    Store(sendRing, sendNext, now, size);
    if (size > budget) TRACE_LIMITED("Cropping Data (%d)\n", int(size - budget));
    return size;
}

void Connection::ProcessDataPacket(const uint8_t* body, int32_t length) {
    if (!body || length <= 0) return;
    Store(receiveRing, receiveNext, NetworkClock(), length);
    if (length < 4) return;
    const int32_t reliableAckCount = body[0], orderedAckCount = body[1], messageCount = body[2];

    int32_t at = 4;
    auto readAcks = [&](SequencedQueue& queue, int32_t count) {
        for (int32_t i = 0; i < count && at + 4 <= length; ++i, at += 4) Acknowledge(queue, Get32(body + at));
    };
    readAcks(reliableOut, reliableAckCount);
    readAcks(orderedOut, orderedAckCount);

    for (int32_t i = 0; i < messageCount && at + 2 <= length; ++i) {
        const uint16_t word = Get16(body + at);
        const uint16_t kind = word & kKindMask;
        const int32_t bytes = word & kLengthMask;
        at += 2;
        uint32_t id = 0;
        if (kind == kKindReliable || kind == kKindOrdered) {
            if (at + 4 > length) return;
            id = Get32(body + at);
            at += 4;
        }
        if (at + bytes > length) return;
        if (kind == kKindUnreliable) QueueIncoming(ChannelUnreliable, body + at, bytes, id);
        if (kind == kKindReliable) QueueIncoming(ChannelReliable, body + at, bytes, id);
        if (kind == kKindOrdered) QueueIncoming(ChannelOrdered, body + at, bytes, id);
        at += bytes;
    }
}

void Connection::QueueIncoming(int32_t channel, const uint8_t* data, int32_t length, uint32_t id) {
    if (!data || length <= 0) return;
    QueuedMessage message;
    if (channel == ChannelUnreliable) {
        message.SetData(data, length, id, 0);
        unreliableIn.push_back(std::move(message));
    } else if (channel == ChannelReliable) {
        const ReceivedIds::Verdict verdict = reliableReceived.Mark(id);
        if (verdict == ReceivedIds::Verdict::BeyondWindow) return;
        // Every copy is acknowledged, so a sender whose acknowledgement was
        // lost stops resending; only the first is delivered.
        PushAck(reliableAcks, id);
        if (verdict != ReceivedIds::Verdict::New) return;
        message.SetData(data, length, id, 0);
        reliableIn.push_back(std::move(message));
    } else if (channel == ChannelOrdered) {
        QueueOrderedIncoming(data, length, id);
    }
}

void Connection::QueueOrderedIncoming(const uint8_t* data, int32_t length, uint32_t id) {
    const bool delivered = id - nextExpectedOrderedId >= 0x80000000u;
    if (delivered || orderedHeld.count(id)) {
        PushAck(orderedAcks, id);
        return;
    }
    if (orderedHeld.size() >= kMaxHeldMessages || heldBytes + size_t(length) > kMaxHeldBytes) {
        heldOverflow = true;
        return;
    }
    orderedHeld.emplace(id, std::vector<uint8_t>(data, data + length));
    heldBytes += size_t(length);
    PushAck(orderedAcks, id);
}

std::vector<QueuedMessage> Connection::TakeDeliveries() {
    std::vector<QueuedMessage> due = std::move(unreliableIn);
    unreliableIn.clear();
    for (QueuedMessage& message : reliableIn) due.push_back(std::move(message));
    reliableIn.clear();
    for (auto it = orderedHeld.find(nextExpectedOrderedId); it != orderedHeld.end();
         it = orderedHeld.find(nextExpectedOrderedId)) {
        QueuedMessage message;
        message.id = it->first;
        message.data = std::move(it->second);
        heldBytes -= message.data.size();
        orderedHeld.erase(it);
        ++nextExpectedOrderedId;
        due.push_back(std::move(message));
    }
    return due;
}

int32_t Connection::GetQueuedBytes(int32_t* messages) const {
    if (messages) *messages = queuedMessages;
    return queuedBytes;
}

float Connection::RingRate(const Ring& ring, int32_t next, uint32_t now) {
    const uint32_t elapsed = now - ring[next].time;
    if (elapsed == 0) return 0.0f;
    int64_t total = 0;
    for (const RingSlot& slot : ring) total += slot.size;
    return float(total) / (float(elapsed) / 1000.0f);
}

void Connection::Store(Ring& ring, int32_t& next, uint32_t now, int32_t size) {
    ring[next] = {now, size};
    next = (next + 1) % kRingSlots;
}

void Connection::Acknowledge(SequencedQueue& queue, uint32_t id) {
    auto found = queue.byId.find(id);
    if (found == queue.byId.end()) return;
    queuedBytes -= found->second->Length();
    --queuedMessages;
    queue.messages.erase(found->second);
    queue.byId.erase(found);
}

void Connection::PushAck(std::deque<uint32_t>& acks, uint32_t id) {
    if (acks.size() >= kMaxPendingAcks) acks.pop_front();
    acks.push_back(id);
}

}  // namespace ZQ2
