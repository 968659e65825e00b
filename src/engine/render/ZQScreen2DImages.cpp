// The screen's image-handle side: the store of converted images, and the
// handle forms of the copies, which look the image up and draw it through
// the surface form.
#include <memory>
#include <string>
#include <type_traits>

#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQScreen2D.h"

// Maps handles to surfaces in the image store and passes the work on to the surface draws, the
// store or the image itself. The draw forms go through DrawHandle, and the lookups share
// FindImage, which turns a missing store into a null image, so both cases end in the same false
// result. CreateImage and AddImage put surfaces into the store and hand back a handle for the
// other calls. Destroy reports false when the screen has no store.
bool ZQScreen2D::Destroy() { return FreeAllImages(); }

ZQImageSurface* ZQScreen2D::FindImage(int32_t handle) const { return images ? images->Find(handle) : nullptr; }

// Args is deduced from the member pointer alone, because type_identity_t keeps the trailing
// arguments out of deduction; they simply convert to the parameter types of the draw. The call
// through the pointer is still virtual, so an override of the surface form in a platform class is
// used.
template <typename... Args>
bool ZQScreen2D::DrawHandle(bool (ZQScreen2D::*draw)(ZQImageSurface*, Args...), int32_t handle,
                            std::type_identity_t<Args>... args) {
    ZQImageSurface* image = FindImage(handle);
    return image && (this->*draw)(image, args...);
}

bool ZQScreen2D::Blit(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                      bool keyed) {
    return DrawHandle(&ZQScreen2D::BlitImage, handle, x, y, srcX, srcY, w, h, keyed);
}

bool ZQScreen2D::BlitAlpha(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                           int32_t alpha, bool keyed) {
    // Alpha must pass through unclamped: 65535 with keyed selects additive drawing in the surface
    // form.
    return DrawHandle(&ZQScreen2D::BlitImageAlpha, handle, x, y, srcX, srcY, w, h, alpha, keyed);
}

bool ZQScreen2D::BlitTinted(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                            bool keyed, const ZQColour* colour) {
    return DrawHandle(&ZQScreen2D::BlitImageTinted, handle, x, y, srcX, srcY, w, h, keyed, colour);
}

bool ZQScreen2D::BlitFlipped(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                             bool keyed) {
    return DrawHandle(&ZQScreen2D::BlitImageFlipped, handle, x, y, srcX, srcY, w, h, keyed);
}

bool ZQScreen2D::BlitScaled(int32_t handle, int32_t x, int32_t y, int32_t destW, int32_t destH, int32_t srcX,
                            int32_t srcY, int32_t srcW, int32_t srcH, bool keyed) {
    return DrawHandle(&ZQScreen2D::BlitImageScaled, handle, x, y, destW, destH, srcX, srcY, srcW, srcH, keyed);
}

bool ZQScreen2D::CreateImage(const ZQRawImage* image, int32_t* outHandle, int flags) {
    if (!images || !image || !outHandle) return false;
    auto surface = std::make_unique<ZQImageSurface>();
    // On failure the unique_ptr frees the surface, and outHandle keeps its old value.
    if (!surface->CreateFromRawImage(*image, pixelFormat, flags)) return false;
    const int32_t handle = images->Add(std::move(surface));
    if (handle == ZQImageStore::kNoHandle) return false;
    *outHandle = handle;
    return true;
}

bool ZQScreen2D::AddImage(ZQImageSurface* surface, int32_t* outHandle) {
    // Ownership is taken before the checks, so a failed call also deletes the surface. The caller
    // must not use or free it afterwards.
    std::unique_ptr<ZQImageSurface> owned(surface);
    if (!images || !owned || !outHandle) return false;
    const int32_t handle = images->Add(std::move(owned));
    if (handle == ZQImageStore::kNoHandle) return false;
    *outHandle = handle;
    return true;
}

// The returned pointer is borrowed from the store; don't delete it or keep it past freeing or
// replacing the image.
bool ZQScreen2D::GetImage(int32_t handle, ZQImageSurface** out) {
    if (!out) return false;
    ZQImageSurface* image = FindImage(handle);
    if (!image) return false;
    *out = image;
    return true;
}

bool ZQScreen2D::SetImageHotspot(int32_t handle, const ZQPoint* hotspot) {
    ZQImageSurface* image = FindImage(handle);
    if (!image || !hotspot) return false;
    // Stored on the image, so it shifts later draws: with hotspot (8, 16), a Blit at (100, 50)
    // lands at (92, 34).
    image->hotspotX = hotspot->x;
    image->hotspotY = hotspot->y;
    return true;
}

bool ZQScreen2D::GetImageName(int32_t handle, std::string* out) {
    ZQImageSurface* image = FindImage(handle);
    if (!image || !out) return false;
    *out = image->name;
    return true;
}

bool ZQScreen2D::FreeImage(int32_t handle) { return images && images->Free(handle); }

bool ZQScreen2D::IsImageValid(int32_t handle) { return FindImage(handle) != nullptr; }

bool ZQScreen2D::FreeAllImages() {
    if (!images) return false;
    images->FreeAll();
    return true;
}

bool ZQScreen2D::LockImage(int32_t handle, ZQSurfaceDesc* out) {
    ZQImageSurface* image = FindImage(handle);
    // A null out fails before Lock is called, so no UnlockImage is due.
    return image && out && image->Lock(out);
}

bool ZQScreen2D::UnlockImage(int32_t handle) {
    ZQImageSurface* image = FindImage(handle);
    if (!image) return false;
    image->Unlock();
    return true;
}

bool ZQScreen2D::CreateHalfSizeImage(int32_t handle) {
    const ZQImageSurface* image = FindImage(handle);
    // A locked image is refused because the lock holder may still be using the pixels that Replace
    // would discard.
    if (!image || image->lockCount != 0) return false;
    auto half = std::make_unique<ZQImageSurface>();
    // Odd sizes round down: 5 x 3 becomes 2 x 1, taken from columns 0 and 2 of row 0.
    const uint32_t halfW = image->Width() >> 1;
    const uint32_t halfH = image->Height() >> 1;
    half->Allocate(halfW, halfH);
    for (uint32_t i = 0; i < halfH; ++i) {
        const uint16_t* src = image->Row(2 * i);
        uint16_t* dst = half->Row(i);
        // Pixels are picked, not averaged, so key pixels stay exactly 0 and no colour mixes with
        // the key.
        for (uint32_t j = 0; j < halfW; ++j) dst[j] = src[2 * j];
    }
    // The store can't be null here, since FindImage found the image in it.
    return images->Replace(handle, std::move(half));
}
