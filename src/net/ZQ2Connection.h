#pragma once
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "net/ZQ2NetTypes.h"
#include "net/ZQ2QueuedMessage.h"
#include "net/ZQ2ReceivedIds.h"
#include "engine/core/ZQTrace.h"

namespace ZQ2 {

// Received messages waiting for delivery, their bytes one after another.
// Cleared, not freed, between pumps, so steady traffic allocates nothing.
struct Inbox {
    struct Entry {
        uint32_t id;
        uint32_t offset;
        int32_t length;
    };
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;

    void Add(uint32_t id, const uint8_t* data, int32_t length);
    void Append(const Inbox& other);
    void Clear() {
        bytes.clear();
        entries.clear();
    }
    const uint8_t* Data(const Entry& entry) const { return bytes.data() + entry.offset; }
};

// One peer of the connection manager: its handshake state, its six message
// queues and its traffic rings.
class Connection {
public:
    static constexpr uint32_t kDefaultRate = 7500;
    static constexpr int32_t kRingSlots = 32;
    // Ordered messages held for a missing one before the peer is dropped.
    static constexpr size_t kMaxHeldMessages = 4096;
    static constexpr size_t kMaxHeldBytes = 1 << 20;
    // Acknowledgements that did not fit a packet wait for the next one; past
    // this many the oldest go (their senders resend them).
    static constexpr size_t kMaxPendingAcks = 4096;
    // Unreliable bytes waiting for room in a packet at most.
    static constexpr size_t kMaxWaitingUnreliableBytes = 256 << 10;
    // Received messages handed on in one pump at most, by count and bytes:
    // one peer's flood cannot hold the frame. The sequenced ones past it
    // wait for the next pumps, up to kMaxWaitingBytes (more than that is a
    // flood: HeldOverflow); unreliable ones are dropped and counted.
    static constexpr int32_t kDeliveriesPerPump = 128;
    static constexpr int32_t kDeliveryBytesPerPump = 32 << 10;
    static constexpr size_t kMaxWaitingBytes = 256 << 10;

