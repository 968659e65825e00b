// The course of a networked match: the connect steps on both sides over a
// real connection manager, the client's reports and pings, the networked
// level end, the referee's results and level change, and the wait for
// connection confirmations.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "engine/core/ZQBitStream.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/BoardWorld.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

namespace {

constexpr int32_t kGameId = 5;
constexpr uint32_t kRedId = 101, kBlueId = 202;

// Records what the match asks of the lobby. Sends are recorded and, when
// the lobby has a connection manager, also sent; game messages that arrive
// go to the match the lobby was given.
class RecordingLobby : public KLVLobbyCallback {
public:
    // Until a test connects it, the room is reached by direct calls.
    explicit RecordingLobby(ZQ2::PacketProcessor* processor = nullptr) : KLVLobbyCallback(processor)
    {
        serverLink = kRoomLink;
    }

    struct Sent {
        int32_t client, channel;
        std::vector<uint8_t> bytes;
    };
    struct Ping {
        ZQLobbyPlayer* player;
        bool outOfBand;
    };
    struct Report {
        int32_t gameId;
        uint8_t host, opponent;
    };
    struct Init {
        int32_t client;
        uint32_t opponentId, hostId, gameId;
    };

    bool Send(int32_t client, int32_t channel, const uint8_t* data, int32_t length) override
    {
        sent.push_back({client, channel, std::vector<uint8_t>(data, data + length)});
        return !forward || KLVLobbyCallback::Send(client, channel, data, length);
    }
    void SendPing(ZQLobbyPlayer* player, bool outOfBand) override { pings.push_back({player, outOfBand}); }
    void RequestPlayerUpdate(uint32_t playerId, uint32_t) override { requests.push_back(playerId); }
    void FindLocalPlayer(uint32_t playerId, uint16_t port) override { finds.push_back({playerId, port}); }
    void OnGameInit(int32_t client, uint32_t opponentId, uint32_t hostId, uint32_t gameId) override
    {
        inits.push_back({client, opponentId, hostId, gameId});
    }
    void ReportConnectionResult(int32_t gameId, uint8_t host, uint8_t opponent) override
    {
        reports.push_back({gameId, host, opponent});
    }
    void OnConnected(int32_t index) override
    {
        if (onConnected)
            onConnected(index);
    }
    void OnMessage(int32_t index, const uint8_t* data, int32_t length) override
    {
        received.push_back({index, 0, std::vector<uint8_t>(data, data + length)});
        ZQBitReader reader(data, length);
        uint32_t code = 0, id = 0;
        if (game && reader.ReadBits(&code, 32) && reader.ReadBits(&id, 32) && int32_t(id) == game->gameId)
            game->ProcessGameMessage(index, code, reader);
    }

    size_t CountSent(uint32_t code) const;

    KLVGameInstance* game = nullptr;
    bool forward = false;
    std::function<void(int32_t)> onConnected;
    std::vector<Sent> sent, received;
    std::vector<Ping> pings;
    std::vector<uint32_t> requests;
    std::vector<std::pair<uint32_t, uint16_t>> finds;
    std::vector<Init> inits;
    std::vector<Report> reports;
};

size_t RecordingLobby::CountSent(uint32_t code) const
{
    size_t n = 0;
    for (const Sent& s : sent)
        n += CodeOf(s.bytes) == code;
    return n;
}

// The body of a recorded game message, read back.
template <class Message>
Message Decode(const std::vector<uint8_t>& bytes)
{
    ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
    uint32_t header = 0;
    reader.ReadBits(&header, 32);
    reader.ReadBits(&header, 32);
    KLVMessageReader r(reader);
    Message m;
    EXPECT_TRUE(m.Read(r)) << r.Error();
    return m;
}

void GiveControl(KLVPlayer* player, KLVPlayerControl::ControlKind kind)
{
    if (kind == KLVPlayerControl::kNetwork)
        player->SetControl(std::make_unique<KLVNetPlayerControl>(player));
    else
        player->SetControl(std::make_unique<KLVPlayerControl>(player, kind));
}

// ---------------------------------------------------------------- start-up

// One player's program in state 1 over its own connection manager on a
// shared in-process network.
struct Program {
    Program(BoardWorld& world, ImpairedNetwork& network) : match(world), lobby(&packets)
    {
        EXPECT_TRUE(StartOnLoopback(packets, 4));
        address = LoopbackAddress(packets.GetBoundPort());
        packets.SetLink(network.Attach(address));
        // A request nobody answers gives up after 2 s.
        packets.SetTimeouts(30000, 200, 2000, 20000);
        lobby.forward = true;
        lobby.game = match.game.get();
        match.Start();
        game().lobby = &lobby;
        game().gameId = kGameId;
        game().isNetworked = 1;
        game().state = KLVGameInstance::kStarting;
        match.red->id = kRedId;
        match.blue->id = kBlueId;
    }
    KLVGameInstance& game() { return *match.game; }
    // The other program's player as this one's lobby knows it.
    void KnowPeer(KLVPlayer* peer, const Program& other)
    {
        peer->address = other.address.sin_addr.s_addr;
        peer->port = other.address.sin_port;
    }

