/*
 * Runs one UDP endpoint as a pump. Update reads what has arrived, moves each record's handshake
 * and timers on, sends what is due, and then hands received messages to the listener. A peer that
 * calls in gets a challenge and takes a record once its answer checks out; a record opened by
 * Connect requests, replies to the challenge, and counts as connected at the first data packet.
 * StartNetworking must come before Start. Listeners may pump again or free records while they are
 * called, so code that goes on afterwards checks the record's generation first. Sends made during
 * a pump share one batch.
 */
#include "net/ZQ2PacketProcessor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2Wire.h"
#include "engine/core/ZQTrace.h"

namespace ZQ2 {

namespace {

// Nothing acknowledges a disconnect datagram, and the record that could resend it is reset
// straight after, so several copies go out together against loss.
constexpr int32_t kDisconnectCopies = 16;
// Milliseconds that must pass before a silent connection causes another OnTimeoutWarning.
constexpr uint32_t kWarningRepeat = 1000;

}  // namespace

// Each batch entry points for good at its own kDatagramBytes slice of one large buffer. The
// entries hold raw pointers, so neither buffer may be resized after this.
PacketProcessor::PacketProcessor() {
    for (int32_t i = 0; i < kReceiveBatch; ++i) received[size_t(i)].data = receiveBuffers.data() + size_t(i) * kDatagramBytes;
    for (int32_t i = 0; i < kSendBatch; ++i) outgoing[size_t(i)].data = sendBuffers.data() + size_t(i) * kDatagramBytes;
}

// Peers are not told: the records go without a disconnect datagram or a callback. An owner that
// wants them told calls Disconnect with AllConnections first.
PacketProcessor::~PacketProcessor() { StopNetworking(); }

// ------------------------------------------------------------ start-up

// There is no socket library to start on this system; the flag and the
// traces stay so that callers see the same sequence.
bool PacketProcessor::StartNetworking() {
    // A second start therefore drops the open socket and every record of the first.
    StopNetworking();
    networkingStarted = true;
    TRACE_LIMITED("Networking bInitialized.\n");
    return true;
}

// The flag guards just the trace and the first close. FreeConnections runs either way, so a call
// without a matching start still leaves the object empty.
void PacketProcessor::StopNetworking() {
    if (networkingStarted) {
        TRACE_LIMITED("Freeing networking.\n");
        CloseSocket();
        networkingStarted = false;
    }
    FreeConnections();
}

// Destroys the Connection objects, so pointers from GetConnection and references held across a
// listener call dangle afterwards. The pump's loops test connectionsReady again on each round
// because a listener may call this in the middle of one.
void PacketProcessor::FreeConnections() {
    TRACE_LIMITED("freeing connections\n");
    CloseSocket();
    boundPort = 0;
    records.clear();
    connectionsReady = false;
    // Counted as dropped so that the received total still equals the sum of the other out-of-band
    // counts once the queue is empty.
    outOfBand.dropped += heldOutOfBand.size();
    heldOutOfBand.clear();
    heldOutOfBandBytes.clear();
}

bool PacketProcessor::CloseSocket() {
    // False means that no socket was open, not that closing failed.
    if (socketHandle < 0) return false;
    TRACE_LIMITED("freeing socket\n");
    // What the pump still held for the old socket goes with it.
    outgoingCount = 0;
    close(socketHandle);
    socketHandle = -1;
    // The system may give the same descriptor number to the next file or socket opened, so the
    // link must not keep the old one.
    socketLink.SetHandle(-1);
    return true;
}

// Replaces any open socket. A failure after creation closes the new one again, and the link gets
// the handle last, so it never holds a socket that is only half set up.
bool PacketProcessor::CreateSocket() {
    CloseSocket();
    TRACE_LIMITED("Creating socket\n");
    socketHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0) {
        TRACE_LIMITED("Error creating socket.\n");
        return false;
    }
    // The present flags are read first so that O_NONBLOCK is added to them and does not replace
    // them. Without it, reading an empty socket would hold up the main thread's frame.
    const int flags = fcntl(socketHandle, F_GETFL);
    if (flags < 0 || fcntl(socketHandle, F_SETFL, flags | O_NONBLOCK) < 0) {
        TRACE_LIMITED("Error setting socket io\n");
        CloseSocket();
        return false;
    }
    const int on = 1;
    // The system refuses a send to a broadcast address on a socket without this option.
    if (setsockopt(socketHandle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) {
        TRACE_LIMITED("error setting socket options\n");
        CloseSocket();
        return false;
    }
    // A system that grants less (its limit, net.core.rmem_max and
    // wmem_max) keeps working with what it grants; the log says so.
    for (const int option : {SO_RCVBUF, SO_SNDBUF}) {
        const int asked = kSocketBufferBytes;
        int granted = 0;
        socklen_t size = sizeof granted;
        // The result is not checked because a smaller grant is no failure here; what the kernel
        // gave is read back next.
        setsockopt(socketHandle, SOL_SOCKET, option, &asked, sizeof asked);
        // The kernel reports twice what it holds for data, its own share included.
        if (getsockopt(socketHandle, SOL_SOCKET, option, &granted, &size) < 0 || granted < asked)
            LogMessage("The socket's %s buffer holds %d bytes of the %d asked.", option == SO_RCVBUF ? "receive" : "send",
                       granted / 2, asked);
    }
    socketLink.SetHandle(socketHandle);
    return true;
}

// Needs StartNetworking first, and begins by dropping all records and the old socket. Each retry
// moves one port up: port 7000 with two retries tries 7000, 7001 and 7002. When it fails there is
// no socket and no record, but networking stays started, so it can be called again with other
// values.
bool PacketProcessor::Start(uint16_t port, int32_t maxConnections, int32_t bindRetries) {
    if (!networkingStarted) return false;
    FreeConnections();
    if (!CreateSocket()) return false;
    if (port == 0 || maxConnections <= 0) {
        CloseSocket();
        return false;
    }
    uint32_t tried = port;
    for (int32_t retriesLeft = bindRetries;; --retriesLeft, ++tried) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = bindAddress;
        local.sin_port = htons(uint16_t(tried));
        if (bind(socketHandle, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) break;
        TRACE_LIMITED("Error binding socket.\n");
        // The port range ends at 65535; retries do not wrap round to 0.
        if (retriesLeft <= 0 || tried >= 65535) {
            CloseSocket();
            return false;
        }
    }
    // May differ from the port asked for after a retry; GetBoundPort gives the one in use.
    boundPort = uint16_t(tried);
    // The array keeps this size until FreeConnections, so an index names the same slot all that
    // time. Every slot must hold an object, busy or not, since the walks below dereference each
    // one without a null test.
    records.resize(size_t(maxConnections));
    for (auto& record : records) record = std::make_unique<Connection>();
    connectionsReady = true;
    TRACE_LIMITED("Server bInitialized.\n");
    return true;
}

// All four are in milliseconds and taken as given. Service reads them afresh on each pump, so a
// change also applies to connections already open.
bool PacketProcessor::SetTimeouts(uint32_t connection, uint32_t resend, uint32_t connect, uint32_t warning) {
    connectionTimeout = connection;
    resendInterval = resend;
    connectTimeout = connect;
    warningTime = warning;
    return true;
}

// ------------------------------------------------------------ records

Connection* PacketProcessor::Record(int32_t index) const {
    // The public getters accept any index because of this test. Code that indexes records directly
    // must have its own bound.
    if (!connectionsReady || index < 0 || index >= int32_t(records.size())) return nullptr;
    return records[size_t(index)].get();
}

Connection* PacketProcessor::GetConnection(int32_t index) { return Record(index); }

int32_t PacketProcessor::FindRecord(const sockaddr_in& peer, int32_t state) const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->state == state && records[i]->HasAddress(peer)) return int32_t(i);
    return ConnectionNone;
}

