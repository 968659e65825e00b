/*
 * Turns lobby figures into the English words shown for them. Rank and ping go through Format,
 * which puts one number into a fixed pattern, while the game status is joined from strings so that
 * a player's name is plain data. Legend builds the two list legends, each on its first request,
 * and later calls hand back the same string. Apart from those two strings nothing is kept between
 * calls.
 */
#include "online/LobbyDetailTexts.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

std::string Format(const char* format, int32_t value)
{
    // The pattern must take exactly one int. The longest results here, such as "Excellent (75ms)"
    // or a ten-digit rank with "th", fit in 32 bytes; snprintf would cut a longer one short.
    char text[32];
    std::snprintf(text, sizeof text, format, int(value));
    return text;
}

std::string Legend(std::initializer_list<std::pair<unsigned char, const char*>> lines)
{
    std::string text;
    for (const auto& [glyph, words] : lines) {
        // The break goes before each line but the first, so the legend does not end in an empty
        // line.
        if (!text.empty())
            text += "\r\n";
        text += char(glyph);
        text += ' ';
        text += words;
    }
    return text;
}

}  // namespace

std::string LobbyRankText(int32_t rank)
{
    switch (rank) {
    case -1: return "Unknown";
    case 0: return "1st";
    case 1: return "2nd";
    case 2: return "3rd";
    default: return Format("%dth", rank + 1);
    }
}

std::string LobbyPingText(int32_t pingMs)
{
    if (pingMs == -1)
        return "Unknown";
    // Unsigned, so that any other negative figure counts as unreliable.
    const uint32_t p = uint32_t(pingMs);
    // The bands below test the raw ping, not this figure: a ping of 50 reads "Excellent (75ms)"
    // and 51 reads "Good (76ms)". The sum is unsigned, so it may wrap for a negative ping, but
    // such a ping falls through to "Unreliable", which prints no number.
    const int32_t shown = int32_t(p + 25);
    if (p <= 50)
        return Format("Excellent (%dms)", shown);
    if (p <= 150)
        return Format("Good (%dms)", shown);
    if (p <= 250)
        return Format("Average (%dms)", shown);
    if (p <= 350)
        return Format("Poor (%dms)", shown);
    if (p <= 750)
        return Format("Bad (%dms)", shown);
    return "Unreliable";
}

std::string LobbyGameStatusText(int32_t state, uint32_t endReason, const std::string* hostName,
                                const std::string* opponentName)
{
    // Only a null name takes the fallback; a name that is present but empty is joined as it is.
    auto named = [](const std::string* name, const char* fallback) { return name ? *name : std::string(fallback); };
    if (state == 0)
        return named(hostName, "The host") + " is ready to play.";
    // State 5 is the one ended state, so endReason is read for no other. A state not known here
    // reads as a game in progress, and so does an unknown end reason below.
    if (state != 5)
        return "Game in Progress.";
    switch (endReason) {
    case 0: return "Game Over. Awaiting Verdict ...";
    case 1: return "Game cancelled. Unable to initiate.";
    case 2: return "Game cancelled. Lost connection to " + named(hostName, " host") + ".";
    case 3: return "Game cancelled. Lost connection to " + named(opponentName, " opponent") + ".";
    case 4: return "Game cancelled. Lost connection to both players.";
    case 5: return "Game Over. " + named(hostName, "The host") + " forfeited the match.";
    case 6: return "Game Over. " + named(opponentName, "The opponent") + " forfeited the match.";
    case 7: return "Game Over. Both players forfeited.";
    case 8: return "Game Over. " + named(hostName, "The host") + " won the match.";
    case 9: return "Game Over. " + named(opponentName, "The opponent") + " won the match.";
    case 10: return "Game Cancelled by Administrator.";
    default: return "Game in Progress.";
    }
}

const std::string& LobbyPlayersLegend()
{
    // Built once and kept for the life of the program, which is what makes returning a reference
    // valid.
    static const std::string text = Legend({{202, "Player is Online"},
                                            {204, "Player is Offline"},
                                            {208, "Player is Waiting for an Opponent"},
                                            {207, "Player is Playing a Game"},
                                            {211, "Player is a Friend"},
                                            {212, "Player is a Game Administrator"},
                                            {217, "Accepting Messages from Player"},
                                            {218, "Blocking Messages from Player"}});
    return text;
}

const std::string& LobbyGamesLegend()
{
    static const std::string text = Legend({{202, "Host is Waiting for Opponent"},
                                            {201, "Game is in Progress"},
                                            {200, "Game is Over"},
                                            {213, "Private Game"},
                                            {209, "Game can be Spectated"},
                                            {220, "Game Connection: Excellent"},
                                            {221, "Game Connection: Good"},
                                            {222, "Game Connection: Average"},
                                            {223, "Game Connection: Poor"},
                                            {224, "Game Connection: Bad"}});
    return text;
}
