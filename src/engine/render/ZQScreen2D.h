#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/render/ZQColour.h"
#include "engine/render/ZQDirtyRectList.h"
#include "engine/render/ZQRect.h"
#include "engine/render/ZQScreen.h"
#include "engine/render/ZQSurfaceDesc.h"

class ZQImageStore;
class ZQImageSurface;
class ZQRawImage;

// The software renderer: every draw operation of the game runs here on the
// 16-bit pixels of the surface that the platform class hands out through
// Lock, limited to the dirty rectangles. Images are addressed by handles of
// the image store that a platform class provides (none: every handle
// operation fails).
//
// Results are true for success; an operation that clips to nothing still
// succeeds. A width or height of -1 means as much as the image holds.
// Positions of handle images have the image's hotspot subtracted. Pixel 0 is
// the transparent key: keyed operations skip zero source pixels, and the
// additive and alpha-map operations always do. Every operation locks and
// unlocks the surface itself (locks nest), so callers need not lock. A
// source must not share pixels with the surface drawn on (a back screen is
// drawn onto another screen, never onto itself). Main thread only.
class ZQScreen2D : public ZQScreen {
public:
    explicit ZQScreen2D(ZQGame* game);
    ~ZQScreen2D() override;

    // The program's one real display, published by the application main.
    static ZQScreen2D* GetSingleton();
    static void SetSingleton(ZQScreen2D* screen);

    // Frees every image of the store.
    bool Destroy() override;

    // Copies.
    virtual bool Blit(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                      bool keyed);
    virtual bool BlitImage(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                           int32_t h, bool keyed);
    // Constant alpha 0..256 (above 256 counts as 256). Keyed with alpha
    // exactly 65535 the source is added, saturating, instead of blended.
    virtual bool BlitAlpha(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                           int32_t alpha, bool keyed);
    virtual bool BlitImageAlpha(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                int32_t h, int32_t alpha, bool keyed);
    // Source multiplied by the colour (times its alpha).
    virtual bool BlitTinted(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                            bool keyed, const ZQColour* colour);
    virtual bool BlitImageTinted(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                 int32_t h, bool keyed, const ZQColour* colour);
    // Upside down; srcY counts from the bottom row.
    virtual bool BlitFlipped(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                             bool keyed);
    virtual bool BlitImageFlipped(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                  int32_t h, bool keyed);
    // Nearest-sample scaling of the source window into destW x destH at
    // (x, y); the hotspot applies only when no scaling is needed.
    virtual bool BlitScaled(int32_t handle, int32_t x, int32_t y, int32_t destW, int32_t destH, int32_t srcX,
                            int32_t srcY, int32_t srcW, int32_t srcH, bool keyed);
    virtual bool BlitImageScaled(ZQImageSurface* image, int32_t x, int32_t y, int32_t destW, int32_t destH,
                                 int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH, bool keyed);

    // Dirty rectangles. AddDirtyRect clips to the surface, optionally zeroes
    // the area, and collapses the list into the whole surface when it is
    // full; false only for an empty rectangle.
    virtual bool AddDirtyRect(const ZQRect* rect, bool clear);
    // Transfers a back screen's list, left and top edges moved by offset.
    virtual bool AddDirtyRectsOffset(const ZQDirtyRectList* list, const ZQPoint* offset);
    virtual bool AddDirtyRects(const ZQDirtyRectList* list);
    virtual void ResetDirtyRects();
    // Off: BlitImage, BlitImageTinted, BlitImageScaled, BlitModulated and
    // FillRectBlend mark the whole surface dirty first.
    virtual void SetDirtyTracking(bool on);
    virtual const ZQDirtyRectList* GetDirtyRects() const;

    // The drawing surface; nests, counted in lockCount.
    virtual bool Lock(ZQSurfaceDesc* out) = 0;
    // lockCount - 1, never below 0.
    virtual bool Unlock() = 0;

    // Image store.
    // Converts image to the screen's format (flags: ZQImageFlags; dither
    // applies to 8-bit images); a failed conversion consumes no handle.
    virtual bool CreateImage(const ZQRawImage* image, int32_t* outHandle, int flags);
    // The store takes ownership of surface (also when this fails).
    virtual bool AddImage(ZQImageSurface* surface, int32_t* outHandle);
    virtual bool GetImage(int32_t handle, ZQImageSurface** out);
    virtual bool SetImageHotspot(int32_t handle, const ZQPoint* hotspot);
    virtual bool GetImageName(int32_t handle, std::string* out);
    virtual bool FreeImage(int32_t handle);
    virtual bool IsImageValid(int32_t handle);
    virtual bool FreeAllImages();
    virtual bool LockImage(int32_t handle, ZQSurfaceDesc* out);
    virtual bool UnlockImage(int32_t handle);

