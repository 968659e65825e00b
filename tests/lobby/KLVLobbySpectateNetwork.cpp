// Spectators of a match under way, each program its own connection manager
// on 127.0.0.1 over the impairment layer, on the test's clock: the room
// host, Hana who hosts the match on her program, Omar who plays against her
// from his, and Mal and Vic, members who ask to watch.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/entities/ZQEntityManager.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2Connection.h"
#include "net/ZQ2NetworkClock.h"
#include "support/BoardWorld.h"
#include "support/ImpairedRoom.h"

namespace {

const ZQGuid kRoomId{0x5152, 7, 8, {9, 8, 7, 6, 5, 4, 3, 1}};
constexpr uint32_t kHanaId = 1, kOmarId = 2, kMalId = 3, kVicId = 4;
// Long enough for a request, its forwarding and both answers to cross the
// network even when a couple of them are lost and sent again.
constexpr uint32_t kAcrossMs = 30000;
// The lobby's own link time-out, and the wait for it to pass.
constexpr uint32_t kLinkTimeoutMs = 30000;
constexpr uint32_t kTimedOutWithinMs = kLinkTimeoutMs + 5000;

// The match is in the room's list and under way on Hana's program, with one
// place for a spectator. Omar's program has not reached Hana's yet; Hana's
// program knows of him what the room told it: where his program listens.
class SpectatedMatch : public ImpairedRoom {
protected:
    SpectatedMatch() : ImpairedRoom(20261218, {50, 10, 0.05, 0.05}, kRoomId, {"Hana", "Omar", "Mal", "Vic"})
    {
        for (RoomProgram* p : All())
            p->lobby.onlineScene = &p->scene;
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SeatMembers(false));
        for (RoomProgram* p : All())
            p->packets.SetTimeouts(kLinkTimeoutMs, 2000, 15000, 20000);
        world.DefineStandardTypes();

        auto copy = std::make_unique<KLVGameInstance>();
        copy->lobby = &host.lobby;
        copy->hostPlayerId = int32_t(kHanaId);
        copy->hostPlayer = static_cast<KLVPlayer*>(host.room.FindPlayer(kHanaId));
        copy->opponentPlayerId = int32_t(kOmarId);
        copy->opponentPlayer = static_cast<KLVPlayer*>(host.room.FindPlayer(kOmarId));
        copy->state = ZQLobbyGame::kPlaying;
        copy->maxSpectators = 1;
        roomGame = copy.get();
        host.room.AddNewGame(std::move(copy));

        // Hana plays blue here; red is Omar's, driven by his program.
        match = std::make_unique<TestMatch>(world);
        game = match->game.get();
        hanaHere = static_cast<KLVPlayer*>(hana.lobby.localPlayer);
        omarHere = hana.Record(kOmarId, "Omar");
        const sockaddr_in omarAt = LoopbackAddress(omar.packets.GetBoundPort());
        omarHere->address = omarAt.sin_addr.s_addr;
        omarHere->port = omarAt.sin_port;
        int32_t colour = 0;
        for (KLVPlayer* player : {omarHere, hanaHere}) {
            player->paddle = ZQEntityAs<KLVEntityPaddleBase>(
                world.manager.CreateInstance("KLVSpritePaddle", "testpaddle", ZQFourCC("PADL")));
            ASSERT_NE(player->paddle, nullptr);
            player->colour = colour;
            player->paddle->SetColour(uint32_t(colour));
            game->SetPlayer(colour, player);
            ++colour;
        }
        auto control = std::make_unique<KLVNetPlayerControl>(omarHere);
        omarsPaddle = control.get();
        omarHere->SetControl(std::move(control));
        game->gameId = roomGame->gameId;
        game->lobby = &hana.lobby;
        game->isNetworked = 1;
        game->maxSpectators = 1;
        game->hostPlayerId = int32_t(kHanaId);
        game->hostPlayer = hanaHere;
        game->opponentPlayerId = int32_t(kOmarId);
        game->opponentPlayer = omarHere;
        match->Start();
        hana.lobby.AddGame(game);
        hana.lobby.currentGame = game;
        hana.packets.acceptsConnections = true;
    }

    void TearDown() override
    {
        hana.lobby.currentGame = nullptr;
        hana.lobby.RemoveGame(game);
        match.reset();
    }

    // The member asks the room to watch; the room's answer, -1 when none came.
    int32_t AskToWatch(RoomProgram& member, uint32_t id)
    {
        member.scene.permissions.clear();
        member.lobby.RequestSpectate(roomGame->gameId, id);
        if (!RunUntil(kAcrossMs, [&] { return !member.scene.permissions.empty(); }))
            return -1;
        return member.scene.permissions.back()[2];
    }

    // The member's program connects to Hana's; its connection there.
    int32_t ReachHana(RoomProgram& member)
    {
        const int32_t link = member.packets.Connect(LoopbackAddress(hana.packets.GetBoundPort()));
        const uint16_t from = LoopbackAddress(member.packets.GetBoundPort()).sin_port;
        int32_t there = ZQLobbyPlayer::kNoClient;
        RunUntil(kAcrossMs, [&] {
            for (int32_t i = 0; i < hana.packets.GetConnectionCount(); ++i)
                if (hana.packets.IsConnected(i) && hana.packets.GetPort(i) == from)
                    there = i;
            return member.packets.IsConnected(link) && there != ZQLobbyPlayer::kNoClient;
        });
        EXPECT_NE(there, ZQLobbyPlayer::kNoClient);
        links[&member] = link;
        return there;
    }

