// What a connection without a player learns of the room and what it costs
// the host: who is in the room, never where they play from; and a list of
// the players online, whatever the room's records, while a member beside it
// learns the whole room with every address it plays and watches with.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQSingleton.h"
#include "lobby/guard/ZQRoomGuard.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2PacketProcessor.h"
#include "support/ImpairedRoom.h"
#include "support/NetTestSupport.h"

namespace {

using namespace LobbyMsg;

const ZQGuid kRoomId{0x57a4, 3, 4, {1, 2, 3, 4, 5, 6, 7, 8}};

// A program at the room, read raw: a connection manager that keeps what
// comes. A member has a record seated on its connection; a stranger none.
struct Program {
    ZQ2::PacketProcessor packets;
    RecordingListener heard;
    int32_t link = -1;    // its connection to the host
    int32_t onHost = -1;  // the host's connection to it
    void Ask(const std::vector<uint8_t>& bytes)
    {
        packets.Send(link, ZQ2::ChannelOrdered, bytes.data(), int32_t(bytes.size()), 0);
    }
    // What it heard of this lobby code.
    std::vector<std::vector<uint8_t>> Of(uint32_t code) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const HeardMessage& m : heard.messages)
            if (m.bytes.size() >= 4 && CodeOf(m.bytes) == Type(code))
                out.push_back(m.bytes);
        return out;
    }
    size_t Bytes(uint32_t code) const
    {
        size_t bytes = 0;
        for (const auto& m : Of(code))
            bytes += m.size();
        return bytes;
    }
};

// The fields of a details message that say where the player is.
struct Whereabouts {
    uint32_t id = 0, address = 0, port = 0, localPort = 0;
};

Whereabouts ReadWhereabouts(const std::vector<uint8_t>& bytes)
{
    ZQBitReader r(bytes.data(), int32_t(bytes.size()));
    Whereabouts w;
    uint32_t skipped = 0;
    r.ReadBits(&skipped, 32);
    r.ReadBits(&w.id, 32);
    r.ReadBits(&skipped, 16);
    r.ReadBits(&skipped, 32);
    ZQLobbyWire::ReadText(r);
    ZQLobbyWire::ReadText(r);
    for (int i = 0; i < 4; ++i)
        r.ReadBits(&skipped, 32);
    ZQLobbyWire::ReadGuid(r);
    r.ReadBits(&w.address, 32);
    r.ReadBits(&w.port, 16);
    r.ReadBits(&skipped, 4);
    ZQLobbyWire::ReadGuid(r);
    r.ReadBits(&w.localPort, 16);
    EXPECT_FALSE(r.Failed());
    return w;
}

// Ann and Bob are members, Cid has a record but is away; strangers come in
// from addresses of their own. The host is the published lobby, as in the
// game, so that its records write the host's details.
class Strangers : public ImpairedRoom {
protected:
    static constexpr uint32_t kAnn = 1, kBob = 2, kCid = 3;
    static constexpr uint16_t kBobsLocalPort = 4321;

    Strangers() : ImpairedRoom(90210, {}, kRoomId, {}) {}

    void SetUp() override
    {
        ASSERT_TRUE(network.Start(host.packets, 16));
        host.packets.acceptsConnections = true;
        ASSERT_NO_FATAL_FAILURE(Arrive(ann, 1));
        ASSERT_NO_FATAL_FAILURE(Arrive(bob, 2));
        host.room.BindClient(host.Record(kAnn, "Ann"), ann.onHost);
        KLVPlayer* b = host.Record(kBob, "Bob");
        host.room.BindClient(b, bob.onHost);
        b->localPort = htons(kBobsLocalPort);
        host.Record(kCid, "Cid")->status = 0;
        host.room.nextPlayerId = kCid + 1;
    }

    void Arrive(Program& p, uint8_t lastByte)
    {
        ASSERT_TRUE(network.Start(p.packets, 2, lastByte));
        p.link = p.packets.Connect(LoopbackAddress(host.packets.GetBoundPort()));
        ASSERT_TRUE(Run(5000, [&] { return p.packets.IsConnected(p.link); }));
        const uint16_t port = LoopbackAddress(p.packets.GetBoundPort()).sin_port;
        for (int32_t i = 0; i < host.packets.GetConnectionCount(); ++i)
            if (host.packets.IsConnected(i) && host.packets.GetPort(i) == port)
                p.onHost = i;
        ASSERT_GE(p.onHost, 0);
    }

