// A member's lobby screen with a waiting game selected when its host takes
// an opponent: the room tells the members of the start only through the
// players' records, and the screen asks after the game until the room
// describes it started, so that watching begins with the match, not with
// the next game list 20 s on.
#include <gtest/gtest.h>

#include "lobby/service/LobbyMsg.h"
#include "support/LobbyWatchWorld.h"

namespace {

class GameStart : public testing::Test, public LobbyWatchWorld {
protected:
    void SetUp() override
    {
        ASSERT_NE(classics, nullptr);
        lobby.mode = ZQLobbyCallback::kClient;
        room.serverMode = false;
        lobby.connected.insert(lobby.serverLink);
        // Hana's game as the room last described it: waiting, nobody joined.
        match->state = ZQLobbyGame::kWaiting;
        match->opponentPlayer = nullptr;
        match->opponentPlayerId = -1;
        hana->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting;
        rex->status = ZQLobbyPlayer::kOnline;
        ASSERT_NE(OpenOnGames(), nullptr);
    }

    size_t Asked() const { return lobby.Of(LobbyMsg::GameInfoRequest).size(); }

    // The room's description of the game, as its answer brings it.
    void RoomDescribes(int32_t state)
    {
        match->state = state;
        match->opponentPlayer = rex;
        match->opponentPlayerId = int32_t(rex->id);
        ++room.gameListChanges;
    }

    // Frames of 16 ms until the member has asked once more, or the bound.
    int32_t MsUntilAsked(int32_t boundMs)
    {
        const size_t before = Asked();
        int32_t ms = 0;
        while (ms < boundMs && Asked() == before) {
            Step(1);
            ms += 16;
        }
        return ms;
    }
};

TEST_F(GameStart, AGameWhosePlayersTheRoomHasInAGameIsAskedAfterUntilItIsDescribedStarted)
{
    Step(70);
    ASSERT_EQ(Asked(), 1u);
    EXPECT_EQ(Text(KLVLS_GameStatus), "HANA is ready to play.");
    // A game that waits is asked after once, as long as nothing changes.
    Step(300);
    EXPECT_EQ(Asked(), 1u);

    // The room's records now have both players in a game.
    hana->status |= ZQLobbyPlayer::kInGame;
    rex->status |= ZQLobbyPlayer::kInGame;
    ++room.playerListChanges;
    EXPECT_LE(MsUntilAsked(5000), 1100);
    // While the room still says waiting, once a second and no more.
    EXPECT_GE(MsUntilAsked(5000), 990);

    RoomDescribes(ZQLobbyGame::kPlaying);
    int32_t ms = 0;
    while (ms < 5000 && !scene->spectateViewOn) {
        Step(1);
        ms += 16;
    }
    EXPECT_LE(ms, 1100) << "watching starts a second after the room describes the match started";
    EXPECT_EQ(scene->spectateState, LobbySpectate_AskingPermission);
    Step(2);
    Save("lobby-game-start", "asking-permission");
}

TEST_F(GameStart, AGameSettingUpIsAskedAfterOnceASecondUntilItPlays)
{
    Step(70);
    ASSERT_EQ(Asked(), 1u);
    RoomDescribes(ZQLobbyGame::kStarting);
    Step(1);
    EXPECT_EQ(Text(KLVLS_GameStatus), "Game in Progress.");
    for (int second = 0; second < 5; ++second) {
        const int32_t ms = MsUntilAsked(5000);
        EXPECT_GE(ms, 990);
        EXPECT_LE(ms, 1100);
    }
    EXPECT_EQ(scene->spectateViewOn, 0);
    RoomDescribes(ZQLobbyGame::kPlaying);
    Step(70);
    EXPECT_EQ(scene->spectateViewOn, 1);
}

}  // namespace
