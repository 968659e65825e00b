// Whose record a connection to a match's program gets: the other player's
// from where the room says he is, a spectator's own from anywhere else, and
// a LAN address only from the player's own program.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ZQSingleton.h"
#include "support/SeatedRoom.h"
#include "support/SpectateWorlds.h"

namespace {

using namespace LobbyMsg;
using namespace SpectateWorlds;

TEST(Spectating, APlayersProgramTakesSubscriptionsOnlyFromTheOtherPlayerForItself)
{
    RoomWorld w;
    w.lobby.mode = ZQLobbyCallback::kClient;
    w.room.serverMode = false;
    w.lobby.serverLink = kLink;
    KLVPlayer* hana = w.Seat("Hana", ZQLobbyCallback::kOwnClient);
    KLVPlayer* rex = w.Seat("Rex", kOpponent);
    KLVPlayer* vic = w.Seat("Vic", kViewer);
    KLVGameInstance* game = w.Host(hana);
    game->opponentPlayer = rex;
    game->opponentPlayerId = int32_t(rex->id);
    w.lobby.currentGame = game;
    // A connection the room never named, in Vic's name or in that of a
    // player this program has no record of.
    w.lobby.Deliver(kStranger, Fields(KLVGameMsg::kSubscribe).U32(vic->id).U32(uint32_t(game->gameId)).Done());
    w.lobby.Deliver(kStranger, Fields(KLVGameMsg::kSubscribe).U32(99).U32(uint32_t(game->gameId)).Done());
    EXPECT_TRUE(game->recipients.empty());
    EXPECT_EQ(vic->clientIndex, kViewer);
    // The opponent's program subscribes for its own player only.
    w.lobby.Deliver(kOpponent, Fields(KLVGameMsg::kSubscribe).U32(vic->id).U32(uint32_t(game->gameId)).Done());
    EXPECT_TRUE(game->recipients.empty());
    EXPECT_EQ(vic->clientIndex, kViewer);
    w.lobby.Deliver(kOpponent, Fields(KLVGameMsg::kSubscribe).U32(rex->id).U32(uint32_t(game->gameId)).Done());
    EXPECT_EQ(game->recipients.size(), 1u);
    EXPECT_EQ(rex->clientIndex, kOpponent);
}

sockaddr_in At(const char* ip, uint16_t port)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = Ip(ip);
    at.sin_port = htons(port);
    return at;
}

// What a program hears on the network in answer to its question for a
// player: the answer names the room and the player.
void HearLanAnswer(RoomWorld& w, const sockaddr_in& from, uint32_t playerId, const ZQGuid& roomId)
{
    const auto found = Fields(LocalPlayerFound).Guid(roomId).U32(playerId).Done();
    w.lobby.OnOutOfBandMessage(from, found.data(), int32_t(found.size()));
}

// The program asked its network for the player, the player's program
// answered from where it listens, and nobody contradicted it.
void FoundOnLan(RoomWorld& w, ZQLobbyPlayer* player, const char* ip, uint16_t port)
{
    w.lobby.FindLocalPlayer(player->id, port);
    HearLanAnswer(w, At(ip, port), player->id, w.room.roomId);
    w.clock.Advance(ZQLobbyCallback::kLanAnswerSettleMs);
}

// The host's packets, started on loopback and published before the
// program is made, so that it can ask its network for a player.
struct LoopbackPackets {
    explicit LoopbackPackets(int32_t maxConnections) : started(StartOnLoopback(packets, maxConnections)) {}
    ZQ2::PacketProcessor packets;
    bool started;
    ZQSingleton<ZQ2::PacketProcessor> published{&packets};
};

// The hosting program on those packets, broadcasting on loopback.
struct LanHostingProgram : LoopbackPackets, HostingProgram {
    explicit LanHostingProgram(int32_t maxConnections) : LoopbackPackets(maxConnections)
    {
        lobby.broadcastAddress = "127.255.255.255";
    }
    // Rex's program has no connection here yet; only the room's link is up.
    void UnlinkRex()
    {
        rex->clientIndex = ZQLobbyPlayer::kNoClient;
        lobby.connected.clear();
        lobby.connected.insert(kLink);
    }
};

