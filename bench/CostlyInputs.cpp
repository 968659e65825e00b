// Hand-made worst cases of outside input, each read the way the game reads
// it: every reader of outside input stays within 100 ms and 100 MB for inputs
// under a megabyte, so the work must grow with the input, not with its square.
//  - a tips file whose tips all name one nested block;
//  - a news board that sends 1,541 new ids with every reply, forty replies;
//  - a logo file of 16,000 small logos;
//  - settings files of 1,000 sections 512 keys deep, of sibling keys, and
//    of 107,000 values under one key or a hundred a key, each read by the
//    game's settings load;
//  - a room that lists 50,000 chat rooms to a member, then ages them out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchScreen.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVLogos.h"
#include "app/KLVPlayer.h"
#include "engine/core/ZQBitStream.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/render/ZQRawImage.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"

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

// 1,000 distinct sections, each 512 keys deep (999 KB), or sibling sections
// each with a value (990 KB), read by the game's settings load: the first
// value asked for loads the file.
std::string DeepSettings()
{
    std::string text;
    for (int s = 0; s < 1000; ++s) {
        std::string path = "HKCU\\S" + std::to_string(s);
        while (path.size() < 998 && std::count(path.begin(), path.end(), '\\') < 511)
            path += "\\k";
        text += "[" + path + "]\n";
    }
    return text;
}

std::string SiblingSettings()
{
    std::string text;
    for (int i = 0; text.size() < 990000; ++i)
        text += "[HKCU\\Software\\K" + std::to_string(i) + "]\nv=dword:00000001\n";
    return text;
}

// About 107,000 values of ten bytes under one key (1 MB), or the same
// values spread over keys of a hundred each.
std::string ManyValues(int perKey)
{
    std::string text;
    for (int i = 0; text.size() < (1 << 20) - 64; ++i) {
        if (i % perKey == 0)
            text += "[HKCU\\Software\\V" + std::to_string(i / perKey) + "]\n";
        text += std::to_string(i) + "=sz:\n";
    }
    return text;
}

std::string SettingsText(int64_t shape)
{
    switch (shape) {
        case 0:
            return DeepSettings();
        case 1:
            return SiblingSettings();
        case 2:
            return ManyValues(1 << 30);
        default:
            return ManyValues(100);
    }
}

void SettingsLoad(benchmark::State& state)
{
    const std::string text = SettingsText(state.range(0));
    char folder[] = "/tmp/kv-bench-settings-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/settings.ini";
    for (auto _ : state) {
        state.PauseTiming();
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        state.ResumeTiming();
        ZQFileSettingsManager settings("Moravest", "Kolvane", path);
        int32_t value = 0;
        settings.Open("Moravest", "Kolvane");
        benchmark::DoNotOptimize(settings.GetInt("Volume", &value));
    }
    std::remove(path.c_str());
    std::remove((path + ".bad").c_str());
    rmdir(folder);
    state.counters["file_bytes"] = double(text.size());
}
BENCHMARK(SettingsLoad)->Name("CostlyInput/settings_deep_1000x512")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(SettingsLoad)->Name("CostlyInput/settings_siblings_990k")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SettingsLoad)->Name("CostlyInput/settings_values_one_key_1m")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(SettingsLoad)->Name("CostlyInput/settings_values_100_a_key_1m")->Arg(3)->Unit(benchmark::kMillisecond);

// A room lists 50,000 chat rooms to its member in parts marked "more"
// (466 KB of messages), then one short message ends the list and the next
// lists age them out: the member's whole cost.
void ChatRoomLists(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> parts;
    for (int32_t first = 1; first <= 50000; first += 100) {
        ZQLobbyWire::Msg m(LobbyMsg::ChatRoomList, ZQLobbyCallback::kOrderedLimit);
        m.w.WriteBits(100, 32);
        for (int32_t id = first; id < first + 100; ++id) {
            m.w.WriteBits(uint32_t(id), 32);
            m.w.WriteString("R", 8);
            m.w.WriteBits(0xFFFFFFFF, 32);
            m.w.WriteBits(0, 2);
        }
        m.w.WriteBits(1, 1);
        parts.emplace_back(m.Data(), m.Data() + m.Length());
    }
    ZQLobbyWire::Msg end(LobbyMsg::ChatRoomList, 16);
    end.w.WriteBits(0, 32);
    end.w.WriteBits(0, 1);
    for (int i = 0; i < 3; ++i)
        parts.emplace_back(end.Data(), end.Data() + end.Length());
    for (auto _ : state) {
        KLVLobbyCallback lobby(nullptr);
        KLVLobby room(&lobby);
        lobby.room = &room;
        for (const auto& bytes : parts) {
            ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
            uint32_t type = 0;
            reader.ReadBits(&type, 32);
            lobby.OnChatRoomList(0, reader);
        }
        state.counters["kept_at_end"] = double(room.chatRooms.size());
        lobby.room = nullptr;
    }
}
BENCHMARK(ChatRoomLists)->Name("CostlyInput/chat_rooms_50000")->Unit(benchmark::kMillisecond);

}  // namespace
