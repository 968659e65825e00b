/*
 * Carries the user's options between a settings store and the fields of one record. Small tables
 * pair each stored name with a member pointer and its limits, and four templates walk them, so
 * loading and saving share the same names. Load applies the tables in a fixed order, because the
 * remembered room's port takes its default from the lobby port, and it checks the client port
 * last, once its offset is known. A refused or missing value leaves the field as it was, which
 * after Reset means the default. Save writes the same tables without checking them.
 */
#include "app/GameSettings.h"

#include "engine/core/ZQGuid.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQProtectedText.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQSettingsManager.h"

namespace {

// Limits a stored offset to 0 .. 19, and gives the worst case, 19, that Load assumes while no
// offset is known.
constexpr int32_t kPortOffsets = 20;
// Room kept free above the client port and its offset in Load's check.
constexpr int32_t kPortRetries = 20;
const char* const kDefaultLobbyId = "6B1F3C52-8A0D-4E77-9C31-5D2A7E40B913";
const char* const kDefaultHost = "127.0.0.1";
// Stored only protected.
const char* const kLobbyCodeName = "Last Lobby Code";

// One stored number with the range a load accepts.
struct IntValue {
    const char* name;
    // A pointer to member, so a row is tied to no object and works on whichever record Load or
    // Save runs on.
    int32_t GameSettings::*field;
    // Both ends are accepted: 0 and 100 are valid volumes, 101 is not.
    int32_t low;
    int32_t high;
};

// One stored text; guid texts must parse (or be empty when allowEmpty).
struct TextValue {
    const char* name;
    std::string GameSettings::*field;
    bool guid;
    // Consulted just for guid texts; a plain text may be empty whatever this says.
    bool allowEmpty;
};

// The values in the order they are read and written.
const IntValue kInts[] = {
    {"Full Screen", &GameSettings::fullScreen, 0, 1},
    {"Sound Volume", &GameSettings::soundVolume, 0, 100},
    {"Swap Stereo", &GameSettings::swapStereo, 0, 1},
    {"Internet Connection", &GameSettings::internetConnection, 1, 5},
    {"Client Port", &GameSettings::clientPort, 1, GameSettings::kHighestPort},
    {"Client Port Offset", &GameSettings::clientPortOffset, 0, kPortOffsets - 1},
    {"Lobby Port", &GameSettings::lobbyPort, 1, GameSettings::kHighestPort},
    {"Show Player Help", &GameSettings::showPlayerHelp, 0, 1},
    {"Show Arena Help", &GameSettings::showArenaHelp, 0, 1},
    {"Show Campaign Help", &GameSettings::showCampaignHelp, 0, 1},
    {"Show Online Help", &GameSettings::showOnlineHelp, 0, 1},
    {"Show Intro Help", &GameSettings::showIntroHelp, 0, 1},
    {"Show Net Options", &GameSettings::showNetOptions, 0, 1},
};

// Kept apart from the later texts because the protected lobby code is read and written right after
// these two.
const TextValue kLobbyTexts[] = {
    {"Last Lobby ID", &GameSettings::lastLobbyId, true, false},
    {"Last Lobby Name", &GameSettings::lastLobbyName, false, true},
};

// A table of its own, since Load must set this port's default between reading the lobby port and
// reading this row.
const IntValue kLobbyPort[] = {
    {"Last Lobby Port", &GameSettings::lastLobbyPort, 1, GameSettings::kHighestPort},
};

const TextValue kLaterTexts[] = {
    {"Last Lobby Addr", &GameSettings::lastLobbyAddr, false, true},
    {"Master Server Address", &GameSettings::masterServerAddress, false, true},
    {"News Server Address", &GameSettings::newsServerAddress, false, true},
    {"Last Player ID", &GameSettings::lastPlayerId, true, true},
    {"Last Opponent ID", &GameSettings::lastOpponentId, true, true},
};

// Rows that span INT32_MIN .. INT32_MAX take whatever number is stored.
const IntValue kLaterInts[] = {
    {"Last Player Colour", &GameSettings::lastPlayerColour, 0, 1},
    {"Last Player Input", &GameSettings::lastPlayerInput, 0, 1},
    {"Last Arena ID", &GameSettings::lastArenaId, INT32_MIN, INT32_MAX},
    {"Last Online Arena ID", &GameSettings::lastOnlineArenaId, INT32_MIN, INT32_MAX},
    {"Enabled Powerups", &GameSettings::enabledPowerups, INT32_MIN, INT32_MAX},
    {"Powerup Freq", &GameSettings::powerupFreq, 0, 200},
    {"Num Spectators", &GameSettings::numSpectators, 0, 127},
    {"Private Game", &GameSettings::privateGame, 0, 1},
};

// Picks the given store over the published one and opens its default key. Null means there is no
// store or the key did not open; Load and Save then return false before touching a field or a
// value.
ZQSettingsManager* Store(ZQSettingsManager* given)
{
    ZQSettingsManager* store = given ? given : ZQSettingsManager::GetSingleton();
    return store && store->OpenDefault() ? store : nullptr;
}

// The array is taken by reference so that N is deduced and the loop covers the whole table,
// however many rows it gains.
template <size_t N>
void ReadInts(ZQSettingsManager& store, GameSettings& settings, const IntValue (&values)[N])
{
    for (const IntValue& value : values) {
        int32_t read = 0;
        if (!store.GetInt(value.name, &read))
            continue;
        // The number is tested in a local first, so a refused one never reaches the record: a
        // stored "Sound Volume" of 150 is outside 0 .. 100, is logged, and a volume of 75 stays
        // 75.
        if (read < value.low || read > value.high) {
            LogMessage("Setting \"%s\" is %d, outside %d .. %d; the default stays", value.name, read, value.low,
                       value.high);
            continue;
        }
        // Member access binds tighter than the pointer-to-member operator, so this is
        // settings.*(value.field).
        settings.*value.field = read;
    }
}

template <size_t N>
void ReadTexts(ZQSettingsManager& store, GameSettings& settings, const TextValue (&values)[N])
{
    for (const TextValue& value : values) {
        std::string read;
        if (!store.GetString(value.name, &read))
            continue;
        ZQGuid parsed;
        // Plain texts pass untested. An empty guid text is decided by allowEmpty without being
        // parsed, so an empty "Last Player ID" is kept while an empty "Last Lobby ID" is refused;
        // other guid texts must parse.
        const bool fits = !value.guid || (read.empty() ? value.allowEmpty : TextToGuid(read, &parsed));
        if (!fits) {
            LogMessage("Setting \"%s\" is not an id; the default stays", value.name);
            continue;
        }
        // The text is kept as it was stored; the parsed guid served just as the test.
        settings.*value.field = read;
    }
}

// Writes without a range check. An undrawn client port offset goes out as -1, which the next load
// refuses as outside 0 .. 19, so the field stays undrawn.
template <size_t N>
void WriteInts(ZQSettingsManager& store, const GameSettings& settings, const IntValue (&values)[N])
{
    for (const IntValue& value : values)
        store.SetInt(value.name, settings.*value.field);
}

template <size_t N>
void WriteTexts(ZQSettingsManager& store, const GameSettings& settings, const TextValue (&values)[N])
{
    for (const TextValue& value : values)
        store.SetString(value.name, settings.*value.field);
}

}  // namespace

