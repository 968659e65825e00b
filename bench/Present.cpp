// What showing a frame costs the presenter: the whole 640 x 480 5-5-5 frame
// turned into a 32-bit window's pixels at its own size and scaled to a
// 1024 x 768 full screen, beside SDL2's converter and scaler over the very
// same pixels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/render/ZQFrameScaler.h"

namespace {

// Random 5-5-5 pixels go through a converter into a 32-bit window buffer, once by ZQFrameScaler
// and once by SDL2. Both runs build the same Frames, so the input, the window size and the buffers
// match. The SDL2 run wraps those buffers in surfaces and picks a plain blit or a scaling one by
// width. Items are window pixels on both sides, so the rates compare directly.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

struct Frames {
    explicit Frames(int32_t windowW, int32_t windowH) : windowW(windowW), windowH(windowH) {
        // A fixed seed gives both runs of a pair identical pixels. The mask clears bit 15, which
        // 5-5-5 does not use.
        std::mt19937 random(7);
        for (uint16_t& pixel : frame) pixel = uint16_t(random() & 0x7FFF);
        window.assign(size_t(windowW) * windowH, 0);
        // Red lands in bits 16 to 23, green in 8 to 15, blue in 0 to 7, as in the SDL2 run's
        // RGB888 window: 1, 2, 3 gives 0x010203.
        scaler.SetFormat(4, [](uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; });
        scaler.SetFit(ZQFrameFit::Of(kWidth, kHeight, windowW, windowH));
    }
    ZQSurfaceDesc Desc() { return ZQSurfaceDesc{2, kWidth, kHeight, kWidth * 2, reinterpret_cast<uint8_t*>(frame.data())}; }

    int32_t windowW, windowH;
    // Sized by its initialiser, before the constructor's body runs; the loop there fills what it
    // finds.
    std::vector<uint16_t> frame = std::vector<uint16_t>(size_t(kWidth) * kHeight);
    std::vector<uint32_t> window;
    ZQFrameScaler scaler;
};

void Present(benchmark::State& state, int32_t windowW, int32_t windowH) {
    Frames f(windowW, windowH);
    for (auto _ : state) {
        f.scaler.Convert(f.Desc(), ZQRect{0, kWidth, 0, kHeight}, reinterpret_cast<uint8_t*>(f.window.data()),
                         windowW * 4);
        benchmark::DoNotOptimize(f.window.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{windowW} * windowH);
}

void PresentSdl2(benchmark::State& state, int32_t windowW, int32_t windowH) {
    Frames f(windowW, windowH);
    // Both surfaces borrow the vectors' pixels, so f has to outlive them, and freeing them leaves
    // the pixels alone.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(f.frame.data(), kWidth, kHeight, 16, kWidth * 2,
                                                           SDL_PIXELFORMAT_RGB555);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(f.window.data(), windowW, windowH, 32, windowW * 4,
                                                         SDL_PIXELFORMAT_RGB888);
    if (!from || !to) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Rect whole{0, 0, windowW, windowH};
    for (auto _ : state) {
        // Width alone chooses the path: a window 640 wide but of another height would be copied
        // unscaled.
        if (windowW == kWidth)
            SDL_BlitSurface(from, nullptr, to, nullptr);
        else
            SDL_BlitScaled(from, nullptr, to, &whole);
        benchmark::DoNotOptimize(f.window.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{windowW} * windowH);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
}

void ConvertFrame_kolvane(benchmark::State& state) { Present(state, kWidth, kHeight); }
void ConvertFrame_sdl2(benchmark::State& state) { PresentSdl2(state, kWidth, kHeight); }
void ScaleFrame_kolvane(benchmark::State& state) { Present(state, 1024, 768); }
void ScaleFrame_sdl2(benchmark::State& state) { PresentSdl2(state, 1024, 768); }

}  // namespace

BENCHMARK(ConvertFrame_kolvane)->Name("ConvertFrame/kolvane");
BENCHMARK(ConvertFrame_sdl2)->Name("ConvertFrame/sdl2");
BENCHMARK(ScaleFrame_kolvane)->Name("ScaleFrame/kolvane");
BENCHMARK(ScaleFrame_sdl2)->Name("ScaleFrame/sdl2");
