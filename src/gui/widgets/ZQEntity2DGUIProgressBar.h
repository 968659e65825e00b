#pragma once
#include <cstdint>
#include <memory>

#include "gui/widgets/ZQEntity2DGUISprite.h"

// A sprite of which only the filled fraction is drawn, horizontally or
// vertically, from either end.
class ZQEntity2DGUIProgressBarType : public ZQEntity2DGUISpriteType {
public:
    explicit ZQEntity2DGUIProgressBarType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    uint8_t vertical = 0;
    uint8_t reverse = 0;  // fills from the right (or bottom) end
};

class ZQEntity2DGUIProgressBar : public ZQEntity2DGUISprite {
public:
    using ZQEntity2DGUISprite::ZQEntity2DGUISprite;

    bool SetFloatProperty(int32_t id, float value) override;
    bool GetFloatProperty(int32_t id, float* out) const override;
    bool Think(float elapsedMs) override;
    // Drawn whatever its visibility and alpha; false without its image.
    bool Draw() override;

    ZQEntity2DGUIProgressBarType* BarType() const { return static_cast<ZQEntity2DGUIProgressBarType*>(type); }

    float fraction = 0.75f;
    int32_t fillWidth = 0;
    int32_t fillHeight = 0;
};

class ZQEntity2DGUIProgressBarPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
