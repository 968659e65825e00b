// What members send one another through a hosted room of many records, and
// what the room sends them, on the tests' in-process network. Two members,
// Mal and Hana, are seated on connections of their own; their programs read
// and acknowledge whatever comes. The time is the host's Update alone.
//
// Invitations/<records>: Mal, in a chat room of his own, invites Hana 120
// times a frame (7,500 a second). Each iteration is one 16 ms frame.
// Reported beside it: the host's time per invitation, the p99 of its
// frames, how many invitations reached Hana and how many were refused.
//
// PlayerList/<records>: Hana asks for the whole player list, as a login
// does. Each iteration is one whole list, paced against her
// acknowledgements at the link's rate. Reported: the game time until she
// has every player, the host's time per player listed, its p99 frame.
//
// MailBurst/<records>: Mal posts 200 letters to Hana at once, then the room
// runs 2.5 s of frames (its save, of every record and Hana's mailbox, falls
// in them; the room was saved once as it opened). Each iteration is one
// burst and its frames, and then waits, untimed, for the disk. Reported: the
// host's time per post, the longest frame, the room file's bytes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2Wire.h"
#include "support/NetTestSupport.h"
#include "BenchHostedRoom.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kFrameMs = BenchHostedRoom<>::kFrameMs;

class RelayHost : public KLVLobbyCallback {
public:
    using KLVLobbyCallback::KLVLobbyCallback;
    using ZQLobbyCallback::HostOpenChatRoom;
};

// One member's program: a connection manager that reads what comes.
struct Member {
    ZQ2::PacketProcessor packets;
    RecordingListener heard;
    int32_t link = -1;    // its connection to the host
    int32_t onHost = -1;  // the host's connection to it
    ZQLobbyPlayer* record = nullptr;
    // The messages it heard of this type, and forgets them.
    size_t Take(uint32_t type, const std::function<void(ZQBitReader&)>& read = {})
    {
        size_t count = 0;
        for (const HeardMessage& m : heard.messages) {
            if (m.bytes.size() < 4 || ZQ2::Get32(m.bytes.data()) != type)
                continue;
            ++count;
            if (read) {
                ZQBitReader r(m.bytes.data(), int32_t(m.bytes.size()));
                uint32_t word = 0;
                r.ReadBits(&word, 32);
                read(r);
            }
        }
        heard.messages.clear();
        return count;
    }
};

// A host whose room holds `records` players, none of them online, and Mal
// and Hana seated on their connections.
class RelayRoom : public BenchHostedRoom<RelayHost> {
public:
    explicit RelayRoom(int records)
        : BenchHostedRoom(records, {.tag = "relay", .roomName = "Relays", .publish = true, .savedOnce = true})
    {
        ok = ok && Seat(mal, "Mal", 20) && Seat(hana, "Hana", 21);
    }

    // One frame of the host, timed, after its members' pumps.
    double Frame()
    {
        return BenchHostedRoom::Frame([this] {
            for (Member* m : {&mal, &hana})
                if (m->link >= 0)
                    m->packets.Update(&m->heard);
        });
    }

    Member mal, hana;

private:
    bool Seat(Member& m, const std::string& name, uint8_t lastByte)
    {
        if (!StartOnLoopback(m.packets, 2))
            return false;
        sockaddr_in self = LoopbackAddress(m.packets.GetBoundPort(), 1);
        self.sin_addr.s_addr = htonl(0x7F0A0000u | lastByte);
        m.packets.SetLink(network.Attach(self));
        m.packets.SetTimeouts(30000, 2000, 15000, 20000);
        m.packets.SetHandshakeMask(lobby->protocolVersion);
        m.link = m.packets.Connect(LoopbackAddress(port, 1));
        for (int f = 0; f < 200 && !m.packets.IsConnected(m.link); ++f)
            Frame();
        for (int32_t i = 0; i < packets.GetConnectionCount(); ++i)
            if (packets.IsConnected(i) && packets.GetAddress(i) == self.sin_addr.s_addr)
                m.onHost = i;
        if (!m.packets.IsConnected(m.link) || m.onHost < 0)
            return false;
        auto made = lobby->CreatePlayer();
        made->name = name;
        m.record = lobby->room->AddNewPlayer(std::move(made));
        if (!m.record)
            return false;
        m.record->status = ZQLobbyPlayer::kOnline;
        lobby->room->BindClient(m.record, m.onHost);
        Frame();
        m.heard.messages.clear();
        return true;
    }
};

