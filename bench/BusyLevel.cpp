// One frame of a busy level on the real content: the first level of the
// first board set with every brick standing, 8 balls and 4 power-ups in
// flight. Think and draw are measured apart. Further layers of the frame
// (effects, glow) add their set-up to BusyLevel and their work to Think or
// Draw.
#include <benchmark/benchmark.h>

#include <cmath>

#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "BenchGame.h"

namespace {

class BusyLevel : public BenchGame {
public:
    static constexpr int kBalls = 8;
    static constexpr int kPowerUps = 4;

    BusyLevel()
    {
        if (!ready)
            return;
        const float none[2] = {0, 0};
        for (int i = 0; i < kBalls; ++i) {
            const float at[2] = {80.0f + 70.0f * float(i), i % 2 ? 90.0f : 390.0f};
            const float dir[2] = {std::cos(float(i) * 0.9f + 0.4f), std::sin(float(i) * 0.9f + 0.4f)};
            balls[i] = static_cast<KLVEntityBallBase*>(
                game.layer->SpawnObject("KLVBallBase", "simpleball", at, dir, 0.3f, 0));
            if (balls[i])
                balls[i]->ownerColour = balls[i]->nextOwnerColour = uint32_t(i % 2);
        }
        const char* kinds[kPowerUps] = {"puscore2x", "pusplitball", "pufireball", "puswapball"};
        for (int i = 0; i < kPowerUps; ++i) {
            const float at[2] = {120.0f + 130.0f * float(i), 240.0f};
            powerUps[i] = static_cast<KLVEntityPowerUp*>(
                game.layer->SpawnObject("KLVPowerUp", kinds[i], at, none, 0, 0));
        }
    }

    // Keeps the frame busy: balls young, power-ups back mid-flight.
    void KeepBusy()
    {
        for (KLVEntityBallBase* ball : balls)
            if (ball)
                ball->aliveTime = 0.0f;
        for (int i = 0; i < kPowerUps; ++i) {
            KLVEntityPowerUp* p = powerUps[i];
            if (p && (p->launched == 0 || p->y > 400.0f || p->y < 80.0f)) {
                p->PlaceAt(120.0f + 130.0f * float(i), 240.0f);
                p->Launch(i % 2 == 1);
            }
        }
        game.bricksLeft = 100;
    }

    KLVEntityBallBase* balls[kBalls] = {};
    KLVEntityPowerUp* powerUps[kPowerUps] = {};
};

BusyLevel& Level()
{
    static BusyLevel* level = new BusyLevel;
    return *level;
}

void BusyLevelThink(benchmark::State& state)
{
    BusyLevel& level = Level();
    if (!level.ready) {
        state.SkipWithError("the content pack's first board set did not load");
        return;
    }
    for (auto _ : state) {
        level.KeepBusy();
        level.game.Update(1000.0f / 60.0f);
    }
}
BENCHMARK(BusyLevelThink)->Name("BusyLevel/Think")->Unit(benchmark::kMicrosecond);

void BusyLevelDraw(benchmark::State& state)
{
    BusyLevel& level = Level();
    if (!level.ready) {
        state.SkipWithError("the content pack's first board set did not load");
        return;
    }
    const ZQRect all{0, 640, 0, 480};
    for (auto _ : state) {
        level.screen.AddDirtyRect(&all, true);
        level.game.Draw(&level.screen);
        level.game.DrawEffects(&level.screen);
    }
}
BENCHMARK(BusyLevelDraw)->Name("BusyLevel/Draw")->Unit(benchmark::kMicrosecond);

}  // namespace