    // Source plus the colour per channel; a carry out of a channel is
    // dropped (the channel wraps).
    virtual bool BlitModulated(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                               bool keyed, const ZQColour* colour);
    // Copies a decoded 16-bit image's values unconverted, without a handle.
    virtual bool BlitRaw16(const ZQRawImage* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                           int32_t h, bool keyed);
    // Saturating additive light, scaled by alpha 0..256.
    virtual bool BlitAdditive(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                              int32_t alpha);
    // Per-pixel alpha from an 8-bit map of exactly the image's size, sampled
    // at the source position; any other map fails before drawing.
    virtual bool BlitAlphaMap(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                              const ZQRawImage* alphaMap);
    // The map's alpha times alpha 0..255 (above counts as 255), over 256.
    virtual bool BlitAlphaMapFaded(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                   int32_t h, const ZQRawImage* alphaMap, int32_t alpha);
    virtual bool BlitAlphaMapTinted(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                    int32_t h, const ZQRawImage* alphaMap, const ZQColour* colour);
    virtual bool BlitAlphaMapColour(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                    int32_t h, const ZQRawImage* alphaMap, const ZQColour* colour);

    // Tiling over the area (x, y, w, h); the last column and row are cut.
    // BlitTiledOffset starts inside the image at (offX, offY).
    virtual bool BlitTiledOffset(int32_t handle, int32_t offX, int32_t offY, int32_t x, int32_t y, int32_t w, int32_t h,
                                 bool keyed);
    virtual bool BlitTiled(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, bool keyed);
    virtual bool BlitTiledAlpha(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, int32_t alpha, bool keyed);

    // Replaces the image by every second pixel of every second row, under
    // the same handle; fails while the image is locked.
    virtual bool CreateHalfSizeImage(int32_t handle);

    // Multiplies the non-zero pixels of the area by the colour (times its
    // alpha); key pixels stay 0.
    virtual bool FillRectBlend(int32_t x, int32_t y, int32_t w, int32_t h, const ZQColour* colour);
    // Lines are not limited to the dirty region and mark nothing dirty.
    // Ends are inclusive; alpha below 255 blends.
    virtual bool DrawHLine(int32_t y, int32_t x0, int32_t x1, const ZQColour* colour);
    virtual bool DrawVLine(int32_t x, int32_t y0, int32_t y1, const ZQColour* colour);
    // Opaque; the end point itself is not plotted.
    virtual bool DrawLine(const ZQPoint* p0, const ZQPoint* p1, const ZQColour* colour);
    // Outline on the rectangle's edges including the exclusive right and
    // bottom ones: (w + 1) x (h + 1) pixels.
    virtual bool DrawRect(const ZQRect* rect, const ZQColour* colour);
    // Solid (alpha 255) or blended fill, limited to the dirty region.
    virtual bool FillRect(const ZQRect* rect, const ZQColour* colour);
    // Filled box with a light top-left and a shadowed bottom-right edge.
    virtual bool DrawBevelBox(const ZQRect* rect, const ZQColour* fill, const ZQColour* light, const ZQColour* shadow);

    ZQImageStore* GetImageStore() const { return images; }
    bool IsDirtyTracking() const { return dirtyTracking != 0; }
    int32_t GetLockCount() const { return lockCount; }

protected:
    int32_t lockCount = 0;
    ZQDirtyRectList dirtyRects;
    uint8_t dirtyTracking = 1;
    // Not owned: the platform screen that creates the store owns it, back
    // screens borrow their parent's.
    ZQImageStore* images = nullptr;

private:
    struct BlitArea;
    static ZQRect SurfaceRect(const ZQSurfaceDesc& surface);
    ZQImageSurface* FindImage(int32_t handle) const;
    // The handle form of a surface draw: the image looked up, then drawn.
    template <typename... Args>
    bool DrawHandle(bool (ZQScreen2D::*draw)(ZQImageSurface*, Args...), int32_t handle,
                    std::type_identity_t<Args>... args);
    void MarkAllDirtyIfUntracked(const ZQSurfaceDesc& surface);
    ZQRect ClipToDirty(const ZQRect& rect) const;
    // The drawn part of a source window placed with its top-left at (left,
    // top); false when nothing lands on the dirty part of the surface.
    bool PrepareArea(int64_t imageW, int64_t imageH, int64_t left, int64_t top, int32_t srcX, int32_t srcY, int32_t w,
                     int32_t h, const ZQSurfaceDesc& surface, BlitArea* area) const;
    bool PrepareImageArea(const ZQImageSurface& image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                          int32_t h, const ZQSurfaceDesc& surface, BlitArea* area) const;
    template <typename PixelRule>
    bool BlitMapped(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                    const ZQRawImage* alphaMap, PixelRule pixel);
    template <typename TileDraw>
    bool TileArea(int32_t handle, int32_t offX, int32_t offY, int32_t x, int32_t y, int32_t w, int32_t h,
                  TileDraw drawTile);
    bool DrawSpan(bool horizontal, int32_t fixed, int32_t from, int32_t to, const ZQColour* colour);
};