// Any state but ConnFree counts, so a peer still in the middle of its handshake is found too.
int32_t PacketProcessor::FindBusyRecord(const sockaddr_in& peer) const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->state != ConnFree && records[i]->HasAddress(peer)) return int32_t(i);
    return ConnectionNone;
}

int32_t PacketProcessor::FindFreeRecord() const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->state == ConnFree) return int32_t(i);
    return ConnectionNone;
}

// An index alone cannot show that its record was reset, and perhaps taken by another peer, while a
// listener ran. Callers note the generation before the call and compare it here before they touch
// the record again. Freed records give null and so false.
bool PacketProcessor::StillStands(int32_t index, uint32_t generation) const {
    const Connection* record = Record(index);
    return record && record->generation == generation;
}

// Sends nothing itself. The request leaves from Service in a later Update, once the resend
// interval has passed since the record's last send.
int32_t PacketProcessor::Connect(const sockaddr_in& peer) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i]->HasAddress(peer)) continue;
        records[i]->state = ConnRequesting;
        return int32_t(i);
    }
    const int32_t index = FindFreeRecord();
    if (index == ConnectionNone) return ConnectionNone;
    Connection& record = *records[size_t(index)];
    record.address = peer;
    // Set whatever the caller left in the field, because later sends use this stored address as it
    // is.
    record.address.sin_family = AF_INET;
    record.state = ConnRequesting;
    return index;
}

