#pragma once
#include <cstdint>
#include <string>

class ZQSettingsManager;

// The user's options and remembered choices, kept in the settings store's
// default key. Values read from the store are range-checked: one out of its
// range keeps its default, with a log line. Main thread only.
class GameSettings {
public:
    GameSettings();

    // The process-wide record.
    static GameSettings& Get();

    // Reads every stored value through the published settings manager (or
    // the one given); missing ones keep what they hold. False without a store.
    bool Load(ZQSettingsManager* store = nullptr);
    // Writes every named value; false without a store.
    bool Save(ZQSettingsManager* store = nullptr) const;
    // Spectators a hosted game allows for the internet connection class.
    int32_t GetMaxSpectators() const;
    // Draws the client port offset when none was stored; true when it drew.
    bool DrawClientPortOffset();
    // Back to the defaults (tests, and a damaged store).
    void Reset();

    static constexpr int32_t kNoOffset = -1;
    // "Lobby Port" and "Client Port" (with every offset and retry) past the
    // last UDP port are refused when the settings load, with a log line,
    // rather than failing a room later.
    static constexpr int32_t kHighestPort = 65535;

    int32_t fullScreen;
    int32_t soundVolume;
    int32_t swapStereo;
    int32_t internetConnection;
    // Read by board drawing; never stored.
    int32_t effectSwitchA;
    int32_t effectSwitchB;
    int32_t effectSwitchC;
    std::string masterServerAddress;
    // The news board's host.
    std::string newsServerAddress;
    int32_t showPlayerHelp;
    int32_t showArenaHelp;
    int32_t showCampaignHelp;
    int32_t showOnlineHelp;
    int32_t showNetOptions;
    int32_t showIntroHelp;
    std::string lastLobbyId;
    std::string lastLobbyName;
    // Held as the code itself; stored only protected.
    std::string lastLobbyCode;
    std::string lastLobbyAddr;
    int32_t lastLobbyPort;
    std::string lastPlayerId;
    std::string lastOpponentId;
    int32_t lastPlayerColour;
    int32_t lastPlayerInput;
    int32_t lastArenaId;
    int32_t lastOnlineArenaId;
    int32_t enabledPowerups;
    int32_t powerupFreq;
    int32_t numSpectators;
    int32_t privateGame;
    int32_t clientPort;
    // kNoOffset until loaded or drawn.
    int32_t clientPortOffset;
    int32_t lobbyPort;
};
