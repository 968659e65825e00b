// The in-game scene's play frame on the real content pack: a busy first
// level with the HUD, the sirens fading, score pop-ups and an announcement
// sliding, thought and drawn as the game does each frame; and the sirens'
// extra colour pass over one 64 x 64 frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchGame.h"
#include "app/KLVGameRegistry.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "app/scenes/play/KLVEntitySiren.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "engine/render/ZQSurfaceDesc.h"
#include "gui/widgets/ZQGuiProperty.h"

namespace {

// Adds eight balls and the local game scene to the world of BenchGame. The base's ready flag is
// used again here: it stays true only if the scene was built and is attached to this very game.
class InGame : public BenchGame {
public:
    static constexpr int kBalls = 8;

    InGame()
    {
        if (!ready)
            return;
        for (int i = 0; i < kBalls; ++i) {
            // x runs from 80 to 570 in steps of 70, and y alternates between 390 and 90: ball 0
            // starts at 80,390 and ball 7 at 570,90.
            const float at[2] = {80.0f + 70.0f * float(i), i % 2 ? 90.0f : 390.0f};
            const float dir[2] = {std::cos(float(i) * 0.9f + 0.4f), std::sin(float(i) * 0.9f + 0.4f)};
            balls[i] = static_cast<KLVEntityBallBase*>(
                game.layer->SpawnObject("KLVBallBase", "simpleball", at, dir, 0.3f, 0));
        }
        // Set before the scene is created; the test on scene->game below confirms that the scene
        // took up this match and no other.
        CurrentGameInstance = &game;
        scene = ZQEntityAs<KLVEntityLocalGameScene>(
            manager.CreateInstance("KLVLocalGameScene", "KLVLocalGameScene", ZQKindScene));
        ready = scene && scene->game == &game;
        if (ready)
            scene->SetPhase(KLVEntityLocalGameScene::kPlay);
    }
    ~InGame()
    {
        // The match belongs to the world here, not to the scene.
        if (scene)
            scene->ForgetGame();
        scene.reset();
        CurrentGameInstance = nullptr;
    }

    // Called before each Think to put back what play would use up, so that late frames carry the
    // same load as early ones.
    void KeepBusy(int frame)
    {
        for (KLVEntityBallBase* ball : balls)
            if (ball)
                ball->aliveTime = 0.0f;
        game.bricksLeft = 100;
        game.levelOver = 0;
        game.goalAgainst[frame % 2] = frame % 40 == 0 ? 1 : 0;
        // The banner is empty for 120 frames, then shown for 120: frames 120 to 239 have the text.
        game.bannerText = (frame / 120) % 2 ? "RED LEADS BY 300" : "";
        // At most one pop-up is added per frame, so the list refills to six as old ones expire.
        if (game.popups.size() < 6)
            game.AddScorePopup(100.0f + float(frame % 400), 200.0f, uint32_t(frame % 2), 50);
    }

    KLVEntityBallBase* balls[kBalls] = {};
    std::unique_ptr<KLVEntityLocalGameScene> scene;
};

void InGameFrame(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static pointer lets those calls share one world.
    static InGame* world = new InGame;  // lives for the whole run
    if (!world->ready) {
        state.SkipWithError("the in-game scene did not build on the content pack");
        return;
    }
    int frame = 0;
    const ZQRect all{0, 640, 0, 480};
    for (auto _ : state) {
        world->KeepBusy(frame++);
        // The whole screen is marked dirty before each frame and the marks are dropped after Draw,
        // so each iteration redraws the same area.
        world->screen.AddDirtyRect(&all, false);
        world->scene->Think(1000.0f / 60.0f);
        world->scene->Draw();
        world->screen.ResetDirtyRects();
    }
}
BENCHMARK(InGameFrame)->Name("InGameFrame/kolvane")->Unit(benchmark::kMicrosecond);

void SirenChannelPassBench(benchmark::State& state)
{
    std::vector<uint16_t> frame(64 * 64), screen(640 * 480, 0x1234);
    // Every seventh pixel, beginning with the first, is 0; the others get scattered values from
    // the multiplication.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint16_t(i % 7 ? (i * 2654435761u) >> 17 : 0);
    // Pixels are two bytes, so the row pitches are 64 x 2 = 128 here and 640 x 2 = 1280 below.
    const ZQSurfaceDesc src{2, 64, 64, 128, reinterpret_cast<uint8_t*>(frame.data())};
    const ZQSurfaceDesc dest{2, 640, 480, 1280, reinterpret_cast<uint8_t*>(screen.data())};
    for (auto _ : state) {
        // At 300,200 the 64 x 64 frame lies well inside the clip rectangle, so no part of it is
        // cut off.
        SirenChannelPass(src, dest, 300, 200, {0, 640, 0, 480}, 0x7C00, 0x03FF, 160);
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(SirenChannelPassBench)->Name("SirenChannelPass/kolvane")->Unit(benchmark::kMicrosecond);

}  // namespace