// The port is in host byte order. A name that does not resolve is reported to the receiver set
// with SetCallback, while a full record array gives ConnectionNone with no call at all.
int32_t PacketProcessor::ConnectToHost(const char* host, uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (!ResolveAddress(host, &peer)) {
        if (callback) callback->OnDisconnected(ConnectionNone, ReasonHostUnresolved);
        return ConnectionNone;
    }
    return Connect(peer);
}

// The reason travels to the peer as the second word; the listener hears ReasonLocalDisconnect
// whatever it was. The result is false just when the records are not ready, so true does not mean
// that a connection was closed.
bool PacketProcessor::Disconnect(int32_t index, PacketProcessorCallback* listener, int32_t reason) {
    if (!connectionsReady) return false;
    auto close = [&](int32_t i) {
        Connection* record = Record(i);
        if (!record || record->state == ConnFree) return;
        // Only a peer that proved its address, or one this side chose to
        // reach, gets the datagrams.
        if (record->state != ConnChallengeSent) {
            const uint32_t words[2] = {record->handshake, uint32_t(reason)};
            for (int32_t copy = 0; copy < kDisconnectCopies; ++copy)
                SendTagged(record->address, TagDisconnect, words, 2);
        }
        TRACE_LIMITED("Disconnecting client (ID: %d)\n", int(i));
        // Comes after the datagrams, which need the record's address and handshake, and before the
        // listener, which may then find the slot free and use it again.
        record->Reset();
        if (listener) listener->OnDisconnected(i, ReasonLocalDisconnect);
    };
    if (index == AllConnections) {
        // The size is read again on each round: a listener that frees the records ends the loop.
        for (int32_t i = 0; i < int32_t(records.size()); ++i) close(i);
    } else {
        close(index);
    }
    return true;
}

// A bad index reads as a free record, which makes IsConnected false for it.
int32_t PacketProcessor::GetState(int32_t index) const {
    const Connection* record = Record(index);
    return record ? record->state : ConnFree;
}

uint32_t PacketProcessor::GetAddress(int32_t index) const {
    const Connection* record = Record(index);
    return record ? record->address.sin_addr.s_addr : 0;
}

uint32_t PacketProcessor::GetGeneration(int32_t index) const {
    const Connection* record = Record(index);
    return record ? record->generation : 0;
}

