#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ZQRawImage.h"

// Alpha maps are 8-bit images read through the calling thread's file system:
// one BMP for a still picture, an image list for the frames of an animation.

// Null when the name is empty, the file is missing or it does not decode.
std::unique_ptr<ZQRawImage> ReadAlphaMapFile(const std::string& name);
// The images of an image list; empty when the name is empty, the file is
// missing or the list is damaged.
std::vector<ZQRawImage> ReadAlphaMapList(const std::string& name);
// An image list for a name ending in ".img", else the one BMP.
std::vector<ZQRawImage> ReadAlphaMaps(const std::string& name);
// An alpha map the renderer can use with an image of that size.
bool AlphaMapFits(const ZQRawImage& map, int32_t width, int32_t height);
