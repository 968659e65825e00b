/*
 * Checks how images get their handles, how a stored image is read and changed through its handle,
 * and who owns it. The fixture tests go through a 16 by 16 MemoryScreen opened in SetUp: a raw
 * image is converted by CreateImage, stored, and later found again by the handle returned. Back
 * screens are checked to work on their parent's store, and the last two tests use a ZQImageStore
 * directly, one of them from several threads. Expected handles are plain numbers counting from 0,
 * so an extra Create in a test shifts those after it.
 */
#include "engine/render/ZQImageStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "support/MemoryScreen.h"

namespace {

// A 24-bit image whose pixel (x, y) converts to a distinct non-zero value.
ZQRawImage Raw24(int32_t w, int32_t h) {
    ZQRawImage raw;
    raw.Create(w, h, 24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = raw.Row(y) + 3 * x;
            // Eight is one step of a five-bit channel, so x = 2 stores 24 and converts to 3. The +
            // 1 keeps column 0 from being zero; at x = 31 the byte would wrap to 0, so images must
            // be at most 31 pixels wide.
            p[0] = uint8_t(8 * (x + 1));  // blue
            p[1] = uint8_t(8 * (y + 1));  // green
            p[2] = 0;
        }
    return raw;
}

// The 16-bit pixel that Raw24 gives at (x, y): green in bits 5 to 9, blue in bits 0 to 4, no red.
// For (2, 1) this is 2 << 5 | 3, or 67.
uint16_t Converted(int32_t x, int32_t y) { return uint16_t(((y + 1) << 5) | (x + 1)); }

class ImageStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screen.Open(16, 16)); }

    int32_t Create(const ZQRawImage& raw) {
        int32_t handle = -1;
        EXPECT_TRUE(screen.CreateImage(&raw, &handle, 0));
        return handle;
    }

    MemoryScreen screen;
};

TEST_F(ImageStoreTest, HandlesCountUpAndAreNeverReused) {
    const ZQRawImage raw = Raw24(2, 2);
    EXPECT_EQ(Create(raw), 0);
    EXPECT_EQ(Create(raw), 1);
    EXPECT_TRUE(screen.IsImageValid(0));
    EXPECT_TRUE(screen.FreeImage(0));
    EXPECT_FALSE(screen.IsImageValid(0));
    EXPECT_FALSE(screen.FreeImage(0));
    // Handle 0 is free by now, yet the count goes on to 2: an old handle must not come to name a
    // newer image.
    EXPECT_EQ(Create(raw), 2);
    EXPECT_TRUE(screen.FreeAllImages());
    ZQImageSurface* out = nullptr;
    for (int32_t old : {0, 1, 2}) EXPECT_FALSE(screen.GetImage(old, &out));
    EXPECT_EQ(Create(raw), 3);
}

TEST_F(ImageStoreTest, AFailedConversionConsumesNoHandle) {
    ZQRawImage noPalette;
    // An 8-bit image without a palette has indices but no colours to turn them into, so the
    // conversion fails. The 77 shows that the output is left alone on failure.
    noPalette.Create(2, 2, 8);
    int32_t handle = 77;
    EXPECT_FALSE(screen.CreateImage(&noPalette, &handle, 0));
    EXPECT_EQ(handle, 77);
    EXPECT_FALSE(screen.CreateImage(nullptr, &handle, 0));
    EXPECT_EQ(screen.GetImageStore()->GetNextHandle(), 0);

    // A screen whose format is not 16 bits converts nothing.
    class WideScreen : public MemoryScreen {
    public:
        void MakeWide() { pixelFormat.SetFromMasks(32, 0xFF0000, 0xFF00, 0xFF); }
    } wide;
    ASSERT_TRUE(wide.Open(4, 4));
    wide.MakeWide();
    const ZQRawImage raw = Raw24(2, 2);
    EXPECT_FALSE(wide.CreateImage(&raw, &handle, 0));
    EXPECT_EQ(wide.GetImageStore()->GetNextHandle(), 0);
}

