// The main menu's background: a computer-against-computer match on the real
// content pack, drawn into its off-screen surface. Outside the attract mode
// the menu makes one step every 20 ms, an update of 25 ms of match time or a
// draw with the blue dimming; each should stay under a millisecond.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchWorld.h"
#include "app/KLVPlayer.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "board/model/Board.h"
#include "engine/files/ZQDefinitionText.h"

namespace {

class MenuBackground : public BenchWorld {
public:
    MenuBackground()
    {
        MountContentPack();
        registry.GatherPowerUpTypes();
        registry.ScanBoardsets();
        BoardsetEntry* entry = registry.FindBoardsetEntry(2);
        surface = std::make_unique<ZQBackScreen2D>(&screen, nullptr);
        ZQScreenMode mode;
        mode.width = 640;
        mode.height = 480;
        ready = entry && surface->Create(&mode, "") && Load(blue, "players\\showman.plyr") &&
                Load(red, "players\\rookie.plyr") &&
                match->Start(&blue, &red, entry->path, false, surface.get(), false);
    }

    bool Load(KLVPlayer& player, const char* path)
    {
        ZQFile* file = files.OpenFile(path, 1);
        ZQDefinitionText text;
        const bool ok = file && text.LoadFromFile(file);
        if (file)
            files.CloseFile(file);
        if (ok)
            player.LoadDefinition(text);
        return ok;
    }

    // What the menu does with the surface's dirty list after a draw.
    void Hand() { surface->ResetDirtyRects(); }

    bool ready = false;
    std::unique_ptr<ZQBackScreen2D> surface;
    std::unique_ptr<KLVMenuBackgroundMatch> match = std::make_unique<KLVMenuBackgroundMatch>();
};

MenuBackground& Background()
{
    static MenuBackground* background = new MenuBackground;
    return *background;
}

void MenuBackgroundUpdate(benchmark::State& state)
{
    MenuBackground& b = Background();
    if (!b.ready) {
        state.SkipWithError("the content pack's match did not start");
        return;
    }
    for (auto _ : state) {
        b.match->Update(KLVMenuBackgroundMatch::kMatchStepMs);
        state.PauseTiming();
        b.match->Draw(false);
        b.Hand();
        state.ResumeTiming();
    }
}

void MenuBackgroundDraw(benchmark::State& state)
{
    MenuBackground& b = Background();
    if (!b.ready) {
        state.SkipWithError("the content pack's match did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        b.match->Update(KLVMenuBackgroundMatch::kMatchStepMs);
        state.ResumeTiming();
        b.match->Draw(false);
        b.Hand();
    }
}

} // namespace

BENCHMARK(MenuBackgroundUpdate)->Name("MenuBackgroundStep/kolvane/update")->Unit(benchmark::kMicrosecond);
BENCHMARK(MenuBackgroundDraw)->Name("MenuBackgroundStep/kolvane/draw")->Unit(benchmark::kMicrosecond);