    TestMatch match;
    ZQ2::PacketProcessor packets;
    RecordingLobby lobby;
    sockaddr_in address{};
};

class Startup : public testing::Test {
protected:
    Startup() : network(1, {})
    {
        world.DefineStandardTypes();
        // Red hosts, blue joins; each program plays its own colour.
        host = std::make_unique<Program>(world, network);
        joiner = std::make_unique<Program>(world, network);
        GiveControl(host->match.red.get(), KLVPlayerControl::kLocal);
        GiveControl(host->match.blue.get(), KLVPlayerControl::kNetwork);
        // The joining side is a computer player.
        GiveControl(joiner->match.red.get(), KLVPlayerControl::kNetwork);
        GiveControl(joiner->match.blue.get(), KLVPlayerControl::kComputer);
        host->KnowPeer(host->match.blue.get(), *joiner);
        joiner->KnowPeer(joiner->match.red.get(), *host);
        // The host's lobby matches the joiner's connection to its player and
        // greets it, which completes the connection on the joiner's side.
        host->lobby.onConnected = [this](int32_t index) {
            host->match.blue->clientIndex = index;
            const uint8_t hello[4] = {};
            host->packets.Send(index, ZQ2::ChannelOrdered, hello, 4, 0);
        };
    }

    // Frames of both programs for that long.
    void Run(uint32_t ms, uint32_t step = 50)
    {
        for (uint32_t t = 0; t < ms; t += step) {
            clock.Advance(step);
            for (Program* p : {host.get(), joiner.get()}) {
                p->lobby.Pump();
                p->game().Update(float(step));
            }
        }
    }

