// A member's program refused as a spectator: the game's details under the
// refusal keep each player on a row of its own, as the room described the
// match, however the players' records were coloured by what this program
// saw of them before.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/ZQBitStream.h"
#include "support/LobbyWatchWorld.h"

namespace {

// The match as the room describes it to a member: the room's own copy
// writes it, and the member's copy reads it.
void DescribeToMember(LobbyWatchWorld& w)
{
    w.match->levelResults[0].score = 2510;
    w.match->levelResults[1].score = 1515;
    w.match->levelResults[0].award = 1;
    w.match->levelResults[1].award = 0;
    std::vector<uint8_t> bytes(256, 0);
    ZQBitWriter writer(bytes.data(), int32_t(bytes.size()));
    w.match->WriteGameInfo(writer);
    w.lobby.mode = ZQLobbyCallback::kClient;
    w.room.serverMode = false;
    w.lobby.connected.insert(w.lobby.serverLink);
    ZQBitReader reader(bytes.data(), writer.GetBytesUsed());
    w.match->ReadGameInfo(reader);
}

struct Row {
    int32_t name, score, won;
};
constexpr Row kRed{KLVLS_GameRedName, KLVLS_ScoreTxtRed, KLVLS_BoardsWonTxtRed};
constexpr Row kBlue{KLVLS_GameBlueName, KLVLS_ScoreTxtBlue, KLVLS_BoardsWonTxtBlue};

// The row's three texts stand on that line, with those words.
void ExpectRow(LobbyWatchWorld& w, const Row& row, int32_t y, const char* name, const char* score, const char* won)
{
    ZQEntity2DGUIElement* texts[3] = {w.Element(row.name), w.Element(row.score), w.Element(row.won)};
    for (ZQEntity2DGUIElement* text : texts)
        ASSERT_NE(text, nullptr);
    EXPECT_TRUE(texts[0]->IsVisible() && texts[1]->IsVisible() && texts[2]->IsVisible());
    EXPECT_EQ(w.Text(row.name), name);
    EXPECT_EQ(w.Text(row.score), score);
    EXPECT_EQ(w.Text(row.won), won);
    EXPECT_EQ(texts[0]->y, y + 2);
    EXPECT_EQ(texts[1]->y, y);
    EXPECT_EQ(texts[2]->y, y);
}

// Whatever colours this program last gave the two players' records (none
// yet, the other way round from this match, or as the match has them), the
// refused spectator reads red on the upper row and blue on the lower one,
// from the first frame of the refusal on.
TEST(LobbyRefusedSpectator, TheRefusedSeesEachPlayerOnARowOfItsOwn)
{
    struct Case {
        const char* what;
        int32_t hanaColour, rexColour;  // the host plays blue in this match
        const char* frame;
    } cases[] = {
        {"never coloured here", 0, 0, "details-uncoloured"},
        {"coloured the other way round before", 0, 1, "details-swapped"},
        {"coloured as this match has them", 1, 0, "details-coloured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyWatchWorld w;
        ASSERT_NE(w.classics, nullptr);
        w.hana->colour = c.hanaColour;
        w.rex->colour = c.rexColour;
        DescribeToMember(w);
        ASSERT_EQ(w.match->PlayerOf(0), w.rex);
        ASSERT_EQ(w.match->PlayerOf(1), w.hana);
        ASSERT_NE(w.OpenOnGames(), nullptr);
        w.Think(70, 16.0f);
        ASSERT_EQ(w.scene->spectateState, LobbySpectate_AskingPermission);
        w.scene->OnSpectatePermission(w.match->gameId, w.vic->id, 3);
        ASSERT_EQ(w.scene->spectateRefusal, 3);
        EXPECT_EQ(w.Text(KLVLS_SpectateStatusTxt), "Unable to Spectate\r\nToo many spectators ...");
        EXPECT_EQ(w.match->PlayerOf(0), w.rex);
        EXPECT_EQ(w.match->PlayerOf(1), w.hana);
        w.Step(1);
        ExpectRow(w, kRed, 370, "REX", "2510", "1");
        ExpectRow(w, kBlue, 391, "HANA", "1515", "0");
        // It stays so while the refusal stands, through the room's answers.
        for (int second = 0; second < 5; ++second) {
            w.scene->RefreshGameList();
            w.Step(63);
        }
        ExpectRow(w, kRed, 370, "REX", "2510", "1");
        ExpectRow(w, kBlue, 391, "HANA", "1515", "0");
        EXPECT_EQ(w.scene->spectateViewOn, 0);
        w.Save("lobby-refused-spectator", c.frame);
    }
}

}  // namespace
