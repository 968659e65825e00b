// Reading content that is large in number rather than in bytes: definition
// files built to make the key search work hard, an archive of 30,000 tiny
// definitions mounted and read, and an image list of 38,000 1 x 1 images.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVGame.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQArchiveBuilder.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQImageList.h"
#include "ImageListWriter.h"
#include "BenchScreen.h"

namespace {

// 64 states sharing one block that holds 64 layers sharing one inner block,
// padded with comment lines inside the inner block up to size: 4,160 inline
// definitions, more than one definition may hold, so it is refused.
std::string SharedBlocks(size_t size)
{
    auto references = [](std::string& text, const char* className, const char* count, const char* key) {
        text += std::string("class ") + className + "\n" + count + " 64\n";
        for (int i = 1; i <= 64; ++i)
            text += key + std::to_string(i) + " @\n";
    };
    std::string text = "type shared\n";
    references(text, "KLVSpriteBrick", "NumStates", "State");
    text += "{\n";
    references(text, "KLVObjectState", "NumLayers", "Layer");
    text += "{\nclass KLVObjectState\n";
    const std::string tail = "}\n}\n";
    while (text.size() + tail.size() + 40 < size)
        text += "# padding padding padding padding pad\n";
    return text + tail;
}

// A font whose 256 advance overrides come after a megabyte of other lines.
std::string WideFont()
{
    std::string text = "class font\ntype wide\nnumfontelements 256\ncharwidth 8\ncharheight 8\n";
    while (text.size() < (1u << 20) - 256 * 24)
        text += "chars abcdefghijklmnopqrstuvwxyz0123456789\n";
    for (int k = 1; k <= 256; ++k)
        text += "FontWidth" + std::to_string(k) + " " + char('a' + k % 26) + "," + std::to_string(k % 9) + "\n";
    return text;
}

void DefineText(benchmark::State& state, const std::string& text)
{
    ZQEntityManager manager;
    RegisterEntityClasses(manager);
    // The board objects' readers define inline types through the published manager.
    ZQEntityManager::Publish(&manager);
    uint32_t made = 0;
    for (auto _ : state) {
        const uint32_t before = manager.GetTypeCounter();
        ZQDefinitionText definition;
        definition.LoadFromMemory(text.data(), text.size());
        benchmark::DoNotOptimize(manager.DefineType(definition, false));
        state.PauseTiming();
        made = manager.GetTypeCounter() - before;
        manager.Clear();
        RegisterEntityClasses(manager);
        state.ResumeTiming();
    }
    ZQEntityManager::Publish(nullptr);
    state.counters["types"] = double(made);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK_CAPTURE(DefineText, shared_block_64k, SharedBlocks(size_t(64) << 10))
    ->Name("DefinitionLoad/shared_block_64k")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DefineText, shared_block_1m, SharedBlocks(size_t(1) << 20))
    ->Name("DefinitionLoad/shared_block_1m")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DefineText, font_widths_1m, WideFont())
    ->Name("DefinitionLoad/font_widths_1m")
    ->Unit(benchmark::kMillisecond);

// A temporary folder holding one file, made once and removed at the end.
class FolderWithFile {
public:
    FolderWithFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        char pattern[] = "/tmp/kolvane-bench-files-XXXXXX";
        if (bytes.empty() || !mkdtemp(pattern))
            return;
        folder = pattern;
        if (FILE* out = std::fopen((folder + "/" + name).c_str(), "wb")) {
            ready = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            std::fclose(out);
        }
        // Installed an hour ago, as a game's data folder would have been.
        const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimensat(AT_FDCWD, folder.c_str(), hourAgo, 0);
    }
    ~FolderWithFile()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    std::string folder;
    bool ready = false;
};

// An archive of 30,000 tiny definitions.
std::vector<uint8_t> TinyMembers()
{
    std::vector<ZQArchiveBuilder::Member> members;
    for (int i = 0; i < 30000; ++i) {
        const std::string text = "class KLVObjectState\ntype t" + std::to_string(i) + "\n";
        members.push_back({"d\\t" + std::to_string(i) + ".ent", {text.begin(), text.end()}});
    }
    std::vector<uint8_t> bytes;
    ZQArchiveBuilder::Encode(members, bytes);
    return bytes;
}

void ArchiveDefinitions(benchmark::State& state)
{
    static FolderWithFile archive("tiny.zqa", TinyMembers());
    if (!archive.ready) {
        state.SkipWithError("the archive could not be written");
        return;
    }
    for (auto _ : state) {
        ZQFileSystem files;
        files.Mount(std::make_unique<ZQPosixFileManager>(), archive.folder);
        files.Mount(std::make_unique<ZQArchiveManager>(&files, "tiny.zqa"), "");
        ZQFileSystem* previous = CurrentFileSystem;
        CurrentFileSystem = &files;
        ZQEntityManager manager;
        RegisterEntityClasses(manager);
        benchmark::DoNotOptimize(manager.LoadAllDefinitions());
        CurrentFileSystem = previous;
    }
}
BENCHMARK(ArchiveDefinitions)->Name("ArchiveMountAndDefine/kolvane")->Unit(benchmark::kMillisecond);

// 38,000 images of 1 x 1 pixel, each with one palette entry.
std::vector<uint8_t> TinyImages()
{
    std::vector<ZQRawImage> images(38000);
    for (size_t i = 0; i < images.size(); ++i) {
        images[i].Create(1, 1, 8);
        images[i].CreatePalette(ZQColour{});
        images[i].SetName(std::string("i").append(std::to_string(i)));
    }
    ImageListOptions options;
    options.paletteEntries = 1;
    return EncodeImageList(images, options);
}

void ImageListRead(benchmark::State& state)
{
    static const std::vector<uint8_t> bytes = TinyImages();
    if (bytes.empty()) {
        state.SkipWithError("the image list could not be written");
        return;
    }
    ZQBuffer file;
    file.Allocate(int32_t(bytes.size()), 0);
    std::copy(bytes.begin(), bytes.end(), file.GetData());
    for (auto _ : state) {
        file.Seek(0, 0);
        std::vector<ZQRawImage> read;
        benchmark::DoNotOptimize(ReadImstFile(&file, &read, 0));
    }
}
BENCHMARK(ImageListRead)->Name("ImageListRead/kolvane")->Unit(benchmark::kMillisecond);

// The same list opened through the asset cache onto a screen, and released.
void ImageListOpen(benchmark::State& state)
{
    static FolderWithFile list("tiny.imst", TinyImages());
    if (!list.ready) {
        state.SkipWithError("the image list could not be written");
        return;
    }
    ZQFileSystem files;
    files.Mount(std::make_unique<ZQPosixFileManager>(), list.folder);
    ZQFileSystem* previous = CurrentFileSystem;
    CurrentFileSystem = &files;
    BenchScreen screen;
    ZQAssetCache cache;
    cache.SetScreen(&screen);
    for (auto _ : state) {
        ZQImageListEntry* entry = cache.OpenImageList("tiny.imst", 0);
        if (!entry) {
            state.SkipWithError("the image list did not open");
            break;
        }
        cache.ReleaseImageList(entry);
    }
    CurrentFileSystem = previous;
}
BENCHMARK(ImageListOpen)->Name("ImageListOpen/kolvane")->Unit(benchmark::kMillisecond);

}  // namespace
