#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/ZQEntity2DGUIElement.h"

class ZQScreen2D;
struct ZQImageEntry;

// A two-faced card that turns about its vertical axis: the front face shows
// while the angle is within a quarter turn of 0, the back face otherwise.
class ZQEntity2DGUISpinningSpriteType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntity2DGUISpinningSpriteType(ZQDefinitionText* definition);
    ~ZQEntity2DGUISpinningSpriteType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string frontImageName;
    std::string backImageName;
    uint8_t hflipBack = 0;
    uint8_t transparent = 1;
    float speed = 1.0f; // half turns per second, shared by every instance
    ZQImageEntry* front = nullptr;
    ZQImageEntry* back = nullptr;
};

class ZQEntity2DGUISpinningSprite : public ZQEntity2DGUIElement {
public:
    static constexpr float kPi = 3.14159f;
    static constexpr float kTwoPi = 6.28318f;

    explicit ZQEntity2DGUISpinningSprite(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType) {}

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool SetFloatProperty(int32_t id, float value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetFloatProperty(int32_t id, float* out) const override;
    bool Think(float elapsedMs) override;
    // Centred on the position.
    bool Draw() override;
    bool OnClick(const ZQPoint& point) override;
    void Invalidate() override;

    // The back face shows for angles strictly between a quarter and three
    // quarters of a turn.
    bool ShowsBack() const;

    ZQEntity2DGUISpinningSpriteType* SpinType() const
    {
        return static_cast<ZQEntity2DGUISpinningSpriteType*>(type);
    }

    float angle = 0.0f;
    uint8_t spinning = 1;
};

class ZQEntity2DGUISpinningSpritePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Draws the image compressed horizontally into columns at its full height,
// limited to the screen's dirty region; zero pixels are skipped.
bool BlitSqueezedColumns(ZQScreen2D& screen, int32_t handle, int32_t x, int32_t y, int32_t columns);
