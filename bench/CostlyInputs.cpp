// Hand-made worst cases of outside input, each read the way the game reads
// it: every reader of outside input stays within 100 ms and 100 MB for inputs
// under a megabyte, so the work must grow with the input, not with its square.
//  - a tips file whose tips all name one nested block;
//  - a news board that sends 1,541 new ids with every reply, forty replies;
//  - a logo file of 16,000 small logos.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchScreen.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVLogos.h"
#include "app/KLVPlayer.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQRawImage.h"
#include "lobby/KLVLobby.h"
#include "lobby/KLVLobbyCallback.h"

namespace {

// Tips that all name one block of 64 object states, each naming one block of
// 64 layers: every tip would define 4,160 inline types on its own.
std::string NestedTips(int tips)
{
    std::string text = "NumTips " + std::to_string(tips) + "\n";
    for (int i = 1; i <= tips; ++i)
        text += "Tip" + std::to_string(i) + "Text \"t\"\nTip" + std::to_string(i) + "Graphic @\n";
    text += "{\nclass KLVSpriteBrick\nNumStates 64\n";
    for (int i = 1; i <= 64; ++i)
        text += "State" + std::to_string(i) + " @\n";
    text += "{\nclass KLVObjectState\nNumLayers 64\n";
    for (int i = 1; i <= 64; ++i)
        text += "Layer" + std::to_string(i) + " @\n";
    return text + "{\nclass KLVObjectState\n}\n}\n}\n";
}

void TipsFile(benchmark::State& state)
{
    const std::string text = NestedTips(int(state.range(0)));
    ZQEntityManager manager;
    RegisterEntityClasses(manager);
    ZQEntityManager::Publish(&manager);
    uint32_t made = 0;
    for (auto _ : state) {
        const uint32_t before = manager.GetTypeCounter();
        ZQDefinitionText definition;
        definition.LoadFromMemory(text.data(), text.size());
        std::vector<std::unique_ptr<KLVTipRecord>> tips;
        benchmark::DoNotOptimize(KLVGameRegistry::ReadTipsFile(definition, tips));
        state.PauseTiming();
        made = manager.GetTypeCounter() - before;
        tips.clear();
        manager.Clear();
        RegisterEntityClasses(manager);
        state.ResumeTiming();
    }
    ZQEntityManager::Publish(nullptr);
    state.counters["types"] = double(made);
    state.counters["file_bytes"] = double(text.size());
}
BENCHMARK(TipsFile)->Name("CostlyInput/tips_nested")->Arg(16)->Arg(200)->Unit(benchmark::kMillisecond);

// A member's player handed forty global-news replies of 1,541 new ids each.
void ReceivedNews(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        KLVLobbyCallback lobby(nullptr);
        KLVLobby room(&lobby);
        lobby.room = &room;
        auto made = std::make_unique<KLVPlayer>();
        made->name = "Reader";
        ZQLobbyPlayer* reader = room.AddNewPlayer(std::move(made));
        lobby.SetLocalPlayer(reader);
        state.ResumeTiming();
        int32_t id = 1;
        for (int reply = 0; reply < 40; ++reply)
            for (int k = 0; k < 1541; ++k, ++id) {
                NewsItem item;
                item.id = id;
                item.type = NewsItem::kGlobal;
                item.posted.year = 2026;
                item.posted.month = 12;
                item.posted.day = 16;
                item.posted.hour = uint16_t(id / 60 % 24);
                item.posted.minute = uint16_t(id % 60);
                item.subject = "News";
                lobby.OnRoomNews(reader->id, item);
            }
        state.PauseTiming();
        state.counters["held"] = double(reader->receivedNews.size());
        lobby.SetLocalPlayer(nullptr);
        lobby.room = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(ReceivedNews)->Name("CostlyInput/news_40_replies")->Unit(benchmark::kMillisecond);

// One logo file of 16,000 small logos, each image 1 x 1 (about 1 MB as a
// file), read into an empty list.
void LogoFile(benchmark::State& state)
{
    std::vector<ZQRawImage> images(16000);
    for (size_t i = 0; i < images.size(); ++i) {
        ZQGuid id;
        CreateGuid(&id);
        images[i].Create(1, 1, 16);
        images[i].SetName("10-" + GuidToText(id));
    }
    BenchScreen screen;
    for (auto _ : state) {
        KLVLogoList logos;
        logos.SetScreen(&screen);
        logos.Clear();
        logos.AddFileImages(images);
        benchmark::DoNotOptimize(logos.entries.size());
        state.PauseTiming();
        logos.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(LogoFile)->Name("CostlyInput/logos_16000")->Unit(benchmark::kMillisecond);

}  // namespace
