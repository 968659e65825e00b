/*
 * Paints shapes on a floating-point RGBA canvas and converts the result to bitmaps. Most shapes
 * work alike: a distance function says how far a point lies from the outline, Coverage turns that
 * into a soft edge, and Canvas::Paint is given a function yielding the colour at a point. Colours
 * are kept with straight alpha, so Blend and Add weight by alpha and divide it out again. For
 * output, Quantise dithers to 5 bits a channel and sets transparent pixels to the black key;
 * ToImage24, ToImage15 and ToImage8 store what it yields, while the grey maps bypass it.
 */
#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BmpWriter.h"
#include "ByteOutput.h"
#include "ImageListWriter.h"

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Equal inputs give equal results, so a texture comes out the same in every run. Negative
// coordinates wrap to unsigned. The shifts fold high bits down, which matters because Noise uses
// just the low 16.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring noise cells join without a
// crease.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

} // namespace

Rgba Rgb(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// t is not clamped: outside 0 to 1 it extrapolates, so callers clamp where that matters.
Rgba Mix(Rgba from, Rgba to, float t)
{
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// Channels may pass 1 here; Blend clamps them when it draws.
Rgba Scaled(Rgba colour, float k) { return {colour.r * k, colour.g * k, colour.b * k, colour.a}; }

Rgba WithAlpha(Rgba colour, float a) { return {colour.r, colour.g, colour.b, a}; }

Canvas::Canvas(int width, int height, Rgba fill) : width(width), height(height), pixels(size_t(width) * size_t(height), fill) {}

// Source-over for straight alpha. With sa = 0.5 over a pixel of alpha 0.5, oa is 0.75 and dw is
// 0.25, so the new colour weighs two thirds and the old one third. Over an empty pixel dw is 0 and
// the colour is taken unchanged.
void Canvas::Blend(int x, int y, Rgba colour, float coverage)
{
    if (!Inside(x, y))
        return;
    const float sa = Clamp01(colour.a * coverage);
    if (sa <= 0.0f)
        return;
    Rgba& d = At(x, y);
    const float oa = sa + d.a * (1.0f - sa);
    if (oa <= 0.0f)
        return;
    const float dw = d.a * (1.0f - sa);
    d.r = (Clamp01(colour.r) * sa + d.r * dw) / oa;
    d.g = (Clamp01(colour.g) * sa + d.g * dw) / oa;
    d.b = (Clamp01(colour.b) * sa + d.b * dw) / oa;
    d.a = oa;
}

// Takes its strength from amount alone; colour.a plays no part. The early return for amounts of 0
// or less also keeps the divisor a above zero.
void Canvas::Add(int x, int y, Rgba colour, float amount)
{
    if (!Inside(x, y) || amount <= 0.0f)
        return;
    // Light is summed premultiplied; onto an empty pixel it shows in its own colour.
    Rgba& d = At(x, y);
    // Alpha rises to the stronger of the two instead of accumulating: adding 0.25 of a channel of
    // 0.8 to an empty pixel gives 0.8 * 0.25 / 0.25 = 0.8 at alpha 0.25.
    const float a = std::max(d.a, Clamp01(amount));
    d.r = Clamp01((d.r * d.a + colour.r * amount) / a);
    d.g = Clamp01((d.g * d.a + colour.g * amount) / a);
    d.b = Clamp01((d.b * d.a + colour.b * amount) / a);
    d.a = a;
}

// Blend skips pixels outside the canvas, so x and y may be negative or the source may overhang.
void Canvas::Draw(const Canvas& source, int x, int y, float opacity)
{
    for (int sy = 0; sy < source.Height(); ++sy)
        for (int sx = 0; sx < source.Width(); ++sx)
            Blend(x + sx, y + sy, source.At(sx, sy), opacity);
}

// Signed distance to a rounded box: negative inside, 0 on the outline, positive outside. The
// corner radius is cut to the smaller half side, so an oversized one gives a pill shape. With
// radius 0, a point 3 right of and 4 below the lower right corner is 5 away, and the centre of a
// 20 x 10 box gives -5.
float BoxDistance(float px, float py, float cx, float cy, float halfW, float halfH, float radius)
{
    radius = std::min({radius, halfW, halfH});
    const float qx = std::fabs(px - cx) - (halfW - radius);
    const float qy = std::fabs(py - cy) - (halfH - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float CircleDistance(float px, float py, float cx, float cy, float radius) { return std::hypot(px - cx, py - cy) - radius; }

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float vx = bx - ax, vy = by - ay;
    const float len2 = vx * vx + vy * vy;
    // Clamping t to the ends of the segment gives lines round caps. Equal end points would divide
    // by zero, so they are treated as a point and a line becomes a dot.
    const float t = len2 > 0 ? Clamp01(((px - ax) * vx + (py - ay) * vy) / len2) : 0.0f;
    return std::hypot(px - (ax + vx * t), py - (ay + vy * t));
}

// A ramp one pixel wide centred on the outline: full at -0.5, half at 0, nothing from 0.5 on.
float Coverage(float distance) { return Clamp01(0.5f - distance); }

// Value noise from 0 to 1: the hashed values at the four surrounding grid corners, blended across
// and then down. floor rather than a plain cast keeps the cells even for negative coordinates,
// where a cast would round towards zero.
float Noise(float x, float y, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    auto at = [&](int32_t dx, int32_t dy) { return (Hash(ix + dx, iy + dy, seed) & 0xFFFF) / 65535.0f; };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

float FractalNoise(float x, float y, uint32_t seed, int octaves)
{
    float sum = 0, weight = 0, amplitude = 1, frequency = 1;
    for (int k = 0; k < octaves; ++k) {
        // Each octave has twice the detail, half the weight and its own seed, so the patterns do
        // not line up at the origin. Three octaves weigh 1 + 0.5 + 0.25 = 1.75, and dividing by
        // that keeps the result within 0 to 1.
        sum += Noise(x * frequency, y * frequency, seed + uint32_t(k) * 101u) * amplitude;
        weight += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return weight > 0 ? sum / weight : 0.0f;
}

void FillCircle(Canvas& canvas, float cx, float cy, float radius, Rgba colour)
{
    canvas.Paint([&](float px, float py) { return WithAlpha(colour, colour.a * Coverage(CircleDistance(px, py, cx, cy, radius))); });
}

void FillBox(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Rgba colour)
{
    // Equal end colours make the gradient flat.
    FillGradientBox(canvas, x0, y0, x1, y1, radius, colour, colour);
}

void FillGradientBox(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Rgba top, Rgba bottom)
{
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
    canvas.Paint([&](float px, float py) {
        // The divisor is held at 1 or more, so a box of no height does not divide by zero.
        const Rgba c = Mix(top, bottom, Clamp01((py - y0) / std::max(1.0f, y1 - y0)));
        return WithAlpha(c, c.a * Coverage(BoxDistance(px, py, cx, cy, hw, hh, radius)));
    });
}

void StrokeLine(Canvas& canvas, float ax, float ay, float bx, float by, float width, Rgba colour)
{
    canvas.Paint([&](float px, float py) {
        // Taking half the width off the distance to the centre line moves the outline outwards to
        // the edges of the stroke.
        return WithAlpha(colour, colour.a * Coverage(SegmentDistance(px, py, ax, ay, bx, by) - width * 0.5f));
    });
}

void StrokeCircle(Canvas& canvas, float cx, float cy, float radius, float width, Rgba colour)
{
    canvas.Paint([&](float px, float py) {
        // The absolute distance makes a ring centred on the radius: radius 10 and width 4 cover 8
        // to 12.
        return WithAlpha(colour, colour.a * Coverage(std::fabs(CircleDistance(px, py, cx, cy, radius)) - width * 0.5f));
    });
}

void FillPolygon(Canvas& canvas, const std::vector<std::pair<float, float>>& points, Rgba colour)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    // Even-odd test: a ray to the right flips the state at each edge it crosses, so where a
    // polygon overlaps itself twice there is a hole. j trails i and starts at the last point,
    // which closes the outline.
    auto inside = [&](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // One end is compared strictly and the other not, so a corner shared by two edges is
            // not counted double, and a level edge is skipped before it could divide by zero.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
    canvas.Paint([&](float px, float py) {
        // Polygons have no distance function here, so the soft edge comes from a 4 x 4 grid of
        // samples within the pixel; 8 hits of 16 give half the alpha.
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                hits += inside(px - 0.5f + (sx + 0.5f) / 4.0f, py - 0.5f + (sy + 0.5f) / 4.0f);
        return WithAlpha(colour, colour.a * hits / 16.0f);
    });
}

// Shades a box as if its edge sloped away from a raised face. The distance field supplies both the
// edge softness and the slope direction; the colour is then built in steps: rim light, face
// gradient, grain, outline and sheen. A sunken box inverts the rim light and face gradient and
// gets no sheen.
void DrawBevelBox(Canvas& canvas, float x0, float y0, float x1, float y1, Rgba base, const BevelStyle& style)
{
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
    const float sign = style.sunken ? -1.0f : 1.0f;
    canvas.Paint([&](float px, float py) {
        const float d = BoxDistance(px, py, cx, cy, hw, hh, style.radius);
        const float cover = Coverage(d);
        if (cover <= 0.0f)
            return Rgba{};
        // The rim tilts outward; its normal follows the distance field's gradient.
        const float e = 0.25f;
        float nx = BoxDistance(px + e, py, cx, cy, hw, hh, style.radius) - BoxDistance(px - e, py, cx, cy, hw, hh, style.radius);
        float ny = BoxDistance(px, py + e, cx, cy, hw, hh, style.radius) - BoxDistance(px, py - e, cx, cy, hw, hh, style.radius);
        const float len = std::hypot(nx, ny);
        // The gradient can vanish, as at the centre of the box, and must not be normalised there.
        if (len > 0) {
            nx /= len;
            ny /= len;
        }
        const float depth = -d; // distance in from the edge
        // Strongest at the edge and gone at the bevel depth: with a bevel of 4, a point 1 inside
        // has 0.75. No bevel means no rim.
        const float rim = style.bevel > 0 ? Clamp01(1.0f - depth / style.bevel) : 0.0f;
        const float facing = (nx * Light::x + ny * Light::y) / 0.806f; // -1 shaded .. 1 lit
        float shade = 1.0f + sign * facing * rim * style.strength;
        // The face: lighter towards the top, as a slightly curved surface would be.
        const float v = (py - y0) / std::max(1.0f, y1 - y0);
        // The factor is 1 + faceGradient at the top, 1 in the middle and 1 - faceGradient at the
        // bottom.
        shade *= 1.0f + style.faceGradient * (0.5f - v) * 2.0f * sign;
        if (style.grain > 0)
            shade *= 1.0f + style.grain * (FractalNoise(px * 0.35f, py * 0.35f, style.seed, 3) - 0.5f);
        Rgba c = Scaled(base, shade);
        // A thin dark outline keeps the shape crisp on any background.
        const float outline = Clamp01(1.0f - depth);
        c = Mix(c, Scaled(base, 0.25f), outline * style.outline);
        // A highlight sheen along the lit rim.
        if (!style.sunken && facing > 0.3f && rim > 0.5f)
            c = Mix(c, Rgb(255, 255, 255), (facing - 0.3f) * (rim - 0.5f) * 0.5f);
        // Alpha is taken afresh from base, because mixing in white can shift it.
        return WithAlpha(c, base.a * cover);
    });
}

void DrawSphere(Canvas& canvas, float cx, float cy, float radius, Rgba base, float shininess)
{
    canvas.Paint([&](float px, float py) {
        // Offsets in units of the radius double as the x and y of the surface normal, so radius
        // must not be 0.
        const float dx = (px - cx) / radius, dy = (py - cy) / radius;
        const float cover = Coverage(CircleDistance(px, py, cx, cy, radius));
        if (cover <= 0.0f)
            return Rgba{};
        // Soft edge pixels lie slightly outside the circle; without the cap the square root below
        // would get a negative number and yield NaN.
        const float r2 = std::min(1.0f, dx * dx + dy * dy);
        const float nz = std::sqrt(1.0f - r2);
        const float diffuse = std::max(0.0f, dx * Light::x + dy * Light::y + nz * Light::z);
        // Blinn half vector between the light and a viewer straight in front.
        float hx = Light::x, hy = Light::y, hz = Light::z + 1.0f;
        const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
        hx /= hl;
        hy /= hl;
        hz /= hl;
        // A higher shininess narrows the highlight.
        const float spec = std::pow(std::max(0.0f, dx * hx + dy * hy + nz * hz), shininess);
        // Light bounced from below brightens the lower rim a little.
        const float bounce = std::max(0.0f, dy) * std::pow(1.0f - nz, 2.0f) * 0.35f;
        Rgba c = Scaled(base, 0.22f + 0.95f * diffuse + bounce);
        c = Mix(c, Rgb(255, 255, 255), Clamp01(spec * 0.9f));
        return WithAlpha(c, base.a * cover);
    });
}

void DrawGlow(Canvas& canvas, float cx, float cy, float radius, Rgba colour, float peak)
{
    DrawGlowEllipse(canvas, cx, cy, radius, radius, colour, peak);
}

// Blends colour with a strength that falls from peak at the centre to 0 at the ellipse: halfway
// out it is 0.5 * 0.5 = a quarter of peak. Both radii are divisors and must be above zero.
void DrawGlowEllipse(Canvas& canvas, float cx, float cy, float radiusX, float radiusY, Rgba colour, float peak)
{
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const float d = std::hypot((x + 0.5f - cx) / radiusX, (y + 0.5f - cy) / radiusY);
            if (d >= 1.0f)
                continue;
            const float k = (1.0f - d) * (1.0f - d);
            canvas.Blend(x, y, colour, k * peak);
        }
}

void FadeEdges(Canvas& canvas, float margin)
{
    if (margin <= 0.0f)
        return;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            // Measured from the pixel centre to the nearer side. The 0.5 subtracted below makes
            // the outermost pixels fully transparent; with a margin of 4 the third pixel in has t
            // = 2 / 4 and keeps half its alpha.
            const float across = std::min(x + 0.5f, canvas.Width() - x - 0.5f);
            const float down = std::min(y + 0.5f, canvas.Height() - y - 0.5f);
            const float t = std::clamp((std::min(across, down) - 0.5f) / margin, 0.0f, 1.0f);
            // Scales the alpha already there, so a second call fades further.
            canvas.At(x, y).a *= t * t * (3.0f - 2.0f * t);
        }
}

void DrawMetal(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Rgba base, uint32_t seed)
{
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
    canvas.Paint([&](float px, float py) {
        const float cover = Coverage(BoxDistance(px, py, cx, cy, hw, hh, radius));
        if (cover <= 0.0f)
            return Rgba{};
        const float v = (py - y0) / std::max(1.0f, y1 - y0);
        // A cylinder-like sheen: a bright band above the middle, dark at the bottom.
        const float sheen = 0.55f + 0.75f * std::exp(-std::pow((v - 0.32f) / 0.22f, 2.0f)) - 0.35f * v;
        // The noise is stretched: a cell is 12.5 pixels wide but under one pixel high, which draws
        // it out into horizontal brush marks.
        const float streak = FractalNoise(px * 0.08f, py * 1.7f, seed, 3) - 0.5f;
        const float u = (px - x0) / std::max(1.0f, x1 - x0);
        const float across = 1.0f + 0.12f * (0.5f - u); // the left end catches more light
        return WithAlpha(Scaled(base, (sheen + streak * 0.22f) * across), base.a * cover);
    });
}

namespace {

// Error diffusion to 5 bits a channel, so gradients stay smooth on the
// 5-5-5 screen instead of banding.
template <typename Store>
void Quantise(const Canvas& canvas, KeyMode mode, Store store)
{
    const int w = canvas.Width(), h = canvas.Height();
    // Two rows of three-channel errors with a spare column at each end. Pixel x uses column x + 1,
    // so spreading to its neighbours needs no test at the borders.
    std::vector<float> errors(size_t(w + 2) * 3 * 2, 0.0f);
    float* current = errors.data();
    float* next = errors.data() + size_t(w + 2) * 3;
    for (int y = 0; y < h; ++y) {
        std::fill(next, next + size_t(w + 2) * 3, 0.0f);
        for (int x = 0; x < w; ++x) {
            const Rgba& p = canvas.At(x, y);
            // Opaque keeps every pixel, Alpha keeps those from 0.03 up, and the remaining case
            // cuts at half alpha.
            const bool kept = mode == KeyMode::Opaque || (mode == KeyMode::Alpha ? p.a >= 0.03f : p.a >= 0.5f);
            if (!kept) {
                // A key pixel passes no error on, and error that was sent to it is dropped.
                store(x, y, 0, 0, 0, false);
                continue;
            }
            // Opaque output has no transparency, so the colour is darkened by its alpha, as if
            // laid over black.
            const float k = mode == KeyMode::Opaque ? Clamp01(p.a) : 1.0f;
            const float wanted[3] = {p.r * k * 255.0f, p.g * k * 255.0f, p.b * k * 255.0f};
            int q[3];
            for (int c = 0; c < 3; ++c) {
                const float v = std::clamp(wanted[c] + current[size_t(x + 1) * 3 + c], 0.0f, 255.0f);
                // Rounds to a multiple of 8, at most 31 * 8 = 248. A value of 100 becomes 104 and
                // leaves -4, of which 7/16, or -1.75, goes right and the other 9/16 to the row
                // below.
                q[c] = std::min(248, int(std::lround(v / 8.0f)) * 8);
                const float e = v - q[c];
                current[size_t(x + 2) * 3 + c] += e * 7.0f / 16.0f;
                next[size_t(x) * 3 + c] += e * 3.0f / 16.0f;
                next[size_t(x + 1) * 3 + c] += e * 5.0f / 16.0f;
                next[size_t(x + 2) * 3 + c] += e * 1.0f / 16.0f;
            }
            // Black is reserved for key pixels. The error has been spread by now, so this lift is
            // not compensated by the neighbours.
            if (q[0] == 0 && q[1] == 0 && q[2] == 0)
                q[0] = q[1] = q[2] = 8; // the darkest colour that is not the key
            store(x, y, q[0], q[1], q[2], true);
        }
        // The row below becomes the current one; the old row is cleared at the top of the loop
        // before reuse.
        std::swap(current, next);
    }
}

// Stores one value per pixel as a palette index: 0.5 becomes 127.5, rounded to 128. The palette is
// a plain grey ramp, so index and brightness agree. There is no dithering and no reserved key
// here.
ZQRawImage GreyIndexed(const Canvas& canvas, float (*value)(const Rgba&))
{
    ZQRawImage image;
    image.Create(canvas.Width(), canvas.Height(), 8);
    ZQColour* palette = image.CreatePalette(ZQColour{});
    for (int i = 0; i < 256; ++i)
        palette[i] = ZQColour{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            image.Row(y)[x] = uint8_t(std::lround(Clamp01(value(canvas.At(x, y))) * 255.0f));
    return image;
}

} // namespace

ZQRawImage ToImage24(const Canvas& canvas, KeyMode mode)
{
    ZQRawImage image;
    image.Create(canvas.Width(), canvas.Height(), 24);
    Quantise(canvas, mode, [&](int x, int y, int r, int g, int b, bool) {
        // Bytes go blue, green, red. The kept flag can be ignored, since Quantise gives black to
        // key pixels alone.
        uint8_t* p = image.Row(y) + size_t(x) * 3;
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
    });
    return image;
}

ZQRawImage ToImage15(const Canvas& canvas, KeyMode mode)
{
    ZQRawImage image;
    image.Create(canvas.Width(), canvas.Height(), 15);
    Quantise(canvas, mode, [&](int x, int y, int r, int g, int b, bool) {
        // Red takes the top five bits: 248, 0, 8 becomes 31 << 10 | 0 | 1 = 0x7C01, stored low
        // byte first.
        const uint16_t v = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        uint8_t* p = image.Row(y) + size_t(x) * 2;
        p[0] = uint8_t(v & 0xFF);
        p[1] = uint8_t(v >> 8);
    });
    return image;
}

namespace {

// A palette of at most count colours for the 5-5-5 colours given with their
// pixel counts, by median cut: the box with the widest spread of the most
// pixels is split at its median until there are enough boxes.
std::vector<uint16_t> PaletteFor(const std::vector<std::pair<uint16_t, int>>& colours, size_t count,
                                 std::vector<std::vector<std::pair<uint16_t, int>>>* boxesOut)
{
    auto channel = [](uint16_t v, int c) { return (v >> (10 - 5 * c)) & 31; };
    std::vector<std::vector<std::pair<uint16_t, int>>> boxes{colours};
    // Scores a box as its widest channel range times its pixel count, and reports that channel. A
    // box of one colour scores -1, as it cannot be split.
    auto spread = [&](const std::vector<std::pair<uint16_t, int>>& box, int* widest) {
        int best = -1, pixels = 0;
        for (const auto& entry : box)
            pixels += entry.second;
        for (int c = 0; c < 3; ++c) {
            int lo = 31, hi = 0;
            for (const auto& entry : box) {
                lo = std::min(lo, channel(entry.first, c));
                hi = std::max(hi, channel(entry.first, c));
            }
            if (hi - lo > best) {
                best = hi - lo;
                *widest = c;
            }
        }
        return box.size() < 2 ? -1 : best * pixels;
    };
    while (boxes.size() < count) {
        int split = -1, axis = 0, most = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            int widest = 0;
            const int score = spread(boxes[b], &widest);
            if (score > most) {
                most = score;
                split = int(b);
                axis = widest;
            }
        }
        // No box holds two colours any more, so the palette stays shorter than count.
        if (split < 0)
            break;
        auto& box = boxes[size_t(split)];
        std::sort(box.begin(), box.end(), [&](const auto& l, const auto& r) { return channel(l.first, axis) < channel(r.first, axis); });
        // The median counts distinct colours, not pixels: five entries split into 2 and 3, so
        // neither half is ever empty.
        const size_t half = box.size() / 2;
        std::vector<std::pair<uint16_t, int>> upper(box.begin() + long(half), box.end());
        // Shrunk before push_back, which may move the boxes and leave this reference dangling.
        box.resize(half);
        boxes.push_back(std::move(upper));
    }
    std::vector<uint16_t> palette;
    // A box becomes the mean of its colours weighted by pixels, so common colours pull it their
    // way. Palette order follows box order, which ToImage8 relies on.
    for (const auto& box : boxes) {
        double sum[3] = {0, 0, 0}, weight = 0;
        for (const auto& entry : box) {
            for (int c = 0; c < 3; ++c)
                sum[c] += channel(entry.first, c) * double(entry.second);
            weight += entry.second;
        }
        uint16_t v = 0;
        for (int c = 0; c < 3; ++c)
            v = uint16_t(v | (uint16_t(std::lround(sum[c] / std::max(1.0, weight))) << (10 - 5 * c)));
        // An average can round to black even when no member is black, and black belongs to the
        // key.
        palette.push_back(v == 0 ? uint16_t(1 << 10 | 1 << 5 | 1) : v);
    }
    *boxesOut = std::move(boxes);
    return palette;
}

} // namespace

ZQRawImage ToImage8(const Canvas& canvas, KeyMode mode)
{
    // The 5-5-5 colours as ToImage15 makes them, key pixels as 0xFFFF.
    std::vector<uint16_t> colours(size_t(canvas.Width()) * size_t(canvas.Height()), 0xFFFF);
    Quantise(canvas, mode, [&](int x, int y, int r, int g, int b, bool kept) {
        if (kept)
            colours[size_t(y) * size_t(canvas.Width()) + size_t(x)] = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    });
    // One counter for each 15-bit colour; 0xFFFF lies outside that range, so it cannot clash with
    // a real colour.
    std::vector<int> counts(0x8000, 0);
    for (uint16_t v : colours)
        if (v != 0xFFFF)
            ++counts[v];
    std::vector<std::pair<uint16_t, int>> used;
    for (int v = 0; v < 0x8000; ++v)
        if (counts[size_t(v)] > 0)
            used.push_back({uint16_t(v), counts[size_t(v)]});
    std::vector<std::vector<std::pair<uint16_t, int>>> boxes;
    // 255 colours leave entry 0 for the key. With no kept pixel both lists stay empty and the
    // whole image is index 0.
    const std::vector<uint16_t> palette = used.empty() ? std::vector<uint16_t>{} : PaletteFor(used, 255, &boxes);
    std::vector<uint8_t> index(0x8000, 0);
    // Box b owns palette entry b + 1, so a pixel's colour finds its index without a search for the
    // nearest one.
    for (size_t b = 0; b < boxes.size(); ++b)
        for (const auto& entry : boxes[b])
            index[entry.first] = uint8_t(b + 1);

    ZQRawImage image;
    image.Create(canvas.Width(), canvas.Height(), 8);
    // Entry 0 is the transparent key, black.
    ZQColour* entries = image.CreatePalette(ZQColour::FromRGBA(0, 0, 0, 255));
    for (size_t k = 0; k < palette.size(); ++k) {
        auto expand = [&](int shift) { return uint8_t(((palette[k] >> shift) & 31) << 3); };
        entries[k + 1] = ZQColour::FromRGBA(expand(10), expand(5), expand(0), 255);
    }
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const uint16_t v = colours[size_t(y) * size_t(canvas.Width()) + size_t(x)];
            image.Row(y)[x] = v == 0xFFFF ? 0 : index[v];
        }
    return image;
}

ZQRawImage ToAlphaMap(const Canvas& canvas)
{
    return GreyIndexed(canvas, [](const Rgba& p) { return p.a; });
}

ZQRawImage ToGreyIndex(const Canvas& canvas)
{
    // The weights add up to 1, so white gives 255; multiplying by alpha lets transparent pixels
    // fall to 0.
    return GreyIndexed(canvas, [](const Rgba& p) { return (p.r * 0.3f + p.g * 0.59f + p.b * 0.11f) * p.a; });
}

bool SaveBmp(const std::string& path, const ZQRawImage& image)
{
    // EncodeBmp yields nothing for 15-bit images, so results of ToImage15 go through SaveImageList
    // instead.
    const std::vector<uint8_t> bytes = EncodeBmp(image);
    if (bytes.empty() || !SaveBytesToFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool SaveImageList(const std::string& path, std::vector<ZQRawImage> frames)
{
    // frames is a copy, so the caller's images keep their names.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].SetName("frame" + std::to_string(i));
    // The list takes 8- and 15-bit frames but not 24-bit ones; one unsuitable frame, or no frames
    // at all, means no file is written.
    const std::vector<uint8_t> bytes = EncodeImageList(frames);
    if (bytes.empty() || !SaveBytesToFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
