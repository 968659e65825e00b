// A networked match between three programs' worth of objects in one
// process: the game room that referees it, the host and the joining
// opponent, each with its own connection manager on 127.0.0.1, talking
// through an impaired network (100 ms each way, 10% loss, 5% duplicates).
// A computer player drives each side; a spectator joins mid-level and
// catches up. The level is played to its end and every copy must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVGameRegistry.h"
#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQRandom.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/TestFrames.h"

namespace {

constexpr int32_t kGameId = 7;
constexpr uint32_t kRoomId = 100, kHostId = 101, kOpponentId = 102, kSpectatorId = 103;
constexpr float kFrameMs = 16.0f;
// Long enough for several brick updates (every 100 ms, 100 ms on the way)
// to reach the spectator even when some are lost.
constexpr float kQuietMs = 700.0f;

// One program: its connection manager, its lobby and its copy of the match,
// with its own records of the two players (the host plays blue, the
// opponent red).
struct Program {
    Program(const char* programName, uint32_t playerId) : name(programName), lobby(&packets)
    {
        lobby.localPlayerId = playerId;
        host.id = kHostId;
        opponent.id = kOpponentId;
        host.colour = 1;
        opponent.colour = 0;
    }

    sockaddr_in Address() const { return LoopbackAddress(packets.GetBoundPort()); }

    std::string name;
    ZQ2::PacketProcessor packets;
    KLVLobbyCallback lobby;
    KLVPlayer host, opponent;
    KLVGameInstance game;
    // The in-game scene's part, played by the test: the results show for
    // three seconds, then the player leaves them.
    bool showingResults = false;
    float resultsShownMs = 0.0f;
    // A player's program: its own player's tallies as they stood on the
    // frame it reported its level end to the room.
    bool reportedLevelEnd = false;
    ColourTally reportedTally[2];
};

void GiveAddress(ZQLobbyPlayer& record, const Program& program)
{
    const sockaddr_in at = program.Address();
    record.address = at.sin_addr.s_addr;
    record.port = at.sin_port;
}

std::vector<uint32_t> BrickStates(const KLVGameInstance& game)
{
    std::vector<uint32_t> states;
    if (game.layer)
        for (const KLVEntityBoardObject* object : game.layer->PlacedObjects())
            states.push_back(object ? object->GetNetState() & 7 : 99);
    return states;
}

class NetworkMatch : public testing::Test {
protected:
    NetworkMatch() : world(BoardWorld::WithContentPack{KV_DATA_DIR}), network(20261215, {100, 0, 0.10, 0.05}) {}

    void SetUp() override
    {
        SeedRandom(1215);
        std::string path;
        ASSERT_NO_FATAL_FAILURE(LoadClassicsContent(world, path));
        world.registry.ClearBoardsets();

        for (Program* p : all) {
            ASSERT_TRUE(StartOnLoopback(p->packets, 8));
            p->packets.SetLink(network.Attach(p->Address()));
        }
        for (Program* p : all) {
            GiveAddress(p->host, host);
            GiveAddress(p->opponent, opponent);
            p->lobby.AddPlayer(&p->host);
            p->lobby.AddPlayer(&p->opponent);
            ASSERT_NO_FATAL_FAILURE(LoadMatch(*p, path));
        }
        room.lobby.mode = KLVLobbyCallback::kServer;
        room.packets.acceptsConnections = true;

        // Each player's program is in the room first (the room link).
        for (Program* p : {&host, &opponent})
            p->lobby.serverLink = p->packets.Connect(room.Address());
        ASSERT_TRUE(RunUntil(5000, [&] {
            return host.packets.IsConnected(host.lobby.serverLink) && opponent.packets.IsConnected(opponent.lobby.serverLink);
        }));
        ASSERT_NE(room.host.clientIndex, ZQLobbyPlayer::kNoClient);
        ASSERT_NE(room.opponent.clientIndex, ZQLobbyPlayer::kNoClient);

        // The host waits for the opponent, which connects to it.
        PlayHere(host, host.host, host.opponent, /*mirrored=*/0);
        PlayHere(opponent, opponent.opponent, opponent.host, /*mirrored=*/1);
        WatchBoth(room);
    }