TEST_F(ImageStoreTest, AttributesOfAStoredImage) {
    ZQRawImage raw = Raw24(3, 2);
    raw.SetName("ball.bmp");
    const int32_t handle = Create(raw);
    ZQImageSurface* image = nullptr;
    ASSERT_TRUE(screen.GetImage(handle, &image));
    EXPECT_EQ(image->Width(), 3u);
    EXPECT_EQ(image->Row(1)[2], Converted(2, 1));

    std::string name;
    EXPECT_TRUE(screen.GetImageName(handle, &name));
    EXPECT_EQ(name, "ball.bmp");
    const ZQPoint hotspot{-4, 9};
    EXPECT_TRUE(screen.SetImageHotspot(handle, &hotspot));
    EXPECT_EQ(image->hotspotX, -4);
    EXPECT_EQ(image->hotspotY, 9);

    const int32_t missing = handle + 10;
    EXPECT_FALSE(screen.GetImageName(missing, &name));
    EXPECT_FALSE(screen.SetImageHotspot(missing, &hotspot));
    EXPECT_FALSE(screen.LockImage(missing, nullptr));
    EXPECT_FALSE(screen.UnlockImage(missing));
    EXPECT_FALSE(screen.CreateHalfSizeImage(missing));
}

TEST_F(ImageStoreTest, LockImageCountsAndUnlockStopsAtZero) {
    const int32_t handle = Create(Raw24(4, 2));
    ZQSurfaceDesc desc;
    EXPECT_FALSE(screen.LockImage(handle, nullptr));
    ASSERT_TRUE(screen.LockImage(handle, &desc));
    EXPECT_EQ(desc.bytesPerPixel, 2);
    EXPECT_EQ(desc.width, 4);
    EXPECT_EQ(desc.pitch, 8);
    ZQImageSurface* image = nullptr;
    screen.GetImage(handle, &image);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(desc.pixels), image->Pixels());
    EXPECT_EQ(image->lockCount, 1);
    EXPECT_TRUE(screen.UnlockImage(handle));
    // One unlock more than there were locks still reports success and leaves the count at 0.
    EXPECT_TRUE(screen.UnlockImage(handle));
    EXPECT_EQ(image->lockCount, 0);
}

TEST_F(ImageStoreTest, HalfSizeKeepsEverySecondPixelUnderTheSameHandle) {
    ZQRawImage raw = Raw24(5, 3);
    raw.SetName("wide");
    const int32_t handle = Create(raw);
    const ZQPoint hotspot{3, 3};
    screen.SetImageHotspot(handle, &hotspot);

    ZQSurfaceDesc desc;
    screen.LockImage(handle, &desc);
    // A locked image cannot be halved, since the caller still holds a pointer to its pixels.
    EXPECT_FALSE(screen.CreateHalfSizeImage(handle));
    screen.UnlockImage(handle);
    ASSERT_TRUE(screen.CreateHalfSizeImage(handle));

    ZQImageSurface* half = nullptr;
    ASSERT_TRUE(screen.GetImage(handle, &half));
    // 5 by 3 halves to 2 by 1, rounding down: columns 0 and 2 of row 0 remain, and the odd last
    // column and row are lost. Name and hotspot are not carried over.
    EXPECT_EQ(half->Width(), 2u);
    EXPECT_EQ(half->Height(), 1u);
    EXPECT_EQ(half->Row(0)[0], Converted(0, 0));
    EXPECT_EQ(half->Row(0)[1], Converted(2, 0));
    EXPECT_EQ(half->name, "");
    EXPECT_EQ(half->hotspotX, 0);
    EXPECT_EQ(screen.GetImageStore()->GetNextHandle(), handle + 1);
}

