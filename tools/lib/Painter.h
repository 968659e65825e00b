#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/ZQRawImage.h"

// A small painter for the content generators: float RGBA canvases with
// anti-aliased shapes, bevels, shaded spheres, metal, noise and glow, all lit
// from the top-left, and the conversions into the files the engine reads.

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0; // 0..1, straight (not premultiplied) alpha
};

Rgba Rgb(int r, int g, int b, float a = 1.0f);
Rgba Mix(Rgba from, Rgba to, float t);
Rgba Scaled(Rgba colour, float k); // colour channels times k, alpha kept
Rgba WithAlpha(Rgba colour, float a);

// The one light of the game: from the top-left, a little in front.
struct Light {
    static constexpr float x = -0.57f, y = -0.57f, z = 0.59f;
};

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, Rgba fill = {});

    int Width() const { return width; }
    int Height() const { return height; }
    Rgba& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgba& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    // Source-over of colour at (x, y), its alpha scaled by coverage.
    void Blend(int x, int y, Rgba colour, float coverage = 1.0f);
    // Adds light: the colour times amount is added to the pixel and its
    // alpha raised to at least amount (a glow on an empty canvas shows).
    void Add(int x, int y, Rgba colour, float amount);
    // Source-over of a whole canvas at (x, y).
    void Draw(const Canvas& source, int x, int y, float opacity = 1.0f);

    // shader(px, py) -> colour with alpha (coverage included) for every pixel
    // centre, composited over the canvas.
    template <typename Shader>
    void Paint(Shader shader)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Blend(x, y, shader(x + 0.5f, y + 0.5f));
    }

private:
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
};

// Signed distances (negative inside) for anti-aliased shapes.
float BoxDistance(float px, float py, float cx, float cy, float halfW, float halfH, float radius);
float CircleDistance(float px, float py, float cx, float cy, float radius);
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by);
// Pixel coverage of a shape from its signed distance.
float Coverage(float distance);

// Smooth value noise in 0..1 with fractal octaves; the same seed gives the
// same picture.
float Noise(float x, float y, uint32_t seed);
float FractalNoise(float x, float y, uint32_t seed, int octaves);

void FillCircle(Canvas& canvas, float cx, float cy, float radius, Rgba colour);
void FillBox(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Rgba colour);
void StrokeLine(Canvas& canvas, float ax, float ay, float bx, float by, float width, Rgba colour);
void StrokeCircle(Canvas& canvas, float cx, float cy, float radius, float width, Rgba colour);
// A filled polygon, 4 × 4 samples a pixel (even-odd rule).
void FillPolygon(Canvas& canvas, const std::vector<std::pair<float, float>>& points, Rgba colour);
// A vertical gradient over the rounded box.
void FillGradientBox(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Rgba top, Rgba bottom);

struct BevelStyle {
    float radius = 3.0f;      // corner rounding
    float bevel = 3.0f;       // width of the lit and shaded rim
    float strength = 0.55f;   // how much the rim brightens or darkens
    float faceGradient = 0.18f; // face lighter at the top, darker at the bottom
    float grain = 0.0f;       // surface noise amount
    uint32_t seed = 1;
    bool sunken = false;      // pressed in: the light falls on the lower-right rim
    float outline = 0.6f;     // darkness of the 1-pixel outline
};
// A raised (or sunken) bevelled box in base colour, lit from the top-left.
void DrawBevelBox(Canvas& canvas, float x0, float y0, float x1, float y1, Rgba base, const BevelStyle& style);

// A lit sphere with a specular highlight and a darker rim.
void DrawSphere(Canvas& canvas, float cx, float cy, float radius, Rgba base, float shininess = 40.0f);
// A soft radial glow of the colour, strongest (peak) at the centre.
void DrawGlow(Canvas& canvas, float cx, float cy, float radius, Rgba colour, float peak = 1.0f);
// A glow whose radii may differ across and down, so that it fits a picture
// that is wider than tall; zero at and beyond the ellipse.
void DrawGlowEllipse(Canvas& canvas, float cx, float cy, float radiusX, float radiusY, Rgba colour, float peak = 1.0f);
// Fades the canvas's alpha smoothly to zero over the margin along every
// edge, so that glows, fires and burns never end in the picture's rectangle.
void FadeEdges(Canvas& canvas, float margin);
// Brushed metal: horizontal streaks over a vertical sheen, in a rounded box.
void DrawMetal(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Rgba base, uint32_t seed);

// Conversions. Opaque-enough pixels never become the transparent key 0: a
// colour that would come out black is stored as the darkest visible grey.
// The colours are pre-dithered to the screen's 5 bits per channel.
enum class KeyMode {
    Alpha,   // every pixel with any alpha is kept (drawn through an alpha map)
    Half,    // pixels of at least half alpha are kept (keyed drawing)
    Opaque,  // every pixel is kept, composited over black (backgrounds)
};
ZQRawImage ToImage24(const Canvas& canvas, KeyMode mode);
ZQRawImage ToImage15(const Canvas& canvas, KeyMode mode);
// An 8-bit image with its own palette of at most 255 colours besides the
// key (entry 0): unlike 15-bit frames of an image list, such frames follow
// the flip and mirror flags that their alpha maps follow.
ZQRawImage ToImage8(const Canvas& canvas, KeyMode mode);
// An 8-bit alpha map: index = alpha × 255, with a grey palette.
ZQRawImage ToAlphaMap(const Canvas& canvas);
// An 8-bit image whose index is the canvas's brightness (patterns, masks).
ZQRawImage ToGreyIndex(const Canvas& canvas);

// Writers; each prints a message and returns false when the file cannot be
// written.
bool SaveBmp(const std::string& path, const ZQRawImage& image);
bool SaveImageList(const std::string& path, std::vector<ZQRawImage> frames);
