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
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kFrameMs = 16;

// A host whose room holds `records` players, none of them online, and its
// log under a home of its own.
class FloodedRoom {
public:
    explicit FloodedRoom(int records) : network(512, {0, 0, 0.0, 0.0})
    {
        char name[] = "/tmp/kv_bench_flood_XXXXXX";
        base = std::string(mkdtemp(name) ? name : "/tmp") + "/";
        setenv("XDG_DATA_HOME", (base + "data").c_str(), 1);
        settings = std::make_unique<ZQFileSettingsManager>("Moravest", "Kolvane", base + "settings.ini");
        ZQSettingsManager::SetSingleton(settings.get());
        lobby = std::make_unique<KLVLobbyCallback>(&packets);
        lobby->keepsLastRoom = false;
        lobby->roomFolder = base;
        lobby->secretKeyPath = base + "secret.key";
        lobby->installationKeyPath = base + "installation.key";
        ok = StartOnLoopback(packets, 8);
        port = packets.GetBoundPort();
        packets.SetLink(network.Attach(LoopbackAddress(port, 1)));
        lobby->mode = ZQLobbyCallback::kServer;
        lobby->lobbyPort = port;
        CreateGuid(&roomId);
        lobby->ChangeLobby(&roomId, "Flood", "127.0.0.1", port);
        for (int i = 0; i < records && ok; ++i) {
            auto made = lobby->CreatePlayer();
            made->name = "P" + std::to_string(i);
            ok = lobby->room->AddNewPlayer(std::move(made)) != nullptr;
        }
        Frame();
    }
    ~FloodedRoom()
    {
        lobby.reset();
        ZQSettingsManager::SetSingleton(nullptr);
    }

    double Frame()
    {
        clock.Advance(kFrameMs);
        const Clock::time_point start = Clock::now();
        lobby->Update(float(kFrameMs));
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    ManualClock clock;
    ImpairedNetwork network;
    std::string base;
    std::unique_ptr<ZQFileSettingsManager> settings;
    ZQ2::PacketProcessor packets;
    std::unique_ptr<KLVLobbyCallback> lobby;
    bool ok = false;
    uint16_t port = 0;
    ZQGuid roomId;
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
