/*
 * Simulates and draws bursts of short-lived particles whose settings come from definition text. A
 * prototype parses the text into a type, the type creates layers, and each layer reads its
 * settings back through that type. Think ages the particles, recycles the dead ones and emits new
 * ones, and Draw paints the live list. The sprite variant reuses this motion and emission, but
 * replaces the drawing and the dirty rectangles with ones based on image lists.
 */
#include "board/effects/KLVEntityParticleLayer.h"

#include <algorithm>
#include <cmath>

#include "board/model/KLVBoardKinds.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/render/ZQSurfaceDesc.h"
#include "engine/resources/ZQAlphaMaps.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQImageList.h"

namespace {

// A particle this far off the board never shows again; it is recycled, so
// positions stay small enough to become pixels.
constexpr float kOffBoardMargin = 64.0f;

bool OffBoard(const KLVParticle& p)
{
    // Written as a negated "inside" test so that a NaN position, which fails every comparison,
    // also counts as off the board and is recycled.
    return !(p.x > -kOffBoardMargin && p.x < KLVBoardWidth + kOffBoardMargin && p.y > -kOffBoardMargin &&
             p.y < KLVBoardHeight + kOffBoardMargin);
}

// RandomFloat is not drawn for a spread of 0.
float Spread(float v) { return v != 0.0f ? RandomFloat(v) : 0.0f; }

// A variance of 0 skips the draw and keeps the base value.
uint8_t Vary(uint8_t base, uint8_t variance) { return uint8_t(base + (variance ? RandomInt(variance) : 0)); }

}  // namespace

std::unique_ptr<ZQEntityBase> KLVEntityParticleLayerType::CreateInstance()
{
    return std::make_unique<KLVEntityParticleLayer>(this);
}

// Both prototypes read their shared keys through this method. A key that is absent leaves the
// member's default in place.
bool KLVEntityParticleLayerType::ReadParticleKeys(ZQDefinitionText& d)
{
    ReadLayerKeys(d);
    if (d.FindKey("ParticlesPerSecond"))
        d.ReadInts(&particlesPerSecond, 1);
    if (d.FindKey("ParticleEmitTime"))
        d.ReadFloats(&particleEmitTime, 1);
    if (d.FindKey("TotalParticles"))
        d.ReadInts(&totalParticles, 1);
    if (d.FindKey("PositionVariance"))
        d.ReadFloats(positionVariance, 2);
    if (d.FindKey("Direction"))
        d.ReadFloats(direction, 2);
    if (d.FindKey("DirectionVariance"))
        d.ReadFloats(directionVariance, 2);
    if (d.FindKey("Speed"))
        d.ReadFloats(&speed, 1);
    if (d.FindKey("SpeedVariance"))
        d.ReadFloats(&speedVariance, 1);
    if (d.FindKey("Gravity"))
        d.ReadFloats(gravity, 2);
    if (d.FindKey("Alpha"))
        d.ReadFloats(&alpha, 1);
    if (d.FindKey("AlphaVariance"))
        d.ReadFloats(&alphaVariance, 1);
    if (d.FindKey("FadeRate"))
        d.ReadFloats(&fadeRate, 1);
    if (d.FindKey("Colour"))
        d.ReadColor(&colour);
    if (d.FindKey("ColourVariance"))
        d.ReadColor(&colourVariance);
    // Think casts these counts to unsigned and sizes its emission by them, so negative values must
    // be refused here. The rate limit works out at 2,000,000 particles per second.
    if (totalParticles < 0 || totalParticles > kMaxParticles || particlesPerSecond < 0 ||
        particlesPerSecond > kMaxParticles * 100) {
        LogMessage("Particle layer: TotalParticles %d or ParticlesPerSecond %d out of range", totalParticles,
                   particlesPerSecond);
        return false;
    }
    return true;
}

std::unique_ptr<ZQEntityBaseType> KLVEntityParticleLayerPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto layerType = std::make_unique<KLVEntityParticleLayerType>();
    if (!layerType->ReadParticleKeys(definition))
        return nullptr;
    return layerType;
}

// The release has to start in this destructor: once it has finished, a virtual call from a base
// destructor no longer reaches this class's FreeResources.
KLVEntityParticleSpriteLayerType::~KLVEntityParticleSpriteLayerType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityParticleSpriteLayerType::CreateInstance()
{
    return std::make_unique<KLVEntityParticleSpriteLayer>(this);
}

