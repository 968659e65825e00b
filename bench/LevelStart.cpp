// Starting the level of a full board (2,123 bricks), and of one holding as
// many objects as a layer may. The memory the started level keeps is
// reported beside the time; with lookEverywhere every cell of the grid is
// looked at once after the start, as a level that visits the whole board
// ends up paying.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "board/model/BoardFileFormat.h"
#include "FullBoard.h"

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

void LevelStart(benchmark::State& state, int32_t bricks, bool lookEverywhere)
{
    FullBoard level(bricks);
    if (!level.ready) {
        state.SkipWithError("the full board could not be made");
        return;
    }
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // What the last start replaced is deleted as play would.
        level.game.layer->Update(0.0f);
        level.game.layer->FreeGrid();
        const size_t before = HeapInUse();
        state.ResumeTiming();
        level.game.StartLevel(0);
        for (float y = 5.0f; lookEverywhere && y < 480.0f; y += 10.0f)
            for (float x = 5.0f; x < 640.0f; x += 10.0f) {
                const float at[2] = {x, y};
                benchmark::DoNotOptimize(level.game.layer->CellAt(at));
            }
        state.PauseTiming();
        kept = HeapInUse() - before;
        state.ResumeTiming();
    }
    state.counters["keptMB"] = double(kept) / (1024.0 * 1024.0);
    state.counters["objects"] = double(level.game.layer->Objects().size());
}

// Room for the paddles, end zones and balls beside the bricks.
constexpr int32_t kAtTheCap = int32_t(BoardFileFormat::kMaxObjectsPerLayer) - 16;
BENCHMARK_CAPTURE(LevelStart, full, FullBoard::kBricks, false)
    ->Name("LevelStart/kolvane")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LevelStart, cap, kAtTheCap, false)->Name("LevelStart/kolvane_cap")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LevelStart, every, FullBoard::kBricks, true)
    ->Name("LevelStart/kolvane_every_cell")
    ->Unit(benchmark::kMillisecond);

}  // namespace