    BoardWorld world;
    ManualClock clock;
    ImpairedNetwork network;
    std::unique_ptr<Program> host, joiner;
};

// The host is the room's own program: the joiner's link to the room is the
// link to the host, and no second connection is opened.
TEST_F(Startup, JoinerReusesTheRoomLinkToTheRoomsProgram)
{
    host->lobby.mode = KLVLobbyCallback::kServer;
    const int32_t roomLink = joiner->packets.Connect(host->address);
    joiner->lobby.serverLink = roomLink;

    // The host's details are still being asked for: asked again every 5 s.
    KLVPlayer* hostSeen = joiner->match.red.get();
    hostSeen->status = ZQLobbyPlayer::kDetailsRequested;
    Run(50);
    EXPECT_EQ(joiner->game().connectStep, 1);
    EXPECT_EQ(joiner->lobby.requests, std::vector<uint32_t>{kRedId});
    Run(4950);
    EXPECT_EQ(joiner->lobby.requests.size(), 1u);
    Run(100);
    EXPECT_EQ(joiner->lobby.requests.size(), 2u);
    ASSERT_TRUE(joiner->packets.IsConnected(roomLink));
    const int32_t hostSide = host->match.blue->clientIndex;
    ASSERT_TRUE(host->packets.IsConnected(hostSide));
    hostSeen->status = 0;

    // Both connected, neither board set loaded: no ready yet.
    Run(1000);
    EXPECT_EQ(hostSeen->clientIndex, roomLink);
    EXPECT_TRUE(joiner->lobby.finds.empty());
    for (int32_t i = 0; i < joiner->packets.GetConnectionCount(); ++i)
        EXPECT_TRUE(i == roomLink || joiner->packets.GetState(i) == ZQ2::ConnFree) << i;
    for (Program* p : {host.get(), joiner.get()}) {
        EXPECT_EQ(p->game().connectStep, 5);
        EXPECT_EQ(p->lobby.CountSent(KLVGameMsg::kReady), 0u);
        EXPECT_TRUE(p->packets.acceptsConnections);
    }
    // The peer is pinged in-band about every 500 ms.
    EXPECT_GE(joiner->lobby.pings.size(), 1u);
    for (const auto& ping : joiner->lobby.pings) {
        EXPECT_EQ(ping.player, hostSeen);
        EXPECT_FALSE(ping.outOfBand);
    }

    // Loaded: one ready each way, then both ready and the peer subscribed.
    host->game().boardsetLoaded = 1;
    joiner->game().boardsetLoaded = 1;
    Run(500);
    for (Program* p : {host.get(), joiner.get()}) {
        EXPECT_EQ(p->lobby.CountSent(KLVGameMsg::kReady), 1u);
        EXPECT_EQ(p->game().peerReady, 1);
        EXPECT_EQ(p->game().connectStep, 6);
    }
    ASSERT_EQ(joiner->game().recipients.size(), 1u);
    EXPECT_EQ(joiner->game().recipients.front().clientIndex, roomLink);
    EXPECT_EQ(joiner->game().recipients.front().spectator, 0);
    ASSERT_EQ(host->game().recipients.size(), 1u);
    EXPECT_EQ(host->game().recipients.front().clientIndex, hostSide);

    // 3 s after both were ready: the joiner reports to the room over the
    // link, the room's program reports to itself.
    Run(2500);
    EXPECT_EQ(joiner->lobby.CountSent(KLVLobbyMsg::kGameInit), 0u);
    EXPECT_TRUE(host->lobby.inits.empty());
    Run(500);
    ASSERT_EQ(joiner->lobby.CountSent(KLVLobbyMsg::kGameInit), 1u);
    for (const auto& s : joiner->lobby.sent)
        if (CodeOf(s.bytes) == KLVLobbyMsg::kGameInit) {
            EXPECT_EQ(s.client, roomLink);
            EXPECT_EQ(s.channel, KLVLobbyCallback::kOrdered);
        }
    ASSERT_EQ(host->lobby.inits.size(), 1u);
    const RecordingLobby::Init& init = host->lobby.inits[0];
    EXPECT_EQ(init.client, 0x7FFFFFFF);
    EXPECT_EQ(init.opponentId, kBlueId);
    EXPECT_EQ(init.hostId, kRedId);
    EXPECT_EQ(init.gameId, uint32_t(kGameId));
    // The report arrived at the room's program as the lobby message.
    Run(500);
    bool heard = false;
    for (const auto& r : host->lobby.received)
        if (CodeOf(r.bytes) == KLVLobbyMsg::kGameInit) {
            heard = true;
            EXPECT_EQ(r.bytes, KLVGameInitMsg({kBlueId, kRedId, uint32_t(kGameId)}).Encode());
        }
    EXPECT_TRUE(heard);
    // Step 7 is the end: nothing more is sent.
    const size_t sentBefore = joiner->lobby.sent.size();
    Run(5000);
    EXPECT_EQ(joiner->game().connectStep, 7);
    EXPECT_EQ(host->game().connectStep, 7);
    EXPECT_EQ(joiner->lobby.sent.size(), sentBefore);
    EXPECT_EQ(host->lobby.inits.size(), 1u);
}

// Neither program is the room: the joiner tries the host's local address
// first, then its public one; the host knocks on the joiner's address
// every 250 ms until the connection comes.
TEST_F(Startup, JoinerTriesTheLocalAddressThenThePublicOne)
{
    KLVPlayer* hostSeen = joiner->match.red.get();
    const sockaddr_in nobody = LoopbackAddress(4000, 9);
    hostSeen->localAddress = nobody.sin_addr.s_addr;
    hostSeen->localPort = nobody.sin_port;

    Run(50);
    EXPECT_EQ(joiner->game().connectStep, 3);
    ASSERT_NE(hostSeen->clientIndex, ZQLobbyPlayer::kNoClient);
    EXPECT_EQ(joiner->packets.GetAddress(hostSeen->clientIndex), nobody.sin_addr.s_addr);
    EXPECT_EQ(joiner->packets.GetPort(hostSeen->clientIndex), nobody.sin_port);
    EXPECT_EQ(hostSeen->localAddress, 0u);
    ASSERT_EQ(joiner->lobby.finds.size(), 1u);
    EXPECT_EQ(joiner->lobby.finds[0], std::make_pair(kRedId, uint16_t(4000)));

    EXPECT_EQ(host->game().connectStep, 4);
    EXPECT_TRUE(host->packets.acceptsConnections);
    host->lobby.pings.clear();
    Run(1000);
    EXPECT_EQ(host->lobby.pings.size(), 4u);
    for (const auto& ping : host->lobby.pings) {
        EXPECT_EQ(ping.player, host->match.blue.get());
        EXPECT_TRUE(ping.outOfBand);
    }
    EXPECT_EQ(joiner->game().connectStep, 3);

    // The local attempt times out; the next goes to the public address.
    Run(3000);
    EXPECT_EQ(joiner->lobby.finds.size(), 2u);
    ASSERT_TRUE(joiner->packets.IsConnected(hostSeen->clientIndex));
    EXPECT_EQ(joiner->packets.GetAddress(hostSeen->clientIndex), host->address.sin_addr.s_addr);
    EXPECT_EQ(joiner->packets.GetPort(hostSeen->clientIndex), host->address.sin_port);
    EXPECT_EQ(joiner->game().connectStep, 5);
    EXPECT_EQ(host->game().connectStep, 5);
    // Connected, the host stops knocking.
    const size_t knocks = std::count_if(host->lobby.pings.begin(), host->lobby.pings.end(),
                                        [](const auto& p) { return p.outOfBand; });
    Run(1000);
    EXPECT_EQ(size_t(std::count_if(host->lobby.pings.begin(), host->lobby.pings.end(),
                                   [](const auto& p) { return p.outOfBand; })),
              knocks);

    // Both lobby clients report the start to their room links.
    host->game().boardsetLoaded = 1;
    joiner->game().boardsetLoaded = 1;
    Run(4000);
    for (Program* p : {host.get(), joiner.get()}) {
        EXPECT_EQ(p->game().connectStep, 7);
        ASSERT_EQ(p->lobby.CountSent(KLVLobbyMsg::kGameInit), 1u);
        EXPECT_TRUE(p->lobby.inits.empty());
    }
}

// Only a program with a player of its own on one side and the peer on the
// other has start-up work.
TEST_F(Startup, NothingWithoutAPlayerOfItsOwn)
{
    for (auto kind : {KLVPlayerControl::kNetwork, KLVPlayerControl::kLocal}) {
        GiveControl(host->match.red.get(), kind);
        GiveControl(host->match.blue.get(), kind);
        Run(1000);
        EXPECT_EQ(host->game().connectStep, 0);
        EXPECT_TRUE(host->lobby.pings.empty());
        EXPECT_TRUE(host->lobby.requests.empty());
    }
}

// ---------------------------------------------------------------- playing

constexpr int32_t kRedProgram = 6, kBlueProgram = 7, kSpectator = 9;

// A networked match in play on a two-level board set with one brick: red
// is played here (the host), blue by the program at client index 7.
class NetFlow : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        brick = match->Place("KLVSpriteBrick", "testbrick", 320, 240);
        Board* board = match->game->board;
        board->layers.push_back(std::make_unique<BoardLayer>());
        board->layers[1]->board = board;
        match->Start();
        game = match->game.get();
        game->lobby = &lobby;
        game->isNetworked = 1;
        game->gameId = kGameId;
        match->red->id = kRedId;
        match->blue->id = kBlueId;
        GiveControl(match->red.get(), KLVPlayerControl::kLocal);
        GiveControl(match->blue.get(), KLVPlayerControl::kNetwork);
        match->red->clientIndex = kRedProgram;
        match->blue->clientIndex = kBlueProgram;
        game->AddSubscriber(kBlueProgram, 0);
        game->AddSubscriber(kSpectator, 1);
        lobby.game = game;
    }

    // Makes this program the room's own: the referee, watching two remote
    // players.
    void MakeRoomWithTwoRemotePlayers()
    {
        game->isReferee = 1;
        lobby.mode = KLVLobbyCallback::kServer;
        GiveControl(match->red.get(), KLVPlayerControl::kNetwork);
        game->recipients.clear();
        game->AddSubscriber(kRedProgram, 0);
        game->AddSubscriber(kBlueProgram, 0);
    }

    template <class Message>
    void Deliver(int32_t from, const Message& message)
    {
        const auto bytes = EncodeGameMessage(uint32_t(kGameId), message);
        lobby.OnMessage(from, bytes.data(), int32_t(bytes.size()));
    }

    void Frames(int n, float ms)
    {
        for (int i = 0; i < n; ++i)
            game->Update(ms);
    }

    // What was sent with this code.
    std::vector<RecordingLobby::Sent> SentWith(uint32_t code) const
    {
        std::vector<RecordingLobby::Sent> out;
        for (const auto& s : lobby.sent)
            if (CodeOf(s.bytes) == code)
                out.push_back(s);
        return out;
    }

    void ClearTheLevel() { match->layer->RemoveObject(brick, true); }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVEntityBoardObject* brick = nullptr;
    KLVGameInstance* game = nullptr;
    RecordingLobby lobby;
};

