/*
 * Checks ZQAssetCache, which shares loaded images, image lists and sounds by upper-cased name and
 * counts their holders. The fixture gives the cache files from memory, a screen and sound manager
 * that can be told to refuse or throw, and a log in a temporary folder. A test opens entries,
 * provokes trouble such as a lost display or an overlapping load, and compares counts, handles,
 * log text and leftover screen images. A successful open adds one holder, a release takes one
 * away, and the screen image or sound goes with the last.
 */
#include "engine/resources/ZQAssetCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BmpWriter.h"
#include "ImageListWriter.h"
#include "engine/core/ZQLog.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "support/SilentSoundManager.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "support/FileTestFolder.h"
#include "support/TestHomeFolders.h"
#include "support/MemoryScreen.h"

namespace {

// Files served from memory, counting how often they are opened and closed.
class MemoryFiles : public ZQFileManager {
public:
    // Frees files that were opened and not closed, as when a test stops half way.
    ~MemoryFiles() override
    {
        for (ZQFile* file : open)
            delete file;
    }

    ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags) override
    {
        // Taken out first, so a hook that opens files itself runs once.
        if (auto hook = std::exchange(beforeNextOpen, nullptr))
            hook();
        // The lookup is by exact spelling, case included. A name with no bytes counts as missing,
        // and a failed open does not raise opens.
        auto it = files.find(path);
        if (it == files.end() || it->second.empty())
            return nullptr;
        auto* buffer = new ZQBuffer;
        buffer->Allocate(int32_t(it->second.size()), 0);
        std::memcpy(buffer->GetData(), it->second.data(), it->second.size());
        open.insert(buffer);
        ++opens;
        return buffer;
    }
    int32_t CloseFile(ZQFile* file) override
    {
        // The pointer is looked up before it is followed, so a file of another manager is left
        // alone.
        if (open.erase(file) == 0)
            return kNotMine;
        delete file;
        ++closes;
        return kClosed;
    }
    int32_t FindFiles(const std::string&, const std::string&, bool, std::vector<std::string>&) override
    {
        return 0;
    }

    std::map<std::string, std::vector<uint8_t>> files;
    std::set<ZQFile*> open;
    // Runs at the start of the next open, as another thread's load of the
    // same file would while this one reads it.
    std::function<void()> beforeNextOpen;
    int opens = 0;
    int closes = 0;
};

// The test build's memory screen, with a count of conversions and a way to
// make chosen ones fail or throw.
class CountingScreen : public MemoryScreen {
public:
    bool CreateImage(const ZQRawImage* image, int32_t* outHandle, int flags) override
    {
        // The number of this attempt, from 0, taken before the outcome is known, so refused and
        // throwing attempts use up a number too. Adding the current value of conversions to refuse
        // therefore picks the next attempt, and adding conversions + 3 picks the fourth from now.
        const int call = conversions++;
        if (refuse.count(call))
            return false;
        if (throwAt == call)
            throw std::bad_alloc();
        const bool created = MemoryScreen::CreateImage(image, outHandle, flags);
        // Runs once, right after the conversion, as another thread's
        // destruction of the display would.
        if (auto hook = std::exchange(afterNextConversion, nullptr))
            hook();
        return created;
    }

    std::function<void()> afterNextConversion;

    // Atomic because several threads convert images in the concurrent test.
    std::atomic<int> conversions{0};
    std::set<int> refuse;
    // -1 matches no attempt, since the numbers start at 0.
    int throwAt = -1;
};

// Hands out the ids 100, 101 and so on to loads that succeed and records unloaded ids in order, so
// a test can tell which load was kept and which was dropped.
class StubSounds : public SilentSoundManager {
public:
    bool LoadSound(ZQFile*, int32_t* soundId) override
    {
        // Counts attempts, failed ones included. Throwing goes before refusing when both are set,
        // and neither uses up an id.
        ++loads;
        if (throwOnLoad)
            throw std::runtime_error("no memory for the sound");
        if (refuseLoad)
            return false;
        *soundId = nextId++;
        return true;
    }
    void UnloadSound(int32_t soundId) override { unloaded.push_back(soundId); }