// A spectator on the host's own network reaches the host at its LAN
// address, while the room names the public address it knows of it: the
// host takes the subscription from that player's LAN address, and from no
// other address of the network.
TEST(Spectating, AHostTakesASpectatorOfItsOwnNetworkFromItsLanAddress)
{
    LanHostingProgram w(4);
    ASSERT_TRUE(w.started);
    KLVPlayer* vic = w.vic;
    KLVGameInstance* game = w.game;
    vic->address = Ip("203.0.113.7");
    vic->port = htons(40001);
    FoundOnLan(w, vic, "192.168.1.20", 26121);
    ASSERT_EQ(vic->localAddress, Ip("192.168.1.20"));
    w.lobby.Deliver(kLink, Fields(KLVLobbyMsg::kOpenPortRequest).U32(vic->address).U16(vic->port).Done());
    const auto connectionFrom = [&](const char* ip) { return w.packets.Connect(At(ip, 26121)); };
    const int32_t neighbour = connectionFrom("192.168.1.21");
    const int32_t lan = connectionFrom("192.168.1.20");
    const auto subscribe = Fields(KLVGameMsg::kSubscribe).U32(vic->id).U32(uint32_t(game->gameId)).Done();
    w.lobby.Deliver(neighbour, subscribe);
    EXPECT_TRUE(game->recipients.empty());
    w.lobby.Deliver(lan, subscribe);
    ASSERT_EQ(game->recipients.size(), 1u);
    EXPECT_EQ(game->recipients.front().clientIndex, lan);
    EXPECT_EQ(game->recipients.front().spectator, 1);
    EXPECT_EQ(vic->clientIndex, lan);
}

// A subscription in a player's name gives that player's record (which
// drives its colour of the match) its connection only when the connection
// comes from where the room says the player is, on either player's program.
// From an address the room opened for a spectator it is a spectator's.
TEST(Spectating, APlayersRecordTakesOnlyAConnectionFromThatPlayersAddress)
{
    struct Case {
        const char* what;
        bool onHostsProgram;
        bool fromPlayersAddress;
        bool opponentJoined;
    } cases[] = {
        {"the opponent, on the host's program", true, true, true},
        {"a spectator naming the opponent", true, false, true},
        {"the host, on the opponent's program", false, true, true},
        {"a spectator naming the host", false, false, true},
        {"a spectator naming the opponent-to-be, before he joins", true, false, false},
    };
    for (const Case& c : cases) {
        LoopbackPackets net(4);
        ASSERT_TRUE(net.started);
        RoomWorld w;
        BeMember(w);
        KLVPlayer* hana = w.Seat("Hana", c.onHostsProgram ? ZQLobbyCallback::kOwnClient : ZQLobbyPlayer::kNoClient);
        KLVPlayer* rex = w.Seat("Rex", c.onHostsProgram ? ZQLobbyPlayer::kNoClient : ZQLobbyCallback::kOwnClient);
        w.lobby.connected.erase(ZQLobbyPlayer::kNoClient);
        KLVGameInstance* game = w.Host(hana);
        if (c.opponentJoined) {
            game->opponentPlayer = rex;
            game->opponentPlayerId = int32_t(rex->id);
        }
        w.lobby.currentGame = game;
        KLVPlayer* named = c.onHostsProgram ? rex : hana;
        named->address = Ip("203.0.113.7");
        named->port = htons(40001);
        const uint32_t spectatorAt = Ip("198.51.100.9");
        const uint16_t spectatorPort = htons(40002);
        w.lobby.Deliver(kLink, Fields(KLVLobbyMsg::kOpenPortRequest).U32(spectatorAt).U16(spectatorPort).Done());
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = c.fromPlayersAddress ? named->address : spectatorAt;
        from.sin_port = c.fromPlayersAddress ? named->port : spectatorPort;
        const int32_t link = net.packets.Connect(from);
        w.lobby.connected.insert(link);
        w.lobby.Deliver(link, Fields(KLVGameMsg::kSubscribe).U32(named->id).U32(uint32_t(game->gameId)).Done());
        EXPECT_EQ(named->clientIndex == link, c.fromPlayersAddress) << c.what;
        const uint8_t spectator = c.fromPlayersAddress ? 0 : 1;
        EXPECT_EQ(game->recipients.size(), 1u) << c.what;
        EXPECT_TRUE(!game->recipients.empty() && game->recipients.front().spectator == spectator) << c.what;
    }
}

