// Per-frame cost of the two widgets that redraw a large area every frame:
// a full-screen particle fire and an image wheel in mid-turn, each over a
// 640 x 480 5-5-5 frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/ZQRandom.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQPixelFormat.h"
#include "gui/widgets/ZQImageWheelModel.h"
#include "gui/widgets/ZQPFireSimulation.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

struct Frame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(kWidth) * kHeight, 0);
    ZQSurfaceDesc desc{2, kWidth, kHeight, kWidth * 2, reinterpret_cast<uint8_t*>(pixels.data())};
};

void PFireFrame(benchmark::State& state)
{
    SeedRandom(1);
    ZQPFireParams params;
    params.width = kWidth;
    params.height = kHeight;
    params.numParticles = 600;
    params.burnEdges = true;
    params.transparent = state.range(0) != 0;
    params.Bound();
    ZQPFireSimulation fire(params);
    const ZQPixelFormat format = ZQPixelFormat::Rgb555();
    std::array<uint16_t, 256> pixels{};
    Frame frame;
    // Warm the fire up so that the buffer is alight, as a running menu's is.
    for (int i = 0; i < 120; ++i) {
        fire.Step(16.7f, {320, 240});
        fire.Burn(nullptr);
    }
    for (auto _ : state) {
        fire.Step(16.7f, {320, 240});
        format.PaletteToPixels16(pixels.data(), fire.Palette().data(), 256);
        fire.Burn(nullptr);
        fire.Blit(frame.desc, format, pixels.data(), 0, 0);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(PFireFrame)->Arg(0)->Arg(1)->ArgName("transparent")->Unit(benchmark::kMicrosecond);

void ImageWheelTurn(benchmark::State& state)
{
    const ZQImageWheelShape shape;
    ZQImageSurface card;
    card.Allocate(64, 64);
    for (uint32_t i = 0; i < 64 * 64; ++i)
        card.Pixels()[i] = uint16_t(1 + (i * 2654435761u >> 17) % 0x7FFF);
    ZQImageWheelModel wheel;
    for (int i = 0; i < 6; ++i)
        wheel.AddItem(i, i, i, true, shape);
    wheel.SetCurrentClamped(0, shape);
    const ZQPixelFormat format = ZQPixelFormat::Rgb555();
    const ZQRect all{0, kWidth, 0, kHeight};
    Frame frame;
    for (auto _ : state) {
        // One frame of a turn that never ends: a new one starts when it does.
        if (wheel.turnDirection == 0)
            wheel.RotateNext(shape);
        wheel.Step(16.7f, shape);
        for (const WheelItem& item : wheel.Items()) {
            if (item.hidden)
                continue;
            const WheelItemSpan span = wheel.Span(item, 320, shape);
            if (span.Facing())
                DrawWheelColumns(frame.desc, format, card, all, span.left, 240 - 32, span.right - span.left + 1,
                                 shape.imageHeight, span);
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(ImageWheelTurn)->Unit(benchmark::kMicrosecond);

} // namespace
