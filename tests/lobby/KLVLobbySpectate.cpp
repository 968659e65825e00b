/*
 * Checks which lobby and game messages a room server, a hosting program and a plain client act on,
 * and which they ignore because of who sent them. Each test seats players in a small world, hands
 * it messages through lobby.Deliver(client, bytes), then reads the game's state and, through
 * Of(code), what the lobby sent. Spectating has a fixed order: the viewer's request is forwarded
 * to the host, the host's answer passes back through the room and grants a place, and the viewer's
 * subscription uses that place. The last tests cover the ranked list, routing by game id and
 * messages naming another player.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "engine/core/ZQSingleton.h"
#include "support/SeatedRoom.h"
#include "support/SpectateWorlds.h"

namespace {

using namespace LobbyMsg;
using namespace SpectateWorlds;

// The room server with Hana's match against Rex in play, Vic who watches
// and Mal, a member who tries what is not his.
struct WatchWorld : RoomWorld {
    // Leaves the match with two recipients, Hana and Rex, both with spectator 0. Later tests
    // therefore read 2 recipients as nobody watching and 3 as one viewer. The limit of 2 counts
    // viewers alone, so the two players do not use it up.
    WatchWorld()
    {
        hana = Seat("Hana", kHost);
        rex = Seat("Rex", kOpponent);
        vic = Seat("Vic", kViewer);
        mal = Seat("Mal", kMal);
        game = Host(hana);
        game->opponentPlayerId = int32_t(rex->id);
        game->opponentPlayer = rex;
        game->state = ZQLobbyGame::kPlaying;
        game->maxSpectators = 2;
        // Both players point at the one match through hostedGame, Rex as well, although only Hana
        // is its host.
        for (KLVPlayer* p : {hana, rex}) {
            p->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kInGame;
            p->hostedGame = game;
        }
        game->AddSubscriber(kHost, 0);
        game->AddSubscriber(kOpponent, 0);
    }
    uint32_t Id() const { return uint32_t(game->gameId); }
    // The match's own chat room, as the room opens one for a game.
    void AddGameChatRoom(int32_t id)
    {
        // The game and its chat room are tied by id alone: chat->id and game->chatRoomId must be
        // equal, and the id must be one that FindChatRoom does not already find in this room.
        auto chat = std::make_unique<ChatRoom>();
        chat->id = id;
        chat->gameRoom = 1;
        game->chatRoomId = id;
        room.chatRooms.push_back(std::move(chat));
    }
    // The last spectate answer's result to a connection; -1 none.
    int32_t AnswerTo(int32_t client) const
    {
        // The result is byte 12 because the message code, the game id and the player id take four
        // bytes each and fill bytes 0 to 11. The loop runs to the end, so the last of several
        // answers to a client wins. The default must not be 0, which is the accepted result.
        int32_t result = -1;
        for (const auto& s : lobby.Of(KLVLobbyMsg::kSpectateAnswer))
            if (s.client == client)
                result = s.bytes[12];
        return result;
    }
    KLVPlayer *hana, *rex, *vic, *mal;
    KLVGameInstance* game;
};


// The room answers by itself when the game is unknown, its host is not connected or its places are
// taken. Only a request that passes all three goes on to the host, and then the viewer hears
// nothing until the host has answered.
TEST(Spectating, TheRoomForwardsWhileTheGameHasRoomForSpectators)
{
    struct Case {
        const char* what;
        int32_t spectators;
        bool hostConnected;
        bool knownGame;
        int32_t answer;  // -1: forwarded to the host
    } cases[] = {
        {"one spectator of two", 1, true, true, -1},
        {"two of two", 2, true, true, KLVLobbyCallback::kSpectateTooMany},
        {"host gone", 0, false, true, KLVLobbyCallback::kSpectateHostError},
        {"no such game", 0, true, false, KLVLobbyCallback::kSpectateNoGame},
    };
    for (const Case& c : cases) {
        // A new world for each case, so that subscribers added or connections dropped in one case
        // do not reach the next.
        WatchWorld w;
        for (int i = 0; i < c.spectators; ++i)
            w.game->AddSubscriber(20 + i, 1);
        // Hana keeps her seat and her game; only her connection is gone. That separates the host
        // error from the missing game.
        if (!c.hostConnected)
            w.lobby.connected.erase(kHost);
        // 77 stands for a game the room does not hold, while the real match still exists, so the
        // refusal comes from the id in the message.
        const uint32_t gameId = c.knownGame ? w.Id() : 77;
        w.lobby.Deliver(kViewer, Fields(KLVLobbyMsg::kSpectateRequest).U32(gameId).U32(w.vic->id).Done());
        const auto forwarded = w.lobby.Of(KLVLobbyMsg::kSpectateRequest);
        if (c.answer < 0) {
            ASSERT_EQ(forwarded.size(), 1u) << c.what;
            EXPECT_EQ(forwarded[0].client, kHost) << c.what;
            EXPECT_EQ(w.AnswerTo(kViewer), -1) << c.what;
        } else {
            EXPECT_TRUE(forwarded.empty()) << c.what;
            EXPECT_EQ(w.AnswerTo(kViewer), c.answer) << c.what;
        }
    }
}

// Here the lobby is a member's program that hosts the game. It gets the request over its link to
// the room and must send its decision back over that same link. The limit, the mute and the
// private flag are judged on this side, and the friend case shows that a friend passes the private
// flag.
TEST(Spectating, TheHostDecides)
{
    struct Case {
        const char* what;
        int32_t recipients;
        uint8_t privateGame;
        uint16_t permissions;
        int32_t answer;
    } cases[] = {
        {"below the limit", 1, 0, 0, KLVLobbyCallback::kSpectateAccepted},
        {"at the limit", 2, 0, 0, KLVLobbyCallback::kSpectateTooMany},
        {"muted in a public game", 1, 0, ZQLobbyPlayer::kMuted, KLVLobbyCallback::kSpectateMuted},
        {"a stranger in a private game", 1, 1, 0, KLVLobbyCallback::kSpectatePrivate},
        {"a friend in a private game", 1, 1, ZQLobbyPlayer::kFriend, KLVLobbyCallback::kSpectateAccepted},
    };
    for (const Case& c : cases) {
        RoomWorld w;
        BeMember(w);
        KLVPlayer* hana = w.Seat("Hana", ZQLobbyCallback::kOwnClient);
        // The viewer has no connection of its own to this program. The host knows him only as a
        // record with permissions, which is all the decision needs.
        KLVPlayer* vic = w.Seat("Vic", ZQLobbyPlayer::kNoClient, c.permissions);
        KLVGameInstance* game = w.Host(hana);
        game->maxSpectators = 2;
        game->privateGame = c.privateGame;
        // All of these count as spectators, so with a limit of 2 one of them leaves a place and
        // two leave none.
        for (int i = 0; i < c.recipients; ++i)
            game->AddSubscriber(20 + i, 1);
        w.lobby.Deliver(kLink, Fields(KLVLobbyMsg::kSpectateRequest).U32(uint32_t(game->gameId)).U32(vic->id).Done());
        const auto answers = w.lobby.Of(KLVLobbyMsg::kSpectateAnswer);
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].client, kLink) << c.what;
        EXPECT_EQ(answers[0].bytes[12], c.answer) << c.what;
    }
    // The host's program may hold the game with another record of its own
    // player (the room's copy): the host is known by id.
    RoomWorld w;
    BeMember(w);
    KLVPlayer* hana = w.Seat("Hana", ZQLobbyCallback::kOwnClient);
    KLVPlayer* vic = w.Seat("Vic", ZQLobbyPlayer::kNoClient);
    KLVGameInstance* game = w.Host(hana);
    // A second record with the same id but another address: comparing hostPlayer with Hana by
    // pointer would fail here, comparing ids succeeds.
    KLVPlayer copy;
    copy.id = hana->id;
    game->hostPlayer = &copy;
    w.lobby.Deliver(kLink, Fields(KLVLobbyMsg::kSpectateRequest).U32(uint32_t(game->gameId)).U32(vic->id).Done());
    const auto answers = w.lobby.Of(KLVLobbyMsg::kSpectateAnswer);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].bytes[12], KLVLobbyCallback::kSpectateAccepted);
    // The copy is declared after w and so is destroyed before it. Putting Hana's own record back
    // keeps the game from pointing at a dead object while w is torn down.
    game->hostPlayer = hana;
}

// The same answer bytes are delivered from three connections, so only the sender can make the
// difference. The host's first answer settles the pending request; the second finds none left and
// must not reach the viewer again.
TEST(Spectating, AnAcceptanceOpensThePlayersPortsAndCountsOnlyFromTheHostOnce)
{
    WatchWorld w;
    w.lobby.Deliver(kViewer, Fields(KLVLobbyMsg::kSpectateRequest).U32(w.Id()).U32(w.vic->id).Done());
    const auto answer = Fields(KLVLobbyMsg::kSpectateAnswer).U32(w.Id()).U32(w.vic->id).U8(0).Done();
    w.lobby.Deliver(kOpponent, answer);  // not the host
    w.lobby.Deliver(kViewer, answer);    // the spectator answering itself
    EXPECT_EQ(w.AnswerTo(kViewer), -1);
    w.lobby.Deliver(kHost, answer);
    w.lobby.Deliver(kHost, answer);  // once only
    EXPECT_EQ(w.lobby.Of(KLVLobbyMsg::kSpectateAnswer).size(), 1u);
    EXPECT_EQ(w.AnswerTo(kViewer), 0);
    // A set shows who was asked, whatever the number of messages: both players need their port
    // opened toward the viewer, since he has to reach each of them.
    std::set<int32_t> opened;
    for (const auto& s : w.lobby.Of(KLVLobbyMsg::kOpenPortRequest))
        opened.insert(s.client);
    EXPECT_EQ(opened, (std::set<int32_t>{kHost, kOpponent}));
}

// The lobby is switched to a client whose room is at the other end of kLink. Only that link may
// make it ping an address, and only an address that can belong to a single host.
TEST_F(SeatedRoom, OpenPortRequestsComeFromTheRoomForReachableAddressesAndPingNineTimes)
{
    lobby.mode = ZQLobbyCallback::kClient;
    room.serverMode = false;
    lobby.serverLink = kLink;
    // The port travels in network byte order, hence htons before it is written as a plain 16-bit
    // field.
    auto open = [&](int32_t from, const char* ip, uint16_t port) {
        lobby.Deliver(from, Fields(KLVLobbyMsg::kOpenPortRequest).U32(Ip(ip)).U16(htons(port)).Done());
    };
    for (const char* refused : {"0.0.0.0", "255.255.255.255", "224.0.0.1", "239.1.2.3"})
        open(kLink, refused, 5000);
    open(kLink, "10.0.0.7", 0);
    open(kStranger, "10.0.0.7", 5000);  // a peer is not the room
    EXPECT_TRUE(lobby.openPorts.empty());

    open(kLink, "10.0.0.7", 5000);
    open(kLink, "10.0.0.7", 5000);  // one entry per address
    ASSERT_EQ(lobby.openPorts.size(), 1u);
    std::vector<int32_t> tries;
    // The first call passes 0 and must already count a try. The entry is removed in the call that
    // makes the ninth, so its counter can no longer be read and 9 is recorded in its place. An
    // entry removed too early would put the 9 too soon and fail the comparison; the bound of 12
    // ends the loop if it is never removed.
    for (int frame = 0; frame < 12 && !lobby.openPorts.empty(); ++frame) {
        lobby.OnOpenPortRequest(frame == 0 ? 0.0f : 2500.0f);
        tries.push_back(lobby.openPorts.empty() ? 9 : lobby.openPorts[0].tries);
    }
    EXPECT_EQ(tries, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(lobby.openPorts.empty());

    // The list stays bounded whatever the room asks.
    for (int i = 0; i < 100; ++i)
        open(kLink, ("10.0.1." + std::to_string(i + 1)).c_str(), 5000);
    EXPECT_LE(lobby.openPorts.size(), KLVLobbyCallback::kMaxOpenPorts);
}

// The room goes by the sending connection: the host's 1 is ignored although it is smaller than the
// 6 in force. The opponent's value can only lower the limit: 6 and 3 give 3, then 3 and 5 still
// give 3.
TEST(Spectating, TheSpectatorLimitComesFromTheOpponentAndReachesTheHost)
{
    WatchWorld w;
    w.game->maxSpectators = 6;
    w.lobby.Deliver(kHost, Fields(KLVLobbyMsg::kMaxSpectators).U32(w.Id()).U32(w.hana->id).U8(1).Done());
    EXPECT_EQ(w.game->maxSpectators, 6) << "not from the host";
    w.lobby.Deliver(kOpponent, Fields(KLVLobbyMsg::kMaxSpectators).U32(w.Id()).U32(w.rex->id).U8(3).Done());
    EXPECT_EQ(w.game->maxSpectators, 3);
    // Exactly one message, and to Hana: the ignored one was not passed on, and the one that took
    // effect was, so the host's program applies the same limit as the room.
    const auto sent = w.lobby.Of(KLVLobbyMsg::kMaxSpectators);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].client, kHost);
    w.lobby.Deliver(kOpponent, Fields(KLVLobbyMsg::kMaxSpectators).U32(w.Id()).U32(w.rex->id).U8(5).Done());
    EXPECT_EQ(w.game->maxSpectators, 3) << "the smaller stays";
}

TEST(Spectating, ASubscriptionOnTheRoomIsTheActingPlayersAndJoinsTheGamesChatRoom)
{
    WatchWorld w;
    w.AddGameChatRoom(9);
    // Mal names Vic in his own message. The two recipients left are the players, so neither Mal
    // nor Vic was added.
    w.lobby.Deliver(kMal, Fields(KLVGameMsg::kSubscribe).U32(w.vic->id).U32(w.Id()).Done());
    EXPECT_EQ(w.game->recipients.size(), 2u);
    w.lobby.Deliver(kViewer, Fields(KLVLobbyMsg::kSpectateRequest).U32(w.Id()).U32(w.vic->id).Done());
    w.lobby.Deliver(kHost, Fields(KLVLobbyMsg::kSpectateAnswer).U32(w.Id()).U32(w.vic->id).U8(0).Done());
    // This is taken only because the request and the host's acceptance came first. It adds the
    // viewer's connection as the last recipient and puts him in chat room 9, the one the game
    // names.
    w.lobby.Deliver(kViewer, Fields(KLVGameMsg::kSubscribe).U32(w.vic->id).U32(w.Id()).Done());
    ASSERT_EQ(w.game->recipients.size(), 3u);
    EXPECT_EQ(w.game->recipients.back().clientIndex, kViewer);
    EXPECT_EQ(w.vic->clientIndex, kViewer);
    EXPECT_TRUE(w.room.FindChatRoom(9)->IsMember(w.vic));

    // Unsubscribing undoes both steps together. A viewer left in the chat room would go on as a
    // member of a match he no longer watches.
    w.lobby.Deliver(kViewer, Fields(KLVGameMsg::kUnsubscribe).U32(w.vic->id).U32(w.Id()).Done());
    EXPECT_EQ(w.game->recipients.size(), 2u);
    EXPECT_FALSE(w.room.FindChatRoom(9)->IsMember(w.vic));
}

// The room takes a spectator's subscription only for a place it granted:
// a refusal, a grant never asked for, or one left unused, lets nobody in.
TEST(Spectating, TheRoomTakesOnlyTheSubscriptionsOfSpectatorsItAdmitted)
{
    // The waits bracket the lifetime of a granted place: 61000 ms after the answer it must still
    // hold, and at 76000 ms it must be gone. A changed lifetime has to stay between the two, and
    // above the 60 s that a viewer's program may need.
    struct Case {
        const char* what;
        int32_t hostAnswer;     // -1: Vic never asks
        uint32_t waitedMs;      // between the answer and the subscription
        bool watches;
    } cases[] = {
        {"admitted", KLVLobbyCallback::kSpectateAccepted, 0, true},
        {"admitted, subscribing late within the wait", KLVLobbyCallback::kSpectateAccepted, 29000, true},
        // Its program may take 30 s to set the match's players up and 30 s
        // more to reach both of them before it subscribes here.
        {"admitted, subscribing after both of its steps took their time", KLVLobbyCallback::kSpectateAccepted, 61000,
         true},
        {"admitted, the place lapsed", KLVLobbyCallback::kSpectateAccepted, 76000, false},
        {"refused, a private game", KLVLobbyCallback::kSpectatePrivate, 0, false},
        {"refused, muted", KLVLobbyCallback::kSpectateMuted, 0, false},
        {"never asked", -1, 0, false},
    };
    for (const Case& c : cases) {
        WatchWorld w;
        w.AddGameChatRoom(9);
        if (c.hostAnswer >= 0) {
            w.lobby.Deliver(kViewer, Fields(KLVLobbyMsg::kSpectateRequest).U32(w.Id()).U32(w.vic->id).Done());
            w.lobby.Deliver(kHost, Fields(KLVLobbyMsg::kSpectateAnswer).U32(w.Id()).U32(w.vic->id)
                                       .U8(uint32_t(c.hostAnswer)).Done());
            EXPECT_EQ(w.AnswerTo(kViewer), c.hostAnswer) << c.what;
        }
        // The clock moves only here, after the host's answer, so the whole wait counts against the
        // granted place and not against the pending request.
        w.clock.Advance(c.waitedMs);
        w.lobby.Deliver(kViewer, Fields(KLVGameMsg::kSubscribe).U32(w.vic->id).U32(w.Id()).Done());
        // Three recipients are the two players and Vic. Membership of the chat room has to agree
        // with it, so a refused viewer does not get in by that way either.
        EXPECT_EQ(w.game->recipients.size(), c.watches ? 3u : 2u) << c.what;
        EXPECT_EQ(w.room.FindChatRoom(9)->IsMember(w.vic), c.watches) << c.what;
    }
}

// Fifty ask at once while the game has room: the room forwards them all,
// and of the host's acceptances exactly the limit become places; only
// those get their ports opened and are taken when they subscribe.
TEST(Spectating, OfFiftyAskingAtOnceExactlyTheLimitGetIn)
{
    // With a limit of 1 a count that is off by one lets in nobody or two; with 6 several places
    // have to be handed out in a row.
    for (const int32_t limit : {1, 6}) {
        WatchWorld w;
        w.game->maxSpectators = limit;
        std::vector<KLVPlayer*> viewers;
        for (int32_t i = 0; i < 50; ++i)
            viewers.push_back(w.Seat("Viewer" + std::to_string(i), 100 + i));
        for (const KLVPlayer* v : viewers)
            w.lobby.Deliver(v->clientIndex, Fields(KLVLobbyMsg::kSpectateRequest).U32(w.Id()).U32(v->id).Done());
        // Forwarding a request takes no place. None has been granted yet, so even with a limit of
        // 1 all fifty pass.
        EXPECT_EQ(w.lobby.Of(KLVLobbyMsg::kSpectateRequest).size(), 50u) << limit;
        // The host accepts everybody, so the room has to keep the limit: with 6, six acceptances
        // are passed on and the other 44 reach their viewers as too many.
        for (const KLVPlayer* v : viewers)
            w.lobby.Deliver(kHost, Fields(KLVLobbyMsg::kSpectateAnswer).U32(w.Id()).U32(v->id).U8(0).Done());
        std::vector<const KLVPlayer*> admitted;
        int32_t refused = 0;
        for (const KLVPlayer* v : viewers) {
            const int32_t answer = w.AnswerTo(v->clientIndex);
            if (answer == KLVLobbyCallback::kSpectateAccepted)
                admitted.push_back(v);
            refused += answer == KLVLobbyCallback::kSpectateTooMany;
        }
        ASSERT_EQ(admitted.size(), size_t(limit));
        EXPECT_EQ(refused, 50 - limit);
        // Two requests for each admitted viewer, 12 with a limit of 6. Any more would mean that a
        // port was opened for somebody turned away.
        EXPECT_EQ(w.lobby.Of(KLVLobbyMsg::kOpenPortRequest).size(), size_t(2 * limit)) << "host and opponent each";

        // A request now is answered by the room itself.
        w.lobby.sent.clear();
        // Nobody has subscribed yet, so this refusal shows that granted places count against the
        // limit as well as viewers already watching. The list of sent messages was cleared to keep
        // the fifty earlier requests out of the check.
        w.lobby.Deliver(kViewer, Fields(KLVLobbyMsg::kSpectateRequest).U32(w.Id()).U32(w.vic->id).Done());
        EXPECT_TRUE(w.lobby.Of(KLVLobbyMsg::kSpectateRequest).empty()) << limit;
        EXPECT_EQ(w.AnswerTo(kViewer), KLVLobbyCallback::kSpectateTooMany) << limit;

        // All fifty subscribe, the refused ones too, and only those holding a place may be added.
        for (const KLVPlayer* v : viewers)
            w.lobby.Deliver(v->clientIndex, Fields(KLVGameMsg::kSubscribe).U32(v->id).U32(w.Id()).Done());
        int32_t watching = 0;
        // The sum of the spectator flags leaves out Hana and Rex, whose flag is 0.
        for (const Subscriber& s : w.game->recipients)
            watching += s.spectator;
        EXPECT_EQ(watching, limit);

        // A place given up is free for the next.
        const KLVPlayer* leaving = admitted.front();
        // Leaving must lower the count at once: the room then forwards Vic's request, which it
        // refused a moment ago.
        w.lobby.Deliver(leaving->clientIndex, Fields(KLVGameMsg::kUnsubscribe).U32(leaving->id).U32(w.Id()).Done());
        w.lobby.sent.clear();
        w.lobby.Deliver(kViewer, Fields(KLVLobbyMsg::kSpectateRequest).U32(w.Id()).U32(w.vic->id).Done());
        EXPECT_EQ(w.lobby.Of(KLVLobbyMsg::kSpectateRequest).size(), 1u) << limit;
    }
}

// A spectator the room takes is sent the match's catch-up, and the room
// says so on its status line and in its log, whether or not a board is up.
TEST(Spectating, ASpectatorTakenIsToldOnTheStatusLineAndInTheRoomLog)
{
    WatchWorld w;
    ZQSingleton<KLVLobbyCallback> published(&w.lobby);
    // Logging has to be on before the subscription arrives, as the log file is read back below.
    w.room.logOn = 1;
    w.lobby.Deliver(kViewer, Fields(KLVLobbyMsg::kSpectateRequest).U32(w.Id()).U32(w.vic->id).Done());
    w.lobby.Deliver(kHost, Fields(KLVLobbyMsg::kSpectateAnswer).U32(w.Id()).U32(w.vic->id).U8(0).Done());
    const std::string said = "Sending game update to spectator ...";
    // A reference, so it follows the later clearing and filling of the status lines; a copy would
    // still show the old ones.
    const auto& lines = w.lobby.statusLines;
    // Cleared just before the subscription, so the line can only come from taking the spectator
    // and not from his request or the answer.
    w.lobby.statusLines.clear();
    w.lobby.Deliver(kViewer, Fields(KLVGameMsg::kSubscribe).U32(w.vic->id).U32(w.Id()).Done());
    EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end());
    const std::string logged = ">>> Sending game update to spectator. (ClientID: " + std::to_string(kViewer) +
                               ", Game ID: " + std::to_string(w.Id()) + ")";
    const std::string log = FileTestFolder::ReadPath(w.room.LogPath());
    EXPECT_NE(log.find(logged), std::string::npos) << log;
    // A player's own subscription needs no catching up and says none.
    w.lobby.statusLines.clear();
    w.lobby.Deliver(kOpponent, Fields(KLVGameMsg::kSubscribe).U32(w.rex->id).U32(w.Id()).Done());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), said), lines.end());
}

// The opponent's program subscribes to the host's match, before or after
// the host's own match takes it on as its peer: either way it is one
// recipient, no spectator, and needs no catching up, so that a spectator
// still finds every place the host offers.
TEST(Spectating, TheOpponentsSubscriptionIsNoSpectatorsInEitherOrder)
{
    // Both orders must end in the same state. The subscription message and the match's own
    // AddSubscriber name the same connection, and whichever comes second has to find the first
    // one's entry and not add another.
    for (const bool subscribedFirst : {true, false}) {
        SCOPED_TRACE(subscribedFirst ? "subscribed first" : "the match's peer first");
        HostingProgram w;
        KLVPlayer *rex = w.rex, *vic = w.vic;
        KLVGameInstance* game = w.game;
        // With a single place, an opponent wrongly counted as a spectator would use it up, and
        // Vic's request at the end would be refused.
        game->maxSpectators = 1;
        const auto subscribe = Fields(KLVGameMsg::kSubscribe).U32(rex->id).U32(uint32_t(game->gameId)).Done();
        if (subscribedFirst)
            w.lobby.Deliver(kOpponent, subscribe);
        game->AddSubscriber(kOpponent, 0);  // what the match does once its peer is ready
        if (!subscribedFirst)
            w.lobby.Deliver(kOpponent, subscribe);
        ASSERT_EQ(game->recipients.size(), 1u);
        EXPECT_EQ(game->recipients.front().clientIndex, kOpponent);
        EXPECT_EQ(game->recipients.front().spectator, 0);
        EXPECT_EQ(game->SpectatorCount(), 0);
        EXPECT_TRUE(w.lobby.Of(KLVGameMsg::kCatchUp).empty());
        // The one place the host offers is still free.
        w.lobby.Deliver(kLink, Fields(KLVLobbyMsg::kSpectateRequest).U32(uint32_t(game->gameId)).U32(vic->id).Done());
        const auto answers = w.lobby.Of(KLVLobbyMsg::kSpectateAnswer);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].bytes[12], KLVLobbyCallback::kSpectateAccepted);
    }
}

// Ranks 0 to 9 belong in the list and other values do not. The list is split over several
// messages, each within the ordered limit and complete in itself with its own code and count.
TEST_F(SeatedRoom, TopPlayersListRanksZeroToNineAcrossMessagesThatFit)
{
    const int32_t client = 3;
    Seat("Asker", client);
    lobby.Deliver(client, Fields(KLVLobbyMsg::kTopPlayersRequest).Done());
    EXPECT_TRUE(lobby.sent.empty()) << "nobody is ranked";

    for (int i = 0; i < 300; ++i) {
        KLVPlayer* p = Seat("P" + std::to_string(i), 100 + i);
        // The first 200 get ranks 0 to 9, twenty players to each. The rest get 210 to 309, well
        // outside the range.
        p->rank = i < 200 ? i % 10 : 10 + i;
    }
    // A ranked player marked as deleted drops out, which leaves 199 of the 200.
    room.players[5]->status |= ZQLobbyPlayer::kDeletedByOwner;
    lobby.Deliver(client, Fields(KLVLobbyMsg::kTopPlayersRequest).Done());
    const auto sent = lobby.Of(KLVLobbyMsg::kTopPlayers);
    ASSERT_GT(sent.size(), 1u);
    std::set<uint32_t> listed;
    for (const auto& s : sent) {
        EXPECT_LE(s.bytes.size(), size_t(ZQLobbyCallback::kOrderedLimit));
        EXPECT_EQ(s.channel, ZQLobbyCallback::kReliable);
        EXPECT_EQ(s.client, client);
        // Each message is a 32-bit code and a 32-bit count, then 80 bits an entry: id, update
        // counter and 16 bits of status. The reads must follow that order and those widths, or
        // each later entry is read from the wrong place.
        ZQBitReader r(s.bytes.data(), int32_t(s.bytes.size()));
        uint32_t word = 0, count = 0;
        r.ReadBits(&word, 32);
        r.ReadBits(&count, 32);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0, counter = 0, status = 0;
            r.ReadBits(&id, 32);
            r.ReadBits(&counter, 32);
            r.ReadBits(&status, 16);
            const ZQLobbyPlayer* p = room.FindPlayer(id);
            ASSERT_NE(p, nullptr);
            EXPECT_LE(p->rank, 9);
            EXPECT_GE(p->rank, 0);
            listed.insert(id);
        }
    }
    EXPECT_EQ(listed.size(), 199u) << "every ranked player but the deleted one, once";
}

// The list carries only ids, counters and status, so the client has to ask for the rest. A player
// it has not met gets a record with a placeholder name until the details arrive.
TEST_F(SeatedRoom, AClientFetchesTheDetailsOfTheTopPlayers)
{
    lobby.mode = ZQLobbyCallback::kClient;
    room.serverMode = false;
    lobby.serverLink = kLink;
    KLVPlayer* known = Seat("Known", ZQLobbyPlayer::kNoClient);
    known->updateCounter = 3;
    // Three entries: the known player with the counter 3 he already has, the unknown player 50,
    // and the known player again with counter 4. The first needs no request and the other two need
    // one each, which makes the 2 expected below.
    const auto top = Fields(KLVLobbyMsg::kTopPlayers).U32(3).U32(known->id).U32(3).U16(0).U32(50).U32(1).U16(0)
                         .U32(known->id).U32(4).U16(1).Done();
    lobby.Deliver(kStranger, top);  // from a peer
    EXPECT_EQ(room.FindPlayer(50), nullptr);
    lobby.Deliver(kLink, top);
    ASSERT_NE(room.FindPlayer(50), nullptr);
    EXPECT_EQ(room.FindPlayer(50)->name, "New Player");
    // The new one at once, the known one only when its counter moved.
    EXPECT_EQ(lobby.Of(PlayerDetailsRequest).size(), 2u);
}

TEST(GameMessageRouting, EveryRoutedCodeReachesTheGameItsIdNames)
{
    WatchWorld w;
    auto other = std::make_unique<KLVGameInstance>();
    other->lobby = &w.lobby;
    // Taken before the move: the room owns the game afterwards, and this pointer is good only as
    // long as the room keeps it.
    KLVGameInstance* second = other.get();
    w.room.AddNewGame(std::move(other));
    // The ready message stands for the routed codes: it marks the peer
    // ready on the game it names and on no other.
    w.game->peerReady = 0;
    // Both flags start at 0, so a 1 can only come from the message. The two games have the same
    // players, which leaves the game id as the only thing to tell them apart.
    second->peerReady = 0;
    second->hostPlayer = w.hana;
    second->opponentPlayer = w.rex;
    w.rex->SetControl(std::make_unique<KLVNetPlayerControl>(w.rex));
    second->SetPlayer(0, w.rex);
    w.lobby.Deliver(kOpponent, Words({KLVGameMsg::kReady, uint32_t(second->gameId)}));
    EXPECT_EQ(second->peerReady, 1);
    EXPECT_EQ(w.game->peerReady, 0);
    // An unknown code of the game's range goes nowhere and changes nothing.
    const std::string before = w.Snapshot();
    w.lobby.Deliver(kOpponent, Words({0xD8A30114, w.Id()}));
    EXPECT_EQ(w.Snapshot(), before);
    EXPECT_TRUE(w.lobby.sent.empty());
}

// Every family's message as Mal (a member acting for someone else) or a
// connection without a login sends it: refused, the room unchanged.
TEST(ForgedSenders, EachIsRefusedAndChangesNothing)
{
    // The message is a function of the world and not ready bytes, since the ids of the players,
    // the game and the room are known only once that row's world is built.
    struct Row {
        const char* what;
        std::function<std::vector<uint8_t>(WatchWorld&)> message;
        std::set<uint32_t> refusals;  // the only codes that may answer Mal
    };
    const Row rows[] = {
        {"game info in Hana's name",
         [](WatchWorld& w) { return Fields(GameInfo).U32(w.hana->id).U32(0xFFFFFFFF).Done(); }, {}},
        {"game info over Hana's game", [](WatchWorld& w) { return Fields(GameInfo).U32(w.hana->id).U32(w.Id()).Done(); },
         {}},
        {"cancel", [](WatchWorld& w) { return Fields(CancelGame).U32(w.hana->id).U32(w.Id()).Done(); }, {}},
        {"join request", [](WatchWorld& w) { return Fields(JoinRequest).U32(w.vic->id).U32(w.hana->id).U32(w.Id()).Done(); },
         {}},
        {"join response",
         [](WatchWorld& w) { return Fields(JoinResponse).U32(1).U32(w.vic->id).U32(w.hana->id).U32(w.Id()).Done(); }, {}},
        {"start report", [](WatchWorld& w) { return Fields(GameInit).U32(w.rex->id).U32(w.hana->id).U32(w.Id()).Done(); },
         {}},
        {"connection confirmation", [](WatchWorld& w) { return Words({KLVGameMsg::kLobbyGameData, w.Id(), w.hana->id}); },
         {}},
        {"end, finished", [](WatchWorld& w) { return Fields(EndGame).U32(w.hana->id).U32(w.Id()).U32(0).Done(); }, {}},
        {"end, forfeit of another", [](WatchWorld& w) { return Fields(EndGame).U32(w.rex->id).U32(w.Id()).U32(3).Done(); },
         {}},
        {"end, cancel", [](WatchWorld& w) { return Fields(EndGame).U32(w.mal->id).U32(w.Id()).U32(4).Done(); }, {}},
        {"post news in Hana's name",
         [](WatchWorld& w) {
             // Hana is named as the author while the message comes from another connection. Mal
             // may be told the result, but no news may be stored.
             return Fields(PostNews).Guid(w.room.roomId).Str("Vic").U32(w.hana->id).Str("s").Str("b").Done();
         },
         {Type(PostNewsResult)}},
        {"request Vic's news",
         [](WatchWorld& w) { return Fields(RoomNewsRequest).Guid(w.room.roomId).U32(w.vic->id).U32(0).Done(); }, {}},
        {"engine edit", [](WatchWorld& w) { return Fields(PlayerEdit).U32(w.vic->id).Str("pw").Str("n").Done(); }, {}},
        {"game edit",
         [](WatchWorld& w) {
             // The edit names Vic's id. Going by that id and not by the sender would change Vic's
             // record, which the snapshot comparison is there to catch.
             return Fields(KLVLobbyMsg::kPlayerEdit).U32(w.vic->id).Str("pw").Str("n").Guid(ZQGuid{1, 2, 3, {4}})
                 .Str("").Str("").Done();
         },
         {Type(PlayerEditResult), Type(PlayerDetails)}},
        {"delete", [](WatchWorld& w) { return Fields(DeletePlayer).U32(w.vic->id).Done(); }, {}},
        {"permissions",
         [](WatchWorld& w) { return Fields(SetPermissions).U32(w.hana->id).U32(w.vic->id).Bits(0, 1).Bits(0, 1).Done(); },
         {Type(SetPermissionsResult)}},
        {"kick", [](WatchWorld& w) { return Fields(KickPlayer).U32(w.hana->id).U32(w.rex->id).Done(); },
         {Type(KickPlayerResult)}},
        {"local port", [](WatchWorld& w) { return Fields(KLVLobbyMsg::kLocalPort).U32(w.vic->id).U16(999).Done(); }, {}},
        {"max spectators",
         [](WatchWorld& w) { return Fields(KLVLobbyMsg::kMaxSpectators).U32(w.Id()).U32(w.rex->id).U8(0).Done(); }, {}},
        {"spectate request",
         [](WatchWorld& w) { return Fields(KLVLobbyMsg::kSpectateRequest).U32(w.Id()).U32(w.vic->id).Done(); }, {}},
        {"spectate answer",
         [](WatchWorld& w) { return Fields(KLVLobbyMsg::kSpectateAnswer).U32(w.Id()).U32(w.vic->id).U8(0).Done(); }, {}},
        {"subscribe", [](WatchWorld& w) { return Fields(KLVGameMsg::kSubscribe).U32(w.vic->id).U32(w.Id()).Done(); }, {}},
        {"unsubscribe", [](WatchWorld& w) { return Fields(KLVGameMsg::kUnsubscribe).U32(w.rex->id).U32(w.Id()).Done(); },
         {}},
        {"open chat room",
         [](WatchWorld& w) { return Fields(KLVLobbyMsg::kOpenChatRoom).U32(w.vic->id).Str("x").U32(0).Done(); }, {}},
    };
    for (const Row& row : rows) {
        // Each pair of row and sender gets its own world, so an effect in one cannot hide or cause
        // a difference in another.
        for (int32_t from : {kMal, kStranger}) {
            WatchWorld w;
            // Gives Vic mail, so that the request for his news has something it could wrongly
            // take.
            w.vic->mailbox.push_back(std::make_unique<NewsItem>());
            const auto bytes = row.message(w);
            const std::string before = w.Snapshot();
            w.lobby.Deliver(from, bytes);
            const std::string who = std::string(row.what) + (from == kMal ? " from a member" : " without a login");
            EXPECT_EQ(w.Snapshot(), before) << who;
            // Whatever is sent may go only back to the sender. Mal may get the codes his row
            // lists, and a connection without a login gets no answer at all, since the check
            // requires from to be kMal.
            for (const auto& s : w.lobby.sent) {
                EXPECT_EQ(s.client, from) << who;
                EXPECT_TRUE(from == kMal && row.refusals.count(CodeOf(s.bytes))) << who << " sent " << std::hex
                                                                                 << CodeOf(s.bytes);
            }
        }
        // A client takes none of it from a peer.
        WatchWorld client;
        // The room is now at the other end of kLink, so kMal is just a peer. Even messages a room
        // would answer must change nothing here.
        client.lobby.mode = ZQLobbyCallback::kClient;
        client.room.serverMode = false;
        client.lobby.serverLink = kLink;
        const auto bytes = row.message(client);
        const std::string before = client.Snapshot();
        client.lobby.Deliver(kMal, bytes);
        EXPECT_EQ(client.Snapshot(), before) << row.what << " at a client from a peer";
    }
}

}  // namespace