    void TearDown() override
    {
        for (Program* p : all)
            p->game.Cleanup();
    }

    void LoadMatch(Program& p, const std::string& path)
    {
        KLVGameInstance& game = p.game;
        game.soundOn = 0;
        game.clock = [this] { return clock.Now(); };
        game.backScreen = &world.screen;
        game.loaderFiles = [this] { return world.ThreadFiles(); };
        ASSERT_TRUE(game.LoadBoardset(path));
        ASSERT_TRUE(game.StartBoardsetLoading());
        ASSERT_TRUE(FinishBoardsetLoading(game));
        for (KLVPlayer* player : {&p.host, &p.opponent}) {
            player->paddle = ZQEntityAs<KLVEntityPaddleBase>(
                world.manager.CreateInstance("KLVSpritePaddle", "defaultpaddle", KLVKindPaddle));
            ASSERT_NE(player->paddle, nullptr);
            player->paddle->SetColour(uint32_t(player->colour));
        }
        game.gameId = kGameId;
        game.lobby = &p.lobby;
        game.isNetworked = 1;
        game.hostPlayer = &p.host;
        game.opponentPlayer = &p.opponent;
        game.hostPlayerId = int32_t(kHostId);
        game.opponentPlayerId = int32_t(kOpponentId);
        p.lobby.AddGame(&game);
    }

    // A player's program: its own player is local (a computer player) and
    // at the bottom of its screen; the peer is driven by messages.
    void PlayHere(Program& p, KLVPlayer& local, KLVPlayer& peer, uint8_t mirrored)
    {
        p.game.mirrored = mirrored;
        auto computer = std::make_unique<KLVAIPlayerControl>(&local);
        // The scan of a frame stops at a few wall-clock milliseconds; on a
        // loaded machine that cut it short at random and the match played
        // out differently from run to run. On the test's clock no time
        // passes within a frame, so every run plays the same match.
        computer->clock = [this] { return clock.Now(); };
        local.SetControl(std::move(computer));
        local.SetNetworkRole(1);
        peer.SetControl(std::make_unique<KLVNetPlayerControl>(&peer));
        p.game.SetPlayer(0, &peer);
        p.game.SetPlayer(1, &local);
        p.game.StartLevel(0);
        p.game.state = ZQLobbyGame::kStarting;
        // The player's program has set the match up and waits for the
        // room's start.
        p.lobby.currentGame = &p.game;
        p.lobby.gameState.SetState(KLVLobbyCallback::kGameInitialising, 0.0f, nullptr, nullptr);
    }

    // The room's copy and the spectator's: both players come by message.
    void WatchBoth(Program& p)
    {
        for (KLVPlayer* player : {&p.host, &p.opponent})
            player->SetControl(std::make_unique<KLVNetPlayerControl>(player));
        p.game.SetPlayer(0, &p.opponent);
        p.game.SetPlayer(1, &p.host);
        p.game.StartLevel(0);
        p.game.state = ZQLobbyGame::kStarting;
        // The player's program has set the match up and waits for the
        // room's start.
        p.lobby.currentGame = &p.game;
        p.lobby.gameState.SetState(KLVLobbyCallback::kGameInitialising, 0.0f, nullptr, nullptr);
    }

    // One frame of every program that has joined: the network, the match and
    // the results screen.
    void Frame()
    {
        clock.Advance(uint32_t(kFrameMs));
        now += kFrameMs;
        for (Program* p : running) {
            p->lobby.Pump();
            p->game.Update(kFrameMs);
            if (p == &room)
                continue;
            if (p != &spectator && p->game.levelEndSent && !p->reportedLevelEnd) {
                p->reportedLevelEnd = true;
                for (uint32_t c = 0; c < 2; ++c)
                    p->reportedTally[c] = p == &host ? p->game.hostTally[c] : p->game.opponentTally[c];
            }
            if (p->game.levelOver && !p->showingResults) {
                p->game.EnterResults();
                p->showingResults = true;
                p->resultsShownMs = 0.0f;
            } else if (p->showingResults) {
                p->resultsShownMs += kFrameMs;
                if (p->resultsShownMs >= 3000.0f && p != &spectator) {
                    p->game.LeaveResults();
                    p->showingResults = false;
                }
                if (p == &spectator && p->game.state == ZQLobbyGame::kPlaying)
                    p->showingResults = false;
            }
        }
    }

