#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/match/KLVGameUpdateMessages.h"
#include "board/match/KLVMessageStreams.h"
#include "engine/core/ZQBitStream.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2ChallengeGuard.h"
#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQ2Wire.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"

using namespace ZQ2;

namespace {

constexpr uint32_t kMask = 0x600DF00D;
constexpr uint32_t kPerChannel = 20000;
constexpr uint32_t kFeedPerStep = 5;
constexpr uint32_t kStepMs = 16;

// One end of the soak: checks every message as it arrives.
struct SoakEnd : RecordingListener {
    std::vector<uint8_t> reliableSeen = std::vector<uint8_t>(kPerChannel, 0);
    uint32_t reliableCount = 0, duplicates = 0, nextOrdered = 0, outOfOrder = 0, malformed = 0;

    void OnMessage(int32_t, const uint8_t* data, int32_t length) override {
        if (length != 8) {
            ++malformed;
            return;
        }
        const uint32_t n = Get32(data + 1);
        if (data[0] == ChannelReliable && n < kPerChannel) {
            if (reliableSeen[n]++) ++duplicates;
            else ++reliableCount;
        } else if (data[0] == ChannelOrdered) {
            if (n != nextOrdered) ++outOfOrder;
            nextOrdered = n + 1;
        } else {
            ++malformed;
        }
    }
    bool Done() const { return reliableCount == kPerChannel && nextOrdered == kPerChannel; }
};

void Feed(PacketProcessor& p, int32_t index, uint32_t& sent)
{
    for (uint32_t i = 0; i < kFeedPerStep && sent < kPerChannel; ++i, ++sent) {
        for (int32_t channel : {ChannelReliable, ChannelOrdered}) {
            uint8_t message[8] = {uint8_t(channel)};
            Put32(message + 1, sent);
            ASSERT_TRUE(p.Send(index, channel, message, 8, 0));
        }
    }
}

TEST(ImpairmentSoak, EverythingArrivesOnceAndTheOrderedInOrder)
{
    ManualClock clock;
    ImpairedNetwork network(20261215, {250, 250, 0.25, 0.25});
    PacketProcessor server, client;
    for (PacketProcessor* p : {&server, &client}) {
        ASSERT_TRUE(StartOnLoopback(*p, 4));
        p->SetLink(network.Attach(LoopbackAddress(p->GetBoundPort())));
        p->SetHandshakeMask(kMask);
        // Resent every second: a message lost several times over holds up
        // the ordered ones behind it for that long.
        p->SetTimeouts(30000, 1000, 15000, 20000);
    }
    server.acceptsConnections = true;
    SoakEnd atServer, atClient;
    const int32_t link = client.Connect(LoopbackAddress(server.GetBoundPort()));
    int32_t serverSide = ConnectionNone;
    uint32_t sentByServer = 0, sentByClient = 0;

    const uint32_t start = clock.Now();
    while (!(atServer.Done() && atClient.Done()) && clock.Now() - start < 240000) {
        server.Update(&atServer);
        client.Update(&atClient);
        if (serverSide == ConnectionNone && !atServer.connected.empty()) {
            serverSide = atServer.connected[0];
            server.SetRate(serverSide, 1000000);
        }
        if (serverSide != ConnectionNone) Feed(server, serverSide, sentByServer);
        if (client.IsConnected(link)) {
            client.SetRate(link, 1000000);
            Feed(client, link, sentByClient);
        }
        clock.Advance(kStepMs);
    }
    const uint32_t took = clock.Now() - start;
    for (const SoakEnd* end : {&atServer, &atClient}) {
        EXPECT_EQ(end->reliableCount, kPerChannel);
        EXPECT_EQ(end->duplicates, 0u);
        EXPECT_EQ(end->nextOrdered, kPerChannel);
        EXPECT_EQ(end->outOfOrder, 0u);
        EXPECT_EQ(end->malformed, 0u);
        EXPECT_TRUE(end->disconnected.empty());
    }
    EXPECT_LT(took, 150000u) << "simulated ms";
    EXPECT_GT(network.dropped, 0u);
    EXPECT_GT(network.duplicated, 0u);
    std::printf("soak: %u simulated ms, %llu datagrams, %llu dropped, %llu duplicated\n", took,
                (unsigned long long)network.sent, (unsigned long long)network.dropped,
                (unsigned long long)network.duplicated);
}

// The server's listener speaks first, as the lobby does.
struct Greeter : RecordingListener {
    PacketProcessor* server = nullptr;
    void OnConnected(int32_t index) override {
        RecordingListener::OnConnected(index);
        server->Send(index, ChannelOrdered, "welcome", 7, 0);
    }
};

// A room server that greets each client, and a client, on loopback.
struct ServerAndClient {
    PacketProcessor server, client;
    Greeter atServer;
    RecordingListener atClient;
    sockaddr_in serverAddress{};

