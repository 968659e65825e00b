// 64-byte reliable messages from one endpoint to another over loopback in
// one process: our connection manager beside ENet. Each iteration sends a
// batch and ends when all of it has arrived and been acknowledged; the
// counters give CPU time per delivered message (through items per second)
// and the bytes and datagrams both sides put on the wire per message (and,
// for ours, the system calls).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "net/ZQ2PacketProcessor.h"
#include "net/ZQ2SocketLink.h"

#ifdef KV_HAVE_ENET
#include <enet/enet.h>
#endif

namespace {

// Both ends of a connection live on one thread and are pumped in turn until a batch of messages is
// through. Our run joins two PacketProcessors by CountingLink sockets and hears of arrivals
// through Counter; the ENet run joins a client host to a server host and reads ENet's own totals.
// Each run connects first, then zeroes its totals, so the handshake stays out of the per-message
// figures. An iteration waits for arrival and for acknowledgement, so no batch is meant to start
// on the leftovers of the last.
constexpr int kBatch = 1000;
constexpr int kMessageBytes = 64;
// Bounds each wait, so a connection that stalls cannot hang the run. With the 100 microsecond
// sleep, the handshake gets at least 10 seconds.
constexpr int kMaxPumps = 100000;

// The port comes in host byte order; the structure holds port and address in network order.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The manager's traffic through a UDP socket of its own, on the same batched
// path as the manager's own socket, counting bytes and system calls.
class CountingLink : public ZQ2::SocketLink {
public:
    explicit CountingLink(uint16_t firstPort) {
        // Non-blocking, because one thread polls both ends: a receive with nothing waiting would
        // otherwise stop the peer from ever sending.
        const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        SetHandle(handle);
        // A port in use only moves the search on. The ranges from 24100 and 24400 are 200 long
        // each, so the two links cannot compete for a port; 0 means none could be bound.
        for (port = firstPort; port < firstPort + 200; ++port) {
            const sockaddr_in a = Loopback(port);
            if (bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) break;
        }
        if (port == firstPort + 200) port = 0;
        // As the manager sets its own socket up.
        const int size = ZQ2::PacketProcessor::kSocketBufferBytes;
        setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    ~CountingLink() override { close(GetHandle()); }
    int32_t SendTo(const sockaddr_in& to, const uint8_t* data, int32_t length) override {
        bytes += uint64_t(length);
        ++datagrams;
        ++calls;
        return SocketLink::SendTo(to, data, length);
    }
    int32_t ReceiveFrom(sockaddr_in* from, uint8_t* buffer, int32_t size) override {
        ++calls;
        return SocketLink::ReceiveFrom(from, buffer, size);
    }
    int32_t SendBatch(ZQ2::LinkDatagram* batch, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) bytes += uint64_t(batch[i].length);
        datagrams += uint64_t(count);
        // Division rounded up, one call for each started group of kMaxBatch: a count of kMaxBatch
        // + 1 gives two, a count of zero none.
        calls += uint64_t((count + kMaxBatch - 1) / kMaxBatch);
        return SocketLink::SendBatch(batch, count);
    }
    int32_t ReceiveBatch(ZQ2::LinkDatagram* batch, int32_t count, int32_t size) override {
        // A poll that finds nothing still counts as a call. Bytes are left to the sending side,
        // since the results add both links and would hold each datagram twice.
        ++calls;
        return SocketLink::ReceiveBatch(batch, count, size);
    }
    void Clear() { bytes = datagrams = calls = 0; }
    uint16_t port = 0;
    uint64_t bytes = 0, datagrams = 0, calls = 0;
};

// Holds the index of the latest connection and a running message total that is not reset between
// iterations.
class Counter : public ZQ2::PacketProcessorCallback {
public:
    void OnConnected(int32_t index) override { connected = index; }
    void OnDisconnected(int32_t, int32_t) override {}
    void OnMessage(int32_t, const uint8_t*, int32_t) override { ++received; }
    void OnOutOfBandMessage(const sockaddr_in&, const uint8_t*, int32_t) override {}
    void OnTimeoutWarning(int32_t) override {}
    int32_t connected = ZQ2::ConnectionNone;
    int64_t received = 0;
};

void ReliableKolvane(benchmark::State& state) {
    ZQ2::PacketProcessor sender, receiver;
    CountingLink senderLink(24100), receiverLink(24400);
    Counter atSender, atReceiver;
    for (ZQ2::PacketProcessor* p : {&sender, &receiver}) {
        p->StartNetworking();
        p->SetBindAddress(htonl(INADDR_LOOPBACK));
        p->Start(25000, 2, 200);
    }
    sender.SetLink(&senderLink);
    receiver.SetLink(&receiverLink);
    receiver.acceptsConnections = true;
    // The target is the port the receiver's link really bound, which may lie above 24400.
    const int32_t link = sender.Connect(Loopback(receiverLink.port));
    // The handshake, then a first message that completes the sender's side.
    for (int i = 0; i < kMaxPumps && !sender.IsConnected(link); ++i) {
        // Repeated on each pass until the sender is connected, so several may go out. They arrive
        // at atSender, whose total the timed loop does not read.
        if (atReceiver.connected != ZQ2::ConnectionNone) receiver.Send(atReceiver.connected, ZQ2::ChannelReliable, "go", 2, 0);
        sender.Update(&atSender);
        receiver.Update(&atReceiver);
        usleep(100);
    }
    if (!sender.IsConnected(link)) {
        state.SkipWithError("no connection");
        return;
    }
    // Rates belong to a connection, so they can be set only now that both indexes are known: link
    // from Connect, the other from OnConnected.
    sender.SetRate(link, 1u << 30);
    receiver.SetRate(atReceiver.connected, 1u << 30);

    uint8_t message[kMessageBytes] = {};
    int64_t delivered = 0;
    senderLink.Clear();
    receiverLink.Clear();
    for (auto _ : state) {
        // Relative to the running total: the first batch waits for 1000, the second for 2000.
        const int64_t target = atReceiver.received + kBatch;
        for (int i = 0; i < kBatch; ++i) sender.Send(link, ZQ2::ChannelReliable, message, kMessageBytes, 0);
        // Arrival alone is not enough: the sender's queue must also drain, which takes the
        // acknowledgements coming back.
        for (int i = 0; i < kMaxPumps && (atReceiver.received < target || sender.GetQueuedBytes(link) > 0); ++i) {
            sender.Update(&atSender);
            receiver.Update(&atReceiver);
        }
        delivered += kBatch;
    }
    state.SetItemsProcessed(delivered);
    // Stands in 1 for a zero count, so the divisions below stay defined.
    const double messages = double(delivered ? delivered : 1);
    // Both directions are added, so acknowledgements are part of a message's price.
    state.counters["wire_bytes_per_message"] = benchmark::Counter(double(senderLink.bytes + receiverLink.bytes) / messages);
    state.counters["datagrams_per_message"] = benchmark::Counter(double(senderLink.datagrams + receiverLink.datagrams) / messages);
    state.counters["syscalls_per_message"] = benchmark::Counter(double(senderLink.calls + receiverLink.calls) / messages);
}
BENCHMARK(ReliableKolvane)->Name("ReliableMessages/kolvane")->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_ENET
void ReliableEnet(benchmark::State& state) {
    if (enet_initialize() != 0) {
        state.SkipWithError("enet_initialize");
        return;
    }
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    ENetHost* server = nullptr;
    for (address.port = 24700; address.port < 24900 && !server; ++address.port)
        server = enet_host_create(&address, 4, 1, 0, 0);
    // The loop's increment runs once more after the server is created: bound at 24700, the port
    // reads 24701 when the loop ends. Stepping back gives the client the right one.
    --address.port;
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    // Stays null if either host is missing; the handshake loop is then skipped and serviceBoth
    // never meets a null host.
    ENetPeer* peer = client && server ? enet_host_connect(client, &address, 1, 0) : nullptr;
    int64_t received = 0;
    bool connected = false;
    // A zero timeout makes each service call return at once, so the loops drain what is there.
    // Received packets belong to the caller and are destroyed here on both sides.
    auto serviceBoth = [&] {
        ENetEvent event;
        while (enet_host_service(server, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                ++received;
                enet_packet_destroy(event.packet);
            }
        }
        while (enet_host_service(client, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    };
    for (int i = 0; peer && i < kMaxPumps && !connected; ++i) {
        serviceBoth();
        usleep(100);
    }
    if (!connected) {
        // A branch and not a return, so the hosts and the library are still released below.
        state.SkipWithError("no connection");
    } else {
        uint8_t message[kMessageBytes] = {};
        int64_t delivered = 0;
        server->totalSentData = client->totalSentData = 0;
        server->totalSentPackets = client->totalSentPackets = 0;
        for (auto _ : state) {
            const int64_t target = received + kBatch;
            for (int i = 0; i < kBatch; ++i)
                enet_peer_send(peer, 0, enet_packet_create(message, kMessageBytes, ENET_PACKET_FLAG_RELIABLE));
            // sentReliableCommands holds what was sent but not yet acknowledged, the counterpart
            // of the queued bytes tested in our own run.
            for (int i = 0; i < kMaxPumps && (received < target || !enet_list_empty(&peer->sentReliableCommands) ||
                                              !enet_list_empty(&peer->outgoingCommands));
                 ++i)
                serviceBoth();
            delivered += kBatch;
        }
        state.SetItemsProcessed(delivered);
        // The first total is widened to 64 bits before the sum, so the addition cannot wrap at 32.
        state.counters["wire_bytes_per_message"] = benchmark::Counter(
            double(uint64_t(server->totalSentData) + client->totalSentData) / double(delivered ? delivered : 1));
        state.counters["datagrams_per_message"] = benchmark::Counter(
            double(uint64_t(server->totalSentPackets) + client->totalSentPackets) / double(delivered ? delivered : 1));
    }
    if (client) enet_host_destroy(client);
    if (server) enet_host_destroy(server);
    enet_deinitialize();
}
BENCHMARK(ReliableEnet)->Name("ReliableMessages/enet")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
