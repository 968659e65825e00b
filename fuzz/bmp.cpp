// Decodes untrusted bytes as a BMP file held in a buffer of exactly their
// size, then converts whatever decoded to the screen's format both ways, so
// a size the decoder let through that the pixels do not back shows at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/files/ZQBuffer.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZQBuffer file;
    file.Allocate(int32_t(size), 0);
    if (size) std::memcpy(file.GetData(), data, size);
    ZQRawImage image;
    if (!image.ReadBmp(&file, ZQImageFlag_Flip | ZQImageFlag_Mirror | ZQImageFlag_HalfBright)) return 0;
    if (image.PixelBytes() != size_t(image.Height()) * image.RowBytes()) std::abort();
    for (int flags : {0, int(ZQImageFlag_Dither)}) {
        ZQImageSurface surface;
        if (surface.CreateFromRawImage(image, ZQPixelFormat::Rgb555(), flags) &&
            (surface.Width() != uint32_t(image.Width()) || surface.Height() != uint32_t(image.Height())))
            std::abort();
    }
    return 0;
}