    Connection() { Reset(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Back to ConnFree with every queue, counter, ring and window cleared.
    void Reset();
    // Starts the traffic rings now: the budget of the first builds is
    // measured from the start of the connection.
    void StartTraffic();
    bool HasAddress(const sockaddr_in& peer) const {
        return address.sin_addr.s_addr == peer.sin_addr.s_addr && address.sin_port == peer.sin_port;
    }

    // Channels other than 0 to 2 are ignored. An unreliable message that
    // finds no room in a packet waits for the next one, in its place in
    // line. One that is the whole state of a subject (subject given, and the
    // message long enough for its mask) takes the place of the waiting
    // message of the same subject: at most one state of a thing waits, and
    // no older one lands after it. Without a subject nothing it says makes
    // another redundant (two chat lines), so it replaces none.
    void QueueOutgoing(int32_t channel, const void* data, int32_t length, int32_t priority,
                       const Subject* subject = nullptr);
    // The body of the next data packet into buffer; its size, 0 when there
    // was nothing to put in.
    int32_t BuildDataPacket(uint8_t* buffer, int32_t capacity, uint32_t resendInterval);
    // Whether the last build left out something due for lack of room while
    // the budget allows another packet now.
    bool HasMoreToSend() const { return moreToSend; }
    // One received body; every field is read only where the body holds it.
    void ProcessDataPacket(const uint8_t* body, int32_t length);
    void QueueIncoming(int32_t channel, const uint8_t* data, int32_t length, uint32_t id);
    // The received messages due now, in delivery order (unreliable, reliable,
    // ordered in id order), taken out of the incoming queues into due.
    void TakeDeliveries(Inbox& due);
    // The same within a pump's budget, of which share messages at most are
    // handed on now (the rest of the budget waits for the next pump).
    void TakeDeliveries(Inbox& due, int32_t maxMessages, int32_t maxBytes) {
        TakeDeliveries(due, maxMessages, maxBytes, maxMessages);
    }
    void TakeDeliveries(Inbox& due, int32_t maxMessages, int32_t maxBytes, int32_t share);
    // Unreliable messages dropped past a pump's budget.
    uint64_t DroppedIncoming() const { return droppedIncoming; }
    // Whether received messages wait for delivery.
    bool HasIncoming() const {
        return !waiting.entries.empty() || !unreliableIn.entries.empty() || !reliableIn.entries.empty() ||
               !orderedIn.entries.empty();
    }
    std::vector<QueuedMessage> TakeDeliveries();

    bool HasReceivedId(uint32_t id) const { return reliableReceived.Has(id); }
    ReceivedIds::Verdict MarkReceivedId(uint32_t id) { return reliableReceived.Mark(id); }
    // True once the peer sent more held ordered messages than the caps allow.
    bool HeldOverflow() const { return heldOverflow; }

    // Bytes in the three outgoing queues; the message count through messages.
    int32_t GetQueuedBytes(int32_t* messages = nullptr) const;
    // Bytes per second over the ring, up to the network clock's now.
    float GetRateIn() const { return RingRate(receiveRing, receiveNext); }
    float GetRateOut() const { return RingRate(sendRing, sendNext); }

    int32_t state = ConnFree;
    sockaddr_in address{};
    uint32_t handshake = 0;
    uint32_t lastHeard = 0;
    uint32_t lastSend = 0;
    uint32_t lastWarning = 0;
    uint32_t rate = kDefaultRate;
    uint32_t nextReliableId = 0;
    uint32_t nextOrderedId = 0;
    uint32_t nextExpectedOrderedId = 0;
    // Changes at every reset, so a pump that called out to the listener can
    // tell whether the record it was working on still stands.
    uint32_t generation = 0;

private:
    struct RingSlot {
        uint64_t micros = 0;  // network-clock microseconds
        int32_t size = 0;
    };
    using Ring = std::array<RingSlot, kRingSlots>;
    // A sequenced outgoing queue: a list in sending order over a pool of
    // nodes whose byte buffers are reused, and the nodes found by id through
    // a ring that starts at the oldest id still queued (ids are queued in
    // order, one apart).
    class SequencedQueue {
    public:
        static constexpr int32_t kNone = -1;
        // Queues a copy after every message whose priority is at least its
        // own, searching from the newest.
        void Insert(const void* data, int32_t length, uint32_t id, int32_t priority);
        // The length of the message removed, -1 when no queued one has the id.
        int32_t Remove(uint32_t id);
        void Clear();
        int32_t First() const { return head; }
        int32_t Last() const { return tail; }
        int32_t Next(int32_t node) const { return nodes[size_t(node)].next; }
        int32_t Previous(int32_t node) const { return nodes[size_t(node)].prev; }
        QueuedMessage& At(int32_t node) { return nodes[size_t(node)].message; }
        // No queued message is shorter than this.
        int32_t ShortestLength() const { return shortest; }

    private:
        struct Node {
            QueuedMessage message;
            int32_t prev = kNone, next = kNone;
        };
        int32_t& Slot(uint32_t offset) { return ring[(ringStart + offset) & (ring.size() - 1)]; }

        std::vector<Node> nodes;
        std::vector<int32_t> freeNodes;
        int32_t head = kNone, tail = kNone;
        int32_t count = 0;
        int32_t shortest = 0;
        std::vector<int32_t> ring;  // a power of two long
        size_t ringStart = 0;
        uint32_t ringCount = 0;
        uint32_t firstId = 0;
    };

    // Microseconds since the ring's oldest slot; none when the clock went back.
    static uint64_t RingSpan(const Ring& ring, int32_t next);
    static float RingRate(const Ring& ring, int32_t next);
    static void Store(Ring& ring, int32_t& next, int32_t size);
    void Acknowledge(SequencedQueue& queue, uint32_t id);
    void PushAck(std::deque<uint32_t>& acks, uint32_t id);
    void QueueOrderedIncoming(const uint8_t* data, int32_t length, uint32_t id);
    // Drops the waiting unreliable messages a new one supersedes (those of
    // its subject), but for the first of them with its priority, whose place
    // it returns (or none).
    static constexpr size_t kNoPlace = ~size_t(0);
    size_t DropSupersededUnreliable(const void* data, int32_t length, const Subject* subject, int32_t priority);
    // Takes out of the unreliable queue the messages drop(message, its index
    // once the earlier dropped ones are gone) picks; the rest keep their order.
    template <typename Drop>
    void RemoveUnreliable(Drop drop);

    std::vector<QueuedMessage> unreliableOut;
    size_t unreliableCount = 0;  // the live head of unreliableOut; the rest keep their buffers
    size_t unreliableBytes = 0;
    std::vector<size_t> waitingStates;  // a build's whole states, kept for its buffer
    bool moreToSend = false;
    SequencedQueue reliableOut;
    SequencedQueue orderedOut;
    int32_t queuedBytes = 0;
    int32_t queuedMessages = 0;

    Inbox unreliableIn;
    Inbox reliableIn;
    // Ordered messages that arrived in turn, due at the next delivery;
    // nextExpectedOrderedId already counts them.
    Inbox orderedIn;
    // Sequenced messages past a pump's budget, in delivery order.
    Inbox waiting;
    uint64_t droppedIncoming = 0;
    std::map<uint32_t, std::vector<uint8_t>> orderedHeld;
    size_t heldBytes = 0;
    bool heldOverflow = false;
    std::deque<uint32_t> reliableAcks;
    std::deque<uint32_t> orderedAcks;
    ReceivedIds reliableReceived;

    Ring sendRing{};
    Ring receiveRing{};
    int32_t sendNext = 0;
    int32_t receiveNext = 0;
    ZQTraceLimiter cropTraces;
};

}  // namespace ZQ2
