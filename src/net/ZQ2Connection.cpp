#include "net/ZQ2Connection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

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

// What the budget's window of packets spans at a pump a frame.
constexpr uint64_t kBudgetWindowMs = 500;

// A queue that emptied after holding this many keeps no pool.
constexpr size_t kKeptNodes = 1024;

}  // namespace

template <typename Drop>
void Connection::RemoveUnreliable(Drop drop) {
    size_t kept = 0;
    for (size_t i = 0; i < unreliableCount; ++i) {
        QueuedMessage& message = unreliableOut[i];
        if (drop(std::as_const(message), kept)) {
            queuedBytes -= message.Length();
            unreliableBytes -= size_t(message.Length());
            --queuedMessages;
            continue;
        }
        // The dropped ones' buffers move behind the kept ones, for reuse.
        if (kept != i) std::swap(unreliableOut[kept], message);
        ++kept;
    }
    unreliableCount = kept;
}

// ------------------------------------------------------------ inbox

void Inbox::Add(uint32_t id, const uint8_t* data, int32_t length) {
    entries.push_back({id, uint32_t(bytes.size()), length});
    bytes.insert(bytes.end(), data, data + length);
}

void Inbox::Append(const Inbox& other) {
    const uint32_t base = uint32_t(bytes.size());
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    for (Entry entry : other.entries) {
        entry.offset += base;
        entries.push_back(entry);
    }
}

// ------------------------------------------------------------ sequenced queue

void Connection::SequencedQueue::Insert(const void* data, int32_t length, uint32_t id, int32_t priority) {
    int32_t node;
    if (!freeNodes.empty()) {
        node = freeNodes.back();
        freeNodes.pop_back();
    } else {
        node = int32_t(nodes.size());
        nodes.emplace_back();
    }
    Node& made = nodes[size_t(node)];
    made.message.SetData(data, length, id, priority);
    int32_t after = tail;
    while (after != kNone && nodes[size_t(after)].message.priority < priority) after = nodes[size_t(after)].prev;
    made.prev = after;
    made.next = after == kNone ? head : nodes[size_t(after)].next;
    (made.next == kNone ? tail : nodes[size_t(made.next)].prev) = node;
    (after == kNone ? head : nodes[size_t(after)].next) = node;

    shortest = count == 0 ? length : std::min(shortest, length);
    ++count;
    if (ringCount == 0) {
        firstId = id;
        ringStart = 0;
    }
    if (ringCount == ring.size()) {
        // Double the ring, unrolled from its start.
        std::vector<int32_t> grown(ring.empty() ? 64 : ring.size() * 2, kNone);
        for (uint32_t i = 0; i < ringCount; ++i) grown[i] = Slot(i);
        ring = std::move(grown);
        ringStart = 0;
    }
    // Ids are queued one apart, so the new one is the next slot.
    Slot(ringCount++) = node;
}

int32_t Connection::SequencedQueue::Remove(uint32_t id) {
    const uint32_t offset = id - firstId;
    if (offset >= ringCount) return -1;
    int32_t& slot = Slot(offset);
    const int32_t node = slot;
    if (node == kNone) return -1;
    slot = kNone;
    while (ringCount > 0 && Slot(0) == kNone) {
        ringStart = (ringStart + 1) & (ring.size() - 1);
        --ringCount;
        ++firstId;
    }

    Node& gone = nodes[size_t(node)];
    (gone.prev == kNone ? head : nodes[size_t(gone.prev)].next) = gone.next;
    (gone.next == kNone ? tail : nodes[size_t(gone.next)].prev) = gone.prev;
    const int32_t length = gone.message.Length();
    freeNodes.push_back(node);
    if (--count == 0 && nodes.size() > kKeptNodes) Clear();
    return length;
}

void Connection::SequencedQueue::Clear() { *this = SequencedQueue{}; }

// ------------------------------------------------------------ connection

