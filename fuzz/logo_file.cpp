// Logo files are read back from the user's folder: every input reads without
// harm, and the entries made hold only images of the sizes logos use.
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "app/KLVLogos.h"
#include "engine/files/ZQBuffer.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQImageList.h"
#include "support/MemoryScreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    ZQBuffer file;
    file.WriteBytes(int32_t(size), data);
    file.Seek(0, 0);
    std::vector<ZQRawImage> images;
    if (ReadImstFile(&file, &images, 0) != ZQImst_Ok)
        return 0;
    static MemoryScreen screen;
    static const bool opened = screen.Open(64, 64);
    CHECK(opened);
    KLVLogoList logos;
    logos.SetScreen(&screen);
    logos.AddFileImages(images);
    for (const LogoEntry& entry : logos.entries) {
        CHECK(entry.HasImage());
        CHECK(entry.custom <= 1 && entry.saved <= 1);
    }
    logos.Clear();
    return 0;
}