    // A paddle update for red, from the member's program to Hana's.
    void SendRedPaddle(RoomProgram& member, uint32_t order, uint32_t x)
    {
        KLVPaddleUpdateMsg m;
        m.order = order;
        m.colour = 0;
        m.x = x;
        const auto bytes = EncodeGameMessage(uint32_t(game->gameId), m);
        ASSERT_TRUE(member.lobby.SendOrdered(links.at(&member), bytes.data(), int32_t(bytes.size())));
    }

    int32_t SpectatorsAtHana() const { return game->SpectatorCount(); }
    bool Recipient(const KLVGameInstance* of, int32_t client, uint8_t spectator) const
    {
        for (const Subscriber& s : of->recipients)
            if (s.clientIndex == client && s.spectator == spectator)
                return true;
        return false;
    }

    RoomProgram &hana = Member(0), &omar = Member(1), &mal = Member(2), &vic = Member(3);
    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVGameInstance* game = nullptr;
    KLVGameInstance* roomGame = nullptr;
    KLVPlayer* hanaHere = nullptr;
    KLVPlayer* omarHere = nullptr;
    KLVNetPlayerControl* omarsPaddle = nullptr;
    // Each member's connection to Hana's program.
    std::map<RoomProgram*, int32_t> links;
};

// Mal is let in to watch, reaches Hana's program before Omar's does and
// subscribes there in Omar's name: he stays a spectator and moves no
// paddle. Omar's program then arrives from where the room says he is, and
// red is his.
TEST_F(SpectatedMatch, ASpectatorNamingTheOpponentStaysASpectatorAndTheOpponentPlaysRed)
{
    ASSERT_EQ(AskToWatch(mal, kMalId), KLVLobbyCallback::kSpectateAccepted);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !hana.lobby.openPorts.empty(); }));
    const int32_t malThere = ReachHana(mal);
    ASSERT_TRUE(mal.lobby.Subscribe(links.at(&mal), kOmarId, uint32_t(game->gameId)));
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !game->recipients.empty(); }));
    EXPECT_TRUE(Recipient(game, malThere, 1)) << "taken as a spectator";
    EXPECT_EQ(omarHere->clientIndex, ZQLobbyPlayer::kNoClient) << "Omar's record is not Mal's";

    SendRedPaddle(mal, 1, 100);
    RunUntil(3000, [] { return false; });
    EXPECT_EQ(omarsPaddle->targetX, 320.0f) << "Mal moved Omar's paddle";

    const int32_t omarThere = ReachHana(omar);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return omarHere->clientIndex == omarThere; }));
    ASSERT_TRUE(omar.lobby.Subscribe(links.at(&omar), kOmarId, uint32_t(game->gameId)));
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return Recipient(game, omarThere, 0); }));
    EXPECT_EQ(SpectatorsAtHana(), 1) << "Omar is no spectator";
    SendRedPaddle(omar, 2, 500);
    EXPECT_TRUE(RunUntil(kAcrossMs, [&] { return omarsPaddle->targetX == 500.0f; })) << "Omar's paddle not taken";
    SendRedPaddle(mal, 3, 100);
    RunUntil(3000, [] { return false; });
    EXPECT_EQ(omarsPaddle->targetX, 500.0f) << "Mal moved Omar's paddle";
}

// Vic has the one place, watching or let in and on his way; his program
// dies and never says goodbye. Once his links have timed out, at the room
// and at Hana's program, the place is free again and Mal is let in.
class ASpectatorWhoseLinkTimedOut : public SpectatedMatch, public testing::WithParamInterface<bool> {};

TEST_P(ASpectatorWhoseLinkTimedOut, GivesItsPlaceBack)
{
    const bool watching = GetParam();
    ASSERT_EQ(AskToWatch(vic, kVicId), KLVLobbyCallback::kSpectateAccepted);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !hana.lobby.openPorts.empty(); }));
    if (watching) {
        ReachHana(vic);
        for (int32_t to : {links.at(&vic), vic.lobby.serverLink})
            ASSERT_TRUE(vic.lobby.Subscribe(to, kVicId, uint32_t(game->gameId)));
        ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return roomGame->SpectatorCount() == 1 && SpectatorsAtHana() == 1; }));
    }
    EXPECT_EQ(AskToWatch(mal, kMalId), KLVLobbyCallback::kSpectateTooMany) << "the place is Vic's";

    vic.frozen = true;
    const ZQLobbyPlayer* vicAtRoom = host.room.FindPlayer(kVicId);
    const ZQ2::Connection* vicsLink = host.packets.GetConnection(vicAtRoom->clientIndex);
    ASSERT_NE(vicsLink, nullptr);
    // The room last heard him up to a quiet link's ping before he froze.
    const uint32_t silentFor = ZQ2::NetworkClock() - vicsLink->lastHeard;
    ASSERT_LT(silentFor, kLinkTimeoutMs / 2);
    const auto gone = [&] {
        return vicAtRoom->clientIndex == ZQLobbyPlayer::kNoClient && roomGame->SpectatorCount() == 0 &&
               SpectatorsAtHana() == 0;
    };
    RunUntil(kLinkTimeoutMs - silentFor - 500, [] { return false; });
    EXPECT_FALSE(gone()) << "gone before his link timed out";
    ASSERT_TRUE(RunUntil(kTimedOutWithinMs, gone))
        << "still watching: " << roomGame->SpectatorCount() << " at the room, " << SpectatorsAtHana() << " at Hana's";
    EXPECT_EQ(AskToWatch(mal, kMalId), KLVLobbyCallback::kSpectateAccepted);
}

INSTANTIATE_TEST_SUITE_P(WatchingOrLetIn, ASpectatorWhoseLinkTimedOut, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Watching" : "LetInNotYetWatching";
                         });

}  // namespace
