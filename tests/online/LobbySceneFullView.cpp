// The full view of a watched match at its edges: the one button it has, and
// the match's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/LobbyWatchWorld.h"

namespace {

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
