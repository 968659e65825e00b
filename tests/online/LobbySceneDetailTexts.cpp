#include <gtest/gtest.h>

#include <string>

#include "online/LobbyDetailTexts.h"

namespace {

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
    const std::string hana = "HANA", rex = "REX";
    // A name made of format directives stays as it is.
    const std::string forged = "%s%n%d";
    struct Case {
        int32_t state;
        uint32_t reason;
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

}  // namespace
