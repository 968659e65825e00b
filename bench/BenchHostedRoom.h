#pragma once
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/ZQSingleton.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"

// A host on loopback, on the tests' in-process network without impairment,
// whose room holds `records` players, none of them online: a temporary home
// (its data folder, settings and keys) of its own, and the room's first
// frame run. Frame() times the host's Update alone.
template <typename Host = KLVLobbyCallback>
class BenchHostedRoom {
public:
    static constexpr uint32_t kFrameMs = 16;
    using Clock = std::chrono::steady_clock;

    struct Options {
        const char* tag = "room";   // names the temporary home
        const char* roomName = "Room";
        // Published as the program publishes it: a host's records are then
        // listed, and its room file holds every one of them.
        bool publish = false;
        // Saved once before its frames run, as a room of that size opened
        // from its file has been.
        bool savedOnce = false;
    };

    BenchHostedRoom(int records, const Options& options) : network(512, {0, 0, 0.0, 0.0})
    {
        std::string pattern = std::string("/tmp/kv_bench_") + options.tag + "_XXXXXX";
        made = mkdtemp(pattern.data()) != nullptr;
        base = (made ? pattern : std::string("/tmp")) + "/";
        setenv("XDG_DATA_HOME", (base + "data").c_str(), 1);
        settings = std::make_unique<ZQFileSettingsManager>("Moravest", "Kolvane", base + "settings.ini");
        ZQSettingsManager::SetSingleton(settings.get());
        lobby = std::make_unique<Host>(&packets);
        if (options.publish)
            published.emplace(lobby.get());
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
        lobby->ChangeLobby(&roomId, options.roomName, "127.0.0.1", port);
        for (int i = 0; i < records && ok; ++i) {
            auto made = lobby->CreatePlayer();
            made->name = std::string("P").append(std::to_string(i));
            ok = lobby->room->AddNewPlayer(std::move(made)) != nullptr;
        }
        if (options.savedOnce)
            ok = ok && lobby->room->Save();
        Frame();
    }
    ~BenchHostedRoom()
    {
        published.reset();
        lobby.reset();
        ZQSettingsManager::SetSingleton(nullptr);
        std::error_code ignored;
        if (made)
            std::filesystem::remove_all(base, ignored);
    }
    BenchHostedRoom(const BenchHostedRoom&) = delete;
    BenchHostedRoom& operator=(const BenchHostedRoom&) = delete;

    // One frame: the clock moves, then whatever runs beside the host (its
    // peers' programs), untimed, then the host's Update, timed.
    template <typename Beside>
    double Frame(Beside&& beside)
    {
        clock.Advance(kFrameMs);
        beside();
        const Clock::time_point start = Clock::now();
        lobby->Update(float(kFrameMs));
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    double Frame()
    {
        return Frame([] {});
    }

    ManualClock clock;
    ImpairedNetwork network;
    std::string base;
    std::unique_ptr<ZQFileSettingsManager> settings;
    ZQ2::PacketProcessor packets;
    std::unique_ptr<Host> lobby;
    std::optional<ZQSingleton<KLVLobbyCallback>> published;
    bool ok = false;
    uint16_t port = 0;
    ZQGuid roomId;

private:
    bool made = false;  // the home is the room's own, to be removed
};