    // Strangers connected to the host, each from an address of its own.
    void Welcome(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            strangers.push_back(std::make_unique<Program>());
            ASSERT_NO_FATAL_FAILURE(Arrive(*strangers.back(), uint8_t(10 + i)));
        }
    }

    std::vector<Program*> Everyone()
    {
        std::vector<Program*> all{&ann, &bob};
        for (const auto& s : strangers)
            all.push_back(s.get());
        return all;
    }

    // The room's frames, with the programs beside it read each frame.
    bool Run(uint32_t ms, const std::function<bool()>& done, const std::function<void(uint32_t)>& each = {})
    {
        return RunUntil(ms, done, [&](uint32_t t) {
            if (each)
                each(t);
            for (Program* p : Everyone())
                p->packets.Update(&p->heard);
        });
    }

    Program ann, bob;
    std::vector<std::unique_ptr<Program>> strangers;
    ZQSingleton<KLVLobbyCallback> published{&host.lobby};
};

}  // namespace

// Each way a program asks for a record, from a stranger and from Ann: the
// stranger is told Bob's name and status with zeros where his address,
// port and local port go; Ann, who plays and watches with them, gets them.
TEST_F(Strangers, AConnectionWithoutAPlayerIsToldWhoButNotWhere)
{
    ASSERT_NO_FATAL_FAILURE(Welcome(1));
    Program& stranger = *strangers.front();
    struct Case {
        const char* what;
        std::vector<uint8_t> ask;
    } cases[] = {
        {"details", Words({Type(PlayerDetailsRequest), kBob})},
        {"a single update the asker is behind on", Words({Type(PlayerUpdateRequest), kBob, 12345})},
    };
    for (const Case& c : cases) {
        for (Program* p : {&stranger, &ann}) {
            p->heard.messages.clear();
            p->Ask(c.ask);
        }
        ASSERT_TRUE(Run(3000, [&] { return !stranger.Of(PlayerDetails).empty() && !ann.Of(PlayerDetails).empty(); }))
            << c.what;
        const Whereabouts told = ReadWhereabouts(stranger.Of(PlayerDetails).front());
        EXPECT_EQ(told.id, kBob) << c.what;
        EXPECT_EQ(told.address, 0u) << c.what;
        EXPECT_EQ(told.port, 0u) << c.what;
        EXPECT_EQ(told.localPort, 0u) << c.what;
        const Whereabouts member = ReadWhereabouts(ann.Of(PlayerDetails).front());
        EXPECT_EQ(member.address, host.packets.GetAddress(bob.onHost)) << c.what;
        EXPECT_NE(member.address, 0u) << c.what;
        EXPECT_EQ(member.port, host.packets.GetPort(bob.onHost)) << c.what;
        EXPECT_EQ(member.localPort, kBobsLocalPort) << c.what;
    }
}

