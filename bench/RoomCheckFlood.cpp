// A member's room check beside a real host on loopback sockets and the real
// clock, while strangers flood the host with room searches: 100,000
// twelve-byte searches a second (4 MB/s on the wire) from 1 to 3 addresses,
// paced by a thread of their own.
//
// RoomCheckFlood/<addresses>/<forged>: each iteration is one join: the member
// opens the room and both programs run 60 frames a second until its check
// has ended (at most 10 s), the member's frames a fifth, three fifths, ... of
// a frame after the host's in turn, one phase a join. With forged set, answers naming another room come
// in the room's name beside the flood, 1,000 a second. Counters: answered and
// stopped are the shares of the joins whose check the room answered and
// whose member was stopped for good; searches_per_s is the flood's rate.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "engine/core/ZQSingleton.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQ2SocketLink.h"
#include "net/ZQ2Wire.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSearchesPerSecond = 100000;
constexpr int kForgedPerSecond = 1000;

int OpenSocket(uint32_t address)
{
    const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    if (handle < 0 || bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        if (handle >= 0)
            close(handle);
        return -1;
    }
    const int buffer = 4 << 20;
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    return handle;
}

// Strangers' searches at the host, paced in 1 ms steps, round the sources.
class Flood {
public:
    Flood(int sources, const sockaddr_in& to, uint32_t word) : target(to)
    {
        for (int i = 0; i < sources; ++i)
            handles.push_back(OpenSocket(0x7F000101u + uint32_t(i)));
        ZQ2::Put32(search, ZQ2::TagOutOfBand);
        ZQ2::Put32(search + 4, LobbyMsg::Type(LobbyMsg::FindLobby));
        ZQ2::Put32(search + 8, word);
        worker = std::thread([this] { Run(); });
    }
    ~Flood()
    {
        stop = true;
        worker.join();
        for (int handle : handles)
            if (handle >= 0)
                close(handle);
    }
    bool Ok() const { return std::find(handles.begin(), handles.end(), -1) == handles.end(); }
    double Rate() const
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return seconds > 0 ? double(sent.load()) / seconds : 0.0;
    }

private:
    void Run()
    {
        constexpr int kPerStep = kSearchesPerSecond / 1000;
        mmsghdr headers[kPerStep];
        iovec part{search, sizeof search};
        for (auto& header : headers) {
            header = {};
            header.msg_hdr.msg_name = &target;
            header.msg_hdr.msg_namelen = sizeof target;
            header.msg_hdr.msg_iov = &part;
            header.msg_hdr.msg_iovlen = 1;
        }
        started = Clock::now();
        Clock::time_point next = started;
        for (size_t turn = 0; !stop; ++turn) {
            next += std::chrono::milliseconds(1);
            const int handle = handles[turn % handles.size()];
            const int went = sendmmsg(handle, headers, kPerStep, 0);
            sent += uint64_t(std::max(went, 0));
            std::this_thread::sleep_until(next);
        }
    }

    sockaddr_in target;
    uint8_t search[12];
    std::vector<int> handles;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    Clock::time_point started = Clock::now();
    std::thread worker;
};

// The member's socket, with answers forged in the room's name mixed into
// what it receives, as a sender of forged source addresses would have them
// arrive.
class ForgingLink : public ZQ2::DatagramLink {
public:
    explicit ForgingLink(int socketHandle) : inner(socketHandle), handle(socketHandle) {}
    ~ForgingLink() override { close(handle); }
    void Forge(const sockaddr_in& from, std::vector<uint8_t> bytes)
    {
        room = from;
        forged = std::move(bytes);
        due = Clock::now();
    }
    int32_t SendTo(const sockaddr_in& to, const uint8_t* data, int32_t length) override
    {
        return inner.SendTo(to, data, length);
    }
    int32_t ReceiveFrom(sockaddr_in* from, uint8_t* buffer, int32_t size) override
    {
        return inner.ReceiveFrom(from, buffer, size);
    }
    int32_t SendBatch(ZQ2::LinkDatagram* datagrams, int32_t count) override
    {
        return inner.SendBatch(datagrams, count);
    }
    int32_t ReceiveBatch(ZQ2::LinkDatagram* datagrams, int32_t count, int32_t size) override
    {
        int32_t got = inner.ReceiveBatch(datagrams, count, size);
        const auto step = std::chrono::microseconds(1000000 / kForgedPerSecond);
        for (const auto now = Clock::now(); !forged.empty() && got < count && due <= now; due += step, ++got) {
            datagrams[got].address = room;
            std::memcpy(datagrams[got].data, forged.data(), std::min(forged.size(), size_t(size)));
            datagrams[got].length = int32_t(forged.size());
        }
        return got;
    }

private:
    ZQ2::SocketLink inner;
    int handle;
    sockaddr_in room{};
    std::vector<uint8_t> forged;
    Clock::time_point due;
};

