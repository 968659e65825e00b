/*
 * Publishes the globals that GUI code looks up, and writes small asset files for it to load. The
 * constructor points the screen, cache, sound, entity and file system globals at this object's
 * members, and the destructor withdraws them, so one world should live at a time. The Write
 * methods put files into the folder that the file system mounts. The sound manager follows a voice
 * back to its sound's file bytes, so a test asks for plays with the bytes that WriteSound
 * returned.
 */
#include "support/GuiTestWorld.h"

#include <algorithm>
#include <cmath>

#include "BmpWriter.h"
#include "ImageListWriter.h"
#include "WaveWriter.h"
#include "app/KLVGame.h"
#include "app/KLVGame.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFile.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQRawImage.h"

bool CountingSoundManager::LoadSound(ZQFile* file, int32_t* soundId)
{
    if (!file || !soundId)
        return false;
    // The rewind matters when the caller has already read from the file, and the resize keeps what
    // was really read: 60 bytes out of 100 leave 60. A negative size or count becomes 0 before the
    // cast could make it huge.
    std::string bytes(size_t(std::max(file->GetSize(), 0)), '\0');
    file->Seek(0, 0);
    bytes.resize(size_t(std::max(file->ReadBytes(int32_t(bytes.size()), bytes.data()), 0)));
    *soundId = nextId++;
    soundBytes[*soundId] = bytes;
    return true;
}

void CountingSoundManager::CreateVoice(int32_t soundId, int32_t* voiceId, bool)
{
    if (!voiceId || !soundBytes.count(soundId))
        return;
    *voiceId = nextId++;
    // Sounds and voices draw from one counter, so their ids never coincide: a first sound is 1 and
    // its voice 2.
    voiceSound[*voiceId] = soundId;
}

void CountingSoundManager::PlayVoice(int32_t voiceId)
{
    // Plays count under the file's bytes, so two loads of one file add to the same total.
    const auto found = voiceSound.find(voiceId);
    if (found != voiceSound.end())
        ++plays[soundBytes[found->second]];
}

int CountingSoundManager::PlaysOf(const std::string& fileBytes) const
{
    const auto found = plays.find(fileBytes);
    return found == plays.end() ? 0 : found->second;
}

GuiTestWorld::GuiTestWorld()
{
    screen.Open(640, 480);
    ZQScreen2D::SetSingleton(&screen);
    cache.SetScreen(&screen);
    cache.SetSoundManager(&sounds);
    publishedCache.emplace(&cache);
    publishedSounds.emplace(&sounds);
    files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path() + "/");
    previousFiles = CurrentFileSystem;
    CurrentFileSystem = &files;
    ZQEntityManager::Publish(&entities);
    RegisterEntityClasses(entities);
    MousePosition = {-100, -100};
    LeftButtonHeld = 0;
    DebugOverlayEnabled = 0;
}

GuiTestWorld::~GuiTestWorld()
{
    // Entities go first, while the cache, sounds and files their teardown may look up are still
    // published.
    entities.Clear();
    ZQEntityManager::Publish(nullptr);
    CurrentFileSystem = previousFiles;
    publishedSounds.reset();
    publishedCache.reset();
    ZQScreen2D::SetSingleton(nullptr);
    MousePosition = {};
    LeftButtonHeld = 0;
    DebugOverlayEnabled = 0;
}

bool GuiTestWorld::Define(const std::string& text)
{
    ZQDefinitionText definition;
    return definition.LoadFromMemory(text.data(), text.size()) && entities.DefineType(definition, false);
}

void GuiTestWorld::WriteImage(const std::string& name, int32_t w, int32_t h, ZQColour fill)
{
    ZQRawImage image;
    image.Create(w, h, 24);
    for (int32_t row = 0; row < h; ++row) {
        for (int32_t col = 0; col < w; ++col) {
            uint8_t* pixel = image.Row(row) + size_t(col) * 3;
            pixel[0] = fill.blue;
            pixel[1] = fill.green;
            pixel[2] = fill.red;
        }
    }
    folder.Write(name, EncodeBmp(image));
}

void GuiTestWorld::WriteAlphaMap(const std::string& name, int32_t w, int32_t h, uint8_t value)
{
    ZQRawImage image;
    image.Create(w, h, 8);
    // The grey ramp makes palette index and brightness equal: value 128 is entry 128, grey 128.
    ZQColour* palette = image.CreatePalette(ZQColour{});
    for (int i = 0; i < 256; ++i)
        palette[i] = ZQColour::FromRGBA(uint8_t(i), uint8_t(i), uint8_t(i));
    for (int32_t row = 0; row < h; ++row) {
        for (int32_t col = 0; col < w; ++col)
            image.Row(row)[col] = value;
    }
    folder.Write(name, EncodeBmp(image));
}

void GuiTestWorld::WriteImageList(const std::string& name, int32_t w, int32_t h, const std::vector<ZQColour>& colours)
{
    std::vector<ZQRawImage> images(colours.size());
    ImageListOptions options;
    for (size_t i = 0; i < colours.size(); ++i) {
        images[i].Create(w, h, 8);
        // No pixel is written; the palette and the fill colour at the same index carry the frame's
        // colour.
        images[i].CreatePalette(colours[i]);
        images[i].SetName("frame" + std::to_string(i));
        options.fillColours.push_back(colours[i]);
    }
    options.paletteEntries = 1;
    folder.Write(name, EncodeImageList(images, options));
}

void GuiTestWorld::WriteFontImage(const std::string& name, int32_t cellW, int32_t cellH, int32_t columns, int32_t rows)
{
    ZQRawImage image;
    image.Create(cellW * columns, cellH * rows, 24);
    for (int32_t cell = 0; cell < columns * rows; ++cell) {
        // Greys rise by 8 until cell 30 has 248; from cell 31 on they stay at 255 and no longer
        // tell cells apart.
        const uint8_t grey = uint8_t(std::min(255, (cell + 1) * 8));
        // With 8 columns of 10 x 12 cells, cell 10 falls in column 2 of row 1, at left 20 and top
        // 12.
        const int32_t left = (cell % columns) * cellW;
        const int32_t top = (cell / columns) * cellH;
        for (int32_t row = top; row < top + cellH / 2; ++row) {
            for (int32_t col = left; col < left + cellW / 2; ++col) {
                uint8_t* pixel = image.Row(row) + size_t(col) * 3;
                pixel[0] = pixel[1] = pixel[2] = grey;
            }
        }
    }
    folder.Write(name, EncodeBmp(image));
}

std::string GuiTestWorld::WriteSound(const std::string& name, float tone)
{
    std::vector<float> samples(64);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin(float(i) * tone);
    const std::vector<uint8_t> bytes = EncodeWave(WaveFormat{}, samples);
    folder.Write(name, bytes);
    return std::string(bytes.begin(), bytes.end());
}

void GuiTestWorld::BeginFrame()
{
    screen.ResetDirtyRects();
    // Both x bounds come first in the rectangle, then both y bounds.
    const ZQRect all{0, 640, 0, 480};
    screen.AddDirtyRect(&all, true);
}

uint16_t GuiTestWorld::Pack(ZQColour colour)
{
    return uint16_t(ZQPixelFormat::Rgb555().PackColour(colour.red, colour.green, colour.blue));
}
