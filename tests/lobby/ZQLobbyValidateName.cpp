// Player-name rules: the engine's, and the game's on top of them (upper
// case, the length limit and the reserved guest name).
#include <gtest/gtest.h>

#include <string>

#include "lobby/service/KLVLobbyCallback.h"

namespace {

// Runs one table of player names through two layers of validation: the engine's rules alone, then
// the game's override reached through an engine reference. Each row states the verdict, message
// and resulting name expected, so a change in either layer shows up as a mismatch on that row.
struct NameCase {
    const char* name;
    // True lifts both the reserved-name rule and the length limit: "myguest7" and the 15-letter
    // name then pass the game's check.
    bool allowGuest;
    bool engineAccepts;
    const char* engineMessage;
    bool gameAccepts;
    const char* gameMessage;
    // Expected even for a refused name, since the game's check changes the caller's string
    // whatever its verdict.
    const char* upperCased;
};

const char* const kBlank = "Name cannot be blank.";
const char* const kShort = "Name must be at least 2 characters long.";
const char* const kNoLetter = "Name must contain at least one alpha character.";
const char* const kLong = "Name cannot be more than 14 characters long.";
const char* const kGuest = "The name guest is reserved.";

// Only the empty string counts as blank; three spaces are reported as too short.
const NameCase kCases[] = {
    {"zoe", false, true, "", true, "", "ZOE"},
    {"", false, false, kBlank, false, kBlank, ""},
    {"   ", false, false, kShort, false, kShort, "   "},
    {" q ", false, false, kShort, false, kShort, " Q "},
    {"42", false, false, kNoLetter, false, kNoLetter, "42"},
    {"4_2.", false, false, kNoLetter, false, kNoLetter, "4_2."},
    {"myguest7", false, true, "", false, kGuest, "MYGUEST7"},
    {"myguest7", true, true, "", true, "", "MYGUEST7"},
    {"abcdefghijklmno", false, true, "", false, kLong, "ABCDEFGHIJKLMNO"},
    {"abcdefghijklmno", true, true, "", true, "", "ABCDEFGHIJKLMNO"},
    {"abcdefghijklmn", false, true, "", true, "", "ABCDEFGHIJKLMN"},
    // The stored name is the trimmed one: blanks around it do not count.
    {"  abcdefghijklmn  ", false, true, "", true, "", "  ABCDEFGHIJKLMN  "},
    {"Al", false, true, "", true, "", "AL"},
};

}  // namespace

TEST(ValidateName, EngineAndGameRules)
{
    KLVLobbyCallback callback;
    for (const NameCase& row : kCases) {
        std::string engineName = row.name, engineMessage;
        // The qualified call bypasses virtual dispatch, so the override cannot run here.
        EXPECT_EQ(callback.ZQLobbyCallback::ValidateName(engineName, &engineMessage, row.allowGuest),
                  row.engineAccepts)
            << '"' << row.name << '"';
        EXPECT_EQ(engineMessage, row.engineMessage) << '"' << row.name << '"';
        EXPECT_EQ(engineName, row.name) << "the engine leaves the name alone";

        std::string gameName = row.name, gameMessage;
        // Through the base reference the call dispatches to the game's override.
        ZQLobbyCallback& asEngine = callback;
        EXPECT_EQ(asEngine.ValidateName(gameName, &gameMessage, row.allowGuest), row.gameAccepts)
            << '"' << row.name << '"' << (row.allowGuest ? " (guests allowed)" : "");
        EXPECT_EQ(gameMessage, row.gameMessage) << '"' << row.name << '"';
        EXPECT_EQ(gameName, row.upperCased);
    }
}

TEST(ValidateName, TheMessageIsOptional)
{
    std::string name = "x";
    // One character is too short, so this takes a refusing path with nowhere to put the message.
    EXPECT_FALSE(KLVLobbyCallback::ValidateGameName(name, nullptr, false));
    EXPECT_TRUE(ZQLobbyCallback::ValidateNameRules("ok", nullptr));
}
