// The screen's draw operations: where each one lands on the surface, which
// pixel rule it runs, and the dirty rectangles it is limited to.
#include "engine/render/ZQScreen2D.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQPixelKernels.h"
#include "engine/render/ZQRawImage.h"

using namespace ZQPixelKernels;

namespace {

// A rectangle given in 64 bits (so that positions plus sizes cannot
// overflow) limited to the surface.
ZQRect LimitToSurface(int64_t left, int64_t right, int64_t top, int64_t bottom, const ZQSurfaceDesc& surface) {
    // Each edge is clamped on its own, so a rectangle wholly outside collapses to an empty one: on
    // a surface 800 wide, left 900 and right 950 both become 800. The surface size must not be
    // negative, which callers ensure by checking IsDrawable first.
    ZQRect out;
    out.left = static_cast<int32_t>(std::clamp<int64_t>(left, 0, surface.width));
    out.right = static_cast<int32_t>(std::clamp<int64_t>(right, 0, surface.width));
    out.top = static_cast<int32_t>(std::clamp<int64_t>(top, 0, surface.height));
    out.bottom = static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, surface.height));
    return out;
}

// Holds the surface lock for the length of one operation: the screen's
// own Lock/Unlock (so that locks nest), plus the checks that the surface can
// be drawn on at all.
class SurfaceLock {
public:
    explicit SurfaceLock(ZQScreen2D& screen) : screen(screen) { locked = screen.Lock(&desc); }
    // Unlocks only what the constructor locked and Release has not yet given back, so every early
    // return in a draw operation leaves the lock count balanced.
    ~SurfaceLock() {
        if (locked) screen.Unlock();
    }
    // A copy would unlock the same lock a second time when destroyed.
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    bool IsLocked() const { return locked; }
    // Locked onto 16-bit pixels that the renderer can write.
    bool IsDrawable() const {
        // The pitch is in bytes and a pixel takes two, hence the comparison with twice the width;
        // a negative pitch is refused as well.
        return locked && desc.pixels && desc.bytesPerPixel == 2 && desc.width > 0 && desc.height > 0 &&
               desc.pitch >= desc.width * 2;
    }
    const ZQSurfaceDesc& Desc() const { return desc; }
    // Unlocks early and hands back Unlock's result.
    bool Release() {
        // The flag is cleared before unlocking, so the destructor does nothing afterwards. A
        // second call, or one after a failed lock, returns false.
        if (!locked) return false;
        locked = false;
        return screen.Unlock();
    }

private:
    ZQScreen2D& screen;
    ZQSurfaceDesc desc;
    bool locked = false;
};

// The map must match the image's size exactly, because the mapped blits use one source position
// for both. The byte count is checked too, so that each row of the map can be read in full.
bool IsAlphaMapFor(const ZQRawImage* map, const ZQImageSurface& image) {
    return map && map->BitsPerPixel() == 8 && map->Pixels() && map->Width() > 0 && map->Height() > 0 &&
           uint32_t(map->Width()) == image.Width() && uint32_t(map->Height()) == image.Height() &&
           map->PixelBytes() >= size_t(map->Height()) * map->RowBytes();
}

// A row enlarged exactly twice: destination pixel i of the row takes source
// pixel (first + i) / 2, first being the row's offset into the enlarged
// window (odd when clipping cut a pair).
void DoubleRow(uint16_t* __restrict dst, const uint16_t* __restrict src, int64_t first, size_t n, bool keyed) {
    // Example with first = 5 and n = 4: the source starts at pixel 2, whose second half fills
    // dst[0]; pixel 3 fills dst[1] and dst[2]; the first half of pixel 4 fills dst[3]. first must
    // not be negative.
    src += first / 2;
    size_t i = 0;
    if (first % 2 != 0 && n > 0) {
        const uint16_t s = *src++;
        dst[0] = keyed && s == 0 ? dst[0] : s;
        i = 1;
    }
    const size_t pairs = (n - i) / 2;
    uint16_t* out = dst + i;
    size_t k = 0;
#if defined(__SSE2__)
    // Eight source pixels widen into sixteen, each beside its copy.
    const __m128i zero = _mm_setzero_si128();
    // Runs only while eight whole source pixels remain; the up to seven pairs left over go to the
    // plain loop below, which continues from the same k.
    for (; k + 8 <= pairs; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        __m128i* at = reinterpret_cast<__m128i*>(out + 2 * k);
        __m128i low = _mm_unpacklo_epi16(v, v);
        __m128i high = _mm_unpackhi_epi16(v, v);
        // The comparison gives all ones where the source is zero, so the mask keeps the old
        // destination there and clears it elsewhere. OR-ing the source in needs no mask of its
        // own, as its keyed pixels are zero already.
        if (keyed) {
            const __m128i keepLow = _mm_cmpeq_epi16(low, zero);
            const __m128i keepHigh = _mm_cmpeq_epi16(high, zero);
            low = _mm_or_si128(_mm_and_si128(keepLow, _mm_loadu_si128(at)), low);
            high = _mm_or_si128(_mm_and_si128(keepHigh, _mm_loadu_si128(at + 1)), high);
        }
        _mm_storeu_si128(at, low);
        _mm_storeu_si128(at + 1, high);
    }
#endif
    for (; k < pairs; ++k) {
        const uint16_t s = src[k];
        out[2 * k] = keyed && s == 0 ? out[2 * k] : s;
        out[2 * k + 1] = keyed && s == 0 ? out[2 * k + 1] : s;
    }
    // One pixel is left when clipping cut the last pair on the right; it takes the first half of
    // the next source pixel.
    if (i + 2 * pairs < n) {
        const uint16_t s = src[pairs];
        dst[n - 1] = keyed && s == 0 ? dst[n - 1] : s;
    }
}

}  // namespace

