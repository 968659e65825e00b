#include "engine/render/ZQScreen2D.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"

// Decoded 16-bit images are little-endian words; they are read in place.
static_assert(std::endian::native == std::endian::little);

namespace {

// Where one channel of the 16-bit format sits: its lowest bit and its largest
// value (mask >> shift). The per-pixel rules are stated on channels masked in
// place; working on the channel value itself gives the same results (the
// floors and the half-mask rounding line up bit for bit) while every
// intermediate fits 16 bits, which lets the compiler run eight pixels per
// vector instruction.
struct Channel {
    uint16_t shift;
    uint16_t max;
};

// A layout read from the format at run time, and the game's own 5-5-5 one
// as constants: with constant shifts the compiler keeps every lane at 16
// bits, so the common case runs at twice the speed.
struct Masks {
    Channel r;
    Channel g;
    Channel b;
};

struct Rgb555Layout {
    static constexpr Channel r{10, 31};
    static constexpr Channel g{5, 31};
    static constexpr Channel b{0, 31};
};

Channel ChannelOf(int32_t mask, int32_t shift) { return {uint16_t(shift), uint16_t(uint32_t(mask) >> shift)}; }

Masks MasksOf(const ZQPixelFormat& format) {
    return {ChannelOf(format.redMask, format.redShift), ChannelOf(format.greenMask, format.greenShift),
            ChannelOf(format.blueMask, format.blueShift)};
}

bool IsRgb555(const ZQPixelFormat& format) {
    return format.redMask == 0x7C00 && format.greenMask == 0x03E0 && format.blueMask == 0x001F;
}

// Runs draw(layout) with the layout of format.
template <typename Draw>
void WithLayout(const ZQPixelFormat& format, Draw draw) {
    if (IsRgb555(format)) {
        draw(Rgb555Layout{});
    } else {
        draw(MasksOf(format));
    }
}

inline uint16_t Get(uint16_t pixel, Channel c) { return uint16_t(uint16_t(pixel >> c.shift) & c.max); }
inline uint16_t Put(uint16_t value, Channel c) { return uint16_t(value << c.shift); }

// rule(source channel, destination channel, channel) per channel, ORed.
template <typename L, typename Rule>
inline uint16_t EachChannel(uint16_t s, uint16_t d, const L& k, Rule rule) {
    return uint16_t(Put(rule(Get(s, k.r), Get(d, k.r), k.r), k.r) | Put(rule(Get(s, k.g), Get(d, k.g), k.g), k.g) |
                    Put(rule(Get(s, k.b), Get(d, k.b), k.b), k.b));
}

// D + ((S - D) * a >> 8) with an arithmetic shift, a in 0..256: the same
// floor as (D * (256 - a) + S * a) >> 8, which never goes negative.
template <typename L>
inline uint16_t Blend(uint16_t s, uint16_t d, uint32_t a, const L& k) {
    const uint16_t sa = uint16_t(a);
    const uint16_t da = uint16_t(uint16_t(256) - sa);
    return EachChannel(s, d, k, [sa, da](uint16_t sc, uint16_t dc, Channel) {
        return uint16_t(uint16_t(uint16_t(dc * da) + uint16_t(sc * sa)) >> 8);
    });
}

// A zero source leaves the destination as it is, so no key test is needed.
template <typename L>
inline uint16_t SaturatingAdd(uint16_t s, uint16_t d, const L& k) {
    // Signed 16-bit minimum: one instruction in SSE2, unlike the unsigned one.
    return EachChannel(s, d, k, [](uint16_t sc, uint16_t dc, Channel c) {
        return uint16_t(std::min(int16_t(c.max), int16_t(sc + dc)));
    });
}

// An alpha that is 0 for a zero (key) source pixel: a blend with it keeps
// the destination exactly, and unlike a select it keeps the loop at 16 bits.
inline uint16_t KeyedAlpha(uint16_t s, uint16_t a) { return uint16_t(a & -uint16_t(s != 0)); }

// Adding a colour drops the carry out of each channel: it wraps.
template <typename L>
inline uint16_t WrappingAdd(uint16_t s, uint16_t p, const L& k) {
    return EachChannel(s, p, k, [](uint16_t sc, uint16_t pc, Channel c) { return uint16_t((sc + pc) & c.max); });
}

// x * factor / 256, rounded by half the channel mask; factor 0..256.
inline uint16_t ScaleChannel(uint16_t x, uint16_t factor, Channel c) {
    return uint16_t(uint16_t(x * factor + (c.max >> 1)) >> 8);
}

template <typename L>
inline uint16_t Scale(uint16_t x, uint32_t factor, const L& k) {
    const uint16_t f = uint16_t(factor);
    return EachChannel(x, 0, k, [f](uint16_t xc, uint16_t, Channel c) { return ScaleChannel(xc, f, c); });
}

// A colour as the per-channel factors of a tint (channel x alpha / 255).
struct Tint {
    uint16_t r;
    uint16_t g;
    uint16_t b;
    template <typename L>
    uint16_t Apply(uint16_t x, const L& k) const {
        return uint16_t(Put(ScaleChannel(Get(x, k.r), r, k.r), k.r) | Put(ScaleChannel(Get(x, k.g), g, k.g), k.g) |
                        Put(ScaleChannel(Get(x, k.b), b, k.b), k.b));
    }
};

Tint TintOf(const ZQColour& colour) {
    const uint32_t a = colour.alpha;
    return {uint16_t(colour.red * a / 255u), uint16_t(colour.green * a / 255u), uint16_t(colour.blue * a / 255u)};
}

uint16_t Pack(const ZQPixelFormat& format, const ZQColour& colour) {
    return uint16_t(format.PackColour(colour.red, colour.green, colour.blue));
}

// Constant alphas above 256 mean fully opaque.
uint32_t ClampAlpha(int32_t alpha, uint32_t most) { return std::min(static_cast<uint32_t>(alpha), most); }

inline uint16_t* SurfaceRow(const ZQSurfaceDesc& surface, int32_t y) {
    return reinterpret_cast<uint16_t*>(surface.pixels + size_t(y) * size_t(surface.pitch));
}

// Where the drawn area's pixels come from: the source pixel of the area's
// top-left corner and the distance in pixels from one source row to the next
// (negative for an upside-down copy).
struct SourceRows {
    const uint16_t* first;
    ptrdiff_t stride;
};

struct MapRows {
    const uint8_t* first;
    ptrdiff_t stride;
};

// Runs pixel(s, d, layout) over the drawn area; zero source pixels keep the
// destination when kSkipZero. Branch-free per pixel so that the compiler can
// vectorise the row.
//
// Each row is its own out-of-line function: restrict-qualified parameters are
// what tells the compiler that the rows do not overlap, and a small function
// per layout keeps its vectoriser from giving up on a large inlined body.
template <bool kSkipZero, typename L, typename PixelRule>
[[gnu::noinline]] void BlendRow(const L& k, uint16_t* __restrict dst, const uint16_t* __restrict src, int32_t n,
                                PixelRule pixel) {
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t s = src[i];
        const uint16_t d = dst[i];
        const uint16_t out = pixel(s, d, k);
        dst[i] = (kSkipZero && s == 0) ? d : out;
    }
}

