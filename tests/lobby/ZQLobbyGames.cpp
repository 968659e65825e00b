/*
 * The tests hand the lobby encoded messages, each with the client number it came from, and then
 * check what it sent, the boxes it opened, and the fields of games and players. Some fixtures play
 * the room server, with players seated on client numbers; others play a host's program, which
 * hears the room through a link. Helpers at the top build and decode the raw bytes, so a test can
 * also send fields that contradict the sender. Steps within a test build on the state the earlier
 * ones left in the lobby, the room and the game, so their order matters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "support/SeatedRoom.h"

namespace {

// An announcement with the game's description after its head.
std::vector<uint8_t> WithDescription(Fields& head)
{
    // The description is a whole record of zero bits, appended byte by byte. The division drops a
    // remainder, so this relies on kBits being a multiple of eight.
    for (int i = 0; i < KLVGameInfoRecord::kBits / 8; ++i)
        head.U8(0);
    // The head is extended in place. Callers pass the reference that a chain on a temporary Fields
    // returns; the temporary lives until the full expression ends, and by then these bytes have
    // been returned by value.
    return head.Done();
}

using namespace LobbyMsg;

// These are client numbers, the connections that messages arrive on, and not player ids. A test
// can therefore pair one player's client with another player's id to speak in a false name.
constexpr int32_t kHost = 3, kRequester = 4, kOther = 5, kLink = 2;

// The words of a sent message after its code.
std::vector<uint32_t> WordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words;
    // Words are big-endian, so 00 00 00 05 reads as 5. Starting at 4 skips the code, which shifts
    // the indices: the first field after the code is word 0. A tail shorter than four bytes is
    // dropped, and a message with nothing after its code gives an empty vector.
    for (size_t at = 4; at + 4 <= bytes.size(); at += 4)
        words.push_back(uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                        bytes[at + 3]);
    return words;
}

// A game's information as a host's program could write it, naming any
// state, opponent and result.
std::vector<uint8_t> Described(uint32_t host, int32_t game, uint32_t state, uint32_t opponent, uint32_t result)
{
    // The buffer is larger than needed and starts zeroed; it is cut to the bytes really written
    // before it is returned, so the receiver sees no padding.
    std::vector<uint8_t> bytes(128, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    w.WriteBits(LobbyMsg::Type(GameInfo), 32);
    w.WriteBits(host, 32);
    w.WriteBits(uint32_t(game), 32);
    // Fields not set here go out with the record's own defaults.
    KLVGameInfoRecord info;
    info.state = state;
    info.opponentId = opponent;
    info.connectionResult = result;
    // This value serves as a marker: tests look for 4 in the game afterwards to see that the
    // host's terms were taken over even where the state, opponent and result were not.
    info.maxSpectators = 4;
    info.Write(w);
    bytes.resize(size_t(w.GetBytesUsed()));
    return bytes;
}

// The description the room sent in its last game information.
KLVGameInfoRecord LastDescription(const std::vector<RecordingLobby::Sent>& infos)
{
    KLVGameInfoRecord info;
    // With nothing sent there are no bytes to decode, and back() on an empty vector would be
    // undefined, so a default record is returned.
    if (infos.empty())
        return info;
    const auto& bytes = infos.back().bytes;
    ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
    // Three 32-bit words come before the record: the code, the host and the game id, in the order
    // Described writes them.
    reader.Skip(32 * 3);
    KLVMessageReader r(reader);
    info.Read(r);
    return info;
}

// The order is response, requester, host, game. The first two share a type, so the compiler will
// not notice a swap; the test with swapped fields uses exactly that.
std::vector<uint8_t> JoinAnswer(uint32_t response, uint32_t requester, uint32_t host, int32_t game)
{
    return Fields(JoinResponse).U32(response).U32(requester).U32(host).U32(uint32_t(game)).Done();
}

// The room server between Hana, who hosts a waiting game, and Rex.
class RoomHandshake : public SeatedRoom {
protected:
    RoomHandshake()
    {
        hana = Seat("Hana", kHost);
        rex = Seat("Rex", kRequester);
        cid = Seat("Cid", kOther);
        game = Host(hana);
    }
    // The requester is a parameter, separate from the client that delivers the message, so that a
    // test can let Cid ask in Rex's name.
    std::vector<uint8_t> Request(uint32_t requester) const
    {
        return Fields(JoinRequest).U32(requester).U32(hana->id).U32(uint32_t(game->gameId)).Done();
    }
    KLVPlayer *hana, *rex, *cid;
    KLVGameInstance* game;
};

// The room compares the client a message came from with the player named in it. A mismatch is
// dropped without any reply, on the way to the host as well as on the way back.
TEST_F(RoomHandshake, TheRoomForwardsOnlyTheRequestersOwnRequestAndOnlyTheHostsOneAnswer)
{
    lobby.Deliver(kOther, Request(rex->id));  // Cid asks in Rex's name
    EXPECT_TRUE(lobby.sent.empty());
    lobby.Deliver(kRequester, Request(rex->id));
    ASSERT_EQ(lobby.Of(JoinRequest).size(), 1u);
    EXPECT_EQ(lobby.Of(JoinRequest)[0].client, kHost);

    lobby.Deliver(kOther, JoinAnswer(1, rex->id, hana->id, game->gameId));      // not the host
    lobby.Deliver(kRequester, JoinAnswer(1, rex->id, hana->id, game->gameId));  // the requester itself
    EXPECT_TRUE(lobby.Of(JoinResponse).empty());
    // The first answer from the host's own client uses up the forwarded request. The second one,
    // with response 2, finds none waiting, so Rex gets a single message and its first word stays
    // 1.
    lobby.Deliver(kHost, JoinAnswer(1, rex->id, hana->id, game->gameId));
    lobby.Deliver(kHost, JoinAnswer(2, rex->id, hana->id, game->gameId));  // a second answer
    const auto answers = lobby.Of(JoinResponse);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].client, kRequester);
    EXPECT_EQ(WordsOf(answers[0].bytes)[0], 1u);
}

TEST_F(RoomHandshake, AnAnswerWithItsFirstTwoFieldsSwappedStillReachesTheRequester)
{
    // A requester whose id lies above the answers' range.
    auto made = std::make_unique<KLVPlayer>();
    // Max is added by hand so that his id can be fixed at 77. The pointer has to come from
    // AddPlayer, because made is empty after the move.
    made->name = "Max";
    made->id = 77;
    KLVPlayer* max = static_cast<KLVPlayer*>(room.AddPlayer(std::move(made)));
    room.BindClient(max, 8);
    max->status = ZQLobbyPlayer::kOnline;
    lobby.connected.insert(8);
    lobby.Deliver(8, Request(max->id));
    // The answer carries 77 where the response belongs and 2 where the requester belongs. An id of
    // 77 cannot be a response, so the room can tell them apart, and Max receives them in the usual
    // order, 2 and then 77.
    lobby.Deliver(kHost, JoinAnswer(max->id, 2, hana->id, game->gameId));
    const auto answers = lobby.Of(JoinResponse);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].client, 8);
    EXPECT_EQ(WordsOf(answers[0].bytes)[0], 2u);
    EXPECT_EQ(WordsOf(answers[0].bytes)[1], 77u);
}

// The host's program, a member of the room.
class HostProgram : public SeatedRoom {
protected:
    HostProgram()
    {
        // The shared set-up is turned from a room server into a member's program here, before
        // anyone is seated. Messages from kLink then count as the room's own word.
        lobby.mode = ZQLobbyCallback::kClient;
        room.serverMode = false;
        lobby.serverLink = kLink;
        lobby.connected.insert(kLink);
        lobby.onlineScene = &scene;
        hana = Seat("Hana", ZQLobbyCallback::kOwnClient);
        // Rex and Cid have no client in this program, since it reaches them through the room. Hana
        // is the program's own player.
        rex = Seat("Rex", ZQLobbyPlayer::kNoClient);
        cid = Seat("Cid", ZQLobbyPlayer::kNoClient);
        game = Host(hana);
        lobby.currentGame = game;
    }
    // The scene belongs to this class and is destroyed before the base class that holds the lobby,
    // so the lobby's pointer to it is cleared first.
    ~HostProgram() override { lobby.onlineScene = nullptr; }
    std::vector<uint8_t> Request(uint32_t requester) const
    {
        return Fields(JoinRequest).U32(requester).U32(hana->id).U32(uint32_t(game->gameId)).Done();
    }
    RecordingOnlineScene scene;
    KLVPlayer *hana, *rex, *cid;
    KLVGameInstance* game;
};

// One question can be open at a time. While Rex's is open, a repeat from Rex is ignored without a
// new box, and a request from Cid is answered busy at once without asking Hana.
TEST_F(HostProgram, TheHostAsksOnceAndAnswersOthersBusy)
{
    lobby.Deliver(kLink, Request(rex->id));
    EXPECT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameAsked);
    ASSERT_EQ(scene.boxes.size(), 1u);
    EXPECT_EQ(scene.boxes[0].text, "Rex would like to join your game.\r\nDo you accept?");
    EXPECT_EQ(scene.boxes[0].dialogId, 5);
    EXPECT_EQ(scene.boxes[0].buttons, 6u);

    lobby.Deliver(kLink, Request(rex->id));  // the same request again
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_EQ(scene.boxes.size(), 1u);

    lobby.Deliver(kLink, Request(cid->id));
    const auto busy = lobby.Of(JoinResponse);
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(WordsOf(busy[0].bytes)[0], uint32_t(ZQLobbyCallback::JoinBusy));
    EXPECT_EQ(WordsOf(busy[0].bytes)[1], cid->id);
    // Searching backwards from position 0 can match only at the start, so this checks the line's
    // beginning and leaves the rest of its text free.
    EXPECT_EQ(lobby.statusLines.back().rfind("Second join request received.", 0), 0u);

    // A request from a peer is not the room's.
    lobby.Deliver(9, Request(cid->id));
    EXPECT_EQ(lobby.Of(JoinResponse).size(), 1u);
}

TEST_F(HostProgram, AcceptingSetsTheMatchUp)
{
    lobby.Deliver(kLink, Request(rex->id));
    // The call names just the answer. The requester, host and game in the message come from the
    // question that Rex's request opened, so that request has to be delivered first.
    lobby.SendJoinResponse(ZQLobbyCallback::JoinAccepted);
    const auto answers = lobby.Of(JoinResponse);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].client, kLink);
    // In order: the response 1, the requester, the host and the game, the same layout JoinAnswer
    // builds.
    EXPECT_EQ(WordsOf(answers[0].bytes), (std::vector<uint32_t>{1, rex->id, hana->id, uint32_t(game->gameId)}));
    EXPECT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameInitialising);
    EXPECT_EQ(game->state, ZQLobbyGame::kStarting);
    EXPECT_EQ(game->opponentPlayer, rex);
    // The host takes colour 1 and the joining player 0. Hana is steered locally and Rex over the
    // network, as seen from the host's program.
    EXPECT_EQ(hana->colour, 1);
    EXPECT_EQ(rex->colour, 0);
    EXPECT_TRUE(hana->HasLocalControl());
    EXPECT_TRUE(rex->HasNetworkControl());
    EXPECT_EQ(lobby.selectedPlayer, rex);

    // No question is open any more: a late answer sends nothing.
    lobby.sent.clear();
    lobby.SendJoinResponse(ZQLobbyCallback::JoinDeclined);
    EXPECT_TRUE(lobby.sent.empty());
}

// The room describes a game as waiting until the host's answer reaches
// it, so a description sent just before can arrive after either player
// has set the match up. Read whole, it put the match back to waiting: the
// program stopped connecting to its opponent and the match never started.
class LateDescription : public HostProgram {
protected:
    // Rex hosts game 40, which Hana may join.
    KLVGameInstance* RexsGame()
    {
        auto other = std::make_unique<KLVGameInstance>();
        other->lobby = &lobby;
        other->gameId = 40;
        other->hostPlayerId = int32_t(rex->id);
        other->hostPlayer = rex;
        // The plain pointer is taken before the move, which leaves other empty. The room owns the
        // game from then on.
        KLVGameInstance* made = other.get();
        room.AddGame(std::move(other));
        return made;
    }
    // Expects a match that is already being set up and is the lobby's current one. It then
    // delivers a late description that says waiting with no opponent, and checks that state and
    // opponent stay while maxSpectators is still taken from the message.
    void ExpectTheWaitingDescriptionLeavesItBeingSetUp(KLVGameInstance* match, uint32_t host, KLVPlayer* opponent)
    {
        // A failed assertion here ends just this helper and not the calling test, which is why the
        // helper is the last step of its callers.
        ASSERT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameInitialising);
        ASSERT_EQ(lobby.currentGame, match);
        lobby.Deliver(kLink, Described(host, match->gameId, ZQLobbyGame::kWaiting, 0xFFFFFFFFu, 0));
        EXPECT_EQ(match->state, ZQLobbyGame::kStarting);
        EXPECT_EQ(match->opponentPlayer, opponent);
        EXPECT_EQ(match->opponentPlayerId, int32_t(opponent->id));
        EXPECT_EQ(match->maxSpectators, 4) << "the host's terms still come";
    }
};

TEST_F(LateDescription, OnTheHost)
{
    lobby.Deliver(kLink, Request(rex->id));
    lobby.SendJoinResponse(ZQLobbyCallback::JoinAccepted);
    ExpectTheWaitingDescriptionLeavesItBeingSetUp(game, hana->id, rex);
}

TEST_F(LateDescription, OnTheRequester)
{
    // The roles are reversed here: Hana is the requester and Rex the host, so in Rex's game the
    // opponent that must survive is Hana. The acceptance also moves currentGame from her own game
    // to game 40.
    KLVGameInstance* joined = RexsGame();
    lobby.SendJoinRequest(hana->id, rex->id, 40);
    lobby.Deliver(kLink, JoinAnswer(1, hana->id, rex->id, 40));
    ExpectTheWaitingDescriptionLeavesItBeingSetUp(joined, rex->id, hana);
}

// The counterpart of the two tests above: game 40 is merely listed here and not being set up, so
// the description's state and opponent are both taken, with Cid as the opponent.
TEST_F(LateDescription, WithNoMatchUnderWayTheRoomsWordHolds)
{
    const KLVGameInstance* listed = RexsGame();
    lobby.Deliver(kLink, Described(rex->id, 40, ZQLobbyGame::kPlaying, cid->id, 0));
    EXPECT_EQ(listed->state, ZQLobbyGame::kPlaying);
    EXPECT_EQ(listed->opponentPlayerId, int32_t(cid->id));
}

// Being muted is refused even for a public game, while a private game lets friends through to the
// question. The refusals go out without Hana being asked.
TEST_F(HostProgram, APrivateGameRefusesStrangersAndAMutedPlayerAtOnce)
{
    struct Case {
        const char* what;
        uint8_t privateGame;
        uint16_t permissions;
        uint32_t answer;  // 0: the host is asked
    } cases[] = {
        {"public, plain", 0, 0, 0},
        {"public, muted", 0, ZQLobbyPlayer::kMuted, ZQLobbyCallback::JoinDeclined},
        {"private, friend", 1, ZQLobbyPlayer::kFriend, 0},
        {"private, stranger", 1, 0, ZQLobbyCallback::JoinDeclined},
    };
    for (const Case& c : cases) {
        // The previous case can leave a question from Rex open. Without the return to idle, his
        // next request would count as a repeat and be ignored, so the muted case would see no
        // refusal.
        lobby.gameState.SetState(ZQLobbyCallback::kGameIdle, 0.0f, nullptr, nullptr);
        lobby.sent.clear();
        game->privateGame = c.privateGame;
        rex->permissions = c.permissions;
        lobby.Deliver(kLink, Request(rex->id));
        const auto answers = lobby.Of(JoinResponse);
        if (c.answer == 0) {
            EXPECT_TRUE(answers.empty()) << c.what;
            EXPECT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameAsked) << c.what;
        } else {
            ASSERT_EQ(answers.size(), 1u) << c.what;
            EXPECT_EQ(WordsOf(answers[0].bytes)[0], c.answer) << c.what;
        }
    }
}

TEST_F(HostProgram, JoiningWhileHostingCancelsTheOwnGameFirst)
{
    // Hana asks to join Rex's game while her own waits.
    auto other = std::make_unique<KLVGameInstance>();
    other->lobby = &lobby;
    other->gameId = 40;
    other->hostPlayerId = int32_t(rex->id);
    other->hostPlayer = rex;
    room.AddGame(std::move(other));
    // The id is copied now because accepting the join removes Hana's own game from the room, and
    // the game pointer must not be read after that.
    const int32_t ownGame = game->gameId;
    // Asking does not yet cancel anything. Hana's own game goes when Rex accepts, so a refusal
    // would not have cost her the game.
    lobby.SendJoinRequest(hana->id, rex->id, 40);
    EXPECT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameJoining);
    EXPECT_FLOAT_EQ(lobby.gameState.GetTimeLeft(), 20000.0f);

    // Game 41 is not the one asked for, so this acceptance is turned away and the join goes on
    // waiting; the right answer for game 40 still succeeds afterwards.
    lobby.Deliver(kLink, JoinAnswer(1, hana->id, rex->id, 41));
    EXPECT_EQ(lobby.statusLines.back(), "Incorrect join response received");
    lobby.Deliver(kLink, JoinAnswer(1, hana->id, rex->id, 40));
    ASSERT_EQ(lobby.Of(CancelGame).size(), 1u);
    // A cancel carries the player in word 0 and the game in word 1.
    EXPECT_EQ(WordsOf(lobby.Of(CancelGame)[0].bytes)[1], uint32_t(ownGame));
    EXPECT_EQ(room.FindGame(ownGame), nullptr);
    EXPECT_EQ(hana->status & ZQLobbyPlayer::kHosting, 0);
    EXPECT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameInitialising);
    EXPECT_EQ(lobby.currentGame->gameId, 40);
}

// Each refusal opens one box with the host's name in it and returns the state to idle, which lets
// the next round ask again.
TEST_F(HostProgram, ARefusalNamesTheHost)
{
    struct Case {
        uint32_t response;
        const char* text;
    } cases[] = {
        {2, "Rex declined your request\r\nto join this game."},
        {5, "Rex did not respond to\r\nyour request to join this game."},
        {6, "Rex is presently busy with\r\nanother request and cannot answer yours.\r\nTry again later."},
        {3, "There was a host side error\r\nprocessing your join request."},
    };
    for (const Case& c : cases) {
        // Boxes pile up in the scene, so they are cleared to let the count of one hold for each
        // response.
        scene.boxes.clear();
        lobby.SendJoinRequest(hana->id, rex->id, 40);
        lobby.Deliver(kLink, JoinAnswer(c.response, hana->id, rex->id, 40));
        ASSERT_EQ(scene.boxes.size(), 1u) << c.response;
        EXPECT_EQ(scene.boxes[0].text, c.text);
        EXPECT_EQ(scene.boxes[0].timeoutMs, 15000);
        EXPECT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameIdle);
    }
    // The loop ended in idle with no request pending, so even a well-formed refusal is now
    // unexpected and is noted in the status line.
    lobby.Deliver(kLink, JoinAnswer(2, hana->id, rex->id, 40));
    EXPECT_EQ(lobby.statusLines.back(), "Unexpected join response received");
}

// With a scene, an expiry opens a box and leaves the state as it was. Without one there is nobody
// to ask, so the lobby moves on by itself: a join goes idle, a set-up sends EndGame and starts
// ending, and an ending goes idle.
TEST_F(HostProgram, TheExpiriesOfTheJoinTheSetUpAndTheEnd)
{
    struct Case {
        int32_t state;
        bool withScene;
        int32_t dialog;     // the box shown; -1 none
        int32_t stateAfter;
        uint32_t sentCode;  // 0 nothing
    } cases[] = {
        {ZQLobbyCallback::kGameJoining, true, 9, ZQLobbyCallback::kGameJoining, 0},
        {ZQLobbyCallback::kGameJoining, false, -1, ZQLobbyCallback::kGameIdle, 0},
        {ZQLobbyCallback::kGameInitialising, true, 11, ZQLobbyCallback::kGameInitialising, 0},
        {ZQLobbyCallback::kGameInitialising, false, -1, ZQLobbyCallback::kGameEnding, EndGame},
        {ZQLobbyCallback::kGameEnding, true, 12, ZQLobbyCallback::kGameEnding, 0},
        {ZQLobbyCallback::kGameEnding, false, -1, ZQLobbyCallback::kGameIdle, 0},
    };
    for (const Case& c : cases) {
        scene.boxes.clear();
        lobby.sent.clear();
        lobby.onlineScene = c.withScene ? &scene : nullptr;
        // The game is put back into play for every case, because an ending that runs out without a
        // scene marks it ended and clears currentGame.
        lobby.currentGame = game;
        game->state = ZQLobbyGame::kPlaying;
        game->opponentPlayerId = int32_t(rex->id);
        game->opponentPlayer = rex;
        lobby.gameState.SetState(c.state, 0.0f, nullptr, nullptr);
        lobby.gameState.SetInt(ZQLobbyCallback::kKeyGame, game->gameId);
        lobby.gameState.SetInt(ZQLobbyCallback::kKeyPlayer, int32_t(hana->id));
        // The expiry is raised directly, so no time has to pass in the test.
        lobby.OnStateTimeout(lobby.gameState);
        const std::string what = std::to_string(c.state) + (c.withScene ? " with a scene" : " without one");
        if (c.dialog >= 0) {
            ASSERT_EQ(scene.boxes.size(), 1u) << what;
            EXPECT_EQ(scene.boxes[0].dialogId, c.dialog) << what;
        }
        EXPECT_EQ(lobby.gameState.GetState(), c.stateAfter) << what;
        EXPECT_EQ(lobby.Of(c.sentCode ? c.sentCode : 0xFFFFFFFF).size(), c.sentCode ? 1u : 0u) << what;
        // Giving up a set-up takes two steps: the game is first marked given up while the lobby
        // waits in its ending state, and the expiry of that state then marks it ended and lets go
        // of it.
        if (c.state == ZQLobbyCallback::kGameInitialising && !c.withScene) {
            EXPECT_EQ(game->state, ZQLobbyGame::kGivenUp) << what;
        }
        if (c.state == ZQLobbyCallback::kGameEnding && !c.withScene) {
            EXPECT_EQ(game->state, ZQLobbyGame::kEnded) << what;
            EXPECT_EQ(lobby.currentGame, nullptr) << what;
        }
    }
}

// A match in play on the room server between Hana and Rex; Ada administers.
struct MatchWorld : RoomWorld {
    MatchWorld()
    {
        // The match is written straight into the objects instead of going through the join
        // handshake. The struct has no tie to the test framework, so table tests can build a fresh
        // one per case, and RoomMatch wraps it for the others.
        hana = Seat("Hana", kHost);
        rex = Seat("Rex", kRequester);
        ada = Seat("Ada", kOther, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kAdministrator);
        game = Host(hana);
        game->opponentPlayerId = int32_t(rex->id);
        game->opponentPlayer = rex;
        game->state = ZQLobbyGame::kPlaying;
        hana->colour = 1;
        rex->colour = 0;
        for (KLVPlayer* p : {hana, rex}) {
            // Plain assignment replaces the whole status, so Hana's hosting flag from Host is gone
            // here and she counts as in a game.
            p->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kInGame;
            p->hostedGame = game;
        }
    }
    // The player is named apart from the sending client, as in the join requests, so an end can be
    // sent in someone else's name.
    std::vector<uint8_t> End(uint32_t player, uint32_t reason) const
    {
        return Fields(EndGame).U32(player).U32(uint32_t(game->gameId)).U32(reason).Done();
    }
    KLVPlayer *hana, *rex, *ada;
    KLVGameInstance* game;
};

class RoomMatch : public testing::Test, public MatchWorld {};

// Covers who may end a match and what it costs. The sender must be the player named; a forfeit
// gives that player a quit, a cancel needs the administrator, and a finish counts only once the
// last results are out. A lost connection tells both players but leaves the game confirming, with
// no verdict yet.
TEST(RoomEnd, TheReasonsOfAnEnd)
{
    struct Case {
        const char* what;
        int32_t from;
        int32_t player;  // 0 Hana, 1 Rex, 2 Ada
        uint32_t reason;
        uint32_t hostTally, opponentTally;
        uint8_t lastResults;
        bool ends;
        int32_t state, result;
        int32_t hanaWins, rexWins, hanaQuits, rexQuits;
    } cases[] = {
        {"abandoned by the host", kHost, 0, 1, 0, 0, 0, true, ZQLobbyGame::kEnded, 1, 0, 0, 0, 0},
        {"lost connection", kRequester, 1, 2, 0, 0, 0, true, ZQLobbyGame::kConfirming, 0, 0, 0, 0, 0},
        {"the opponent forfeits", kRequester, 1, 3, 0, 0, 0, true, ZQLobbyGame::kEnded, 6, 0, 0, 0, 1},
        {"the host forfeits", kHost, 0, 3, 0, 0, 0, true, ZQLobbyGame::kEnded, 5, 0, 0, 1, 0},
        {"a forfeit in the other's name", kHost, 1, 3, 0, 0, 0, false, ZQLobbyGame::kPlaying, 0, 0, 0, 0, 0},
        {"a cancel by a player", kHost, 0, 4, 0, 0, 0, false, ZQLobbyGame::kPlaying, 0, 0, 0, 0, 0},
        {"a cancel by the administrator", kOther, 2, 4, 0, 0, 0, true, ZQLobbyGame::kEnded, 10, 0, 0, 0, 0},
        {"finished before the last results", kHost, 0, 0, 2, 1, 0, false, ZQLobbyGame::kPlaying, 0, 0, 0, 0, 0},
        {"finished, a tie goes to the host", kHost, 0, 0, 3, 3, 1, true, ZQLobbyGame::kEnded, 8, 1, 0, 0, 0},
        {"finished, the opponent ahead", kRequester, 1, 0, 2, 3, 1, true, ZQLobbyGame::kEnded, 9, 0, 1, 0, 0},
        {"an end from someone not playing", kOther, 2, 1, 0, 0, 0, false, ZQLobbyGame::kPlaying, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MatchWorld w;
        const KLVPlayer* players[3] = {w.hana, w.rex, w.ada};
        // The results are indexed by colour: 1 is Hana, the host, and 0 is Rex. With awards of 3
        // and 3 the tie goes to the host with result 8; with 2 and 3 Rex wins with result 9.
        w.game->levelResults[1].award = c.hostTally;
        w.game->levelResults[0].award = c.opponentTally;
        w.game->lastResultsSent = c.lastResults;
        // A refused end must leave no trace, so the room's state is captured before delivery and
        // compared afterwards.
        const std::string before = w.Snapshot();
        w.lobby.Deliver(c.from, w.End(players[c.player]->id, c.reason));
        EXPECT_EQ(w.game->state, c.state) << c.what;
        EXPECT_EQ(w.game->result, c.result) << c.what;
        EXPECT_EQ(w.hana->wins, c.hanaWins) << c.what;
        EXPECT_EQ(w.rex->wins, c.rexWins) << c.what;
        // A decided match gives one win and one loss, so the losses of both players add up to the
        // wins; for a forfeit or an abandoned match both sums are zero.
        EXPECT_EQ(w.hana->losses + w.rex->losses, c.hanaWins + c.rexWins) << c.what;
        EXPECT_EQ(w.hana->quits, c.hanaQuits) << c.what;
        EXPECT_EQ(w.rex->quits, c.rexQuits) << c.what;
        const auto ends = w.lobby.Of(EndGame);
        if (!c.ends) {
            EXPECT_EQ(w.Snapshot(), before) << c.what;
            EXPECT_TRUE(w.lobby.sent.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(ends.size(), 2u) << c.what;
        EXPECT_EQ(ends[0].client, kHost) << c.what;
        EXPECT_EQ(ends[1].client, kRequester) << c.what;
        EXPECT_EQ(w.hana->status & (ZQLobbyPlayer::kInGame | ZQLobbyPlayer::kHosting), 0) << c.what;
        EXPECT_TRUE(w.room.saveDue) << c.what;
        // Members learn the result from the game's description.
        w.lobby.Deliver(kOther, Fields(GameInfoRequest).U32(uint32_t(w.game->gameId)).Done());
        const KLVGameInfoRecord told = LastDescription(w.lobby.Of(GameInfo));
        EXPECT_EQ(told.state, uint32_t(c.state)) << c.what;
        EXPECT_EQ(told.connectionResult, uint32_t(c.result)) << c.what;
    }
}

// The copy names its last board again as the next one, so a finished match
// is known by the level change on the last board.
TEST(RoomEnd, AFinishedMatchEndsOnceTheCopyChangedLevelOnItsLastBoard)
{
    struct Case {
        const char* what;
        size_t boards;
        int32_t levelIndex, state;
        bool ends;
    } cases[] = {
        {"one board, its results out", 1, 0, ZQLobbyGame::kLevelChange, true},
        {"one board, still in play", 1, 0, ZQLobbyGame::kPlaying, false},
        {"the first of two boards", 2, 0, ZQLobbyGame::kLevelChange, false},
        {"the last of two boards", 2, 1, ZQLobbyGame::kLevelChange, true},
    };
    // The last board has index boards - 1. With two boards, index 0 at a level change is too early
    // and index 1 ends the match; with one board, index 0 is already the last, but the level
    // change must have come.
    for (const Case& c : cases) {
        MatchWorld w;
        Board board;
        for (size_t i = 0; i < c.boards; ++i)
            board.layers.push_back(std::make_unique<BoardLayer>());
        w.game->board = &board;
        w.game->levelIndex = c.levelIndex;
        w.game->state = c.state;
        w.game->levelOver = c.state == ZQLobbyGame::kLevelChange;
        w.game->levelResults[1].award = 3;
        w.lobby.Deliver(kHost, w.End(w.hana->id, 0));
        EXPECT_EQ(w.game->state == ZQLobbyGame::kEnded, c.ends) << c.what;
        EXPECT_EQ(w.hana->wins, c.ends ? 1 : 0) << c.what;
        // The board lives on the stack and is destroyed before w, so the game has to let go of it
        // first.
        w.game->board = nullptr;
    }
}

TEST_F(RoomMatch, ALostConnectionWaitsForConfirmationsAndGivesTheSilentSideAQuit)
{
    lobby.Deliver(kHost, End(hana->id, 2));
    ASSERT_EQ(game->state, ZQLobbyGame::kConfirming);
    EXPECT_FLOAT_EQ(game->confirmTime, 2500.0f);
    // Here one side is confirmed and the other is not. The quit goes to Rex alone and the result
    // is 3, whereas the next test, where neither side confirms, ends with 4 and a quit for both.
    lobby.ReportConnectionResult(game->gameId, 1, 0);
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded);
    EXPECT_EQ(game->result, 3);
    EXPECT_EQ(rex->quits, 1);
    EXPECT_EQ(hana->quits, 0);
    lobby.Deliver(kOther, Fields(GameInfoRequest).U32(uint32_t(game->gameId)).Done());
    EXPECT_EQ(LastDescription(lobby.Of(GameInfo)).connectionResult, 3u);
}

TEST_F(RoomMatch, TheRoomsOwnUpdateRunsOutTheConfirmationsOfAMatchItReferees)
{
    game->isReferee = 1;
    lobby.Deliver(kHost, End(hana->id, 2));
    ASSERT_EQ(game->state, ZQLobbyGame::kConfirming);
    lobby.Update(16.0f);
    EXPECT_EQ(game->state, ZQLobbyGame::kConfirming) << "the countdown runs first";
    // The confirmation time is 2500, and 157 updates of 16 cover it. The limit of 400 leaves ample
    // room, yet makes a countdown that never runs out fail the test instead of hanging it.
    for (int frame = 0; frame < 400 && game->state == ZQLobbyGame::kConfirming; ++frame)
        lobby.Update(16.0f);
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded);
    EXPECT_EQ(game->result, 4) << "neither side confirmed";
    EXPECT_EQ(hana->quits, 1);
    EXPECT_EQ(rex->quits, 1);
}

TEST_F(RoomMatch, TheRoomFileIsWrittenOnceAFrame)
{
    const std::string path = room.RoomFilePath();
    lobby.Deliver(kRequester, End(rex->id, 3));
    EXPECT_FALSE(folder.Exists("rooms/" + GuidToText(room.roomId) + ".kvl")) << "not at once";
    // Ending the match only marks the room as due for saving. This update takes the mark away and
    // passes the data on, and the flush must come before looking for the file, because another
    // thread writes it.
    lobby.Update(16.0f);
    // The frame hands the file to the saver thread.
    EXPECT_FALSE(room.saveDue);
    room.FlushSaves();
    EXPECT_TRUE(folder.Exists("rooms/" + GuidToText(room.roomId) + ".kvl"));
}

TEST_F(RoomMatch, ChangesThatKeepComingShareAWriteEveryTwoSeconds)
{
    lobby.Deliver(kRequester, End(rex->id, 3));
    lobby.Update(16.0f);
    room.FlushSaves();
    const std::string first = FileTestFolder::ReadPath(room.RoomFilePath());
    ASSERT_FALSE(first.empty());
    // The first save has just happened, so this change has to wait: the file stays as it was and
    // saveDue stays set through the next frame.
    lobby.Deliver(kHost, Fields(PlayerEdit).U32(hana->id).Str("").Str("second change").Done());
    lobby.Update(16.0f);
    room.FlushSaves();
    EXPECT_EQ(FileTestFolder::ReadPath(room.RoomFilePath()), first) << "not in the next frame";
    EXPECT_TRUE(room.saveDue) << "still due";
    // 130 frames of 16 ms are 2080 ms, just past the two seconds between writes.
    for (int frame = 0; frame < 130; ++frame)
        lobby.Update(16.0f);
    room.FlushSaves();
    EXPECT_NE(FileTestFolder::ReadPath(room.RoomFilePath()).find("second change"), std::string::npos);
    EXPECT_FALSE(room.saveDue);
}

TEST_F(SeatedRoom, AGameListAnswersEachListedIdOnce)
{
    KLVPlayer* hana = Seat("Hana", kHost);
    KLVPlayer* rex = Seat("Rex", kRequester);
    KLVGameInstance* live = Host(hana);
    // A request that lists one gone id many times and the live game.
    Fields request(GameListRequest);
    // The count covers the twenty copies of 999 and the one live id. The repeats are folded
    // together, so Rex gets one GameGone and one GameInfo instead of twenty-one answers.
    request.U16(21);
    for (int i = 0; i < 20; ++i)
        request.U32(999);
    request.U32(uint32_t(live->gameId));
    lobby.Deliver(kRequester, request.Done());
    EXPECT_EQ(lobby.Of(GameGone).size(), 1u);
    EXPECT_EQ(lobby.Of(GameInfo).size(), 1u);
    (void)rex;

    // A client asks for its 62 newest ids only.
    SeatLobby client;
    client.serverLink = kLink;
    std::vector<int32_t> known;
    for (int32_t id = 1; id <= 100; ++id)
        known.push_back(id);
    client.RequestGameList(known);
    ASSERT_EQ(client.sent.size(), 1u);
    const auto& bytes = client.sent[0].bytes;
    EXPECT_EQ(uint32_t(bytes[4]) << 8 | bytes[5], 62u);
    // Four bytes of code, two of count and 62 ids of four bytes make 254. One more id would make
    // 258 and no longer fit in 256 bytes.
    EXPECT_EQ(bytes.size(), 6u + 62u * 4u);
    // The first id starts at byte 6 in big-endian order, so its lowest byte is at 6 + 3, and 100
    // fits in that byte.
    EXPECT_EQ(bytes[6 + 3], 100) << "newest first";
}

// A client that lists more games than its request holds writes its whole
// count but only the 62 ids that fit: the room answers for those ids and
// sends every live game, as for any list.
TEST_F(SeatedRoom, AGameListCountingMoreIdsThanItHoldsIsAnsweredForTheIdsItCarries)
{
    KLVPlayer* hana = Seat("Hana", kHost);
    Seat("Rex", kRequester);
    KLVGameInstance* live = Host(hana);
    Fields request(GameListRequest);
    // The count says 80 but just 62 ids follow: 999 once and the live game 61 times. The message
    // has the full 254 bytes, so the room accepts it and does not count it as cut short.
    request.U16(80);
    request.U32(999);
    for (int i = 1; i < 62; ++i)
        request.U32(uint32_t(live->gameId));
    const std::vector<uint8_t> bytes = request.Done();
    ASSERT_EQ(bytes.size(), 6u + 62u * 4u) << "as full as the client's 256 bytes";
    lobby.Deliver(kRequester, bytes);
    EXPECT_EQ(lobby.Of(GameGone).size(), 1u);
    EXPECT_EQ(lobby.Of(GameInfo).size(), 1u);
    EXPECT_EQ(lobby.GetRefusals().cutShort, 0u);

    // A request that ends inside the ids it says it has is still cut short.
    lobby.sent.clear();
    Fields cut(GameListRequest);
    // With 40 ids the message has 166 bytes, well below a full request, so the missing ids cannot
    // be explained by the client's buffer. The room refuses it whole and does not answer even for
    // the ids present.
    cut.U16(80);
    for (int i = 0; i < 40; ++i)
        cut.U32(999);
    lobby.Deliver(kRequester, cut.Done());
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_EQ(lobby.GetRefusals().cutShort, 1u);
}

TEST_F(SeatedRoom, AGameIdAHostBringsBackIsNeverGivenToAnother)
{
    KLVPlayer* hana = Seat("Hana", kHost);
    KLVPlayer* rex = Seat("Rex", kRequester);
    KLVPlayer* ada = Seat("Ada", kOther);
    // The counter is set so that it would reach 2 while Hana's returning game holds that id.
    // Handing out 1 and then 2 to Rex and Ada would give two games the same id, so the room has to
    // step past the one in use.
    room.nextGameId = 1;
    // Hana's game had id 2 before the room was reopened.
    lobby.Deliver(kHost, WithDescription(Fields(GameInfo).U32(hana->id).U32(2)));
    ASSERT_NE(room.FindGame(2), nullptr);
    EXPECT_EQ(room.FindGame(2)->hostPlayerId, int32_t(hana->id));
    lobby.Deliver(kRequester, WithDescription(Fields(GameInfo).U32(rex->id).U32(0xFFFFFFFF)));
    lobby.Deliver(kOther, WithDescription(Fields(GameInfo).U32(ada->id).U32(0xFFFFFFFF)));
    ASSERT_EQ(room.games.size(), 3u);
    std::set<int32_t> ids;
    for (const auto& game : room.games)
        ids.insert(game->gameId);
    EXPECT_EQ(ids.size(), 3u) << "no id twice";
    EXPECT_NE(rex->hostedGame->gameId, 2);
    EXPECT_NE(ada->hostedGame->gameId, 2);
}

TEST(RoomGames, AGivenIdOutsideTheRoomsRangeGetsTheRoomsOwn)
{
    // Read as signed numbers, 0 lies below the range, the second is the largest positive value,
    // which cannot be counted up any further, and the last two are negative. The room replaces
    // each with an id from 1 to kMaxGameId.
    for (const uint32_t given : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u}) {
        RoomWorld w;
        KLVPlayer* hana = w.Seat("Hana", kHost);
        w.lobby.Deliver(kHost, WithDescription(Fields(GameInfo).U32(hana->id).U32(given)));
        ASSERT_EQ(w.room.games.size(), 1u) << given;
        const int32_t id = w.room.games[0]->gameId;
        EXPECT_GE(id, 1) << given;
        EXPECT_LE(id, ZQLobby::kMaxGameId) << given;
    }
}

TEST_F(SeatedRoom, AnnouncingAndCancellingOnlyOnesOwnGame)
{
    KLVPlayer* hana = Seat("Hana", kHost);
    KLVPlayer* rex = Seat("Rex", kRequester);
    // Rex announces a game in Hana's name, then his own.
    lobby.Deliver(kRequester, WithDescription(Fields(GameInfo).U32(hana->id).U32(0xFFFFFFFF)));
    EXPECT_TRUE(room.games.empty());
    lobby.Deliver(kRequester, WithDescription(Fields(GameInfo).U32(rex->id).U32(0xFFFFFFFF)));
    ASSERT_EQ(room.games.size(), 1u);
    const int32_t gameId = room.games[0]->gameId;
    EXPECT_EQ(rex->hostedGame, room.games[0].get());
    EXPECT_EQ(lobby.Of(GameInfo).size(), 1u) << "the host learns the id";
    // Repeated announcements without an id must not fill the room: while Rex has a waiting game,
    // fifty more leave the list at one.
    for (int i = 0; i < 50; ++i)
        lobby.Deliver(kRequester, WithDescription(Fields(GameInfo).U32(rex->id).U32(0xFFFFFFFF)));
    EXPECT_EQ(room.games.size(), 1u) << "one waiting game a host";

    // Hana overwrites Rex's game, then cancels it: neither counts.
    const std::string before = Snapshot();
    lobby.Deliver(kHost, WithDescription(Fields(GameInfo).U32(rex->id).U32(uint32_t(gameId))));
    lobby.Deliver(kHost, Fields(CancelGame).U32(rex->id).U32(uint32_t(gameId)).Done());
    EXPECT_EQ(Snapshot(), before);
    // The same cancel that was ignored from Hana's client works from Rex's own, which shows that
    // the sender made the difference and not the message.
    lobby.Deliver(kRequester, Fields(CancelGame).U32(rex->id).U32(uint32_t(gameId)).Done());
    EXPECT_TRUE(room.games.empty());
    EXPECT_EQ(rex->status & ZQLobbyPlayer::kHosting, 0);
}

}  // namespace

namespace {

TEST_F(RoomMatch, AnAdministratorsKickCancelsThePlayersGame)
{
    lobby.Deliver(kOther, Fields(KickPlayer).U32(ada->id).U32(rex->id).Done());
    const auto results = lobby.Of(KickPlayerResult);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].client, kOther);
    // Byte 8 is the first one after the code and one further word.
    EXPECT_EQ(results[0].bytes[8], 0);
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded);
    // The same result as an administrator's cancel in the table of ends, and as there both players
    // are told.
    EXPECT_EQ(game->result, 10);
    EXPECT_EQ(lobby.Of(EndGame).size(), 2u);
}

}  // namespace

namespace {

// A host's program describes its game as it likes; the room keeps the
// opponent of the join it brokered, the state it moved the game to and the
// result it decided.
TEST(RoomGames, AHostsDescriptionBringsOnlyItsTerms)
{
    enum Named { kNobody, kRex, kAda };
    struct Case {
        const char* what;
        bool playing;  // else waiting
        bool announcing;  // a new game, else the listed one
        uint32_t state, result;
        Named opponent;
    } cases[] = {
        {"a played game re-announced as waiting for Ada", true, false, 0, 0, kAda},
        {"a played game re-announced as ended", true, false, 5, 8, kNobody},
        {"a played game re-announced as given up to Ada", true, false, 4, 6, kAda},
        {"a waiting game re-announced as played with Rex", false, false, 2, 0, kRex},
        {"a waiting game re-announced as ended with a verdict", false, false, 5, 9, kRex},
        {"a new game announced as played with Ada", false, true, 2, 0, kAda},
        {"a new game announced as ended", false, true, 5, 8, kNobody},
    };
    for (const Case& c : cases) {
        MatchWorld w;
        // The order must match the enum Named, whose values are used as indices here. The first
        // entry means no opponent; as a signed number it is -1.
        const uint32_t ids[] = {0xFFFFFFFFu, w.rex->id, w.ada->id};
        const uint16_t adaStatus = w.ada->status;
        // MatchWorld starts with a match in play, so the waiting cases undo it by hand: no
        // opponent, Rex merely online, and Hana hosting.
        if (!c.playing) {
            w.game->state = ZQLobbyGame::kWaiting;
            w.game->opponentPlayerId = -1;
            w.game->opponentPlayer = nullptr;
            w.rex->status = ZQLobbyPlayer::kOnline;
            w.rex->hostedGame = nullptr;
            w.hana->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting;
        }
        // Cases that announce a new game are also marked as not playing, so the block above has
        // already run and used the game. It is removed here, both players' pointers to it are
        // cleared, and w.game must not be followed afterwards.
        if (c.announcing) {
            w.room.RemoveGame(w.game->gameId);
            w.hana->hostedGame = w.rex->hostedGame = nullptr;
            w.hana->status = ZQLobbyPlayer::kOnline;
        }
        const int32_t gameId = c.announcing ? ZQLobbyGame::kNoId : w.game->gameId;
        w.lobby.Deliver(kHost, Described(w.hana->id, gameId, c.state, ids[c.opponent], c.result));
        ASSERT_EQ(w.room.games.size(), 1u) << c.what;
        const ZQLobbyGame* game = w.room.games[0].get();
        // Whatever the description claims, the outcome depends only on what the room knew before:
        // still in play against Rex, or waiting with no opponent, and no result in either case.
        EXPECT_EQ(game->state, c.playing ? ZQLobbyGame::kPlaying : ZQLobbyGame::kWaiting) << c.what;
        EXPECT_EQ(game->opponentPlayerId, c.playing ? int32_t(w.rex->id) : -1) << c.what;
        EXPECT_EQ(game->opponentPlayer, c.playing ? w.rex : nullptr) << c.what;
        EXPECT_EQ(game->result, 0) << c.what;
        EXPECT_EQ(w.hana->hostedGame, game) << c.what;
        // This holds for the game in play too, although MatchWorld gave Hana no hosting flag: the
        // accepted description sets it.
        EXPECT_NE(w.hana->status & ZQLobbyPlayer::kHosting, 0) << c.what;
        EXPECT_EQ(static_cast<const KLVGameInstance*>(game)->maxSpectators, 4) << "the host's terms hold: " << c.what;

        // When the game ends, only its real players are told and cleared.
        w.lobby.sent.clear();
        // Ending the game shows whether Ada slipped in anywhere. Had the room believed the
        // description, she would be treated as the opponent, so her status must be unchanged and
        // no EndGame may go to her client.
        w.lobby.EndGame(w.hana->id, game->gameId, 1);
        EXPECT_EQ(w.ada->status, adaStatus) << c.what;
        for (const auto& sent : w.lobby.Of(EndGame))
            EXPECT_NE(sent.client, kOther) << c.what;
    }
}

}  // namespace
