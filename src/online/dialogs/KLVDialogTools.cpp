/*
 * Reads and changes the text, visibility, disabled state and toggle state of placed elements, and
 * reaches the scene that a dialog is shown over. The helpers that take a scene and a placement ask
 * HasElement before they touch the element, so a missing one leaves them with nothing to do or a
 * default to return. Notices and closing go through the scene's hostDialog, which can be null.
 */
#include "online/dialogs/KLVDialogTools.h"

#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"

std::string PlacedText(const ScenePlacement* placement, const std::string& fallback)
{
    // Starting from the fallback means it is what returns when there is no element to ask.
    std::string text = fallback;
    if (placement && placement->element)
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

void ShowPlacedText(ZQEntity2DScene& scene, const ScenePlacement* placement, const std::string& text)
{
    // HasElement has to come first, because the next line dereferences placement without a check
    // of its own.
    if (scene.HasElement(placement) && PlacedText(placement) != text)
        placement->element->SetStringProperty(GuiProp_TextSet, text);
}

bool ClickShown(const ZQEntity2DScene& scene, const ScenePlacement* placement, const ZQPoint& point)
{
    return scene.HasElement(placement) && placement->element->IsVisible() && ClickPlacement(placement, point);
}

void ShowPlacement(const ZQEntity2DScene& scene, const ScenePlacement* placement, bool show)
{
    if (scene.HasElement(placement))
        placement->element->SetVisible(show);
}

void DisablePlacement(const ZQEntity2DScene& scene, const ScenePlacement* placement, bool disable)
{
    if (scene.HasElement(placement))
        placement->element->SetDisabled(disable);
}

int32_t PlacedToggle(const ZQEntity2DScene& scene, const ScenePlacement* placement)
{
    int32_t state = 0;
    if (scene.HasElement(placement))
        placement->element->GetIntProperty(GuiProp_ToggleState, &state);
    return state;
}

void SetPlacedToggle(const ZQEntity2DScene& scene, const ScenePlacement* placement, int32_t state)
{
    if (scene.HasElement(placement))
        placement->element->SetIntProperty(GuiProp_ToggleState, state);
}

ZQEntity2DScene* DialogOwner(ZQEntity2DScene& scene)
{
    // Both links are tested, so a dialog that has no owner scene also falls back to the scene
    // itself.
    return scene.hostDialog && scene.hostDialog->ownerScene ? scene.hostDialog->ownerScene : &scene;
}

void ShowDialogNotice(ZQEntity2DScene& scene, const std::string& text)
{
    DialogOwner(scene)->ShowMessageBox(text, 0, 1, DefaultDialogClosedCallback, &scene);
}

bool CloseHostDialog(ZQEntity2DScene& scene, int32_t result)
{
    if (!scene.hostDialog)
        return false;
    scene.hostDialog->Close(result);
    return true;
}
