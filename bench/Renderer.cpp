// The renderer's hot paths over a 640 x 480 5-5-5 frame, and SDL2's blitters
// doing the same work over the very same pixels where SDL2 has the operation,
// so the pair's ratio is read off one run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "BenchScreen.h"

namespace {

// Each benchmark builds its own Scene from fixed seeds, repeats one operation over it and reports
// pixels through CountPixels. The SDL2 versions wrap the scene's own buffers in surfaces, so both
// sides of a pair start from the same bytes and the same memory layout. The frame is not restored
// between iterations, so from the second one on a blend works on its own output. The last group
// instead copies parts of the frame into an SDL texture.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int64_t kFramePixels = int64_t{kWidth} * kHeight;

// Pixels of a sprite sheet: about a quarter of them the key, in runs, the
// rest arbitrary colours.
void FillSprite(uint16_t* pixels, size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < count; ++i) {
        // Keys come in runs of 7, one group in four: pixels 0 to 6, then 28 to 34. The second term
        // moves the pattern by a group for each 640 pixels, so the runs do not line up in columns.
        const bool key = (i / 7 + i / kWidth) % 4 == 0;
        // Gives 1 to 0x7FFF, so an arbitrary colour can never be mistaken for the key, 0, and bit
        // 15 stays clear.
        pixels[i] = key ? 0 : uint16_t(1 + random() % 0x7FFF);
    }
}

struct Scene {
    Scene(uint32_t imageW = kWidth, uint32_t imageH = kHeight) {
        auto surface = std::make_unique<ZQImageSurface>();
        surface->Allocate(imageW, imageH);
        FillSprite(surface->Pixels(), size_t(imageW) * imageH, 1);
        // Taken before release() gives up ownership to the AddImage call; from then on this is a
        // plain view that nothing here deletes.
        image = surface.get();
        screen.AddImage(surface.release(), &handle);
        // As large as the image, one byte a pixel, so the alpha-map blend finds a weight for each
        // source pixel. The weights span 0 to 255.
        map.Create(int32_t(imageW), int32_t(imageH), 8);
        std::mt19937 random(2);
        for (int32_t y = 0; y < map.Height(); ++y)
            for (int32_t x = 0; x < map.Width(); ++x) map.Row(y)[x] = uint8_t(random());
        Reset();
    }
    // The frame under the sprite.
    void Reset() { FillSprite(screen.GetSurface()->Pixels(), size_t(kFramePixels), 3); }

    // Borrows the screen's pixels at a pitch of 1280 bytes. The caller frees the surface, which
    // leaves the pixels alone, and must do so while the scene lives.
    SDL_Surface* SdlScreen() {
        return SDL_CreateRGBSurfaceWithFormatFrom(screen.GetSurface()->Pixels(), kWidth, kHeight, 16, kWidth * 2,
                                                  SDL_PIXELFORMAT_RGB555);
    }
    SDL_Surface* SdlImage() {
        return SDL_CreateRGBSurfaceWithFormatFrom(image->Pixels(), int(image->Width()), int(image->Height()), 16,
                                                  int(image->Width()) * 2, SDL_PIXELFORMAT_RGB555);
    }

    BenchScreen screen;
    ZQImageSurface* image = nullptr;
    int32_t handle = -1;
    ZQRawImage map;
};

// Called after the timed loop, when the iteration count is final; items per second then read as
// pixels per second.
void CountPixels(benchmark::State& state, int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
}

// ---- the memory limit: a plain copy of the frame's bytes ----

// The yardstick for the blends, which read and write the same bytes.
void FrameCopy_memcpy(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        // 614,400 bytes, two for each pixel.
        std::memcpy(scene.screen.GetSurface()->Pixels(), scene.image->Pixels(), size_t(kFramePixels) * 2);
        // Makes the compiler assume the written memory is read, so it cannot drop the copies as
        // dead stores.
        benchmark::ClobberMemory();
    }
    CountPixels(state, kFramePixels);
}
BENCHMARK(FrameCopy_memcpy)->Name("FrameCopy/memcpy");

// ---- keyed copy ----

void KeyedBlit_kolvane(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.screen.Blit(scene.handle, 0, 0, 0, 0, -1, -1, true);
        benchmark::ClobberMemory();
    }
    // Keyed pixels are counted too, although they are skipped, so both sides report 307,200 an
    // iteration.
    CountPixels(state, kFramePixels);
}
BENCHMARK(KeyedBlit_kolvane)->Name("KeyedBlit/kolvane");

