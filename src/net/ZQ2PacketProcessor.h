#pragma once
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQSingleton.h"
#include "net/ZQ2ChallengeGuard.h"
#include "net/ZQ2Connection.h"
#include "net/ZQ2DatagramLink.h"
#include "net/ZQ2NetTypes.h"
#include "net/ZQ2PacketProcessorCallback.h"
#include "net/ZQ2SocketLink.h"
#include "engine/core/ZQTrace.h"

namespace ZQ2 {

// Host text (a trailing ":port" overrides the port) to an IPv4 address;
// false when it names none.
bool ResolveAddress(const char* host, sockaddr_in* out);

// The RFC 1071 checksum of the bytes as they lie in memory.
uint16_t InternetChecksum(const uint8_t* data, int32_t length);

// The program's UDP endpoint: one socket and a fixed array of peer records,
// giving connection-oriented messaging over datagrams (handshake, silence
// time-outs, three message channels) and a connectionless side channel.
// Everything but Ping runs on the main thread; the owner pumps Update once
// per frame.
class PacketProcessor {
public:
    static constexpr uint32_t kDefaultHandshakeMask = 0x5A3C96E1;
    // A pump reads until the socket is empty or this much time has gone,
    // so a flood cannot hold a frame, nor fill the socket's buffer while
    // the room's members wait behind it.
    static constexpr int32_t kDrainBudgetMicros = 4000;
    // Strangers' out-of-band datagrams are handled after the connected
    // peers' datagrams, at most this many a pump; the rest wait, up to a
    // bound, for later pumps.
    static constexpr int32_t kMaxOutOfBandPerPump = 512;
    static constexpr int32_t kOutOfBandBudgetMicros = 2000;
    static constexpr size_t kMaxOutOfBandWaiting = 2048;
    // Out-of-band datagrams from the address and port of a connected peer
    // are its own (a member asking which room this is, before its login):
    // taken as they are read, ahead of every stranger's, up to this many a
    // peer in one pump; the rest wait with the strangers'.
    static constexpr int32_t kLinkOutOfBandPerPump = 8;
    // Received messages handed on in one pump from all connections together,
    // and on a real clock the time their handling may take: many peers'
    // floods together cannot hold the frame either. Past either, the
    // connections not yet heard wait for the next pump, which starts with
    // the first of them; nothing is dropped for it.
    static constexpr int32_t kDeliveriesPerPumpTotal = 1024;
    static constexpr int32_t kDeliveryBudgetMicros = 4000;
    // Datagrams taken from the socket, and sent to it, in one call.
    static constexpr int32_t kReceiveBatch = 64;
    static constexpr int32_t kSendBatch = 64;
    // Data packets built for one peer in one pump at most, while its budget
    // allows and more waits than one packet holds.
    static constexpr int32_t kMaxPacketsPerPump = 32;
    // Asked of the kernel for each socket buffer: a room's host draws a
    // frame's worth of acknowledgements from hundreds of members at once.
    static constexpr int kSocketBufferBytes = 4 << 20;
    // Of a gap between two pumps, what still counts as the peers' silence;
    // the rest was this program not listening.
    static constexpr uint32_t kStallAllowanceMs = 250;

    PacketProcessor();
    ~PacketProcessor();
    PacketProcessor(const PacketProcessor&) = delete;
    PacketProcessor& operator=(const PacketProcessor&) = delete;

    // Start-up and shut-down.
    bool StartNetworking();
    void StopNetworking();
    bool Start(uint16_t port, int32_t maxConnections, int32_t bindRetries);
    void FreeConnections();
    bool CreateSocket();
    bool CloseSocket();

    // Settings.
    bool SetTimeouts(uint32_t connection, uint32_t resend, uint32_t connect, uint32_t warning);
    void SetHandshakeMask(uint32_t value) { handshakeMask = value; }
    void SetCallback(PacketProcessorCallback* receiver) { callback = receiver; }
    PacketProcessorCallback* GetCallback() const { return callback; }
    // The local address Start binds to (network byte order); any by default.
    void SetBindAddress(uint32_t address) { bindAddress = address; }
    // Sends and receives through the link instead of the socket (not owned;
    // null returns to the socket).
    void SetLink(DatagramLink* replacement) { link = replacement; }