// The number fields have no initialisers in the class, so they hold nothing usable until Reset has
// run.
GameSettings::GameSettings() { Reset(); }

GameSettings& GameSettings::Get()
{
    // Built on the first call, with the defaults and nothing from the store; Load has to be called
    // on it separately.
    static GameSettings settings;
    return settings;
}

void GameSettings::Reset()
{
    fullScreen = 1;
    soundVolume = 75;
    swapStereo = 0;
    internetConnection = 2;
    // These have no row in the tables, so Load leaves them alone and Save drops them.
    effectSwitchA = effectSwitchB = effectSwitchC = 1;
    masterServerAddress = kDefaultHost;
    newsServerAddress = kDefaultHost;
    showPlayerHelp = showArenaHelp = showCampaignHelp = showOnlineHelp = showNetOptions = showIntroHelp = 1;
    lastLobbyId = kDefaultLobbyId;
    lastLobbyName = "Moravest";
    lastLobbyCode.clear();
    lastLobbyAddr = kDefaultHost;
    lastLobbyPort = 24100;
    lastPlayerId.clear();
    lastOpponentId.clear();
    lastPlayerColour = 1;
    lastPlayerInput = 0;
    lastArenaId = 0;
    lastOnlineArenaId = 0;
    // The low sixteen bits are set except bit 5: 0xFFFF - 0x20 = 0xFFDF.
    enabledPowerups = 0xFFDF;
    powerupFreq = 25;
    numSpectators = 1;
    privateGame = 0;
    clientPort = 24200;
    // Marks the offset as not yet drawn, the one state in which DrawClientPortOffset acts.
    clientPortOffset = kNoOffset;
    lobbyPort = 24100;
}