    int loads = 0;
    int nextId = 100;
    bool throwOnLoad = false;
    bool refuseLoad = false;
    std::vector<int32_t> unloaded;
};

std::vector<uint8_t> BmpBytes(int32_t width, int32_t height)
{
    ZQRawImage image;
    image.Create(width, height, 24);
    // The pixel bytes count up from 40 and wrap to 0 after 255.
    for (size_t i = 0; i < image.PixelBytes(); ++i)
        image.Pixels()[i] = uint8_t(40 + i);
    return EncodeBmp(image);
}

// count 16-bit images named frame0, frame1, ...; image i is (i + 1) x 2.
std::vector<uint8_t> ImageListBytes(int count)
{
    // The widths differ from image to image, so a list slot that holds the wrong image shows up by
    // its size.
    std::vector<ZQRawImage> images(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        images[size_t(i)].Create(i + 1, 2, 16);
        std::memset(images[size_t(i)].Pixels(), 0x21, images[size_t(i)].PixelBytes());
        images[size_t(i)].SetName("frame" + std::to_string(i));
    }
    return EncodeImageList(images);
}

// The log goes to a temporary user data folder for the test's lifetime.
class LogCapture {
public:
    LogCapture()
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // savedDataHome stays without a value when the variable was not set, which lets the
        // destructor tell that from a variable set to an empty string.
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old)
            savedDataHome = old;
        setenv("XDG_DATA_HOME", folder.Join("data").c_str(), 1);
        settings = std::make_unique<ZQFileSettingsManager>("Moravest", "Kolvane", folder.Join("settings.ini"));
        ZQSettingsManager::SetSingleton(settings.get());
    }
    ~LogCapture()
    {
        // Cleared first, because the settings object it points to is destroyed right after this
        // body.
        ZQSettingsManager::SetSingleton(nullptr);
        if (savedDataHome)
            setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    // Returns the whole log since the test began, so the expected texts within a test grow from
    // check to check. A log file that does not exist yet gives an empty string.
    std::string Text() const
    {
        const std::string path = LogFilePath();
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char chunk[256];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
                text.append(chunk, n);
            std::fclose(file);
        }
        return WithoutLogStamps(text);
    }

private:
    // Declared first so that it is destroyed last, after the settings manager that uses a file in
    // it.
    FileTestFolder folder;
    std::optional<std::string> savedDataHome;
    std::unique_ptr<ZQFileSettingsManager> settings;
};

class AssetCacheTest : public ::testing::Test {
protected:
    AssetCacheTest()
    {
        // The raw pointer is kept before ownership moves to the file system, so tests can reach
        // the contents and counters. The cache is given no file system of its own and finds its
        // files through CurrentFileSystem.
        auto manager = std::make_unique<MemoryFiles>();
        files = manager.get();
        fileSystem.Mount(std::move(manager), "");
        previousFileSystem = CurrentFileSystem;
        CurrentFileSystem = &fileSystem;
        screen.Open(64, 64);
        cache.SetScreen(&screen);
        cache.SetSoundManager(&sounds);
    }
    // Restored before the member fileSystem, which it pointed to, is destroyed.
    ~AssetCacheTest() override { CurrentFileSystem = previousFileSystem; }

    // What the display's re-creation does to every image handle.
    void RecreateDisplay() { ASSERT_TRUE(screen.Open(64, 64)); }

    // The order of these members matters. They are destroyed from the bottom up, so the cache goes
    // first, while the screen and sounds it points to still exist, and the log goes last.
    LogCapture log;
    ZQFileSystem fileSystem;
    ZQFileSystem* previousFileSystem = nullptr;
    MemoryFiles* files = nullptr;
    CountingScreen screen;
    StubSounds sounds;
    ZQAssetCache cache;
};

// ------------------------------------------------------------ keys