TEST_F(NetFlow, ClientReportsToTheRoomEvery250Ms)
{
    game->idleTime[0] = 0;
    game->Update(100);
    ASSERT_EQ(game->bricksLeft, 1);
    lobby.sent.clear();
    std::vector<int> reportFrames;
    for (int frame = 1; frame <= 12; ++frame) {
        const size_t before = SentWith(KLVGameMsg::kServerUpdate).size();
        game->Update(100);
        if (SentWith(KLVGameMsg::kServerUpdate).size() > before)
            reportFrames.push_back(frame);
    }
    // 0, 100, 200, 300: the frame after the timer passed 250 ms sends.
    EXPECT_EQ(reportFrames, (std::vector<int>{3, 7, 11}));
    const auto reports = SentWith(KLVGameMsg::kServerUpdate);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].client, KLVLobbyCallback::kRoomLink);
    EXPECT_EQ(reports[0].channel, KLVLobbyCallback::kUnreliable);
    const auto m = Decode<KLVServerUpdateMsg>(reports[0].bytes);
    EXPECT_EQ(m.playerId, kRedId);
    EXPECT_EQ(m.redBalls, game->ownedBalls[0][0]);
    EXPECT_EQ(m.blueBalls, game->ownedBalls[0][1]);
    // A program that is not the referee never serves.
    const uint32_t ballId = game->nextBallId;
    Frames(50, 100);
    EXPECT_EQ(game->nextBallId, ballId);

    // The referee serves instead of reporting.
    game->isReferee = 1;
    lobby.sent.clear();
    Frames(50, 100);
    EXPECT_TRUE(SentWith(KLVGameMsg::kServerUpdate).empty());
    EXPECT_GT(game->nextBallId, ballId);
}

