#include "lobby/KLVLobbyCallback.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "engine/core/ZQBitStream.h"
#include "lobby/ZQLobbyPlayer.h"
#include "net/ZQ2NetworkClock.h"
#include "support/BoardWorld.h"
#include "support/RecordingLobby.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"

namespace {

constexpr int32_t kGame = 5;
constexpr int32_t kRedProgram = 3, kBlueProgram = 4, kSpectator = 9, kStranger = 11;
constexpr uint32_t kRedId = 21, kBlueId = 22;

// A room's lobby that keeps what it sends, and takes messages by hand.
class CaptureLobby : public RecordingLobby {
public:
    size_t CountSent(uint32_t code, int32_t client) const
    {
        size_t n = 0;
        for (const Sent& s : To(client))
            n += CodeOf(s.bytes) == code;
        return n;
    }
};

// The room's copy of a match between two remote programs.
class RoomLobby : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        match->Start();
        game = match->game.get();
        game->gameId = kGame;
        game->lobby = &lobby;
        game->state = ZQLobbyGame::kStarting;
        KLVPlayer* players[2] = {match->red.get(), match->blue.get()};
        const int32_t programs[2] = {kRedProgram, kBlueProgram};
        const uint32_t ids[2] = {kRedId, kBlueId};
        for (int c = 0; c < 2; ++c) {
            players[c]->SetControl(std::make_unique<KLVNetPlayerControl>(players[c]));
            players[c]->clientIndex = programs[c];
            players[c]->id = ids[c];
            lobby.AddPlayer(players[c]);
        }
        game->hostPlayer = match->blue.get();
        game->opponentPlayer = match->red.get();
        lobby.mode = KLVLobbyCallback::kServer;
        lobby.AddGame(game);
    }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVGameInstance* game = nullptr;
    CaptureLobby lobby;
};

TEST_F(RoomLobby, GameMessagesReachTheMatchTheirGameIdNames)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint8_t ready;
    } cases[] = {
        {"ready for this game", Words({KLVGameMsg::kReady, kGame}), 1},
        {"ready for another game", Words({KLVGameMsg::kReady, kGame + 1}), 0},
        {"no game id", Words({KLVGameMsg::kReady}), 0},
        {"three bytes", {0xD8, 0xA3, 0x01}, 0},
        {"not a match code", Words({0xD8A30137, kGame}), 0},
    };
    for (const Case& c : cases) {
        game->peerReady = 0;
        lobby.Deliver(kBlueProgram, c.bytes);
        EXPECT_EQ(game->peerReady, c.ready) << c.what;
    }
}

TEST_F(RoomLobby, ASubscriberIsTheConnectionItCameInOnAndGetsTheCatchUp)
{
    lobby.Deliver(kSpectator, Words({KLVGameMsg::kSubscribe, 77, kGame}));
    ASSERT_EQ(game->recipients.size(), 1u);
    EXPECT_EQ(game->recipients.front().clientIndex, kSpectator);
    EXPECT_EQ(game->recipients.front().spectator, 1);
    EXPECT_EQ(lobby.CountSent(KLVGameMsg::kCatchUp, kSpectator), 1u);

    // A subscription to a game this program does not have changes nothing.
    lobby.Deliver(kStranger, Words({KLVGameMsg::kSubscribe, 78, kGame + 1}));
    EXPECT_EQ(game->recipients.size(), 1u);

    // A player of the match stays a recipient whatever it asks; a spectator
    // leaves when it unsubscribes.
    game->AddSubscriber(kBlueProgram, 0);
    lobby.Deliver(kBlueProgram, Words({KLVGameMsg::kUnsubscribe, kBlueId, kGame}));
    lobby.Deliver(kSpectator, Words({KLVGameMsg::kUnsubscribe, 77, kGame}));
    ASSERT_EQ(game->recipients.size(), 1u);
    EXPECT_EQ(game->recipients.front().clientIndex, kBlueProgram);
}

TEST_F(RoomLobby, TheMatchStartsOnceBothPlayersReportedFromTheirOwnConnections)
{
    const auto report = Words({KLVLobbyMsg::kGameInit, kRedId, kBlueId, kGame});
    lobby.Deliver(kStranger, report);      // not a player's connection
    lobby.Deliver(kBlueProgram, report);   // the host
    lobby.Deliver(kBlueProgram, report);   // the host again
    EXPECT_EQ(game->state, ZQLobbyGame::kStarting);
    EXPECT_EQ(lobby.CountSent(KLVLobbyMsg::kStartGame, kBlueProgram), 0u);

    // The wrong pair of players is not this game's report.
    lobby.Deliver(kRedProgram, Words({KLVLobbyMsg::kGameInit, kBlueId, kRedId, kGame}));
    EXPECT_EQ(game->state, ZQLobbyGame::kStarting);

    lobby.Deliver(kRedProgram, report);
    EXPECT_EQ(game->state, ZQLobbyGame::kPlaying);
    EXPECT_EQ(game->isReferee, 1);
    EXPECT_EQ(game->isNetworked, 1);
    EXPECT_EQ(game->mirrored, 0);
    EXPECT_EQ(lobby.CountSent(KLVLobbyMsg::kStartGame, kBlueProgram), 1u);
    EXPECT_EQ(lobby.CountSent(KLVLobbyMsg::kStartGame, kRedProgram), 1u);
    ASSERT_EQ(game->recipients.size(), 2u);

    // A client ignores game reports.
    game->state = ZQLobbyGame::kStarting;
    lobby.mode = KLVLobbyCallback::kClient;
    lobby.Deliver(kBlueProgram, report);
    lobby.Deliver(kRedProgram, report);
    EXPECT_EQ(game->state, ZQLobbyGame::kStarting);
}

