// The GUI toolkit's frame costs: a screen full of text (30 lines of 80
// glyphs) and a scene of 50 elements, each drawn over the whole 640 x 480
// frame. The time per iteration is the time per frame.
#include <optional>
#include "engine/core/ZQSingleton.h"
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchScreen.h"
#include "BmpWriter.h"
#include "app/KLVGame.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/text/ZQEntity2DGUIFont.h"

namespace {

// Serves files from a map by exact path, so the benchmark reads nothing from disk. Each open makes
// a new ZQBuffer with its own copy of the bytes, which the caller gives back through CloseFile to
// be deleted.
class MemoryFiles : public ZQFileManager {
public:
    ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags) override
    {
        const auto found = files.find(path);
        if (found == files.end())
            return nullptr;
        auto* file = new ZQBuffer;
        file->Allocate(int32_t(found->second.size()), 0);
        std::memcpy(file->GetData(), found->second.data(), found->second.size());
        return file;
    }
    int32_t CloseFile(ZQFile* file) override
    {
        delete file;
        return kClosed;
    }
    // Searches find nothing, so content has to be opened by its exact name.
    int32_t FindFiles(const std::string&, const std::string&, bool, std::vector<std::string>&) override { return 0; }

    std::map<std::string, std::vector<uint8_t>> files;
};

std::vector<uint8_t> Picture(int32_t w, int32_t h, int32_t bits)
{
    ZQRawImage image;
    image.Create(w, h, bits);
    if (bits == 8) {
        // The palette is a grey ramp in which entry i has level i, so an 8-bit pixel's index is
        // also its brightness.
        ZQColour* palette = image.CreatePalette(ZQColour{});
        for (int i = 0; i < 256; ++i)
            palette[i] = ZQColour::FromRGBA(uint8_t(i), uint8_t(i), uint8_t(i));
    }
    // The remainder is 0 to 250 and 1 is added, so no byte is ever 0: byte 40 of row 2 gives 306,
    // then 55, then 56.
    for (int32_t y = 0; y < h; ++y) {
        for (size_t k = 0; k < image.RowBytes(); ++k)
            image.Row(y)[k] = uint8_t((k * 7 + size_t(y) * 13) % 251 + 1);
    }
    return EncodeBmp(image);
}

// The engine and the toolkit's classes, with a font of 8 x 16 cells (80
// glyphs fill a line) and a few sprites and buttons, all in memory.
struct GuiWorld {
    GuiWorld()
    {
        auto manager = std::make_unique<MemoryFiles>();
        // 128 x 96 holds 16 x 6 = 96 cells of 8 x 16, enough for the 95 characters listed below.
        manager->files["font.bmp"] = Picture(128, 96, 24);
        manager->files["font_alpha.bmp"] = Picture(128, 96, 8);
        manager->files["tile.bmp"] = Picture(64, 48, 24);
        manager->files["face.bmp"] = Picture(120, 28, 24);
        files.Mount(std::move(manager), "");
        // Kept so that the destructor can put the earlier file system back.
        previous = CurrentFileSystem;
        CurrentFileSystem = &files;
        cache.SetScreen(&screen);
        ZQScreen2D::SetSingleton(&screen);
        publishedCache.emplace(&cache);
        ZQEntityManager::Publish(&entities);
        RegisterEntityClasses(entities);
        std::string chars;
        // The list is written between double quotes, so the quote character is replaced by an
        // apostrophe. It still has 95 entries, and the glyphs after it keep their cells.
        for (int c = 32; c < 127; ++c)
            chars.push_back(char(c == '"' ? '\'' : c));
        // Both fonts draw the same picture: this one with the transparent setting, the next with a
        // separate alpha image, so the two text benchmarks differ only in that.
        Define("class font\ntype keyed\nimage font.bmp\ntransparent 1\ncharwidth 8\ncharheight 16\nchars \"" + chars +
               "\"\n");
        Define("class font\ntype mapped\nimage font.bmp\nalphaimage font_alpha.bmp\ncharwidth 8\ncharheight 16\n"
               "chars \"" + chars + "\"\n");
        Define("class sprite\ntype tile\nimage tile.bmp\ntransparent 1\n");
        Define("class sprite\ntype face\nimage face.bmp\n");
        Define("class button\ntype btn\nMainImageEnt sprite,face\nHighlightImageEnt sprite,tile\n");
        Define("class text\ntype label\nFontEnt font,mapped\nDefaultText \"A label of some thirty glyphs.\"\n");
        Define("class animsprite\ntype none\n");
        std::string scene = "class 2DScene\ntype fifty\nNumGUIElements 50\n";
        const char* refs[] = {"sprite,tile", "text,label", "button,btn", "sprite,face", "text,label"};
        // k % 5 picks each reference ten times, which makes 20 labels, 10 tiles, 10 buttons and 10
        // faces. Element 7, for example, is a button at 119,427 with priority 0.
        for (int k = 1; k <= 50; ++k) {
            const std::string stem = "GUIElement" + std::to_string(k);
            scene += stem + "Ent " + refs[k % 5] + "\n" + stem + "Pos " + std::to_string((k * 97) % 560) + "," +
                     std::to_string((k * 61) % 440) + "\n" + stem + "Priority " + std::to_string(k % 7) + "\n";
        }
        Define(scene);
    }
    ~GuiWorld()
    {
        // The entities go first, while the manager, cache and screen are still published, and the
        // file system is restored last.
        entities.Clear();
        ZQEntityManager::Publish(nullptr);
        publishedCache.reset();
        ZQScreen2D::SetSingleton(nullptr);
        CurrentFileSystem = previous;
    }
    void Define(const std::string& text)
    {
        ZQDefinitionText definition;
        definition.LoadFromMemory(text.data(), text.size());
        entities.DefineType(definition, false);
    }

