#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQEntity2DGUISprite.h"

class ZQRawImage;
struct ZQImageListEntry;

// An animation played from an image list, with optional alpha maps (one per
// frame from an image list, or one for every frame). Also the scene cursor.
class ZQEntity2DGUIAnimSpriteType : public ZQEntity2DGUIPictureType {
public:
    explicit ZQEntity2DGUIAnimSpriteType(ZQDefinitionText* definition);
    ~ZQEntity2DGUIAnimSpriteType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // Null when the list is not loaded.
    ZQImageListEntry* Frames() const { return list; }
    // The alpha map of a frame, or null.
    const ZQRawImage* AlphaMapFor(uint32_t frame) const;

    int32_t animCycleTime = 0;
    float frameRate = 0.0f; // frames per second

protected:
    // A list without frames, and alpha maps that do not fit their frames,
    // are refused here (logged), so that drawing never fails on them and
    // never reloads from disk frame after frame.
    void OpenPicture() override;
    void ClosePicture() override;

private:
    ZQImageListEntry* list = nullptr;
    std::vector<ZQRawImage> alphaMaps;
};

class ZQEntity2DGUIAnimSprite : public ZQEntity2DGUIElement {
public:
    explicit ZQEntity2DGUIAnimSprite(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType) {}

    bool SetUIntProperty(int32_t id, uint32_t value) override;
    bool SetStringProperty(int32_t id, const std::string& value) override;
    bool GetUIntProperty(int32_t id, uint32_t* out) const override;
    bool Think(float elapsedMs) override;
    bool Draw() override;
    void Invalidate() override;

    ZQEntity2DGUIAnimSpriteType* AnimType() const { return static_cast<ZQEntity2DGUIAnimSpriteType*>(type); }

    uint32_t frame = 0;
    float framePosition = 0.0f;
    uint8_t animating = 1;

private:
    ZQImageListEntry* LoadedFrames() const;
};

class ZQEntity2DGUIAnimSpritePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
