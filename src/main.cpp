#include <chrono>
#include <memory>
#include <string>

#include "app/KLVGame.h"
#include "engine/core/ZQHighResTimer.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQLoaderThread.h"
#include "engine/core/ZQSingleton.h"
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

// Builds the engine on this stack, runs the game and tears everything down
// in reverse. The objects' order of construction is the order they are
// needed in; their destruction (reverse) is the shutdown order. Each
// process-wide pointer is published by a guard declared right after its
// object, so it is withdrawn before the object goes.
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
    // Joined when it goes, before anything above that the loader touches.
    ZQLoaderThread loader(game);

    ZQSingleton<ZQ2::PacketProcessor> publishedPackets(&packets);
    ZQSingleton<KLVLobbyCallback> publishedLobby(&lobby);
    packets.SetCallback(&lobby);
    ZQSingleton<ZQGame> publishedGame(&game);
    ZQSingleton<ZQAssetCache> publishedAssets(&assets);
    ZQScreen2D::SetSingleton(&screen);
    assets.SetScreen(&screen);
    assets.SetSoundManager(&sound);
    game.SetAudio(&assets, &sound);
    game.screen = &screen;

    // Paths are relative to the working folder.
    files.Mount(std::make_unique<ZQPosixFileManager>(), "");
    CurrentFileSystem = &files;
    ZQSingleton<ZQSoundManager> publishedSound(&sound);
    ZQSettingsManager::SetSingleton(&settings);

    game.commandLine = commandLine;
    game.gameTime = 0;
    game.Init();

    ZQSteadyLoopClock clock(frameTimer);
    ZQSDLMainLoop loop(game, &screen, GetEventQueue(), clock, events);
    if (!game.IsQuitRequested()) loop.Run();

    // The player asked to leave: the window goes at once, even when the
    // loader still needs a while to notice the quit.
    screen.Hide();
    game.JoinLoaderThread();
    game.Shutdown();
    settings.Close();  // saves while the log can still report a failure
    GetEventQueue().Clear();
    CurrentFileSystem = nullptr;
    // These two still have hand-written pointers of their own.
    ZQSettingsManager::SetSingleton(nullptr);
    ZQScreen2D::SetSingleton(nullptr);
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