// The part of an image draw that lands on the surface: the drawn rectangle
// and the source position of its top-left pixel.
struct ZQScreen2D::BlitArea {
    ZQRect drawn;
    int32_t srcLeft = 0;
    int32_t srcTop = 0;
};

ZQScreen2D::ZQScreen2D(ZQGame* game) : ZQScreen(game) {}

ZQScreen2D::~ZQScreen2D() = default;

ZQRect ZQScreen2D::SurfaceRect(const ZQSurfaceDesc& surface) { return ZQRect{0, surface.width, 0, surface.height}; }

// With tracking off no caller is expected to name the changed areas, so the whole surface is added
// instead. This must run before ClipToDirty: a draw that clips without it sees only what the list
// already holds. AddDirtyRect takes its own lock, nested inside the caller's.
void ZQScreen2D::MarkAllDirtyIfUntracked(const ZQSurfaceDesc& surface) {
    if (dirtyTracking) return;
    const ZQRect all = SurfaceRect(surface);
    AddDirtyRect(&all, false);
}

// The result is a single rectangle, however many the list holds. It starts out empty, and callers
// of the image blits take an empty result as nothing to draw.
ZQRect ZQScreen2D::ClipToDirty(const ZQRect& rect) const {
    ZQRect out;
    dirtyRects.ClipRect(rect, &out);
    return out;
}

bool ZQScreen2D::PrepareArea(int64_t imageW, int64_t imageH, int64_t left, int64_t top, int32_t srcX, int32_t srcY,
                             int32_t w, int32_t h, const ZQSurfaceDesc& surface, BlitArea* area) const {
    // w and h are taken as unsigned, so -1 reaches the image's edge. A source
    // window starting left of or above the image keeps its place on the
    // screen; only the part inside the image is drawn.
    int64_t width = static_cast<uint32_t>(w);
    int64_t height = static_cast<uint32_t>(h);
    int64_t sx = srcX;
    int64_t sy = srcY;
    // A negative sx moves the window's start to column 0 and shifts the drawing by the same
    // amount: left 100, srcX -8 and w 20 become left 108, source column 0 and width 12.
    if (sx < 0) {
        left -= sx;
        width += sx;
        sx = 0;
    }
    if (sy < 0) {
        top -= sy;
        height += sy;
        sy = 0;
    }
    // Cuts the window at the image's far edges, which also brings a w of -1, read as 4294967295,
    // down to the real remainder. A window starting beyond the image ends up with no positive size
    // and is refused below.
    width = std::min(width, imageW - sx);
    height = std::min(height, imageH - sy);
    if (width <= 0 || height <= 0) return false;
    const ZQRect onSurface = LimitToSurface(left, left + width, top, top + height, surface);
    if (onSurface.IsEmpty()) return false;
    area->drawn = ClipToDirty(onSurface);
    if (area->drawn.IsEmpty()) return false;
    // Whatever clipping took off the left or top is skipped in the source too, so the visible part
    // shows the same pixels as an unclipped draw. If left is 108 and drawing starts at 110, the
    // source begins two columns later.
    area->srcLeft = static_cast<int32_t>(sx + (area->drawn.left - left));
    area->srcTop = static_cast<int32_t>(sy + (area->drawn.top - top));
    return true;
}

bool ZQScreen2D::PrepareImageArea(const ZQImageSurface& image, int32_t x, int32_t y, int32_t srcX, int32_t srcY,
                                  int32_t w, int32_t h, const ZQSurfaceDesc& surface, BlitArea* area) const {
    // The hotspot is the image point that lands on x, y, so it is subtracted from the position.
    // Widening to 64 bits first keeps extreme coordinates from overflowing.
    return PrepareArea(image.Width(), image.Height(), int64_t{x} - image.hotspotX, int64_t{y} - image.hotspotY, srcX,
                       srcY, w, h, surface, area);
}

namespace {

// The second value is the distance to the next row counted in pixels, not bytes; rows of an image
// follow each other without a gap.
SourceRows RowsFrom(const ZQImageSurface& image, int32_t srcLeft, int32_t srcTop) {
    return {image.Row(uint32_t(srcTop)) + srcLeft, ptrdiff_t(image.Width())};
}

// Map pixels are single bytes, so the map's width serves directly as the row distance.
MapRows MapRowsFrom(const ZQRawImage& map, int32_t srcLeft, int32_t srcTop) {
    return {map.Row(srcTop) + srcLeft, ptrdiff_t(map.Width())};
}

}  // namespace