TEST_F(ImageStoreTest, BackScreensShareTheParentsHandlesButNeverFreeThem) {
    ZQBackScreen2D back(&screen, nullptr);
    const ZQRawImage raw = Raw24(2, 2);
    EXPECT_EQ(Create(raw), 0);
    int32_t handle = -1;
    ASSERT_TRUE(back.CreateImageOnParent(&raw, &handle));
    // The parent gave out 0 just before, so one shared counter makes this 1.
    EXPECT_EQ(handle, 1);
    EXPECT_TRUE(screen.IsImageValid(1));
    EXPECT_TRUE(back.IsImageValid(0));
    EXPECT_FALSE(back.FreeImage(0));
    EXPECT_FALSE(back.FreeAllImages());
    back.Destroy();
    EXPECT_TRUE(screen.IsImageValid(0));

    ZQBackScreen2D orphan(nullptr, nullptr);
    EXPECT_FALSE(orphan.CreateImageOnParent(&raw, &handle));
    EXPECT_FALSE(orphan.IsImageValid(0));
    EXPECT_FALSE(orphan.CreateImage(&raw, &handle, 0));
}

TEST_F(ImageStoreTest, AddImageTakesOwnershipEvenWhenRefused) {
    int32_t handle = -1;
    EXPECT_TRUE(screen.AddImage(new ZQImageSurface, &handle));
    EXPECT_EQ(handle, 0);
    EXPECT_FALSE(screen.AddImage(nullptr, &handle));
    // Refused for want of an output: still deleted (the leak checker tells).
    EXPECT_FALSE(screen.AddImage(new ZQImageSurface, nullptr));
    ZQBackScreen2D orphan(nullptr, nullptr);
    EXPECT_FALSE(orphan.AddImage(new ZQImageSurface, &handle));
}

TEST(ZQImageStore, LoaderThreadsAddWhileTheMainThreadLooksUp) {
    ZQImageStore store;
    constexpr int kPerThread = 500;
    std::atomic<bool> stop{false};
    std::vector<std::vector<int32_t>> handles(2);
    std::vector<std::thread> loaders;
    for (auto& mine : handles)
        loaders.emplace_back([&store, &mine] {
            for (int i = 0; i < kPerThread; ++i) mine.push_back(store.Add(std::make_unique<ZQImageSurface>()));
        });
    std::thread reader([&] {
        while (!stop) {
            // The counter and the stored image must become visible together. Were the counter
            // raised before the image is in the store, Find could return null here for the newest
            // handle.
            const int32_t newest = store.GetNextHandle() - 1;
            if (newest >= 0) {
                EXPECT_NE(store.Find(newest), nullptr);
            }
        }
    });
    // The loaders finish before stop is set, so the reader keeps looking up for as long as
    // anything is added.
    for (auto& t : loaders) t.join();
    stop = true;
    reader.join();

    std::set<int32_t> all;
    for (const auto& mine : handles) all.insert(mine.begin(), mine.end());
    // The set drops duplicates, so 1000 members running from 0 to 999 mean that no handle was
    // given twice or skipped.
    EXPECT_EQ(all.size(), size_t(2 * kPerThread));
    EXPECT_EQ(*all.begin(), 0);
    EXPECT_EQ(*all.rbegin(), 2 * kPerThread - 1);
    EXPECT_EQ(store.GetCount(), size_t(2 * kPerThread));
}

TEST(ZQImageStore, RefusesNullSurfacesAndReplacesOnlyStoredHandles) {
    ZQImageStore store;
    EXPECT_EQ(store.Add(nullptr), ZQImageStore::kNoHandle);
    EXPECT_EQ(store.GetNextHandle(), 0);
    const int32_t handle = store.Add(std::make_unique<ZQImageSurface>());
    auto replacement = std::make_unique<ZQImageSurface>();
    ZQImageSurface* raw = replacement.get();
    EXPECT_TRUE(store.Replace(handle, std::move(replacement)));
    EXPECT_EQ(store.Find(handle), raw);
    // Replace does not insert: an unknown handle is refused and remains unknown.
    EXPECT_FALSE(store.Replace(handle + 1, std::make_unique<ZQImageSurface>()));
    EXPECT_EQ(store.Find(handle + 1), nullptr);
}

}  // namespace
