#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/model/KLVEntityObjectLayer.h"
#include "engine/render/ZQRawImage.h"

struct ZQImageEntry;
struct ZQImageListEntry;

// What both picture layers share: the picture and its alpha maps by name,
// opened with the type's resources, and how the picture is blended.
class KLVEntityPictureLayerType : public KLVEntityObjectLayerType {
public:
    bool LoadResources(bool force) override;
    bool FreeResources() override;
    // The layer keys, "image", "alphaimage", "transparent" and "alpha".
    void ReadPictureKeys(ZQDefinitionText& definition);

    std::string imageName;
    std::string alphaImageName;
    uint8_t transparent = 1;
    int32_t alpha = 255;

protected:
    // Opens the picture, and the alpha maps when they fit it.
    virtual void OpenPicture() = 0;
    virtual void ClosePicture() = 0;
};

// A still picture, drawn keyed, translucent or through a per-pixel alpha map.
class KLVEntitySpriteLayerType : public KLVEntityPictureLayerType {
public:
    ~KLVEntitySpriteLayerType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    ZQImageEntry* image = nullptr;
    std::unique_ptr<ZQRawImage> alphaMap;

protected:
    void OpenPicture() override;
    void ClosePicture() override;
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
    KLVEntitySpriteLayerType* SpriteType() const { return static_cast<KLVEntitySpriteLayerType*>(type); }
};

// A frame animation from an image list, with optional alpha maps (one BMP,
// or an image list of them when the file ends in ".img").
class KLVEntityAniSpriteLayerType : public KLVEntityPictureLayerType {
public:
    ~KLVEntityAniSpriteLayerType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    ZQImageListEntry* frames = nullptr;
    std::vector<ZQRawImage> alphaMaps;
    float framerate = 0.0f;
    uint8_t startRandom = 0;
    uint8_t loopOnce = 0;
    float playFrequency = 0.0f;  // stored only
    float playVariance = 0.0f;   // stored only

protected:
    void OpenPicture() override;
    void ClosePicture() override;
};

class KLVEntityAniSpriteLayerPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class KLVEntityAniSpriteLayer : public KLVEntityObjectLayer {
public:
    explicit KLVEntityAniSpriteLayer(KLVEntityAniSpriteLayerType* layerType);
    bool Think(float elapsedMs) override;
    bool Draw(ZQScreen2D* screen) override;
    bool DrawInBox(ZQScreen2D* screen, int32_t x, int32_t y, int32_t w, int32_t h) override;
    void Restart() override;
    void Invalidate() override;
    ZQRect GetBounds() override;
    const ZQRawImage* GetCurrentImage() override;

    uint32_t frame = 0;
    float frameTime = 0.0f;

private:
    KLVEntityAniSpriteLayerType* AniType() const { return static_cast<KLVEntityAniSpriteLayerType*>(type); }
    // The current frame's handle and size; false without frames.
    bool CurrentFrame(int32_t* handle, int32_t* w, int32_t* h);
    bool IsScaled() const;
};
