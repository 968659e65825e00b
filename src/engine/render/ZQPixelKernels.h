#pragma once
// The renderer's per-pixel rules and the row loops that run them over a
// drawn area of the 16-bit surface. Only the software renderer includes
// this; it is a header because every rule is a template over the layout.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/render/ZQColour.h"
#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQRect.h"
#include "engine/render/ZQSurfaceDesc.h"

// Decoded 16-bit images are little-endian words; they are read in place.
static_assert(std::endian::native == std::endian::little);

namespace ZQPixelKernels {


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

inline Channel ChannelOf(int32_t mask, int32_t shift) { return {uint16_t(shift), uint16_t(uint32_t(mask) >> shift)}; }

inline Masks MasksOf(const ZQPixelFormat& format) {
    return {ChannelOf(format.redMask, format.redShift), ChannelOf(format.greenMask, format.greenShift),
            ChannelOf(format.blueMask, format.blueShift)};
}

inline bool IsRgb555(const ZQPixelFormat& format) {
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

inline Tint TintOf(const ZQColour& colour) {
    const uint32_t a = colour.alpha;
    return {uint16_t(colour.red * a / 255u), uint16_t(colour.green * a / 255u), uint16_t(colour.blue * a / 255u)};
}

inline uint16_t Pack(const ZQPixelFormat& format, const ZQColour& colour) {
    return uint16_t(format.PackColour(colour.red, colour.green, colour.blue));
}

// Constant alphas above 256 mean fully opaque.
inline uint32_t ClampAlpha(int32_t alpha, uint32_t most) { return std::min(static_cast<uint32_t>(alpha), most); }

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

// The vector width the row loops are compiled for, chosen once from what the
// processor has. Every variant runs the same integer code, so the pixels are
// the same whichever runs; only the number of pixels per instruction differs
// (8 with the SSE2 every x86-64 has, 16 with AVX2, 32 with AVX-512).
enum class VectorWidth { kSse2, kAvx2, kAvx512 };

#if defined(__x86_64__)
#define ZQ_TARGET_AVX2 gnu::target("arch=x86-64-v3")
#define ZQ_TARGET_AVX512 gnu::target("arch=x86-64-v4")
#else
#define ZQ_TARGET_AVX2
#define ZQ_TARGET_AVX512
#endif

inline VectorWidth HostVectorWidth();

// The widest variant worth its set-up for a row of n pixels: a glyph's short
// rows would spend their time in the wide loop's tail.
inline VectorWidth RowVectorWidth(int32_t n) {
    const VectorWidth host = HostVectorWidth();
    if (n < 16) return VectorWidth::kSse2;
    if (n < 64 && host == VectorWidth::kAvx512) return VectorWidth::kAvx2;
    return host;
}

inline VectorWidth HostVectorWidth() {
#if !defined(__x86_64__)
    return VectorWidth::kSse2;
#endif
    static const VectorWidth width = [] {
        __builtin_cpu_init();
        // The features of each level by name: the level names themselves
        // are known to g++ 12 but not to clang 14 (the fuzz build).
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
            __builtin_cpu_supports("fma"))
            return VectorWidth::kAvx512;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
            __builtin_cpu_supports("fma"))
            return VectorWidth::kAvx2;
        return VectorWidth::kSse2;
    }();
    return width;
}

// Runs pixel(s, d, layout) over the drawn area; zero source pixels keep the
// destination when kSkipZero. Branch-free per pixel so that the compiler can
// vectorise the row.
//
// Each row is its own out-of-line function: restrict-qualified parameters are
// what tells the compiler that the rows do not overlap, and a small function
// per layout keeps its vectoriser from giving up on a large inlined body.
template <bool kSkipZero, typename L, typename PixelRule>
[[gnu::always_inline]] inline void BlendRowBody(const L& k, uint16_t* __restrict dst, const uint16_t* __restrict src,
                                                int32_t n, PixelRule pixel) {
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t s = src[i];
        const uint16_t d = dst[i];
        const uint16_t out = pixel(s, d, k);
        dst[i] = (kSkipZero && s == 0) ? d : out;
    }
}

// One out-of-line copy of a row body per vector width.
#define ZQ_ROW_VARIANTS(Name, Body, Params, Args)                                                     \
    template <bool kSkipZero, typename L, typename PixelRule>                                         \
    [[gnu::noinline]] void Name##Sse2 Params { Body<kSkipZero> Args; }                               \
    template <bool kSkipZero, typename L, typename PixelRule>                                         \
    [[gnu::noinline, ZQ_TARGET_AVX2]] void Name##Avx2 Params { Body<kSkipZero> Args; }              \
    template <bool kSkipZero, typename L, typename PixelRule>                                         \
    [[gnu::noinline, ZQ_TARGET_AVX512]] void Name##Avx512 Params { Body<kSkipZero> Args; }

ZQ_ROW_VARIANTS(BlendRow, BlendRowBody,
                (const L& k, uint16_t* __restrict dst, const uint16_t* __restrict src, int32_t n, PixelRule pixel),
                (k, dst, src, n, pixel))

template <bool kSkipZero, typename L, typename PixelRule>
void BlendRow(const L& k, uint16_t* dst, const uint16_t* src, int32_t n, PixelRule pixel) {
    switch (RowVectorWidth(n)) {
    case VectorWidth::kAvx512:
        return BlendRowAvx512<kSkipZero>(k, dst, src, n, pixel);
    case VectorWidth::kAvx2:
        return BlendRowAvx2<kSkipZero>(k, dst, src, n, pixel);
    default:
        return BlendRowSse2<kSkipZero>(k, dst, src, n, pixel);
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

// Zero source pixels are handled by the rule here, so the flag that the
// variants pass on is unused.
template <bool, typename L, typename PixelRule>
[[gnu::always_inline]] inline void BlendRowMappedBody(const L& k, uint16_t* __restrict dst,
                                                      const uint16_t* __restrict src, const uint8_t* __restrict alpha,
                                                      int32_t n, PixelRule pixel) {
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t s = src[i];
        dst[i] = pixel(s, dst[i], KeyedAlpha(s, alpha[i]), k);
    }
}

ZQ_ROW_VARIANTS(BlendRowMapped, BlendRowMappedBody,
                (const L& k, uint16_t* __restrict dst, const uint16_t* __restrict src,
                 const uint8_t* __restrict alpha, int32_t n, PixelRule pixel),
                (k, dst, src, alpha, n, pixel))
#undef ZQ_ROW_VARIANTS
#undef ZQ_TARGET_AVX2
#undef ZQ_TARGET_AVX512

template <typename L, typename PixelRule>
void BlendRowMapped(const L& k, uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int32_t n,
                    PixelRule pixel) {
    switch (RowVectorWidth(n)) {
    case VectorWidth::kAvx512:
        return BlendRowMappedAvx512<false>(k, dst, src, alpha, n, pixel);
    case VectorWidth::kAvx2:
        return BlendRowMappedAvx2<false>(k, dst, src, alpha, n, pixel);
    default:
        return BlendRowMappedSse2<false>(k, dst, src, alpha, n, pixel);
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

inline void CopyRows(bool keyed, const ZQSurfaceDesc& surface, const ZQRect& area, SourceRows source) {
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
inline void FillSolid(const ZQSurfaceDesc& surface, const ZQRect& area, uint16_t value) {
    FillRowsIn(Rgb555Layout{}, surface, area, [value](uint16_t, const auto&) { return value; });
}

}  // namespace ZQPixelKernels
