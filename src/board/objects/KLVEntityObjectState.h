#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/model/KLVCollisionBase.h"
#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/render/ZQRect.h"

class KLVEntityBoardObject;
class KLVEntityObjectLayer;
class ZQDefinitionText;
class ZQScreen2D;
class ZQRawImage;
struct ZQSoundEntry;

// One stage of a board object: the layers that draw it, an optional
// collision shape, the points a hit in it is worth, a sound and the rule for
// leaving it.
class KLVEntityObjectStateType : public ZQEntityBaseType {
public:
    // Layers a state may list; a definition asking for more is refused.
    static constexpr int32_t kMaxLayers = 64;
    static constexpr float kMinHitPoints = 1.0f;
    static constexpr float kMaxHitPoints = 1000000.0f;

    ~KLVEntityObjectStateType() override;
    // Null for a definition with numbers out of range.
    static std::unique_ptr<KLVEntityObjectStateType> FromDefinition(ZQDefinitionText& definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    // The sound stays open as long as the type exists.
    bool FreeResources() override;
    bool IsA(uint32_t code) const override;

    std::unique_ptr<KLVCollisionBase> shapePrototype;
    float collisionOffset[2] = {0.0f, 0.0f};
    std::vector<ZQEntityTypeRef> layerRefs;
    int32_t nextState = -1;
    float nextStateTime = 0.0f;
    uint8_t deleteObject = 0;
    float hitPoints = 20.0f;
    std::string soundFile;
    ZQSoundEntry* sound = nullptr;
};

class KLVEntityObjectStatePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class KLVEntityObjectState : public ZQEntityBase {
public:
    explicit KLVEntityObjectState(KLVEntityObjectStateType* stateType);
    ~KLVEntityObjectState() override;

    bool Think(float elapsedMs) override;
    virtual void ReleaseResources();
    virtual void MoveTo(const float position[2]);
    virtual void SetPosition(const float position[2]);
    virtual void Restart();
    virtual void Invalidate();
    virtual ZQRect GetBounds();

    void DrawOn(ZQScreen2D* screen, int32_t pass);
    void DrawPreview(ZQScreen2D* screen, int32_t x, int32_t y, int32_t w, int32_t h);
    KLVEntityObjectLayer* FindImageLayer();

    KLVEntityObjectStateType* StateType() const { return static_cast<KLVEntityObjectStateType*>(type); }
    std::unique_ptr<KLVCollisionBase> shape;
    std::vector<std::unique_ptr<KLVEntityObjectLayer>> layers;
    float x = 0.0f;
    float y = 0.0f;
    KLVEntityBoardObject* owner = nullptr;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};
