#pragma once
#include <cstdint>
#include <memory>

#include "gui/scenes/ZQEntity2DScene.h"

class ZQEntity2DGUIElement;

// A showcase of every widget, for the toolkit's tests (they register its
// class; the game does not). Clicks go to the placed elements; a text that takes a click
// becomes the edited field and gets the keys; the quit button ends the game.
class KLVEntityGuiTestSceneType : public ZQEntity2DSceneType {
public:
    explicit KLVEntityGuiTestSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    ScenePlacement* quitButton = nullptr;
    ScenePlacement* disabledButton = nullptr;
    ScenePlacement* latchedButton = nullptr;
    ScenePlacement* editField = nullptr;
};

class KLVEntityGuiTestScene : public ZQEntity2DScene {
public:
    explicit KLVEntityGuiTestScene(ZQEntityBaseType* entityType);

    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;

    KLVEntityGuiTestSceneType* ShowcaseType() const { return static_cast<KLVEntityGuiTestSceneType*>(type); }
    // The text that receives the keys, or null.
    ZQEntity2DGUIElement* focused = nullptr;

private:
    void Focus(ZQEntity2DGUIElement* field);
};

class KLVEntityGuiTestScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