bool KLVEntityParticleSpriteLayerType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton()) {
            for (int i = 0; i < 3; ++i) {
                images[i] = imageNames[i].empty() ? nullptr : cache->OpenImageList(imageNames[i], 0);
                // An empty list is given back at once, so a non-null entry has at least one image.
                // Think's fmod by count and the reads of widths[0] and heights[0] rely on that.
                if (images[i] && images[i]->count < 1) {
                    cache->ReleaseImageList(images[i]);
                    images[i] = nullptr;
                }
            }
        }
        alphaMaps = ReadAlphaMapList(alphaImageName);
    });
}

bool KLVEntityParticleSpriteLayerType::FreeResources()
{
    return FreeLoaded([this] {
        ZQAssetCache* cache = ZQAssetCache::GetSingleton();
        for (auto& list : images) {
            if (cache && list)
                cache->ReleaseImageList(list);
            // The pointer is cleared even when the cache is already gone, so nothing can use a
            // stale list afterwards.
            list = nullptr;
        }
        alphaMaps.clear();
    });
}

std::unique_ptr<ZQEntityBaseType> KLVEntityParticleSpriteLayerPrototype::CreateType(
    ZQDefinitionText& definition) const
{
    auto layerType = std::make_unique<KLVEntityParticleSpriteLayerType>();
    // The common particle keys come first; if their counts are refused, the half-built type is
    // dropped and the caller gets null.
    if (!layerType->ReadParticleKeys(definition))
        return nullptr;
    const char* keys[3] = {"image1", "image2", "image3"};
    for (int i = 0; i < 3; ++i)
        if (definition.FindKey(keys[i]))
            definition.ReadString(&layerType->imageNames[i]);
    if (definition.FindKey("alphaimage"))
        definition.ReadString(&layerType->alphaImageName);
    if (definition.FindKey("framerate"))
        definition.ReadFloats(&layerType->framerate, 1);
    return layerType;
}

KLVEntityParticleLayer::KLVEntityParticleLayer(ZQEntityBaseType* layerType) : KLVEntityObjectLayer(layerType) {}

KLVEntityParticleLayer::~KLVEntityParticleLayer() { KLVEntityParticleLayer::ClearParticles(); }

void KLVEntityParticleLayer::ClearParticles()
{
    particles.clear();
    freeParticles.clear();
}

void KLVEntityParticleLayer::EndBurst()
{
    // Their place is drawn again without them.
    Invalidate();
    // Must follow Invalidate, because the sprite layer builds its dirty rectangles from the live
    // particles.
    ClearParticles();
    // A full count makes canEmit false in Think, so the burst stays ended until Restart sets the
    // count back to 0. The max keeps a negative total from turning into a huge unsigned number.
    emittedCount = uint32_t(std::max(ParticleType()->totalParticles, 0));
}

// Clears both the particles and the emission state. emitTime and emittedCount decide whether Think
// may emit, and emitCarry holds time not yet turned into particles.
void KLVEntityParticleLayer::Restart()
{
    ClearParticles();
    emitTime = 0.0f;
    emitCarry = 0.0f;
    emittedCount = 0;
}

ZQRect KLVEntityParticleLayer::GetBounds()
{
    type->LoadResources(false);
    return ZQRect{};
}

void KLVEntityParticleLayer::WidenDirtyArea(const KLVParticle& p)
{
    // The first particle replaces the inverted start values: at pixel (100, 50) the area becomes
    // 99 to 101 across and 49 to 51 down.
    const int32_t px = KLVPixel(p.x), py = KLVPixel(p.y);
    dirtyArea.left = std::min(dirtyArea.left, px - 1);
    dirtyArea.right = std::max(dirtyArea.right, px + 1);
    dirtyArea.top = std::min(dirtyArea.top, py - 1);
    dirtyArea.bottom = std::max(dirtyArea.bottom, py + 1);
}

