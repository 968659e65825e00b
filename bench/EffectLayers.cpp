// The effects buffer burning and the glow layer trailing over the whole
// board, one frame at a time: cooling and drawing are measured apart.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "board/effects/EffectsLayer.h"
#include "board/effects/GlowLayer.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQRawImage.h"
#include "BenchScreen.h"

namespace {

// Brightness falls by 25 per pixel from the centre at 9.5, 9.5: pixel 9,9 is 0.71 away and gets
// 237, while a corner, 13.4 away, would go below zero and is held at 0 before the cast to a byte.
ZQRawImage Pattern()
{
    ZQRawImage image;
    image.Create(20, 20, 8);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            image.Row(y)[x] = uint8_t(std::max(0.0f, 255.0f - 25.0f * std::hypot(x - 9.5f, y - 9.5f)));
    return image;
}

// Eight burning balls spread over the board, moved a little each frame.
void Burn(EffectCellMap& map, const ZQRawImage& pattern, int64_t frame)
{
    for (int32_t b = 0; b < 8; ++b) {
        const float t = float(frame) * 0.05f + float(b);
        // The sines keep x within 30 to 590 and y within 30 to 430, so a 20 x 20 stamp stays on
        // the 640 x 480 buffer.
        map.Stamp(&pattern, 310 + int32_t(280 * std::sin(t * 0.7f)), 230 + int32_t(200 * std::cos(t * 1.1f)),
                  uint32_t(b & 1), 255);
    }
}

template <typename Layer>
void Think(benchmark::State& state)
{
    const ZQRawImage pattern = Pattern();
    Layer layer(nullptr, 640, 480);
    int64_t frame = 0;
    // 120 frames of 16.67 ms, about two seconds, fill the layer before timing starts; frame runs
    // on into the timed loop, so the balls do not jump.
    for (int i = 0; i < 120; ++i)
        Burn(layer, pattern, frame++), layer.Update(16.67f);
    for (auto _ : state) {
        Burn(layer, pattern, frame++);
        layer.Update(16.67f);
    }
}

void EffectsThink(benchmark::State& state) { Think<EffectsLayer>(state); }
void GlowThink(benchmark::State& state) { Think<GlowLayer>(state); }

void EffectsDraw(benchmark::State& state)
{
    BenchScreen screen;
    const ZQRawImage pattern = Pattern();
    EffectsLayer layer(nullptr, 640, 480);
    for (int64_t frame = 0; frame < 120; ++frame)
        Burn(layer, pattern, frame), layer.Update(16.67f);
    // Nothing is stamped or updated in here, so the time is that of Draw alone.
    for (auto _ : state)
        benchmark::DoNotOptimize(layer.Draw(&screen));
}

}  // namespace

BENCHMARK(EffectsThink)->Unit(benchmark::kMicrosecond);
BENCHMARK(GlowThink)->Unit(benchmark::kMicrosecond);
BENCHMARK(EffectsDraw)->Unit(benchmark::kMicrosecond);
