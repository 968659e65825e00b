// The room server's ranking answer in a room of 10,000 players: a re-rank
// after a result, then the top players' message for one member.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/KLVPlayer.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

constexpr int kPlayers = 10000;

// Keeps only the size of what it would send.
class CountingLobby : public KLVLobbyCallback {
public:
    CountingLobby() { keepsLastRoom = false; }
    bool Send(int32_t, int32_t, const uint8_t*, int32_t length) override
    {
        bytes += length;
        return true;
    }
    int64_t bytes = 0;
};

void BM_TopPlayers(benchmark::State& state)
{
    CountingLobby lobby;
    KLVLobby room(&lobby);
    room.SetFolder("");  // the file is written by the frame, not measured here
    room.serverMode = true;
    for (int i = 0; i < kPlayers; ++i) {
        auto player = std::make_unique<KLVPlayer>();
        player->name = "Player " + std::to_string(i);
        player->wins = (i * 7919) % 500;
        player->losses = (i * 104729) % 300;
        player->status = ZQLobbyPlayer::kOnline;
        room.AddNewPlayer(std::move(player));
    }
    lobby.mode = ZQLobbyCallback::kServer;
    lobby.room = &room;
    room.Rerank(false);
    int round = 0;
    for (auto _ : state) {
        // One match's result moves two players.
        ++round;
        room.players[size_t(round * 37) % room.players.size()]->wins += 1;
        room.players[size_t(round * 53) % room.players.size()]->losses += 1;
        room.Rerank(false);
        lobby.SendTopPlayers(3);
    }
    state.counters["bytes/answer"] = double(lobby.bytes) / double(state.iterations());
    lobby.room = nullptr;
}

}  // namespace

BENCHMARK(BM_TopPlayers)->Name("TopPlayers")->Unit(benchmark::kMillisecond);