// Overwrites every field, because the record may be a recycled one that still holds a dead
// particle's values.
void KLVEntityParticleLayer::Emit(KLVParticle& p)
{
    const KLVEntityParticleLayerType& t = *ParticleType();
    p.x = float(t.offset[0]) + x + Spread(t.positionVariance[0]);
    p.y = float(t.offset[1]) + y + Spread(t.positionVariance[1]);
    float dx = t.direction[0] + Spread(t.directionVariance[0]);
    float dy = t.direction[1] + Spread(t.directionVariance[1]);
    const float length = std::sqrt(dx * dx + dy * dy);
    // Only the direction's angle counts, since speed sets the length. The default (0, 0.25)
    // becomes (0, 1) before variance, and speed -65 turns that into 65 pixels per second upwards.
    // A zero vector is left alone, which avoids dividing by zero and gives a particle at rest.
    if (length != 0.0f)
        dx /= length, dy /= length;
    const float s = t.speed + Spread(t.speedVariance);
    p.vx = dx * s;
    p.vy = dy * s;
    p.opacity = std::clamp(t.alpha + Spread(t.alphaVariance), 0.0f, 255.0f);
    p.r = Vary(t.colour.red, t.colourVariance.red);
    p.g = Vary(t.colour.green, t.colourVariance.green);
    p.b = Vary(t.colour.blue, t.colourVariance.blue);
    // Variant 1 is drawn as a cross by the plain layer and from the second image list by the
    // sprite layer.
    p.variant = RandomInt(100) < 25 ? 1 : 0;
    // A random start keeps sprites from animating in step; fabs is needed because the value
    // becomes a frame index.
    p.animTime = std::fabs(RandomFloat(100.0f));
}

bool KLVEntityParticleLayer::Think(float elapsedMs)
{
    type->LoadResources(false);
    const KLVEntityParticleLayerType& t = *ParticleType();
    const float seconds = elapsedMs / 1000.0f;
    const bool hadParticles = !particles.empty();
    // Marks the area recorded by the previous Think, so it has to run before the reset below.
    if (hadParticles)
        Invalidate();
    dirtyArea = ZQRect{640, 0, 480, 0};
    for (auto it = particles.begin(); it != particles.end();) {
        KLVParticle& p = *it;
        WidenDirtyArea(p);
        // Position moves with the old velocity before gravity changes it: at vy = -65 and gravity
        // 200, a 0.1 s step moves y by -6.5 and leaves vy at -45.
        p.x += p.vx * seconds;
        p.y += p.vy * seconds;
        p.vx += t.gravity[0] * seconds;
        p.vy += t.gravity[1] * seconds;
        // With the default alpha of 96 and rate of -300, a particle without variance fades out
        // after 0.32 s.
        if (t.fadeRate != 0.0f)
            p.opacity += t.fadeRate * seconds;
        // The successor is taken before the splice, which moves the node into freeParticles;
        // stepping on from it afterwards would walk the wrong list.
        auto next = std::next(it);
        if (p.opacity <= 0.0f || OffBoard(p))
            freeParticles.splice(freeParticles.end(), particles, it);
        it = next;
    }
    // An emit time of 0 means no time limit, leaving only the total to end the burst.
    const bool canEmit = emittedCount < uint32_t(t.totalParticles) &&
                         (t.particleEmitTime == 0.0f || emitTime < t.particleEmitTime);
    if (!canEmit) {
        if (hadParticles)
            Invalidate();
        return true;
    }
    emitCarry += elapsedMs;
    // Time is carried over until it is worth a whole particle. At 100 per second, a 4 ms frame
    // gives 0.4 and emits none; the third such frame reaches 1.2 and emits one. Capping at the
    // total before the cast keeps the double within the range of uint32_t.
    const double wanted = double(t.particlesPerSecond) * double(emitCarry) / 1000.0;
    uint32_t n = wanted > 0.0 ? uint32_t(std::min(wanted, double(t.totalParticles))) : 0;
    // The subtraction cannot wrap, because canEmit has already shown that emittedCount is below
    // the total.
    n = std::min(n, uint32_t(t.totalParticles) - emittedCount);
    for (uint32_t i = 0; i < n; ++i) {
        // A recycled node is preferred to a new allocation. Either way the particle ends up at the
        // back of the list, where Emit fills it.
        if (freeParticles.empty())
            particles.emplace_back();
        else
            particles.splice(particles.end(), freeParticles, freeParticles.begin());
        Emit(particles.back());
        WidenDirtyArea(particles.back());
    }
    if (n > 0)
        emitCarry = 0.0f;
    emittedCount += n;
    emitTime += elapsedMs;
    Invalidate();
    return true;
}

