/*
 * Pairs a cached image with its alpha map, opening the image first because the map is checked
 * against its size.
 */
#include "engine/resources/ZQStillPicture.h"

#include "engine/core/ZQLog.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQAlphaMaps.h"
#include "engine/resources/ZQAssetCache.h"

// The image is assigned only when the cache is asked, so pass it in null or closed: an entry still
// held would be overwritten without being released.
void OpenStillPicture(const std::string& imageName, int flags, const std::string& alphaName, ZQImageEntry*& image,
                      std::unique_ptr<ZQRawImage>& alphaMap)
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    if (cache && !imageName.empty())
        image = cache->OpenImage(imageName, flags);
    alphaMap = ReadAlphaMapFile(alphaName);
    if (alphaMap && (!image || !AlphaMapFits(*alphaMap, image->width, image->height))) {
        LogMessage("Alpha image %s does not fit image %s; drawn without it.", alphaName.c_str(), imageName.c_str());
        alphaMap.reset();
    }
}

// Both references end up null, so closing twice releases the image once.
void CloseStillPicture(ZQImageEntry*& image, std::unique_ptr<ZQRawImage>& alphaMap)
{
    if (image)
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImage(image);
    image = nullptr;
    alphaMap.reset();
}
