/*
 * Keeps fire marks in an 8-bit intensity map and blends them onto a 16-bit screen through a colour
 * palette. Fills and image stamps write into the map, the inherited Update cools it, and Draw
 * paints what is still lit. Both kinds of write mark the cells they touch, because Draw visits
 * active cells only.
 */
#include "board/effects/EffectsLayer.h"

#include <algorithm>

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
    // A failed read resets the whole table, so no half-read palette is drawn.
    if (!ReadRiffPalette(file, palette, 256))
        std::fill(std::begin(palette), std::end(palette), ZQColour{});
    CurrentFileSystem->CloseFile(file);
}

void EffectsLayer::FillRect(const ZQRect& rect)
{
    // Right and bottom are exclusive: on a map 640 wide, columns 1 to 638 can be filled.
    const int32_t left = std::max(rect.left, 1), right = std::min(rect.right, Width() - 1);
    const int32_t top = std::max(rect.top, 1), bottom = std::min(rect.bottom, Height() - 1);
    if (left >= right || top >= bottom)
        return;
    MarkCells(left, top, right, bottom);
    for (int32_t y = top; y < bottom; ++y)
        std::fill(buffer.Row(y) + left, buffer.Row(y) + right, uint8_t(0xFF));
}

void EffectsLayer::StampImage16(const ZQRawImage* image, const ZQPixelFormat& format, int32_t x, int32_t y,
                                uint32_t mode, int32_t intensity)
{
    if (!image || image->BitsPerPixel() != 16)
        return;
    Merge(x, y, image->Width(), image->Height(), mode, intensity, [&](int32_t column, int32_t row) {
        uint8_t r, g, b;
        format.UnpackPixel(reinterpret_cast<const uint16_t*>(image->Row(row))[column], r, g, b);
        // White gives 765 / 2 = 382, capped at 255; at intensity 255 Merge then stores 255 x 255 /
        // 512 = 127, the full intensity range.
        return std::min((r + g + b) / 2, 255);
    });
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
            // Each channel is blended in place with a signed difference, so darker palette colours
            // work too. Blue 31 over 0 at a = 254 gives 31 x 254 / 256 = 30.
            const int32_t dm = d & m;
            out |= (((((p & m) - dm) * a) >> 8) + dm) & m;
        }
        d = uint16_t(out);
    });
    screen->Unlock();
    return 1;
}
