// The real main loop on the real clock for two seconds under SDL's dummy
// drivers, with a game that does no work: what is left is the loop's own
// pacing, frames per second and the spread of the frame intervals.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/ZQGame.h"
#include "engine/core/ZQHighResTimer.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/platform/ZQSDLMainLoop.h"

namespace {

constexpr double kRunSeconds = 2.0;

class PacedGame : public ZQGame {
public:
    explicit PacedGame(ZQHighResTimer& timer) : timer(timer) {}
    void Init() override {}
    void ChangeScene(const std::string&, const std::string&, int32_t) override {}
    void Update(ZQEventQueue& events) override {
        ZQInputEvent event;
        while (events.Pop(&event)) {
        }
        const double now = timer.GetElapsedSeconds();
        starts.push_back(now);
        if (now >= kRunSeconds) RequestQuit();
    }

    std::vector<double> starts;

private:
    ZQHighResTimer& timer;
};

void FramePacing(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    double fps = 0;
    double p99Ms = 0;
    for (auto _ : state) {
        ZQSDLEventSource events;
        ZQHighResTimer timer;
        PacedGame game(timer);
        ZQEventQueue queue;
        ZQSteadyLoopClock clock(timer);
        ZQSDLMainLoop loop(game, nullptr, queue, clock, events);
        loop.Run();

        const std::vector<double>& starts = game.starts;
        if (starts.size() < 2) {
            state.SkipWithError("no frames ran");
            return;
        }
        std::vector<double> intervals;
        for (size_t i = 1; i < starts.size(); ++i) intervals.push_back((starts[i] - starts[i - 1]) * 1000.0);
        std::sort(intervals.begin(), intervals.end());
        fps = double(intervals.size()) / (starts.back() - starts.front());
        const size_t at = std::min(intervals.size() - 1, size_t(std::ceil(0.99 * double(intervals.size()))) - 1);
        p99Ms = intervals[at];
    }
    state.counters["fps"] = fps;
    state.counters["p99_interval_ms"] = p99Ms;
}

}  // namespace

// Measured in real time: one run of two seconds is past the minimum time,
// so it runs once.
BENCHMARK(FramePacing)->Name("FramePacing/kolvane")->UseRealTime()->Unit(benchmark::kMillisecond);