template <bool kSkipZero, typename L, typename PixelRule>
void BlendRowsIn(const L& k, const ZQSurfaceDesc& surface, const ZQRect& area, SourceRows source, PixelRule pixel) {
    const uint16_t* srcRow = source.first;
    for (int32_t y = area.top; y < area.bottom; ++y, srcRow += source.stride)
        BlendRow<kSkipZero>(k, SurfaceRow(surface, y) + area.left, srcRow, area.Width(), pixel);
}

template <bool kSkipZero, typename PixelRule>
void BlendRows(const ZQPixelFormat& format, const ZQSurfaceDesc& surface, const ZQRect& area, SourceRows source,
               PixelRule pixel) {
    WithLayout(format, [&](const auto& k) { BlendRowsIn<kSkipZero>(k, surface, area, source, pixel); });
}

template <typename PixelRule>
void BlendRowsKeyed(bool keyed, const ZQPixelFormat& format, const ZQSurfaceDesc& surface, const ZQRect& area,
                    SourceRows source, PixelRule pixel) {
    if (keyed) {
        BlendRows<true>(format, surface, area, source, pixel);
    } else {
        BlendRows<false>(format, surface, area, source, pixel);
    }
}

template <typename L, typename PixelRule>
[[gnu::noinline]] void BlendRowMapped(const L& k, uint16_t* __restrict dst, const uint16_t* __restrict src,
                                      const uint8_t* __restrict alpha, int32_t n, PixelRule pixel) {
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t s = src[i];
        dst[i] = pixel(s, dst[i], KeyedAlpha(s, alpha[i]), k);
    }
}