bool KLVEntityParticleLayer::Draw(ZQScreen2D* screen)
{
    ZQSurfaceDesc surface;
    if (!screen || !screen->Lock(&surface))
        return true;
    // Without a pixel pointer nothing is drawn, but the lock taken above is still released.
    if (surface.pixels) {
        const ZQPixelFormat format = screen->GetPixelFormat();
        for (const KLVParticle& p : particles) {
            const uint8_t alpha = uint8_t(uint32_t(KLVPixel(p.opacity)) & 0xFF);
            if (p.variant == 1)
                BlendCross(surface, format, KLVPixel(p.x), KLVPixel(p.y), alpha, p.r, p.g, p.b);
            else
                BlendPixel(surface, format, KLVPixel(p.x), KLVPixel(p.y), alpha, p.r, p.g, p.b);
        }
    }
    screen->Unlock();
    return true;
}

void KLVEntityParticleLayer::Invalidate()
{
    ZQScreen2D* screen = DirtyScreen();
    // An area that no particle has widened is still inverted, and this test keeps it off the dirty
    // list.
    if (screen && dirtyArea.Width() > 0 && dirtyArea.Height() > 0)
        screen->AddDirtyRect(&dirtyArea, false);
}

ZQImageListEntry* KLVEntityParticleSpriteLayer::ListFor(const KLVParticle& particle) const
{
    // Variant 0 uses the first list, variant 1 the second.
    return particle.variant < 2 ? SpriteType()->images[particle.variant] : nullptr;
}

bool KLVEntityParticleSpriteLayer::Think(float elapsedMs)
{
    type->LoadResources(false);
    for (KLVParticle& p : particles) {
        ZQImageListEntry* list = ListFor(p);
        if (!list)
            continue;
        // Each particle advances at the frame rate plus a fresh random amount. With 8 frames, 7.5
        // plus a step of 1 wraps to 0.5. The random part can make the sum negative, which the next
        // check brings back into range.
        p.animTime = std::fmod(p.animTime + (RandomFloat(5.0f) + SpriteType()->framerate) * elapsedMs / 1000.0f,
                               float(list->count));
        if (p.animTime < 0.0f)
            p.animTime += float(list->count);
    }
    // Runs last, so particles emitted in this call have not had their animTime wrapped yet; Draw
    // caps the frame index for them.
    return KLVEntityParticleLayer::Think(elapsedMs);
}

bool KLVEntityParticleSpriteLayer::Draw(ZQScreen2D* screen)
{
    if (!screen)
        return true;
    ZQImageListEntry* first = SpriteType()->images[0];
    // Half the size of the first list's first image centres every particle, including those drawn
    // from the second list.
    const int32_t a = first ? first->widths[0] >> 1 : 0;
    const int32_t b = first ? first->heights[0] >> 1 : 0;
    for (const KLVParticle& p : particles) {
        ZQImageListEntry* list = ListFor(p);
        if (!list)
            continue;
        // A newly emitted particle may hold a start time beyond the last frame, so the index is
        // limited to count - 1.
        const int32_t f = std::min(int32_t(p.animTime), list->count - 1);
        screen->BlitAlpha(list->handles[size_t(f)], KLVPixel(p.x) - a, KLVPixel(p.y) - b, 0, 0, -1, -1,
                          int32_t(uint32_t(KLVPixel(p.opacity)) & 0xFF), true);
    }
    return true;
}

// The base Think calls this override both before and after moving the particles, so their old and
// new places are marked. Each particle gets its own rectangle, and dirtyArea is not used.
void KLVEntityParticleSpriteLayer::Invalidate()
{
    type->LoadResources(false);
    ZQScreen2D* screen = DirtyScreen();
    ZQImageListEntry* first = SpriteType()->images[0];
    if (!screen || !first)
        return;
    // Half the image plus one pixel of margin: a 16 x 16 image centred on (100, 50) marks 91 to
    // 109 across and 41 to 59 down.
    const int32_t c = first->widths[0] / 2 + 1, d = first->heights[0] / 2 + 1;
    for (const KLVParticle& p : particles) {
        const int32_t px = KLVPixel(p.x), py = KLVPixel(p.y);
        const ZQRect rect{px - c, px + c, py - d, py + d};
        screen->AddDirtyRect(&rect, false);
    }
}

void ClearParticleLayers(const std::vector<std::unique_ptr<KLVEntityObjectLayer>>& layers)
{
    for (const auto& layer : layers)
        if (auto* particles = dynamic_cast<KLVEntityParticleLayer*>(layer.get()))
            particles->EndBurst();
}