std::string PacketProcessor::GetAddressText(int32_t index) const {
    in_addr address{};
    address.s_addr = GetAddress(index);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// In network byte order, as it lies in the socket address; use ntohs before showing it. A bad
// index gives 0.
uint16_t PacketProcessor::GetPort(int32_t index) const {
    const Connection* record = Record(index);
    return record ? record->address.sin_port : 0;
}

// ------------------------------------------------------------ the pump

bool PacketProcessor::Update(PacketProcessorCallback* listener) {
    UpdateNetworkClock();
    // Must run before Drain stamps new arrivals and before Service judges silence. A pump started
    // by a listener inside another one skips it, so the outermost pumps alone measure the gap.
    if (pumping == 0) DiscountOwnStall();
    // A depth and not a flag, since a listener may call Update again; sends stay batched until the
    // outermost pump ends.
    ++pumping;
    Drain(listener);
    for (int32_t i = 0; connectionsReady && i < int32_t(records.size()); ++i) Service(i, listener);
    // The packets go before the listener hears anything, as they did when
    // each went out as it was built.
    FlushSends();
    if (listener) DeliverAll(listener);
    // Takes what the listener sent while it handled messages. It must come before the depth drops,
    // as nothing else would send the rest until a later send or pump.
    FlushSends();
    --pumping;
    return true;
}

void PacketProcessor::DiscountOwnStall() {
    // A peer's silence is what we did not hear while we listened. A long
    // frame (a scene being built, a busy machine) leaves nothing read, and
    // a peer that waits for our ping to answer has nothing to send: counted
    // whole, the stall would cut every quiet link at once. Past a frame's
    // allowance, it moves each peer's last word on by as much.
    const uint32_t now = NetworkClock();
    // Unsigned subtraction stays right when the clock wraps. Zero marks the first pump, which has
    // no gap to measure.
    const uint32_t since = lastPumpAt == 0 ? 0 : now - lastPumpAt;
    lastPumpAt = now;
    if (since <= kStallAllowanceMs) return;
    const uint32_t deaf = since - kStallAllowanceMs;
    // For example, a gap of 3000 ms with 250 allowed gives 2750 to discount. A peer last heard
    // 3100 ms ago is moved on by 2750 and now counts as silent for 350. A lastHeard of zero means
    // no time is running yet and must stay zero.
    for (const auto& record : records)
        if (record->state != ConnFree && record->lastHeard != 0)
            // Never past now: a word heard between pumps is already fresher.
            record->lastHeard = now - record->lastHeard > deaf ? record->lastHeard + deaf : now;
}

// Takes no record: the address is unproven until its answer arrives, so requests alone cannot fill
// the array. With no free record nothing is sent, since an answer could not be accepted.
void PacketProcessor::OnConnectRequest(const sockaddr_in& from) {
    const int32_t existing = FindBusyRecord(from);
    const uint32_t now = NetworkClock();
    if (existing != ConnectionNone) {
        TraceLimitedAt(requestTraces, now, "Connecting client already exists. (ClientID: %d)\n", int(existing));
        return;
    }
    if (IsRefused(from.sin_addr.s_addr, now) || !challenges.MayChallenge(from, now, resendInterval)) return;
    if (FindFreeRecord() == ConnectionNone) return;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    TraceLimitedAt(requestTraces, now, "Set send challenge state. IP: %s, Port: %d.\n", text, int(ntohs(from.sin_port)));
    // Sent as it is. The peer must return it combined by exclusive or with handshakeMask, which
    // OnChallengeReply undoes.
    const uint32_t challenge = challenges.ChallengeFor(from, now);
    SendTagged(from, TagChallenge, &challenge, 1);
    TraceLimitedAt(requestTraces, now, "Sent challenge.\n");
}

// Refuses the whole address, whatever the port, and a second call for the same address replaces
// its end time. When the table is full, the new entry itself goes if it ends first.
void PacketProcessor::RefuseAddressUntil(uint32_t address, uint32_t until) {
    refusedAddresses[address] = until;
    while (refusedAddresses.size() > kMaxRefusedAddresses) {
        auto soonest = refusedAddresses.begin();
        // The signed difference keeps the order right when the clock wraps. An end at 0xFFFFFFF0
        // against one at 0x10 differs by 0x20, so the first is the sooner. This holds while the
        // two lie less than 2^31 ms apart.
        for (auto it = refusedAddresses.begin(); it != refusedAddresses.end(); ++it)
            if (int32_t(it->second - soonest->second) < 0) soonest = it;
        refusedAddresses.erase(soonest);
    }
}

// Ended entries are removed here, when their address is next looked up. At the exact end time the
// address is no longer refused.
bool PacketProcessor::IsRefused(uint32_t address, uint32_t now) {
    if (refusedAddresses.empty()) return false;
    const auto found = refusedAddresses.find(address);
    if (found == refusedAddresses.end()) return false;
    if (int32_t(now - found->second) < 0) return true;
    refusedAddresses.erase(found);
    return false;
}

// The server's side of the handshake. The record is taken here, and filled in completely before
// the listener hears of it.
void PacketProcessor::OnChallengeReply(const sockaddr_in& from, uint32_t value, PacketProcessorCallback* listener) {
    // A connected client keeps replying until our first data arrives.
    if (!acceptsConnections || FindBusyRecord(from) != ConnectionNone) return;
    const uint32_t now = NetworkClock();
    const uint32_t challenge = value ^ handshakeMask;
    // Tested again because the refusal may have been set after the challenge went out.
    if (IsRefused(from.sin_addr.s_addr, now)) return;
    if (!challenges.IsAnswer(from, challenge, now)) {
        TraceLimitedAt(replyTraces, now, "Unsuccessful challenge reply!\n");
        return;
    }
    const int32_t index = FindFreeRecord();
    if (index == ConnectionNone) return;
    Connection& record = *records[size_t(index)];
    record.address = from;
    record.state = ConnConnected;
    // Kept without the mask, so that a disconnect from the peer matches once its value is
    // unmasked.
    record.handshake = challenge;
    record.lastHeard = now;
    record.StartTraffic();
    challenges.Completed(from);
    // The listener may reset or free the record, so nothing after this call touches it.
    if (listener) listener->OnConnected(index);
    TRACE_LIMITED("Successful challenge reply, we're connected!\n");
}

// Address and handshake number must both match. The two sides hold numbers that differ by the
// mask, so each sends its own and the other unmasks it. With the default mask, a challenge of 1 is
// kept as 1 by the server and as 0x5A3C96E0 by the client; either one, unmasked, gives what the
// other side holds.
void PacketProcessor::OnDisconnectDatagram(const sockaddr_in& from, uint32_t value, PacketProcessorCallback* listener) {
    for (size_t i = 0; i < records.size(); ++i) {
        Connection& record = *records[i];
        if (record.state == ConnFree || !record.HasAddress(from) || record.handshake != (value ^ handshakeMask))
            continue;
        record.Reset();
        if (listener) listener->OnDisconnected(int32_t(i), ReasonPeerDisconnected);
        TRACE_LIMITED("Client requested disconnection.\n");
        // Returns at once, since the listener may have changed or freed the records being walked.
        return;
    }
}

// Takes a challenge just while requesting, so a second one cannot change the number already being
// answered.
void PacketProcessor::OnChallenge(const sockaddr_in& from, uint32_t value) {
    const int32_t index = FindRecord(from, ConnRequesting);
    if (index == ConnectionNone) return;
    Connection& record = *records[size_t(index)];
    record.state = ConnReplying;
    record.handshake = value ^ handshakeMask;
    // From here the connection time-out applies and no longer the shorter connect limit, which
    // Service tests in the requesting state alone.
    record.lastHeard = NetworkClock();
    TRACE_LIMITED("Set challenge reply state.\n");
    // Answered at once: the resend interval is for a reply that was lost,
    // and waiting it out would hold every new link for that long.
    SendReply(record);
}

void PacketProcessor::OnData(const sockaddr_in& from, const uint8_t* body, int32_t length,
                             PacketProcessorCallback* listener) {
    const uint32_t now = NetworkClock();
    for (int32_t i = 0; connectionsReady && i < int32_t(records.size()); ++i) {
        Connection& record = *records[size_t(i)];
        // Only a peer that has answered the handshake may fill the queues.
        if (!record.HasAddress(from) || (record.state != ConnReplying && record.state != ConnConnected)) continue;
        // Noted before OnConnected, which may disconnect the record or free the whole array.
        const uint32_t generation = record.generation;
        if (record.state == ConnReplying) {
            record.state = ConnConnected;
            record.StartTraffic();
            if (listener) listener->OnConnected(i);
            // The generation test comes first because the reference may dangle by now; the state
            // is read through it just when the record still stands.
            if (!StillStands(i, generation) || record.state != ConnConnected) continue;
        }
        if (length > 0) record.ProcessDataPacket(body, length);
        // An empty data packet also counts as a sign of life, so it keeps a quiet link from timing
        // out.
        record.lastHeard = now;
        if (record.HeldOverflow()) {
            LogMessage("Too many ordered messages held for client %d; disconnecting it.", int(i));
            Disconnect(i, listener, ReasonLinkClosed);
        }
    }
}

// Stamping lastSend makes Service wait a full interval before it repeats the reply. It goes on
// repeating until data arrives or the connection times out.
void PacketProcessor::SendReply(Connection& record) {
    record.lastSend = NetworkClock();
    SendTagged(record.address, TagChallengeReply, &record.handshake, 1);
    TRACE_LIMITED("Sent reply to challenge.\n");
}

void PacketProcessor::Service(int32_t index, PacketProcessorCallback* listener) {
    Connection& record = *records[size_t(index)];
    const uint32_t now = NetworkClock();
    const uint32_t generation = record.generation;
    if (record.state == ConnRequesting && now - record.lastSend > resendInterval) {
        record.lastSend = now;
        // For a request, lastHeard holds the time of the first attempt, as nothing has been heard
        // yet.
        if (record.lastHeard == 0) record.lastHeard = now;
        // Tested on resend ticks alone. With the defaults, a tick comes a little over 1000 ms
        // after the last, and the first one more than 15000 ms after the start gives up instead of
        // sending again.
        if (now - record.lastHeard > connectTimeout) {
            record.Reset();
            if (listener) listener->OnDisconnected(index, ReasonRequestTimedOut);
            TRACE_LIMITED("Connection request timed out.\n");
            return;
        }
        SendTagged(record.address, TagConnectRequest, nullptr, 0);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &record.address.sin_addr, text, sizeof text);
        TRACE_LIMITED("Sent connection request to %s, port %d.\n", text, int(ntohs(record.address.sin_port)));
    } else if (record.state == ConnReplying && now - record.lastSend > resendInterval) {
        SendReply(record);
    }

    if (record.state != ConnFree && record.lastHeard != 0) {
        const uint32_t silence = now - record.lastHeard;
        if (silence > connectionTimeout) {
            Disconnect(index, listener, ReasonRequestTimedOut);
            return;
        }
        // With the defaults, warnings begin past 20000 ms of silence and repeat about every second
        // until the link is cut past 60000. They go to the receiver set with SetCallback, not to
        // the pump's listener.
        if (silence > warningTime && now - record.lastWarning > kWarningRepeat) {
            record.lastWarning = now;
            if (callback) callback->OnTimeoutWarning(index);
            if (!StillStands(index, generation)) return;
        } else if (silence <= warningTime) {
            // Cleared when the peer is heard again, so that its next long silence is not held back
            // by an old warning.
            record.lastWarning = 0;
        }
    }
    // More than one packet only while the budget allows and one packet
    // could not hold what is due: a long queue leaves in one pump, not one
    // packet a frame.
    if (record.state != ConnConnected) return;
    // Stops when a packet comes out empty, when nothing more waits, or at the limit for one pump.
    for (int32_t n = 0; n < kMaxPacketsPerPump && SendDataPacket(record) > 0 && record.HasMoreToSend(); ++n) {
    }
}