// ---- copies and constant blends ----

bool ZQScreen2D::BlitImage(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                           int32_t h, bool keyed) {
    if (!image) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    // Has to come before PrepareImageArea, which clips against the dirty list.
    MarkAllDirtyIfUntracked(lock.Desc());
    BlitArea area;
    // Nothing visible counts as success; false is kept for a missing image or a surface that
    // cannot be drawn on. The other image blits follow the same convention.
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    CopyRows(keyed, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop));
    return true;
}

bool ZQScreen2D::BlitImageAlpha(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                int32_t h, int32_t alpha, bool keyed) {
    if (!image) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    BlitArea area;
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    const SourceRows rows = RowsFrom(*image, area.srcLeft, area.srcTop);
    // Keyed alpha 65535 is how callers ask for plain additive light.
    if (keyed && alpha == 65535) {
        // This case is tested before ClampAlpha, whose limit of 256 would leave nothing to tell
        // 65535 apart by. Unkeyed draws with the same alpha do not come here and go on to the
        // clamp.
        BlendRows<false>(pixelFormat, lock.Desc(), area.drawn, rows,
                         [](uint16_t s, uint16_t d, const auto& k) { return SaturatingAdd(s, d, k); });
        return true;
    }
    const uint32_t a = ClampAlpha(alpha, 256);
    // 256 stands for full strength, so the blend can be skipped and the pixels copied.
    if (a == 256) {
        CopyRows(keyed, lock.Desc(), area.drawn, rows);
        return true;
    }
    if (keyed) {
        // The row walker is told to do no keying of its own; KeyedAlpha derives the weight from
        // each source pixel and the constant alpha instead.
        BlendRows<false>(pixelFormat, lock.Desc(), area.drawn, rows,
                         [a](uint16_t s, uint16_t d, const auto& k) { return Blend(s, d, KeyedAlpha(s, a), k); });
    } else {
        BlendRows<false>(pixelFormat, lock.Desc(), area.drawn, rows,
                         [a](uint16_t s, uint16_t d, const auto& k) { return Blend(s, d, a, k); });
    }
    return true;
}

bool ZQScreen2D::BlitImageTinted(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                 int32_t h, bool keyed, const ZQColour* colour) {
    if (!image || !colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    MarkAllDirtyIfUntracked(lock.Desc());
    BlitArea area;
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    // Built once per draw and captured by value, so the pixel rule does no setup. The rule ignores
    // the destination pixel: the tinted source replaces it.
    const Tint tint = TintOf(*colour);
    BlendRowsKeyed(keyed, pixelFormat, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop),
                   [tint](uint16_t s, uint16_t, const auto& k) { return tint.Apply(s, k); });
    return true;
}

bool ZQScreen2D::BlitImageFlipped(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                  int32_t h, bool keyed) {
    if (!image) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    BlitArea area;
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    // Rows are counted from the bottom of the image and walked upwards.
    const uint32_t firstRow = image->Height() - 1 - uint32_t(area.srcTop);
    // A negative row distance walks the source upwards. In an image 10 high, a source top of 2
    // starts at row 7 and goes on to 6, 5 and so on. PrepareImageArea keeps srcTop below the
    // height, so the unsigned subtraction cannot wrap.
    const SourceRows rows{image->Row(firstRow) + area.srcLeft, -ptrdiff_t(image->Width())};
    CopyRows(keyed, lock.Desc(), area.drawn, rows);
    return true;
}

