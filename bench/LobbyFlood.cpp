// A hosted room of many records under one stranger's flood. The host keeps
// its log (log.txt under a temporary home) as a real host does.
//
// LobbyFlood/<records>: a connection that never logs in sends 4-byte
// messages a connection without a player may not send, 200 a frame (about
// 120 KB/s). Each iteration is one 16 ms frame; the time is the host's
// Update alone. Reported beside it: the host's time per refused message and
// the p99 of its frames.
//
// RoomSearch/<records>: forged room searches out of band, each from an
// address of its own, 20,000 a second; the time is the host's per search.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/NetTestSupport.h"
#include "BenchHostedRoom.h"

namespace {

// A host whose room holds `records` players, none of them online, and its
// log under a home of its own.
class FloodedRoom : public BenchHostedRoom<> {
public:
    explicit FloodedRoom(int records) : BenchHostedRoom(records, {.tag = "flood", .roomName = "Flood"}) {}
};

void LobbyFlood(benchmark::State& state)
{
    FloodedRoom room(int(state.range(0)));
    ZQ2::PacketProcessor attacker;
    RecordingListener heard;
    bool ok = room.ok && StartOnLoopback(attacker, 2);
    sockaddr_in self = LoopbackAddress(attacker.GetBoundPort(), 1);
    self.sin_addr.s_addr = htonl(0x7F0A0001);
    attacker.SetLink(room.network.Attach(self));
    attacker.SetTimeouts(30000, 2000, 15000, 20000);
    attacker.SetHandshakeMask(room.lobby->protocolVersion);
    const int32_t link = attacker.Connect(LoopbackAddress(room.port, 1));
    for (int f = 0; ok && f < 200 && !attacker.IsConnected(link); ++f) {
        attacker.Update(&heard);
        room.Frame();
    }
    if (!ok || !attacker.IsConnected(link)) {
        state.SkipWithError("the stranger could not connect");
        return;
    }
    attacker.SetRate(link, 10u << 20);
    constexpr int kPerFrame = 200;
    uint8_t refused[4];
    ZQBitWriter w(refused, 4);
    w.WriteBits(LobbyMsg::Type(LobbyMsg::ChatRoomListRequest), 32);
    std::vector<double> frames;
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPerFrame; ++i)
            attacker.Send(link, ZQ2::ChannelOrdered, refused, 4, 0);
        attacker.Update(&heard);
        const double seconds = room.Frame();
        state.SetIterationTime(seconds);
        frames.push_back(seconds);
        sum += seconds;
    }
    std::sort(frames.begin(), frames.end());
    state.counters["us_per_message"] = sum * 1e6 / double(frames.size() * kPerFrame);
    state.counters["p99_ms"] = frames[frames.size() * 99 / 100] * 1000.0;
    state.counters["connected"] = attacker.IsConnected(link) ? 1 : 0;
}

void RoomSearch(benchmark::State& state)
{
    FloodedRoom room(int(state.range(0)));
    if (!room.ok) {
        state.SkipWithError("the room could not be made");
        return;
    }
    uint8_t search[8];
    ZQBitWriter w(search, 8);
    w.WriteBits(LobbyMsg::Type(LobbyMsg::FindLobby), 32);
    w.WriteBits(room.lobby->protocolVersion, 32);
    uint32_t source = 0x0A000000;
    int sinceTick = 0;
    for (auto _ : state) {
        sockaddr_in from = LoopbackAddress(40000, 1);
        from.sin_addr.s_addr = htonl(++source);
        room.lobby->OnOutOfBandMessage(from, search, 8);
        // 20,000 a second on the network clock.
        if (++sinceTick == 20) {
            sinceTick = 0;
            room.clock.Advance(1);
        }
    }
}

}  // namespace

BENCHMARK(LobbyFlood)->Name("LobbyFlood")->Arg(100)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(RoomSearch)->Name("RoomSearch")->Arg(100)->Arg(50000)->Unit(benchmark::kMicrosecond)->Iterations(20000);