    template <class Condition>
    bool RunUntil(float limitMs, Condition done)
    {
        for (float t = 0; t < limitMs; t += kFrameMs) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }

    // The spectator arrives: connects to both players' programs and to the
    // room, and subscribes to the match on each.
    void SpectatorJoins()
    {
        Program& s = spectator;
        s.game.spectating = 1;
        s.game.mirrored = 0;
        WatchBoth(s);
        s.game.state = ZQLobbyGame::kPlaying;
        s.host.clientIndex = s.packets.Connect(host.Address());
        s.opponent.clientIndex = s.packets.Connect(opponent.Address());
        s.lobby.serverLink = s.packets.Connect(room.Address());
        running.push_back(&s);
        ASSERT_TRUE(RunUntil(5000, [&] {
            return s.packets.IsConnected(s.host.clientIndex) && s.packets.IsConnected(s.opponent.clientIndex) &&
                   s.packets.IsConnected(s.lobby.serverLink);
        }));
        for (int32_t to : {s.host.clientIndex, s.opponent.clientIndex, s.lobby.serverLink})
            ASSERT_TRUE(s.lobby.Subscribe(to, kSpectatorId, kGameId));
        // The lobby measures the players' pings when a spectator picks a
        // game; until they are known a remote ball is extrapolated by 5 s.
        s.lobby.SendPing(&s.host, false);
        s.lobby.SendPing(&s.opponent, false);
    }

    void SaveFrame(Program& p, const std::string& name)
    {
        const ZQRect all{0, 640, 0, 480};
        world.screen.AddDirtyRect(&all, true);
        p.game.Draw(&world.screen);
        p.game.DrawEffects(&world.screen);
        SaveTestFrame("NetworkMatch", name, world.screen);
    }

