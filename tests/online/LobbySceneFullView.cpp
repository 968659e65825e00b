// The full view of a watched match at its edges: the one button it has, and
// the match's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "board/match/KLVGameMessages.h"
#include "board/match/KLVMessageStreams.h"
#include "board/model/Board.h"
#include "support/LobbyWatchWorld.h"

namespace {

// This program a member of the room, whose link is up.
void AsMember(LobbyWatchWorld& w)
{
    w.lobby.mode = ZQLobbyCallback::kClient;
    w.room.serverMode = false;
    w.lobby.connected.insert(w.lobby.serverLink);
}

// Watching, the full view opened to its whole size.
void OpenFullView(LobbyWatchWorld& w)
{
    ASSERT_NE(w.classics, nullptr);
    ASSERT_NE(w.OpenOnGames(), nullptr);
    ASSERT_NO_FATAL_FAILURE(w.WatchToTheEnd());
    w.PlayByComputer();
    w.scene->SelectTab(LobbyTab_FullView);
    w.Step(40);
    ASSERT_FLOAT_EQ(w.scene->viewGrowth, 1.0f);
}

// What the players' paddle updates last said of the running level.
void LiveScores(LobbyWatchWorld& w, uint32_t red, uint32_t blue)
{
    w.match->opponentTally[0].score = red;
    w.match->hostTally[1].score = blue;
}

// The room's description of the watched game, as the room writes it: its
// own copy counted nothing of the level.
void RoomSays(LobbyWatchWorld& w, int32_t state, int32_t result)
{
    KLVGameInstance& match = *w.match;
    std::vector<uint8_t> answer(256, 0);
    ZQBitWriter writer(answer.data(), int32_t(answer.size()));
    writer.WriteBits(LobbyMsg::Type(LobbyMsg::GameInfo), 32);
    writer.WriteBits(w.hana->id, 32);
    writer.WriteBits(uint32_t(match.gameId), 32);
    const int32_t seen = match.state, seenResult = match.result;
    const ColourTally kept[2] = {match.levelResults[0], match.levelResults[1]};
    match.levelResults[0].score = match.levelResults[1].score = 0;
    match.state = state;
    match.result = result;
    const int32_t mode = w.lobby.mode;
    w.lobby.mode = ZQLobbyCallback::kServer;
    match.WriteGameInfo(writer);
    w.lobby.mode = mode;
    match.state = seen;
    match.result = seenResult;
    match.levelResults[0] = kept[0];
    match.levelResults[1] = kept[1];
    answer.resize(size_t(writer.GetBytesUsed()));
    w.lobby.Deliver(w.lobby.serverLink, answer);
}

// The referee's results of the level played, with the rounds won so far
// (by default its round totals are 780 and 1430).
void LevelResults(LobbyWatchWorld& w, uint32_t redRounds, uint32_t blueRounds, KLVResultsRow red = {700, 80, 0, 0},
                  KLVResultsRow blue = {1300, 80, 50, 0})
{
    KLVBonusResultsMsg m;
    red.award = redRounds;
    blue.award = blueRounds;
    m.rows[0] = red;
    m.rows[1] = blue;
    const int32_t last = int32_t(w.match->board->layers.size()) - 1;
    m.nextLevel = uint32_t(std::min(w.match->levelIndex + 1, last));
    // From the room, which referees the match.
    w.lobby.Deliver(w.lobby.serverLink, EncodeGameMessage(uint32_t(w.match->gameId), m));
}

class FullView : public testing::Test, public LobbyWatchWorld {
protected:
    // Watching, the full view opened to its whole size.
    void OpenFullView()
    {
        ASSERT_NE(classics, nullptr);
        ASSERT_NE(OpenOnGames(), nullptr);
        ASSERT_NO_FATAL_FAILURE(WatchToTheEnd());
        PlayByComputer();
        scene->SelectTab(LobbyTab_FullView);
        Step(40);
        ASSERT_FLOAT_EQ(scene->viewGrowth, 1.0f);
    }
    int32_t TopDialogId() const { return scene->GetTopDialog() ? scene->GetTopDialog()->GetDialogId() : -1; }
};

// Close lies over the place of the games tab's Back button: a click on it
// closes the view and asks nothing, and nothing else under the view (the
// header, the tabs) takes a click.
TEST_F(FullView, OnlyCloseTakesAClickAndItNeverAsksToLeave)
{
    ASSERT_NO_FATAL_FAILURE(OpenFullView());
    for (const ZQPoint at : {ZQPoint{40, 22}, ZQPoint{150, 60}, ZQPoint{320, 240}}) {
        Click(at);
        EXPECT_EQ(scene->currentTab, LobbyTab_FullView) << at.x << "," << at.y;
        EXPECT_EQ(TopDialogId(), -1) << at.x << "," << at.y;
    }
    // Close's right part, where Back lies on the games tab.
    Click({600, 462});
    EXPECT_EQ(scene->currentTab, LobbyTab_Games);
    EXPECT_EQ(TopDialogId(), -1) << "no question about leaving the lobby";
}

// The match over, the full view gives way to the games tab, which shows the
// result instead of the last frame.
TEST_F(FullView, TheMatchsEndReturnsToTheGamesTabWithTheResult)
{
    ASSERT_NO_FATAL_FAILURE(OpenFullView());
    match->state = ZQLobbyGame::kEnded;
    match->result = 8;
    Step(2);
    EXPECT_EQ(scene->currentTab, LobbyTab_Games);
    EXPECT_EQ(scene->spectateViewOn, 0);
    EXPECT_EQ(Text(KLVLS_GameStatus), "Game Over. HANA won the match.");
    Save("lobby-full-view", "match-over");
}

// On a member's program only the room says that the watched match is over:
// the full view keeps asking after the game, and the room's answer takes it
// back to the games tab with the result.
TEST_F(FullView, AMembersViewAsksTheRoomAndLeavesWhenTheRoomSaysTheMatchIsOver)
{
    lobby.mode = ZQLobbyCallback::kClient;
    room.serverMode = false;
    lobby.connected.insert(lobby.serverLink);
    ASSERT_NO_FATAL_FAILURE(OpenFullView());
    lobby.sent.clear();
    Step(70);  // past a second
    const auto asked = lobby.Of(LobbyMsg::GameInfoRequest);
    ASSERT_FALSE(asked.empty()) << "the full view never asks the room after the game";
    EXPECT_EQ(asked.back().client, lobby.serverLink);
    const std::vector<uint8_t> after(asked.back().bytes.begin() + 4, asked.back().bytes.end());
    EXPECT_EQ(CodeOf(after), uint32_t(match->gameId)) << "the watched game's id";
    EXPECT_EQ(scene->currentTab, LobbyTab_FullView);

    // The room's answer, as the room writes it: the match over, Hana the
    // winner.
    std::vector<uint8_t> answer(256, 0);
    ZQBitWriter w(answer.data(), int32_t(answer.size()));
    w.WriteBits(LobbyMsg::Type(LobbyMsg::GameInfo), 32);
    w.WriteBits(hana->id, 32);
    w.WriteBits(uint32_t(match->gameId), 32);
    const int32_t playing = match->state;
    match->state = ZQLobbyGame::kEnded;
    match->result = 8;
    lobby.mode = ZQLobbyCallback::kServer;
    match->WriteGameInfo(w);
    lobby.mode = ZQLobbyCallback::kClient;
    match->state = playing;
    match->result = 0;
    answer.resize(size_t(w.GetBytesUsed()));
    lobby.Deliver(lobby.serverLink, answer);
    Step(2);
    EXPECT_EQ(scene->currentTab, LobbyTab_Games);
    EXPECT_EQ(scene->spectateViewOn, 0);
    EXPECT_EQ(Text(KLVLS_GameStatus), "Game Over. HANA won the match.");
}

// The players sit on their verdicts for as long as they like, and only then
// does the room end the game: the spectator's full view shows the result as
// soon as the last level's results decide the match, and the room's word on
// the game, still "playing" a while, starts no new watch. Results that
// decide nothing leave the view as it is.
TEST(FullViewEnd, TheResultsThatDecideTheMatchShowItAtOnce)
{
    struct Case {
        const char* what;
        bool lastBoard;
        uint32_t redRounds, blueRounds;
        const char* status;  // null: the match goes on
    } cases[] = {
        {"Hana's third round", false, 1, 3, "Game Over. HANA won the match."},
        {"Rex ahead after the last board", true, 2, 1, "Game Over. REX won the match."},
        {"a round of the match", false, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyWatchWorld w;
        AsMember(w);
        ASSERT_NO_FATAL_FAILURE(OpenFullView(w));
        if (c.lastBoard)
            w.match->StartLevel(int32_t(w.match->board->layers.size()) - 1);
        LiveScores(w, 780, 1430);
        w.Step(1);
        LevelResults(w, c.redRounds, c.blueRounds);
        w.Step(2);
        if (!c.status) {
            EXPECT_EQ(w.scene->currentTab, LobbyTab_FullView);
            EXPECT_EQ(w.scene->spectateState, LobbySpectate_Watching);
            continue;
        }
        EXPECT_EQ(w.scene->currentTab, LobbyTab_Games);
        EXPECT_EQ(w.scene->spectateViewOn, 0);
        EXPECT_EQ(w.Text(KLVLS_GameStatus), c.status);
        EXPECT_EQ(w.Text(KLVLS_ScoreTxtRed), "780");
        EXPECT_EQ(w.Text(KLVLS_ScoreTxtBlue), "1430");
        EXPECT_EQ(w.Text(KLVLS_BoardsWonTxtRed), std::to_string(c.redRounds));
        EXPECT_EQ(w.Text(KLVLS_BoardsWonTxtBlue), std::to_string(c.blueRounds));
        // A minute of the room's answers while the players sit on their
        // verdicts: the result stays, and no new watch starts.
        const size_t asked = w.lobby.Of(KLVLobbyMsg::kSpectateRequest).size();
        for (int second = 0; second < 60; ++second) {
            RoomSays(w, ZQLobbyGame::kPlaying, 0);
            w.Think(63, 16.0f);
        }
        EXPECT_EQ(w.scene->spectateViewOn, 0);
        EXPECT_EQ(w.lobby.Of(KLVLobbyMsg::kSpectateRequest).size(), asked);
        EXPECT_EQ(w.Text(KLVLS_GameStatus), c.status);
        w.Step(2);
        w.Save("lobby-full-view", c.lastBoard ? "decided-last-board" : "decided-by-rounds");
    }
}

// The players' results screens total the last board's rows into its round
// total: the watcher's games tab shows that same figure of the match once it
// is decided, not the running score it saw last before the bonuses.
TEST_F(FullView, ADecidedMatchShowsTheRoundTotalsThePlayersResultsShow)
{
    AsMember(*this);
    ASSERT_NO_FATAL_FAILURE(OpenFullView());
    match->StartLevel(int32_t(match->board->layers.size()) - 1);
    LiveScores(*this, 1310, 515);
    Step(2);
    EXPECT_EQ(Text(KLVLS_ScoreTxtRed), "1310");
    LevelResults(*this, 2, 1, {1310, 0, 0, 1200}, {515, 0, 1000, 0});
    Step(2);
    ASSERT_EQ(scene->currentTab, LobbyTab_Games);
    EXPECT_EQ(Text(KLVLS_ScoreTxtRed), "2510");
    EXPECT_EQ(Text(KLVLS_ScoreTxtBlue), "1515");
    EXPECT_EQ(Text(KLVLS_BoardsWonTxtRed), "2");
    EXPECT_EQ(Text(KLVLS_BoardsWonTxtBlue), "1");
    Save("lobby-full-view", "decided-round-totals");
}

// A match called off by a lost player: watched, its row shows the running
// board's score; once over, the score the room describes of it, as every
// member's games tab shows it, not what this program last saw.
TEST_F(FullView, AMatchCalledOffShowsTheScoreTheRoomDescribes)
{
    AsMember(*this);
    ASSERT_NO_FATAL_FAILURE(OpenFullView());
    LiveScores(*this, 780, 1430);
    Step(2);
    EXPECT_EQ(Text(KLVLS_ScoreTxtRed), "780");
    EXPECT_EQ(Text(KLVLS_ScoreTxtBlue), "1430");
    RoomSays(*this, ZQLobbyGame::kEnded, 3);
    Step(2);
    EXPECT_EQ(scene->currentTab, LobbyTab_Games);
    EXPECT_EQ(Text(KLVLS_GameStatus), "Game cancelled. Lost connection to REX.");
    EXPECT_EQ(Text(KLVLS_ScoreTxtRed), "0");
    EXPECT_EQ(Text(KLVLS_ScoreTxtBlue), "0");
    Save("lobby-full-view", "called-off-scores");
}

// A match called off while it is watched (a player lost, the host gone)
// leaves the room's list: the spectator is told, and the full view gives way
// to the games tab.
TEST_F(FullView, AMatchCalledOffWhileWatchedIsSaidAndLeavesTheView)
{
    ASSERT_NO_FATAL_FAILURE(OpenFullView());
    lobby.statusLines.clear();
    std::unique_ptr<ZQLobbyGame> gone = room.RemoveGame(match->gameId);
    ASSERT_NE(gone, nullptr);
    EXPECT_NE(std::find(lobby.statusLines.begin(), lobby.statusLines.end(), "Lost connection to spectated game ..."),
              lobby.statusLines.end());
    // As the room's deletion of it would, the game takes its level down
    // (and its sprites off the view's screen) before the scene looks again.
    static_cast<KLVGameInstance*>(gone.get())->Cleanup();
    Step(2);
    EXPECT_EQ(scene->currentTab, LobbyTab_Games);
    EXPECT_EQ(scene->spectateViewOn, 0);
    Save("lobby-full-view", "match-called-off");
    // The world puts its games away at its end.
    room.games.push_back(std::move(gone));
}

}  // namespace
