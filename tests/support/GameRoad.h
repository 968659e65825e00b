#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "app/KLVGame.h"
#include "engine/platform/ZQSDLMainLoop.h"
#include "engine/render/ZQRect.h"
#include "support/TestHomeFolders.h"

class ZQEntityBase;

// The loop's clock for a road: every frame lasts exactly 16.667 ms and
// nothing sleeps, so a road runs as fast as the machine draws.
class SteppingLoopClock : public ZQLoopClock {
public:
    double NowMs() override { return now; }
    void SleepUntil(double deadlineMs) override;
    uint32_t GetMilliseconds() override { return uint32_t(now); }
    void Advance(double ms) { now += ms; }

private:
    double now = 0.0;
};

// SDL's events without the wait: an empty queue lets the stepping clock
// jump to the deadline instead.
class SteppingEventSource : public ZQSDLEventSource {
public:
    explicit SteppingEventSource(SteppingLoopClock& clock) : clock(clock) {}
    bool Wait(SDL_Event* out, int32_t timeoutMs) override;

private:
    SteppingLoopClock& clock;
};

// The real game in this process: ApplicationMain over the built content
// pack (the working folder is the build's data folder while it runs), with
// home folders of its own and the stepping clock. Input goes in through
// SDL_PushEvent; the road's step runs after every frame's Present.
class GameRoad {
public:
    // What a step sees: the game, how many frames have run, and the game's
    // clock (milliseconds since the road started).
    struct Frame {
        KLVGame& game;
        int32_t index;
        double ms;
    };
    // Returns false to end the road (the game is asked to quit).
    using Step = std::function<bool(Frame&)>;

    GameRoad();
    ~GameRoad();
    GameRoad(const GameRoad&) = delete;
    GameRoad& operator=(const GameRoad&) = delete;

    // Runs the game until it quits or the step ends the road; after
    // maxSeconds on the game's clock the game is asked to quit. The process status.
    int Run(const Step& step, const std::string& commandLine = "", double maxSeconds = 600.0);
    // The loop's own clock and SDL's waiting queue instead of the stepping
    // pair, for a road beside programs that run in real time.
    void UseRealClock(bool on) { realClock = on; }
    int32_t FramesRun() const { return frames; }

    // Input, through SDL's queue, as a player's would come.
    static void PushKey(int32_t sdlKey, bool down);
    static void PressKey(int32_t sdlKey);
    // Text as the keyboard types it (one text-input event per character).
    static void TypeText(const std::string& text);
    static void PushMouseMove(int32_t x, int32_t y);
    static void PushButton(int32_t x, int32_t y, bool down);
    static void PushQuit();
    // The vertical wheel, in notches; negative turns it towards the player.
    static void PushWheel(int32_t notches);
    // A left click: the pointer moves there, then the button goes down and up.
    static void Click(int32_t x, int32_t y);
    static void Click(const ZQPoint& at) { Click(at.x, at.y); }

    // The scene showing when it is of that class and no curl plays.
    template <class Scene>
    static Scene* Showing(KLVGame& game)
    {
        return game.IsTransitionActive() ? nullptr : dynamic_cast<Scene*>(CurrentScene(game));
    }
    static ZQEntityBase* CurrentScene(KLVGame& game);
    // The class name of the scene showing, empty without one.
    static std::string SceneClass(KLVGame& game);

    // The game's screen: a pixel, a whole row, a saved PNG frame.
    static uint16_t Pixel(KLVGame& game, int32_t x, int32_t y);
    static bool RowEquals(KLVGame& game, int32_t row, const uint8_t* bytes, size_t length);
    static std::string SaveFrame(KLVGame& game, const std::string& test, const std::string& name);

    TestHomeFolders home;

private:
    static bool LoadingBeside(KLVGame& game);
    static void KeepPaceWithTheLoaders(KLVGame& game);
    std::string previousFolder;
    int32_t frames = 0;
    bool realClock = false;
};

// The start-up loader's time on a busy machine under the sanitizers: the
// frames keep pace with it (GameRoad::Run), so the game's clock runs no
// faster than real time until the menu shows.
constexpr double kRoadLoadSeconds = 120.0;