bool ZQScreen2D::BlitImageScaled(ZQImageSurface* image, int32_t x, int32_t y, int32_t destW, int32_t destH,
                                 int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH, bool keyed) {
    if (!image) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    const int64_t imageW = image->Width();
    const int64_t imageH = image->Height();
    // A window that starts outside the image has nothing to sample.
    if (srcX < 0 || srcY < 0 || srcX >= imageW || srcY >= imageH) return true;
    // A source size of -1 reads as a huge unsigned number and so reaches the image's edge. The
    // tests above guarantee that at least one column and one row remain to the right of and below
    // the start.
    const int64_t windowW = std::min<int64_t>(static_cast<uint32_t>(srcW), imageW - srcX);
    const int64_t windowH = std::min<int64_t>(static_cast<uint32_t>(srcH), imageH - srcY);
    // No scaling is needed, so the plain blit does the work. The lock is given back first, because
    // BlitImage takes its own.
    if (windowW == destW && windowH == destH) {
        lock.Release();
        return BlitImage(image, x, y, srcX, srcY, destW, destH, keyed);
    }
    if (destW <= 0 || destH <= 0) return true;
    const ZQSurfaceDesc& surface = lock.Desc();
    MarkAllDirtyIfUntracked(surface);
    const ZQRect onSurface = LimitToSurface(x, int64_t{x} + destW, y, int64_t{y} + destH, surface);
    if (onSurface.IsEmpty()) return true;
    const ZQRect drawn = ClipToDirty(onSurface);
    if (drawn.IsEmpty()) return true;

    // Single-precision steps accumulated per pixel and per row from the first
    // drawn one; indexes are kept inside the window against rounding.
    const float stepX = float(windowW) / float(destW);
    const float stepY = float(windowH) / float(destH);
    // Twice the window's width: every source pixel fills two, with no table
    // (the steps of 0.5 add up exactly, so the table would say the same).
    const bool doubled = int64_t{destW} == 2 * windowW;
    const size_t n = size_t(drawn.Width());
    // The source column of each drawn pixel is the same in every row, so it is worked out once
    // here. The table stays empty when doubling, which also makes the filling loop below do
    // nothing.
    std::vector<uint32_t> columns(doubled ? 0 : n);
    // Starts at the first visible pixel's place within the full enlarged width, so clipping on the
    // left does not shift the picture.
    float fx = float(drawn.left - int64_t{x}) * stepX;
    for (uint32_t& column : columns) {
        column = uint32_t(srcX + std::min<int64_t>(int64_t(fx), windowW - 1));
        fx += stepX;
    }
    float fy = float(drawn.top - int64_t{y}) * stepY;
    // No source row is negative, so the first drawn row is sampled and never copied from a row
    // above the drawn area.
    int64_t previousRow = -1;
    // fy advances in the loop header so that it also moves on when a repeated row leaves the body
    // early with continue.
    for (int32_t row = drawn.top; row < drawn.bottom; ++row, fy += stepY) {
        const int64_t sourceRow = srcY + std::min<int64_t>(int64_t(fy), windowH - 1);
        uint16_t* dst = SurfaceRow(surface, row) + drawn.left;
        // Enlarged unkeyed rows that sample the same source row are equal:
        // the row above is copied instead of sampled again.
        if (!keyed && sourceRow == previousRow) {
            // Keyed rows cannot take this shortcut: their zero pixels show the background, which
            // may differ from one row to the next.
            std::memcpy(dst, SurfaceRow(surface, row - 1) + drawn.left, n * sizeof(uint16_t));
            continue;
        }
        previousRow = sourceRow;
        const uint16_t* src = image->Row(uint32_t(sourceRow));
        if (doubled) {
            // DoubleRow takes a pointer to the window's start and the offset into the enlarged
            // window. The table's columns already include srcX, so the loops below index from the
            // start of the image row instead.
            DoubleRow(dst, src + srcX, drawn.left - int64_t{x}, n, keyed);
        } else if (keyed) {
            for (size_t i = 0; i < n; ++i) {
                const uint16_t s = src[columns[i]];
                dst[i] = s == 0 ? dst[i] : s;
            }
        } else {
            for (size_t i = 0; i < n; ++i) dst[i] = src[columns[i]];
        }
    }
    return true;
}

// ---- dirty rectangles ----

bool ZQScreen2D::AddDirtyRect(const ZQRect* rect, bool clear) {
    // False is returned only for a null or empty rectangle. An undrawable surface or a rectangle
    // off the surface gives true with nothing added.
    if (!rect || rect->IsEmpty()) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return true;
    const ZQSurfaceDesc& surface = lock.Desc();
    const ZQRect all = SurfaceRect(surface);
    ZQRect clipped;
    if (!rect->Intersect(all, &clipped)) return true;
    if (!dirtyRects.Add(clipped)) {
        // A full list becomes the whole surface, which is always correct.
        dirtyRects.Clear();
        dirtyRects.Add(all);
    }
    // Only the requested part is zeroed, even when the list has just grown to the whole surface.
    if (clear) FillSolid(surface, clipped, 0);
    return true;
}

bool ZQScreen2D::AddDirtyRects(const ZQDirtyRectList* list) {
    if (!list) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return true;
    // A failed addition may not have taken the whole list, so everything is replaced by one
    // rectangle covering the surface. The result is still true, since the wanted areas are then
    // covered.
    if (!dirtyRects.AddList(*list)) {
        dirtyRects.Clear();
        dirtyRects.Add(SurfaceRect(lock.Desc()));
    }
    return true;
}

bool ZQScreen2D::AddDirtyRectsOffset(const ZQDirtyRectList* list, const ZQPoint* offset) {
    if (!list || !offset) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return true;
    // Falls back to the whole surface in the same way as AddDirtyRects.
    if (!dirtyRects.AddListOffset(*list, *offset)) {
        dirtyRects.Clear();
        dirtyRects.Add(SurfaceRect(lock.Desc()));
    }
    return true;
}

// Touches only the list and no pixels, so it takes no surface lock.
void ZQScreen2D::ResetDirtyRects() { dirtyRects.Clear(); }

// The flag takes effect at the next operation that calls MarkAllDirtyIfUntracked; rectangles
// already in the list stay there.
void ZQScreen2D::SetDirtyTracking(bool on) { dirtyTracking = on ? 1 : 0; }

// Points at the live list, not a snapshot: later draws, additions and resets change what the
// caller sees through it.
const ZQDirtyRectList* ZQScreen2D::GetDirtyRects() const { return &dirtyRects; }

