// A room host with the argument's count of members in one process, each
// member a program of its own with its own connection manager, all on the
// in-process network unimpaired. Half the members sit in the public chat
// room, the others in rooms of four; 32 chat-room lines a second go out in
// all, and every member sends a private message every 30 s. Each iteration
// is one 16 ms frame of every program; the time is the host's Update alone.
// Reported beside it: the p99 of the host's frames, the host's time per
// member and the bytes it sends a second.
//
// The members are seated as after a restart of the host, a room's busiest
// time: every member logs in again, as fast as the host's password worker
// takes them, and rejoins its chat room the moment it is in (an owner opens
// its room once its three are in, and they accept its invitation as soon as
// their programs show it).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/KLVPlayer.h"
#include "lobby/chat/ZQLobbyChatInternal.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/RecordingChatView.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kFrameMs = 16;
// How long the logins of one batch may take on a busy machine.
constexpr auto kCheckingLimit = std::chrono::seconds(60);
constexpr int kCheckingFrames = 10000;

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
        made = mkdtemp(name) != nullptr;
        base = std::string(made ? name : "/tmp") + "/";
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
            m.profile.name = std::string("M").append(std::to_string(i));
        }
    }
    ~HostWorld()
    {
        // The programs first: their rooms' files are written until they go.
        members.clear();
        host.reset();
        ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
        std::error_code ignored;
        if (made)
            std::filesystem::remove_all(base, ignored);
    }

    // One frame of every program; the host's Update is timed, and summed
    // into the world's totals.
    void Frame(double* hostSeconds = nullptr)
    {
        clock.Advance(kFrameMs);
        const Clock::time_point start = Clock::now();
        host->lobby.Update(float(kFrameMs));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (hostSeconds)
            *hostSeconds = seconds;
        hostTotal += seconds;
        hostFrames.push_back(seconds);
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
    // Frames until done while the host's password worker checks logins on
    // its own thread, at the machine's pace: bounded by real time, not by a
    // count of frames, and each waiting frame leaves the worker a moment. At
    // most kCheckingFrames, well inside the time a room keeps a connection
    // that answers its pings waiting for its login.
    bool RunWhileChecking(const std::function<bool()>& done)
    {
        const Clock::time_point until = Clock::now() + kCheckingLimit;
        for (int f = 0; f < kCheckingFrames; ++f) {
            if (done())
                return true;
            if (Clock::now() > until)
                return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    // room's regulars are. Each member's program is told the frame its login
    // is through (loggedIn), and between frames the programs may act
    // (everyFrame).
    bool LogIn(const std::function<void(int)>& loggedIn = {}, const std::function<void()>& everyFrame = {})
    {
        for (int i = 0; i < kMembers; ++i) {
            auto made = std::make_unique<KLVPlayer>();
            made->name = std::string("M").append(std::to_string(i));
            ZQLobbyPlayer* added = host->lobby.room->AddNewPlayer(std::move(made));
            if (!added || !added->SetPassword("pw" + std::to_string(i), host->lobby.room->RecordScope()))
                return false;
        }
        std::vector<bool> told(members.size(), false);
        const size_t batch = ZQPasswordWorker::kMaxJobs - ZQPasswordWorker::kMaxEditJobs;
        for (size_t first = 0; first < members.size(); first += batch) {
            const size_t end = std::min(members.size(), first + batch);
            auto all = [&](int32_t state) {
                bool every = true;
                for (size_t i = first; i < end; ++i) {
                    const bool there = members[i]->lobby.connectionState.GetState() == state;
                    if (there && state == 4 && !told[i] && loggedIn) {
                        told[i] = true;
                        loggedIn(int(i));
                    }
                    every = every && there;
                }
                if (everyFrame)
                    everyFrame();
                return every;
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
                // One login a frame: a password check at its real cost
                // takes the worker about that long, so logins come through
                // one by one, never a batch in one frame.
                if (i + 1 < end)
                    RunUntil(1, [&] {
                        all(4);
                        return false;
                    });
            }
            if (!RunWhileChecking([&] { return all(4); }))
                return false;
        }
        return true;
    }

    // The members of the public chat room come first; the rest sit in rooms
    // of four.
    int InPublic() const { return kMembers - kMembers / 2 / 4 * 4; }

    // Logged in, and seated in their chat rooms, as after a restart: what
    // failed, or nullptr.
    const char* Seat()
    {
        const int inPublic = InPublic();
        std::vector<bool> in(members.size(), false);
        auto rejoin = [&](int i) {
            in[size_t(i)] = true;
            if (i < inPublic) {
                members[size_t(i)]->lobby.AskToJoinChatRoom(ChatRoom::kPublicRoom);
                return;
            }
            const int owner = i - (i - inPublic) % 4;
            for (int k = 0; k < 4; ++k)
                if (!in[size_t(owner + k)])
                    return;
            members[size_t(owner)]->lobby.OpenChatRoom("Four " + std::to_string(owner),
                                                       {Id(owner + 1), Id(owner + 2), Id(owner + 3)});
        };
        auto accept = [&] {
            for (auto& m : members) {
                TimedState& chat = m->lobby.chatState;
                if (chat.GetState() != LobbyChat::kChatInvited)
                    continue;
                int32_t inviter = 0, chatRoom = 0;
                chat.GetInt(LobbyChat::kKeyInviter, inviter);
                chat.GetInt(LobbyChat::kKeyRoom, chatRoom);
                m->lobby.AnswerChatRoomInvite(uint32_t(inviter), chatRoom, 1);
            }
        };
        if (!LogIn(rejoin, accept))
            return "the members could not log in";
        const bool seated = RunUntil(500, [&] {
            accept();
            return AllSeated();
        });
        return seated ? nullptr : "the members could not be seated";
    }
    bool AllSeated()
    {
        for (int i = 0; i < kMembers; ++i)
            if (ChatRoomOf(i) <= 0)
                return false;
        return true;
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
    bool made = false;  // the temporary folder is the world's own, to be removed
    // The host's time over every frame so far, and each frame's.
    double hostTotal = 0;
    std::vector<double> hostFrames;
};

void LobbyHost(benchmark::State& state)
{
    HostWorld world(int(state.range(0)));
    const int kMembers = world.kMembers;
    if (!world.ok) {
        state.SkipWithError("the room could not open");
        return;
    }
    if (const char* failed = world.Seat()) {
        state.SkipWithError(failed);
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
BENCHMARK(LobbyHost)->Name("LobbyHost")->Arg(256)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1875);

}  // namespace

namespace {

// Every member rejoins the public chat room after a restart of the host:
// all log in again, as fast as the host's password worker takes them, and
// each asks to join the moment its login is through. The time is the host's
// Update alone, summed over the frames from the first login until every
// member is in, logins and all, as the host spends it; each iteration
// seats a fresh room. Reported beside it: the frames, the host's mean
// frame, its p99 and its longest.
void PublicRoomJoin(benchmark::State& state)
{
    for (auto _ : state) {
        HostWorld world(int(state.range(0)));
        if (!world.ok) {
            state.SkipWithError("the room could not open");
            return;
        }
        auto ask = [&](int i) { world.members[size_t(i)]->lobby.AskToJoinChatRoom(ChatRoom::kPublicRoom); };
        if (!world.LogIn(ask)) {
            state.SkipWithError("the members could not log in");
            return;
        }
        auto allIn = [&] {
            for (int i = 0; i < world.kMembers; ++i)
                if (world.ChatRoomOf(i) != ChatRoom::kPublicRoom)
                    return false;
            return true;
        };
        if (!world.RunUntil(2000, allIn)) {
            state.SkipWithError("the members did not all join");
            return;
        }
        state.SetIterationTime(world.hostTotal);
        std::vector<double>& frames = world.hostFrames;
        std::sort(frames.begin(), frames.end());
        state.counters["frames"] = double(frames.size());
        state.counters["mean_frame_ms"] = world.hostTotal * 1000.0 / double(frames.size());
        state.counters["p99_ms"] = frames[frames.size() * 99 / 100] * 1000.0;
        state.counters["longest_frame_ms"] = frames.back() * 1000.0;
    }
}
BENCHMARK(PublicRoomJoin)->Name("PublicRoomJoin")->Arg(256)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