    // Declared before the cache, which holds a pointer to it, so it is destroyed after the cache.
    BenchScreen screen;
    ZQAssetCache cache;
    // Optional so that the cache is published only once it has its screen, and can be withdrawn
    // before the members are destroyed.
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQFileSystem files;
    ZQFileSystem* previous = nullptr;
    ZQEntityManager entities;
};

void DrawTextScreen(benchmark::State& state, const char* fontType)
{
    GuiWorld world;
    // Declared after world, so the font is destroyed before the entity manager that made it.
    auto font = ZQEntityAs<ZQEntity2DGUIFont>(world.entities.CreateInstance("font", fontType, ZQFourCC("FONT")));
    std::string line;
    for (int k = 0; k < 80; ++k)
        line.push_back(char('!' + (k % 90)));
    const ZQColour tint = ZQColour::FromRGBA(255, 220, 120, 255);
    for (auto _ : state) {
        world.screen.DirtyAll();
        // 30 rows 16 pixels apart start at 0 to 464 and end at 480, the full height of the frame.
        for (int32_t row = 0; row < 30; ++row)
            font->DrawText(line, {0, row * 16}, ZQJustify_Left, 255, &tint);
    }
    // 2,400 is 80 characters times 30 rows; kIsRate divides the total by the elapsed time.
    state.counters["glyphs"] = benchmark::Counter(double(state.iterations()) * 2400.0, benchmark::Counter::kIsRate);
}

void BM_DrawTextScreen_Keyed(benchmark::State& state) { DrawTextScreen(state, "keyed"); }
void BM_DrawTextScreen_AlphaMapped(benchmark::State& state) { DrawTextScreen(state, "mapped"); }
BENCHMARK(BM_DrawTextScreen_Keyed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextScreen_AlphaMapped)->Unit(benchmark::kMicrosecond);

void BM_DrawSceneOfFiftyElements(benchmark::State& state)
{
    GuiWorld world;
    auto scene = ZQEntityAs<ZQEntity2DScene>(world.entities.CreateInstance("2DScene", "fifty", ZQFourCC("SCNE")));
    // The count is checked too, because a scene with elements left out would still draw, but
    // report too low a time.
    if (!scene || scene->SceneType()->placements.size() != 50) {
        state.SkipWithError("scene not built");
        return;
    }
    for (auto _ : state) {
        world.screen.DirtyAll();
        scene->Think(16.67f);
        scene->Draw();
    }
}
BENCHMARK(BM_DrawSceneOfFiftyElements)->Unit(benchmark::kMicrosecond);

} // namespace