// ---- colour blends and the alpha-mapped family ----

bool ZQScreen2D::BlitModulated(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                               bool keyed, const ZQColour* colour) {
    ZQImageSurface* image = FindImage(handle);
    if (!image || !colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    MarkAllDirtyIfUntracked(lock.Desc());
    BlitArea area;
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    // The colour is packed once into the screen's format and then added to each source pixel by
    // WrappingAdd. The sum replaces the destination, which the rule does not read.
    const uint16_t p = Pack(pixelFormat, *colour);
    BlendRowsKeyed(keyed, pixelFormat, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop),
                   [p](uint16_t s, uint16_t, const auto& k) { return WrappingAdd(s, p, k); });
    return true;
}

bool ZQScreen2D::BlitRaw16(const ZQRawImage* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                           int32_t h, bool keyed) {
    // Only true 16-bit images are taken, so the 15-bit layout is refused although it also uses two
    // bytes per pixel. The size check ensures that every row the copy may reach is really held.
    if (!image || image->BitsPerPixel() != 16 || !image->Pixels() ||
        image->PixelBytes() < size_t(image->Height()) * image->RowBytes())
        return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    BlitArea area;
    // x and y are used as the top-left corner directly, as a raw image has no hotspot.
    if (!PrepareArea(image->Width(), image->Height(), x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    // The pixels go to CopyRows as stored, without passing the screen's pixel format along, so
    // they must already be in the surface's layout.
    const auto* first = reinterpret_cast<const uint16_t*>(image->Row(area.srcTop)) + area.srcLeft;
    CopyRows(keyed, lock.Desc(), area.drawn, SourceRows{first, ptrdiff_t(image->Width())});
    return true;
}

bool ZQScreen2D::BlitAdditive(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                              int32_t alpha) {
    ZQImageSurface* image = FindImage(handle);
    if (!image) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    BlitArea area;
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    // The alpha scales the source alone; the destination then enters the addition at full
    // strength. An alpha of 0 therefore leaves the picture as it was.
    const uint32_t a = ClampAlpha(alpha, 256);
    // A zero source adds no light, which is how the key is skipped.
    BlendRows<false>(pixelFormat, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop),
                     [a](uint16_t s, uint16_t d, const auto& k) { return SaturatingAdd(Scale(s, a, k), d, k); });
    return true;
}

template <typename PixelRule>
bool ZQScreen2D::BlitMapped(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                            const ZQRawImage* alphaMap, PixelRule pixel) {
    // Shared body of the alpha-mapped blits, which differ only in the rule they pass. For each
    // drawn pixel the rule gets the source, the destination and the map byte at the same image
    // position. Image and map are checked before locking, and the dirty list is used as it stands.
    ZQImageSurface* image = FindImage(handle);
    if (!image || !IsAlphaMapFor(alphaMap, *image)) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    BlitArea area;
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    BlendRowsMapped(pixelFormat, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop),
                    MapRowsFrom(*alphaMap, area.srcLeft, area.srcTop), pixel);
    return true;
}

bool ZQScreen2D::BlitAlphaMap(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                              const ZQRawImage* alphaMap) {
    // The map byte is passed on unchanged as the blend weight of the source.
    return BlitMapped(handle, x, y, srcX, srcY, w, h, alphaMap,
                      [](uint16_t s, uint16_t d, uint16_t m, const auto& k) { return Blend(s, d, m, k); });
}

bool ZQScreen2D::BlitAlphaMapFaded(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                   int32_t h, const ZQRawImage* alphaMap, int32_t alpha) {
    // The map byte and the fade are multiplied and brought back to 8 bits by the shift: 128 with
    // 128 gives 16384 >> 8 = 64, and 255 with 255 gives 254. The product therefore stays within a
    // byte's range.
    const uint32_t f = ClampAlpha(alpha, 255);
    return BlitMapped(handle, x, y, srcX, srcY, w, h, alphaMap,
                      [f](uint16_t s, uint16_t d, uint16_t m, const auto& k) { return Blend(s, d, (m * f) >> 8, k); });
}

bool ZQScreen2D::BlitAlphaMapTinted(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                    int32_t h, const ZQRawImage* alphaMap, const ZQColour* colour) {
    // Checked here because the tint is built before BlitMapped gets to test the image and the map.
    if (!colour) return false;
    const Tint tint = TintOf(*colour);
    return BlitMapped(
        handle, x, y, srcX, srcY, w, h, alphaMap,
        [tint](uint16_t s, uint16_t d, uint16_t m, const auto& k) { return Blend(tint.Apply(s, k), d, m, k); });
}

bool ZQScreen2D::BlitAlphaMapColour(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                    int32_t h, const ZQRawImage* alphaMap, const ZQColour* colour) {
    if (!colour) return false;
    // Uses the same addition as BlitModulated, but blends the sum into the destination by the map
    // instead of replacing it.
    const uint16_t p = Pack(pixelFormat, *colour);
    return BlitMapped(handle, x, y, srcX, srcY, w, h, alphaMap, [p](uint16_t s, uint16_t d, uint16_t m, const auto& k) {
        return Blend(WrappingAdd(s, p, k), d, m, k);
    });
}

