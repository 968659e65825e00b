// Spectators of a match under way, each program its own connection manager
// on 127.0.0.1 over the impairment layer, on the test's clock: the room
// host, Hana who hosts the match on her program, Omar who plays against her
// from his, and Mal and Vic, members who ask to watch.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQBitStream.h"
#include "engine/entities/ZQEntityManager.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "lobby/service/LobbyMsg.h"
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
        return ReachHana(member.packets, member.lobby, LoopbackAddress(member.packets.GetBoundPort()));
    }

    // A program at that address connects to Hana's: its connection there.
    int32_t ReachHana(ZQ2::PacketProcessor& packets, RoomProgramLobby& lobby, const sockaddr_in& self)
    {
        const int32_t link = packets.Connect(LoopbackAddress(hana.packets.GetBoundPort()));
        int32_t there = ZQLobbyPlayer::kNoClient;
        Run(kAcrossMs, [&] {
            for (int32_t i = 0; i < hana.packets.GetConnectionCount(); ++i)
                if (hana.packets.IsConnected(i) && hana.packets.GetAddress(i) == self.sin_addr.s_addr &&
                    hana.packets.GetPort(i) == self.sin_port)
                    there = i;
            return packets.IsConnected(link) && there != ZQLobbyPlayer::kNoClient;
        });
        EXPECT_NE(there, ZQLobbyPlayer::kNoClient);
        links[&lobby] = link;
        return there;
    }

    // RunUntil, with the programs outside the room pumped too.
    bool Run(uint32_t ms, const std::function<bool()>& done, const std::function<void(uint32_t)>& each = {})
    {
        return RunUntil(ms, done, [&](uint32_t t) {
            for (RoomProgramLobby* other : outsiders)
                other->Pump();
            if (each)
                each(t);
        });
    }

    // A paddle update for red, from the member's program to Hana's.
    void SendRedPaddle(RoomProgram& member, uint32_t order, uint32_t x) { SendRedPaddle(member.lobby, order, x); }
    void SendRedPaddle(RoomProgramLobby& from, uint32_t order, uint32_t x)
    {
        KLVPaddleUpdateMsg m;
        m.order = order;
        m.colour = 0;
        m.x = x;
        const auto bytes = EncodeGameMessage(uint32_t(game->gameId), m);
        ASSERT_TRUE(from.SendOrdered(links.at(&from), bytes.data(), int32_t(bytes.size())));
    }

    void MalNamesOmarThenOmarPlays(bool beforeOmarJoins)
    {
        if (beforeOmarJoins)
            for (KLVGameInstance* of : {game, roomGame}) {
                of->opponentPlayer = nullptr;
                of->opponentPlayerId = -1;
                of->state = ZQLobbyGame::kWaiting;
            }
        ASSERT_EQ(AskToWatch(mal, kMalId), KLVLobbyCallback::kSpectateAccepted);
        ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !hana.lobby.openPorts.empty(); }));
        const int32_t malThere = ReachHana(mal);
        ASSERT_TRUE(mal.lobby.Subscribe(links.at(&mal.lobby), kOmarId, uint32_t(game->gameId)));
        ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !game->recipients.empty(); }));
        EXPECT_TRUE(Recipient(game, malThere, 1)) << "taken as a spectator";
        EXPECT_EQ(omarHere->clientIndex, ZQLobbyPlayer::kNoClient) << "Omar's record is not Mal's";
        if (beforeOmarJoins) {
            // Omar joins, and the match is set up and played.
            game->opponentPlayer = omarHere;
            game->opponentPlayerId = int32_t(kOmarId);
            roomGame->opponentPlayer = static_cast<KLVPlayer*>(host.room.FindPlayer(kOmarId));
            roomGame->opponentPlayerId = int32_t(kOmarId);
            for (KLVGameInstance* of : {game, roomGame})
                of->state = ZQLobbyGame::kPlaying;
        }
        ExpectOmarPlaysRedBeside(mal.lobby, malThere);
        EXPECT_EQ(SpectatorsAtHana(), 1) << "Omar is no spectator";
    }

    // Someone whose connection at Hana's named Omar has moved no paddle and
    // holds no record of Omar's; Omar's program then arrives from where the
    // room says he is, and red is his, not the intruder's.
    void ExpectOmarPlaysRedBeside(RoomProgramLobby& intruder, int32_t intruderThere)
    {
        EXPECT_NE(omarHere->clientIndex, intruderThere) << "Omar's record is the intruder's";
        EXPECT_FALSE(Recipient(game, intruderThere, 0)) << "the intruder taken as a player";
        SendRedPaddle(intruder, 1, 100);
        Run(3000, [] { return false; });
        EXPECT_EQ(omarsPaddle->targetX, 320.0f) << "the intruder moved Omar's paddle";

        const int32_t omarThere = ReachHana(omar);
        ASSERT_TRUE(Run(kAcrossMs, [&] { return omarHere->clientIndex == omarThere; })) << "Omar refused his record";
        ASSERT_TRUE(omar.lobby.Subscribe(links.at(&omar.lobby), kOmarId, uint32_t(game->gameId)));
        ASSERT_TRUE(Run(kAcrossMs, [&] { return Recipient(game, omarThere, 0); }));
        SendRedPaddle(omar, 2, 500);
        EXPECT_TRUE(Run(kAcrossMs, [&] { return omarsPaddle->targetX == 500.0f; })) << "Omar's paddle not taken";
        SendRedPaddle(intruder, 3, 100);
        Run(3000, [] { return false; });
        EXPECT_EQ(omarsPaddle->targetX, 500.0f) << "the intruder moved Omar's paddle";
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
    // Each program's connection to Hana's program.
    std::map<RoomProgramLobby*, int32_t> links;
    std::vector<RoomProgramLobby*> outsiders;
};