void Invitations(benchmark::State& state)
{
    RelayRoom room(int(state.range(0)));
    if (!room.ok) {
        state.SkipWithError("the room could not be made");
        return;
    }
    room.lobby->HostOpenChatRoom(room.mal.record, "Spam", {});
    const int32_t chatRoomId = room.lobby->room->FindChatRoomOfPlayer(room.mal.record->id);
    if (chatRoomId <= 0) {
        state.SkipWithError("the chat room could not be opened");
        return;
    }
    room.mal.packets.SetRate(room.mal.link, 10u << 20);
    constexpr int kPerFrame = 120;
    uint8_t invite[16];
    ZQBitWriter w(invite, 16);
    w.WriteBits(LobbyMsg::Type(LobbyMsg::ChatRoomInvite), 32);
    w.WriteBits(room.hana.record->id, 32);
    w.WriteBits(room.mal.record->id, 32);
    w.WriteBits(uint32_t(chatRoomId), 32);
    std::vector<double> frames;
    double sum = 0;
    size_t reached = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPerFrame; ++i)
            room.mal.packets.Send(room.mal.link, ZQ2::ChannelOrdered, invite, 16, 0);
        const double seconds = room.Frame();
        state.SetIterationTime(seconds);
        frames.push_back(seconds);
        sum += seconds;
        reached += room.hana.Take(LobbyMsg::Type(LobbyMsg::ChatRoomInvite));
        room.mal.heard.messages.clear();
    }
    std::sort(frames.begin(), frames.end());
    state.counters["us_per_invitation"] = sum * 1e6 / double(frames.size() * kPerFrame);
    state.counters["p99_ms"] = frames[frames.size() * 99 / 100] * 1000.0;
    state.counters["reached_hana"] = double(reached);
    state.counters["mal_connected"] = room.packets.IsConnected(room.mal.onHost) ? 1 : 0;
    state.counters["refused"] = double(room.lobby->GetRefusals().relayOverBudget);
}

void PlayerList(benchmark::State& state)
{
    RelayRoom room(int(state.range(0)));
    if (!room.ok) {
        state.SkipWithError("the room could not be made");
        return;
    }
    // Every record and the two members, less none deleted.
    const size_t everyone = room.lobby->room->players.size();
    std::vector<double> frames;
    double sum = 0;
    uint32_t gameMs = 0;
    size_t learned = 0;
    for (auto _ : state) {
        room.hana.heard.messages.clear();
        room.lobby->SendPlayerUpdateList(room.hana.onHost, true);
        learned = 0;
        double listSeconds = 0;
        uint32_t ms = 0;
        // At most ten minutes of the game's clock.
        for (; learned < everyone && ms < 600000; ms += kFrameMs) {
            const double seconds = room.Frame();
            listSeconds += seconds;
            frames.push_back(seconds);
            room.hana.Take(LobbyMsg::Type(LobbyMsg::PlayerUpdateList), [&](ZQBitReader& r) {
                uint32_t count = 0;
                if (r.ReadBits(&count, 32))
                    learned += count;
            });
        }
        state.SetIterationTime(listSeconds);
        sum += listSeconds;
        gameMs += ms;
    }
    std::sort(frames.begin(), frames.end());
    state.counters["game_s_to_learn"] = double(gameMs) / 1000.0 / double(state.iterations());
    state.counters["us_per_player"] = sum * 1e6 / double(everyone * size_t(state.iterations()));
    state.counters["p99_ms"] = frames[frames.size() * 99 / 100] * 1000.0;
    state.counters["learned"] = double(learned);
    state.counters["of"] = double(everyone);
}

void MailBurst(benchmark::State& state)
{
    RelayRoom room(int(state.range(0)));
    if (!room.ok) {
        state.SkipWithError("the room could not be made");
        return;
    }
    constexpr int kPosts = 200;
    double postSeconds = 0, longest = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kPosts; ++i)
            room.lobby->OnNewsPost(room.mal.onHost, room.roomId, "Hana", room.mal.record->id, "Spam",
                                   "spam " + std::to_string(i));
        const double posts = std::chrono::duration<double>(Clock::now() - start).count();
        double worst = posts;
        for (uint32_t ms = 0; ms < 2500; ms += kFrameMs)
            worst = std::max(worst, room.Frame());
        state.SetIterationTime(posts);
        postSeconds += posts;
        longest = std::max(longest, worst);
        room.mal.heard.messages.clear();
        room.hana.heard.messages.clear();
        // The frames run faster than the game's clock: the disk gets the
        // rest of the 2.5 s to write the save, as on a host in real time.
        room.lobby->room->FlushSaves();
    }
    state.counters["us_per_post"] = postSeconds * 1e6 / double(kPosts * state.iterations());
    state.counters["longest_frame_ms"] = longest * 1000.0;
    state.counters["hana_letters"] = double(room.hana.record->mailbox.size());
    state.counters["room_file_bytes"] = double(room.lobby->room->savedBytes);
}

}  // namespace

BENCHMARK(Invitations)->Name("Invitations")->Arg(100)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(PlayerList)->Name("PlayerList")->Arg(100)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(MailBurst)->Name("MailBurst")->Arg(100)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
