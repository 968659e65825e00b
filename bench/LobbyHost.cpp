// A room host with 256 members in one process, each member a program of
// its own with its own connection manager, all on the in-process network
// unimpaired. Half the members sit in the public chat room, the others in
// rooms of four; 32 chat-room lines a second go out in all, and every member
// sends a private message every 30 s. Each iteration is one 16 ms frame of
// every program; the time is the host's Update alone. Reported beside it:
// the p99 of the host's frames and the bytes it sends a second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyPlayer.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/RecordingChatView.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMembers = 256;
constexpr uint32_t kFrameMs = 16;

struct Program {
    explicit Program(const std::string& folder) : lobby(&packets)
    {
        lobby.keepsLastRoom = false;
        lobby.roomFolder = folder;
        lobby.secretKeyPath = folder + "secret.key";
        lobby.installationKeyPath = folder + "installation.key";
        lobby.chatView = &chat;
    }
    ZQ2::PacketProcessor packets;
    KLVLobbyCallback lobby;
    RecordingChatView chat;
    KLVPlayer profile;
};

class HostWorld {
public:
    HostWorld() : network(256, {0, 0, 0.0, 0.0})
    {
        char name[] = "/tmp/kv_bench_host_XXXXXX";
        base = std::string(mkdtemp(name) ? name : "/tmp") + "/";
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        host = std::make_unique<Program>(base);
        ok = StartOnLoopback(host->packets, 8);
        port = host->packets.GetBoundPort();
        host->packets.SetLink(network.Attach(LoopbackAddress(port, 1)));
        host->lobby.mode = ZQLobbyCallback::kServer;
        host->lobby.lobbyPort = port;
        CreateGuid(&roomId);
        host->lobby.ChangeLobby(&roomId, "Bench", "127.0.0.1", port);
        host->lobby.room->maxPlayers = kMembers + 8;
        for (int i = 0; i < kMembers && ok; ++i) {
            members.push_back(std::make_unique<Program>(base + "m" + std::to_string(i) + "/"));
            Program& m = *members.back();
            ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
            ok = StartOnLoopback(m.packets, 4);
            m.lobby.clientPort = m.packets.GetBoundPort();
            m.lobby.clientPortOffset = 0;
            // Each member from an address of its own (127.0.x.y), as members
            // come: the handshake limits what one address may ask.
            sockaddr_in self = LoopbackAddress(m.lobby.clientPort, 1);
            self.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(1 + i / 200) << 8 | uint32_t(2 + i % 200));
            m.packets.SetLink(network.Attach(self));
            m.profile.name = "M" + std::to_string(i);
        }
    }
    ~HostWorld() { ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20); }

    void Frame(double* hostSeconds = nullptr)
    {
        clock.Advance(kFrameMs);
        const Clock::time_point start = Clock::now();
        host->lobby.Update(float(kFrameMs));
        if (hostSeconds)
            *hostSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& m : members)
            m->lobby.Update(float(kFrameMs));
    }
    bool RunUntil(int frames, const std::function<bool()>& done)
    {
        for (int f = 0; f < frames; ++f) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    bool All(const std::function<bool(Program&)>& test)
    {
        for (auto& m : members)
            if (!test(*m))
                return false;
        return true;
    }
    uint32_t Id(int i) { return members[size_t(i)]->lobby.localPlayer->id; }

    // Connected, logged in, and seated in their chat rooms.
    bool Seat()
    {
        for (auto& m : members)
            m->lobby.ChangeLobby(&roomId, "Bench", "127.0.0.1", port);
        if (!RunUntil(2000, [&] { return All([](Program& m) { return m.lobby.connectionState.GetState() == 2; }); }))
            return false;
        // As many at a time as the host's password worker queues.
        for (size_t first = 0; first < members.size(); first += ZQPasswordWorker::kMaxJobs) {
            const size_t end = std::min(members.size(), first + ZQPasswordWorker::kMaxJobs);
            for (size_t i = first; i < end; ++i) {
                Program& m = *members[i];
                m.lobby.SetLocalPlayer(&m.profile);
                m.lobby.Login(roomId, m.profile.name, "pw" + std::to_string(i), "", m.lobby.LoginVersion(), true,
                              false);
            }
            if (!RunUntil(1000, [&] {
                    for (size_t i = first; i < end; ++i)
                        if (members[i]->lobby.connectionState.GetState() != 4)
                            return false;
                    return true;
                }))
                return false;
        }
        for (int i = 0; i < kMembers / 2; ++i)
            members[size_t(i)]->lobby.AskToJoinChatRoom(ChatRoom::kPublicRoom);
        for (int i = kMembers / 2; i < kMembers; i += 4)
            members[size_t(i)]->lobby.OpenChatRoom("Four " + std::to_string(i), {Id(i + 1), Id(i + 2), Id(i + 3)});
        RunUntil(200, [] { return false; });
        for (int i = kMembers / 2; i < kMembers; i += 4)
            for (int k = 1; k < 4; ++k)
                members[size_t(i + k)]->lobby.AnswerChatRoomInvite(Id(i), host->lobby.room->FindChatRoomOfPlayer(Id(i)), 1);
        return RunUntil(500, [&] {
            for (int i = 0; i < kMembers; ++i)
                if (host->lobby.room->FindChatRoomOfPlayer(Id(i)) <= 0)
                    return false;
            return true;
        });
    }
    int32_t ChatRoomOf(int i) { return host->lobby.room->FindChatRoomOfPlayer(Id(i)); }

    ManualClock clock;
    ImpairedNetwork network;
    std::string base;
    bool ok = false;
    uint16_t port = 0;
    ZQGuid roomId;
    std::unique_ptr<Program> host;
    std::vector<std::unique_ptr<Program>> members;
};

void LobbyHost(benchmark::State& state)
{
    HostWorld world;
    if (!world.ok || !world.Seat()) {
        state.SkipWithError("the members could not be seated");
        return;
    }
    std::vector<double> frames;
    double lineDue = 0, privateDue = 0;
    int nextLine = 0, nextPrivate = 0;
    uint64_t frameCount = 0;
    double bytesPerSecond = 0;
    for (auto _ : state) {
        lineDue += 32.0 * kFrameMs / 1000.0;
        privateDue += double(kMembers) / 30.0 * kFrameMs / 1000.0;
        for (; lineDue >= 1.0; lineDue -= 1.0, nextLine = (nextLine + 1) % kMembers)
            world.members[size_t(nextLine)]->lobby.SendChatRoomText(world.ChatRoomOf(nextLine), "a line of chat");
        for (; privateDue >= 1.0; privateDue -= 1.0, nextPrivate = (nextPrivate + 1) % kMembers)
            world.members[size_t(nextPrivate)]->lobby.SendChat(world.Id((nextPrivate + 1) % kMembers), "hello", 2);
        double hostSeconds = 0;
        world.Frame(&hostSeconds);
        state.SetIterationTime(hostSeconds);
        frames.push_back(hostSeconds);
        ++frameCount;
        bytesPerSecond += world.host->packets.GetTotalRateOut();
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames)
        sum += f;
    state.counters["mean_ms"] = sum * 1000.0 / double(frames.size());
    state.counters["p99_ms"] = frames[frames.size() * 99 / 100] * 1000.0;
    state.counters["host_bytes_per_s"] = bytesPerSecond / double(frameCount);
}
BENCHMARK(LobbyHost)->Name("LobbyHost/kolvane")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1875);

}  // namespace
