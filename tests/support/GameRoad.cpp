/*
 * Runs the real game inside a test and drives it from a hook after each frame. The constructor
 * prepares dummy SDL drivers and windowed settings, which have to be in place before Run starts
 * ApplicationMain. Run changes to the data folder, installs the clock, event source and hook, and
 * changes back when the game ends. In the hook the step reads scenes or pixels and pushes input,
 * which waits in SDL's queue until the loop takes it. Clock and event source share one time value,
 * so a wait moves game time without real time passing.
 */
#include "support/GameRoad.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/ApplicationMain.h"
#include "app/KLVGame.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "engine/entities/ZQEntityBase.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/render/ZQScreen2D.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "support/TestFrames.h"

// A deadline already past leaves the time alone: at 100 ms, a deadline of 90 keeps 100 and one of
// 116 gives 116.
void SteppingLoopClock::SleepUntil(double deadlineMs) { now = std::max(now, deadlineMs); }

bool SteppingEventSource::Wait(SDL_Event* out, int32_t timeoutMs)
{
    if (Poll(out))
        return true;
    clock.Advance(double(timeoutMs));
    return false;
}

GameRoad::GameRoad()
{
    TestHomeFolders::Set("SDL_VIDEODRIVER", "dummy");
    TestHomeFolders::Set("SDL_AUDIODRIVER", "dummy");
    // A road opens a window of the frame's size: full screen on the dummy
    // display would only scale every frame up for nobody to see (the
    // presenter's scaling has tests of its own), and under ThreadSanitizer
    // that scaling is most of a road's time.
    const std::string folder = home.Folder().Path() + "/config/Moravest/Kolvane";
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    ZQFileSettingsManager store("Moravest", "Kolvane", folder + "/settings.ini");
    if (store.OpenDefault()) {
        store.SetInt("Full Screen", 0);
        store.Flush();
        store.Close();
    }
    char here[4096];
    if (getcwd(here, sizeof here))
        previousFolder = here;
}

GameRoad::~GameRoad()
{
    // This covers a Run left by an exception, which never reaches its own way back. The return
    // merely uses up chdir's result, as a destructor has no status to hand on.
    if (!previousFolder.empty() && chdir(previousFolder.c_str()) != 0)
        return;
}

// Work the game waits for on threads of its own: the start-up loader, and
// a round's board-set loader while the round's setup waits for it.
bool GameRoad::LoadingBeside(KLVGame& game)
{
    if (game.loadStarted && !game.loadFinished)
        return true;
    // The cast gives null for another kind of scene and for none. A networked match is left out,
    // so its setup does not slow the frames.
    auto* play = dynamic_cast<KLVEntityLocalGameScene*>(CurrentScene(game));
    return play && play->phase == KLVEntityLocalGameScene::kSetup && play->game && !play->game->isNetworked &&
           !play->game->boardsetLoaded;
}

// The stepping clock turns frames as fast as the machine draws them, while
// the loaders work in real time: a road's wait on the game's clock would
// measure how fast the screen presents. While a loader works, each frame
// lasts up to a real frame's time, as in the game.
void GameRoad::KeepPaceWithTheLoaders(KLVGame& game)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
    // With no loader at work the first test fails and the frame costs nothing extra. Otherwise the
    // 1 ms naps let the frame end soon after the loader does, about 3 ms in for a loader that
    // needs 3.
    while (LoadingBeside(game) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int GameRoad::Run(const Step& step, const std::string& commandLine, double maxSeconds)
{
    if (chdir(KV_BUILD_DIR "/data") != 0)
        return -1;
    // The hooks keep plain pointers and the event source a reference to the clock, so these must
    // outlive the ApplicationMain call below.
    SteppingLoopClock clock;
    SteppingEventSource events(clock);
    KLVApplicationHooks hooks;
    if (!realClock) {
        hooks.clock = &clock;
        hooks.events = &events;
    }
    const auto started = std::chrono::steady_clock::now();
    auto gameMs = [&] {
        if (!realClock)
            return clock.NowMs();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    frames = 0;
    bool ended = false;
    hooks.afterFrame = [&](KLVGame& game) {
        ++frames;
        // Frames may still come after the quit request; they are counted, but the step is not
        // called again.
        if (ended)
            return;
        Frame frame{game, frames, gameMs()};
        // The step runs before the limit is tested, so it also sees the frame that reaches it; 600
        // seconds end the road at 600000 ms.
        if (!step(frame) || frame.ms >= maxSeconds * 1000.0) {
            ended = true;
            game.RequestQuit();
        }
        if (!realClock)
            KeepPaceWithTheLoaders(game);
    };
    const int status = ApplicationMain(commandLine, hooks);
    if (!previousFolder.empty() && chdir(previousFolder.c_str()) != 0)
        return -1;
    return status;
}

void GameRoad::PushKey(int32_t sdlKey, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sdlKey;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sdlKey);
    SDL_PushEvent(&event);
}

void GameRoad::PressKey(int32_t sdlKey)
{
    PushKey(sdlKey, true);
    PushKey(sdlKey, false);
}

void GameRoad::TypeText(const std::string& text)
{
    // One byte goes into each event and the zeroed rest ends the string, so the text has to be
    // plain ASCII.
    for (const char c : text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.text[0] = c;
        SDL_PushEvent(&event);
    }
}

void GameRoad::PushMouseMove(int32_t x, int32_t y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

void GameRoad::PushButton(int32_t x, int32_t y, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

void GameRoad::PushQuit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void GameRoad::PushWheel(int32_t notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

void GameRoad::Click(int32_t x, int32_t y)
{
    PushMouseMove(x, y);
    PushButton(x, y, true);
    PushButton(x, y, false);
}

ZQEntityBase* GameRoad::CurrentScene(KLVGame& game) { return game.GetScene(); }

std::string GameRoad::SceneClass(KLVGame& game)
{
    ZQEntity2DScene* scene = game.GetScene();
    return scene && scene->GetType() ? scene->GetType()->GetNames().className : std::string{};
}

uint16_t GameRoad::Pixel(KLVGame& game, int32_t x, int32_t y)
{
    ZQSurfaceDesc desc;
    if (!game.screen || !game.screen->Lock(&desc))
        return 0;
    uint16_t value = 0;
    // Rows are pitch bytes apart and a pixel takes 2: with a pitch of 1280, pixel (10, 2) starts
    // at byte 2580. A point outside gives 0, the same as a missing screen or a pixel whose value
    // is 0.
    if (x >= 0 && y >= 0 && x < desc.width && y < desc.height)
        std::memcpy(&value, desc.pixels + size_t(y) * size_t(desc.pitch) + size_t(x) * 2, 2);
    game.screen->Unlock();
    return value;
}

bool GameRoad::RowEquals(KLVGame& game, int32_t row, const uint8_t* bytes, size_t length)
{
    ZQSurfaceDesc desc;
    if (!game.screen || !game.screen->Lock(&desc))
        return false;
    // The length is in bytes, not pixels, and may reach into padding up to the pitch. A row
    // outside the screen or too long a length skips memcmp and gives false.
    const bool inside = row >= 0 && row < desc.height && length <= size_t(desc.pitch);
    const bool same = inside && std::memcmp(desc.pixels + size_t(row) * size_t(desc.pitch), bytes, length) == 0;
    game.screen->Unlock();
    return same;
}

std::string GameRoad::SaveFrame(KLVGame& game, const std::string& test, const std::string& name)
{
    return game.screen ? SaveTestFrame(test, name, *game.screen) : std::string{};
}