// The alpha-mapped rules: pixel(s, d, m, layout) with m the map byte at the
// source position, 0 for zero source pixels (so every rule, ending in a blend
// by m, keeps the destination there).
template <typename L, typename PixelRule>
void BlendRowsMappedIn(const L& k, const ZQSurfaceDesc& surface, const ZQRect& area, SourceRows source, MapRows map,
                       PixelRule pixel) {
    const int32_t n = area.Width();
    const uint16_t* srcRow = source.first;
    const uint8_t* mapRow = map.first;
    for (int32_t y = area.top; y < area.bottom; ++y, srcRow += source.stride, mapRow += map.stride)
        BlendRowMapped(k, SurfaceRow(surface, y) + area.left, srcRow, mapRow, n, pixel);
}

template <typename PixelRule>
void BlendRowsMapped(const ZQPixelFormat& format, const ZQSurfaceDesc& surface, const ZQRect& area, SourceRows source,
                     MapRows map, PixelRule pixel) {
    WithLayout(format, [&](const auto& k) { BlendRowsMappedIn(k, surface, area, source, map, pixel); });
}

void CopyRows(bool keyed, const ZQSurfaceDesc& surface, const ZQRect& area, SourceRows source) {
    if (keyed) {
        BlendRowsIn<true>(Rgb555Layout{}, surface, area, source, [](uint16_t s, uint16_t, const auto&) { return s; });
        return;
    }
    const size_t bytes = size_t(area.Width()) * sizeof(uint16_t);
    const uint16_t* srcRow = source.first;
    for (int32_t y = area.top; y < area.bottom; ++y, srcRow += source.stride) {
        std::memcpy(SurfaceRow(surface, y) + area.left, srcRow, bytes);
    }
}

// Pixels of a rectangle of the surface, rule(d, layout) -> new value.
template <typename L, typename PixelRule>
[[gnu::noinline]] void FillRow(const L& k, uint16_t* __restrict dst, int32_t n, PixelRule pixel) {
    for (int32_t i = 0; i < n; ++i) dst[i] = pixel(dst[i], k);
}

template <typename L, typename PixelRule>
void FillRowsIn(const L& k, const ZQSurfaceDesc& surface, const ZQRect& area, PixelRule pixel) {
    for (int32_t y = area.top; y < area.bottom; ++y)
        FillRow(k, SurfaceRow(surface, y) + area.left, area.Width(), pixel);
}

template <typename PixelRule>
void FillRows(const ZQPixelFormat& format, const ZQSurfaceDesc& surface, const ZQRect& area, PixelRule pixel) {
    WithLayout(format, [&](const auto& k) { FillRowsIn(k, surface, area, pixel); });
}