    // Connections.
    int32_t Connect(const sockaddr_in& peer);
    int32_t ConnectToHost(const char* host, uint16_t port);
    bool Disconnect(int32_t index, PacketProcessorCallback* listener, int32_t reason);
    int32_t GetState(int32_t index) const;
    bool IsConnected(int32_t index) const { return GetState(index) == ConnConnected; }
    uint32_t GetAddress(int32_t index) const;
    // Changes whenever the record is reset: what is kept about a connection
    // by index is told from what a later one on the same index is owed.
    uint32_t GetGeneration(int32_t index) const;
    std::string GetAddressText(int32_t index) const;
    uint16_t GetPort(int32_t index) const;
    int32_t GetConnectionCount() const { return int32_t(records.size()); }
    uint16_t GetBoundPort() const { return boundPort; }
    bool AreConnectionsReady() const { return connectionsReady; }
    bool IsNetworkingStarted() const { return networkingStarted; }

    // The pump.
    bool Update(PacketProcessorCallback* listener);
    // One datagram as the pump's receive step handles it.
    void HandleDatagram(const sockaddr_in& from, const uint8_t* data, int32_t length,
                        PacketProcessorCallback* listener);

    // Messages.
    bool Send(int32_t index, int32_t channel, const void* data, int32_t length, int32_t priority);
    // Unreliable messages of this type word are each the whole state of the
    // subject named by the bits set in subjectBits, a mask over the bytes
    // after the word (or, by count, subjectBytes whole bytes after it): one
    // still waiting when a newer one of its subject is sent gives way to it,
    // in its place in line. Messages of any other type, or shorter than the
    // mask, never replace one another. Marking a type again replaces its mask.
    void MarkWholeState(uint32_t typeWord, int32_t subjectBytes);
    void MarkWholeState(uint32_t typeWord, const std::vector<uint8_t>& subjectBits);
    bool IsWholeState(uint32_t typeWord) const;
    int32_t Flush(int32_t index);
    int32_t GetQueuedBytes(int32_t index) const;
    uint32_t GetRate(int32_t index) const;
    // Bytes per second allowed towards the peer until the record is reset;
    // the default keeps game traffic near a modem's rate.
    bool SetRate(int32_t index, uint32_t bytesPerSecond);
    float GetRateIn(int32_t index) const;
    float GetRateOut(int32_t index) const;
    float GetTotalRateIn() const;
    float GetTotalRateOut() const;
    // Connection requests from the address get no challenge until then
    // (network clock): a room that sent one of its connections away for a
    // newcomer keeps it from taking the place back at once. Bounded: past
    // the bound the entry that ends first goes.
    void RefuseAddressUntil(uint32_t address, uint32_t until);
    static constexpr size_t kMaxRefusedAddresses = 1024;
    // Received unreliable messages dropped past a pump's budget, and
    // out-of-band datagrams dropped past the waiting bound, since start.
    uint64_t DroppedIncoming() const { return droppedIncoming; }
    uint64_t DroppedOutOfBand() const { return outOfBand.dropped; }
    // What became of the out-of-band datagrams the pump read, since start:
    // received = fromLinks + handedOn + dropped + waiting.
    struct OutOfBandCounts {
        uint64_t received = 0;
        uint64_t fromLinks = 0;  // taken at once from connected peers
        uint64_t handedOn = 0;   // handed on from the queue in their turn
        uint64_t dropped = 0;    // past the queue's bounds, or gone with the records
        size_t waiting = 0;      // in the queue now
    };
    OutOfBandCounts CountOutOfBand() const;
    // Connections' turns to be heard that waited for a later pump, past the
    // pump's total bound, since start.
    uint64_t DeferredDeliveries() const { return deferredDeliveries; }
    uint64_t RefusedChallenges() const { return challenges.Refused(); }
    // The record itself, for tests and tools; null for a bad index.
    Connection* GetConnection(int32_t index);

    bool SendOutOfBand(const sockaddr_in& to, const void* data, int32_t length);
    int32_t SendTo(const uint8_t* bytes, int32_t length, const sockaddr_in& to);
    // A datagram's full length (more than size when cut), -1 when none waits
    // or on an error.
    int32_t ReceiveFrom(uint8_t* buffer, int32_t size, sockaddr_in* from);

    // The average echo time to the address in ms, -1 without a reply or
    // where the system allows no ICMP socket. Any thread.
    static int32_t Ping(const sockaddr_in& to);

    // Connection requests are answered only while set (a game-room server).
    bool acceptsConnections = false;

