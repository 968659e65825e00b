// A room host with the argument's count of members in one process, each
// member a program of its own with its own connection manager, all on the
// in-process network unimpaired. Half the members sit in the public chat
// room, the others in rooms of four; 32 chat-room lines a second go out in
// all, and every member sends a private message every 30 s. Each iteration
// is one 16 ms frame of every program; the time is the host's Update alone.
// Reported beside it: the p99 of the host's frames, the host's time per
// member and the bytes it sends a second.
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
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/RecordingChatView.h"

namespace {

using Clock = std::chrono::steady_clock;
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
    explicit HostWorld(int count) : kMembers(count), network(256, {0, 0, 0.0, 0.0})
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

    // Connected and logged in, a few at a time: as many as the host's
    // password worker takes, each within the time the host allows a
    // connection to log in. Their accounts are the room's already, as a
    // room's regulars are.
    bool LogIn()
    {
        for (int i = 0; i < kMembers; ++i) {
            auto made = std::make_unique<KLVPlayer>();
            made->name = "M" + std::to_string(i);
            ZQLobbyPlayer* added = host->lobby.room->AddNewPlayer(std::move(made));
            if (!added || !added->SetPassword("pw" + std::to_string(i), host->lobby.room->RecordScope()))
                return false;
        }
        const size_t batch = ZQPasswordWorker::kMaxJobs - ZQPasswordWorker::kMaxEditJobs;
        for (size_t first = 0; first < members.size(); first += batch) {
            const size_t end = std::min(members.size(), first + batch);
            auto all = [&](int32_t state) {
                for (size_t i = first; i < end; ++i)
                    if (members[i]->lobby.connectionState.GetState() != state)
                        return false;
                return true;
            };
            for (size_t i = first; i < end; ++i)
                members[i]->lobby.ChangeLobby(&roomId, "Bench", "127.0.0.1", port);
            if (!RunUntil(1000, [&] { return all(2); }))
                return false;
            for (size_t i = first; i < end; ++i) {
                Program& m = *members[i];
                m.lobby.SetLocalPlayer(&m.profile);
                m.lobby.Login(roomId, m.profile.name, "pw" + std::to_string(i), "", m.lobby.LoginVersion(), false,
                              false);
            }
            if (!RunUntil(1000, [&] { return all(4); }))
                return false;
        }
        return true;
    }

    // Logged in, and seated in their chat rooms.
    bool Seat()
    {
        if (!LogIn())
            return false;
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

    const int kMembers;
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
    HostWorld world(int(state.range(0)));
    const int kMembers = world.kMembers;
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
    state.counters["us_per_member"] = sum * 1e6 / double(frames.size()) / double(kMembers);
    // The host's share of one core at 60 frames a second.
    state.counters["core_percent"] = sum / double(frames.size()) * 60.0 * 100.0;
}
BENCHMARK(LobbyHost)->Name("LobbyHost")->Arg(256)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1875);

}  // namespace

namespace {

// Every member asks to join the public chat room in the same frame (a room
// where all were in rooms of their own, or none). The time is the host's
// Update alone, summed over the frames until every member is in; each
// iteration seats a fresh room.
void PublicRoomJoin(benchmark::State& state)
{
    for (auto _ : state) {
        HostWorld world(int(state.range(0)));
        if (!world.ok || !world.LogIn()) {
            state.SkipWithError("the members could not log in");
            return;
        }
        for (auto& m : world.members)
            m->lobby.AskToJoinChatRoom(ChatRoom::kPublicRoom);
        auto allIn = [&] {
            for (int i = 0; i < world.kMembers; ++i)
                if (world.ChatRoomOf(i) != ChatRoom::kPublicRoom)
                    return false;
            return true;
        };
        double hostSeconds = 0;
        int frames = 0;
        for (; !allIn() && frames < 2000; ++frames) {
            double frame = 0;
            world.Frame(&frame);
            hostSeconds += frame;
        }
        if (!allIn()) {
            state.SkipWithError("the members did not all join");
            return;
        }
        state.SetIterationTime(hostSeconds);
        state.counters["frames"] = frames;
    }
}
BENCHMARK(PublicRoomJoin)->Name("PublicRoomJoin")->Arg(256)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
