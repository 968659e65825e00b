// A room host and two members, each its own connection manager on
// 127.0.0.1 over the impairment layer: a game is announced, listed and
// joined through the room, until both players' programs set the match up.
// The members are seated on their connections directly, as a login would.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedRoom.h"

namespace {

const ZQGuid kRoomId{0x5151, 7, 8, {9, 8, 7, 6, 5, 4, 3, 2}};

// Hana and Omar on a network that delays, loses and duplicates; each learns
// the other from the room.
class RoomNetwork : public ImpairedRoom {
protected:
    RoomNetwork() : ImpairedRoom(20261216, {100, 0, 0.10, 0.05}, kRoomId, {"Hana", "Omar"})
    {
        for (RoomProgram* p : All())
            p->lobby.onlineScene = &p->scene;
    }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SeatMembers(false)); }

    // Hana's new game, announced: hers until the room's id comes back, then
    // her room's. None when no id came.
    KLVGameInstance* Announce()
    {
        auto* game = new KLVGameInstance();
        game->lobby = &hana.lobby;
        game->hostPlayerId = 1;
        game->hostPlayer = static_cast<KLVPlayer*>(hana.lobby.localPlayer);
        hana.lobby.currentGame = game;
        hana.lobby.SendGameInfo(ZQLobbyCallback::kOwnClient, game);
        return RunUntil(5000, [&] { return game->gameId != ZQLobbyGame::kNoId; }) ? game : nullptr;
    }

    RoomProgram &hana = Member(0), &omar = Member(1);
};

TEST_F(RoomNetwork, AGameIsAnnouncedListedAndJoinedThroughTheRoom)
{
    // Hana announces her game; the room gives it its id.
    KLVGameInstance* game = Announce();
    ASSERT_NE(game, nullptr);
    ASSERT_FALSE(host.room.games.empty());
    const int32_t gameId = game->gameId;
    EXPECT_EQ(host.room.games.front()->gameId, gameId);
    EXPECT_EQ(hana.room.FindGame(gameId), game) << "the room's copy at Hana's is her own game";

    // Omar learns the room's players from its broadcast, then lists the games.
    ASSERT_TRUE(RunUntil(40000, [&] {
        const ZQLobbyPlayer* seen = omar.room.FindPlayer(1);
        const ZQLobbyPlayer* seenBack = hana.room.FindPlayer(2);
        return seen && seen->name == "Hana" && seenBack && seenBack->name == "Omar";
    }));
    omar.lobby.RequestGameList({});
    ASSERT_TRUE(RunUntil(5000, [&] { return omar.room.FindGame(gameId) != nullptr; }));

    omar.lobby.ownMaxSpectators = 2;
    omar.lobby.SendJoinRequest(2, 1, gameId);
    ASSERT_TRUE(RunUntil(5000, [&] { return hana.lobby.gameState.GetState() == ZQLobbyCallback::kGameAsked; }));
    ASSERT_FALSE(hana.scene.boxes.empty());
    EXPECT_EQ(hana.scene.boxes.back().text, "Omar would like to join your game.\r\nDo you accept?");

    hana.lobby.SendJoinResponse(ZQLobbyCallback::JoinAccepted);
    ASSERT_TRUE(RunUntil(5000, [&] { return omar.lobby.gameState.GetState() == ZQLobbyCallback::kGameInitialising; }));
    EXPECT_EQ(hana.lobby.gameState.GetState(), ZQLobbyCallback::kGameInitialising);
    ASSERT_NE(omar.lobby.currentGame, nullptr);
    EXPECT_EQ(omar.lobby.currentGame->gameId, gameId);
    EXPECT_EQ(game->opponentPlayerId, 2);
    EXPECT_EQ(game->state, ZQLobbyGame::kStarting);
    // The opponent offered its spectator limit; the room took the smaller.
    ASSERT_TRUE(RunUntil(3000, [&] {
        auto* roomGame = dynamic_cast<KLVGameInstance*>(host.room.FindGame(gameId));
        return roomGame && roomGame->maxSpectators == omar.lobby.ownMaxSpectators;
    }));
}

}  // namespace

namespace {

TEST_F(RoomNetwork, AMemberLearnsOfEveryPlayerOfALargeRoom)
{
    // 250 players: the room's list goes out as five lists of 50 at once.
    for (uint32_t id = 3; id <= 250; ++id)
        host.Record(id, "P" + std::to_string(id));
    host.room.nextPlayerId = 251;
    auto known = [&] {
        uint32_t count = 0;
        for (uint32_t id = 1; id <= 250; ++id)
            count += omar.room.FindPlayer(id) != nullptr;
        return count;
    };
    // Each broadcast can lose a list to the network's loss; the next brings it.
    EXPECT_TRUE(RunUntil(90000, [&] { return known() == 250; })) << known() << " of 250 known";
}

TEST_F(RoomNetwork, RoomNewsAndMailReachTheirReadersAndTheMailboxEmpties)
{
    host.room.FindPlayer(1)->permissions |= ZQLobbyPlayer::kAdministrator;
    hana.lobby.SendNewsPost(kRoomId, "All", 1, "Tonight", "Finals at nine.");
    omar.lobby.SendNewsPost(kRoomId, "Hana", 2, "Rematch?", "Same board.");
    ASSERT_TRUE(RunUntil(5000, [&] { return host.room.news.size() == 1 && host.room.FindPlayer(1)->mailbox.size() == 1; }));
    ASSERT_TRUE(RunUntil(2000, [&] {
        return hana.lobby.statusLines.size() && hana.lobby.statusLines.back() == "News Posted Successfully";
    }));

    omar.lobby.RequestRoomNews(kRoomId, 2, 0);
    hana.lobby.RequestRoomNews(kRoomId, 1, 0);
    ZQLobbyPlayer* hanaHere = hana.lobby.localPlayer;
    ASSERT_TRUE(RunUntil(5000, [&] {
        return omar.lobby.localPlayer->receivedNews.size() == 1 && hanaHere->receivedNews.size() == 2;
    }));
    EXPECT_EQ(omar.lobby.localPlayer->receivedNews.front()->subject, "Tonight");
    // The next request names what Hana holds: the room forgets her mail.
    hana.lobby.RequestRoomNews(kRoomId, 1, hanaHere->lastRoomNewsId);
    ASSERT_TRUE(RunUntil(5000, [&] { return host.room.FindPlayer(1)->mailbox.empty(); }));
    EXPECT_EQ(hanaHere->receivedNews.size(), 2u);
}

}  // namespace