TEST_F(NetFlow, RemotePlayersArePingedEvery5000Ms)
{
    Frames(10, 500);  // 0 .. 5000 ms
    EXPECT_TRUE(lobby.pings.empty());
    Frames(2, 500);   // 5500: above 5000
    ASSERT_EQ(lobby.pings.size(), 1u);
    EXPECT_EQ(lobby.pings[0].player, match->blue.get());
    EXPECT_FALSE(lobby.pings[0].outOfBand);
    Frames(12, 500);
    EXPECT_EQ(lobby.pings.size(), 2u);
    for (const auto& ping : lobby.pings)
        EXPECT_EQ(ping.player, match->blue.get()) << "the local player is never pinged";
}

// The joint serve of a networked match waits three times the larger ping,
// at least 500 ms; an unmeasured ping counts as 0.
TEST_F(NetFlow, NetworkedServeWaitFollowsThePings)
{
    struct {
        int32_t redPing, bluePing;
        float wait;
    } const cases[] = {{-1, -1, 500}, {100, -1, 500}, {400, -1, 1200}, {-1, 300, 900}, {200, 250, 750}};
    for (const auto& c : cases) {
        match->red->ping = c.redPing;
        match->blue->ping = c.bluePing;
        EXPECT_FLOAT_EQ(game->NetworkServeWait(), c.wait) << c.redPing << ", " << c.bluePing;
    }
    // On the referee: no serve before the wait, the joint serve at it.
    game->isReferee = 1;
    match->red->ping = 400;
    match->blue->ping = -1;
    const uint32_t ballId = game->nextBallId;
    // Red's serve time reaches 1200 ms on the 12th frame, blue's (counted
    // after red's) on the 13th.
    Frames(12, 100);
    EXPECT_EQ(game->nextBallId, ballId);
    game->Update(100);
    EXPECT_EQ(game->nextBallId, ballId + 2) << "both colours at once";
}

