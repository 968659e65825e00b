/*
 * Reads alpha maps from one BMP or from an image list and tests whether a map matches an image.
 * ReadAlphaMaps picks the reader by file extension and wraps a lone BMP in a vector, so its
 * callers see one shape of result. A file that was opened is closed through the same thread's file
 * system before the reader returns its result.
 */
#include "engine/resources/ZQAlphaMaps.h"

#include "engine/core/ZQText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/resources/ZQImageList.h"

namespace {

ZQFile* OpenAlphaFile(const std::string& name)
{
    ZQFileSystem* files = CurrentFileSystem;
    if (name.empty() || !files)
        return nullptr;
    return files->OpenFile(name, ZQFileOpen::Read | ZQFileOpen::Binary);
}

} // namespace

std::unique_ptr<ZQRawImage> ReadAlphaMapFile(const std::string& name)
{
    ZQFile* file = OpenAlphaFile(name);
    if (!file)
        return nullptr;
    auto map = std::make_unique<ZQRawImage>();
    const bool read = map->ReadBmp(file, 0);
    CurrentFileSystem->CloseFile(file);
    return read ? std::move(map) : nullptr;
}

std::vector<ZQRawImage> ReadAlphaMapList(const std::string& name)
{
    std::vector<ZQRawImage> maps;
    ZQFile* file = OpenAlphaFile(name);
    if (!file)
        return maps;
    // Keeps a damaged list from giving back images decoded before the damage.
    if (ReadImstFile(file, &maps, 0) != ZQImst_Ok)
        maps.clear();
    CurrentFileSystem->CloseFile(file);
    return maps;
}

std::vector<ZQRawImage> ReadAlphaMaps(const std::string& name)
{
    if (GetFileExtension(name) == "img")
        return ReadAlphaMapList(name);
    std::vector<ZQRawImage> maps;
    if (std::unique_ptr<ZQRawImage> single = ReadAlphaMapFile(name))
        maps.push_back(std::move(*single));
    return maps;
}

bool AlphaMapFits(const ZQRawImage& map, int32_t width, int32_t height)
{
    // Sizes must match exactly; nothing here scales a map.
    return map.BitsPerPixel() == 8 && map.Width() == width && map.Height() == height;
}