// Gives each connection a turn, starting where the last pump was cut short, within a shared count
// of messages and a time budget.
void PacketProcessor::DeliverAll(PacketProcessorCallback* listener) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const int32_t count = int32_t(records.size());
    if (count == 0) return;
    // The stored start may lie past the end when the array was made anew with fewer records.
    const int32_t first = deliverFrom < count ? deliverFrom : 0;
    int32_t left = kDeliveriesPerPumpTotal;
    int32_t cutAt = -1;  // the first connection not heard in full
    // The listener may free or restart the records while it handles one.
    for (int32_t n = 0; n < count && connectionsReady && int32_t(records.size()) == count; ++n) {
        const int32_t i = (first + n) % count;
        const Connection& record = *records[size_t(i)];
        if (record.state != ConnConnected || !record.HasIncoming()) continue;
        // Real time is left out under a manual clock, so a slow machine cannot change which
        // messages a pump hands on.
        const bool outOfTime =
            !IsManualNetworkClock() && Clock::now() - start > std::chrono::microseconds(kDeliveryBudgetMicros);
        const uint32_t generation = record.generation;
        // If one connection's limit were 100, ten full turns would leave 24 of the 1024. The
        // eleventh would get 24, and should more wait, it counts as cut and the next pump starts
        // with it.
        const int32_t share = std::min(left, Connection::kDeliveriesPerPump);
        if (share > 0 && !outOfTime) {
            left -= Deliver(i, listener, share);
            // Heard in full unless the bound cut its turn short.
            if (share == Connection::kDeliveriesPerPump || !StillStands(i, generation) ||
                !records[size_t(i)]->HasIncoming())
                continue;
        }
        // Later connections with messages waiting are counted as well, but the first one cut sets
        // the next start.
        ++deferredDeliveries;
        if (cutAt < 0) cutAt = i;
    }
    deliverFrom = cutAt < 0 ? first : cutAt;
}

