// The board select's wheel of thumbnails, filled inside the click on a pack:
// each arena's first board drawn whole and scaled to 213 x 160. A pack of
// six arenas (Neon Grid with its campaign sets offered too) should fill in
// well under 60 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchWorld.h"
#include "app/GameSettings.h"
#include "app/scenes/select/KLVEntityBoardSelectScene.h"
#include "board/model/Board.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"
#include "gui/widgets/ZQGuiProperty.h"

namespace {

constexpr uint32_t kNeonGrid = 2;

// The wheel frees its thumbnails on the screen that holds them.
class ThumbnailScreen : public BenchScreen {
public:
    bool FreeImage(int32_t handle) override { return ZQScreen2D::FreeImage(handle); }
};

class BoardWheelWorld : public BenchWorld {
public:
    BoardWheelWorld()
    {
        ZQScreen2D::SetSingleton(&thumbnails);
        MountContentPack();
        cache.SetScreen(&thumbnails);
        ZQScreen2D::SetSingleton(&thumbnails);
        registry.GatherPowerUpTypes();
        registry.ScanBoardsets();
        int32_t sets = 0;
        for (BoardsetEntry& entry : registry.boardsets)
            if (entry.board && entry.board->packId == kNeonGrid) {
                entry.board->hidden = 0;
                ++sets;
                if (sets == 1)
                    first = entry.id;
            }
        GameSettings::Get().lastArenaId = first;
        scene = ZQEntityAs<KLVEntityBoardSelectScene>(
            manager.CreateInstance("KLVBoardSelectScene", "KLVBoardSelectScene", ZQKindScene));
        ready = sets == 6 && scene && scene->BoardWheel() && scene->BoardWheel()->Model().Items().size() == 6;
    }
    ~BoardWheelWorld() { scene.reset(); }

    ThumbnailScreen thumbnails;
    std::unique_ptr<KLVEntityBoardSelectScene> scene;
    int32_t first = 0;
    bool ready = false;
};

void BoardWheelFill(benchmark::State& state)
{
    static BoardWheelWorld* world = new BoardWheelWorld;
    if (!world->ready) {
        state.SkipWithError("the content pack's Neon Grid sets or the board select scene are missing");
        return;
    }
    for (auto _ : state) {
        world->scene->FillBoardWheel();
        benchmark::DoNotOptimize(world->scene->BoardWheel()->Model().Items().data());
    }
}
BENCHMARK(BoardWheelFill)->Name("BoardWheelFill/kolvane")->Unit(benchmark::kMillisecond);

} // namespace
