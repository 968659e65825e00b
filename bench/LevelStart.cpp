// Starting a level whose layer is full of bricks: the first board set's
// first level filled up to a full board (2,123 bricks), and to the most
// objects a layer may hold. The memory the started level keeps is reported
// beside the time.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "board/BoardFileFormat.h"
#include "board/BoardLayer.h"
#include "BenchGame.h"

namespace {

class FullLevel : public BenchGame {
public:
    explicit FullLevel(int32_t bricks)
    {
        if (!ready)
            return;
        ready = false;
        BoardLayer& layer = *game.layer;
        const ZQEntityTypeRef* brick = nullptr;
        int32_t standing = 0;
        for (KLVEntityBoardObject* object : layer.Objects())
            if (object && object->IsA(KLVKindBrick)) {
                brick = &object->GetType()->GetNames();
                ++standing;
            }
        if (!brick)
            return;
        const std::string className = brick->className, typeName = brick->typeName;
        // A lattice over the whole board, filled row by row.
        const float none[2] = {0, 0};
        for (int32_t i = 0; standing < bricks; ++i, ++standing) {
            const float at[2] = {5.0f + float(i % 63) * 10.0f, 5.0f + float((i / 63) % 47) * 10.0f};
            if (!layer.SpawnObject(className, typeName, at, none, 0, 0))
                return;
        }
        ready = true;
    }
};

size_t HeapInUse() { return mallinfo2().uordblks; }

// With lookEverywhere, every cell is looked at once after the start: what a
// level that ends up visiting the whole board pays in all.
void LevelStart(benchmark::State& state, int32_t bricks, bool lookEverywhere)
{
    FullLevel level(bricks);
    if (!level.ready) {
        state.SkipWithError("the content pack's first board set did not load");
        return;
    }
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The end zones the last start replaced are deleted as play would.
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
}
constexpr int32_t kFullBoard = 2123;
constexpr int32_t kAtTheCap = int32_t(BoardFileFormat::kMaxObjectsPerLayer) - 16;  // room for paddles, end zones
BENCHMARK_CAPTURE(LevelStart, full, kFullBoard, false)->Name("LevelStart/kolvane")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LevelStart, cap, kAtTheCap, false)->Name("LevelStart/kolvane_cap")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LevelStart, every, kFullBoard, true)
    ->Name("LevelStart/kolvane_every_cell")
    ->Unit(benchmark::kMillisecond);

}  // namespace