// A solid colour needs no layout.
void FillSolid(const ZQSurfaceDesc& surface, const ZQRect& area, uint16_t value) {
    FillRowsIn(Rgb555Layout{}, surface, area, [value](uint16_t, const auto&) { return value; });
}

// A rectangle given in 64 bits (so that positions plus sizes cannot
// overflow) limited to the surface.
ZQRect LimitToSurface(int64_t left, int64_t right, int64_t top, int64_t bottom, const ZQSurfaceDesc& surface) {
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
    ~SurfaceLock() {
        if (locked) screen.Unlock();
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    bool IsLocked() const { return locked; }
    // Locked onto 16-bit pixels that the renderer can write.
    bool IsDrawable() const {
        return locked && desc.pixels && desc.bytesPerPixel == 2 && desc.width > 0 && desc.height > 0 &&
               desc.pitch >= desc.width * 2;
    }
    const ZQSurfaceDesc& Desc() const { return desc; }
    // Unlocks early and hands back Unlock's result.
    bool Release() {
        if (!locked) return false;
        locked = false;
        return screen.Unlock();
    }

private:
    ZQScreen2D& screen;
    ZQSurfaceDesc desc;
    bool locked = false;
};

bool IsAlphaMapFor(const ZQRawImage* map, const ZQImageSurface& image) {
    return map && map->BitsPerPixel() == 8 && map->Pixels() && map->Width() > 0 && map->Height() > 0 &&
           uint32_t(map->Width()) == image.Width() && uint32_t(map->Height()) == image.Height() &&
           map->PixelBytes() >= size_t(map->Height()) * map->RowBytes();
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

bool ZQScreen2D::Destroy() { return FreeAllImages(); }

ZQImageSurface* ZQScreen2D::FindImage(int32_t handle) const { return images ? images->Find(handle) : nullptr; }

ZQRect ZQScreen2D::SurfaceRect(const ZQSurfaceDesc& surface) { return ZQRect{0, surface.width, 0, surface.height}; }

void ZQScreen2D::MarkAllDirtyIfUntracked(const ZQSurfaceDesc& surface) {
    if (dirtyTracking) return;
    const ZQRect all = SurfaceRect(surface);
    AddDirtyRect(&all, false);
}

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
    width = std::min(width, imageW - sx);
    height = std::min(height, imageH - sy);
    if (width <= 0 || height <= 0) return false;
    const ZQRect onSurface = LimitToSurface(left, left + width, top, top + height, surface);
    if (onSurface.IsEmpty()) return false;
    area->drawn = ClipToDirty(onSurface);
    if (area->drawn.IsEmpty()) return false;
    area->srcLeft = static_cast<int32_t>(sx + (area->drawn.left - left));
    area->srcTop = static_cast<int32_t>(sy + (area->drawn.top - top));
    return true;
}

bool ZQScreen2D::PrepareImageArea(const ZQImageSurface& image, int32_t x, int32_t y, int32_t srcX, int32_t srcY,
                                  int32_t w, int32_t h, const ZQSurfaceDesc& surface, BlitArea* area) const {
    return PrepareArea(image.Width(), image.Height(), int64_t{x} - image.hotspotX, int64_t{y} - image.hotspotY, srcX,
                       srcY, w, h, surface, area);
}

namespace {

SourceRows RowsFrom(const ZQImageSurface& image, int32_t srcLeft, int32_t srcTop) {
    return {image.Row(uint32_t(srcTop)) + srcLeft, ptrdiff_t(image.Width())};
}

MapRows MapRowsFrom(const ZQRawImage& map, int32_t srcLeft, int32_t srcTop) {
    return {map.Row(srcTop) + srcLeft, ptrdiff_t(map.Width())};
}

}  // namespace

// ---- copies and constant blends ----

bool ZQScreen2D::Blit(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                      bool keyed) {
    ZQImageSurface* image = FindImage(handle);
    return image && BlitImage(image, x, y, srcX, srcY, w, h, keyed);
}

bool ZQScreen2D::BlitImage(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                           int32_t h, bool keyed) {
    if (!image) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    MarkAllDirtyIfUntracked(lock.Desc());
    BlitArea area;
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    CopyRows(keyed, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop));
    return true;
}