TEST_F(NetFlow, ClientReportsItsLevelEndToTheRoomOnce)
{
    game->hostTally[0] = {.brickPoints = 30, .goalPoints = 500, .ballsStopped = 4, .ballsLost = 1};
    game->hostTally[1] = {.brickPoints = 20, .goalPoints = 0, .ballsStopped = 2, .ballsLost = 3};
    game->Update(16);
    EXPECT_EQ(game->levelEndSent, 0);
    ClearTheLevel();
    game->lastBrickColour = 0;
    Frames(3, 16);
    EXPECT_EQ(game->bricksLeft, 0);
    EXPECT_EQ(game->levelEndSent, 1);
    const auto ends = SentWith(KLVGameMsg::kLevelEndState);
    ASSERT_EQ(ends.size(), 1u) << "one colour is played here, and once";
    EXPECT_EQ(ends[0].client, KLVLobbyCallback::kRoomLink);
    EXPECT_EQ(ends[0].channel, KLVLobbyCallback::kReliable);
    const auto m = Decode<KLVLevelEndStateMsg>(ends[0].bytes);
    EXPECT_EQ(m.colour, 0u);
    EXPECT_EQ(m.redBrickPoints, 30u);
    EXPECT_EQ(m.redGoalPoints, 500u);
    EXPECT_EQ(m.blueBrickPoints, 20u);
    EXPECT_EQ(m.redBallsStopped, 4u);
    EXPECT_EQ(m.redBallsLost, 1u);
    EXPECT_EQ(m.blueBallsStopped, 2u);
    EXPECT_EQ(m.blueBallsLost, 3u);
    EXPECT_EQ(m.lastBrickColour, 0u);
    // A client takes its results from the referee, not from itself.
    EXPECT_EQ(game->levelOver, 0);
    EXPECT_EQ(game->levelResults[0].score, 0u);
    EXPECT_EQ(game->state, KLVGameInstance::kPlaying);
}

TEST_F(NetFlow, OfflineLevelEndKeepsItsOwnResults)
{
    game->isNetworked = 0;
    game->hostTally[0].brickPoints = 30;
    ClearTheLevel();
    Frames(2, 16);
    EXPECT_EQ(game->levelOver, 1);
    EXPECT_EQ(game->levelResults[0].brickPoints, 30u);
    EXPECT_EQ(game->levelEndSent, 0);
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_EQ(game->state, KLVGameInstance::kPlaying);
}

// The referee notes its own level end, waits for the peer's, then sends the
// results and enters the level change.
TEST_F(NetFlow, RefereeResultsAfterBothLevelEnds)
{
    game->isReferee = 1;
    lobby.mode = KLVLobbyCallback::kServer;
    game->hostTally[0].brickPoints = 30;
    ClearTheLevel();
    Frames(3, 16);
    EXPECT_EQ(game->levelEndReceived[0], 1);
    EXPECT_EQ(game->levelEndReceived[1], 0);
    EXPECT_TRUE(SentWith(KLVGameMsg::kLevelEndState).empty());
    EXPECT_EQ(game->state, KLVGameInstance::kPlaying);

    KLVLevelEndStateMsg blueEnd;
    blueEnd.colour = 1;
    blueEnd.blueBrickPoints = 40;
    blueEnd.lastBrickColour = 1;
    Deliver(kBlueProgram, blueEnd);
    EXPECT_EQ(game->levelEndReceived[1], 1);
    game->resultsDone[0] = 1;
    game->Update(16);
    EXPECT_EQ(game->state, KLVGameInstance::kLevelChange);
    EXPECT_EQ(game->levelOver, 1);
    EXPECT_EQ(game->nextLevelIndex, 1);
    EXPECT_EQ(game->levelChangeTime, 0.0f);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(game->levelEndReceived[c], 0);
        EXPECT_EQ(game->resultsDone[c], 0);
    }
    EXPECT_EQ(game->serveBlocked[1], 1);
    EXPECT_EQ(game->levelResults[0].brickPoints, 30u);
    EXPECT_EQ(game->levelResults[1].brickPoints, 40u);
    // To every recipient, reliably, with the next level.
    const auto sent = SentWith(KLVGameMsg::kBonusResults);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].client, kBlueProgram);
    EXPECT_EQ(sent[1].client, kSpectator);
    EXPECT_EQ(sent[0].channel, KLVLobbyCallback::kReliable);
    const auto m = Decode<KLVBonusResultsMsg>(sent[0].bytes);
    EXPECT_EQ(m.nextLevel, 1u);
    EXPECT_EQ(m.rows[1].brickPoints, 40u);
    EXPECT_EQ(m.rows[0].blockingBonus, game->levelResults[0].blockingBonus);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(m.rows[c].award, game->levelResults[c].award);
    // The results go once.
    Frames(5, 16);
    EXPECT_EQ(SentWith(KLVGameMsg::kBonusResults).size(), 2u);
}

