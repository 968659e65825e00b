/*
 * Runs a scene that shows the toolkit's widgets and routes input among them. The type finds four
 * named placements in the definition; the scene puts three of them into their starting states,
 * then hands each click to the placed elements and the keys to the one text being edited. Base
 * class handling comes first for both clicks and keys.
 */
#include "app/KLVEntityGuiTestScene.h"

#include "engine/core/ZQGame.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

KLVEntityGuiTestSceneType::KLVEntityGuiTestSceneType(ZQDefinitionText* definition) : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    quitButton = ReadScenePlacement("QuitBtn", *definition, placements);
    disabledButton = ReadScenePlacement("DisabledBtn", *definition, placements);
    latchedButton = ReadScenePlacement("LatchedBtn", *definition, placements);
    editField = ReadScenePlacement("EditField", *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityGuiTestSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityGuiTestScene>(this);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityGuiTestScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityGuiTestSceneType>(&definition);
}

KLVEntityGuiTestScene::KLVEntityGuiTestScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    // The elements belong to the type, so the states set below are seen by every scene made from
    // it.
    KLVEntityGuiTestSceneType* own = ShowcaseType();
    if (HasElement(own->disabledButton))
        own->disabledButton->element->SetDisabled(true);
    if (HasElement(own->latchedButton))
        own->latchedButton->element->SetUIntProperty(GuiProp_ButtonLatched, 1);
    if (HasElement(own->editField))
        Focus(own->editField->element.get());
}

void KLVEntityGuiTestScene::Focus(ZQEntity2DGUIElement* field)
{
    if (focused == field)
        return;
    // The old text is switched off before the new one is switched on, so two texts are never in
    // editing state together.
    if (focused)
        focused->SetIntProperty(GuiProp_TextEditing, 0);
    focused = field;
    if (focused)
        focused->SetIntProperty(GuiProp_TextEditing, 1);
}

int32_t KLVEntityGuiTestScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene::OnMouseUp(point, button))
        return 1;
    if (button != 1)
        return 0;
    KLVEntityGuiTestSceneType* own = ShowcaseType();
    if (ClickPlacement(own->quitButton, point)) {
        if (ZQGame* game = ZQGame::GetSingleton())
            game->RequestQuit();
        return 1;
    }
    // Topmost first: the backdrops under the widgets take clicks too.
    for (auto it = own->placements.rbegin(); it != own->placements.rend(); ++it) {
        ScenePlacement* placement = it->get();
        // ClickPlacement delivers the click as well as testing it, so the quit button, already
        // tried above, is skipped.
        if (placement == own->quitButton || !ClickPlacement(placement, point))
            continue;
        ZQEntityBaseType* clicked = placement->element->GetType();
        // A widget that is not a text still uses up the click but leaves the focus where it was.
        if (clicked && clicked->IsA(ZQKindText))
            Focus(placement->element.get());
        return 1;
    }
    return 0;
}

int32_t KLVEntityGuiTestScene::OnKeyDown(int32_t key)
{
    if (ZQEntity2DScene::OnKeyDown(key))
        return 1;
    return focused && focused->HandleKey(key) ? 1 : 0;
}
