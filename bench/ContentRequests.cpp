// A peer asking for ten thousand different logos at once: the time and the
// content held for the requests, which a few uploads at a time keep small.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "net/ZQContentTransfer.h"

namespace {

constexpr uint32_t kRequests = 10000;
constexpr int32_t kLogoBytes = 8201;

std::vector<uint8_t> RequestFor(uint32_t n) {
    std::vector<uint8_t> m(64, 0);
    ZQBitWriter w(m.data(), int32_t(m.size()));
    w.WriteBits(ZQContentTransfer::kRequestMessage, 32);
    ZQGuid id;
    id.data1 = 0x10600000u + n;
    w.WriteGuid(id);
    w.WriteBits(2000, 32);
    w.WriteBits(0, 32);
    m.resize(size_t(w.GetBytesUsed()));
    return m;
}

// Every id is there to serve, as the game's logo store would have it.
bool Serve(ContentTransferItem* item, void*) {
    if (item->state != 0) return true;
    item->SetSize(kLogoBytes);
    std::fill(item->chunks.begin(), item->chunks.end(), uint8_t(0x5A));
    item->kind = 1;
    return true;
}

void ContentRequestsKolvane(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> requests;
    for (uint32_t n = 0; n < kRequests; ++n) requests.push_back(RequestFor(n));
    size_t held = 0;
    // One transfer throughout, emptied after each round, so that its
    // refusal trace speaks only for the first few.
    ZQContentTransfer transfer;
    transfer.SetUploadCallback(&Serve, nullptr);
    for (auto _ : state) {
        for (const auto& m : requests) {
            ZQBitReader reader(m.data(), int32_t(m.size()));
            uint32_t type = 0;
            reader.ReadBits(&type, 32);
            transfer.OnMessage(0, type, reader);
        }
        held = 0;
        for (const auto& item : transfer.Uploads()) held += item->chunks.size() + item->bitmap.size();
        benchmark::DoNotOptimize(held);
        transfer.DropPeer(0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
    state.counters["content_bytes_held"] = benchmark::Counter(double(held));
}
BENCHMARK(ContentRequestsKolvane)->Name("ContentRequests/kolvane")->Unit(benchmark::kMillisecond);

}  // namespace