bool GameSettings::Load(ZQSettingsManager* given)
{
    ZQSettingsManager* store = Store(given);
    if (!store)
        return false;
    ReadInts(*store, *this, kInts);
    ReadTexts(*store, *this, kLobbyTexts);
    std::string storedCode;
    if (store->GetString(kLobbyCodeName, &storedCode)) {
        // A text that does not unprotect is no code, whatever it holds.
        ZQProtectedText protector(ZQProtectedText::DefaultKeyPath());
        lastLobbyCode = protector.Unprotect(storedCode);
    }
    // The default room is this machine's: it listens on the lobby port
    // until a room of its own is stored.
    lastLobbyPort = lobbyPort;
    // A stored room port replaces the one just copied. With "Lobby Port" stored as 25000 and no
    // "Last Lobby Port", the room port ends as 25000.
    ReadInts(*store, *this, kLobbyPort);
    ReadTexts(*store, *this, kLaterTexts);
    ReadInts(*store, *this, kLaterInts);
    // Every port the client may try must exist.
    const int32_t offset = clientPortOffset == kNoOffset ? kPortOffsets - 1 : clientPortOffset;
    // Without an offset the sum adds 19 + 20 = 39, so 65496 is the highest client port that
    // passes; with a stored offset of 5 it is 65510.
    if (clientPort + offset + kPortRetries > kHighestPort) {
        LogMessage("Setting \"Client Port\" %d leaves no room for its offsets; the default stays", clientPort);
        // Must match the client port that Reset sets. The offset is kept.
        clientPort = 24200;
    }
    return true;
}

bool GameSettings::Save(ZQSettingsManager* given) const
{
    ZQSettingsManager* store = Store(given);
    if (!store)
        return false;
    WriteInts(*store, *this, kInts);
    WriteTexts(*store, *this, kLobbyTexts);
    ZQProtectedText protector(ZQProtectedText::DefaultKeyPath());
    // The record holds the plain code, so it has to pass through the protector here, as Load
    // reverses it on the way in.
    store->SetString(kLobbyCodeName, protector.Protect(lastLobbyCode));
    WriteTexts(*store, *this, kLaterTexts);
    WriteInts(*store, *this, kLobbyPort);
    WriteInts(*store, *this, kLaterInts);
    return true;
}

bool GameSettings::DrawClientPortOffset()
{
    // An offset that was loaded or drawn earlier is kept, so repeated calls do not move the
    // client's port.
    if (clientPortOffset != kNoOffset)
        return false;
    // The draw changes the record alone; it lasts beyond this run once Save writes it.
    clientPortOffset = RandomInt(kPortOffsets);
    return true;
}

int32_t GameSettings::GetMaxSpectators() const
{
    // Load accepts classes 1 .. 5, so the default branch serves a value set directly in the field.
    // The initial class, 2, allows no spectators.
    switch (internetConnection) {
    case 1:
    case 2:
        return 0;
    case 3:
        return 1;
    case 4:
        return 4;
    case 5:
        return 6;
    default:
        return 1;
    }
}