TEST(AssetCacheKeys, UpperCasedNameThenTheFlagsThatChangeThePixels)
{
    struct Case { const char* name; int flags; const char* image; const char* list; };
    // Suffixes come in the fixed order _H, _V, _HB, _D. Dither adds _D to list keys but leaves
    // image keys alone, and the bits 1 and 32 add nothing. With 2 | 4 | 8 | 16 an image gets
    // A.BMP_H_V_HB and a list A.BMP_H_V_HB_D. The byte 0xE9 stays as it is, since it is not an
    // ASCII letter.
    const Case cases[] = {
        {"Images\\Ball.bmp", ZQImageFlag_Mirror | ZQImageFlag_Flip, "IMAGES\\BALL.BMP_H_V", "IMAGES\\BALL.BMP_H_V"},
        {"a.bmp", 0, "A.BMP", "A.BMP"},
        {"a.bmp", ZQImageFlag_HalfBright, "A.BMP_HB", "A.BMP_HB"},
        {"a.bmp", ZQImageFlag_Dither, "A.BMP", "A.BMP_D"},
        {"a.bmp", 2 | 4 | 8 | 16, "A.BMP_H_V_HB", "A.BMP_H_V_HB_D"},
        {"a.bmp", 1 | 32, "A.BMP", "A.BMP"},
        {"caf\xE9.img", 0, "CAF\xE9.IMG", "CAF\xE9.IMG"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZQAssetCache::ImageKey(c.name, c.flags), c.image) << c.name << " " << c.flags;
        EXPECT_EQ(ZQAssetCache::ImageListKey(c.name, c.flags), c.list) << c.name << " " << c.flags;
    }
    EXPECT_EQ(ZQAssetCache::SoundKey("Sounds\\Bounce.wav"), "SOUNDS\\BOUNCE.WAV");
}

// ------------------------------------------------------------ images

TEST_F(AssetCacheTest, NamesDifferingInCaseShareOneEntryReadOnce)
{
    files->files["a.bmp"] = BmpBytes(3, 2);
    ZQImageEntry* first = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(first, nullptr);
    // MemoryFiles knows the file only as a.bmp, so this open can succeed only from the cache.
    ZQImageEntry* second = cache.OpenImage("A.BMP", 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(first->key, "A.BMP");
    EXPECT_EQ(first->width, 3);
    EXPECT_EQ(first->height, 2);
    EXPECT_TRUE(screen.IsImageValid(first->handle));
    EXPECT_EQ(files->opens, 1);
    EXPECT_EQ(files->closes, 1);
    EXPECT_EQ(screen.conversions, 1);
}

TEST_F(AssetCacheTest, FlagsThatChangeThePixelsMakeSeparateEntriesDitherDoesNot)
{
    files->files["a.bmp"] = BmpBytes(2, 2);
    ZQImageEntry* plain = cache.OpenImage("a.bmp", 0);
    ZQImageEntry* mirrored = cache.OpenImage("a.bmp", ZQImageFlag_Mirror);
    ZQImageEntry* dithered = cache.OpenImage("a.bmp", ZQImageFlag_Dither);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_NE(plain, mirrored);
    EXPECT_EQ(mirrored->key, "A.BMP_H");
    EXPECT_EQ(dithered, plain);
    EXPECT_EQ(plain->flags, 0) << "the first request's conversion wins";
    EXPECT_EQ(cache.GetImageCount(), 2u);

    files->files["l.img"] = ImageListBytes(2);
    ZQImageListEntry* list = cache.OpenImageList("l.img", 0);
    // List keys do carry the dither flag, so the same pair of requests that shared one image entry
    // gives two list entries.
    ZQImageListEntry* ditheredList = cache.OpenImageList("l.img", ZQImageFlag_Dither);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(ditheredList, nullptr);
    EXPECT_NE(list, ditheredList);
    EXPECT_EQ(ditheredList->key, "L.IMG_D");
    EXPECT_EQ(cache.GetImageListCount(), 2u);
}

TEST_F(AssetCacheTest, LastReleaseFreesTheScreenImage)
{
    files->files["a.bmp"] = BmpBytes(2, 2);
    ZQImageEntry* entry = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(cache.OpenImage("a.bmp", 0), nullptr);
    ASSERT_NE(entry, nullptr);
    // Copied now because the entry must not be read after its last release.
    const int32_t handle = entry->handle;

    cache.ReleaseImage(entry);
    EXPECT_TRUE(screen.IsImageValid(handle));
    EXPECT_EQ(entry->refCount, 1);
    cache.ReleaseImage(entry);
    EXPECT_FALSE(screen.IsImageValid(handle));
    EXPECT_EQ(cache.GetImageCount(), 0u);

    ZQImageEntry* again = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->refCount, 1);
    EXPECT_EQ(files->opens, 2) << "a released image is read afresh";
    cache.ReleaseImage(again);
}

