#include "engine/platform/ZQSDLMainLoop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/core/ZQGame.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/platform/ZQSDLEventTranslator.h"
#include "engine/render/ZQScreen.h"

ZQSDLMainLoop::ZQSDLMainLoop(ZQGame& game, ZQScreen* screen, ZQEventQueue& queue, ZQLoopClock& clock,
                             ZQLoopEventSource& source)
    : game(game),
      screen(screen),
      queue(queue),
      clock(clock),
      source(source),
      translator(std::make_unique<ZQSDLEventTranslator>()) {}

ZQSDLMainLoop::~ZQSDLMainLoop() = default;

int32_t ZQSDLMainLoop::TickValue(double elapsedMs) {
    // A stall of days would not fit; the game only needs "very long".
    const double tenths = std::min(elapsedMs * 10.0, 2147483647.0);
    return tenths > 0 ? static_cast<int32_t>(tenths) : 0;
}

void ZQSDLMainLoop::Run() {
    queue.Push(ZQInputEvent(ZQEvent_Tick, 0));
    lastFrameStart = clock.NowMs();
    nextDeadline = lastFrameStart + kFrameMs;
    while (!game.IsQuitRequested()) {
        // Events take precedence: a frame runs only once none is waiting, so
        // a stream of mouse moves delays a frame by no more than its drain.
        DrainEvents();
        if (game.IsQuitRequested()) break;
        const double now = clock.NowMs();
        if (now >= nextDeadline) {
            RunFrame(now);
            continue;
        }
        WaitUntil(nextDeadline);
    }
}

void ZQSDLMainLoop::WaitUntil(double deadline) {
    const double remaining = deadline - clock.NowMs();
    if (remaining >= 1.0) {
        // The event wait counts whole milliseconds; rounding up would make
        // every frame late by the fraction.
        SDL_Event event;
        if (source.Wait(&event, static_cast<int32_t>(std::floor(remaining)))) Dispatch(event);
        return;
    }
    clock.SleepUntil(deadline);
}

void ZQSDLMainLoop::DrainEvents() {
    SDL_Event event;
    while (!game.IsQuitRequested() && source.Poll(&event)) Dispatch(event);
}

void ZQSDLMainLoop::Dispatch(const SDL_Event& event) {
    switch (translator->Translate(event, queue)) {
        case ZQPlatformAction::Quit:
            // The window stays until the shutdown: the loader thread may
            // still be using the screen's images.
            game.RequestQuit();
            break;
        case ZQPlatformAction::Redraw:
            if (screen) screen->Clear();
            break;
        case ZQPlatformAction::None:
            break;
    }
}

void ZQSDLMainLoop::RunFrame(double now) {
    // A loop more than a frame behind (a stall, a long load) starts the grid
    // afresh rather than running the missed frames back to back.
    nextDeadline = now - nextDeadline > kFrameMs ? now + kFrameMs : nextDeadline + kFrameMs;
    const double elapsedMs = now - lastFrameStart;
    lastFrameStart = now;
    queue.Push(ZQInputEvent(ZQEvent_Tick, TickValue(elapsedMs)));
    game.gameTime = clock.GetMilliseconds();
    game.Update(queue);
    ZQSettingsManager::FlushPublished();
    if (frameObserver) frameObserver();
}

void ZQSteadyLoopClock::SleepUntil(double deadlineMs) {
    const double remaining = deadlineMs - NowMs();
    if (remaining <= 0) return;
    // A sub-millisecond sleep on the monotonic clock overshoots by tens of
    // microseconds, which is as precise as a frame needs.
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(remaining));
}

uint32_t ZQSteadyLoopClock::GetMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

ZQSDLEventSource::ZQSDLEventSource() { ready = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }

ZQSDLEventSource::~ZQSDLEventSource() {
    if (ready) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool ZQSDLEventSource::Poll(SDL_Event* out) { return ready && SDL_PollEvent(out) == 1; }

bool ZQSDLEventSource::Wait(SDL_Event* out, int32_t timeoutMs) {
    if (!ready) {
        // Without events there is nothing to wait on; still keep the pace.
        SDL_Delay(static_cast<uint32_t>(timeoutMs));
        return false;
    }
    if (!DriverWaitsForEvents()) {
        // Nothing but the program itself makes events here: sleep the frame's
        // rest and take what came meanwhile.
        SDL_Delay(static_cast<uint32_t>(timeoutMs));
        return Poll(out);
    }
    return SDL_WaitEventTimeout(out, timeoutMs) == 1;
}

bool ZQSDLEventSource::DriverWaitsForEvents() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}
