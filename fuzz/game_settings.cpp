// Reads untrusted bytes as the settings file and loads the settings record
// from it: whatever the file holds, every value is in its range afterwards.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "app/GameSettings.h"
#include "engine/core/ZQGuid.h"
#include "engine/platform/ZQFileSettingsManager.h"

namespace {

// The world, made once a process: a scratch settings file in a folder of
// its own. Each input only replaces the file; the store, made fresh for it,
// reads it at its first question (and opening the settings key in a file
// without one saves the file again).
const std::string& ScratchFile()
{
    static const std::string path = FuzzScratchFolder("kv_fuzz_settings") + "settings.ini";
    return path;
}

bool In(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

bool IdOrEmpty(const std::string& text)
{
    ZQGuid id;
    return text.empty() || TextToGuid(text, &id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ScratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    GameSettings settings;
    {
        ZQFileSettingsManager store("Moravest", "Kolvane", path);
        settings.Load(&store);
    }
    for (int32_t flag : {settings.fullScreen, settings.swapStereo, settings.showPlayerHelp, settings.showArenaHelp,
                         settings.showCampaignHelp, settings.showOnlineHelp, settings.showNetOptions,
                         settings.showIntroHelp, settings.privateGame, settings.lastPlayerColour,
                         settings.lastPlayerInput})
        CHECK(In(flag, 0, 1));
    CHECK(In(settings.soundVolume, 0, 100));
    CHECK(In(settings.internetConnection, 1, 5));
    CHECK(settings.clientPortOffset == GameSettings::kNoOffset || In(settings.clientPortOffset, 0, 19));
    for (int32_t port : {settings.clientPort, settings.lobbyPort, settings.lastLobbyPort})
        CHECK(In(port, 1, 65535));
    CHECK(settings.clientPort + 19 + 20 <= 65535 || settings.clientPort + settings.clientPortOffset + 20 <= 65535);
    CHECK(In(settings.powerupFreq, 0, 200));
    CHECK(In(settings.numSpectators, 0, 127));
    ZQGuid id;
    CHECK(TextToGuid(settings.lastLobbyId, &id));
    CHECK(IdOrEmpty(settings.lastPlayerId) && IdOrEmpty(settings.lastOpponentId));
    CHECK(settings.effectSwitchA == 1 && settings.effectSwitchB == 1 && settings.effectSwitchC == 1);
    return 0;
}
