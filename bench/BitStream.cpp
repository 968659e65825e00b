// Building and parsing one typical game message: a message code, a few
// counters, a ball's quantised position and speed, the sender's identifier
// and a short player name.
#include "engine/core/ZQBitStream.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kBufferSize = 256;

ZQGuid SenderId()
{
    ZQGuid g;
    g.data1 = 0x6B1D2E3F;
    g.data2 = 0x4A5B;
    g.data3 = 0x6C7D;
    // Fills the last eight bytes with 0x80, 0x83 and so on up to 0x95, so the identifier is the
    // same in every run.
    for (int i = 0; i < 8; ++i)
        g.data4[i] = uint8_t(0x80 + 3 * i);
    return g;
}

// The fields carry no tags, so their order and widths are the format, and BitStreamReadMessage
// must repeat both. The byte count returned becomes the reader's limit there.
int WriteMessage(char* buffer, const ZQGuid& sender, float x, float y)
{
    ZQBitWriter w(buffer, kBufferSize);
    w.WriteBits(0xD8A30110, 32);
    w.WriteBits(12345, 32);
    w.WriteBits(7, 8);
    w.WriteSigned(-3, 5);
    w.WriteQuantized(x, 0.0f, 640.0f, 12);
    w.WriteQuantized(y, 0.0f, 480.0f, 12);
    w.WriteQuantized(0.37f, -1.0f, 1.0f, 10);
    w.WriteQuantized(-0.81f, -1.0f, 1.0f, 10);
    w.WriteGuid(sender);
    w.WriteString("Paddlemaster", 7);
    return w.GetBytesUsed();
}

void BitStreamWriteMessage(benchmark::State& state)
{
    char buffer[kBufferSize] = {};
    const ZQGuid sender = SenderId();
    float x = 0;
    for (auto _ : state) {
        // Steps x through 1 to 639 and back to 0, so the input changes each pass yet stays inside
        // the 0 to 640 range it is quantised over.
        x = x < 639.0f ? x + 1.0f : 0.0f;
        benchmark::DoNotOptimize(WriteMessage(buffer, sender, x, 240.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BitStreamWriteMessage);

void BitStreamReadMessage(benchmark::State& state)
{
    char buffer[kBufferSize] = {};
    // Packed once outside the loop, so that only parsing is timed.
    const int used = WriteMessage(buffer, SenderId(), 320.0f, 240.0f);
    for (auto _ : state) {
        ZQBitReader r(buffer, used);
        uint32_t code, tick, count;
        int32_t delta;
        float x, y, dx, dy;
        ZQGuid sender;
        std::string name;
        // Mirrors WriteMessage field by field: x starts at bit 32 + 32 + 8 + 5 = 77, and one wrong
        // width would shift everything after it.
        r.ReadBits(&code, 32);
        r.ReadBits(&tick, 32);
        r.ReadBits(&count, 8);
        r.ReadSigned(&delta, 5);
        r.ReadQuantized(&x, 0.0f, 640.0f, 12);
        r.ReadQuantized(&y, 0.0f, 480.0f, 12);
        r.ReadQuantized(&dx, -1.0f, 1.0f, 10);
        r.ReadQuantized(&dy, -1.0f, 1.0f, 10);
        r.ReadGuid(&sender);
        r.ReadString(&name, 7);
        // Summing uses every number read, so the compiler cannot drop a read as unused.
        benchmark::DoNotOptimize(code + tick + count + uint32_t(delta));
        benchmark::DoNotOptimize(x + y + dx + dy);
        benchmark::DoNotOptimize(sender);
        benchmark::DoNotOptimize(name);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BitStreamReadMessage);

} // namespace