bool ZQScreen2D::BlitAlpha(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                           int32_t alpha, bool keyed) {
    ZQImageSurface* image = FindImage(handle);
    return image && BlitImageAlpha(image, x, y, srcX, srcY, w, h, alpha, keyed);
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
        BlendRows<false>(pixelFormat, lock.Desc(), area.drawn, rows,
                         [](uint16_t s, uint16_t d, const auto& k) { return SaturatingAdd(s, d, k); });
        return true;
    }
    const uint32_t a = ClampAlpha(alpha, 256);
    if (a == 256) {
        CopyRows(keyed, lock.Desc(), area.drawn, rows);
        return true;
    }
    if (keyed) {
        BlendRows<false>(pixelFormat, lock.Desc(), area.drawn, rows,
                         [a](uint16_t s, uint16_t d, const auto& k) { return Blend(s, d, KeyedAlpha(s, a), k); });
    } else {
        BlendRows<false>(pixelFormat, lock.Desc(), area.drawn, rows,
                         [a](uint16_t s, uint16_t d, const auto& k) { return Blend(s, d, a, k); });
    }
    return true;
}

bool ZQScreen2D::BlitTinted(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                            bool keyed, const ZQColour* colour) {
    ZQImageSurface* image = FindImage(handle);
    return image && BlitImageTinted(image, x, y, srcX, srcY, w, h, keyed, colour);
}

