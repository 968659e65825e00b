#pragma once
#include <cstdint>
#include <memory>

#include "engine/entities/ZQEntityBase.h"
#include "engine/render/ZQRect.h"

class KLVEntityObjectState;
class KLVGameInstance;
class ZQDefinitionText;
class ZQRawImage;
class ZQScreen2D;

// The keys every layer type reads: a drawing offset and whether the layer
// draws in the second pass, over the balls.
class KLVEntityObjectLayerType : public ZQEntityBaseType {
public:
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    // Reads "offset" and "aboveball".
    void ReadLayerKeys(ZQDefinitionText& definition);

    int32_t offset[2] = {0, 0};
    uint8_t aboveBall = 0;
};

// A plain layer shows nothing: a state may carry an invisible layer.
class KLVEntityObjectLayerPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class KLVEntityObjectLayer : public ZQEntityBase {
public:
    explicit KLVEntityObjectLayer(ZQEntityBaseType* layerType) : ZQEntityBase(layerType) {}

    using ZQEntityBase::Draw;

    virtual bool Draw(ZQScreen2D* screen);
    virtual bool DrawInBox(ZQScreen2D* screen, int32_t x, int32_t y, int32_t w, int32_t h);
    virtual void Restart() {}
    virtual void Invalidate() {}
    virtual ZQRect GetBounds() { return ZQRect{}; }
    // An 8-bit alpha map of what is shown, or null.
    virtual const ZQRawImage* GetCurrentImage() { return nullptr; }

    KLVEntityObjectLayerType* LayerType() const { return static_cast<KLVEntityObjectLayerType*>(type); }
    // The screen that collects this layer's dirty rectangles: the game's
    // back screen, reached through the state, its object and the game.
    ZQScreen2D* DirtyScreen() const;

    KLVEntityObjectState* state = nullptr;
    float x = 0.0f;
    float y = 0.0f;
};
