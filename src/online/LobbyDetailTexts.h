#pragma once
// The words the lobby screen shows for a player's rank, a host's ping, a
// game's state and the two list legends. Names come from the network: they
// are joined to the words, never used as a format.
#include <cstdint>
#include <string>

// "Unknown" for -1, else the place as an ordinal: "1st", "2nd", "3rd", then
// "%dth" (so place 21 reads "21th", as the room has always shown it).
std::string LobbyRankText(int32_t rank);

// A host's connection by its ping in ms (-1 unknown); the figure shown adds
// the 25 ms the game's own messages take on top of the ping.
std::string LobbyPingText(int32_t pingMs);

// The status line of a listed game: its state, and for an ended game its end
// reason. Either name may be null when the record is not known here.
std::string LobbyGameStatusText(int32_t state, uint32_t endReason, const std::string* hostName,
                                const std::string* opponentName);

// The legends of the players and games lists: one line a mark, the mark's
// glyph byte of the list font, a blank and its words.
const std::string& LobbyPlayersLegend();
const std::string& LobbyGamesLegend();
