#include "app/ApplicationMain.h"

#include <memory>

#include "app/KLVGame.h"
#include "engine/core/ZQHighResTimer.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQLoaderThread.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSingleton.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/platform/ZQSDLMainLoop.h"
#include "engine/platform/ZQSDLScreen2D.h"
#include "engine/platform/ZQSDLSoundManager.h"
#include "engine/resources/ZQAssetCache.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"

// The objects' order of construction is the order they are needed in; their
// destruction (reverse) is the shutdown order. Each process-wide pointer is
// published by a guard declared right after its object, so it is withdrawn
// before the object goes.
int ApplicationMain(const std::string& commandLine, const KLVApplicationHooks& hooks)
{
    // Events first and last: SDL then also turns SIGINT and SIGTERM into a
    // quit, which ends the loop like closing the window.
    ZQSDLEventSource sdlEvents;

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
    // The log starts with the run, so a player's log shows every start.
    LogMessage("Kolvane starting (command line \"%s\")", commandLine.c_str());

    game.commandLine = commandLine;
    game.gameTime = 0;
    game.Init();

    ZQSteadyLoopClock steadyClock(frameTimer);
    ZQLoopClock& clock = hooks.clock ? *hooks.clock : steadyClock;
    ZQLoopEventSource& events = hooks.events ? *hooks.events : sdlEvents;
    ZQSDLMainLoop loop(game, &screen, GetEventQueue(), clock, events);
    if (hooks.afterFrame) loop.SetFrameObserver([&] { hooks.afterFrame(game); });
    if (!game.IsQuitRequested()) loop.Run();

    // The player asked to leave: the window goes at once, even when the
    // loader still needs a while to notice the quit.
    screen.Hide();
    game.JoinLoaderThread();
    game.Shutdown();
    LogMessage("Kolvane ended");
    settings.Close();  // saves while the log can still report a failure
    GetEventQueue().Clear();
    CurrentFileSystem = nullptr;
    // These two still have hand-written pointers of their own.
    ZQSettingsManager::SetSingleton(nullptr);
    ZQScreen2D::SetSingleton(nullptr);
    return 0;
}