// ---- tiling ----

template <typename TileDraw>
bool ZQScreen2D::TileArea(int32_t handle, int32_t offX, int32_t offY, int32_t x, int32_t y, int32_t w, int32_t h,
                          TileDraw drawTile) {
    ZQImageSurface* image = FindImage(handle);
    if (!image) return false;
    // Held across the whole walk; each tile's draw locks again inside it. The tiles' own results
    // are not collected, so the return value speaks only for the image and this lock.
    SurfaceLock lock(*this);
    if (!lock.IsLocked()) return false;
    const int64_t tileW = image->Width();
    const int64_t tileH = image->Height();
    if (tileW == 0 || tileH == 0 || !lock.IsDrawable()) return true;
    // An offset beyond the image starts the same way as its remainder.
    const int64_t firstSrcX = ((int64_t{offX} % tileW) + tileW) % tileW;
    const int64_t firstSrcY = ((int64_t{offY} % tileH) + tileH) % tileH;
    // Unlike the single blits, w and h are signed here, so zero or a negative size draws no tiles.
    const int64_t areaRight = int64_t{x} + w;
    const int64_t areaBottom = int64_t{y} + h;
    // Tiles wholly left of or above the surface draw nothing; they are
    // skipped arithmetically, and the walk ends at the surface's far edge.
    const int64_t surfaceW = lock.Desc().width;
    const int64_t surfaceH = lock.Desc().height;
    int64_t row = y;
    int64_t srcRow = firstSrcY;
    while (row < areaBottom && row - image->hotspotY < surfaceH) {
        // The first row of tiles may start part-way down the image; later ones use the full
        // height. drawH cuts the last row at the end of the area.
        const int64_t fullH = tileH - srcRow;
        const int64_t drawH = std::min(fullH, areaBottom - row);
        // The hotspot is subtracted in these tests because the tile draw will shift the image by
        // it; visibility has to be judged where the pixels really land.
        if (row - image->hotspotY + fullH > 0) {
            int64_t column = x;
            int64_t srcColumn = firstSrcX;
            while (column < areaRight && column - image->hotspotX < surfaceW) {
                const int64_t fullW = tileW - srcColumn;
                const int64_t drawW = std::min(fullW, areaRight - column);
                if (column - image->hotspotX + fullW > 0) {
                    drawTile(image, int32_t(column), int32_t(row), int32_t(srcColumn), int32_t(srcRow), int32_t(drawW),
                             int32_t(drawH));
                } else if (srcColumn == 0) {
                    // Whole tiles left of the surface: jump past them.
                    const int64_t skipped = (-(column - image->hotspotX + fullW)) / tileW;
                    column += skipped * tileW;
                }
                column += fullW;
                // Only the first tile in each row begins inside the image. A partial first tile
                // that lies off the surface is merely stepped over, and the jump applies from the
                // next whole one.
                srcColumn = 0;
            }
        } else if (srcRow == 0) {
            // The same jump for rows. It leaves the last hidden row to the ordinary step below, so
            // no visible row is passed over.
            const int64_t skipped = (-(row - image->hotspotY + fullH)) / tileH;
            row += skipped * tileH;
        }
        row += fullH;
        srcRow = 0;
    }
    return true;
}

bool ZQScreen2D::BlitTiledOffset(int32_t handle, int32_t offX, int32_t offY, int32_t x, int32_t y, int32_t w, int32_t h,
                                 bool keyed) {
    // Goes through BlitImage for each tile, which brings its clipping, its keying and the handling
    // of the dirty list with it.
    return TileArea(handle, offX, offY, x, y, w, h,
                    [this, keyed](ZQImageSurface* image, int32_t column, int32_t row, int32_t sx, int32_t sy,
                                  int32_t tw, int32_t th) { BlitImage(image, column, row, sx, sy, tw, th, keyed); });
}

bool ZQScreen2D::BlitTiled(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, bool keyed) {
    // Offsets of zero put the image's own first column and row at the start of the area.
    return BlitTiledOffset(handle, 0, 0, x, y, w, h, keyed);
}

bool ZQScreen2D::BlitTiledAlpha(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, int32_t alpha, bool keyed) {
    return TileArea(
        handle, 0, 0, x, y, w, h,
        [this, alpha, keyed](ZQImageSurface* image, int32_t column, int32_t row, int32_t sx, int32_t sy, int32_t tw,
                             int32_t th) { BlitImageAlpha(image, column, row, sx, sy, tw, th, alpha, keyed); });
}

// ---- fills and lines ----