// Hana's program shares its public address with Rex's and asks the network
// where Rex's program listens, at the port the room says it does. Rex's
// program answers; so may anyone else who heard the question. An answer
// from anywhere but Rex's program never gives Rex's record a connection:
// neither Mal's (from another machine, or from another port of Rex's), nor
// Rex's own when someone contradicted it. Rex then plays from his LAN
// address when it stood, else from the address the room knows.
TEST(Spectating, ALanAnswerGivesAPlayersRecordOnlyHisOwnProgram)
{
    const ZQGuid otherRoom{0x9999, 1, 2, {1, 2, 3, 4, 5, 6, 7, 9}};
    struct Answer {
        const char* ip;
        uint16_t port;
        bool otherRoom;
        uint32_t afterMs;  // since the question, or the answer before
    };
    const Answer rexs{"192.168.1.20", 26121, false, 10};
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        bool rexOnLan;
    } cases[] = {
        {"Rex's program alone", {rexs}, true},
        {"another machine, first", {{"192.168.1.66", 26121, false, 1}, rexs}, false},
        {"another machine, second", {rexs, {"192.168.1.66", 26121, false, 1}}, false},
        {"another machine, after Rex's stood", {rexs, {"192.168.1.66", 26121, false, 2000}}, false},
        {"Rex's machine, another port", {{"192.168.1.20", 26122, false, 1}, rexs}, true},
        {"another room's answer", {{"192.168.1.66", 26121, true, 1}, rexs}, true},
        // A second source contests the first however late it comes.
        {"another machine, after the question's time", {rexs, {"192.168.1.66", 26121, false, 5100}}, false},
        {"another machine first, Rex's late", {{"192.168.1.66", 26121, false, 1}, {"192.168.1.20", 26121, false, 5100}},
         false},
        {"Rex's program alone, late", {{"192.168.1.20", 26121, false, 5100}}, false},
        {"a burst from another port",
         {{"192.168.1.66", 26122, false, 1}, {"192.168.1.66", 26122, false, 1}, {"192.168.1.66", 26122, false, 1},
          rexs, {"192.168.1.20", 26122, false, 1}},
         true},
    };
    for (const Case& c : cases) {
        LanHostingProgram w(8);
        ASSERT_TRUE(w.started);
        w.UnlinkRex();
        KLVPlayer* rex = w.rex;
        rex->address = Ip("203.0.113.7");
        rex->port = htons(40001);
        w.lobby.FindLocalPlayer(rex->id, 26121);
        for (const Answer& a : c.answers) {
            w.clock.Advance(a.afterMs);
            HearLanAnswer(w, At(a.ip, a.port), rex->id, a.otherRoom ? otherRoom : w.room.roomId);
        }
        w.clock.Advance(ZQLobbyCallback::kLanAnswerSettleMs);
        const auto subscribe = Fields(KLVGameMsg::kSubscribe).U32(rex->id).U32(uint32_t(w.game->gameId)).Done();
        const auto from = [&](const sockaddr_in& at) {
            const int32_t link = w.packets.Connect(at);
            w.lobby.connected.insert(link);
            w.lobby.Deliver(link, subscribe);
            return link;
        };
        // Mal comes from wherever he answered.
        for (const Answer& a : c.answers) {
            if (std::string(a.ip) == rexs.ip && a.port == rexs.port)
                continue;
            const int32_t link = from(At(a.ip, a.port));
            EXPECT_NE(rex->clientIndex, link) << c.what << ": Mal has Rex's record";
        }
        EXPECT_TRUE(w.game->recipients.empty()) << c.what;
        const int32_t lan = from(At("192.168.1.20", 26121));
        EXPECT_EQ(rex->clientIndex == lan, c.rexOnLan) << c.what;
        if (!c.rexOnLan) {
            sockaddr_in publicAt{};
            publicAt.sin_family = AF_INET;
            publicAt.sin_addr.s_addr = rex->address;
            publicAt.sin_port = rex->port;
            const int32_t link = from(publicAt);
            EXPECT_EQ(rex->clientIndex, link) << c.what;
        }
        EXPECT_EQ(w.game->recipients.size(), 1u) << c.what;
        EXPECT_TRUE(!w.game->recipients.empty() && w.game->recipients.front().clientIndex == rex->clientIndex &&
                    w.game->recipients.front().spectator == 0)
            << c.what;
    }
}


// The joining side's program forgets the host's LAN address with each
// connection attempt and asks again. The address that stood is the
// player's again at once when his program answers from there; another
// source that answers the new question takes it from him, and from itself.
TEST(Spectating, ALanAddressThatStoodIsThePlayersAgainWhenHisProgramAnswersAgain)
{
    for (const bool contradicted : {false, true}) {
        LanHostingProgram w(8);
        ASSERT_TRUE(w.started);
        w.UnlinkRex();
        KLVPlayer* rex = w.rex;
        FoundOnLan(w, rex, "192.168.1.20", 26121);
        rex->localAddress = 0;
        w.lobby.FindLocalPlayer(rex->id, 26121);
        HearLanAnswer(w, At("192.168.1.20", 26121), rex->id, w.room.roomId);
        if (contradicted)
            HearLanAnswer(w, At("192.168.1.66", 26121), rex->id, w.room.roomId);
        EXPECT_EQ(rex->localAddress != 0, !contradicted) << contradicted;
        const auto subscribe = Fields(KLVGameMsg::kSubscribe).U32(rex->id).U32(uint32_t(w.game->gameId)).Done();
        for (const char* ip : {"192.168.1.66", "192.168.1.20"}) {
            const int32_t link = w.packets.Connect(At(ip, 26121));
            w.lobby.connected.insert(link);
            w.lobby.Deliver(link, subscribe);
            EXPECT_EQ(rex->clientIndex == link, !contradicted && std::string(ip) == "192.168.1.20")
                << ip << (contradicted ? ", contradicted" : "");
        }
    }
}

}  // namespace
