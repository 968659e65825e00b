#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "board/model/KLVEntityObjectLayer.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQRawImage.h"

struct ZQImageListEntry;

// A burst or fountain of pixels emitted at the layer's position.
class KLVEntityParticleLayerType : public KLVEntityObjectLayerType {
public:
    // Above this a definition is refused: every particle is a record and a
    // dirty-rectangle share.
    static constexpr int32_t kMaxParticles = 20000;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // False when a count is negative or above the cap.
    bool ReadParticleKeys(ZQDefinitionText& definition);

    int32_t particlesPerSecond = 2000;
    float particleEmitTime = 1000.0f;
    int32_t totalParticles = 400;
    float positionVariance[2] = {20.0f, 20.0f};
    float direction[2] = {0.0f, 0.25f};
    float directionVariance[2] = {1.0f, 0.75f};
    float speed = -65.0f;
    float speedVariance = 40.0f;
    float gravity[2] = {0.0f, 200.0f};
    float alpha = 96.0f;
    float alphaVariance = 75.0f;
    float fadeRate = -300.0f;
    ZQColour colour = ZQColour::FromRGBA(169, 151, 131, 255);
    ZQColour colourVariance = ZQColour::FromRGBA(32, 32, 32, 255);
};

class KLVEntityParticleLayerPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Particles drawn as small animated images from up to two image lists.
class KLVEntityParticleSpriteLayerType : public KLVEntityParticleLayerType {
public:
    ~KLVEntityParticleSpriteLayerType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string imageNames[3];
    ZQImageListEntry* images[3] = {nullptr, nullptr, nullptr};
    std::string alphaImageName;
    std::vector<ZQRawImage> alphaMaps;  // loaded with the type; nothing draws with it
    float framerate = 0.0f;
};

class KLVEntityParticleSpriteLayerPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

struct KLVParticle {
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    float opacity = 0.0f;
    float animTime = 0.0f;
    uint8_t variant = 0;
    uint8_t r = 0, g = 0, b = 0;
};

class KLVEntityParticleLayer : public KLVEntityObjectLayer {
public:
    explicit KLVEntityParticleLayer(ZQEntityBaseType* layerType);
    ~KLVEntityParticleLayer() override;

    bool Think(float elapsedMs) override;
    bool Draw(ZQScreen2D* screen) override;
    bool DrawInBox(ZQScreen2D*, int32_t, int32_t, int32_t, int32_t) override { return true; }
    void Restart() override;
    void Invalidate() override;
    ZQRect GetBounds() override;
    virtual void ClearParticles();
    // No particle left, and none to come.
    void EndBurst();

    std::list<KLVParticle> particles;
    std::list<KLVParticle> freeParticles;
    ZQRect dirtyArea{640, 0, 480, 0};
    float emitTime = 0.0f;
    float emitCarry = 0.0f;
    uint32_t emittedCount = 0;

protected:
    KLVEntityParticleLayerType* ParticleType() const { return static_cast<KLVEntityParticleLayerType*>(type); }
    void Emit(KLVParticle& particle);
    void WidenDirtyArea(const KLVParticle& particle);
};

class KLVEntityParticleSpriteLayer : public KLVEntityParticleLayer {
public:
    using KLVEntityParticleLayer::KLVEntityParticleLayer;
    bool Think(float elapsedMs) override;
    bool Draw(ZQScreen2D* screen) override;
    void Invalidate() override;

private:
    KLVEntityParticleSpriteLayerType* SpriteType() const
    {
        return static_cast<KLVEntityParticleSpriteLayerType*>(type);
    }
    ZQImageListEntry* ListFor(const KLVParticle& particle) const;
};

// Ends every burst among these layers where it stands: a level that is no
// longer played draws no particles frozen in flight.
void ClearParticleLayers(const std::vector<std::unique_ptr<KLVEntityObjectLayer>>& layers);