// The results that end the match: the last board's, or a round's that
// gives a player the rounds that win it; no level change follows them.
TEST_F(NetFlow, RefereeResultsEndTheMatchOnItsLastBoardOrItsDecidingRound)
{
    game->isReferee = 1;
    lobby.mode = KLVLobbyCallback::kServer;
    const struct {
        const char* name;
        int32_t level;
        uint32_t roundsEach;
        uint8_t ends;
    } cases[] = {
        {"the first board, nobody near the match", 0, 0, 0},
        {"the first board, both a round from the match", 0, 2, 1},
        {"the last board", 1, 0, 1},
    };
    for (const auto& c : cases) {
        game->StartLevel(c.level);
        game->state = KLVGameInstance::kPlaying;
        game->lastResultsSent = 0;
        game->levelResults[0].award = game->levelResults[1].award = c.roundsEach;
        game->levelEndReceived[0] = game->levelEndReceived[1] = 1;
        game->Update(16);
        ASSERT_EQ(game->state, KLVGameInstance::kLevelChange) << c.name;
        EXPECT_EQ(game->lastResultsSent, c.ends) << c.name;
        EXPECT_EQ(game->nextLevelIndex, 1) << c.name << ": never past the last board";
        lobby.sent.clear();
        game->resultsDone[0] = game->resultsDone[1] = 1;
        game->Update(16);
        EXPECT_EQ(game->state, c.ends ? KLVGameInstance::kLevelChange : KLVGameInstance::kPlaying) << c.name;
        EXPECT_EQ(SentWith(KLVGameMsg::kLevelChange).empty(), c.ends != 0) << c.name;
    }
}

TEST_F(NetFlow, EnteringAndLeavingTheResults)
{
    game->levelOver = game->levelEndSent = 1;
    game->levelEndReceived[0] = game->levelEndReceived[1] = 1;
    game->EnterResults();
    EXPECT_EQ(game->levelOver, 0);
    EXPECT_EQ(game->levelEndSent, 0);
    EXPECT_EQ(game->levelEndReceived[0] + game->levelEndReceived[1], 0);

    // A client starts the next level and tells the room for its colour.
    game->state = KLVGameInstance::kLevelChange;
    game->nextLevelIndex = 1;
    game->LeaveResults();
    EXPECT_EQ(game->levelIndex, 1);
    EXPECT_EQ(game->resultsDone[0], 1);
    EXPECT_EQ(game->resultsDone[1], 0);
    const auto done = SentWith(KLVGameMsg::kResultsDone);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].client, KLVLobbyCallback::kRoomLink);
    EXPECT_EQ(done[0].channel, KLVLobbyCallback::kReliable);
    EXPECT_EQ(Decode<KLVResultsDoneMsg>(done[0].bytes).colour, 0u);
    EXPECT_EQ(game->levelChangeTime, 0.0f);

    // The referee sends nothing and gives the other player 15 s.
    lobby.sent.clear();
    game->isReferee = 1;
    game->resultsDone[0] = 0;
    game->nextLevelIndex = 0;
    game->LeaveResults();
    EXPECT_EQ(game->levelIndex, 0);
    EXPECT_TRUE(SentWith(KLVGameMsg::kResultsDone).empty());
    EXPECT_EQ(game->levelChangeTime, 15000.0f);

    // Offline, the next level of the set.
    game->isNetworked = 0;
    game->LeaveResults();
    EXPECT_EQ(game->levelIndex, 1);
}