TEST_F(RoomLobby, AStartMessageCountsOnlyFromTheRoomAndOnlyForAStartingMatch)
{
    std::vector<uint8_t> start(64, 0);
    ZQBitWriter w(start.data(), 64);
    w.WriteBits(KLVLobbyMsg::kStartGame, 32);
    w.WriteBits(kGame, 32);
    game->state = ZQLobbyGame::kPlaying;
    game->boardsetId = int32_t(game->board->id);
    game->WriteGameInfo(w);
    start.resize(size_t(w.GetBytesUsed()));

    lobby.mode = KLVLobbyCallback::kClient;
    lobby.serverLink = 2;
    game->state = ZQLobbyGame::kStarting;
    // This program set the match up and waits for the room's start.
    lobby.currentGame = game;
    lobby.gameState.SetState(KLVLobbyCallback::kGameInitialising, 0.0f, nullptr, nullptr);
    lobby.Deliver(kStranger, start);
    EXPECT_EQ(game->state, ZQLobbyGame::kStarting);
    lobby.Deliver(2, start);
    EXPECT_EQ(game->state, ZQLobbyGame::kPlaying);

    EXPECT_EQ(lobby.gameState.GetState(), KLVLobbyCallback::kGamePlaying);

    game->state = ZQLobbyGame::kEnded;
    lobby.gameState.SetState(KLVLobbyCallback::kGameInitialising, 0.0f, nullptr, nullptr);
    lobby.currentGame = nullptr;
    lobby.Deliver(2, start);
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded);
}

TEST_F(RoomLobby, TheConnectionResultNamesWhoConfirmed)
{
    struct Case {
        uint8_t host, opponent;
        int32_t result;
    } cases[] = {{1, 1, 1}, {1, 0, 3}, {0, 1, 2}, {0, 0, 4}};
    for (const Case& c : cases) {
        game->state = ZQLobbyGame::kConfirming;
        lobby.ReportConnectionResult(kGame, c.host, c.opponent);
        EXPECT_EQ(game->result, c.result);
        EXPECT_EQ(game->state, ZQLobbyGame::kEnded);
    }
    game->state = ZQLobbyGame::kPlaying;
    game->result = 0;
    lobby.ReportConnectionResult(kGame, 1, 1);
    EXPECT_EQ(game->state, ZQLobbyGame::kPlaying);
    EXPECT_EQ(game->result, 0);
}

// Two programs on one in-process network with 40 ms each way.
TEST(LobbyPing, APongGivesHalfTheRoundTripAndAnOlderPongIsIgnored)
{
    ManualClock clock;
    ImpairedNetwork network(7, {40, 0, 0.0, 0.0});
    ZQ2::PacketProcessor processors[2];
    for (ZQ2::PacketProcessor& p : processors) {
        ASSERT_TRUE(StartOnLoopback(p, 4));
        p.SetLink(network.Attach(LoopbackAddress(p.GetBoundPort())));
    }
    processors[1].acceptsConnections = true;
    KLVLobbyCallback lobbies[2] = {KLVLobbyCallback(&processors[0]), KLVLobbyCallback(&processors[1])};
    ZQLobbyPlayer other;
    other.id = 42;
    other.address = LoopbackAddress(processors[1].GetBoundPort()).sin_addr.s_addr;
    other.port = LoopbackAddress(processors[1].GetBoundPort()).sin_port;
    lobbies[0].AddPlayer(&other);
    other.clientIndex = processors[0].Connect(LoopbackAddress(processors[1].GetBoundPort()));
    auto pump = [&](uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            clock.Advance(10);
            lobbies[0].Pump();
            lobbies[1].Pump();
        }
    };
    pump(3000);
    ASSERT_TRUE(processors[0].IsConnected(other.clientIndex));

    for (bool outOfBand : {false, true}) {
        other.ping = -1;
        lobbies[0].SendPing(&other, outOfBand);
        pump(200);
        EXPECT_NEAR(other.ping, 40, 10) << (outOfBand ? "out of band" : "in band");
    }

    // The answer to an earlier ping arrives after a newer one was sent.
    other.ping = -1;
    const std::vector<uint8_t> stale = {0xD8, 0xA2, 0x00, 0x16, 0, 0, 0, 42, uint8_t(other.pingId - 1)};
    lobbies[0].OnMessage(other.clientIndex, stale.data(), int32_t(stale.size()));
    EXPECT_EQ(other.ping, -1);
}

}  // namespace