bool ZQScreen2D::BlitImageTinted(ZQImageSurface* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                 int32_t h, bool keyed, const ZQColour* colour) {
    if (!image || !colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    MarkAllDirtyIfUntracked(lock.Desc());
    BlitArea area;
    if (!PrepareImageArea(*image, x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
    const Tint tint = TintOf(*colour);
    BlendRowsKeyed(keyed, pixelFormat, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop),
                   [tint](uint16_t s, uint16_t, const auto& k) { return tint.Apply(s, k); });
    return true;
}

bool ZQScreen2D::BlitFlipped(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                             bool keyed) {
    ZQImageSurface* image = FindImage(handle);
    return image && BlitImageFlipped(image, x, y, srcX, srcY, w, h, keyed);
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
    const SourceRows rows{image->Row(firstRow) + area.srcLeft, -ptrdiff_t(image->Width())};
    CopyRows(keyed, lock.Desc(), area.drawn, rows);
    return true;
}

bool ZQScreen2D::BlitScaled(int32_t handle, int32_t x, int32_t y, int32_t destW, int32_t destH, int32_t srcX,
                            int32_t srcY, int32_t srcW, int32_t srcH, bool keyed) {
    ZQImageSurface* image = FindImage(handle);
    return image && BlitImageScaled(image, x, y, destW, destH, srcX, srcY, srcW, srcH, keyed);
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
    const int64_t windowW = std::min<int64_t>(static_cast<uint32_t>(srcW), imageW - srcX);
    const int64_t windowH = std::min<int64_t>(static_cast<uint32_t>(srcH), imageH - srcY);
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
    std::vector<uint32_t> columns(size_t(drawn.Width()));
    float fx = float(drawn.left - int64_t{x}) * stepX;
    for (uint32_t& column : columns) {
        column = uint32_t(srcX + std::min<int64_t>(int64_t(fx), windowW - 1));
        fx += stepX;
    }
    float fy = float(drawn.top - int64_t{y}) * stepY;
    const size_t n = columns.size();
    int64_t previousRow = -1;
    for (int32_t row = drawn.top; row < drawn.bottom; ++row, fy += stepY) {
        const int64_t sourceRow = srcY + std::min<int64_t>(int64_t(fy), windowH - 1);
        uint16_t* dst = SurfaceRow(surface, row) + drawn.left;
        // Enlarged unkeyed rows that sample the same source row are equal:
        // the row above is copied instead of sampled again.
        if (!keyed && sourceRow == previousRow) {
            std::memcpy(dst, SurfaceRow(surface, row - 1) + drawn.left, n * sizeof(uint16_t));
            continue;
        }
        previousRow = sourceRow;
        const uint16_t* src = image->Row(uint32_t(sourceRow));
        if (keyed) {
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
    if (clear) FillSolid(surface, clipped, 0);
    return true;
}

bool ZQScreen2D::AddDirtyRects(const ZQDirtyRectList* list) {
    if (!list) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return true;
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
    if (!dirtyRects.AddListOffset(*list, *offset)) {
        dirtyRects.Clear();
        dirtyRects.Add(SurfaceRect(lock.Desc()));
    }
    return true;
}

void ZQScreen2D::ResetDirtyRects() { dirtyRects.Clear(); }

void ZQScreen2D::SetDirtyTracking(bool on) { dirtyTracking = on ? 1 : 0; }

const ZQDirtyRectList* ZQScreen2D::GetDirtyRects() const { return &dirtyRects; }

// ---- image store ----

bool ZQScreen2D::CreateImage(const ZQRawImage* image, int32_t* outHandle, int flags) {
    if (!images || !image || !outHandle) return false;
    auto surface = std::make_unique<ZQImageSurface>();
    if (!surface->CreateFromRawImage(*image, pixelFormat, flags)) return false;
    const int32_t handle = images->Add(std::move(surface));
    if (handle == ZQImageStore::kNoHandle) return false;
    *outHandle = handle;
    return true;
}

bool ZQScreen2D::AddImage(ZQImageSurface* surface, int32_t* outHandle) {
    std::unique_ptr<ZQImageSurface> owned(surface);
    if (!images || !owned || !outHandle) return false;
    const int32_t handle = images->Add(std::move(owned));
    if (handle == ZQImageStore::kNoHandle) return false;
    *outHandle = handle;
    return true;
}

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
    if (!image || image->lockCount != 0) return false;
    auto half = std::make_unique<ZQImageSurface>();
    const uint32_t halfW = image->Width() >> 1;
    const uint32_t halfH = image->Height() >> 1;
    half->Allocate(halfW, halfH);
    for (uint32_t i = 0; i < halfH; ++i) {
        const uint16_t* src = image->Row(2 * i);
        uint16_t* dst = half->Row(i);
        for (uint32_t j = 0; j < halfW; ++j) dst[j] = src[2 * j];
    }
    return images->Replace(handle, std::move(half));
}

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
    const uint16_t p = Pack(pixelFormat, *colour);
    BlendRowsKeyed(keyed, pixelFormat, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop),
                   [p](uint16_t s, uint16_t, const auto& k) { return WrappingAdd(s, p, k); });
    return true;
}

bool ZQScreen2D::BlitRaw16(const ZQRawImage* image, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                           int32_t h, bool keyed) {
    if (!image || image->BitsPerPixel() != 16 || !image->Pixels() ||
        image->PixelBytes() < size_t(image->Height()) * image->RowBytes())
        return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    BlitArea area;
    if (!PrepareArea(image->Width(), image->Height(), x, y, srcX, srcY, w, h, lock.Desc(), &area)) return true;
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
    const uint32_t a = ClampAlpha(alpha, 256);
    // A zero source adds no light, which is how the key is skipped.
    BlendRows<false>(pixelFormat, lock.Desc(), area.drawn, RowsFrom(*image, area.srcLeft, area.srcTop),
                     [a](uint16_t s, uint16_t d, const auto& k) { return SaturatingAdd(Scale(s, a, k), d, k); });
    return true;
}

template <typename PixelRule>
bool ZQScreen2D::BlitMapped(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                            const ZQRawImage* alphaMap, PixelRule pixel) {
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
    return BlitMapped(handle, x, y, srcX, srcY, w, h, alphaMap,
                      [](uint16_t s, uint16_t d, uint16_t m, const auto& k) { return Blend(s, d, m, k); });
}

bool ZQScreen2D::BlitAlphaMapFaded(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                   int32_t h, const ZQRawImage* alphaMap, int32_t alpha) {
    const uint32_t f = ClampAlpha(alpha, 255);
    return BlitMapped(handle, x, y, srcX, srcY, w, h, alphaMap,
                      [f](uint16_t s, uint16_t d, uint16_t m, const auto& k) { return Blend(s, d, (m * f) >> 8, k); });
}

bool ZQScreen2D::BlitAlphaMapTinted(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                    int32_t h, const ZQRawImage* alphaMap, const ZQColour* colour) {
    if (!colour) return false;
    const Tint tint = TintOf(*colour);
    return BlitMapped(
        handle, x, y, srcX, srcY, w, h, alphaMap,
        [tint](uint16_t s, uint16_t d, uint16_t m, const auto& k) { return Blend(tint.Apply(s, k), d, m, k); });
}

bool ZQScreen2D::BlitAlphaMapColour(int32_t handle, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w,
                                    int32_t h, const ZQRawImage* alphaMap, const ZQColour* colour) {
    if (!colour) return false;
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
    SurfaceLock lock(*this);
    if (!lock.IsLocked()) return false;
    const int64_t tileW = image->Width();
    const int64_t tileH = image->Height();
    if (tileW == 0 || tileH == 0 || !lock.IsDrawable()) return true;
    // An offset beyond the image starts the same way as its remainder.
    const int64_t firstSrcX = ((int64_t{offX} % tileW) + tileW) % tileW;
    const int64_t firstSrcY = ((int64_t{offY} % tileH) + tileH) % tileH;
    const int64_t areaRight = int64_t{x} + w;
    const int64_t areaBottom = int64_t{y} + h;
    // Tiles wholly left of or above the surface draw nothing; they are
    // skipped arithmetically, and the walk ends at the surface's far edge.
    const int64_t surfaceW = lock.Desc().width;
    const int64_t surfaceH = lock.Desc().height;
    int64_t row = y;
    int64_t srcRow = firstSrcY;
    while (row < areaBottom && row - image->hotspotY < surfaceH) {
        const int64_t fullH = tileH - srcRow;
        const int64_t drawH = std::min(fullH, areaBottom - row);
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
                srcColumn = 0;
            }
        } else if (srcRow == 0) {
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
    return TileArea(handle, offX, offY, x, y, w, h,
                    [this, keyed](ZQImageSurface* image, int32_t column, int32_t row, int32_t sx, int32_t sy,
                                  int32_t tw, int32_t th) { BlitImage(image, column, row, sx, sy, tw, th, keyed); });
}

bool ZQScreen2D::BlitTiled(int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h, bool keyed) {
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
    const Tint tint = TintOf(*colour);
    FillRows(pixelFormat, surface, drawn, [tint](uint16_t d, const auto& k) { return tint.Apply(d, k); });
    return true;
}

bool ZQScreen2D::FillRect(const ZQRect* rect, const ZQColour* colour) {
    if (!rect || !colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    const ZQSurfaceDesc& surface = lock.Desc();
    ZQRect onSurface;
    if (rect->Intersect(SurfaceRect(surface), &onSurface)) {
        const ZQRect drawn = ClipToDirty(onSurface);
        const uint16_t p = Pack(pixelFormat, *colour);
        if (colour->alpha == 255) {
            FillSolid(surface, drawn, p);
        } else {
            const uint32_t a = colour->alpha;
            FillRows(pixelFormat, surface, drawn, [p, a](uint16_t d, const auto& k) { return Blend(p, d, a, k); });
        }
    }
    return lock.Release();
}

bool ZQScreen2D::DrawSpan(bool horizontal, int32_t fixed, int32_t from, int32_t to, const ZQColour* colour) {
    if (!colour) return false;
    SurfaceLock lock(*this);
    if (!lock.IsDrawable()) return false;
    const ZQSurfaceDesc& surface = lock.Desc();
    const int32_t across = horizontal ? surface.height : surface.width;
    const int32_t along = horizontal ? surface.width : surface.height;
    if (fixed < 0 || fixed >= across) return lock.Release();
    from = std::clamp(from, 0, along - 1);
    to = std::clamp(to, 0, along - 1);
    if (to < from) return lock.Release();
    const ZQRect span = horizontal ? ZQRect{from, to + 1, fixed, fixed + 1} : ZQRect{fixed, fixed + 1, from, to + 1};
    const uint16_t p = Pack(pixelFormat, *colour);
    if (colour->alpha == 255) {
        FillSolid(surface, span, p);
    } else {
        const uint32_t a = colour->alpha;
        FillRows(pixelFormat, surface, span, [p, a](uint16_t d, const auto& k) { return Blend(p, d, a, k); });
    }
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
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The steps i in [first, end) of a line, narrowed to those where
// start + i * step lies in [0, limit).
struct StepRange {
    int64_t first;
    int64_t end;

    void LimitTo(int64_t start, int64_t step, int64_t limit) {
        int64_t low = 0;
        int64_t high = 0;  // last step inside, inclusive
        if (step == 0) {
            if (start >= 0 && start < limit) return;
            end = first;
            return;
        }
        if (step > 0) {
            low = FloorDiv(-start + step - 1, step);
            high = FloorDiv(limit - 1 - start, step);
        } else {
            low = FloorDiv(start - limit, -step) + 1;
            high = FloorDiv(start, -step);
        }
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
    const int64_t n = std::max(std::abs(dx), std::abs(dy));
    // 8.8 fixed point along the longer axis.
    const int64_t divisor = std::max<int64_t>(std::abs(dy) < std::abs(dx) ? std::abs(dx) : std::abs(dy), 1);
    const int64_t stepX = dx * 256 / divisor;
    const int64_t stepY = dy * 256 / divisor;
    const int64_t startX = int64_t{p0->x} * 256;
    const int64_t startY = int64_t{p0->y} * 256;
    // Only the steps whose point lies on the surface are walked, so a line
    // with far-off ends costs no more than its visible part.
    StepRange steps{0, n};
    steps.LimitTo(startX, stepX, int64_t{surface.width} * 256);
    steps.LimitTo(startY, stepY, int64_t{surface.height} * 256);
    for (int64_t i = steps.first; i < steps.end; ++i) {
        const int64_t px = (startX + i * stepX) >> 8;
        const int64_t py = (startY + i * stepY) >> 8;
        SurfaceRow(surface, int32_t(py))[px] = p;
    }
    return lock.Release();
}

bool ZQScreen2D::DrawRect(const ZQRect* rect, const ZQColour* colour) {
    if (!rect || !colour) return false;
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
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{edge} + by, INT32_MIN, INT32_MAX));
}

}  // namespace

bool ZQScreen2D::DrawBevelBox(const ZQRect* rect, const ZQColour* fill, const ZQColour* light, const ZQColour* shadow) {
    if (!rect || !fill || !light || !shadow) return false;
    const ZQRect& r = *rect;
    const int32_t lastColumn = MovedEdge(r.right, -1);
    const int32_t lastRow = MovedEdge(r.bottom, -1);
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

ZQScreen2D* ZQScreen2D::GetSingleton() { return screenSingleton; }

void ZQScreen2D::SetSingleton(ZQScreen2D* screen) { screenSingleton = screen; }