// The referee's level change: both done at once, one done and the other
// cut off after 15 s, or neither (waits).
TEST_F(NetFlow, LevelChangeWaitsForBothOrCutsOffAfter15s)
{
    game->isReferee = 1;
    lobby.mode = KLVLobbyCallback::kServer;
    struct {
        const char* name;
        uint8_t red, blue;
        float cutOff;
        int framesToChange;  // of 100 ms; 0: never within 20 s
    } const cases[] = {
        {"both done", 1, 1, 0.0f, 1},
        {"one done", 1, 0, 15000.0f, 150},
        {"other done", 0, 1, 15000.0f, 150},
        {"neither", 0, 0, 0.0f, 0},
    };
    for (const auto& c : cases) {
        game->state = KLVGameInstance::kLevelChange;
        game->resultsDone[0] = c.red;
        game->resultsDone[1] = c.blue;
        game->levelChangeTime = c.cutOff;
        game->nextLevelIndex = game->levelIndex;
        game->levelStartCountdown = 0.0f;
        lobby.sent.clear();
        int frames = 0;
        while (game->state == KLVGameInstance::kLevelChange && frames < 200) {
            game->Update(100);
            ++frames;
        }
        EXPECT_EQ(c.framesToChange ? frames : 0, c.framesToChange) << c.name;
        if (!c.framesToChange) {
            EXPECT_TRUE(SentWith(KLVGameMsg::kLevelChange).empty()) << c.name;
            continue;
        }
        EXPECT_EQ(game->state, KLVGameInstance::kPlaying) << c.name;
        EXPECT_EQ(game->resultsDone[0] + game->resultsDone[1], 0) << c.name;
        EXPECT_EQ(game->levelChangeTime, 0.0f) << c.name;
        EXPECT_EQ(game->levelStartCountdown, 5000.0f) << c.name;
        const auto sent = SentWith(KLVGameMsg::kLevelChange);
        ASSERT_EQ(sent.size(), 2u) << c.name;
        EXPECT_EQ(sent[0].channel, KLVLobbyCallback::kReliable);
        EXPECT_EQ(Decode<KLVLevelChangeMsg>(sent[0].bytes).levelIndex, uint32_t(game->levelIndex));
    }
}

// The room's program with two remote players: one player leaves the results
// at once and the other never does; the change comes 15 s after the first
// results-done, starts the level here, and touches no countdown.
TEST_F(NetFlow, RoomWithTwoRemotePlayersEndsTheLevelChange)
{
    MakeRoomWithTwoRemotePlayers();
    game->state = KLVGameInstance::kLevelChange;
    game->nextLevelIndex = 1;
    KLVResultsDoneMsg done;
    done.colour = 1;
    Deliver(kBlueProgram, done);
    EXPECT_EQ(game->levelChangeTime, 15000.0f);
    Frames(149, 100);
    EXPECT_EQ(game->state, KLVGameInstance::kLevelChange);
    game->Update(100);
    EXPECT_EQ(game->state, KLVGameInstance::kPlaying);
    EXPECT_EQ(game->levelIndex, 1);
    EXPECT_EQ(game->levelStartCountdown, 0.0f);
    // Starting the level does not unblock the serve: the players' programs
    // report from the new level first.
    EXPECT_EQ(game->serveBlocked[0], 1);
    EXPECT_EQ(game->serveBlocked[1], 1);
    const auto sent = SentWith(KLVGameMsg::kLevelChange);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Decode<KLVLevelChangeMsg>(sent[0].bytes).levelIndex, 1u);
}

// State 10: the referee reports once both confirmations are in or the time
// is up, every frame until the lobby ends the match; any other program
// leaves at once.
TEST_F(NetFlow, ConnectionConfirmationWait)
{
    game->isReferee = 1;
    game->state = KLVGameInstance::kConfirming;
    game->confirmTime = 2500.0f;
    Frames(5, 500);  // 2500 .. 500 left
    EXPECT_TRUE(lobby.reports.empty());
    game->hostConfirmed = 1;
    game->Update(500);  // 0 left: time is up
    ASSERT_EQ(lobby.reports.size(), 1u);
    EXPECT_EQ(lobby.reports[0].gameId, kGameId);
    EXPECT_EQ(lobby.reports[0].host, 1);
    EXPECT_EQ(lobby.reports[0].opponent, 0);
    game->Update(16);
    EXPECT_EQ(lobby.reports.size(), 2u) << "repeated until the lobby acts";
    EXPECT_EQ(game->state, KLVGameInstance::kConfirming);

    // Both in: reported at once.
    lobby.reports.clear();
    game->confirmTime = 2500.0f;
    game->opponentConfirmed = 1;
    game->Update(16);
    ASSERT_EQ(lobby.reports.size(), 1u);
    EXPECT_EQ(lobby.reports[0].opponent, 1);

    // Not the referee: ended at the next update, nothing reported.
    lobby.reports.clear();
    game->isReferee = 0;
    game->Update(16);
    EXPECT_EQ(game->state, KLVGameInstance::kEnded);
    EXPECT_TRUE(lobby.reports.empty());
}

}  // namespace