TEST_F(AssetCacheTest, ReleaseIgnoresNullAndEntriesItDoesNotHold)
{
    files->files["a.bmp"] = BmpBytes(2, 2);
    ZQImageEntry* entry = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(entry, nullptr);

    ZQImageEntry lookalike = *entry;  // same key, not the cache's
    // The copy has the same key and handle. If entries were matched by key, this release would
    // drop the count from 1 to 0 and free an image still in use.
    cache.ReleaseImage(&lookalike);
    cache.ReleaseImage(nullptr);
    cache.ReleaseImageList(nullptr);
    cache.ReleaseSound(nullptr);
    EXPECT_EQ(entry->refCount, 1);
    EXPECT_TRUE(screen.IsImageValid(entry->handle));
    cache.ReleaseImage(entry);
}

// A holder may be reading its entry on another thread while the lost image
// is reloaded: the holder's entry must not change under it.
TEST_F(AssetCacheTest, LostImageReloadsIntoANewEntryAndTheOldOneStaysAsItWas)
{
    files->files["a.bmp"] = BmpBytes(2, 2);
    ZQImageEntry* entry = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(entry, nullptr);
    const ZQImageEntry before = *entry;
    RecreateDisplay();
    ASSERT_FALSE(screen.IsImageValid(before.handle));

    ZQImageEntry* reloaded = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, entry);
    EXPECT_TRUE(screen.IsImageValid(reloaded->handle));
    EXPECT_EQ(reloaded->refCount, 1);
    EXPECT_EQ(reloaded->key, "A.BMP");
    EXPECT_EQ(files->opens, 2);
    EXPECT_EQ(entry->handle, before.handle);
    EXPECT_EQ(entry->refCount, 1);
    EXPECT_EQ(cache.GetImageCount(), 1u);
    // The lost entry can no longer be found by key but is kept as retired, because its holder
    // still has the pointer and owes a release.
    EXPECT_EQ(cache.GetRetiredCount(), 1u);
    EXPECT_EQ(cache.OpenImage("a.bmp", 0), reloaded) << "later opens share the new entry";

    // The retired entry goes with its last holder and takes nothing else.
    cache.ReleaseImage(entry);
    EXPECT_EQ(cache.GetRetiredCount(), 0u);
    EXPECT_TRUE(screen.IsImageValid(reloaded->handle));
    // Two holders, from the reload and the open after it. Releasing the retired entry with the
    // same key did not lower this count.
    EXPECT_EQ(reloaded->refCount, 2);
    const int32_t newHandle = reloaded->handle;
    cache.ReleaseImage(reloaded);
    cache.ReleaseImage(reloaded);
    EXPECT_FALSE(screen.IsImageValid(newHandle));
    EXPECT_EQ(cache.GetImageCount(), 0u);
}

TEST_F(AssetCacheTest, DisplayDestroyedMidLoadIsNotFiledWithADeadHandle)
{
    files->files["a.bmp"] = BmpBytes(2, 2);
    files->files["l.img"] = ImageListBytes(2);
    // The display is re-created right after the conversion, so the new handle is dead before the
    // entry is filed. The cache has to notice this and load again, which is why the file is opened
    // twice.
    screen.afterNextConversion = [this] { RecreateDisplay(); };
    ZQImageEntry* image = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(screen.IsImageValid(image->handle));
    EXPECT_EQ(files->opens, 2);

    // This time the display goes after the first of two list images, so a load that went on would
    // mix one dead handle with one live one. It also kills the handle of the image opened above,
    // so the release below is that of a lost image.
    screen.afterNextConversion = [this] { RecreateDisplay(); };
    ZQImageListEntry* list = cache.OpenImageList("l.img", 0);
    ASSERT_NE(list, nullptr);
    for (int32_t handle : list->handles)
        EXPECT_TRUE(screen.IsImageValid(handle));
    cache.ReleaseImage(image);
    cache.ReleaseImageList(list);
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 0u);
}

