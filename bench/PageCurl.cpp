// One frame of the page curl: a whole 640 x 480 frame composed from the two
// snapshots, the band's fold included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/KLVGame.h"

namespace {

void PageCurlFrame(benchmark::State& state)
{
    constexpr int32_t kW = 640, kH = 480;
    std::vector<uint16_t> out(size_t(kW * kH), 0x1234), in(size_t(kW * kH), 0x4321), frame(size_t(kW * kH));
    auto desc = [](std::vector<uint16_t>& pixels) {
        return ZQSurfaceDesc{2, kW, kH, kW * 2, reinterpret_cast<uint8_t*>(pixels.data())};
    };
    int32_t step = 0;
    for (auto _ : state) {
        // Every kind in turn, at a point where the band is whole.
        const int32_t kind = step++ % 4;
        benchmark::DoNotOptimize(
            ComposePageCurl(desc(out), desc(in), desc(frame), kind, 0.5f, KLVGame::kBandWidth));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PageCurlFrame)->Name("PageCurlFrame/kolvane")->Unit(benchmark::kMicrosecond);

}  // namespace
