/*
 * Keeps a screen's pixels in a plain vector, so that drawing can run and be inspected without a
 * display. Create sizes the surface and Clear marks it wholly dirty; drawing goes between Lock and
 * Unlock, and Present then records the dirty rectangles. The lock count ties these together: while
 * it is above zero, Create and Present fail.
 */
#include "support/MemoryScreen.h"

#include <algorithm>

// The base is built before store exists, so images is set in the body.
MemoryScreen::MemoryScreen() : ZQScreen2D(nullptr), store(std::make_unique<ZQImageStore>()) { images = store.get(); }

MemoryScreen::~MemoryScreen() { Destroy(); }

bool MemoryScreen::Create(ZQScreenMode* mode, const std::string& newTitle) {
    if (lockCount != 0 || !mode || mode->width < 1 || mode->height < 1) return false;
    if (created) Destroy();
    title = newTitle;
    width = mode->width;
    height = mode->height;
    pixelFormat = ZQPixelFormat::Rgb555();
    mode->format = pixelFormat;
    fullScreen = mode->fullScreen;
    pixels.assign(size_t(width) * size_t(height), 0);
    created = 1;
    Clear();
    return true;
}

bool MemoryScreen::Destroy() {
    ZQScreen2D::Destroy();
    pixels.clear();
    created = 0;
    return true;
}

bool MemoryScreen::Present() {
    if (lockCount != 0) return false;
    presented.emplace_back(GetDirtyRects()->begin(), GetDirtyRects()->end());
    ResetDirtyRects();
    return true;
}

bool MemoryScreen::Clear() {
    std::fill(pixels.begin(), pixels.end(), uint16_t{0});
    ResetDirtyRects();
    // The order is left, right, top, bottom: 640 by 480 gives {0, 640, 0, 480}.
    const ZQRect all{0, width, 0, height};
    return AddDirtyRect(&all, false);
}

bool MemoryScreen::Lock(ZQSurfaceDesc* out) {
    if (failLocks || !out || !created) return false;
    *out = ZQSurfaceDesc{2, width, height, 2 * width, reinterpret_cast<uint8_t*>(pixels.data())};
    ++lockCount;
    return true;
}

bool MemoryScreen::Unlock() {
    if (lockCount > 0) --lockCount;
    return true;
}

bool MemoryScreen::Open(int32_t w, int32_t h) {
    ZQScreenMode mode;
    mode.width = w;
    mode.height = h;
    mode.format.bitsPerPixel = 16;
    mode.fullScreen = 0;
    return Create(&mode, "test");
}

void MemoryScreen::Fill(uint16_t value) { std::fill(pixels.begin(), pixels.end(), value); }
