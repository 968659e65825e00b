// Reads untrusted bytes as an image list held in a buffer of exactly their
// size and converts every image it gives, so an image whose size its pixels
// do not back shows at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQImageList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZQBuffer file;
    file.Allocate(int32_t(size), 0);
    if (size) std::memcpy(file.GetData(), data, size);
    std::vector<ZQRawImage> images;
    const ZQImstResult result = ReadImstFile(&file, &images, ZQImageFlag_Flip | ZQImageFlag_Mirror | ZQImageFlag_HalfBright);
    if (result != ZQImst_Ok) {
        if (!images.empty()) std::abort();
        return 0;
    }
    for (const ZQRawImage& image : images) {
        if (image.PixelBytes() != size_t(image.Height()) * image.RowBytes()) std::abort();
        ZQImageSurface surface;
        surface.CreateFromRawImage(image, ZQPixelFormat::Rgb555(), ZQImageFlag_Dither);
    }
    return 0;
}