// Mal is let in to watch, reaches Hana's program before Omar's does and
// subscribes there in Omar's name: he stays a spectator and moves no
// paddle. Omar's program then arrives from where the room says he is, and
// red is his. So too while the game still waits for Omar to join: the
// record Mal names is the one that will drive red.
TEST_F(SpectatedMatch, ASpectatorNamingTheOpponentStaysASpectatorAndTheOpponentPlaysRed)
{
    MalNamesOmarThenOmarPlays(false);
}

TEST_F(SpectatedMatch, ASpectatorNamingTheOpponentBeforeHeJoinsStaysASpectatorAndTheOpponentPlaysRed)
{
    MalNamesOmarThenOmarPlays(true);
}

// Hana's and Omar's programs share a public address, so Hana's asks the
// network where Omar's listens, at the port the room says it does; Omar's
// program answers. An intruder answers too, in Omar's name, and then comes
// to Hana's program as Omar: from Mal's program (Omar's address, another
// port), or from another machine at Omar's port, with another room's id,
// too late, or over and over. It never gets Omar's record, and Omar plays.
enum class LanForgery { FromMalsProgram, FromAnotherMachine, WithAnotherRoomsId, Late, Repeated };

class AForgedLanAnswer : public SpectatedMatch, public testing::WithParamInterface<LanForgery> {
protected:
    // Another machine of the network, at the port where Omar's program
    // listens on his.
    void StartAnotherMachine()
    {
        ASSERT_TRUE(StartOnLoopback(zedPackets, 4));
        zedAt = LoopbackAddress(omar.packets.GetBoundPort(), 2);
        zedPackets.SetLink(network.Attach(zedAt));
        zedPackets.SetTimeouts(kLinkTimeoutMs, 2000, 15000, 20000);
        outsiders.push_back(&zed);
    }
    void SendAnswer(ZQ2::PacketProcessor& from, const ZQGuid& roomId)
    {
        uint8_t bytes[24] = {};
        ZQBitWriter w(bytes, int32_t(sizeof bytes));
        w.WriteBits(LobbyMsg::Type(LobbyMsg::LocalPlayerFound), 32);
        w.WriteGuid(roomId);
        w.WriteBits(kOmarId, 32);
        from.SendOutOfBand(LoopbackAddress(hana.packets.GetBoundPort()), bytes, w.GetBytesUsed());
    }

    ZQ2::PacketProcessor zedPackets;
    RoomProgramLobby zed{&zedPackets};
    sockaddr_in zedAt{};
};

TEST_P(AForgedLanAnswer, NeverSeatsTheIntruderAndTheOpponentPlaysRed)
{
    const LanForgery forgery = GetParam();
    const bool fromMal = forgery == LanForgery::FromMalsProgram;
    if (!fromMal) {
        ASSERT_NO_FATAL_FAILURE(StartAnotherMachine());
    }
    ZQ2::PacketProcessor& intruder = fromMal ? mal.packets : zedPackets;
    RoomProgramLobby& intruderLobby = fromMal ? mal.lobby : zed;
    const ZQGuid otherRoom{0x5152, 7, 8, {9, 8, 7, 6, 5, 4, 3, 2}};
    const ZQGuid& answeredRoom = forgery == LanForgery::WithAnotherRoomsId ? otherRoom : kRoomId;

    // As Hana's program does on reading the details of a player who shares
    // its public address.
    hana.lobby.FindLocalPlayer(kOmarId, ntohs(omarHere->port));
    if (forgery == LanForgery::Late)
        Run(KLVLobbyCallback::kLocalPlayerAnswerMs + 100, [] { return false; });
    SendAnswer(intruder, answeredRoom);
    Run(3000, [] { return false; }, [&](uint32_t t) {
        if (forgery == LanForgery::Repeated && t % 50 == 0 && t < 1000)
            SendAnswer(intruder, answeredRoom);
    });

    const int32_t there = ReachHana(intruder, intruderLobby, fromMal ? LoopbackAddress(mal.packets.GetBoundPort()) : zedAt);
    ASSERT_TRUE(intruderLobby.Subscribe(links.at(&intruderLobby), kOmarId, uint32_t(game->gameId)));
    Run(3000, [] { return false; });
    ExpectOmarPlaysRedBeside(intruderLobby, there);
}

std::string ForgeryName(const testing::TestParamInfo<LanForgery>& info)
{
    static const char* const names[] = {"FromMalsProgram", "FromAnotherMachine", "WithAnotherRoomsId", "Late",
                                        "Repeated"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Forgeries, AForgedLanAnswer,
                         testing::Values(LanForgery::FromMalsProgram, LanForgery::FromAnotherMachine,
                                         LanForgery::WithAnotherRoomsId, LanForgery::Late, LanForgery::Repeated),
                         ForgeryName);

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
        for (int32_t to : {links.at(&vic.lobby), vic.lobby.serverLink})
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
