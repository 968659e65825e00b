/*
 * Gives the content tests read access to the packed archive and a canvas to lay its pictures out
 * on. ContentPack opens a member, reads it whole and closes it within one call, so what it returns
 * does not depend on an open file. The key helpers look values up in a definition it returned.
 * ContactSheet converts images to 16-bit pixels, composes them over a checkerboard and saves the
 * result through SaveTestFrame.
 */
#pragma once
// Reading the built content pack back the way the game does: through the
// archive reader, the definition reader and the image readers; and contact
// sheets of what was read, for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQImageList.h"
#include "support/TestFrames.h"

class ContentPack {
public:
    ContentPack()
    {
        // The archive is named without a folder, so the data folder is mounted before the archive
        // is constructed. A failed load is not reported here; tests ask Loaded first.
        files.Mount(std::make_unique<ZQPosixFileManager>(), KV_DATA_DIR);
        archive = std::make_unique<ZQArchiveManager>(&files, "kolvane.zqa");
    }

    bool Loaded() const { return archive->IsLoaded(); }

    bool Exists(const std::string& path)
    {
        // Opening the member is the test for it, so a handle that was obtained has to be closed
        // again.
        ZQFile* file = archive->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (file)
            archive->CloseFile(file);
        return file != nullptr;
    }

    std::vector<std::string> Find(const std::string& pattern)
    {
        std::vector<std::string> names;
        archive->FindFiles(pattern, "", true, names);
        return names;
    }

    // The definition, or one without text when the member is missing.
    std::unique_ptr<ZQDefinitionText> Definition(const std::string& path)
    {
        // Made before the member is opened, so callers get an object even for a missing member and
        // can pass it straight to the key helpers.
        auto text = std::make_unique<ZQDefinitionText>();
        if (ZQFile* file = archive->OpenFile(path, ZQFileOpen::Read)) {
            text->LoadFromFile(file);
            archive->CloseFile(file);
        }
        return text;
    }

    // The member's bytes in a buffer at offset 0 (empty when missing).
    std::unique_ptr<ZQBuffer> Bytes(const std::string& path)
    {
        auto buffer = std::make_unique<ZQBuffer>();
        if (ZQFile* file = archive->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary)) {
            const int32_t size = file->GetSize();
            // The buffer needs its full size before GetData can serve as the target of the read.
            buffer->Allocate(size, 0);
            file->ReadBytes(size, buffer->GetData());
            archive->CloseFile(file);
        }
        return buffer;
    }

    ZQRawImage Bmp(const std::string& path)
    {
        ZQRawImage image;
        ZQFile* file = archive->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The test is
        // marked failed and goes on with an empty image.
        EXPECT_NE(file, nullptr) << path;
        if (file) {
            EXPECT_TRUE(image.ReadBmp(file, 0)) << path;
            archive->CloseFile(file);
        }
        return image;
    }

    std::vector<ZQRawImage> List(const std::string& path)
    {
        std::vector<ZQRawImage> frames;
        ZQFile* file = archive->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        EXPECT_NE(file, nullptr) << path;
        if (file) {
            // A bad status fails the test, but the frames vector is still returned as the reader
            // left it.
            EXPECT_EQ(ReadImstFile(file, &frames, 0), ZQImst_Ok) << path;
            archive->CloseFile(file);
        }
        return frames;
    }

private:
    // Declared before the archive, which was given its address, so that it is destroyed after it.
    ZQFileSystem files;
    std::unique_ptr<ZQArchiveManager> archive;
};

inline std::string StringKey(ZQDefinitionText& text, const std::string& key)
{
    std::string value;
    // The read goes with the key that FindKey has just found; without one the result stays empty.
    if (text.FindKey(key))
        text.ReadString(&value);
    return value;
}

inline int IntKey(ZQDefinitionText& text, const std::string& key, int fallback = -999)
{
    // Starts as the fallback, so a missing key comes back as -999 unless the caller chose another
    // value, and shows up in a comparison.
    int32_t value = fallback;
    if (text.FindKey(key))
        text.ReadInts(&value, 1);
    return value;
}

inline float FloatKey(ZQDefinitionText& text, const std::string& key, float fallback = -999.0f)
{
    float value = fallback;
    if (text.FindKey(key))
        text.ReadFloats(&value, 1);
    return value;
}

// A 16-bit sheet that images are laid on as the screen would draw them:
// keyed, or blended through an alpha map.
class ContactSheet {
public:
    ContactSheet(uint32_t width, uint32_t height, uint16_t background = 0x1084)
    {
        surface.Allocate(width, height);
        // Draws squares of 8 by 8 pixels. 0x0421 is one step in each 5-bit channel, so the default
        // 0x1084 (4, 4, 4) alternates with 0x14A5 (5, 5, 5). A background with a channel at 31
        // would carry into its neighbour.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                surface.Row(y)[x] = ((x / 8 + y / 8) % 2) ? background : uint16_t(background + 0x0421);
    }

    void Fill(int x0, int y0, int w, int h, uint16_t pixel)
    {
        // Clips to the sheet: x0 = -3 with w = 10 fills columns 0 to 6.
        for (int y = std::max(0, y0); y < std::min<int>(y0 + h, surface.Height()); ++y)
            for (int x = std::max(0, x0); x < std::min<int>(x0 + w, surface.Width()); ++x)
                surface.Row(y)[x] = pixel;
    }

    void Place(const ZQRawImage& image, const ZQRawImage* alpha, int x0, int y0)
    {
        ZQImageSurface converted;
        // On failure this leaves Place only; the calling test runs on.
        ASSERT_TRUE(converted.CreateFromRawImage(image, ZQPixelFormat::Rgb555(), 0));
        for (uint32_t y = 0; y < converted.Height(); ++y)
            for (uint32_t x = 0; x < converted.Width(); ++x) {
                const int dx = x0 + int(x), dy = y0 + int(y);
                const uint16_t s = converted.Row(y)[x];
                // Pixel 0 is the transparent key and leaves the sheet as it was, whatever the
                // alpha map says; pixels off the sheet are skipped.
                if (s == 0 || dx < 0 || dy < 0 || dx >= int(surface.Width()) || dy >= int(surface.Height()))
                    continue;
                uint16_t& d = surface.Row(uint32_t(dy))[dx];
                // The map is read as one byte per pixel and must cover the whole image. Without a
                // map, 256 makes the blend below give exactly the source pixel.
                const int a = alpha ? alpha->Row(int(y))[x] : 256;
                uint16_t out = 0;
                for (uint16_t mask : {uint16_t(0x7C00), uint16_t(0x03E0), uint16_t(0x001F)}) {
                    // Channels are blended where they lie in the pixel, and the mask drops the
                    // fraction that spills into the bits below. For blue, 31 over 4 at alpha 128
                    // gives 4 + ((27 * 128) >> 8) = 17.
                    const int sm = s & mask, dm = d & mask;
                    out |= uint16_t((dm + (((sm - dm) * a) >> 8)) & mask);
                }
                d = out;
            }
    }

    std::string Save(const std::string& name) { return SaveTestFrame("art", name, surface); }

private:
    ZQImageSurface surface;
};