TEST_F(AssetCacheTest, FailedReloadStillCountsTheHolderAndLogsWithoutLineEnd)
{
    files->files["a.bmp"] = BmpBytes(2, 2);
    ZQImageEntry* entry = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(entry, nullptr);
    const int32_t oldHandle = entry->handle;
    RecreateDisplay();
    files->files.erase("a.bmp");

    // A failed reload hands back the old entry, dead handle included, and still adds a holder: 1 +
    // 1 = 2. Without the extra count, two callers releasing once each would release one time too
    // many. An entry that is not null is therefore no proof of a valid handle.
    EXPECT_EQ(cache.OpenImage("a.bmp", 0), entry);
    EXPECT_EQ(entry->handle, oldHandle);
    EXPECT_EQ(entry->refCount, 2);
    EXPECT_EQ(log.Text(), "Unable to Find Image a.bmp");
    cache.ReleaseImage(entry);
    cache.ReleaseImage(entry);
    EXPECT_EQ(cache.GetImageCount(), 0u);
}

TEST_F(AssetCacheTest, MissingEmptyUndecodableAndThrowingImagesGiveNull)
{
    EXPECT_EQ(cache.OpenImage("missing.bmp", 0), nullptr);
    EXPECT_EQ(log.Text(), "Unable to open image: missing.bmp\n");

    EXPECT_EQ(cache.OpenImage("", 0), nullptr);
    files->files["junk.bmp"] = {'B', 'M', 1, 2, 3};
    EXPECT_EQ(cache.OpenImage("junk.bmp", 0), nullptr);
    EXPECT_EQ(log.Text(), "Unable to open image: missing.bmp\n") << "no line for a file that does not decode";

    files->files["big.bmp"] = BmpBytes(4, 4);
    // Makes the next conversion throw. The attempt uses up its number, so this setting does not
    // hit the load after it, which is refused instead.
    screen.throwAt = screen.conversions;
    EXPECT_EQ(cache.OpenImage("big.bmp", 0), nullptr);
    EXPECT_EQ(log.Text(), "Unable to open image: missing.bmp\n"
                          "An exception occured attempting to load image: big.bmp\n");

    screen.refuse.insert(screen.conversions);
    EXPECT_EQ(cache.OpenImage("big.bmp", 0), nullptr);

    EXPECT_EQ(cache.GetImageCount(), 0u);
    // junk.bmp was opened once and big.bmp twice. The missing and empty names do not count, as no
    // file was handed out for them.
    EXPECT_EQ(files->opens, 3);
    EXPECT_EQ(files->closes, 3) << "every opened file is closed, also after an exception";
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 0u);
}

TEST_F(AssetCacheTest, WithoutAScreenOrSoundManagerNothingOpens)
{
    files->files["a.bmp"] = BmpBytes(2, 2);
    files->files["l.img"] = ImageListBytes(1);
    files->files["s.wav"] = {1, 2, 3};
    // This cache has no screen and no sound manager. It must find that out before it opens a file,
    // so opens stays 0 and nothing is logged.
    ZQAssetCache bare;
    EXPECT_EQ(bare.OpenImage("a.bmp", 0), nullptr);
    EXPECT_EQ(bare.OpenImageList("l.img", 0), nullptr);
    EXPECT_EQ(bare.OpenSound("s.wav"), nullptr);
    EXPECT_EQ(files->opens, 0);
    EXPECT_EQ(log.Text(), "");
}

// ------------------------------------------------------------ image lists