int32_t PacketProcessor::Deliver(int32_t index, PacketProcessorCallback* listener, int32_t share) {
    Connection& record = *records[size_t(index)];
    const uint32_t generation = record.generation;
    // Taken out for the walk, so a listener that pumps again meanwhile finds
    // an inbox of its own; put back after, buffers and all.
    Inbox due = std::move(deliveries);
    // The connection keeps a running total, so the difference is what this one call dropped.
    const uint64_t droppedBefore = record.DroppedIncoming();
    record.TakeDeliveries(due, Connection::kDeliveriesPerPump, Connection::kDeliveryBytesPerPump, share);
    // Read before the inbox is moved back, as the early return needs it too.
    const int32_t taken = int32_t(due.entries.size());
    droppedIncoming += record.DroppedIncoming() - droppedBefore;
    if (record.HeldOverflow()) {
        // More waits than a peer keeping to any sane pace would send.
        LogMessage("Client %d sends faster than it is heard; disconnecting it.", int(index));
        // Put back before Disconnect, which calls the listener.
        deliveries = std::move(due);
        Disconnect(index, listener, ReasonLinkClosed);
        return taken;
    }
    // What the peer's messages make the listener log is counted as theirs.
    const ZQLogSource source(ZQLogSource::Peer(record.address.sin_addr.s_addr, record.address.sin_port));
    // The listener may disconnect or free the records while it handles one.
    for (const Inbox::Entry& entry : due.entries) {
        // Looks the record up again instead of using the reference, which may dangle once the
        // listener has run. Messages left over from a closed connection are not handed on.
        if (!StillStands(index, generation) || records[size_t(index)]->state != ConnConnected) break;
        listener->OnMessage(index, due.Data(entry), entry.length);
    }
    deliveries = std::move(due);
    // Counts what was taken from the record, including messages left unheard after a break, so the
    // shared bound is charged for them.
    return taken;
}

