// Reads untrusted bytes as a bitmap font: a definition text and the image it
// names (every file the definition opens gets the same image bytes, so the
// alpha map is fuzzed too), then measures, wraps and draws text with it on a
// 640 x 480 screen in memory. Input: u16 little-endian length of the
// definition, the definition, then the image file.
#include <optional>
#include "engine/core/ZQSingleton.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/text/ZQEntity2DGUIFont.h"

namespace {

// Create does nothing here, so the constructor sets up the size, pixel format and created flag.
// The base's images pointer borrows the store this class owns.
class FuzzScreen : public ZQScreen2D {
public:
    FuzzScreen() : ZQScreen2D(nullptr), store(std::make_unique<ZQImageStore>()), pixels(640 * 480)
    {
        images = store.get();
        width = 640;
        height = 480;
        pixelFormat = ZQPixelFormat::Rgb555();
        created = 1;
    }
    bool Create(ZQScreenMode*, const std::string&) override { return true; }
    bool Present() override { return true; }
    bool Clear() override { return true; }
    bool Minimize(bool) override { return true; }
    void SetHighPriority(bool) override {}
    bool ShowCursor(bool) override { return true; }
    void SetCursorPos(const ZQPoint*) override {}
    void GetCursorPos(ZQPoint*) override {}
    // The buffer holds 16-bit pixels, so a row is 2 * 640 = 1280 bytes. The pitch must match the
    // vector's size or drawing would leave it.
    bool Lock(ZQSurfaceDesc* out) override
    {
        *out = ZQSurfaceDesc{2, width, height, 2 * width, reinterpret_cast<uint8_t*>(pixels.data())};
        ++lockCount;
        return true;
    }
    bool Unlock() override
    {
        // An Unlock without a Lock leaves the count at zero.
        if (lockCount > 0)
            --lockCount;
        return true;
    }

private:
    std::unique_ptr<ZQImageStore> store;
    std::vector<uint16_t> pixels;
};

// Serves the same bytes under every name.
class ImageFiles : public ZQFileManager {
public:
    // Each open gives a new heap copy that CloseFile deletes. Without image bytes it returns null,
    // so the missing-file path is reached too.
    ZQFile* OpenFile(const std::string&, ZQFileOpenFlags) override
    {
        if (bytes.empty())
            return nullptr;
        auto* file = new ZQBuffer;
        // Allocated at exactly the image's size, so a read past its end leaves the block.
        file->Allocate(int32_t(bytes.size()), 0);
        std::memcpy(file->GetData(), bytes.data(), bytes.size());
        return file;
    }
    int32_t CloseFile(ZQFile* file) override
    {
        delete file;
        return kClosed;
    }
    int32_t FindFiles(const std::string&, const std::string&, bool, std::vector<std::string>&) override { return 0; }

    std::vector<uint8_t> bytes;
};

struct World {
    World()
    {
        auto manager = std::make_unique<ImageFiles>();
        // The pointer is taken before the move, which empties manager; the mounted file system
        // owns the object from then on.
        imageFiles = manager.get();
        files.Mount(std::move(manager), "");
        CurrentFileSystem = &files;
        cache.SetScreen(&screen);
        ZQScreen2D::SetSingleton(&screen);
        publishedCache.emplace(&cache);
    }
    FuzzScreen screen;
    ZQAssetCache cache;
    // Declared after cache, so it is destroyed first and does not outlive the object it points to.
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQFileSystem files;
    ImageFiles* imageFiles = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size < 2)
        return 0;
    // With 100 bytes and a stored length of 16, the text takes 16 and the image 82. A stored
    // length of 65535 is cut to 98, leaving no image.
    const size_t textLength = std::min<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
    const uint8_t* text = data + 2;
    // Replaced before the type is built, as the files the definition opens are served from these
    // bytes.
    world.imageFiles->bytes.assign(text + textLength, data + size);

    ZQDefinitionText definition;
    if (!definition.LoadFromMemory(text, textLength))
        return 0;
    ZQEntity2DGUIFontType type(&definition);
    std::unique_ptr<ZQEntityBase> entity = type.CreateInstance();
    auto* font = static_cast<ZQEntity2DGUIFont*>(entity.get());

    // Built by count, because the zero byte would end a C string.
    std::string every(256, '\0');
    for (size_t c = 0; c < every.size(); ++c)
        every[c] = char(c);
    font->TextWidth(every, false);
    const ZQColour tint = ZQColour::FromRGBA(255, 128, 0, 255);
    world.screen.ResetDirtyRects();
    // The order is left, right, top, bottom.
    const ZQRect all{0, 640, 0, 480};
    world.screen.AddDirtyRect(&all, false);
    // The three positions lie mid-screen, past the left edge near the bottom, and above the top
    // near the right, so clipping is exercised along with each justification.
    for (int32_t justify = 1; justify <= 3; ++justify) {
        font->DrawText(every, {320, 240}, justify, 255, nullptr);
        font->DrawText(every, {-50, 470}, justify, 128, &tint);
        font->DrawText(every, {600, -5}, justify, 255, &tint);
    }
    std::vector<std::string> lines;
    // The remainder keeps the limit between 0 and 96, zero included: a text length of 100 gives 3
    // here and 9 in the indented call.
    WrapText(&lines, std::string(definition.GetText()), textLength % 97, nullptr);
    const std::string indent = "  ";
    WrapText(&lines, every, textLength % 13, &indent);
    type.FreeResources();
    return 0;
}
