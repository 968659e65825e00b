#pragma once
#include <cstdint>
#include <memory>

#include "gui/widgets/ZQEntity2DGUIElement.h"

class KLVGameInstance;

// "KLVHUD": a human's lives against the computer, as up to three small
// pictures of the player's paddle in the HUD bar.
class KLVEntityHUDType : public ZQEntity2DGUIElementType {
public:
    using ZQEntity2DGUIElementType::ZQEntity2DGUIElementType;
    ~KLVEntityHUDType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;
};

class KLVEntityHUD : public ZQEntity2DGUIElement {
public:
    static constexpr int32_t kFirstX = 155;
    static constexpr int32_t kStepX = 28;
    static constexpr int32_t kMaxPictures = 3;
    // Each picture's box; the paddle keeps its proportions inside it.
    static constexpr int32_t kPictureWidth = 26;
    static constexpr int32_t kPictureHeight = 10;

    using ZQEntity2DGUIElement::ZQEntity2DGUIElement;
    bool Draw() override;
    // The scene redraws the HUD's area itself.
    void Invalidate() override {}
    // How many paddle pictures the HUD shows now (0 .. 3).
    int32_t Pictures() const;

    KLVGameInstance* game = nullptr;
    int32_t colour = 0;
};

class KLVEntityHUDPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
