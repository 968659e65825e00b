// The lobby screen on the real content pack, hosting a room of 500 players
// and 100 waiting games: one frame (think, then a full redraw) on the players
// tab (argument 1) and on the games tab (argument 2), with nothing changing.
// Reported beside it: the frame in which the tab's room counter moved, so
// that the frame rebuilds its list (counter_frame_us, the mean of such frames).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "BenchWorld.h"
#include "app/GameSettings.h"
#include "lobby/room/KLVLobby.h"
#include "online/KLVEntityLobbyScene.h"
#include "support/RecordingLobby.h"

namespace {

constexpr int kPlayers = 500;
constexpr int kGames = 100;
constexpr float kFrameMs = 1000.0f / 60.0f;

class LobbyRoom : public BenchWorld {
public:
    LobbyRoom()
    {
        char name[] = "/tmp/kv_bench_lobby_XXXXXX";
        folder = mkdtemp(name) ? name : "/tmp";
        MountContentPack();
        klv.screen = &screen;
        klv.LoadLogos();
        klv.gameTime = 100000;
        GameSettings::Get().showNetOptions = 0;
        GameSettings::Get().showOnlineHelp = 0;
        GameSettings::Get().lastLobbyId.clear();

        room.SetFolder(folder);
        room.serverMode = true;
        room.name = "Friday Night Bricks";
        lobby.room = &room;
        lobby.mode = ZQLobbyCallback::kServer;
        for (int i = 0; i < kPlayers; ++i) {
            auto made = std::make_unique<KLVPlayer>();
            made->name = "PLAYER" + std::to_string(i);
            made->rank = i;
            auto* player = static_cast<KLVPlayer*>(room.AddNewPlayer(std::move(made)));
            player->clientIndex = i == 0 ? ZQLobbyCallback::kOwnClient : i;
            player->status = ZQLobbyPlayer::kOnline;
            player->permissions = ZQLobbyPlayer::kNewPermissions;
            if (i == 0)
                lobby.SetLocalPlayer(player);
            if (i > 0 && i <= kGames) {
                auto hosted = std::make_unique<KLVGameInstance>();
                hosted->lobby = &lobby;
                hosted->hostPlayerId = int32_t(player->id);
                hosted->hostPlayer = player;
                hosted->maxSpectators = 6;
                KLVGameInstance* game = hosted.get();
                room.AddNewGame(std::move(hosted));
                player->status |= ZQLobbyPlayer::kHosting;
                player->hostedGame = game;
            }
        }
        scene = ZQEntityAs<KLVEntityLobbyScene>(
            manager.CreateInstance(KLVEntityLobbyScene::kClassName, KLVEntityLobbyScene::kClassName, ZQKindScene));
        ready = scene != nullptr;
        if (ready)
            Frame();  // the first frame takes in the room
    }
    ~LobbyRoom()
    {
        scene.reset();
        for (const auto& game : room.games)
            if (auto* klv = dynamic_cast<KLVGameInstance*>(game.get()))
                klv->Cleanup();
        lobby.room = nullptr;
        klv.Logos().Clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void Frame()
    {
        const ZQRect all{0, 640, 0, 480};
        klv.gameTime += uint32_t(kFrameMs);
        screen.AddDirtyRect(&all, false);
        scene->Think(kFrameMs);
        scene->Draw();
        screen.ResetDirtyRects();
    }
    void MoveCounter(int32_t tab)
    {
        if (tab == LobbyTab_Players)
            ++room.playerListChanges;
        else
            ++room.gameListChanges;
    }

    std::string folder;
    KLVGame klv;
    ZQSingleton<ZQGame> publishedGame{&klv};
    RecordingLobby lobby;
    ZQSingleton<KLVLobbyCallback> publishedLobby{&lobby};
    KLVLobby room;
    std::unique_ptr<KLVEntityLobbyScene> scene;
    bool ready = false;
};

void LobbySceneFrame(benchmark::State& state)
{
    static LobbyRoom* world = new LobbyRoom;  // lives for the whole run
    if (!world->ready) {
        state.SkipWithError("the lobby scene did not build on the content pack");
        return;
    }
    const auto tab = int32_t(state.range(0));
    world->scene->SelectTab(tab);
    world->Frame();
    for (auto _ : state)
        world->Frame();

    // The frames that rebuild the tab's list, timed one by one.
    using Clock = std::chrono::steady_clock;
    constexpr int kRebuilds = 50;
    Clock::duration spent{};
    for (int i = 0; i < kRebuilds; ++i) {
        world->MoveCounter(tab);
        const Clock::time_point start = Clock::now();
        world->Frame();
        spent += Clock::now() - start;
    }
    state.counters["counter_frame_us"] =
        std::chrono::duration<double, std::micro>(spent).count() / kRebuilds;
}
BENCHMARK(LobbySceneFrame)
    ->Name("LobbySceneFrame/kolvane")
    ->Arg(LobbyTab_Players)
    ->Arg(LobbyTab_Games)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
