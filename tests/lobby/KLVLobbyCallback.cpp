#include "lobby/service/KLVLobbyCallback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSingleton.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "net/ZQ2NetworkClock.h"
#include "support/BoardWorld.h"
#include "support/ImpairedRoom.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"
#include "support/SeatedRoom.h"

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
    ProgramPair pair(7, {40, 0, 0.0, 0.0});
    ASSERT_TRUE(pair.started);
    auto& processors = pair.processors;
    auto& lobbies = pair.lobbies;
    ZQLobbyPlayer other;
    other.id = 42;
    other.address = LoopbackAddress(processors[1].GetBoundPort()).sin_addr.s_addr;
    other.port = LoopbackAddress(processors[1].GetBoundPort()).sin_port;
    lobbies[0].AddPlayer(&other);
    other.clientIndex = processors[0].Connect(LoopbackAddress(processors[1].GetBoundPort()));
    pair.Pump(3000);
    ASSERT_TRUE(processors[0].IsConnected(other.clientIndex));

    for (bool outOfBand : {false, true}) {
        other.ping = -1;
        lobbies[0].SendPing(&other, outOfBand);
        pair.Pump(200);
        EXPECT_NEAR(other.ping, 40, 10) << (outOfBand ? "out of band" : "in band");
    }

    // The answer to an earlier ping arrives after a newer one was sent.
    other.ping = -1;
    const std::vector<uint8_t> stale = {0xD8, 0xA2, 0x00, 0x16, 0, 0, 0, 42, uint8_t(other.pingId - 1)};
    lobbies[0].OnMessage(other.clientIndex, stale.data(), int32_t(stale.size()));
    EXPECT_EQ(other.ping, -1);
}

// Two programs' connection opening, each with its own records of a match's
// two players: what each side tells its player, and which record the
// accepting side gives the connection.
TEST(PeerLinks, AnOpenedConnectionSaysWhoseItIs)
{
    struct Case {
        const char* what;
        bool inMatch;         // both programs set the match up
        uint16_t portSkew;    // the records name a port this far off the program's
        const char* joining;  // the line of the program that connects
        const char* hosting;  // the line of the program that accepts
    } cases[] = {
        {"the match's two programs", true, 0, "Connected to game host ...", "Connected to game opponent ..."},
        {"programs of no match", false, 0, "Connection opened", "Connection opened"},
        {"a match's program from elsewhere than its player", true, 1, "Connection opened", "Connection opened"},
    };
    constexpr uint32_t kHostId = 31, kOpponentId = 32;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0 joins (the opponent's program), 1 hosts.
        ProgramPair pair(11, {5, 0, 0.0, 0.0});
        ASSERT_TRUE(pair.started);
        auto& processors = pair.processors;
        auto& lobbies = pair.lobbies;
        KLVPlayer hosts[2], opponents[2];
        ZQLobbyGame games[2];
        for (int side = 0; side < 2; ++side) {
            const sockaddr_in opponentAt = LoopbackAddress(uint16_t(processors[0].GetBoundPort() + c.portSkew));
            const sockaddr_in hostAt = LoopbackAddress(uint16_t(processors[1].GetBoundPort() + c.portSkew));
            for (auto [record, id, at] : {std::tuple{&hosts[side], kHostId, hostAt},
                                          std::tuple{&opponents[side], kOpponentId, opponentAt}}) {
                record->id = id;
                record->address = at.sin_addr.s_addr;
                record->port = at.sin_port;
                lobbies[side].AddPlayer(record);
            }
            lobbies[side].localPlayerId = side == 0 ? kOpponentId : kHostId;
            games[side].gameId = 3;
            games[side].hostPlayer = &hosts[side];
            games[side].opponentPlayer = &opponents[side];
            if (c.inMatch)
                lobbies[side].currentGame = &games[side];
        }
        const int32_t link = processors[0].Connect(LoopbackAddress(processors[1].GetBoundPort()));
        pair.Pump(3000, [&] { return processors[0].IsConnected(link); });
        ASSERT_TRUE(processors[0].IsConnected(link));
        for (int side = 0; side < 2; ++side)
            ASSERT_FALSE(lobbies[side].statusLines.empty()) << side;
        EXPECT_EQ(lobbies[0].statusLines.back(), c.joining);
        EXPECT_EQ(lobbies[1].statusLines.back(), c.hosting);
        // The accepting side knows its opponent's connection; a record never
        // gets a connection from an address that is not its player's.
        const int32_t accepted = opponents[1].clientIndex;
        EXPECT_EQ(accepted != ZQLobbyPlayer::kNoClient, c.portSkew == 0);
        if (accepted != ZQLobbyPlayer::kNoClient) {
            EXPECT_TRUE(processors[1].IsConnected(accepted));
        }
        EXPECT_EQ(hosts[1].clientIndex, ZQLobbyPlayer::kNoClient) << "the host's own record";
    }
}

