/*
 * Checks the wording the lobby uses for pings, ranks and the state of a game, first by calling the
 * text functions directly and then by reading the elements of an open scene. The direct tests are
 * tables of input and expected text. In the scene test a client receives the room's game
 * descriptions as packed messages, and the details are refreshed after each one. The scene and the
 * match persist between descriptions, so their order matters: the game goes from waiting to
 * playing to ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/match/KLVGameMessages.h"
#include "engine/core/ZQBitStream.h"
#include "lobby/service/LobbyMsg.h"
#include "online/LobbyDetailTexts.h"
#include "support/LobbyWatchWorld.h"

namespace {

// The band is chosen from the raw ping, and 25 is added only to the number shown: 50 is still
// Excellent although it reads 75ms. Each upper edge belongs to its own band, so 51 begins Good.
// The value -1 has to be caught before the unsigned comparison, where it would count as a huge
// ping and read Unreliable.
TEST(LobbyDetailTexts, PingBandsTurnAtTheirEdgesAndShowThePingPlus25)
{
    struct Case {
        int32_t ping;
        const char* text;
    } cases[] = {
        {-1, "Unknown"},
        {0, "Excellent (25ms)"},
        {50, "Excellent (75ms)"},
        {51, "Good (76ms)"},
        {150, "Good (175ms)"},
        {151, "Average (176ms)"},
        {250, "Average (275ms)"},
        {251, "Poor (276ms)"},
        {350, "Poor (375ms)"},
        {351, "Bad (376ms)"},
        {750, "Bad (775ms)"},
        {751, "Unreliable"},
        // Compared unsigned: a negative figure other than "none" is no
        // excellent connection.
        {-2, "Unreliable"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LobbyPingText(c.ping), c.text) << c.ping;
}

// Ranks count from 0 and the text shows one more, so 10 reads 11th. A rank of -1 means there is
// none.
TEST(LobbyDetailTexts, RanksReadAsOrdinals)
{
    struct Case {
        int32_t rank;
        const char* text;
    } cases[] = {{-1, "Unknown"}, {0, "1st"}, {1, "2nd"}, {2, "3rd"}, {3, "4th"}, {10, "11th"}, {20, "21th"}};
    for (const Case& c : cases)
        EXPECT_EQ(LobbyRankText(c.rank), c.text) << c.rank;
}

TEST(LobbyDetailTexts, GameStatusByStateAndEndReason)
{
    // The rows below hold pointers to these strings, so they must outlive the table.
    const std::string hana = "HANA", rex = "REX";
    // A name made of format directives stays as it is.
    const std::string forged = "%s%n%d";
    struct Case {
        int32_t state;
        // The reason matters only in state 5: state 2 with reason 7 still reads as a game in
        // progress.
        uint32_t reason;
        // Names are passed by pointer because either may be missing. A null host who forfeits
        // becomes "The host", and a null opponent who wins becomes "The opponent".
        const std::string* host;
        const std::string* opponent;
        std::string text;
    } cases[] = {
        {0, 0, &hana, &rex, "HANA is ready to play."},
        {0, 0, &forged, nullptr, "%s%n%d is ready to play."},
        {1, 0, &hana, &rex, "Game in Progress."},
        {2, 7, &hana, &rex, "Game in Progress."},
        {5, 0, &hana, &rex, "Game Over. Awaiting Verdict ..."},
        {5, 1, &hana, &rex, "Game cancelled. Unable to initiate."},
        {5, 2, &hana, &rex, "Game cancelled. Lost connection to HANA."},
        {5, 2, nullptr, &rex, "Game cancelled. Lost connection to  host."},
        {5, 3, &hana, &rex, "Game cancelled. Lost connection to REX."},
        {5, 3, &hana, nullptr, "Game cancelled. Lost connection to  opponent."},
        {5, 4, &hana, &rex, "Game cancelled. Lost connection to both players."},
        {5, 5, &hana, &rex, "Game Over. HANA forfeited the match."},
        {5, 5, nullptr, &rex, "Game Over. The host forfeited the match."},
        {5, 6, &hana, &rex, "Game Over. REX forfeited the match."},
        {5, 6, &hana, nullptr, "Game Over. The opponent forfeited the match."},
        {5, 7, &hana, &rex, "Game Over. Both players forfeited."},
        {5, 8, &hana, &rex, "Game Over. HANA won the match."},
        {5, 9, &hana, &rex, "Game Over. REX won the match."},
        {5, 9, &hana, nullptr, "Game Over. The opponent won the match."},
        {5, 10, &hana, &rex, "Game Cancelled by Administrator."},
        {5, 11, &hana, &rex, "Game in Progress."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LobbyGameStatusText(c.state, c.reason, c.host, c.opponent), c.text)
            << "state " << c.state << " reason " << c.reason;
}

// A member's program (not the room, playing neither side) lists Hana's
// game and learns of it only from the room's descriptions.
class MemberListsAGame : public testing::Test, public LobbyWatchWorld {
protected:
    void SetUp() override
    {
        ASSERT_NE(classics, nullptr);
        lobby.mode = ZQLobbyCallback::kClient;
        match->state = ZQLobbyGame::kWaiting;
        // The id and the pointer are cleared together, so the match starts without an opponent and
        // can gain one only from a description.
        match->opponentPlayerId = -1;
        match->opponentPlayer = nullptr;
        ASSERT_NE(OpenOnGames(), nullptr);
    }

    // The room's description of the game, as it arrives from the room:
    // Rex (red) 120 points and one board, Hana (blue) 340 and two.
    void Describe(int32_t state, int32_t result, uint32_t opponentId)
    {
        KLVGameInfoRecord info;
        info.boardsetId = uint32_t(match->boardsetId);
        info.state = uint32_t(state);
        info.connectionResult = uint32_t(result);
        info.opponentId = opponentId;
        info.maxSpectators = 6;
        info.enabledPowerUps = 0xFFFF;
        info.scores[0] = 120;
        info.scores[1] = 340;
        info.awards[0] = 1;
        info.awards[1] = 2;
        info.chatRoomId = uint32_t(kGameChat);
        // The three 32-bit fields ahead of the record take 12 of these 64 bytes, which leaves 52
        // for the record itself.
        std::vector<uint8_t> bytes(64, 0);
        ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
        // The order is fixed by the message: type, host's player id, game id, then the record.
        // Swapping two fields would make the receiver look for another game or player.
        w.WriteBits(LobbyMsg::Type(LobbyMsg::GameInfo), 32);
        w.WriteBits(hana->id, 32);
        w.WriteBits(uint32_t(match->gameId), 32);
        // A failure here leaves only this helper, not the calling test, which then goes on with
        // the details of the previous description.
        ASSERT_TRUE(info.Write(w));
        // Cut to the bytes actually written, so the unused tail of the buffer is not delivered as
        // part of the message.
        bytes.resize(size_t(w.GetBytesUsed()));
        lobby.Deliver(lobby.serverLink, bytes);
        // Called directly so that the status and names can be checked at once, without stepping
        // the scene.
        scene->UpdateGameDetails();
    }
    // A missing element gives -1, which fails a row check instead of dereferencing null.
    int32_t RowOf(int32_t index) const { return Element(index) ? Element(index)->y : -1; }
};

TEST_F(MemberListsAGame, TheDetailsNameBothPlayersWhileWaitingInPlayAndInEveryVerdict)
{
    // 0xFFFFFFFF is -1 as an unsigned number, the id of no opponent, so there is no red name to
    // show yet.
    Describe(ZQLobbyGame::kWaiting, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Text(KLVLS_GameStatus), "HANA is ready to play.");
    EXPECT_FALSE(Shown(KLVLS_GameRedName));

    Describe(ZQLobbyGame::kPlaying, 0, rex->id);
    // The description carries only an id, which the client has to turn into the player it already
    // knows.
    ASSERT_EQ(match->opponentPlayer, rex);
    EXPECT_EQ(Text(KLVLS_GameStatus), "Game in Progress.");
    EXPECT_EQ(Text(KLVLS_GameRedName), "REX");
    EXPECT_EQ(Text(KLVLS_GameBlueName), "HANA");
    // Red plays at the top, blue (the host) at the bottom.
    EXPECT_EQ(RowOf(KLVLS_GameRedName), 372);
    EXPECT_EQ(RowOf(KLVLS_GameBlueName), 393);
    // The scores and boards won are read after a step, while the status and names above were
    // already right without one.
    Step();
    EXPECT_EQ(Text(KLVLS_ScoreTxtRed), "120");
    EXPECT_EQ(Text(KLVLS_ScoreTxtBlue), "340");
    EXPECT_EQ(Text(KLVLS_BoardsWonTxtRed), "1");
    EXPECT_EQ(Text(KLVLS_BoardsWonTxtBlue), "2");
    EXPECT_TRUE(Shown(KLVLS_GameRedName) && Shown(KLVLS_GameBlueName));
    Save("lobby-detail-texts", "member-sees-a-game-in-play");
    // The names stay where the room's list put them: nothing here plays.
    EXPECT_EQ(rex->game, nullptr);
    EXPECT_EQ(hana->game, nullptr);

    // The results carry the same numbers as the reasons in the table test above, here sent through
    // a message.
    struct Verdict {
        int32_t result;
        const char* text;
    } verdicts[] = {
        {0, "Game Over. Awaiting Verdict ..."},
        {1, "Game cancelled. Unable to initiate."},
        {2, "Game cancelled. Lost connection to HANA."},
        {3, "Game cancelled. Lost connection to REX."},
        {4, "Game cancelled. Lost connection to both players."},
        {5, "Game Over. HANA forfeited the match."},
        {6, "Game Over. REX forfeited the match."},
        {7, "Game Over. Both players forfeited."},
        {8, "Game Over. HANA won the match."},
        {9, "Game Over. REX won the match."},
        {10, "Game Cancelled by Administrator."},
    };
    for (const Verdict& v : verdicts) {
        // From the second pass on the game has already ended, so a later description must still
        // replace the earlier verdict. Both names have to stay in place through every result, even
        // a cancelled game.
        Describe(ZQLobbyGame::kEnded, v.result, rex->id);
        EXPECT_EQ(Text(KLVLS_GameStatus), v.text) << v.result;
        EXPECT_EQ(Text(KLVLS_GameRedName), "REX") << v.result;
        EXPECT_EQ(Text(KLVLS_GameBlueName), "HANA") << v.result;
    }
}

}  // namespace
