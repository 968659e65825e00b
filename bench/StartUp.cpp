// Start-up of the real game over the full content pack, from the
// application main to the first frame of the first real scene (the page
// curl's first frame). The lobby's port search goes on in the background and
// holds nothing up. Reported beside the total: the loader thread's part and
// the main thread's Init.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/ApplicationMain.h"
#include "app/KLVGame.h"
#include "engine/platform/ZQSDLMainLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames of 16.667 ms with no sleeping in between.
class SteppingClock : public ZQLoopClock {
public:
    double NowMs() override { return now; }
    void SleepUntil(double deadlineMs) override { now = deadlineMs > now ? deadlineMs : now; }
    uint32_t GetMilliseconds() override { return uint32_t(now); }
    double now = 0.0;
};

class SteppingEvents : public ZQSDLEventSource {
public:
    explicit SteppingEvents(SteppingClock& clock) : clock(clock) {}
    bool Wait(SDL_Event* out, int32_t timeoutMs) override
    {
        if (Poll(out))
            return true;
        clock.now += timeoutMs;
        return false;
    }
    SteppingClock& clock;
};

void StartUp(benchmark::State& state)
{
    // Settings, log and key go to a folder of the benchmark's own.
    char home[] = "/tmp/kv_bench_home_XXXXXX";
    if (!mkdtemp(home) || chdir(KV_DATA_DIR) != 0) {
        state.SkipWithError("no data folder");
        return;
    }
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "KOLVANE_COMMON_DIR"})
        setenv(name, home, 1);
    double loaderTotal = 0, initTotal = 0;
    for (auto _ : state) {
        SteppingClock clock;
        SteppingEvents events(clock);
        KLVApplicationHooks hooks;
        hooks.clock = &clock;
        hooks.events = &events;
        const Clock::time_point start = Clock::now();
        Clock::time_point firstFrame{}, loaded{}, switched{};
        hooks.afterFrame = [&](KLVGame& game) {
            if (firstFrame == Clock::time_point{})
                firstFrame = Clock::now();
            if (loaded == Clock::time_point{} && game.loadFinished)
                loaded = Clock::now();
            if (switched == Clock::time_point{} && game.IsTransitionActive()) {
                switched = Clock::now();
                game.RequestQuit();
            }
        };
        ApplicationMain("", hooks);
        if (switched == Clock::time_point{}) {
            state.SkipWithError("the first scene never came");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(switched - start).count());
        loaderTotal += std::chrono::duration<double>(loaded - start).count();
        initTotal += std::chrono::duration<double>(firstFrame - start).count();
    }
    state.counters["loader_s"] = benchmark::Counter(loaderTotal / double(state.iterations()));
    state.counters["init_s"] = benchmark::Counter(initTotal / double(state.iterations()));
}
BENCHMARK(StartUp)->Name("StartUp/kolvane")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