// Builds straight into the batch slot to save a copy. When nothing is due the slot is simply not
// committed, and the next send uses it again. The size returned leaves out the four bytes of the
// tag.
int32_t PacketProcessor::SendDataPacket(Connection& record) {
    uint8_t* packet = SendSlot();
    Put32(packet, TagData);
    const int32_t size = record.BuildDataPacket(packet + 4, kPacketBodyBytes, resendInterval);
    if (size <= 0) return size;
    CommitSend(record.address, size + 4);
    record.lastSend = NetworkClock();
    return size;
}

void PacketProcessor::SendTagged(const sockaddr_in& to, uint32_t tag, const uint32_t* words, int32_t count) {
    // Four bytes of tag and two words of four bytes each.
    uint8_t datagram[12];
    // A tagged datagram holds at most two words after its tag.
    count = count < 0 ? 0 : (count > 2 ? 2 : count);
    Put32(datagram, tag);
    for (int32_t i = 0; i < count; ++i) Put32(datagram + 4 + 4 * i, words[i]);
    SendTo(datagram, 4 + 4 * count, to);
}

// Sends a full batch first, so the slot returned always lies within the array. The slot is not
// reserved until CommitSend, so no other send may come between the two.
uint8_t* PacketProcessor::SendSlot() {
    if (outgoingCount == kSendBatch) FlushSends();
    return outgoing[size_t(outgoingCount)].data;
}

void PacketProcessor::CommitSend(const sockaddr_in& to, int32_t length) {
    LinkDatagram& datagram = outgoing[size_t(outgoingCount)];
    datagram.address = to;
    datagram.length = length;
    ++outgoingCount;
    // Outside a pump no later flush is sure to come, so the datagram leaves at once.
    if (pumping == 0) FlushSends();
}

void PacketProcessor::FlushSends() {
    if (outgoingCount == 0) return;
    const int32_t count = outgoingCount;
    // Cleared before the send: the batch is given up whether the link takes it or not, and a short
    // count leads to a trace and not to another try.
    outgoingCount = 0;
    DatagramLink* target = ActiveLink();
    if (target && target->SendBatch(outgoing.data(), count) == count) return;
    TraceLimitedAt(sendTraces, NetworkClock(), "Message not all sent\n");
}

// ------------------------------------------------------------ messages

bool PacketProcessor::Send(int32_t index, int32_t channel, const void* data, int32_t length, int32_t priority) {
    // True means that the message was acceptable, not that it was queued: a record that is not
    // connected is passed over without a word.
    if (records.empty() || (index != AllConnections && (index < 0 || index >= int32_t(records.size())))) return false;
    if (!data || length <= 0) return false;
    // A message that no packet can hold would wait forever, and on the
    // ordered channel hold up everything behind it.
    const int32_t limit = channel == ChannelUnreliable ? kMaxUnreliableMessage : kMaxSequencedMessage;
    if (length > limit) {
        LogMessage("Message of %d bytes refused: a packet holds at most %d on channel %d.", int(length), int(limit),
                   int(channel));
        return false;
    }
    // A message to one connection goes straight to it: a room host sends
    // hundreds of thousands of them when many members meet at once, and a
    // walk of every place per message made that quadratic in the members.
    const size_t first = index == AllConnections ? 0 : size_t(index);
    const size_t end = index == AllConnections ? records.size() : first + 1;
    const Subject* subject = channel == ChannelUnreliable ? WholeStateOf(data, length) : nullptr;
    for (size_t i = first; i < end; ++i) {
        Connection& record = *records[i];
        if (record.state == ConnConnected) record.QueueOutgoing(channel, data, length, priority, subject);
    }
    return true;
}

// Null leaves the message in the queue as an ordinary one. That covers unmarked types and messages
// too short for the mask.
const Subject* PacketProcessor::WholeStateOf(const void* data, int32_t length) const {
    if (length < 4) return nullptr;
    const uint32_t word = Get32(static_cast<const uint8_t*>(data));
    for (const auto& [type, subject] : wholeStateKinds)
        if (type == word) return subject->Covers(length) ? subject.get() : nullptr;
    return nullptr;
}

