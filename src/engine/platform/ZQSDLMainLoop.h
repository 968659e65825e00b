#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/ZQHighResTimer.h"

class ZQEventQueue;
class ZQGame;
class ZQSDLEventTranslator;
class ZQScreen;
union SDL_Event;

// The loop's sense of time: a monotonic time line in milliseconds with
// fractions, a precise sleep on it, and the millisecond clock the game
// stamps each frame with.
class ZQLoopClock {
public:
    virtual ~ZQLoopClock() = default;
    virtual double NowMs() = 0;
    // Returns once NowMs() has reached deadlineMs (at once when it has).
    virtual void SleepUntil(double deadlineMs) = 0;
    virtual uint32_t GetMilliseconds() = 0;
};

// Where the loop's SDL events come from.
class ZQLoopEventSource {
public:
    virtual ~ZQLoopEventSource() = default;
    // An event that is already waiting; false when none.
    virtual bool Poll(SDL_Event* out) = 0;
    // Blocks up to timeoutMs for an event; false when none came.
    virtual bool Wait(SDL_Event* out, int32_t timeoutMs) = 0;
};

// The main loop: waiting events always go first; once none waits and the
// next frame's deadline has come, one frame runs with a tick carrying the
// whole measured interval since the previous frame started. Deadlines lie
// kFrameMs apart on a fixed grid, so a frame that starts a little late does
// not push every later one back; a loop more than a frame behind restarts
// the grid at the present instead of bursting frames to catch up. In between
// the loop sleeps in the event wait for the whole milliseconds left, then
// sleeps the last fraction precisely, so an idle game costs little.
class ZQSDLMainLoop {
public:
    static constexpr double kFrameMs = 16.66667;

    // screen may be null (no window to redraw).
    ZQSDLMainLoop(ZQGame& game, ZQScreen* screen, ZQEventQueue& queue, ZQLoopClock& clock,
                  ZQLoopEventSource& source);
    ~ZQSDLMainLoop();
    ZQSDLMainLoop(const ZQSDLMainLoop&) = delete;
    ZQSDLMainLoop& operator=(const ZQSDLMainLoop&) = delete;

    // Queues a first tick of 0 and runs frames, the first one a frame's
    // length from now, until the game asks to quit.
    void Run();
    // Called after every frame (the frame's Present included); tests watch
    // the screen through it.
    void SetFrameObserver(std::function<void()> observer) { frameObserver = std::move(observer); }

    // Tenths of a millisecond, truncated.
    static int32_t TickValue(double elapsedMs);

private:
    // Handles every waiting event, stopping early once the game quits.
    void DrainEvents();
    void Dispatch(const SDL_Event& event);
    void RunFrame(double now);
    // Sleeps towards the deadline, waking for the first event that comes.
    void WaitUntil(double deadline);

    ZQGame& game;
    ZQScreen* screen;
    ZQEventQueue& queue;
    ZQLoopClock& clock;
    ZQLoopEventSource& source;
    // Behind a pointer, so this header needs no SDL header.
    std::unique_ptr<ZQSDLEventTranslator> translator;
    double lastFrameStart = 0;
    double nextDeadline = 0;
    std::function<void()> frameObserver;
};

// The real clock: time since the application's frame timer started, and the
// monotonic millisecond count (since boot, wrapping at 2^32 like the game
// expects).
class ZQSteadyLoopClock : public ZQLoopClock {
public:
    explicit ZQSteadyLoopClock(ZQHighResTimer& frameTimer) : timer(frameTimer) {}
    double NowMs() override { return timer.GetElapsedSeconds() * 1000.0; }
    void SleepUntil(double deadlineMs) override;
    uint32_t GetMilliseconds() override;

private:
    ZQHighResTimer& timer;
};

// Starts SDL's event subsystem for as long as it exists (SDL then also turns
// SIGINT and SIGTERM into a quit event).
class ZQSDLEventSource : public ZQLoopEventSource {
public:
    ZQSDLEventSource();
    ~ZQSDLEventSource() override;
    ZQSDLEventSource(const ZQSDLEventSource&) = delete;
    ZQSDLEventSource& operator=(const ZQSDLEventSource&) = delete;

    bool IsReady() const { return ready; }
    bool Poll(SDL_Event* out) override;
    bool Wait(SDL_Event* out, int32_t timeoutMs) override;

private:
    // Whether the video driver can block until an event comes: without a
    // window system (the dummy and offscreen drivers, or no video), SDL's
    // event wait wakes every millisecond to poll, which costs a headless
    // program a tenth of a core while it idles.
    static bool DriverWaitsForEvents();

    bool ready = false;
};