void Connection::Reset() {
    state = ConnFree;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    handshake = lastHeard = lastSend = lastWarning = 0;
    rate = kDefaultRate;
    nextReliableId = nextOrderedId = nextExpectedOrderedId = 0;
    ++generation;
    unreliableOut = {};
    unreliableCount = 0;
    unreliableBytes = 0;
    moreToSend = false;
    reliableOut.Clear();
    orderedOut.Clear();
    queuedBytes = queuedMessages = 0;
    unreliableIn = {};
    reliableIn = {};
    orderedIn = {};
    waiting = {};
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

void Connection::StartTraffic() {
    const uint64_t now = NetworkMicros();
    for (RingSlot& slot : sendRing) slot = {now, 0};
    for (RingSlot& slot : receiveRing) slot = {now, 0};
}

void Connection::QueueOutgoing(int32_t channel, const void* data, int32_t length, int32_t priority,
                               const Subject* subject) {
    if (!data || length <= 0) return;
    if (channel == ChannelUnreliable) {
        // Waiting unreliable messages are bounded: past the bound a new one
        // is dropped, as the channel allows.
        if (unreliableBytes + size_t(length) > kMaxWaitingUnreliableBytes) {
            TraceLimitedAt(cropTraces, NetworkClock(), "Unreliable message dropped: %d bytes wait\n",
                           int(unreliableBytes));
            return;
        }
        unreliableBytes += size_t(length);
        if (subject && !subject->Covers(length)) subject = nullptr;
        // A newer state of a subject takes the older one's place in line.
        if (const size_t place = DropSupersededUnreliable(data, length, subject, priority); place != kNoPlace) {
            QueuedMessage& older = unreliableOut[place];
            queuedBytes -= older.Length();
            unreliableBytes -= size_t(older.Length());
            --queuedMessages;
            older.SetData(data, length, 0, priority);
        } else {
            // The slot past the live ones keeps the buffer of a message
            // already sent; it is filled and turned into place.
            if (unreliableCount == unreliableOut.size()) unreliableOut.emplace_back();
            unreliableOut[unreliableCount].SetData(data, length, 0, priority);
            unreliableOut[unreliableCount].subject = subject;
            // After every message of a greater or equal priority.
            size_t at = unreliableCount;
            while (at > 0 && unreliableOut[at - 1].priority < priority) --at;
            const auto first = unreliableOut.begin();
            std::rotate(first + long(at), first + long(unreliableCount), first + long(unreliableCount + 1));
            ++unreliableCount;
        }
    } else if (channel == ChannelReliable) {
        reliableOut.Insert(data, length, nextReliableId++, priority);
    } else if (channel == ChannelOrdered) {
        // Every ordered message has the same priority, so each goes last.
        orderedOut.Insert(data, length, nextOrderedId++, 0);
    } else {
        return;
    }
    queuedBytes += length;
    ++queuedMessages;
}

int32_t Connection::BuildDataPacket(uint8_t* buffer, int32_t capacity, uint32_t resendInterval) {
    moreToSend = false;
    if (!buffer || capacity <= 4) return 0;
    const uint32_t now = NetworkClock();

    // Past 12 days the budget is beyond any packet anyway; the cap keeps
    // the product within 64 bits.
    const uint64_t elapsed = std::min<uint64_t>(RingSpan(sendRing, sendNext), uint64_t(1) << 40);
    int64_t recent = 0;
    for (const RingSlot& slot : sendRing) recent += slot.size;
    const int64_t budget = int64_t(uint64_t(rate) * elapsed / 1000000) - recent;

    int32_t e = 4;
    int32_t reliableAckCount = 0, orderedAckCount = 0, messageCount = 0;
    // Set when something due stayed out for lack of room (not of budget).
    bool leftOut = false;
    auto writeAcks = [&](std::deque<uint32_t>& acks, int32_t& count) {
        // Newest first.
        while (!acks.empty() && e + 4 <= capacity && count < kMaxCount && e <= budget) {
            Put32(buffer + e, acks.back());
            acks.pop_back();
            e += 4;
            ++count;
        }
        leftOut |= !acks.empty();
    };
    writeAcks(reliableAcks, reliableAckCount);
    writeAcks(orderedAcks, orderedAckCount);

    // A walk ends once no message left in its queue could fit, or the
    // budget is spent: nothing further would be written, and a long queue
    // would otherwise be walked whole at every build.
    auto roomFor = [&](const SequencedQueue& queue) {
        const bool room = e + queue.ShortestLength() + 6 <= capacity && messageCount < kMaxCount;
        leftOut |= !room;
        return room && e <= budget;
    };
    auto writeSequenced = [&](QueuedMessage& message, uint16_t kind) {
        if (message.lastSend != 0 && now - message.lastSend <= resendInterval) return;
        const int32_t length = message.Length();
        if (e + length + 6 > capacity) {
            leftOut = true;
            return;
        }
        Put16(buffer + e, uint16_t(length | kind));
        Put32(buffer + e + 2, message.id);
        std::memcpy(buffer + e + 6, message.data.data(), size_t(length));
        message.lastSend = now;
        e += length + 6;
        ++messageCount;
    };
    for (int32_t node = orderedOut.First(); node != SequencedQueue::kNone && roomFor(orderedOut);
         node = orderedOut.Next(node))
        writeSequenced(orderedOut.At(node), kKindOrdered);
    // Lowest priority first and, within a priority, newest first.
    for (int32_t node = reliableOut.Last(); node != SequencedQueue::kNone && roomFor(reliableOut);
         node = reliableOut.Previous(node))
        writeSequenced(reliableOut.At(node), kKindReliable);

    // An unreliable message that is not written waits in its place for the
    // next packet (a newer state of its subject may take it meanwhile,
    // QueueOutgoing).
    constexpr uint32_t kWritten = 1;  // the id is free on this channel
    size_t written = 0;
    auto writeUnreliable = [&](QueuedMessage& message) {
        const int32_t length = message.Length();
        if (e + length + 2 > capacity) {
            leftOut = true;
            return false;
        }
        Put16(buffer + e, uint16_t(length | kKindUnreliable));
        std::memcpy(buffer + e + 2, message.data.data(), size_t(length));
        e += length + 2;
        ++messageCount;
        message.id = kWritten;
        ++written;
        return true;
    };
    // Whole states go first, smallest first, each only where it fits within
    // the budget: a small one (a paddle's position, a ping) never waits
    // behind a large one (a ball update), and none overdraws the budget,
    // which would hold back every state behind it while the one that waits
    // is only ever replaced by its newer state. States of different subjects
    // say nothing of one another's order. One larger than the budget of a
    // whole window at this rate could ever be goes as the rest do.
    auto fitsSomeBudget = [&](const QueuedMessage& message) {
        return uint64_t(message.Length()) + 6 <= uint64_t(rate) * kBudgetWindowMs / 1000;
    };
    waitingStates.clear();
    for (size_t i = 0; i < unreliableCount; ++i)
        if (unreliableOut[i].subject && fitsSomeBudget(unreliableOut[i])) waitingStates.push_back(i);
    std::stable_sort(waitingStates.begin(), waitingStates.end(),
                     [&](size_t a, size_t b) { return unreliableOut[a].Length() < unreliableOut[b].Length(); });
    for (const size_t i : waitingStates) {
        QueuedMessage& message = unreliableOut[i];
        if (messageCount >= kMaxCount || e + message.Length() + 2 > budget) break;
        writeUnreliable(message);
    }
    // Then the rest in their order while the budget lasts; the last one may
    // carry the packet past it. The walk ends at the first that does not
    // fit: a shorter one behind it would overtake it (three chat lines
    // would arrive 1, 3, 2), and a lower priority would pass a higher one.
    for (size_t i = 0; i < unreliableCount && messageCount < kMaxCount && e <= budget; ++i)
        if (QueuedMessage& message = unreliableOut[i];
            message.id != kWritten && !(message.subject && fitsSomeBudget(message)) && !writeUnreliable(message))
            break;
    if (written > 0) RemoveUnreliable([](const QueuedMessage& message, size_t) { return message.id == kWritten; });
    if (messageCount >= kMaxCount && unreliableCount > 0) leftOut = true;

    buffer[0] = uint8_t(reliableAckCount);
    buffer[1] = uint8_t(orderedAckCount);
    buffer[2] = uint8_t(messageCount);
    buffer[3] = 0;
    const int32_t size = (reliableAckCount || orderedAckCount || messageCount) ? e : 0;
    Store(sendRing, sendNext, size);
    moreToSend = leftOut && size > 0 && int64_t(size) + 4 <= budget;
    // A peer's own traffic (the acknowledgements it draws) can keep the
    // budget spent, so the trace is held to a few lines a second.
    if (size > budget) TraceLimitedAt(cropTraces, now, "Cropping Data (%d)\n", int(size - budget));
    return size;
}

size_t Connection::DropSupersededUnreliable(const void* data, int32_t length, const Subject* subject,
                                           int32_t priority) {
    // Only a whole state replaces an older one, and only of its own subject:
    // two chat lines, or two players' updates, of one type both stand.
    size_t place = kNoPlace;
    if (!subject) return place;
    const auto* bytes = static_cast<const uint8_t*>(data);
    RemoveUnreliable([&](const QueuedMessage& message, size_t index) {
        if (message.subject != subject || !subject->Same(message.data.data(), message.Length(), bytes, length))
            return false;
        if (place != kNoPlace || message.priority != priority) return true;
        place = index;
        return false;
    });
    return place;
}

void Connection::ProcessDataPacket(const uint8_t* body, int32_t length) {
    if (!body || length <= 0) return;
    Store(receiveRing, receiveNext, length);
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
    if (channel == ChannelUnreliable) {
        unreliableIn.Add(id, data, length);
    } else if (channel == ChannelReliable) {
        const ReceivedIds::Verdict verdict = reliableReceived.Mark(id);
        if (verdict == ReceivedIds::Verdict::BeyondWindow) return;
        // Every copy is acknowledged, so a sender whose acknowledgement was
        // lost stops resending; only the first is delivered.
        PushAck(reliableAcks, id);
        if (verdict != ReceivedIds::Verdict::New) return;
        reliableIn.Add(id, data, length);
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
    if (id == nextExpectedOrderedId) {
        // In turn: due at once, with every held one it lets through.
        orderedIn.Add(id, data, length);
        ++nextExpectedOrderedId;
        for (auto it = orderedHeld.find(nextExpectedOrderedId); it != orderedHeld.end();
             it = orderedHeld.find(nextExpectedOrderedId)) {
            orderedIn.Add(it->first, it->second.data(), int32_t(it->second.size()));
            heldBytes -= it->second.size();
            orderedHeld.erase(it);
            ++nextExpectedOrderedId;
        }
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

void Connection::TakeDeliveries(Inbox& due) {
    due.Clear();
    for (Inbox* inbox : {&waiting, &unreliableIn, &reliableIn, &orderedIn}) {
        due.Append(*inbox);
        inbox->Clear();
    }
}

void Connection::TakeDeliveries(Inbox& due, int32_t maxMessages, int32_t maxBytes, int32_t share) {
    due.Clear();
    int32_t counted = 0, bytes = 0;  // within the connection's own budget
    Inbox later;
    // Once one message waits, every one after it waits too, so each channel
    // keeps its order. Past the connection's own budget an unreliable
    // message is dropped; within it, one that only the share held back
    // waits with the sequenced ones.
    auto take = [&](Inbox& from, bool sequenced) {
        for (const Inbox::Entry& entry : from.entries) {
            const bool inBudget = counted == 0 || (counted < maxMessages && bytes + entry.length <= maxBytes);
            if (inBudget) {
                ++counted;
                bytes += entry.length;
            }
            if (inBudget && later.entries.empty() && int32_t(due.entries.size()) < share) {
                due.Add(entry.id, from.Data(entry), entry.length);
            } else if (sequenced || inBudget) {
                later.Add(entry.id, from.Data(entry), entry.length);
            } else {
                ++droppedIncoming;
            }
        }
        from.Clear();
    };
    take(waiting, true);
    take(unreliableIn, false);
    take(reliableIn, true);
    take(orderedIn, true);
    if (later.bytes.size() > kMaxWaitingBytes) heldOverflow = true;
    waiting = std::move(later);
}

std::vector<QueuedMessage> Connection::TakeDeliveries() {
    Inbox due;
    TakeDeliveries(due);
    std::vector<QueuedMessage> messages(due.entries.size());
    for (size_t i = 0; i < due.entries.size(); ++i)
        messages[i].SetData(due.Data(due.entries[i]), due.entries[i].length, due.entries[i].id, 0);
    return messages;
}

int32_t Connection::GetQueuedBytes(int32_t* messages) const {
    if (messages) *messages = queuedMessages;
    return queuedBytes;
}

uint64_t Connection::RingSpan(const Ring& ring, int32_t next) {
    const uint64_t now = NetworkMicros();
    return now > ring[size_t(next)].micros ? now - ring[size_t(next)].micros : 0;
}

float Connection::RingRate(const Ring& ring, int32_t next) {
    const uint64_t elapsed = RingSpan(ring, next);
    if (elapsed == 0) return 0.0f;
    int64_t total = 0;
    for (const RingSlot& slot : ring) total += slot.size;
    return float(double(total) / (double(elapsed) / 1e6));
}

void Connection::Store(Ring& ring, int32_t& next, int32_t size) {
    ring[size_t(next)] = {NetworkMicros(), size};
    next = (next + 1) % kRingSlots;
}

void Connection::Acknowledge(SequencedQueue& queue, uint32_t id) {
    const int32_t length = queue.Remove(id);
    if (length < 0) return;
    queuedBytes -= length;
    --queuedMessages;
}

void Connection::PushAck(std::deque<uint32_t>& acks, uint32_t id) {
    if (acks.size() >= kMaxPendingAcks) acks.pop_front();
    acks.push_back(id);
}

}  // namespace ZQ2
