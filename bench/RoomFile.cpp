// A game room of 10,000 players, each with a password verifier and three
// mailbox items: saving it, laying it out for the saver thread, loading it
// as its server (which re-ranks and saves again) and re-ranking it.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "lobby/room/ZQLobby.h"

namespace {

constexpr int kPlayers = 10000;

// Ranked by wins, so a re-rank has real work.
class BenchPlayer : public ZQLobbyPlayer {
public:
    void ComputeRankScore() override { rankScore = wins * 3 - losses; }
    std::unique_ptr<ZQLobbyPlayer> CreateNew() const override { return std::make_unique<BenchPlayer>(); }
};

class BenchRoom {
public:
    BenchRoom() {
        char name[] = "/tmp/kv-bench-room-XXXXXX";
        folder = ::mkdtemp(name);
        room.SetFolder(folder);
        room.SetKeyFiles(folder + "/secret.key", folder + "/installation.key");
        room.serverMode = true;
        room.createPlayer = [] { return std::make_unique<BenchPlayer>(); };
        CreateGuid(&room.roomId);
        room.name = "Benchmark Room";
        // Verifiers are made before timing, at the lowest cost: a verifier
        // is as long whatever its cost.
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        const ZQLobbyRecordScope scope = room.RecordScope();
        for (int i = 0; i < kPlayers; ++i) {
            auto player = std::make_unique<BenchPlayer>();
            player->name = "Player " + std::to_string(i);
            player->notes = "Plays most evenings.";
            player->wins = (i * 7919) % 500;
            player->losses = (i * 104729) % 300;
            player->SetPassword("password " + std::to_string(i), scope);
            for (int m = 0; m < 3; ++m) {
                auto item = std::make_unique<NewsItem>();
                item->id = i * 3 + m;
                item->type = NewsItem::kPrivate;
                item->senderId = 1;
                item->senderName = "Host";
                item->subject = "Welcome";
                item->body = "Good luck in tonight's games.";
                player->mailbox.push_back(std::move(item));
            }
            room.AddNewPlayer(std::move(player));
        }
        ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
    }
    ~BenchRoom() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    ZQLobby room;
};

BenchRoom& Shared() {
    static BenchRoom shared;
    return shared;
}

void BM_RoomFileSave(benchmark::State& state) {
    BenchRoom& bench = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(bench.room.Save());
}

// What a frame pays for a save on the saver thread: the file laid out and
// handed over. The disk's share waits, untimed.
void BM_RoomFileLayOut(benchmark::State& state) {
    BenchRoom& bench = Shared();
    for (auto _ : state) {
        bench.room.SaveInBackground();
        state.PauseTiming();
        bench.room.FlushSaves();
        state.ResumeTiming();
    }
}

void BM_RoomFileLoad(benchmark::State& state) {
    BenchRoom& bench = Shared();
    bench.room.Save();
    for (auto _ : state) {
        ZQLobby loaded;
        loaded.SetFolder(bench.folder);
        loaded.SetKeyFiles(bench.folder + "/secret.key", bench.folder + "/installation.key");
        loaded.serverMode = true;
        loaded.createPlayer = [] { return std::make_unique<BenchPlayer>(); };
        loaded.roomId = bench.room.roomId;
        benchmark::DoNotOptimize(loaded.Load());
        state.PauseTiming();  // not the tear-down of 10,000 players
        {
            ZQLobby dropped;
            std::swap(dropped.players, loaded.players);
        }
        state.ResumeTiming();
    }
}

// The ranking itself: a room without a folder skips the save that follows
// (RoomFile/Save measures that).
void BM_Rerank(benchmark::State& state) {
    BenchRoom& bench = Shared();
    bench.room.SetFolder("");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& p : bench.room.players) p->wins = (p->wins + 13 * ++round) % 500;
        state.ResumeTiming();
        bench.room.Rerank();
    }
    bench.room.SetFolder(bench.folder);
}

}  // namespace

BENCHMARK(BM_RoomFileSave)->Name("RoomFile/Save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomFileLayOut)->Name("RoomFile/LayOut")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomFileLoad)->Name("RoomFile/Load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rerank)->Name("Rerank")->Unit(benchmark::kMillisecond);
