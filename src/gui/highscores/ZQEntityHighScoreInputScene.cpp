/*
 * Lets the player edit a name in a text field and closes the host dialog on Enter or a click on
 * the OK button. The placements belong to the type, while the name and the prompt flag belong to
 * the scene. SetName and the constructor push the name into the field, and OnKeyDown edits both;
 * the owner collects the result with GetName.
 */
#include "gui/highscores/ZQEntityHighScoreInputScene.h"

#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

ZQEntityHighScoreInputSceneType::ZQEntityHighScoreInputSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    // Without a definition both placements keep their null defaults.
    if (!definition)
        return;
    nameEntry = ReadScenePlacement("NameEntry", *definition, placements);
    okButton = ReadScenePlacement("OKButton", *definition, placements);
}

std::unique_ptr<ZQEntityBase> ZQEntityHighScoreInputSceneType::CreateInstance()
{
    return std::make_unique<ZQEntityHighScoreInputScene>(this);
}

bool ZQEntityHighScoreInputSceneType::IsA(uint32_t code) const
{
    return code == ZQKindHighScoreInput || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityHighScoreInputScenePrototype::CreateType(
    ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityHighScoreInputSceneType>(&definition);
}

ZQEntityHighScoreInputScene::ZQEntityHighScoreInputScene(ZQEntityBaseType* entityType)
    : ZQEntity2DScene(entityType)
{
    ShowInField(name);
}

void ZQEntityHighScoreInputScene::ShowInField(const std::string& text)
{
    ScenePlacement* field = InputType()->nameEntry;
    if (!HasElement(field))
        return;
    field->element->SetStringProperty(GuiProp_TextSet, text);
    field->element->SetIntProperty(GuiProp_TextEditing, 1);
}

void ZQEntityHighScoreInputScene::SetName(const std::string& text)
{
    // promptShowing is left alone, so a name proposed before the first key is still wiped by that
    // key.
    name = text;
    ShowInField(text);
}

int32_t ZQEntityHighScoreInputScene::OnKeyDown(int32_t key)
{
    // Handled before the prompt is dropped, so pressing Enter at once accepts the text as it
    // stands.
    if (key == 13) {
        if (hostDialog)
            hostDialog->Close(ZQDialogResult_CloseBox);
        return 0;
    }
    ScenePlacement* field = InputType()->nameEntry;
    if (!HasElement(field))
        return 0;
    // Has to come before the edit, so that the first key is applied to an empty field.
    if (promptShowing) {
        field->element->SetStringProperty(GuiProp_TextSet, std::string{});
        promptShowing = 0;
    }
    EditPlacementText(field, key, &name, kMaxNameLength);
    return 0;
}

int32_t ZQEntityHighScoreInputScene::OnMouseUp(const ZQPoint& point, int32_t)
{
    if (ClickPlacement(InputType()->okButton, point) && hostDialog)
        hostDialog->Close(ZQDialogResult_CloseBox);
    return 0;
}