    BoardWorld world;
    ManualClock clock;
    ImpairedNetwork network;
    Program room{"room", kRoomId}, host{"host", kHostId}, opponent{"opponent", kOpponentId},
        spectator{"spectator", kSpectatorId};
    Program* all[4] = {&room, &host, &opponent, &spectator};
    std::vector<Program*> running{&room, &host, &opponent};
    float now = 0.0f;
};

TEST_F(NetworkMatch, ALevelPlayedOverAnImpairedNetworkEndsWithEveryCopyInAgreement)
{
    // The players' programs connect, get ready, report to the room and are
    // started by it.
    ASSERT_TRUE(RunUntil(20000, [&] {
        return host.game.state == ZQLobbyGame::kPlaying && opponent.game.state == ZQLobbyGame::kPlaying;
    })) << "connect steps: host " << host.game.connectStep << ", opponent " << opponent.game.connectStep;
    EXPECT_EQ(room.game.isReferee, 1);
    EXPECT_EQ(room.game.state, ZQLobbyGame::kPlaying);
    EXPECT_EQ(host.game.connectStep, 7);
    EXPECT_EQ(opponent.game.connectStep, 7);
    EXPECT_NE(host.opponent.clientIndex, ZQLobbyPlayer::kNoClient) << "the host learnt the opponent's connection";

    // Ten seconds of play, then the spectator arrives and catches up.
    RunUntil(10000, [] { return false; });
    ASSERT_NO_FATAL_FAILURE(SpectatorJoins());
    ASSERT_TRUE(RunUntil(3000, [&] { return spectator.game.layer && spectator.game.layer->CountBalls(-1) > 0; }))
        << "the catch-up brought the balls in play";
    // A moment later the brick updates have come in as well: the three
    // views show one match (the opponent's turned upside down).
    RunUntil(1500, [] { return false; });
    SaveFrame(host, "host");
    SaveFrame(opponent, "opponent_mirrored");
    SaveFrame(spectator, "spectator");

    // Play on to the level's end. Whenever the two players' bricks have
    // agreed and not changed for a while, the spectator shows the same.
    std::vector<uint32_t> last = BrickStates(host.game);
    float quietMs = 0.0f, longestQuiet = 0.0f;
    int quietChecks = 0;
    const bool ended = RunUntil(240000, [&] {
        const auto hostBricks = BrickStates(host.game), opponentBricks = BrickStates(opponent.game);
        if (hostBricks == last && opponentBricks == last) {
            quietMs += kFrameMs;
        } else {
            quietMs = 0.0f;
            last = hostBricks;
        }
        longestQuiet = std::max(longestQuiet, quietMs);
        if (quietMs >= kQuietMs && host.game.state == ZQLobbyGame::kPlaying) {
            EXPECT_EQ(BrickStates(spectator.game), hostBricks) << "after " << now << " ms";
            ++quietChecks;
            quietMs = -1e9f;  // once per quiet spell
        }
        return room.game.state == ZQLobbyGame::kLevelChange;
    });
    ASSERT_TRUE(ended) << "bricks left: host " << host.game.bricksLeft << ", opponent " << opponent.game.bricksLeft;
    EXPECT_GT(quietChecks, 0) << "longest quiet spell " << longestQuiet << " ms";

    // The referee's results came from both players' own tallies.
    const ColourTally* results = room.game.levelResults;
    ASSERT_TRUE(RunUntil(5000, [&] {
        return host.game.state == ZQLobbyGame::kLevelChange && opponent.game.state == ZQLobbyGame::kLevelChange &&
               spectator.game.state == ZQLobbyGame::kLevelChange;
    }));
    ASSERT_TRUE(host.reportedLevelEnd && opponent.reportedLevelEnd);
    for (uint32_t c = 0; c < 2; ++c) {
        // The referee holds what each player reported at its level end. A
        // player plays on until the results come: a goal may still fall, and
        // a power-up caught in that time adds to its own brick points, so
        // its tallies now may be ahead of the report (the results are the
        // referee's for every copy, checked below).
        for (const auto& [seen, program] :
             {std::pair{room.game.hostTally, &host}, {room.game.opponentTally, &opponent}}) {
            const ColourTally& sent = program->reportedTally[c];
            EXPECT_EQ(seen[c].brickPoints, sent.brickPoints) << program->name << " colour " << c;
            EXPECT_EQ(seen[c].goalPoints, sent.goalPoints) << program->name << " colour " << c;
            EXPECT_EQ(seen[c].ballsLost, sent.ballsLost) << program->name << " colour " << c;
            EXPECT_EQ(seen[c].ballsStopped, sent.ballsStopped) << program->name << " colour " << c;
        }
        for (Program* p : {&host, &opponent, &spectator}) {
            const ColourTally& seen = p->game.levelResults[c];
            EXPECT_EQ(seen.score, results[c].score) << p->name << " colour " << c;
            EXPECT_EQ(seen.award, results[c].award) << p->name << " colour " << c;
            EXPECT_EQ(seen.brickPoints, results[c].brickPoints) << p->name << " colour " << c;
            EXPECT_EQ(seen.goalPoints, results[c].goalPoints) << p->name << " colour " << c;
            EXPECT_EQ(seen.blockingBonus, results[c].blockingBonus) << p->name << " colour " << c;
            EXPECT_EQ(seen.lastBrickBonus, results[c].lastBrickBonus) << p->name << " colour " << c;
        }
    }
    EXPECT_GT(results[0].score + results[1].score, 0u);

    // Both players leave the results; the room changes the level for all.
    ASSERT_TRUE(RunUntil(20000, [&] {
        for (Program* p : running)
            if (p->game.state != ZQLobbyGame::kPlaying || p->game.levelIndex != 1)
                return false;
        return true;
    })) << "room " << room.game.state << "/" << room.game.levelIndex << ", spectator " << spectator.game.state << "/"
        << spectator.game.levelIndex;
    RunUntil(3000, [] { return false; });
    SaveFrame(spectator, "spectator_next_level");
    std::printf("network match: %.0f simulated ms, %d brick checks, %llu datagrams, %llu dropped, %llu duplicated\n",
                now, quietChecks,
                (unsigned long long)network.sent, (unsigned long long)network.dropped,
                (unsigned long long)network.duplicated);
    EXPECT_GT(network.dropped, 0u);
    EXPECT_GT(network.duplicated, 0u);
}

}  // namespace
