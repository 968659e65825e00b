#include "board/effects/EffectsLayer.h"

#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQRiffPalette.h"

EffectsLayer::EffectsLayer(KLVGameInstance* owner, int32_t width, int32_t height)
    : EffectCellMap(owner, width, height, kCoolingLoss)
{
    ZQFile* file = CurrentFileSystem ? CurrentFileSystem->OpenFile(kPaletteFile, ZQFileOpen::Read | ZQFileOpen::Binary)
                                     : nullptr;
    if (!file)
        return;
    if (!ReadRiffPalette(file, palette, 256))
        std::fill(std::begin(palette), std::end(palette), ZQColour{});
    CurrentFileSystem->CloseFile(file);
}

int32_t EffectsLayer::Draw(ZQScreen2D* screen)
{
    ZQSurfaceDesc surface;
    if (!screen || !screen->Lock(&surface))
        return 1;
    const ZQPixelFormat& format = screen->GetPixelFormat();
    format.PaletteToPixels16(palette16, palette, 256);
    const int32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
    ForEachLitPixel(surface.width, surface.height, [&](int32_t x, int32_t y, uint8_t value) {
        const int32_t a = 2 * (value & kIntensityMask);
        const int32_t p = palette16[value];
        uint16_t& d = reinterpret_cast<uint16_t*>(surface.pixels + size_t(y) * size_t(surface.pitch))[x];
        int32_t out = 0;
        for (int32_t m : masks) {
            const int32_t dm = d & m;
            out |= (((((p & m) - dm) * a) >> 8) + dm) & m;
        }
        d = uint16_t(out);
    });
    screen->Unlock();
    return 1;
}
