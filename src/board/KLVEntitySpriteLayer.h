/*
 * Declares the two picture layers of board objects, a still one and an animated one. Each comes as
 * three classes: a prototype makes a type from definition text, the type holds the settings and
 * loaded pictures, and CreateInstance makes the layer that is drawn. Layers reach their pictures
 * through the inherited type pointer, so layers of one type share them. The animated layer adds
 * just its own place in the animation.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/KLVEntityObjectLayer.h"
#include "engine/render/ZQRawImage.h"

// Declared by name only, as this header holds nothing but pointers to them.
struct ZQImageEntry;
struct ZQImageListEntry;

// A still picture, drawn keyed, translucent or through a per-pixel alpha map.
class KLVEntitySpriteLayerType : public KLVEntityObjectLayerType {
public:
    ~KLVEntitySpriteLayerType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string imageName;
    ZQImageEntry* image = nullptr;
    std::string alphaImageName;
    // Owned by the type and freed with it, unlike image above, which is a bare pointer that
    // nothing here deletes by itself. Null means no map.
    std::unique_ptr<ZQRawImage> alphaMap;
    uint8_t transparent = 1;
    int32_t alpha = 255;
};

class KLVEntitySpriteLayerPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class KLVEntitySpriteLayer : public KLVEntityObjectLayer {
public:
    using KLVEntityObjectLayer::KLVEntityObjectLayer;
    bool Draw(ZQScreen2D* screen) override;
    bool DrawInBox(ZQScreen2D* screen, int32_t x, int32_t y, int32_t w, int32_t h) override;
    void Invalidate() override;
    ZQRect GetBounds() override;
    const ZQRawImage* GetCurrentImage() override;

private:
    // The cast is unchecked: the layer must have been made with a KLVEntitySpriteLayerType.
    KLVEntitySpriteLayerType* SpriteType() const { return static_cast<KLVEntitySpriteLayerType*>(type); }
};

// A frame animation from an image list, with optional alpha maps (one BMP,
// or an image list of them when the file ends in ".img").
class KLVEntityAniSpriteLayerType : public KLVEntityObjectLayerType {
public:
    ~KLVEntityAniSpriteLayerType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string imageName;
    ZQImageListEntry* frames = nullptr;
    std::string alphaImageName;
    std::vector<ZQRawImage> alphaMaps;
    float framerate = 0.0f;
    uint8_t transparent = 1;
    int32_t alpha = 255;
    uint8_t startRandom = 0;
    uint8_t loopOnce = 0;
    float playFrequency = 0.0f;  // stored only
    float playVariance = 0.0f;   // stored only
};

class KLVEntityAniSpriteLayerPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class KLVEntityAniSpriteLayer : public KLVEntityObjectLayer {
public:
    // Taking the animated type here, not the base type, is what makes the unchecked cast in
    // AniType hold.
    explicit KLVEntityAniSpriteLayer(KLVEntityAniSpriteLayerType* layerType);
    bool Think(float elapsedMs) override;
    bool Draw(ZQScreen2D* screen) override;
    bool DrawInBox(ZQScreen2D* screen, int32_t x, int32_t y, int32_t w, int32_t h) override;
    void Restart() override;
    void Invalidate() override;
    ZQRect GetBounds() override;
    const ZQRawImage* GetCurrentImage() override;

    // Kept per layer, so two layers of the same type can show different frames at the same moment.
    uint32_t frame = 0;
    float frameTime = 0.0f;

private:
    KLVEntityAniSpriteLayerType* AniType() const { return static_cast<KLVEntityAniSpriteLayerType*>(type); }
    // The current frame's handle and size; false without frames.
    bool CurrentFrame(int32_t* handle, int32_t* w, int32_t* h);
    bool IsScaled() const;
};
