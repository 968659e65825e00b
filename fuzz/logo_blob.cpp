// A logo blob comes from another player: only a whole 64 x 64 image of depth
// 15 or 16 is taken, and whatever is taken encodes back to the same blob.
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "app/KLVLogos.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQSurfaceDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZQRawImage image;
    if (!KLVLogoList::DecodeBlob(data, size, &image))
        return 0;
    CHECK(size >= size_t(KLVLogoList::kBlobBytes));
    CHECK(image.Width() == 64 && image.Height() == 64);
    CHECK(image.BitsPerPixel() == 15 || image.BitsPerPixel() == 16);
    ZQSurfaceDesc desc;
    desc.bytesPerPixel = 2;
    desc.width = 64;
    desc.height = 64;
    desc.pitch = int32_t(image.RowBytes());
    desc.pixels = image.Pixels();
    const std::vector<uint8_t> blob = KLVLogoList::EncodeBlob(desc, image.BitsPerPixel());
    CHECK(blob.size() == size_t(KLVLogoList::kContentBytes));
    CHECK(std::equal(blob.begin(), blob.begin() + KLVLogoList::kBlobBytes, data));
    return 0;
}