    bool Start() {
        for (PacketProcessor* p : {&server, &client}) {
            if (!StartOnLoopback(*p, 8)) return false;
            p->SetHandshakeMask(kMask);
        }
        server.acceptsConnections = true;
        atServer.server = &server;
        serverAddress = LoopbackAddress(server.GetBoundPort());
        return true;
    }
};

TEST(ForgedFlood, RequestsFromManyAddressesTakeNoRecordWhileARealClientConnects)
{
    ManualClock clock;
    ServerAndClient pair;
    ASSERT_TRUE(pair.Start());
    auto& [server, client, atServer, atClient, serverAddress] = pair;

    constexpr int kForgers = 64;
    std::vector<std::unique_ptr<TestUdpSocket>> forgers;
    for (int i = 0; i < kForgers; ++i) {
        forgers.push_back(std::make_unique<TestUdpSocket>(uint8_t(2 + i)));
        ASSERT_TRUE(forgers.back()->IsOpen());
    }
    const std::vector<uint8_t> request = Be32(TagConnectRequest);
    const std::vector<uint8_t> forgedData = {0xAF, 0xAF, 0xAF, 0xAF, 0, 0, 1, 0, 0x40, 1, 'f'};
    const std::vector<uint8_t> forgedBye = {0xDC, 0xDC, 0xDC, 0xDC, 0, 0, 0, 0, 0, 0, 0, 2};

    const int32_t link = client.Connect(serverAddress);
    int sent = 0;
    uint32_t connectedAt = 0;
    const uint32_t start = clock.Now();
    for (int step = 0; sent < 10000 || step < 400; ++step) {
        for (int i = 0; i < 50 && sent < 10000; ++i, ++sent) {
            const TestUdpSocket& forger = *forgers[size_t(sent % kForgers)];
            forger.SendTo(serverAddress, sent % 50 == 7 ? forgedData : sent % 50 == 9 ? forgedBye : request);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        server.Update(&atServer);
        client.Update(&atClient);
        if (!connectedAt && client.IsConnected(link)) connectedAt = clock.Now() - start;
        clock.Advance(kStepMs);
        if (sent >= 10000 && connectedAt) break;
    }

    EXPECT_GT(connectedAt, 0u);
    EXPECT_LT(connectedAt, uint32_t(10000 / 50 * kStepMs)) << "connected while the flood went on";
    int busy = 0;
    for (int32_t i = 0; i < server.GetConnectionCount(); ++i) busy += server.GetState(i) != ConnFree;
    EXPECT_EQ(busy, 1) << "only the real client holds a record";
    ASSERT_EQ(atServer.connected.size(), 1u);
    EXPECT_EQ(ntohs(server.GetPort(atServer.connected[0])), client.GetBoundPort());
    EXPECT_TRUE(atServer.messages.empty()) << "forged data is ignored";
    EXPECT_TRUE(atServer.disconnected.empty());

    size_t challenges = 0, other = 0;
    for (const auto& forger : forgers)
        for (const auto& datagram : forger->ReceiveAll())
            (datagram.size() == 8 && Get32(datagram.data()) == TagChallenge ? challenges : other)++;
    const double seconds = (clock.Now() - start) / 1000.0;
    EXPECT_LE(challenges, size_t(kForgers * (seconds + 1))) << "once a resend interval per address";
    EXPECT_EQ(other, 0u) << "no disconnects to unproven addresses";
}

TEST(Handshake, ALinkOnLoopbackOpensInTheFirstExchangeNotAfterAResend)
{
    ManualClock clock;
    ServerAndClient pair;
    ASSERT_TRUE(pair.Start());
    auto& [server, client, atServer, atClient, serverAddress] = pair;
    // The lobby's timings: a lost handshake datagram is resent after 2 s.
    for (PacketProcessor* p : {&server, &client}) p->SetTimeouts(30000, 2000, 15000, 20000);
    const uint32_t start = clock.Now();
    const int32_t link = client.Connect(serverAddress);
    for (int step = 0; step < 200 && !client.IsConnected(link); ++step) {
        client.Update(&atClient);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        server.Update(&atServer);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        clock.Advance(5);
    }
    ASSERT_TRUE(client.IsConnected(link));
    EXPECT_LE(clock.Now() - start, 50u) << "simulated ms from the request to the open link";
    EXPECT_EQ(atServer.connected.size(), 1u);
}

// One side of a networked match as its send cycle offers it, in the match's
// own messages: every 25 ms the next of four updates of its colour (balls,
// paddle, balls, bricks), each with its order number; the paddle's carries
// the time it was taken in its score. The board has 200 bricks and five
// balls on long paths: with the packets' headers and the acknowledgements
// they ask for, the updates want more than the link's budget of 7,500 bytes
// a second, in bursts of a ball update at a time. Side 0 is the room's own
// program, hosting and refereeing the match, so the member's room link is
// its link to the host: the member reports to the referee every 250 ms, the
// room pings it every 5 s and relays it a chat-room line every second, all
// unreliable; each side sends a game chat line on the ordered channel now
// and then.
struct MatchSide : RecordingListener {
    static constexpr uint32_t kGameId = 9;
    enum Kind { kPaddle, kBalls, kBricks, kKinds };
    PacketProcessor* self = nullptr;
    int32_t link = -1;
    uint32_t colour = 0, playerId = 0;
    bool isRoom = false;
    float sendClock = 0.0f, reportClock = 0.0f, pingClock = 0.0f;
    int phase = 0;
    uint32_t sentOrder[kKinds] = {}, chatLines = 0;

    // What it heard of the other side.
    uint32_t newestPaddle = 0;  // when the newest paddle position heard was taken
    uint32_t lastOrder[kKinds] = {}, accepted[kKinds] = {};
    uint32_t stale = 0;  // updates that landed after a newer one of their kind
    uint32_t newestReport = 0, reports = 0, reportsOutOfOrder = 0;
    uint32_t pings = 0, pongs = 0, pingSentAt = 0, longestRoundTrip = 0;
    uint32_t nextChatLine = 0, chatLinesMissed = 0;

    void OnConnected(int32_t index) override
    {
        RecordingListener::OnConnected(index);
        // The accepting side speaks first, which completes the other's side.
        self->Send(index, ChannelOrdered, "hello", 5, 0);
    }
    template <class Message>
    void SendUpdate(const Message& m)
    {
        const std::vector<uint8_t> bytes = EncodeGameMessage(kGameId, m);
        ASSERT_FALSE(bytes.empty());
        self->Send(link, ChannelUnreliable, bytes.data(), int32_t(bytes.size()), 0);
    }
    void SendPaddle(uint32_t now)
    {
        KLVPaddleUpdateMsg m;
        m.order = ++sentOrder[kPaddle];
        m.colour = colour;
        m.x = 320;
        m.scores[0] = now;
        SendUpdate(m);
    }
    void SendBalls()
    {
        KLVBallUpdateMsg m;
        m.order = ++sentOrder[kBalls];
        m.colour = colour;
        m.balls.resize(5);
        for (KLVBallRecord& ball : m.balls)
            ball.path.resize(6);
        SendUpdate(m);
    }
    void SendBricks()
    {
        KLVBrickUpdateMsg m;
        m.order = ++sentOrder[kBricks];
        m.colour = colour;
        m.states.assign(200, 3);
        SendUpdate(m);
    }
    void SendLobby(uint32_t type, uint32_t id, uint32_t value, int valueBits, const char* text = nullptr)
    {
        std::vector<uint8_t> bytes(64);
        ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
        w.WriteBits(type, 32);
        w.WriteBits(id, 32);
        w.WriteBits(value, valueBits);
        if (text)
            w.WriteString(text, 8);
        self->Send(link, ChannelUnreliable, bytes.data(), w.GetBytesUsed(), 0);
    }
    void Step(uint32_t now, float elapsedMs)
    {
        if (sendClock >= 25.0f) {
            phase = (phase + 1) % 4;
            sendClock -= 25.0f;
            if (phase == 1)
                SendPaddle(now);
            else if (phase == 3)
                SendBricks();
            else
                SendBalls();
        }
        sendClock += elapsedMs;
        if (!isRoom && (reportClock += elapsedMs) > 250.0f) {
            reportClock = 0.0f;
            // The idle time carries when the report was made.
            SendUpdate(KLVServerUpdateMsg{playerId, float(now), 1, 0});
        }
        if (isRoom && (pingClock += elapsedMs) > 5000.0f) {
            pingClock = 0.0f;
            pingSentAt = now;
            SendLobby(KLVLobbyMsg::kPing, playerId, ++pings & 0xFF, 8);
        }
        if (now % 1000 < kStepMs) {
            if (isRoom) {
                const std::string line = "line " + std::to_string(chatLines++);
                SendLobby(LobbyMsg::Type(LobbyMsg::ChatRoomText), playerId, 1, 32, line.c_str());
            }
            const std::vector<uint8_t> line(60, 'c');
            self->Send(link, ChannelOrdered, line.data(), int32_t(line.size()), 0);
        }
    }

    void Heard(Kind kind, uint32_t order)
    {
        // The order check a match makes (it wraps only past 65,535).
        if (accepted[kind] > 0 && order <= lastOrder[kind]) {
            ++stale;
            return;
        }
        lastOrder[kind] = order;
        ++accepted[kind];
    }
    void OnMessage(int32_t, const uint8_t* data, int32_t length) override
    {
        if (length < 8)
            return;
        ZQBitReader bits(data, length);
        uint32_t type = 0, id = 0;
        bits.ReadBits(&type, 32);
        bits.ReadBits(&id, 32);
        KLVMessageReader reader(bits);
        KLVPaddleUpdateMsg paddle;
        KLVBallUpdateMsg balls;
        KLVBrickUpdateMsg bricks;
        KLVServerUpdateMsg report;
        if (type == KLVGameMsg::kPaddleUpdate && paddle.Read(reader)) {
            Heard(kPaddle, paddle.order);
            newestPaddle = std::max(newestPaddle, paddle.scores[0]);
        } else if (type == KLVGameMsg::kBallUpdate && balls.Read(reader)) {
            Heard(kBalls, balls.order);
        } else if (type == KLVGameMsg::kBrickUpdate && bricks.Read(reader)) {
            Heard(kBricks, bricks.order);
        } else if (type == KLVGameMsg::kServerUpdate && report.Read(reader)) {
            // The referee takes each report as it comes: an older one
            // landing after a newer one would set the older idle time.
            ++reports;
            if (uint32_t(report.idleTime) <= newestReport)
                ++reportsOutOfOrder;
            newestReport = std::max(newestReport, uint32_t(report.idleTime));
        } else if (type == KLVLobbyMsg::kPing) {
            std::vector<uint8_t> pong(data, data + length);
            Put32(pong.data(), KLVLobbyMsg::kPong);
            self->Send(link, ChannelUnreliable, pong.data(), length, 0);
        } else if (type == KLVLobbyMsg::kPong && length == 9 && data[8] == (pings & 0xFF)) {
            ++pongs;
            longestRoundTrip = std::max(longestRoundTrip, NetworkClock() - pingSentAt);
        } else if (type == LobbyMsg::Type(LobbyMsg::ChatRoomText)) {
            std::string text;
            bits.ReadBits(&id, 32);
            bits.ReadString(&text, 8);
            if (text != "line " + std::to_string(nextChatLine))
                ++chatLinesMissed;
            ++nextChatLine;
        }
    }
};

// A minute of a match on a link that its own traffic holds at its budget:
// an update that does not fit waits for the next packet, where a newer
// update of its kind for the same game and colour takes its place, so each
// side always holds a paddle position taken a moment ago, never one from a
// backlog of seconds, and no update, nor a report to the referee, lands
// after the one that superseded it. The room's own unreliable messages
// still get through: every ping is answered, every chat-room line arrives.
TEST(MatchAtBudget, TheNewestPaddlePositionStaysCurrentForAMinute)
{
    ManualClock clock;
    ImpairedNetwork network(46, {30, 5, 0.0, 0.0});
    PacketProcessor ends[2];
    MatchSide sides[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(StartOnLoopback(ends[i], 4));
        ends[i].SetLink(network.Attach(LoopbackAddress(ends[i].GetBoundPort())));
        ends[i].SetHandshakeMask(kMask);
        // What the lobby tells the connection manager of the match's
        // messages and of its own pings.
        KLVLobbyCallback::MarkMatchStates(ends[i]);
        for (const uint32_t type : {KLVLobbyMsg::kPing, KLVLobbyMsg::kPong})
            ends[i].MarkWholeState(type, 4);
        sides[i].self = &ends[i];
        sides[i].colour = uint32_t(1 - i);  // the host plays blue
        sides[i].playerId = 101 + uint32_t(i);
    }
    sides[0].isRoom = true;
    ends[0].acceptsConnections = true;
    sides[1].link = ends[1].Connect(LoopbackAddress(ends[0].GetBoundPort()));
    for (int step = 0; step < 100 && !(ends[1].IsConnected(sides[1].link) && !sides[0].connected.empty()); ++step) {
        ends[1].Update(&sides[1]);
        ends[0].Update(&sides[0]);
        clock.Advance(kStepMs);
    }
    ASSERT_TRUE(ends[1].IsConnected(sides[1].link));
    ASSERT_FALSE(sides[0].connected.empty());
    sides[0].link = sides[0].connected[0];

    const uint32_t start = clock.Now();
    uint32_t oldest = 0, oldestReport = 0;
    float rateOut[2] = {0.0f, 0.0f};
    int rateSamples = 0;
    while (clock.Now() - start < 60000) {
        for (int i = 0; i < 2; ++i) {
            sides[i].Step(clock.Now(), float(kStepMs));
            ends[i].Update(&sides[i]);
        }
        clock.Advance(kStepMs);
        // The first second fills the budget's window.
        if (clock.Now() - start < 1000)
            continue;
        for (const MatchSide& side : sides)
            oldest = std::max(oldest, clock.Now() - side.newestPaddle);
        oldestReport = std::max(oldestReport, clock.Now() - sides[0].newestReport);
        if (clock.Now() % 1000 < kStepMs) {
            for (int i = 0; i < 2; ++i)
                rateOut[i] += ends[i].GetRateOut(sides[i].link);
            ++rateSamples;
        }
    }
    RecordProperty("OldestPaddlePositionMs", int(oldest));
    RecordProperty("OldestReportMs", int(oldestReport));
    EXPECT_LT(oldest, 200u) << "ms: the oldest the newest paddle position held ever was";
    for (int i = 0; i < 2; ++i) {
        const MatchSide& side = sides[i];
        EXPECT_EQ(side.stale, 0u) << i << ": updates that landed behind a newer one of their kind";
        for (const uint32_t count : side.accepted)
            EXPECT_GT(count, 100u) << i;
        // The link was held at its budget: each side sent at about the rate.
        EXPECT_GT(rateOut[i] / float(rateSamples), 0.9f * 7500.0f) << i;
        EXPECT_TRUE(side.disconnected.empty()) << i;
    }
    const MatchSide& referee = sides[0];
    EXPECT_EQ(referee.reportsOutOfOrder, 0u) << "of " << referee.reports << " reports";
    EXPECT_LT(oldestReport, 500u) << "ms: the oldest the newest report the referee held ever was";
    EXPECT_GE(referee.pongs + 1, referee.pings) << "every ping answered but one still on its way";
    EXPECT_GE(referee.pings, 11u);
    EXPECT_LT(referee.longestRoundTrip, 200u) << "ms";
    const MatchSide& member = sides[1];
    EXPECT_EQ(member.chatLinesMissed, 0u);
    EXPECT_GE(member.nextChatLine + 1, referee.chatLines) << "every chat-room line but one still on its way";
}

// Two members exchange private lines through the room's host, which relays
// each line to the other member, while forged room searches arrive from
// 250 other loopback addresses at 20,000 a simulated second.
struct Relay : Greeter {
    int32_t outOfBand = 0;
    void OnMessage(int32_t index, const uint8_t* data, int32_t length) override {
        for (int32_t other : connected)
            if (other != index) server->Send(other, ChannelReliable, data, length, 0);
    }
    void OnOutOfBandMessage(const sockaddr_in&, const uint8_t*, int32_t) override { ++outOfBand; }
};

// What one member hears: each line's number and lateness on the network clock.
struct Member : RecordingListener {
    std::vector<uint32_t> lines;
    uint32_t latest = 0;  // ms
    void OnMessage(int32_t, const uint8_t* data, int32_t length) override {
        if (length != 8) return;
        lines.push_back(Get32(data));
        latest = std::max(latest, NetworkClock() - Get32(data + 4));
    }
};

TEST(RoomQueryFlood, MembersKeepTalkingWithNoLineLostOrLate)
{
    constexpr int kForgers = 250;
    constexpr int kQueriesPerStep = 20000 * kStepMs / 1000;
    constexpr int kFloodSteps = 190;  // about three seconds
    ManualClock clock;
    std::vector<std::unique_ptr<TestUdpSocket>> forgers;
    for (int i = 0; i < kForgers; ++i) {
        forgers.push_back(std::make_unique<TestUdpSocket>(uint8_t(1 + i)));
        ASSERT_TRUE(forgers.back()->IsOpen());
    }
    PacketProcessor host;
    PacketProcessor members[2];
    Relay atHost;
    Member heard[2];
    ASSERT_TRUE(StartOnLoopback(host, 8));
    host.acceptsConnections = true;
    atHost.server = &host;
    const sockaddr_in hostAddress = LoopbackAddress(host.GetBoundPort());
    int32_t links[2];
    for (int m = 0; m < 2; ++m) {
        ASSERT_TRUE(StartOnLoopback(members[m], 4));
        links[m] = members[m].Connect(hostAddress);
    }
    for (PacketProcessor* p : {&host, &members[0], &members[1]}) {
        p->SetHandshakeMask(kMask);
        p->SetTimeouts(30000, 2000, 15000, 20000);
    }
    auto step = [&] {
        for (int m = 0; m < 2; ++m) members[m].Update(&heard[m]);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        host.Update(&atHost);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        clock.Advance(kStepMs);
    };
    for (int i = 0; i < 200 && !(members[0].IsConnected(links[0]) && members[1].IsConnected(links[1])); ++i) step();
    ASSERT_TRUE(members[0].IsConnected(links[0]) && members[1].IsConnected(links[1]));

    // A room search is a 12-byte datagram: the tag, the kind and a word.
    const std::vector<uint8_t> query = {0x0B, 0x0B, 0x0B, 0x0B, 0xD8, 0xA2, 0x00, 0x19, 0, 0, 0, 1};
    uint32_t sent = 0;
    int forged = 0;
    for (int i = 0; i < kFloodSteps; ++i, ++sent) {
        // Ahead of the members' own datagrams of the step, as a flood is.
        for (int q = 0; q < kQueriesPerStep; ++q, ++forged) forgers[size_t(forged % kForgers)]->SendTo(hostAddress, query);
        for (int m = 0; m < 2; ++m) {
            uint8_t line[8];
            Put32(line, sent);
            Put32(line + 4, clock.Now());
            ASSERT_TRUE(members[m].Send(links[m], ChannelReliable, line, 8, 0));
        }
        step();
    }
    for (int i = 0; i < 120; ++i) step();  // the flood is over: whatever was resent arrives

    for (int m = 0; m < 2; ++m) {
        std::vector<uint32_t> lines = heard[m].lines;
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        EXPECT_EQ(lines.size(), size_t(sent)) << "member " << m << ": no line lost";
        EXPECT_EQ(heard[m].lines.size(), size_t(sent)) << "and none twice";
        EXPECT_LE(heard[m].latest, 1000u) << "member " << m << ": simulated ms from sending to hearing";
    }
    EXPECT_GT(atHost.outOfBand, forged / 2) << "the flood reached the host";
}

// A line to a room of 1,000 brings 1,000 acknowledgements back within one
// frame; the host's socket must hold them all until its next pump.
TEST(Fanout, EveryAcknowledgementOfALineToAThousandMembersIsRead)
{
    constexpr int kMembers = 1000;
    ManualClock clock;
    PacketProcessor host;
    ASSERT_TRUE(StartOnLoopback(host, kMembers));
    host.SetHandshakeMask(kMask);
    host.SetTimeouts(30000, 2000, 15000, 20000);
    host.acceptsConnections = true;
    const sockaddr_in hostAddress = LoopbackAddress(host.GetBoundPort());
    RecordingListener atHost;
    // Each member from an address of its own, 127.0.x.y, as members come:
    // four to a network, well inside a network's handshake budget.
    std::vector<std::unique_ptr<TestUdpSocket>> members;
    // What the socket receives, pumping the host (without moving the clock)
    // while nothing has come: a pump may stop reading when its time is up.
    auto read = [&](const TestUdpSocket& socket) {
        std::vector<std::vector<uint8_t>> got;
        for (int i = 0; i < 200 && got.empty(); ++i) {
            got = socket.ReceiveAll();
            if (!got.empty()) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            host.Update(&atHost);
        }
        return got;
    };
    for (int first = 0; first < kMembers; first += 100) {
        for (int i = first; i < first + 100; ++i) {
            members.push_back(std::make_unique<TestUdpSocket>(uint8_t(1 + i % 4), uint16_t(0), uint8_t(1 + i / 4)));
            ASSERT_TRUE(members.back()->IsOpen());
            members.back()->SendTo(hostAddress, Be32(TagConnectRequest));
        }
        host.Update(&atHost);
        for (int i = first; i < first + 100; ++i) {
            const auto got = read(*members[size_t(i)]);
            ASSERT_EQ(got.size(), 1u) << "member " << i;
            ASSERT_EQ(got[0].size(), 8u);
            std::vector<uint8_t> reply = Be32(TagChallengeReply);
            const std::vector<uint8_t> value = Be32(Get32(got[0].data() + 4) ^ kMask);
            reply.insert(reply.end(), value.begin(), value.end());
            members[size_t(i)]->SendTo(hostAddress, reply);
        }
        for (int pump = 0; pump < 20 && int(atHost.connected.size()) < first + 100; ++pump) host.Update(&atHost);
    }
    ASSERT_EQ(int(atHost.connected.size()), kMembers);

    for (int32_t i = 0; i < kMembers; ++i) host.SetRate(i, 1u << 20);
    clock.Advance(kStepMs);
    ASSERT_TRUE(host.Send(AllConnections, ChannelReliable, "a line of chat", 14, 0));
    host.Update(&atHost);
    // Every member acknowledges before the host's next frame.
    for (const auto& member : members) {
        const auto got = read(*member);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_GE(got[0].size(), 14u);
        std::vector<uint8_t> ack = {0xAF, 0xAF, 0xAF, 0xAF, 1, 0, 0, 0};
        ack.insert(ack.end(), got[0].begin() + 10, got[0].begin() + 14);  // the message id
        member->SendTo(hostAddress, ack);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The clock stands still: a few pumps, should one run out of time.
    auto queued = [&] {
        int waiting = 0;
        for (int32_t i = 0; i < kMembers; ++i) waiting += host.GetQueuedBytes(i) > 0;
        return waiting;
    };
    for (int pump = 0; pump < 50 && queued() > 0; ++pump) host.Update(&atHost);
    EXPECT_EQ(queued(), 0) << "members whose acknowledgement the host never read";
}

// Sockets bound to many loopback addresses (127.1.y.z), several ports each,
// sending forged connection requests, each address in turn and each through
// its ports in turn.
class SpoofedFlood {
public:
    SpoofedFlood(int addressCount, int portsEach) : addresses(addressCount), ports(portsEach) {
        for (int a = 0; a < addresses; ++a) {
            for (int p = 0; p < ports; ++p) {
                const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (handle < 0) return;
                handles.push_back(handle);
                sockaddr_in local = LoopbackAddress(0);
                local.sin_addr.s_addr = htonl(0x7F010000u | uint32_t((a / 250) << 8) | uint32_t(a % 250 + 1));
                if (bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return;
            }
        }
        ready = true;
    }
    ~SpoofedFlood() {
        for (int handle : handles) close(handle);
    }
    bool Ready() const { return ready; }
    void Send(const sockaddr_in& target, int64_t count) {
        const uint8_t request[4] = {0xEF, 0xEF, 0xEF, 0xEF};
        for (const int64_t end = sent + count; sent < end; ++sent) {
            const int64_t address = sent % addresses, port = sent / addresses % ports;
            sendto(handles[size_t(address * ports + port)], request, sizeof request, 0,
                   reinterpret_cast<const sockaddr*>(&target), sizeof target);
        }
    }
    int64_t Sent() const { return sent; }
    // The challenges the forged sources were sent back.
    int64_t Challenges() const {
        int64_t count = 0;
        uint8_t reply[64];
        for (int handle : handles)
            for (ssize_t got; (got = recv(handle, reply, sizeof reply, 0)) >= 0;)
                count += got == 8 && Get32(reply) == TagChallenge;
        return count;
    }

private:
    const int addresses, ports;
    std::vector<int> handles;
    bool ready = false;
    int64_t sent = 0;
};

// The flood keeps its rate on the test's clock: each step's share goes out
// ahead of the real client's datagrams of that step, as a flood's would.
TEST(SpoofedFlood, ARealClientConnectsWithinThreeSecondsOfTenThousandForgedRequestsASecond)
{
    constexpr int kAddresses = 1000, kPortsEach = 4;
    constexpr int64_t kPerStep = 10000 * kStepMs / 1000;
    ManualClock clock;
    SpoofedFlood flood(kAddresses, kPortsEach);
    ASSERT_TRUE(flood.Ready()) << "binding 127.1.y.z sockets";
    ServerAndClient pair;
    ASSERT_TRUE(pair.Start());
    auto& [server, client, atServer, atClient, serverAddress] = pair;
    // The lobby's timings: a lost handshake datagram is resent after 2 s.
    for (PacketProcessor* p : {&server, &client}) p->SetTimeouts(30000, 2000, 15000, 20000);

    auto step = [&] {
        flood.Send(serverAddress, kPerStep);
        server.Update(&atServer);
        client.Update(&atClient);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        clock.Advance(kStepMs);
    };
    // The flood runs a second before the client asks, long enough to spend
    // any budget it could spend.
    for (uint32_t t = 0; t < 1000; t += kStepMs) step();
    const uint32_t asked = clock.Now();
    const int32_t link = client.Connect(serverAddress);
    while (!client.IsConnected(link) && clock.Now() - asked < 4000) step();

    ASSERT_TRUE(client.IsConnected(link));
    EXPECT_LE(clock.Now() - asked, 3000u) << "simulated ms from the request to the open link";
    const double seconds = (clock.Now() - asked + 1000) / 1000.0;
    const int64_t challenges = flood.Challenges();
    std::printf("spoofed flood: %lld forged requests, %lld challenged, connected after %u simulated ms\n",
                (long long)flood.Sent(), (long long)challenges, clock.Now() - asked);
    EXPECT_GT(challenges, 0) << "the flood reached the server";
    EXPECT_LE(challenges, int64_t(ZQ2::ChallengeGuard::kChallengeBurst +
                                  ZQ2::ChallengeGuard::kChallengesPerSecond * seconds))
        << "within the server's challenge budget";
    int busy = 0;
    for (int32_t i = 0; i < server.GetConnectionCount(); ++i) busy += server.GetState(i) != ConnFree;
    EXPECT_EQ(busy, 1) << "only the real client holds a record";
    EXPECT_TRUE(atServer.messages.empty()) << "forged requests bring nothing in";
}

}  // namespace