// A host and a member, each with its manager on a loopback socket, in a
// temporary home of their own, on the real clock.
class FloodedCheck {
public:
    FloodedCheck()
    {
        std::string pattern = "/tmp/kv_bench_roomcheck_XXXXXX";
        made = mkdtemp(pattern.data()) != nullptr;
        base = (made ? pattern : std::string("/tmp")) + "/";
        setenv("XDG_DATA_HOME", (base + "data").c_str(), 1);
        settings = std::make_unique<ZQFileSettingsManager>("Moravest", "Kolvane", base + "settings.ini");
        ZQSettingsManager::SetSingleton(settings.get());
        ok = StartOnLoopback(packets[0], 16) && StartOnLoopback(packets[1], 8);
        const int memberSocket = OpenSocket(INADDR_LOOPBACK);
        ok = ok && memberSocket >= 0;
        forging = std::make_unique<ForgingLink>(memberSocket);
        packets[1].SetLink(forging.get());
        for (int i = 0; i < 2; ++i) {
            lobbies[i] = std::make_unique<KLVLobbyCallback>(&packets[i]);
            packets[i].SetCallback(lobbies[i].get());
            lobbies[i]->keepsLastRoom = false;
            const std::string name = i == 0 ? "host" : "member";
            lobbies[i]->roomFolder = base + name;
            std::filesystem::create_directories(lobbies[i]->roomFolder);
            lobbies[i]->secretKeyPath = base + name + ".secret";
            lobbies[i]->installationKeyPath = base + name + ".installation";
        }
        host().mode = ZQLobbyCallback::kServer;
        host().lobbyPort = packets[0].GetBoundPort();
        member().clientPort = packets[1].GetBoundPort();
        CreateGuid(&roomId);
        host().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", 0);
        Frames(std::chrono::milliseconds(200));
    }
    ~FloodedCheck()
    {
        lobbies[0].reset();
        lobbies[1].reset();
        packets[1].SetLink(nullptr);
        ZQSettingsManager::SetSingleton(nullptr);
        std::error_code ignored;
        if (made)
            std::filesystem::remove_all(base, ignored);
    }

    KLVLobbyCallback& host() { return *lobbies[0]; }
    KLVLobbyCallback& member() { return *lobbies[1]; }

    // Both programs' frames on a 60-a-second grid for that long, or until
    // done says so; the member's frames come phase after the host's, as two
    // programs' frames fall.
    template <typename Done>
    void Frames(Clock::duration length, Done&& done)
    {
        const Clock::time_point end = Clock::now() + length;
        Clock::time_point next = Clock::now(), last[2] = {next, next};
        const auto update = [&](int i, Clock::time_point at) {
            std::this_thread::sleep_until(at);
            const Clock::time_point now = Clock::now();
            (i == 0 ? host() : member()).Update(std::chrono::duration<float, std::milli>(now - last[i]).count());
            last[i] = now;
        };
        while (Clock::now() < end && !done()) {
            next += kFrame;
            update(0, next);
            update(1, next + phase);
        }
    }
    void Frames(Clock::duration length)
    {
        Frames(length, [] { return false; });
    }

    enum Outcome { kPending, kConfirmed, kAsked, kStopped };
    Outcome Now()
    {
        if (member().roomConfirmed)
            return kConfirmed;
        if (member().connectionState.GetState() == ZQLobbyCallback::kStopped)
            return kStopped;
        return member().RoomUnchecked() ? kAsked : kPending;
    }
    Outcome Join()
    {
        member().ChangeLobby(&roomId, "Moon Base", "127.0.0.1", packets[0].GetBoundPort());
        Frames(std::chrono::seconds(10), [&] { return Now() != kPending; });
        const Outcome outcome = Now();
        member().ChangeLobby(nullptr, "", "", 0);
        Frames(std::chrono::milliseconds(300));
        return outcome;
    }

    static constexpr auto kFrame = std::chrono::microseconds(16667);
    Clock::duration phase{0};
    bool ok = false;
    ZQGuid roomId;
    ZQ2::PacketProcessor packets[2];
    std::unique_ptr<ForgingLink> forging;

private:
    std::string base;
    bool made = false;
    std::unique_ptr<ZQFileSettingsManager> settings;
    std::unique_ptr<KLVLobbyCallback> lobbies[2];
};

void RoomCheckFlood(benchmark::State& state)
{
    FloodedCheck check;
    Flood flood(int(state.range(0)), LoopbackAddress(check.packets[0].GetBoundPort()), check.host().protocolVersion);
    if (!check.ok || !flood.Ok()) {
        state.SkipWithError("the sockets could not be made");
        return;
    }
    if (state.range(1)) {
        ZQGuid other;
        CreateGuid(&other);
        check.forging->Forge(LoopbackAddress(check.packets[0].GetBoundPort()),
                             LobbyFoundBytes(other, check.member().protocolVersion));
    }
    // A second of the flood before the first join: its queues are full.
    check.Frames(std::chrono::seconds(1));
    int64_t joins = 0, answered = 0, stopped = 0;
    for (auto _ : state) {
        // Five phases across the frame, one a join in turn.
        check.phase = FloodedCheck::kFrame * (2 * (joins % 5) + 1) / 10;
        const FloodedCheck::Outcome outcome = check.Join();
        ++joins;
        answered += outcome == FloodedCheck::kConfirmed;
        stopped += outcome == FloodedCheck::kStopped;
    }
    state.counters["answered"] = double(answered) / double(std::max<int64_t>(joins, 1));
    state.counters["stopped"] = double(stopped) / double(std::max<int64_t>(joins, 1));
    state.counters["searches_per_s"] = flood.Rate();
    state.counters["dropped_oob"] = double(check.packets[0].DroppedOutOfBand());
}

}  // namespace

BENCHMARK(RoomCheckFlood)
    ->Name("RoomCheckFlood")
    ->ArgNames({"addresses", "forged"})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