// The list a stranger asks for names who is online, the whole room comes
// with the list a member's login asks for; the room's broadcasts of who
// came and went reach members only; and a member who logs out staying
// connected is a stranger from then on, until a login seats it again.
TEST_F(Strangers, AStrangersListNamesWhoIsOnlineAndItsUpdatesNoAddress)
{
    ASSERT_NO_FATAL_FAILURE(Welcome(1));
    Program& stranger = *strangers.front();
    const auto list = Words({Type(PlayerListRequest), 0});
    auto listed = [](const Program& p) {
        std::vector<uint32_t> ids;
        for (const auto& m : p.Of(PlayerUpdateList))
            for (uint32_t id : ListedIds(m))
                ids.push_back(id);
        return ids;
    };
    stranger.Ask(list);
    ann.Ask(list);
    ASSERT_TRUE(Run(3000, [&] { return !stranger.Of(PlayerUpdateList).empty() && listed(ann).size() == 3; }));
    EXPECT_EQ(listed(stranger), (std::vector<uint32_t>{kAnn, kBob}));
    EXPECT_EQ(listed(ann), (std::vector<uint32_t>{kAnn, kBob, kCid}));

    struct Step {
        const char* what;
        std::function<void()> act;
        bool annSeated;
    } steps[] = {
        {"Ann logs out staying connected",
         [&] {
             ann.Ask(Fields(Logout).U32(kAnn).Str("Ann").Bits(1, 1).Done());
         },
         false},
        {"Ann logs in again", [&] {
             KLVPlayer* record = static_cast<KLVPlayer*>(host.room.FindPlayer(kAnn));
             host.room.BindClient(record, ann.onHost);
             record->status = ZQLobbyPlayer::kOnline;
             ++record->updateCounter;
         },
         true},
    };
    for (const Step& s : steps) {
        for (Program* p : Everyone())
            p->heard.messages.clear();
        s.act();
        // The room's quarter-minute broadcast falls in this time.
        Run(16000, [] { return false; });
        EXPECT_TRUE(stranger.Of(PlayerUpdateList).empty()) << s.what;
        EXPECT_FALSE(bob.Of(PlayerUpdateList).empty()) << s.what << ": the member beside hears of it";
        EXPECT_EQ(ann.Of(PlayerUpdateList).empty(), !s.annSeated) << s.what;
        for (Program* p : {&stranger, &ann, &bob}) {
            p->heard.messages.clear();
            p->Ask(Words({Type(PlayerDetailsRequest), kBob}));
        }
        ASSERT_TRUE(Run(3000, [&] {
            return !stranger.Of(PlayerDetails).empty() && !ann.Of(PlayerDetails).empty() &&
                   !bob.Of(PlayerDetails).empty();
        })) << s.what;
        EXPECT_EQ(ReadWhereabouts(stranger.Of(PlayerDetails).front()).address, 0u) << s.what;
        EXPECT_EQ(ReadWhereabouts(ann.Of(PlayerDetails).front()).address == 0, !s.annSeated) << s.what;
        EXPECT_NE(ReadWhereabouts(bob.Of(PlayerDetails).front()).address, 0u) << s.what;
    }
}

// A room of 50,000 records. One stranger asks for the player list once;
// three more ask for it as often as their budget lets them, for a minute
// of the room's clock. Each is told the two players online, a message an
// answer; Bob, a member beside them, asks for the whole room meanwhile and
// learns it part by part.
TEST_F(Strangers, WhatStrangersListsCostAtALargeRoomIsBoundByWhoIsOnline)
{
    constexpr uint32_t kRecords = 50000, kMinuteMs = 60000;
    for (uint32_t id = kCid + 1; id <= kRecords; ++id)
        host.Record(id, "P" + std::to_string(id))->status = 0;
    host.room.nextPlayerId = kRecords + 1;
    ASSERT_NO_FATAL_FAILURE(Welcome(4));
    const auto list = Words({Type(PlayerListRequest), 0});
    bob.Ask(list);
    strangers[0]->Ask(list);
    const uint32_t askEveryMs = uint32_t(1000.0f / ZQRoomGuard::kRequestsPerSecond);
    Run(kMinuteMs, [] { return false; }, [&](uint32_t t) {
        if (t % askEveryMs == 0)
            for (size_t i = 1; i < strangers.size(); ++i)
                strangers[i]->Ask(list);
    });
    // What a list naming the two online players takes: count, then
    // two entries of id, counter and status.
    constexpr size_t kOnlineListBytes = 4 + 4 + 2 * (4 + 4 + 2);
    const size_t asked = size_t(ZQRoomGuard::kRequestBurst + ZQRoomGuard::kRequestsPerSecond * kMinuteMs / 1000) + 1;
    for (size_t i = 0; i < strangers.size(); ++i) {
        const Program& s = *strangers[i];
        const auto lists = s.Of(PlayerUpdateList);
        ASSERT_FALSE(lists.empty()) << "stranger " << i;
        EXPECT_LE(lists.size(), i == 0 ? 1u : asked) << "stranger " << i;
        for (const auto& m : lists)
            EXPECT_EQ(ListedIds(m), (std::vector<uint32_t>{kAnn, kBob})) << "stranger " << i;
        EXPECT_EQ(s.Bytes(PlayerUpdateList), lists.size() * kOnlineListBytes) << "stranger " << i;
    }
    size_t bobKnows = 0;
    for (const auto& m : bob.Of(PlayerUpdateList))
        bobKnows += ListedIds(m).size();
    EXPECT_GT(bobKnows, 100 * ZQLobbyCallback::kUpdateListEntries) << "the member's list goes on beside them";
}