// The in-game scene of a networked match, as far as the lobby service asks.
class MatchScene : public RecordingOnlineScene {
public:
    explicit MatchScene(ZQLobbyGame* game) : RecordingOnlineScene(kGameScene), game(game) {}
    ZQLobbyGame* OnlineGame() const override { return game; }
    ZQLobbyGame* game;
};

// A member's networked match against another member, on the in-game scene:
// Ada plays here, Bea's program is on its own connection, a spectator on
// another.
struct MemberMatch : RoomWorld {
    static constexpr int32_t kBeaLink = 5, kSpectatorLink = 6;

    MemberMatch()
    {
        lobby.mode = ZQLobbyCallback::kClient;
        room.serverMode = false;
        ada = Seat("ADA", ZQLobbyCallback::kOwnClient);
        bea = Seat("BEA", kBeaLink);
        lobby.connected.insert(kSpectatorLink);
        match = Host(bea);
        match->opponentPlayerId = int32_t(ada->id);
        match->opponentPlayer = ada;
        match->state = ZQLobbyGame::kPlaying;
        match->isNetworked = 1;
        match->SetPlayer(0, bea);
        match->SetPlayer(1, ada);
        match->AddSubscriber(kBeaLink, 0);
        match->AddSubscriber(kSpectatorLink, 1);
        lobby.currentGame = match;
        lobby.gameState.SetState(ZQLobbyCallback::kGamePlaying, 0.0f, nullptr, nullptr);
        lobby.onlineScene = &scene;
    }
    ~MemberMatch() { lobby.onlineScene = nullptr; }

    // The end reasons this program sent the room.
    std::vector<uint32_t> EndsSent() const
    {
        std::vector<uint32_t> reasons;
        for (const auto& s : lobby.Of(LobbyMsg::EndGame)) {
            ZQBitReader r(s.bytes.data(), int32_t(s.bytes.size()));
            uint32_t code = 0, player = 0, game = 0, reason = 99;
            r.ReadBits(&code, 32);
            r.ReadBits(&player, 32);
            r.ReadBits(&game, 32);
            r.ReadBits(&reason, 32);
            EXPECT_EQ(s.client, lobby.serverLink);
            EXPECT_EQ(player, ada->id);
            EXPECT_EQ(int32_t(game), match->gameId);
            reasons.push_back(reason);
        }
        return reasons;
    }

    KLVPlayer *ada = nullptr, *bea = nullptr;
    KLVGameInstance* match = nullptr;
    MatchScene scene{nullptr};
};

