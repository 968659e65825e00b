// Resuming a campaign match loads the stage's whole board set on the main
// thread, inside the click on Next: the header and first board, then every
// other board of the 25. It should stay under 50 ms.
#include <benchmark/benchmark.h>

#include "BenchWorld.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"

namespace {

class CampaignResume : public BenchWorld {
public:
    CampaignResume()
    {
        MountContentPack();
        registry.ScanBoardsets();
        // The last stage of the Gauntlet: its boards hold the most bricks.
        const int32_t id = registry.FindCampaignBoardset(6, 5);
        path = id != -1 ? registry.GetBoardsetPath(id) : std::string();
    }
    std::string path;
};

CampaignResume& Resume()
{
    static CampaignResume* resume = new CampaignResume;
    return *resume;
}

void CampaignResumeLoad(benchmark::State& state)
{
    CampaignResume& world = Resume();
    if (world.path.empty()) {
        state.SkipWithError("the Gauntlet's last stage is missing from the content pack");
        return;
    }
    size_t boards = 0;
    for (auto _ : state) {
        KLVGameInstance match;
        if (!match.LoadBoardset(world.path) || !match.board || !match.board->LoadFull()) {
            state.SkipWithError("the board set does not load");
            return;
        }
        boards = match.board->layers.size();
        benchmark::DoNotOptimize(boards);
    }
    state.counters["boards"] = double(boards);
}
BENCHMARK(CampaignResumeLoad)->Name("CampaignResumeLoad/kolvane")->Unit(benchmark::kMillisecond);

} // namespace
