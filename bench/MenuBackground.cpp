// The main menu's background: a computer-against-computer match on the real
// content pack, drawn into its off-screen surface. Outside the attract mode
// the menu makes one step every 20 ms, an update of 25 ms of match time or a
// draw with the blue dimming; each should stay under a millisecond.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "BenchScreen.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVMenuBackgroundMatch.h"
#include "board/Board.h"
#include "engine/core/ZQSingleton.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/resources/ZQAssetCache.h"

namespace {

class MenuBackground {
public:
    MenuBackground()
    {
        files.Mount(std::make_unique<ZQPosixFileManager>(), KV_DATA_DIR);
        files.Mount(std::make_unique<ZQArchiveManager>(&files, "kolvane.zqa"), "");
        CurrentFileSystem = &files;
        cache.SetScreen(&screen);
        publishedCache.emplace(&cache);
        ZQScreen2D::SetSingleton(&screen);
        RegisterEntityClasses(manager);
        ZQEntityManager::Publish(&manager);
        manager.LoadAllDefinitions();
        registry.LoadPalette(screen.GetPixelFormat());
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

    ~MenuBackground()
    {
        match.reset();
        registry.ClearBoardsets();
        registry.powerUpTypes.clear();
        manager.Clear();
        ZQEntityManager::Publish(nullptr);
        publishedCache.reset();
        ZQScreen2D::SetSingleton(nullptr);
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
    ZQFileSystem files;
    BenchScreen screen;
    ZQAssetCache cache;
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQEntityManager manager;
    KLVGameRegistry registry;
    ZQSingleton<KLVGameRegistry> publishedRegistry{&registry};
    KLVPlayer blue, red;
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