TEST_F(AssetCacheTest, ListImageThatFailsToConvertIsKeptAsAnEmptySlot)
{
    files->files["l.img"] = ImageListBytes(5);
    // Refuses the fourth image. Its slot is kept so that frame4 stays at index 4 and positions in
    // the file remain usable as indexes.
    screen.refuse.insert(screen.conversions + 3);
    ZQImageListEntry* list = cache.OpenImageList("l.img", 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->refCount, 1);
    EXPECT_EQ(list->count, 5);
    EXPECT_EQ(list->capacity, 5);
    EXPECT_EQ(list->firstHandle, list->handles[0]);
    for (int i = 0; i < 5; ++i) {
        if (i == 3) {
            EXPECT_EQ(list->handles[3], -1);
            EXPECT_EQ(list->widths[3], 0);
            EXPECT_EQ(list->heights[3], 0);
            EXPECT_EQ(list->names[3], "");
            continue;
        }
        EXPECT_TRUE(screen.IsImageValid(list->handles[size_t(i)])) << i;
        EXPECT_EQ(list->widths[size_t(i)], i + 1);
        EXPECT_EQ(list->heights[size_t(i)], 2);
        EXPECT_EQ(list->names[size_t(i)], "frame" + std::to_string(i));
    }

    // Copied before the release, since the list is not to be read afterwards. The copy includes
    // the -1 of the empty slot, which the release has to cope with.
    const std::vector<int32_t> handles = list->handles;
    cache.ReleaseImageList(list);
    for (int32_t handle : handles)
        EXPECT_FALSE(screen.IsImageValid(handle)) << handle;
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 0u);
    EXPECT_EQ(cache.GetImageListCount(), 0u);
}

TEST_F(AssetCacheTest, ListWithoutItsFirstImageOrInterruptedLeavesNothingBehind)
{
    files->files["l.img"] = ImageListBytes(3);
    // The first image is a special case: if it fails to convert, the whole list fails, and no log
    // line is written.
    screen.refuse.insert(screen.conversions);
    EXPECT_EQ(cache.OpenImageList("l.img", 0), nullptr);

    // Two images are converted before the third attempt throws, so there is something to clean up.
    screen.throwAt = screen.conversions + 2;
    EXPECT_EQ(cache.OpenImageList("l.img", 0), nullptr);
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 0u) << "images converted before the exception are freed";
    EXPECT_EQ(cache.GetImageListCount(), 0u);
    EXPECT_EQ(files->closes, files->opens);

    files->files["bmp.img"] = BmpBytes(2, 2);
    EXPECT_EQ(cache.OpenImageList("bmp.img", 0), nullptr) << "not an image list";
    EXPECT_EQ(cache.OpenImageList("gone.img", 0), nullptr);
    EXPECT_EQ(log.Text(), "An exception occured attempting to load image list: l.img\n"
                          "Unable to open image list: gone.img\n");
}

TEST_F(AssetCacheTest, LostListReloadsWholeIntoANewEntry)
{
    files->files["l.img"] = ImageListBytes(2);
    ZQImageListEntry* list = cache.OpenImageList("l.img", ZQImageFlag_Flip);
    ASSERT_NE(list, nullptr);
    const std::vector<int32_t> oldHandles = list->handles;
    RecreateDisplay();

    // The file now holds three images, which shows that a reload reads it again instead of
    // refilling the two old slots.
    files->files["l.img"] = ImageListBytes(3);
    ZQImageListEntry* reloaded = cache.OpenImageList("l.img", ZQImageFlag_Flip);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, list);
    EXPECT_EQ(list->handles, oldHandles) << "the holder's arrays stay as they were";
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(reloaded->refCount, 1);
    EXPECT_EQ(reloaded->count, 3);
    ASSERT_EQ(reloaded->handles.size(), 3u);
    EXPECT_EQ(reloaded->firstHandle, reloaded->handles[0]);
    // The new handles must differ from the old numbers. If a number came back, releasing the old
    // list would free an image that belongs to the new one.
    for (int32_t handle : reloaded->handles) {
        EXPECT_TRUE(screen.IsImageValid(handle));
        EXPECT_NE(handle, oldHandles[0]);
        EXPECT_NE(handle, oldHandles[1]);
    }
    cache.ReleaseImageList(list);
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 3u);
    cache.ReleaseImageList(reloaded);
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 0u);
    EXPECT_EQ(cache.GetImageListCount() + cache.GetRetiredCount(), 0u);
}

