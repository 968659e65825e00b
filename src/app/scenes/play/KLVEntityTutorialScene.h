#pragma once
#include <cstdint>
#include <memory>

#include "engine/entities/ZQFourCC.h"
#include "gui/scenes/ZQEntity2DScene.h"

struct KLVTipRecord;

inline constexpr uint32_t KLVKindTutorialScene = ZQFourCC("TUTR");

// The inside of the tutorial tip box: placements "Text" (a text) and
// "OKButton".
class KLVEntityTutorialSceneType : public ZQEntity2DSceneType {
public:
    explicit KLVEntityTutorialSceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* text = nullptr;
    ScenePlacement* okButton = nullptr;
};

// Shows one tutorial tip, a text under an optional picture, and sizes its
// dialog round them; OK closes the dialog with 0. The tip belongs to the
// game's tutorial list.
class KLVEntityTutorialScene : public ZQEntity2DScene {
public:
    // The largest box the screen shows whole, with a margin.
    static constexpr int32_t kMaxDialogWidth = 620;
    static constexpr int32_t kMaxDialogHeight = 460;
    // Room below the text for the OK button.
    static constexpr int32_t kButtonRoom = 30;
    static constexpr int32_t kButtonGap = 8;
    static constexpr int32_t kButtonWidth = 80;
    static constexpr int32_t kPictureGap = 10;

    explicit KLVEntityTutorialScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType) {}

    // Fills the text, resizes the host dialog and lays out text and OK. The
    // caller centres the dialog afterwards, by its final size.
    void ShowTip(KLVTipRecord* record);

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;

    KLVEntityTutorialSceneType* TutorialType() const { return static_cast<KLVEntityTutorialSceneType*>(type); }

    KLVTipRecord* tip = nullptr;

private:
    // Sets the text and measures it (width, height as x, y); 100 x 60 when
    // the text does not say.
    ZQPoint MeasureTip(const std::string& text) const;
    // The text with line breaks where a line would pass maxWidth, and cut
    // (ending in an ellipsis) after the lines that fit maxHeight.
    std::string FitText(const std::string& text, int32_t maxWidth, int32_t maxHeight) const;
};

class KLVEntityTutorialScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