TEST(LostLinks, ANetworkedMatchEndsWithALostConnectionWhenALinkItNeedsDrops)
{
    struct Case {
        const char* what;
        int32_t dropped;  // -1: the room's link
        int32_t stateBefore;
        std::vector<uint32_t> ends;  // sent to the room
        bool endedHere;              // without the room, here and at once
    } cases[] = {
        {"the other player's link", MemberMatch::kBeaLink, ZQLobbyGame::kPlaying, {2}, false},
        {"the other player's link of a given-up match", MemberMatch::kBeaLink, ZQLobbyGame::kGivenUp, {}, false},
        {"a spectator's link", MemberMatch::kSpectatorLink, ZQLobbyGame::kPlaying, {}, false},
        {"the room's link", -1, ZQLobbyGame::kPlaying, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemberMatch world;
        world.scene.game = world.match;
        world.match->state = c.stateBefore;
        const int32_t gameId = world.match->gameId;
        world.lobby.OnDisconnected(c.dropped < 0 ? world.lobby.serverLink : c.dropped, ZQ2::ReasonRequestTimedOut);
        EXPECT_EQ(world.EndsSent(), c.ends);
        // Whatever dropped, the match is still the room's: it is never
        // ended as abandoned, nor deleted under the scene.
        ASSERT_EQ(world.room.FindGame(gameId), world.match);
        if (c.endedHere) {
            EXPECT_EQ(world.match->state, ZQLobbyGame::kEnded);
            EXPECT_EQ(world.lobby.currentGame, nullptr);
            ASSERT_EQ(world.scene.boxes.size(), 1u);
            EXPECT_EQ(world.scene.boxes[0].text, "Lost Connection to Opponent and/or Server. Cancelling Game.");
            EXPECT_EQ(world.scene.boxes[0].dialogId, 15);
        } else {
            EXPECT_EQ(world.match->state, c.stateBefore);
            EXPECT_EQ(world.lobby.currentGame, world.match);
            EXPECT_TRUE(world.scene.boxes.empty());
        }
        // The room has until its time-out to answer the end it was sent.
        EXPECT_EQ(world.lobby.gameState.GetState(),
                  c.ends.empty() ? ZQLobbyCallback::kGamePlaying : ZQLobbyCallback::kGameEnding);
    }
}

// The room's own player hosts a match whose member's link drops: the notice
// comes once, the end it was waiting for never times out into another, and
// the room's record (the match itself here) waits out the confirmations and
// counts the member's silence as a quit.
TEST(LostLinks, TheRoomsOwnMatchLostByItsMemberIsToldOnceAndRecorded)
{
    constexpr int32_t kBeaLink = 5;
    RoomWorld world;
    KLVPlayer* ada = world.Seat("ADA", ZQLobbyCallback::kOwnClient);
    KLVPlayer* bea = world.Seat("BEA", kBeaLink);
    KLVGameInstance* match = world.Host(ada);
    match->opponentPlayerId = int32_t(bea->id);
    match->opponentPlayer = bea;
    match->state = ZQLobbyGame::kPlaying;
    match->isNetworked = match->isReferee = 1;
    match->SetPlayer(0, bea);
    match->SetPlayer(1, ada);
    for (KLVPlayer* player : {ada, bea})
        player->status |= ZQLobbyPlayer::kInGame;
    world.lobby.currentGame = match;
    world.lobby.gameState.SetState(ZQLobbyCallback::kGamePlaying, 0.0f, nullptr, nullptr);
    MatchScene scene(match);
    world.lobby.onlineScene = &scene;

    world.lobby.OnDisconnected(kBeaLink, ZQ2::ReasonRequestTimedOut);
    ASSERT_EQ(scene.boxes.size(), 1u);
    EXPECT_EQ(scene.boxes[0].text, "Lost Connection to Opponent and/or Server. Cancelling Game.");
    EXPECT_EQ(world.lobby.currentGame, nullptr);
    EXPECT_EQ(match->state, ZQLobbyGame::kConfirming);
    for (int frame = 0; frame < 2000 && match->state == ZQLobbyGame::kConfirming; ++frame)
        world.lobby.Update(16.0f);
    EXPECT_EQ(match->state, ZQLobbyGame::kEnded);
    EXPECT_EQ(match->result, 3) << "the host confirmed, the opponent did not";
    EXPECT_EQ(bea->quits, 1);
    EXPECT_EQ(ada->quits, 0);
    // Past the time-out of the end's wait: still the one box.
    for (int frame = 0; frame < 1500; ++frame)
        world.lobby.Update(16.0f);
    EXPECT_EQ(scene.boxes.size(), 1u);
    world.lobby.onlineScene = nullptr;
}

size_t CountOf(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// The room's frame skips a game in play that lacks a player, and says so in
// two lines that stay within the log's budget however long the game stays
// so (the log's clock stands still: no line comes back after the burst).
TEST(RoomFrame, AGameInPlayWithoutBothPlayersIsSkippedWithTwoLinesWithinTheLogsBudget)
{
    SetLogClock([]() -> uint64_t { return 5000; });
    RoomWorld world;
    ZQSingleton<KLVLobbyCallback> published(&world.lobby);
    world.room.logOn = 1;
    KLVPlayer* ada = world.Seat("ADA", kRedProgram);
    KLVGameInstance* match = world.Host(ada);
    match->state = ZQLobbyGame::kPlaying;
    for (int frame = 0; frame < 3 * int(kLogBurstLines); ++frame)
        world.lobby.Update(16.0f);
    const std::string log = FileTestFolder::ReadPath(world.room.LogPath());
    const size_t named = CountOf(log, "Error Thinking about Game. Undefined Players. (Game ID: " +
                                          std::to_string(match->gameId) + ", State: 2)");
    const size_t players = CountOf(log, "Error Thinking about Game. Undefined Players. (Player 0: " +
                                            std::to_string(ada->id) + ", Player 1: -1)");
    EXPECT_GE(named, 1u) << log;
    EXPECT_LE(named, size_t(kLogBurstLines));
    EXPECT_EQ(players, named);
    EXPECT_EQ(match->state, ZQLobbyGame::kPlaying);
    SetLogClock(nullptr);
}

// A room file as a client opens it: missing, damaged, or as the last
// closing saved it; the box shows only on an online scene.
TEST(RoomFileOpening, ADamagedRoomFileIsToldOnTheOnlineScene)
{
    FileTestFolder folder;
    const ZQGuid roomId{0x5151, 3, 4, {9, 8, 7, 6, 5, 4, 3, 2}};
    const std::string file = "rooms/" + GuidToText(roomId) + ".kvl";
    KLVLobbyCallback lobby;
    lobby.keepsLastRoom = false;
    lobby.roomFolder = folder.Join("rooms");
    lobby.secretKeyPath = folder.Join("secret.key");
    lobby.installationKeyPath = folder.Join("installation.key");
    folder.MakeFolder("rooms");
    RecordingOnlineScene scene;
    struct Case {
        const char* what;
        const char* bytes;  // null: the file as the last closing left it
        bool withScene;
        size_t boxes;
    } cases[] = {
        {"no file", nullptr, true, 0},
        {"a damaged file", "not a room", true, 1},
        {"the file the closing saved", nullptr, true, 0},
        {"a damaged file without an online scene", "\x0F", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes)
            folder.Write(file, std::string(c.bytes));
        scene.boxes.clear();
        lobby.onlineScene = c.withScene ? &scene : nullptr;
        lobby.ChangeLobby(&roomId, "Harbour", "127.0.0.1", 0);
        ASSERT_NE(lobby.room, nullptr);
        ASSERT_EQ(scene.boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(scene.boxes[0].text, "The Game Room File has been corrupted.\r\nSome player data has been lost.");
            EXPECT_EQ(scene.boxes[0].dialogId, 0);
            EXPECT_EQ(scene.boxes[0].buttons, 1u);
            EXPECT_EQ(scene.boxes[0].timeoutMs, 0);
        }
        lobby.ChangeLobby(nullptr, "", "", 0);
    }
    lobby.onlineScene = nullptr;
}

}  // namespace
