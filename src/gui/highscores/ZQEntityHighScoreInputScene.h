#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/scenes/ZQEntity2DScene.h"

inline constexpr uint32_t ZQKindHighScoreInput = ZQFourCC("HSIS");

// The name-entry scene shown inside the high-score dialog: placements
// "NameEntry" (a text in editing mode) and "OKButton".
class ZQEntityHighScoreInputSceneType : public ZQEntity2DSceneType {
public:
    explicit ZQEntityHighScoreInputSceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* nameEntry = nullptr;
    ScenePlacement* okButton = nullptr;
};

// Takes a name of at most 32 characters. The field first shows a prompt or
// the name the game proposes; the first key other than Enter clears it, so
// typing replaces the whole text. Enter or OK closes the host dialog.
class ZQEntityHighScoreInputScene : public ZQEntity2DScene {
public:
    static constexpr uint32_t kMaxNameLength = 32;
    static constexpr const char* kPrompt = "Enter your name here ...";

    explicit ZQEntityHighScoreInputScene(ZQEntityBaseType* entityType);

    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;

    void SetName(const std::string& text);
    std::string GetName() const { return name; }

    ZQEntityHighScoreInputSceneType* InputType() const
    {
        return static_cast<ZQEntityHighScoreInputSceneType*>(type);
    }

    std::string name = kPrompt;
    uint8_t promptShowing = 1;

private:
    void ShowInField(const std::string& text);
};

class ZQEntityHighScoreInputScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
