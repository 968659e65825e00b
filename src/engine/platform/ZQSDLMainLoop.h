#pragma once
#include <SDL.h>

#include <cstdint>

#include "engine/core/ZQHighResTimer.h"
#include "engine/platform/ZQSDLEventTranslator.h"

class ZQEventQueue;
class ZQGame;
class ZQScreen;

// The loop's sense of time: a frame timer that restarts at every frame, and
// the millisecond clock the game stamps each frame with.
class ZQLoopClock {
public:
    virtual ~ZQLoopClock() = default;
    virtual void Restart() = 0;
    virtual double GetElapsedSeconds() = 0;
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

// The main loop: waiting events always go first; once none waits and more
// than kFrameMs have passed since the last frame, one frame runs with a tick
// carrying the whole measured interval. In between the loop sleeps in the
// event wait until the next frame is due, so an idle game costs little.
class ZQSDLMainLoop {
public:
    static constexpr double kFrameMs = 16.66667;

    // screen may be null (no window to redraw).
    ZQSDLMainLoop(ZQGame& game, ZQScreen* screen, ZQEventQueue& queue, ZQLoopClock& clock,
                  ZQLoopEventSource& source);

    // Restarts the frame timer, queues a first tick of 0 and runs frames
    // until the game asks to quit.
    void Run();

    // Tenths of a millisecond, truncated.
    static int32_t TickValue(double elapsedMs);

private:
    // Handles every waiting event, stopping early once the game quits.
    void DrainEvents();
    void Dispatch(const SDL_Event& event);
    void RunFrame(double elapsedMs);

    ZQGame& game;
    ZQScreen* screen;
    ZQEventQueue& queue;
    ZQLoopClock& clock;
    ZQLoopEventSource& source;
    ZQSDLEventTranslator translator;
};

// The real clock: the application's frame timer and the monotonic
// millisecond count (since boot, wrapping at 2^32 like the game expects).
class ZQSteadyLoopClock : public ZQLoopClock {
public:
    explicit ZQSteadyLoopClock(ZQHighResTimer& frameTimer) : timer(frameTimer) {}
    void Restart() override { timer.Restart(); }
    double GetElapsedSeconds() override { return timer.GetElapsedSeconds(); }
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
    bool ready = false;
};