void KeyedBlit_sdl2(benchmark::State& state) {
    Scene scene;
    SDL_Surface* dst = scene.SdlScreen();
    SDL_Surface* src = scene.SdlImage();
    // The key is the 0 that FillSprite writes. Without this call SDL would copy those pixels like
    // the rest.
    SDL_SetColorKey(src, SDL_TRUE, 0);
    for (auto _ : state) {
        SDL_BlitSurface(src, nullptr, dst, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    CountPixels(state, kFramePixels);
}
BENCHMARK(KeyedBlit_sdl2)->Name("KeyedBlit/sdl2");

// ---- constant alpha ----

void AlphaBlit_kolvane(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        // The last argument leaves the key out, matching the SDL2 run, which sets no colour key.
        scene.screen.BlitAlpha(scene.handle, 0, 0, 0, 0, -1, -1, 128, false);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kFramePixels);
}
BENCHMARK(AlphaBlit_kolvane)->Name("AlphaBlit/kolvane");

void AlphaBlit_sdl2(benchmark::State& state) {
    Scene scene;
    SDL_Surface* dst = scene.SdlScreen();
    SDL_Surface* src = scene.SdlImage();
    // RGB555 has no alpha bits, so the weight comes from the surface's alpha of 128, about half.
    // It takes effect only with blending on; a plain copy would ignore it.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(src, 128);
    for (auto _ : state) {
        SDL_BlitSurface(src, nullptr, dst, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    CountPixels(state, kFramePixels);
}
BENCHMARK(AlphaBlit_sdl2)->Name("AlphaBlit/sdl2");

// Keyed and at an alpha that is not a power of two: SDL2 takes a slower
// path for it, ours is the same loop.
void KeyedAlphaBlit_kolvane(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.screen.BlitAlpha(scene.handle, 0, 0, 0, 0, -1, -1, 100, true);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kFramePixels);
}
BENCHMARK(KeyedAlphaBlit_kolvane)->Name("KeyedAlphaBlit/kolvane");

void KeyedAlphaBlit_sdl2(benchmark::State& state) {
    Scene scene;
    SDL_Surface* dst = scene.SdlScreen();
    SDL_Surface* src = scene.SdlImage();
    // Key, blend mode and alpha are all needed to match our call: skip the zeros, mix the rest at
    // 100 of 255, about 39 percent.
    SDL_SetColorKey(src, SDL_TRUE, 0);
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(src, 100);
    for (auto _ : state) {
        SDL_BlitSurface(src, nullptr, dst, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    CountPixels(state, kFramePixels);
}
BENCHMARK(KeyedAlphaBlit_sdl2)->Name("KeyedAlphaBlit/sdl2");

// ---- our own blends (SDL2 has no 16-bit alpha-map or saturating add) ----

void AlphaMapBlit_kolvane(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.screen.BlitAlphaMap(scene.handle, 0, 0, 0, 0, -1, -1, &scene.map);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kFramePixels);
}
BENCHMARK(AlphaMapBlit_kolvane)->Name("AlphaMapBlit/kolvane");

void AdditiveBlit_kolvane(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        // Alternating light and restore would measure the restore; adding
        // to a saturated frame costs the same arithmetic.
        scene.screen.BlitAdditive(scene.handle, 0, 0, 0, 0, -1, -1, 200);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kFramePixels);
}
BENCHMARK(AdditiveBlit_kolvane)->Name("AdditiveBlit/kolvane");

void FillRectBlend_kolvane(benchmark::State& state) {
    Scene scene;
    const ZQColour shade = ZQColour::FromRGBA(250, 240, 230, 255);
    for (auto _ : state) {
        scene.screen.FillRectBlend(0, 0, -1, -1, &shade);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kFramePixels);
}
BENCHMARK(FillRectBlend_kolvane)->Name("FillRectBlend/kolvane");

// ---- solid fill ----

void FillRect_kolvane(benchmark::State& state) {
    Scene scene;
    const ZQColour colour = ZQColour::FromRGBA(40, 80, 120, 255);
    // Both x bounds come first, then both y bounds.
    const ZQRect all{0, kWidth, 0, kHeight};
    for (auto _ : state) {
        scene.screen.FillRect(&all, &colour);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kFramePixels);
}
BENCHMARK(FillRect_kolvane)->Name("FillRect/kolvane");

void FillRect_sdl2(benchmark::State& state) {
    Scene scene;
    SDL_Surface* dst = scene.SdlScreen();
    // Mapped once, outside the loop, so the fill alone is timed. Each channel drops its low three
    // bits: 40, 80, 120 become 5, 10, 15, packed as 0x154F.
    const Uint32 colour = SDL_MapRGB(dst->format, 40, 80, 120);
    for (auto _ : state) {
        SDL_FillRect(dst, nullptr, colour);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(dst);
    CountPixels(state, kFramePixels);
}
BENCHMARK(FillRect_sdl2)->Name("FillRect/sdl2");

// ---- scaling a 320 x 240 image up to the whole frame ----

void ScaledBlit_kolvane(benchmark::State& state) {
    // A quarter of the frame's pixels, doubled each way. The count below is of pixels written,
    // 307,200, not of the 76,800 read.
    Scene scene(kWidth / 2, kHeight / 2);
    for (auto _ : state) {
        scene.screen.BlitScaled(scene.handle, 0, 0, kWidth, kHeight, 0, 0, -1, -1, false);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kFramePixels);
}
BENCHMARK(ScaledBlit_kolvane)->Name("ScaledBlit/kolvane");

void ScaledBlit_sdl2(benchmark::State& state) {
    Scene scene(kWidth / 2, kHeight / 2);
    SDL_Surface* dst = scene.SdlScreen();
    SDL_Surface* src = scene.SdlImage();
    // Keeps SDL on a plain scaled copy, as the false in our call leaves out the key.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        SDL_BlitScaled(src, nullptr, dst, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    CountPixels(state, kFramePixels);
}
BENCHMARK(ScaledBlit_sdl2)->Name("ScaledBlit/sdl2");

// ---- the present path: dirty rectangles into one streaming texture ----

// A frame's typical dirty list: two paddles, a few balls, score digits, and
// the argument's share of whole-frame redraws.
std::vector<SDL_Rect> FrameDirtyRects(bool wholeFrame) {
    if (wholeFrame) return {SDL_Rect{0, 0, kWidth, kHeight}};
    std::vector<SDL_Rect> rects = {{260, 20, 120, 24}, {260, 436, 120, 24}, {10, 10, 80, 20}, {550, 450, 80, 20}};
    // Eight balls of 400 pixels; with the four rectangles above that makes 12,160 pixels, about 4
    // percent of the frame.
    for (int i = 0; i < 8; ++i) rects.push_back(SDL_Rect{40 + 70 * i, 100 + 30 * i, 20, 20});
    return rects;
}

void PresentUpload(benchmark::State& state, bool wholeFrame) {
    // Headless unless the caller chose a video driver.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    // Must come before the renderer is created, which is when SDL reads the hint.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
    // Each step is tried only if the one before it worked, so testing the texture alone covers all
    // three.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB555, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                 : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
    } else {
        Scene scene;
        const uint16_t* frame = scene.screen.GetSurface()->Pixels();
        const std::vector<SDL_Rect> rects = FrameDirtyRects(wholeFrame);
        int64_t pixels = 0;
        // The rate is per uploaded pixel, which lets the small rectangles be compared with the
        // whole frame.
        for (const SDL_Rect& r : rects) pixels += int64_t{r.w} * r.h;
        for (auto _ : state) {
            // The source pointer is moved to the rectangle's first pixel, 20 * 640 + 260 = 13,060
            // for the first paddle, while the pitch stays that of the full frame, so each row
            // starts 640 pixels on.
            for (const SDL_Rect& r : rects)
                SDL_UpdateTexture(texture, &r, frame + size_t(r.y) * kWidth + r.x, kWidth * 2);
            benchmark::ClobberMemory();
        }
        CountPixels(state, pixels);
    }
    // The reverse of creation: destroying the renderer first would free the texture along with it,
    // leaving this pointer dangling. Whatever was not created is null and skipped.
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK_CAPTURE(PresentUpload, dirty_rects, false)->Name("PresentUpload/dirty_rects");
BENCHMARK_CAPTURE(PresentUpload, whole_frame, true)->Name("PresentUpload/whole_frame");

}  // namespace
