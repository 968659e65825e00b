#pragma once
// A still picture as the sprites draw it: an image held through the asset
// cache and, beside it, an 8-bit alpha map of the same size.
#include <memory>
#include <string>

class ZQRawImage;
struct ZQImageEntry;

// Opens the named image with the cache flags and reads the alpha map; a map
// that does not fit the image (or comes without one) is dropped and logged.
// Nothing opens without a cache or a name.
void OpenStillPicture(const std::string& imageName, int flags, const std::string& alphaName, ZQImageEntry*& image,
                      std::unique_ptr<ZQRawImage>& alphaMap);
// Gives the image back to the cache and drops the map.
void CloseStillPicture(ZQImageEntry*& image, std::unique_ptr<ZQRawImage>& alphaMap);