TEST_F(AssetCacheTest, StandaloneListGrowsTenAtATime)
{
    ZQImageListEntry list;
    ZQRawImage image;
    ASSERT_TRUE(image.Create(3, 1, 16));
    image.SetName("tile");
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(list.AddRawImage(&screen, image), i);
    // Room is added ten slots at a time, so 12 images end with a capacity of 20. The arrays are as
    // long as the capacity, so a loop over the images has to stop at count.
    EXPECT_EQ(list.count, 12);
    EXPECT_EQ(list.capacity, 20);
    EXPECT_EQ(list.handles.size(), 20u);
    EXPECT_EQ(list.widths[11], 3);
    EXPECT_EQ(list.names[11], "tile");

    // A failed add returns -1 and takes no slot, unlike a failed image in a list file, so the next
    // add that works gets index 12.
    screen.refuse.insert(screen.conversions);
    EXPECT_EQ(list.AddRawImage(&screen, image), -1);
    EXPECT_EQ(list.AddRawImage(nullptr, image), -1);
    EXPECT_EQ(list.count, 12);

    auto surface = std::make_unique<ZQImageSurface>();
    ASSERT_TRUE(surface->Allocate(5, 4));
    EXPECT_EQ(list.AddImage(&screen, std::move(surface)), 12);
    EXPECT_EQ(list.widths[12], 5);
    EXPECT_EQ(list.heights[12], 4);
    EXPECT_TRUE(screen.IsImageValid(list.handles[12]));
    EXPECT_EQ(list.AddImage(&screen, nullptr), -1);
}

// ------------------------------------------------------------ sounds

TEST_F(AssetCacheTest, SoundsAreSharedByKeyAndUnloadedAtTheLastRelease)
{
    files->files["Bounce.wav"] = {1, 2, 3, 4};
    ZQSoundEntry* first = cache.OpenSound("Bounce.wav");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.OpenSound("BOUNCE.WAV"), first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(first->soundId, 100);
    EXPECT_EQ(sounds.loads, 1);

    cache.ReleaseSound(first);
    EXPECT_TRUE(sounds.unloaded.empty());
    cache.ReleaseSound(first);
    EXPECT_EQ(sounds.unloaded, std::vector<int32_t>{100});
    EXPECT_EQ(cache.GetSoundCount(), 0u);
}

TEST_F(AssetCacheTest, SoundFailuresGiveNullWithTheirLogLines)
{
    EXPECT_EQ(cache.OpenSound(""), nullptr);
    EXPECT_EQ(log.Text(), "") << "an empty name is not worth a line";
    EXPECT_EQ(cache.OpenSound("missing.wav"), nullptr);
    EXPECT_EQ(log.Text(), "Unable to open sound: missing.wav\n");

    files->files["bad.wav"] = {1, 2, 3, 4};
    // A refused sound leaves no log line, while an exception does. The refusal stays set for the
    // second open, but the throw comes first.
    sounds.refuseLoad = true;
    EXPECT_EQ(cache.OpenSound("bad.wav"), nullptr);
    sounds.throwOnLoad = true;
    EXPECT_EQ(cache.OpenSound("bad.wav"), nullptr);
    EXPECT_EQ(log.Text(), "Unable to open sound: missing.wav\n"
                          "Exception occured while opening sound: bad.wav\n");
    EXPECT_EQ(cache.GetSoundCount(), 0u);
    EXPECT_EQ(files->closes, files->opens);
}

// ------------------------------------------------------------ threads

