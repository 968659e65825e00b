/*
 * Gives the scenes of the online dialogs one way to close, to report and to reach their widgets.
 * Notices go to Owner, the scene beneath the dialog, or to this scene while no host dialog has an
 * owner. A press in the frame's close box runs the subclass's Cancel, but only while CloseWith has
 * not yet set closed.
 */
#include "online/dialogs/ZQOnlineDialogScene.h"

#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

int32_t ZQOnlineDialogScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene::OnMouseDown(point, button))
        return 1;
    if (!closed && hostDialog && hostDialog->InCloseBox(point))
        Cancel();
    return 0;
}

ZQEntity2DScene* ZQOnlineDialogScene::Owner()
{
    return hostDialog && hostDialog->ownerScene ? hostDialog->ownerScene : this;
}

void ZQOnlineDialogScene::Notice(const std::string& text)
{
    Owner()->ShowMessageBox(text, 0, 1, nullptr, nullptr);
}

bool ZQOnlineDialogScene::CloseWith(int32_t result)
{
    if (hostDialog) {
        hostDialog->Close(result);
        // Close may run the opener's callback, which can keep the dialog open; closed then stays
        // false and the scene goes on working.
        if (Owner()->IsDialogOpen(hostDialog))
            return false;
    }
    closed = true;
    return true;
}

std::string ZQOnlineDialogScene::TextOf(const ScenePlacement* placement, const std::string& fallback) const
{
    std::string text = fallback;
    if (HasElement(placement))
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

void ZQOnlineDialogScene::ShowText(const ScenePlacement* placement, const std::string& text)
{
    if (HasElement(placement) && TextOf(placement, text) != text)
        placement->element->SetStringProperty(GuiProp_TextSet, text);
}

void ZQOnlineDialogScene::SetEditing(const ScenePlacement* placement, bool editing)
{
    if (HasElement(placement))
        placement->element->SetIntProperty(GuiProp_TextEditing, editing ? 1 : 0);
}
