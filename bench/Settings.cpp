// Reading a settings file of one megabyte of sibling keys, each with a value,
// or of values under one key: the work must grow with the file, not with its
// square.
#include "engine/platform/ZQSettingsText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string SiblingKeys(size_t bytes)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += "[HKCU\\Software\\Moravest\\Kolvane\\Logins\\Room" + std::to_string(i) + "]\n";
        text += "Player=sz:name" + std::to_string(i) + "\n";
    }
    return text;
}

void BM_SettingsParse(benchmark::State& state)
{
    const std::string text = SiblingKeys(size_t(state.range(0)) << 20);
    for (auto _ : state) {
        ZQSettingsKey root;
        ZQSettingsText::Skipped skipped;
        benchmark::DoNotOptimize(ZQSettingsText::Parse(text, root, skipped));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// About 107,000 values under one key in one megabyte: the values a key
// holds are bounded as the keys are.
void BM_SettingsParseValues(benchmark::State& state)
{
    std::string text = "[HKCU\\Software\\Moravest\\Kolvane]\n";
    for (int i = 0; text.size() < (1 << 20) - 16; ++i)
        text += std::to_string(i) + "=sz:\n";
    for (auto _ : state) {
        ZQSettingsKey root;
        ZQSettingsText::Skipped skipped;
        benchmark::DoNotOptimize(ZQSettingsText::Parse(text, root, skipped));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_SettingsParseValues)->Name("SettingsParse/values_one_key_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsParse)->Name("SettingsParse/kolvane")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
