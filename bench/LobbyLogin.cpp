// 1,000 players log in to a room that holds them all and log out again, as
// members would: each from a connection of its own, never more at once than
// the password worker queues. The passwords are checked at the verifiers'
// real cost. Reported: the main thread's time per login (its CPU time in the
// lobby over the whole run, frames without work included, divided by the
// logins), the worker's time per check, the p99 of the host's frames (wall
// time) while the logins arrive, and one save of the room file.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <functional>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's CPU time in seconds: what the main thread spends,
// whatever else the machine runs.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
constexpr int kPlayers = 1000;

class BenchHost : public KLVLobbyCallback {
public:
    BenchHost() { keepsLastRoom = false; }
    bool Send(int32_t client, int32_t, const uint8_t* data, int32_t length) override
    {
        ZQBitReader r(data, length);
        uint32_t type = 0, result = 0;
        r.ReadBits(&type, 32);
        if (type == LobbyMsg::Type(LobbyMsg::LoginResult) && r.ReadBits(&result, 32))
            answered.push_back({client, result});
        return true;
    }
    bool IsClientConnected(int32_t index) const override { return index >= 0 && index < kPlayers + 16; }
    uint32_t ClientAddress(int32_t index) const override { return uint32_t(index); }
    std::vector<std::pair<int32_t, uint32_t>> answered;
};

std::vector<uint8_t> Bytes(uint32_t code, const std::function<void(ZQBitWriter&)>& fields)
{
    std::vector<uint8_t> bytes(256, 0);
    ZQBitWriter w(bytes.data(), 256);
    w.WriteBits(LobbyMsg::Type(code), 32);
    fields(w);
    bytes.resize(size_t(w.GetBytesUsed()));
    return bytes;
}

void LobbyLogin(benchmark::State& state)
{
    char folder[] = "/tmp/kv_bench_login_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string base = std::string(folder) + "/";
    for (auto _ : state) {
        KLVLobby room;
        room.SetFolder(base);
        room.SetKeyFiles(base + "secret.key", base + "installation.key");
        room.serverMode = true;
        room.playerRecordVersion = KLVLobby::kPlayerRecordVersion;
        room.roomId = ZQGuid{1, 2, 3, {4}};
        std::vector<ZQLobbyPlayer*> players;
        for (int i = 0; i < kPlayers; ++i) {
            auto made = std::make_unique<ZQLobbyPlayer>();
            made->name = "PLAYER" + std::to_string(i);
            players.push_back(room.AddNewPlayer(std::move(made)));
        }
        // The verifiers are made once, as the room file would bring them.
        const std::string verifier = ZQLobbyPlayer::MakeVerifier("password");
        for (ZQLobbyPlayer* p : players)
            p->SetVerifier(verifier, room.RecordScope());
        // One save of the whole room, which the logins share every few
        // seconds.
        const Clock::time_point saveStart = Clock::now();
        room.Save();
        state.counters["room_save_ms"] = std::chrono::duration<double>(Clock::now() - saveStart).count() * 1000.0;
        BenchHost host;
        host.room = &room;
        host.mode = ZQLobbyCallback::kServer;

        double mainSeconds = 0;
        std::vector<double> frames;
        int sent = 0;
        size_t loggedOut = 0;
        const Clock::time_point start = Clock::now();
        const Clock::time_point until = start + std::chrono::minutes(5);
        while (loggedOut < size_t(kPlayers) && Clock::now() < until) {
            const Clock::time_point frameStart = Clock::now();
            const double cpuStart = ThreadSeconds();
            // The worker's queue is kept full: more would be dropped.
            while (sent < kPlayers && host.PendingPasswordChecks() < ZQPasswordWorker::kMaxJobs) {
                const std::string name = "PLAYER" + std::to_string(sent);
                const auto login = Bytes(LobbyMsg::LoginRequest, [&](ZQBitWriter& w) {
                    w.WriteBits(0, 32);
                    w.WriteString(name.c_str(), 8);
                    w.WriteString("", 8);
                    w.WriteBits(21, 32);
                    w.WriteString("password", 8);
                    w.WriteBits(0, 1);
                    w.WriteGuid(room.roomId);
                });
                host.OnMessage(sent, login.data(), int32_t(login.size()));
                ++sent;
            }
            host.Update(16.0f);
            // Each player that got in leaves again, staying connected.
            for (; loggedOut < host.answered.size(); ++loggedOut) {
                const int32_t client = host.answered[loggedOut].first;
                const ZQLobbyPlayer* player = players[size_t(client)];
                const auto logout = Bytes(LobbyMsg::Logout, [&](ZQBitWriter& w) {
                    w.WriteBits(player->id, 32);
                    w.WriteString(player->name.c_str(), 8);
                    w.WriteBits(1, 1);
                });
                host.OnMessage(client, logout.data(), int32_t(logout.size()));
            }
            frames.push_back(std::chrono::duration<double>(Clock::now() - frameStart).count());
            mainSeconds += ThreadSeconds() - cpuStart;
            // The rest of a frame the main thread has for other work.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (loggedOut < size_t(kPlayers)) {
            state.SkipWithError("the logins did not finish");
            return;
        }
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        std::sort(frames.begin(), frames.end());
        state.SetIterationTime(mainSeconds);
        state.counters["main_ms_per_login"] = mainSeconds * 1000.0 / kPlayers;
        state.counters["worker_ms_per_check"] = total * 1000.0 / kPlayers;
        state.counters["frame_p99_ms"] = frames[frames.size() * 99 / 100] * 1000.0;
        host.room = nullptr;
    }
}
BENCHMARK(LobbyLogin)->Name("LobbyLogin")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