    // The process-wide connection manager; null until published.
    static PacketProcessor* GetSingleton() { return ZQSingleton<PacketProcessor>::Get(); }

private:
    Connection* Record(int32_t index) const;
    int32_t FindRecord(const sockaddr_in& peer, int32_t state) const;
    int32_t FindBusyRecord(const sockaddr_in& peer) const;
    int32_t FindFreeRecord() const;
    void SendTagged(const sockaddr_in& to, uint32_t tag, const uint32_t* words, int32_t count);
    void OnConnectRequest(const sockaddr_in& from);
    void OnChallengeReply(const sockaddr_in& from, uint32_t value, PacketProcessorCallback* listener);
    void OnDisconnectDatagram(const sockaddr_in& from, uint32_t value, PacketProcessorCallback* listener);
    void OnChallenge(const sockaddr_in& from, uint32_t value);
    void SendReply(Connection& record);
    void OnData(const sockaddr_in& from, const uint8_t* body, int32_t length, PacketProcessorCallback* listener);
    void DiscountOwnStall();
    void Drain(PacketProcessorCallback* listener);
    void TakeOutOfBand(const sockaddr_in& from, const uint8_t* payload, int32_t length,
                       PacketProcessorCallback* listener);
    void HoldOutOfBand(const sockaddr_in& from, const uint8_t* payload, int32_t length);
    // The connected records by address and port, found at most once a pump,
    // when its first out-of-band datagram asks.
    void FindOpenLinks();
    // Whether the sender is a connected record with its pump's share left;
    // takes one of the share.
    bool TakeFromLink(const sockaddr_in& from);
    void DeliverOutOfBand(PacketProcessorCallback* listener);
    DatagramLink* ActiveLink() { return link ? link : (socketHandle >= 0 ? &socketLink : nullptr); }
    // The buffer of the next datagram of the pump's send batch.
    uint8_t* SendSlot();
    void CommitSend(const sockaddr_in& to, int32_t length);
    void FlushSends();
    void Service(int32_t index, PacketProcessorCallback* listener);
    void DeliverAll(PacketProcessorCallback* listener);
    // Hands on at most share of the connection's due messages (within its
    // own budget); how many it took.
    int32_t Deliver(int32_t index, PacketProcessorCallback* listener, int32_t share);
    bool StillStands(int32_t index, uint32_t generation) const;
    // Up to count datagrams into the receive buffers; how many, fewer than
    // count only when no more waited.
    int32_t ReceiveBatch(int32_t count);
    int32_t SendDataPacket(Connection& record);
    // The subject kind an unreliable message is a whole state of, or null.
    const Subject* WholeStateOf(const void* data, int32_t length) const;
    struct HeldDatagram {
        sockaddr_in from;
        uint32_t offset;
        int32_t length;
    };

    int socketHandle = -1;
    uint16_t boundPort = 0;
    bool networkingStarted = false;
    bool connectionsReady = false;
    uint32_t bindAddress = INADDR_ANY;
    DatagramLink* link = nullptr;
    uint32_t resendInterval = 1000;
    uint32_t connectionTimeout = 60000;
    uint32_t warningTime = 20000;
    uint32_t connectTimeout = 15000;
    uint32_t handshakeMask = kDefaultHandshakeMask;
    PacketProcessorCallback* callback = nullptr;
    // Type word -> its subject's mask (the word included); the subjects stay
    // where they are while queued messages point at them.
    std::vector<std::pair<uint32_t, std::unique_ptr<Subject>>> wholeStateKinds;
    std::vector<std::unique_ptr<Connection>> records;
    Inbox deliveries;
    SocketLink socketLink;
    std::vector<uint8_t> receiveBuffers = std::vector<uint8_t>(size_t(kReceiveBatch) * kDatagramBytes);
    std::array<LinkDatagram, kReceiveBatch> received{};
    // Sends made while a pump runs go out together at its end.
    int32_t pumping = 0;
    // When the last pump began, 0 before the first: see DiscountOwnStall.
    uint32_t lastPumpAt = 0;
    std::vector<uint8_t> sendBuffers = std::vector<uint8_t>(size_t(kSendBatch) * kDatagramBytes);
    std::array<LinkDatagram, kSendBatch> outgoing{};
    int32_t outgoingCount = 0;
    // Out-of-band payloads waiting for their turn, their bytes one after another.
    std::vector<HeldDatagram> heldOutOfBand;
    std::vector<uint8_t> heldOutOfBandBytes;
    OutOfBandCounts outOfBand;
    struct OpenLink {
        uint64_t key;
        int32_t index;
        uint32_t generation;
        int32_t taken;
    };
    std::vector<OpenLink> openLinks;  // sorted by key
    // Whether openLinks was found in this pump.
    bool openLinksFound = false;
    uint64_t droppedIncoming = 0;
    uint64_t deferredDeliveries = 0;
    // Where the next pump's deliveries start.
    int32_t deliverFrom = 0;
    ChallengeGuard challenges;
    bool IsRefused(uint32_t address, uint32_t now);
    std::map<uint32_t, uint32_t> refusedAddresses;  // address -> until
    // Traces that datagrams from anyone can set off.
    ZQTraceLimiter requestTraces, replyTraces, sendTraces, receiveTraces, floodTraces;
};

}  // namespace ZQ2