namespace {

// Once its program reaches the host's, the opponent subscribes to the match
// as a spectator would, and the host counts it as its peer, no spectator.
TEST_F(RoomNetwork, TheOpponentSubscribesOnReachingTheHostAndIsNoSpectator)
{
    KLVGameInstance* game = Announce();
    ASSERT_NE(game, nullptr);
    // Each side's record of the other, where it listens.
    const sockaddr_in hanaAt = LoopbackAddress(hana.packets.GetBoundPort());
    const sockaddr_in omarAt = LoopbackAddress(omar.packets.GetBoundPort());
    KLVPlayer* omarAtHana = hana.Record(2, "Omar");
    omarAtHana->address = omarAt.sin_addr.s_addr;
    omarAtHana->port = omarAt.sin_port;
    game->opponentPlayerId = 2;
    game->opponentPlayer = omarAtHana;
    KLVPlayer* hanaAtOmar = omar.Record(1, "Hana");
    hanaAtOmar->address = hanaAt.sin_addr.s_addr;
    hanaAtOmar->port = hanaAt.sin_port;
    auto copy = std::make_unique<KLVGameInstance>();
    copy->lobby = &omar.lobby;
    copy->gameId = game->gameId;
    copy->hostPlayerId = 1;
    copy->hostPlayer = hanaAtOmar;
    copy->opponentPlayerId = 2;
    copy->opponentPlayer = static_cast<KLVPlayer*>(omar.lobby.localPlayer);
    omar.lobby.currentGame = copy.get();
    omar.room.AddGame(std::move(copy));

    hana.packets.acceptsConnections = true;
    omar.packets.Connect(hanaAt);
    ASSERT_TRUE(RunUntil(5000, [&] { return !game->recipients.empty(); }));
    const auto said = [](const RoomProgram& p, const std::string& line) {
        return std::find(p.lobby.statusLines.begin(), p.lobby.statusLines.end(), line) != p.lobby.statusLines.end();
    };
    EXPECT_TRUE(said(omar, "Connected to game host ..."));
    EXPECT_TRUE(said(hana, "Connected to game player ..."));
    ASSERT_EQ(game->recipients.size(), 1u);
    EXPECT_EQ(game->recipients.front().clientIndex, omarAtHana->clientIndex);
    EXPECT_EQ(game->recipients.front().spectator, 0);
    EXPECT_EQ(game->SpectatorCount(), 0);
}

TEST_F(RoomNetwork, ASpectatorIsAdmittedByTheHostAndTheHostOpensItsPortTowardIt)
{
    KLVGameInstance* game = Announce();
    ASSERT_NE(game, nullptr);
    omar.lobby.RequestSpectate(game->gameId, 2);
    ASSERT_TRUE(RunUntil(5000, [&] { return !omar.scene.permissions.empty(); }));
    EXPECT_EQ(omar.scene.permissions[0], (std::vector<int32_t>{game->gameId, 2, 0}));
    // The first ping goes out in the frame the request arrives in.
    ASSERT_TRUE(RunUntil(3000, [&] { return !hana.lobby.openPorts.empty(); }));
    const sockaddr_in omarSeen = LoopbackAddress(omar.packets.GetBoundPort());
    EXPECT_EQ(hana.lobby.openPorts[0].address, omarSeen.sin_addr.s_addr);
    EXPECT_EQ(hana.lobby.openPorts[0].port, omarSeen.sin_port);
    EXPECT_GE(hana.lobby.openPorts[0].tries, 1);
}

// A newcomer may watch before the room next lists its players to the
// host's program, which then has no record of it. The room vouched for it
// by opening the host's port toward it, and it subscribes only once: the
// host takes it all the same, or its view would never see the host's side
// of the match.
TEST_F(RoomNetwork, ASpectatorTheHostHasNoRecordOfYetIsTakenOnTheConnectionTheRoomOpened)
{
    KLVGameInstance* game = Announce();
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(hana.lobby.FindPlayer(2), nullptr);
    omar.lobby.RequestSpectate(game->gameId, 2);
    ASSERT_TRUE(RunUntil(5000, [&] { return !omar.scene.permissions.empty() && !hana.lobby.openPorts.empty(); }));
    ASSERT_EQ(omar.scene.permissions[0][2], KLVLobbyCallback::kSpectateAccepted);

    hana.packets.acceptsConnections = true;
    const int32_t toHana = omar.packets.Connect(LoopbackAddress(hana.packets.GetBoundPort()));
    ASSERT_TRUE(RunUntil(5000, [&] { return omar.packets.IsConnected(toHana); }));
    ASSERT_TRUE(omar.lobby.Subscribe(toHana, 2, uint32_t(game->gameId)));
    ASSERT_TRUE(RunUntil(5000, [&] { return game->SpectatorCount() == 1; }))
        << "the spectator's subscription was dropped";
    const auto& said = hana.lobby.statusLines;
    EXPECT_NE(std::find(said.begin(), said.end(), "Sending game update to spectator ..."), said.end());
}

}  // namespace
