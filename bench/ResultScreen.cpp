// The in-game scene's result screen on the real content pack: one frame of
// the tally rows, the totals and the verdict (phases 5 to 9), thought and
// drawn over the whole screen as the game does each frame: the darkened
// board's snapshot, the result bars and logos, the counting texts, the
// turning plate and the verdict.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchGame.h"
#include "app/KLVGameRegistry.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "gui/widgets/ZQGuiProperty.h"

namespace {

using Scene = KLVEntityLocalGameScene;

class ResultScreen : public BenchGame {
public:
    ResultScreen()
    {
        if (!ready)
            return;
        CurrentGameInstance = &game;
        scene = ZQEntityAs<Scene>(manager.CreateInstance("KLVLocalGameScene", "KLVLocalGameScene", ZQKindScene));
        ready = scene && scene->game == &game;
        if (!ready)
            return;
        const uint32_t rows[2][4] = {{2400, 1500, 720, 200}, {1800, 2000, 350, 0}};
        for (int c = 0; c < 2; ++c) {
            ColourTally& r = game.levelResults[c];
            r.brickPoints = rows[c][0];
            r.goalPoints = rows[c][1];
            r.blockingBonus = rows[c][2];
            r.lastBrickBonus = rows[c][3];
            r.score = rows[c][0] + rows[c][1] + rows[c][2] + rows[c][3];
            r.award = c == 0 ? 3 : 2;
            r.factor = 1.0f;
        }
        scene->SetPhase(Scene::kRoundOver);
        scene->SetPhase(Scene::kBricksRow);
    }
    ~ResultScreen()
    {
        // The match belongs to the world here, not to the scene.
        if (scene)
            scene->ForgetGame();
        scene.reset();
        CurrentGameInstance = nullptr;
    }

    // Round and round the rows and the verdict: a second on the verdict,
    // then the rows count again from 0.
    void KeepCounting()
    {
        if (scene->phase != Scene::kVerdict || ++verdictFrames < 60)
            return;
        verdictFrames = 0;
        for (auto& t : scene->tally)
            for (size_t slot = 0; slot <= Scene::kBoardShown; slot += 2)
                t[slot] = 0;
        scene->SetPhase(Scene::kBricksRow);
    }

    std::unique_ptr<Scene> scene;
    int verdictFrames = 0;
};

void ResultScreenFrame(benchmark::State& state)
{
    static ResultScreen* world = new ResultScreen;  // lives for the whole run
    if (!world->ready) {
        state.SkipWithError("the in-game scene did not build on the content pack");
        return;
    }
    const ZQRect all{0, 640, 0, 480};
    for (auto _ : state) {
        world->KeepCounting();
        world->screen.AddDirtyRect(&all, false);
        world->scene->Think(1000.0f / 60.0f);
        world->scene->Draw();
        world->screen.ResetDirtyRects();
    }
}
BENCHMARK(ResultScreenFrame)->Name("ResultScreenFrame/kolvane")->Unit(benchmark::kMicrosecond);

}  // namespace
