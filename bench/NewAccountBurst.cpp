// A burst of 60 new accounts (the room's quota for an hour, each from an
// address of its own, one request a frame) at a host whose room already holds
// the argument's count of records, every second one with a password verifier
// (200,000 with a verifier each would pass the file size past which the room
// takes no new players), opened from its file as the host opens it. Frames
// are paced at 16 ms of wall time, as the host runs them. The time is the
// host's longest frame (the request's delivery and Update) from the first
// request until every account is told; reported beside it: the most CPU
// time a frame took on the main thread (a wall time above it is the busy
// machine's), the median frame, and the longest and median time from a
// request to its "created".
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQSingleton.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/RecordingLobby.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAccounts = 60;
constexpr auto kFrame = std::chrono::milliseconds(16);
// How long the burst may take before it counts as stuck.
constexpr auto kBurstLimit = std::chrono::minutes(5);

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The calling thread's CPU time in ms: a frame's own work, whatever else
// the machine runs.
double ThreadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

class BurstHost : public KLVLobbyCallback {
public:
    BurstHost() { keepsLastRoom = false; }
    bool Send(int32_t client, int32_t, const uint8_t* data, int32_t length) override
    {
        ZQBitReader r(data, length);
        uint32_t type = 0, result = 0, value = 0;
        r.ReadBits(&type, 32);
        if (type == LobbyMsg::Type(LobbyMsg::LoginResult) && r.ReadBits(&result, 32) && client >= 0 &&
            client < kAccounts) {
            told[size_t(client)] = Clock::now();
            results[size_t(client)] = result;
            r.ReadBits(&value, 32);
            r.ReadString(&texts[size_t(client)], 8);
        }
        return true;
    }
    bool IsClientConnected(int32_t index) const override { return index >= 0 && index < kAccounts; }
    uint32_t ClientAddress(int32_t index) const override { return htonl(0x0A000000u + uint32_t(index)); }
    std::vector<Clock::time_point> told = std::vector<Clock::time_point>(kAccounts);
    std::vector<uint32_t> results = std::vector<uint32_t>(kAccounts, 0);
    std::vector<std::string> texts = std::vector<std::string>(kAccounts);
};

void NewAccountBurst(benchmark::State& state)
{
    const int records = int(state.range(0));
    char name[] = "/tmp/kv_bench_burst_XXXXXX";
    if (!mkdtemp(name)) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string base = std::string(name) + "/";
    // A home of its own: the settings, and the log the host writes.
    setenv("XDG_DATA_HOME", (base + "data").c_str(), 1);
    ZQFileSettingsManager settings("Moravest", "Kolvane", base + "settings.ini");
    ZQSettingsManager::SetSingleton(&settings);
    // Undone however the run ends, a skipped one too.
    struct Home {
        std::string base;
        ~Home()
        {
            ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
            ZQSettingsManager::SetSingleton(nullptr);
            std::error_code ignored;
            std::filesystem::remove_all(base, ignored);
        }
    } home{base};
    ZQGuid roomId;
    CreateGuid(&roomId);
    ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    for (auto _ : state) {
        BurstHost host;
        // Published, as the program publishes its host: every record is listed
        // and saved.
        ZQSingleton<KLVLobbyCallback> published(&host);
        host.mode = ZQLobbyCallback::kServer;
        auto open = [&](KLVLobby& room) {
            room.SetFolder(base);
            room.SetKeyFiles(base + "secret.key", base + "installation.key");
            room.serverMode = true;
            room.playerRecordVersion = KLVLobby::kPlayerRecordVersion;
            room.name = "Burst";
            room.roomId = roomId;
            room.createPlayer = [&host] { return host.CreatePlayer(); };
        };
        {
            KLVLobby written;
            open(written);
            // One verifier for all, as the room file would bring them.
            const std::string verifier = ZQLobbyPlayer::MakeVerifier("password");
            for (int i = 0; i < records; ++i) {
                auto made = host.CreatePlayer();
                made->name = "P" + std::to_string(i);
                made->wins = int32_t(uint32_t(i) * 7919u % 500u);
                made->losses = int32_t(uint32_t(i) * 104729u % 300u);
                ZQLobbyPlayer* added = written.AddNewPlayer(std::move(made));
                if (!added || (i % 2 == 0 && !added->SetVerifier(verifier, written.RecordScope()))) {
                    state.SkipWithError("the room could not be filled");
                    return;
                }
            }
            if (!written.Save()) {
                state.SkipWithError("the room could not be saved");
                return;
            }
        }
        // Opened from its file, as the host opens it.
        KLVLobby room;
        open(room);
        if (const int32_t loaded = room.Load(); loaded != ZQLobby::kLoaded || room.players.size() != size_t(records)) {
            const std::string failed = "the room could not be loaded: " + std::to_string(loaded) + ", " +
                                       std::to_string(room.players.size()) + " records";
            state.SkipWithError(failed.c_str());
            return;
        }
        room.saveDue = false;
        host.room = &room;

        std::vector<Clock::time_point> asked(kAccounts);
        std::vector<double> frames, frameCpu;
        int sent = 0;
        auto allTold = [&] {
            return std::all_of(host.results.begin(), host.results.end(), [](uint32_t r) { return r != 0; });
        };
        const Clock::time_point until = Clock::now() + kBurstLimit;
        while (!allTold() && Clock::now() < until) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = ThreadMs();
            if (sent < kAccounts) {
                asked[size_t(sent)] = start;
                const auto login = LoginRequestBytes("NEW" + std::to_string(sent), "secret", true, 21, room.roomId);
                host.OnMessage(sent, login.data(), int32_t(login.size()));
                ++sent;
            }
            host.Update(16.0f);
            frames.push_back(Ms(Clock::now() - start));
            frameCpu.push_back(ThreadMs() - cpuStart);
            std::this_thread::sleep_until(start + kFrame);
        }
        host.room = nullptr;
        if (!allTold()) {
            state.SkipWithError("the accounts were not all told");
            return;
        }
        std::vector<double> toldMs;
        for (int i = 0; i < kAccounts; ++i) {
            if (host.results[size_t(i)] != ZQLobbyCallback::LoginCreated) {
                const std::string refused = "an account was refused: " + host.texts[size_t(i)];
                state.SkipWithError(refused.c_str());
                return;
            }
            toldMs.push_back(Ms(host.told[size_t(i)] - asked[size_t(i)]));
        }
        std::sort(frames.begin(), frames.end());
        std::sort(frameCpu.begin(), frameCpu.end());
        std::sort(toldMs.begin(), toldMs.end());
        state.SetIterationTime(frames.back() / 1000.0);
        state.counters["longest_frame_ms"] = frames.back();
        state.counters["median_frame_ms"] = frames[frames.size() / 2];
        state.counters["longest_frame_cpu_ms"] = frameCpu.back();
        state.counters["longest_told_ms"] = toldMs.back();
        state.counters["median_told_ms"] = toldMs[toldMs.size() / 2];
        state.counters["frames"] = double(frames.size());
        room.FlushSaves();
    }
}
BENCHMARK(NewAccountBurst)
    ->Name("NewAccountBurst")
    ->Arg(50000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