bool ZQScreen2D::FillRectBlend(int32_t x, int32_t y, int32_t w, int32_t h, const ZQColour* colour) {
    if (!colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    const ZQSurfaceDesc& surface = lock.Desc();
    MarkAllDirtyIfUntracked(surface);
    // w and h are unsigned here too: -1 reaches the surface's edge.
    const ZQRect onSurface =
        LimitToSurface(x, int64_t{x} + static_cast<uint32_t>(w), y, int64_t{y} + static_cast<uint32_t>(h), surface);
    if (onSurface.IsEmpty()) return true;
    const ZQRect drawn = ClipToDirty(onSurface);
    // The tint is applied to the pixels already on the surface, so this recolours the picture
    // instead of covering it.
    const Tint tint = TintOf(*colour);
    FillRows(pixelFormat, surface, drawn, [tint](uint16_t d, const auto& k) { return tint.Apply(d, k); });
    return true;
}

namespace {

// The area in the colour: written over when opaque, else blended by its alpha.
void FillColour(const ZQPixelFormat& format, const ZQSurfaceDesc& surface, const ZQRect& area, const ZQColour& colour) {
    const uint16_t p = Pack(format, colour);
    // Only 255 takes the solid path; 254 and below mix the packed colour with what is there.
    if (colour.alpha == 255) {
        FillSolid(surface, area, p);
        return;
    }
    const uint32_t a = colour.alpha;
    FillRows(format, surface, area, [p, a](uint16_t d, const auto& k) { return Blend(p, d, a, k); });
}

}  // namespace

bool ZQScreen2D::FillRect(const ZQRect* rect, const ZQColour* colour) {
    if (!rect || !colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    const ZQSurfaceDesc& surface = lock.Desc();
    ZQRect onSurface;
    // A rectangle that misses the surface is not an error: the fill is skipped and the result is
    // still that of unlocking.
    if (rect->Intersect(SurfaceRect(surface), &onSurface)) {
        FillColour(pixelFormat, surface, ClipToDirty(onSurface), *colour);
    }
    // Unlocks by hand so that a failed unlock reaches the caller, which the destructor could not
    // report. The line functions do the same.
    return lock.Release();
}

bool ZQScreen2D::DrawSpan(bool horizontal, int32_t fixed, int32_t from, int32_t to, const ZQColour* colour) {
    if (!colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    const ZQSurfaceDesc& surface = lock.Desc();
    // across limits the fixed coordinate and along the moving one, so one body serves both
    // directions.
    const int32_t across = horizontal ? surface.height : surface.width;
    const int32_t along = horizontal ? surface.width : surface.height;
    if (fixed < 0 || fixed >= across) return lock.Release();
    from = std::clamp(from, 0, along - 1);
    to = std::clamp(to, 0, along - 1);
    // Ends given in the wrong order draw nothing; they are not swapped.
    if (to < from) return lock.Release();
    // Both ends are drawn, while a ZQRect excludes its right and bottom, hence the added ones:
    // from 2 to 5 becomes the range 2 to 6 and covers four pixels. The span goes to the fill
    // without being clipped to the dirty list.
    const ZQRect span = horizontal ? ZQRect{from, to + 1, fixed, fixed + 1} : ZQRect{fixed, fixed + 1, from, to + 1};
    FillColour(pixelFormat, surface, span, *colour);
    return lock.Release();
}

bool ZQScreen2D::DrawHLine(int32_t y, int32_t x0, int32_t x1, const ZQColour* colour) {
    return DrawSpan(true, y, x0, x1, colour);
}

bool ZQScreen2D::DrawVLine(int32_t x, int32_t y0, int32_t y1, const ZQColour* colour) {
    return DrawSpan(false, x, y0, y1, colour);
}

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    // Integer division cuts towards zero, which is one too high for a negative result with a
    // remainder: -7 / 2 gives -3, but the floor is -4. b must not be zero.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The steps i in [first, end) of a line, narrowed to those where
// start + i * step lies in [0, limit).
struct StepRange {
    // end is exclusive, and end equal to first means no steps at all.
    int64_t first;
    int64_t end;

    void LimitTo(int64_t start, int64_t step, int64_t limit) {
        int64_t low = 0;
        int64_t high = 0;  // last step inside, inclusive
        // A coordinate that does not move is inside for all the steps or for none, and dividing by
        // the step would be impossible.
        if (step == 0) {
            if (start >= 0 && start < limit) return;
            end = first;
            return;
        }
        if (step > 0) {
            // Adding step - 1 turns the floor into a ceiling. With start -1000, step 256 and limit
            // 2560, low is 4, where the value is 24, and high is 13, where it is 2328; steps 3 and
            // 14 fall outside.
            low = FloorDiv(-start + step - 1, step);
            high = FloorDiv(limit - 1 - start, step);
        } else {
            // Walking down, the first inside step is the one just after the last that is still at
            // or beyond the limit. Start 3000, step -256 and limit 2560 give low 2 (value 2488)
            // and high 11 (value 184).
            low = FloorDiv(start - limit, -step) + 1;
            high = FloorDiv(start, -step);
        }
        // Intersects with the range so far, so one call for each axis leaves the steps valid on
        // both. The outer maximum keeps an empty range from turning inside out.
        first = std::max(first, low);
        end = std::max(first, std::min(end, high + 1));
    }
};

}  // namespace

bool ZQScreen2D::DrawLine(const ZQPoint* p0, const ZQPoint* p1, const ZQColour* colour) {
    if (!p0 || !p1 || !colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    const ZQSurfaceDesc& surface = lock.Desc();
    const uint16_t p = Pack(pixelFormat, *colour);
    const int64_t dx = int64_t{p1->x} - p0->x;
    const int64_t dy = int64_t{p1->y} - p0->y;
    // Steps run from 0 to n - 1, so the pixel at p1 is left out, and two equal points draw
    // nothing.
    const int64_t n = std::max(std::abs(dx), std::abs(dy));
    // 8.8 fixed point along the longer axis.
    const int64_t divisor = std::max<int64_t>(std::abs(dy) < std::abs(dx) ? std::abs(dx) : std::abs(dy), 1);
    const int64_t stepX = dx * 256 / divisor;
    // From (0, 0) to (10, 4) the steps are 256 and 4 * 256 / 10 = 102, so step 5 has a y of 510,
    // which is pixel row 1 after the shift.
    const int64_t stepY = dy * 256 / divisor;
    const int64_t startX = int64_t{p0->x} * 256;
    const int64_t startY = int64_t{p0->y} * 256;
    // Only the steps whose point lies on the surface are walked, so a line
    // with far-off ends costs no more than its visible part.
    StepRange steps{0, n};
    // Limits are scaled by 256 like the positions. Both calls are needed, since the loop writes
    // without testing the coordinates again.
    steps.LimitTo(startX, stepX, int64_t{surface.width} * 256);
    steps.LimitTo(startY, stepY, int64_t{surface.height} * 256);
    for (int64_t i = steps.first; i < steps.end; ++i) {
        const int64_t px = (startX + i * stepX) >> 8;
        const int64_t py = (startY + i * stepY) >> 8;
        // The pixel is overwritten with the packed colour; the colour's alpha is not used for
        // blending here, unlike in DrawSpan.
        SurfaceRow(surface, int32_t(py))[px] = p;
    }
    return lock.Release();
}

bool ZQScreen2D::DrawRect(const ZQRect* rect, const ZQColour* colour) {
    if (!rect || !colour) return false;
    // All four sides are drawn before their results are combined, so a failure of one does not
    // stop the others. DrawSpan includes its ends, so the right and bottom coordinates themselves
    // are drawn.
    const bool left = DrawVLine(rect->left, rect->top, rect->bottom, colour);
    const bool top = DrawHLine(rect->top, rect->left, rect->right, colour);
    const bool right = DrawVLine(rect->right, rect->top, rect->bottom, colour);
    const bool bottom = DrawHLine(rect->bottom, rect->left, rect->right, colour);
    return left && top && right && bottom;
}

namespace {

// An edge moved inwards by a pixel or two. Saturating keeps an edge at the
// end of the range off the surface instead of wrapping it round onto it; the
// lines clamp to the surface, so nothing drawn changes.
int32_t MovedEdge(int32_t edge, int32_t by) {
    // The sum is formed in 64 bits and then clamped: INT32_MIN moved by -1 stays INT32_MIN.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{edge} + by, INT32_MIN, INT32_MAX));
}

}  // namespace

bool ZQScreen2D::DrawBevelBox(const ZQRect* rect, const ZQColour* fill, const ZQColour* light, const ZQColour* shadow) {
    if (!rect || !fill || !light || !shadow) return false;
    const ZQRect& r = *rect;
    // The rectangle's right and bottom are exclusive, so the last column and row inside it are one
    // less.
    const int32_t lastColumn = MovedEdge(r.right, -1);
    const int32_t lastRow = MovedEdge(r.bottom, -1);
    // The fill goes first so that the edges end up on top. Combining with &= runs every later draw
    // even after a failure.
    bool ok = FillRect(rect, fill);
    if (*light == *shadow) {
        ok &= DrawHLine(r.top, r.left, lastColumn, light);
        ok &= DrawVLine(r.left, r.top, lastRow, light);
        ok &= DrawVLine(lastColumn, r.top, lastRow, shadow);
        ok &= DrawHLine(lastRow, r.left, lastColumn, shadow);
    } else {
        // Shorter edges leave the two corners where light would meet shadow
        // in the fill colour.
        ok &= DrawHLine(r.top, r.left, MovedEdge(r.right, -2), light);
        ok &= DrawVLine(r.left, r.top, MovedEdge(r.bottom, -2), light);
        ok &= DrawVLine(lastColumn, MovedEdge(r.top, 1), lastRow, shadow);
        ok &= DrawHLine(lastRow, MovedEdge(r.left, 1), lastColumn, shadow);
    }
    return ok;
}

namespace {
// Loader threads add images through the cache while the main thread draws.
std::atomic<ZQScreen2D*> screenSingleton{nullptr};
}  // namespace

// Null until SetSingleton has stored a screen, and again after it was given null.
ZQScreen2D* ZQScreen2D::GetSingleton() { return screenSingleton; }

// Stores the pointer without taking ownership, and a screen set earlier is not deleted. The
// destructor does not clear it, so null or another screen must be set before the current one is
// destroyed.
void ZQScreen2D::SetSingleton(ZQScreen2D* screen) { screenSingleton = screen; }
