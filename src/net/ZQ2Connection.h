#pragma once
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "net/ZQ2NetTypes.h"
#include "net/ZQ2QueuedMessage.h"
#include "net/ZQ2ReceivedIds.h"

namespace ZQ2 {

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

    Connection() { Reset(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Back to ConnFree with every queue, counter, ring and window cleared.
    void Reset();
    // Starts the traffic rings at this time: the budget of the first builds
    // is measured from the start of the connection.
    void StartTraffic(uint32_t now);
    bool HasAddress(const sockaddr_in& peer) const {
        return address.sin_addr.s_addr == peer.sin_addr.s_addr && address.sin_port == peer.sin_port;
    }

    // Channels other than 0 to 2 are ignored.
    void QueueOutgoing(int32_t channel, const void* data, int32_t length, int32_t priority);
    // The body of the next data packet into buffer; its size, 0 when there
    // was nothing to put in.
    int32_t BuildDataPacket(uint8_t* buffer, int32_t capacity, uint32_t resendInterval);
    // One received body; every field is read only where the body holds it.
    void ProcessDataPacket(const uint8_t* body, int32_t length);
    void QueueIncoming(int32_t channel, const uint8_t* data, int32_t length, uint32_t id);
    // The received messages due now, in delivery order (unreliable, reliable,
    // ordered in id order), taken out of the incoming queues.
    std::vector<QueuedMessage> TakeDeliveries();

    bool HasReceivedId(uint32_t id) const { return reliableReceived.Has(id); }
    ReceivedIds::Verdict MarkReceivedId(uint32_t id) { return reliableReceived.Mark(id); }
    // True once the peer sent more held ordered messages than the caps allow.
    bool HeldOverflow() const { return heldOverflow; }

    // Bytes in the three outgoing queues; the message count through messages.
    int32_t GetQueuedBytes(int32_t* messages = nullptr) const;
    float GetRateIn(uint32_t now) const { return RingRate(receiveRing, receiveNext, now); }
    float GetRateOut(uint32_t now) const { return RingRate(sendRing, sendNext, now); }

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
        uint32_t time = 0;
        int32_t size = 0;
    };
    using Ring = std::array<RingSlot, kRingSlots>;
    // A sequenced outgoing queue with its messages found by id.
    struct SequencedQueue {
        std::list<QueuedMessage> messages;
        std::unordered_map<uint32_t, std::list<QueuedMessage>::iterator> byId;
    };

    static float RingRate(const Ring& ring, int32_t next, uint32_t now);
    static void Store(Ring& ring, int32_t& next, uint32_t now, int32_t size);
    void Acknowledge(SequencedQueue& queue, uint32_t id);
    void PushAck(std::deque<uint32_t>& acks, uint32_t id);
    void QueueOrderedIncoming(const uint8_t* data, int32_t length, uint32_t id);

    std::vector<QueuedMessage> unreliableOut;
    SequencedQueue reliableOut;
    SequencedQueue orderedOut;
    int32_t queuedBytes = 0;
    int32_t queuedMessages = 0;

    std::vector<QueuedMessage> unreliableIn;
    std::vector<QueuedMessage> reliableIn;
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
};

}  // namespace ZQ2
