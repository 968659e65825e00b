#include <chrono>
#include <memory>
#include <string>

#include "app/KLVGame.h"
#include "engine/core/ZQHighResTimer.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/platform/ZQSDLMainLoop.h"
#include "engine/platform/ZQSDLScreen2D.h"
#include "engine/platform/ZQSDLSoundManager.h"
#include "engine/resources/ZQAssetCache.h"
#include "lobby/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"

namespace {

// Takes the process-wide pointers back before the objects they name are
// destroyed, so that a late log line or lookup finds nothing instead of a
// dead object.
struct SingletonWithdrawal {
    ~SingletonWithdrawal() {
        ZQSettingsManager::SetSingleton(nullptr);
        ZQSoundManager::SetSingleton(nullptr);
        ZQScreen2D::SetSingleton(nullptr);
        ZQAssetCache::SetSingleton(nullptr);
        ZQGame::SetSingleton(nullptr);
        KLVLobbyCallback::SetSingleton(nullptr);
        ZQ2::PacketProcessor::SetSingleton(nullptr);
    }
};

// Builds the engine on this stack, runs the game and tears everything down
// in reverse. The objects' order of construction is the order they are
// needed in; their destruction (reverse) is the shutdown order.
int ApplicationMain(const std::string& commandLine) {
    // Events first and last: SDL then also turns SIGINT and SIGTERM into a
    // quit, which ends the loop like closing the window.
    ZQSDLEventSource events;

    KLVGame game;
    ZQSDLScreen2D screen(&game);
    ZQFileSystem files;
    ZQAssetCache assets;
    ZQSDLSoundManager sound;
    ZQFileSettingsManager settings("Moravest", "Kolvane");
    ZQHighResTimer frameTimer;
    ZQ2::PacketProcessor packets;
    KLVLobbyCallback lobby;
    SingletonWithdrawal withdrawal;

    ZQ2::PacketProcessor::SetSingleton(&packets);
    KLVLobbyCallback::SetSingleton(&lobby);
    packets.SetCallback(&lobby);
    ZQGame::SetSingleton(&game);
    ZQAssetCache::SetSingleton(&assets);
    ZQScreen2D::SetSingleton(&screen);
    assets.SetScreen(&screen);
    assets.SetSoundManager(&sound);
    game.SetAudio(&assets, &sound);
    game.screen = &screen;

    // Paths are relative to the working folder.
    files.Mount(std::make_unique<ZQPosixFileManager>(), "");
    CurrentFileSystem = &files;
    ZQSoundManager::SetSingleton(&sound);
    ZQSettingsManager::SetSingleton(&settings);

    game.commandLine = commandLine;
    game.gameTime = 0;
    game.Init();

    ZQSteadyLoopClock clock(frameTimer);
    ZQSDLMainLoop loop(game, &screen, GetEventQueue(), clock, events);
    if (!game.IsQuitRequested()) loop.Run();

    // The loader may still be filling what the shutdown frees.
    game.JoinLoaderThread();
    game.Shutdown();
    settings.Close();  // saves while the log can still report a failure
    GetEventQueue().Clear();
    CurrentFileSystem = nullptr;
    return 0;
}

std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    SeedRandom(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    ApplicationMain(JoinArguments(argc, argv));
    return 0;
}
