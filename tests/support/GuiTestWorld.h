#pragma once
#include <optional>
#include "engine/core/ZQSingleton.h"
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQFileSystem.h"
#include "support/SilentSoundManager.h"
#include "engine/render/ZQColour.h"
#include "engine/resources/ZQAssetCache.h"
#include "support/FileTestFolder.h"
#include "support/MemoryScreen.h"

// A sound manager that plays nothing and counts what was started, by the
// file a sound was loaded from.
class CountingSoundManager : public SilentSoundManager {
public:
    bool LoadSound(ZQFile* file, int32_t* soundId) override;
    void CreateVoice(int32_t soundId, int32_t* voiceId, bool loop) override;
    void PlayVoice(int32_t voiceId) override;

    // Plays of the sound whose file held these bytes.
    int PlaysOf(const std::string& fileBytes) const;

private:
    std::map<int32_t, std::string> soundBytes;
    std::map<int32_t, int32_t> voiceSound;
    std::map<std::string, int> plays;
    int32_t nextId = 1;
};

// Everything a GUI element needs, published for one test and withdrawn
// after it: a 640 x 480 memory screen, the asset cache, a file folder on
// disk as the thread's file system, a sound manager and an entity manager
// with every class of the game registered. The game's input state starts
// cleared.
class GuiTestWorld {
public:
    GuiTestWorld();
    ~GuiTestWorld();
    GuiTestWorld(const GuiTestWorld&) = delete;
    GuiTestWorld& operator=(const GuiTestWorld&) = delete;

    // Defines a type from definition text; false when it is refused.
    bool Define(const std::string& text);
    template <class T>
    std::unique_ptr<T> Create(const std::string& className, const std::string& typeName, uint32_t kind)
    {
        return ZQEntityAs<T>(entities.CreateInstance(className, typeName, kind));
    }
    ZQEntityBaseType* Type(const std::string& className, const std::string& typeName) const
    {
        return entities.FindType(className, typeName);
    }

    // A 24-bit BMP filled with one colour.
    void WriteImage(const std::string& name, int32_t w, int32_t h, ZQColour fill);
    // An 8-bit BMP with one grey value everywhere (an alpha map).
    void WriteAlphaMap(const std::string& name, int32_t w, int32_t h, uint8_t value);
    // An image list of frames, frame i filled with colours[i].
    void WriteImageList(const std::string& name, int32_t w, int32_t h, const std::vector<ZQColour>& colours);
    // A font image of cells of w x h, rows of `columns` cells, cell i drawn
    // as a block of colour (i + 1) * 8 grey in its top-left corner.
    void WriteFontImage(const std::string& name, int32_t cellW, int32_t cellH, int32_t columns, int32_t rows);
    // A short WAVE file whose bytes tell it apart.
    std::string WriteSound(const std::string& name, float tone);

    // Starts a new frame: empties the dirty list and marks all of the
    // screen dirty (cleared), as a full redraw does.
    void BeginFrame();
    uint16_t Pixel(int32_t px, int32_t py) const { return screen.Pixel(px, py); }
    static uint16_t Pack(ZQColour colour);

    MemoryScreen screen;
    ZQAssetCache cache;
    CountingSoundManager sounds;
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    std::optional<ZQSingleton<ZQSoundManager>> publishedSounds;
    FileTestFolder folder;
    ZQFileSystem files;
    ZQEntityManager entities;

private:
    ZQFileSystem* previousFiles = nullptr;
};