void PacketProcessor::MarkWholeState(uint32_t typeWord, int32_t subjectBytes) {
    // A negative count is treated as zero, so the type word alone names the subject and each new
    // message of the type replaces the one waiting.
    MarkWholeState(typeWord, std::vector<uint8_t>(size_t(std::max(subjectBytes, 0)), 0xFF));
}

void PacketProcessor::MarkWholeState(uint32_t typeWord, const std::vector<uint8_t>& subjectBits) {
    // Made at its size and filled in place: the type word's four bytes,
    // then the subject's.
    const size_t subjectLength = std::min<size_t>(subjectBits.size(), size_t(kMaxUnreliableMessage - 4));
    std::vector<uint8_t> mask(4 + subjectLength, 0xFF);
    std::copy_n(subjectBits.begin(), subjectLength, mask.begin() + 4);
    for (auto& [type, subject] : wholeStateKinds)
        if (type == typeWord) {
            // Messages waiting under the old mask are told apart by it no
            // more: the new one holds for them too.
            subject->mask = std::move(mask);
            return;
        }
    // Growing the vector moves the pointers but not the subjects, so those that queued messages
    // refer to stay valid.
    wholeStateKinds.emplace_back(typeWord, std::make_unique<Subject>(Subject{std::move(mask)}));
}

bool PacketProcessor::IsWholeState(uint32_t typeWord) const {
    return std::any_of(wholeStateKinds.begin(), wholeStateKinds.end(),
                       [typeWord](const auto& kind) { return kind.first == typeWord; });
}

// Builds at most one packet, for a caller that does not want to wait for the next pump. Called
// during a pump, the packet still joins the batch.
int32_t PacketProcessor::Flush(int32_t index) {
    Connection* record = Record(index);
    if (!record || record->state != ConnConnected) return 0;
    return SendDataPacket(*record);
}

int32_t PacketProcessor::GetQueuedBytes(int32_t index) const {
    const Connection* record = Record(index);
    return record ? record->GetQueuedBytes() : 0;
}

uint32_t PacketProcessor::GetRate(int32_t index) const {
    const Connection* record = Record(index);
    return record ? record->rate : 0;
}

bool PacketProcessor::SetRate(int32_t index, uint32_t bytesPerSecond) {
    Connection* record = Record(index);
    if (!record) return false;
    // Stored as given, and accepted for a record in any state.
    record->rate = bytesPerSecond;
    return true;
}

float PacketProcessor::GetRateIn(int32_t index) const {
    const Connection* record = Record(index);
    return record && record->state == ConnConnected ? record->GetRateIn() : 0.0f;
}

float PacketProcessor::GetRateOut(int32_t index) const {
    const Connection* record = Record(index);
    return record && record->state == ConnConnected ? record->GetRateOut() : 0.0f;
}

// Records that are not connected add zero, so the sum covers live links alone.
float PacketProcessor::GetTotalRateIn() const {
    float total = 0.0f;
    for (int32_t i = 0; i < int32_t(records.size()); ++i) total += GetRateIn(i);
    return total;
}

float PacketProcessor::GetTotalRateOut() const {
    float total = 0.0f;
    for (int32_t i = 0; i < int32_t(records.size()); ++i) total += GetRateOut(i);
    return total;
}

// ------------------------------------------------------------ datagrams

bool PacketProcessor::SendOutOfBand(const sockaddr_in& to, const void* data, int32_t length) {
    if (!connectionsReady || !data || length <= 0) return false;
    // Longer data is cut without notice, and the result can still be true, since it compares
    // against the shortened length.
    if (length > kPacketBodyBytes) length = kPacketBodyBytes;
    uint8_t datagram[kDatagramBytes];
    Put32(datagram, TagOutOfBand);
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::copy(bytes, bytes + length, datagram + 4);
    return SendTo(datagram, length + 4, to) == length + 4;
}

// Returns the bytes sent or -1. During a pump the full length means just that the datagram was
// batched; a later failure shows in the trace alone. The length test must come first, because the
// copy goes into a slot of kDatagramBytes.
int32_t PacketProcessor::SendTo(const uint8_t* bytes, int32_t length, const sockaddr_in& to) {
    if (length <= 0 || length > kDatagramBytes) return -1;
    if (pumping > 0) {
        // Goes out with the pump's batch; counted as sent.
        std::memcpy(SendSlot(), bytes, size_t(length));
        CommitSend(to, length);
        return length;
    }
    DatagramLink* target = ActiveLink();
    const int32_t sent = target ? target->SendTo(to, bytes, length) : -1;
    if (sent != length) TraceLimitedAt(sendTraces, NetworkClock(), "Message not all sent\n");
    return sent;
}

}  // namespace ZQ2