// Two loads of one key overlap and the other finishes first: the later one
// must share the entry already filed and free the copy it made itself.
TEST_F(AssetCacheTest, LoadThatLosesARaceSharesTheEntryAndFreesItsCopy)
{
    files->files["a.bmp"] = BmpBytes(2, 2);
    files->files["l.img"] = ImageListBytes(3);
    files->files["s.wav"] = {1, 2};

    ZQImageEntry* firstImage = nullptr;
    // The hook runs inside the outer OpenImage, after that call has missed in the cache and while
    // it opens the file. The inner call then loads and files the entry first. Both are on one
    // thread, so the test would hang if the cache held a plain mutex during file access.
    files->beforeNextOpen = [&] { firstImage = cache.OpenImage("a.bmp", 0); };
    ZQImageEntry* image = cache.OpenImage("a.bmp", 0);
    ASSERT_NE(firstImage, nullptr);
    EXPECT_EQ(image, firstImage);
    EXPECT_EQ(image->refCount, 2);
    // Two images were converted, but one is left: the outer load freed its own copy.
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 1u);

    ZQImageListEntry* firstList = nullptr;
    files->beforeNextOpen = [&] { firstList = cache.OpenImageList("l.img", 0); };
    ZQImageListEntry* list = cache.OpenImageList("l.img", 0);
    ASSERT_NE(firstList, nullptr);
    EXPECT_EQ(list, firstList);
    EXPECT_EQ(list->refCount, 2);
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 1u + 3u);

    ZQSoundEntry* firstSound = nullptr;
    files->beforeNextOpen = [&] { firstSound = cache.OpenSound("s.wav"); };
    ZQSoundEntry* sound = cache.OpenSound("s.wav");
    ASSERT_NE(firstSound, nullptr);
    EXPECT_EQ(sound, firstSound);
    EXPECT_EQ(sound->refCount, 2);
    EXPECT_EQ(sound->soundId, 100);
    // The inner load got id 100 and was filed. The outer one got 101, found the key taken and
    // unloaded its own sound.
    EXPECT_EQ(sounds.unloaded, std::vector<int32_t>{101});

    // Each entry has two holders, one from the inner and one from the outer open, so the second
    // round frees it.
    for (int i = 0; i < 2; ++i) {
        cache.ReleaseImage(image);
        cache.ReleaseImageList(list);
        cache.ReleaseSound(sound);
    }
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 0u);
    EXPECT_EQ(sounds.unloaded, (std::vector<int32_t>{101, 100}));
    EXPECT_EQ(files->closes, files->opens);
}

// The loader threads open and release entries while the main thread does
// the same; every count must come out even and nothing may be left behind.
TEST_F(AssetCacheTest, ConcurrentOpensAndReleasesBalance)
{
    constexpr int kNames = 8;
    std::map<std::string, std::vector<uint8_t>> shared;
    for (int i = 0; i < kNames; ++i)
        shared["img" + std::to_string(i) + ".bmp"] = BmpBytes(2, 2);
    shared["sound.wav"] = {1, 2};

    // Run by two threads and by the main thread. A thread brings its own MemoryFiles, which has no
    // locking, and makes it current for itself. The test relies on CurrentFileSystem being
    // separate for each thread.
    auto work = [&](bool useOwnFileSystem) {
        ZQFileSystem own;
        if (useOwnFileSystem) {
            auto manager = std::make_unique<MemoryFiles>();
            manager->files = shared;
            own.Mount(std::move(manager), "");
            CurrentFileSystem = &own;
        }
        // A round holds all eight names at once and then lets them go, so entries are shared,
        // freed and loaded again while the other threads do the same.
        for (int round = 0; round < 20; ++round) {
            std::vector<ZQImageEntry*> held;
            for (int i = 0; i < kNames; ++i)
                held.push_back(cache.OpenImage("img" + std::to_string(i) + ".bmp", 0));
            for (ZQImageEntry* entry : held) {
                ASSERT_NE(entry, nullptr);
                EXPECT_TRUE(screen.IsImageValid(entry->handle));
                cache.ReleaseImage(entry);
            }
        }
        // The file system is destroyed on return, so the pointer to it is cleared first.
        if (useOwnFileSystem)
            CurrentFileSystem = nullptr;
    };
    files->files = shared;
    // Keeps img0 held throughout, so its entry outlives the workers' releases and its count must
    // come back to exactly 1. The other seven names end with no holders, which leaves one image in
    // the cache.
    ZQImageEntry* pinned = cache.OpenImage("img0.bmp", 0);
    ASSERT_NE(pinned, nullptr);

    std::thread a(work, true), b(work, true);
    work(false);
    // Both threads must finish before the counts are checked, and before the locals that the
    // lambda refers to go out of scope.
    a.join();
    b.join();

    EXPECT_EQ(pinned->refCount, 1);
    EXPECT_EQ(cache.GetImageCount(), 1u);
    cache.ReleaseImage(pinned);
    EXPECT_EQ(cache.GetImageCount(), 0u);
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 0u) << "images loaded twice in a race are freed";
}

} // namespace
