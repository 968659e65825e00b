/*
 * Keeps a frame in plain memory: Create allocates the surface, takes over the parent's pixel
 * format and clears the pixels, which callers then reach through Lock. The lock count ties the
 * calls together, since Create will not replace the surface while a lock is held. Calls that
 * concern a real window, such as Present, Minimize and the cursor ones, do nothing here.
 */
#include "engine/render/ZQBackScreen2D.h"

#include <cstring>

#include "engine/core/ZQGame.h"
#include "engine/render/ZQImageSurface.h"

ZQBackScreen2D::ZQBackScreen2D(ZQScreen2D* parent, ZQGame* game) : ZQScreen2D(game), parent(parent) {
    images = parent ? parent->GetImageStore() : nullptr;
}

ZQBackScreen2D::~ZQBackScreen2D() {
    // The store is borrowed from the parent, so the pointer is dropped before any teardown runs.
    images = nullptr;
    Destroy();
}

std::unique_ptr<ZQBackScreen2D> ZQBackScreen2D::Make(ZQScreen2D* parent, int32_t width, int32_t height)
{
    if (!parent)
        return nullptr;
    auto surface = std::make_unique<ZQBackScreen2D>(parent, ZQGame::GetSingleton());
    ZQScreenMode mode;
    mode.width = width;
    mode.height = height;
    if (!surface->Create(&mode, ""))
        return nullptr;
    return surface;
}

bool ZQBackScreen2D::Create(ZQScreenMode* mode, const std::string&) {
    // A lock holder has a raw pointer into the surface, which replacing it would leave dangling.
    if (lockCount != 0 || !mode) return false;
    if (mode->width < 1 || mode->height < 1 || mode->width > kMaxSide || mode->height > kMaxSide) return false;
    if (created) Destroy();
    auto fresh = std::make_unique<ZQImageSurface>();
    fresh->Allocate(uint32_t(mode->width), uint32_t(mode->height));
    surface = std::move(fresh);
    fullScreen = 0;
    width = mode->width;
    height = mode->height;
    pixelFormat = parent ? parent->GetPixelFormat() : ZQPixelFormat::Rgb555();
    mode->format = pixelFormat;
    mode->fullScreen = 0;
    // Must be set before Clear, which goes through Lock, and Lock fails until then.
    created = 1;
    Clear();
    return true;
}

bool ZQBackScreen2D::Destroy() {
    surface.reset();
    FreeAllImages();
    created = 0;
    return true;
}

bool ZQBackScreen2D::Present() { return false; }

bool ZQBackScreen2D::Clear() {
    ZQSurfaceDesc desc;
    if (!Lock(&desc)) return false;
    std::memset(desc.pixels, 0, size_t(desc.pitch) * size_t(desc.height));
    ResetDirtyRects();
    const ZQRect all{0, width, 0, height};
    AddDirtyRect(&all, true);
    Unlock();
    return true;
}

bool ZQBackScreen2D::Minimize(bool) { return false; }

void ZQBackScreen2D::SetHighPriority(bool) {}

bool ZQBackScreen2D::ShowCursor(bool) { return false; }

void ZQBackScreen2D::SetCursorPos(const ZQPoint*) {}

void ZQBackScreen2D::GetCursorPos(ZQPoint*) {}

bool ZQBackScreen2D::Lock(ZQSurfaceDesc* out) {
    if (!out || !created || !surface || !surface->Pixels()) return false;
    out->bytesPerPixel = pixelFormat.bitsPerPixel / 8;
    out->width = int32_t(surface->Width());
    out->height = int32_t(surface->Height());
    // Rows are packed at two bytes per pixel: a width of 100 gives a pitch of 200.
    out->pitch = 2 * out->width;
    out->pixels = reinterpret_cast<uint8_t*>(surface->Pixels());
    ++lockCount;
    return true;
}

bool ZQBackScreen2D::Unlock() {
    // Stops at zero: a surplus Unlock must not leave a nonzero count, which would make Create
    // refuse.
    if (lockCount > 0) --lockCount;
    return true;
}

bool ZQBackScreen2D::FreeImage(int32_t) { return false; }

bool ZQBackScreen2D::FreeAllImages() { return false; }

bool ZQBackScreen2D::CreateImageOnParent(const ZQRawImage* image, int32_t* outHandle) {
    return parent && parent->CreateImage(image, outHandle, 0);
}
