/*
 * Measures, lays out, draws and answers a message box made of one text and a row of buttons.
 * SetText and SetButtons record what to show and its size, then end in Resize, which adds the
 * frame's border and calls SetSize, where the positions of the parts are worked out. Draw and
 * OnMouseUp fetch the visible parts through PlacedChild. The part elements belong to the type, so
 * each box keeps its own text, measurements and visibility.
 */
#include "gui/dialogs/ZQEntityMessageBox.h"

#include <algorithm>

#include "engine/core/ZQInputState.h"
#include "engine/files/ZQDefinitionText.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"

namespace {

// Space between neighbouring buttons, and between the text and the button row.
constexpr int32_t kGap = 10;

} // namespace

ZQEntityMessageBoxType::ZQEntityMessageBoxType(ZQDefinitionText* definition)
    : ZQEntityPartsBoxType(definition, {"TextEnt", "OKButtonEnt", "YesButtonEnt", "NoButtonEnt", "CancelButtonEnt"})
{
}

std::unique_ptr<ZQEntityBase> ZQEntityMessageBoxType::CreateInstance()
{
    return std::make_unique<ZQEntityMessageBox>(this);
}

bool ZQEntityMessageBoxType::IsA(uint32_t code) const
{
    // Asks the base too, so the type also answers to the kinds it derives from.
    return code == ZQKindMessageBox || ZQEntityPartsBoxType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityMessageBoxPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityMessageBoxType>(&definition);
}

// Text and buttons mark their own changes, and the box marks its resizes.
ZQEntityMessageBox::ZQEntityMessageBox(ZQEntityBaseType* entityType) : ZQEntityPartsBox(entityType)
{
    redrawnEveryFrame = 0;
}

void ZQEntityMessageBox::SetText(const std::string& message)
{
    // Comes before the measuring, which reads the label from the type's children.
    BoxType()->LoadResources(false);
    text = message;
    shown[ZQEntityMessageBoxType::Text] = 1;
    if (ZQEntity2DGUIElement* label = BoxType()->children.Get(ZQEntityMessageBoxType::Text)) {
        const ZQPoint size = MeasureText(*label, text);
        textWidth = size.x;
        textHeight = size.y;
    }
    Resize();
}

void ZQEntityMessageBox::SetButtons(uint32_t mask)
{
    BoxType()->LoadResources(false);
    // Part i is governed by bit i - 1, as index 0 is the text. Mask 5 (binary 101) shows OK (index
    // 1, bit 0) and No (index 3, bit 2).
    for (size_t i = ZQEntityMessageBoxType::OKButton; i <= ZQEntityMessageBoxType::CancelButton; ++i)
        shown[i] = (mask >> (i - 1)) & 1;
    if (mask != 0) {
        // Each button adds its width and a gap, and the gap after the last one is taken off again:
        // widths 60 and 80 give 70 + 90 - 10 = 150. The height is that of the tallest button plus
        // the gap under the text, so 24 becomes 34.
        buttonRowHeight = 0;
        buttonRowWidth = 0;
        for (size_t i = ZQEntityMessageBoxType::OKButton; i <= ZQEntityMessageBoxType::CancelButton; ++i) {
            const ZQEntity2DGUIElement* button = BoxType()->children.Get(i);
            if (!button || !shown[i])
                continue;
            buttonRowHeight = std::max(buttonRowHeight, ElementUIntProperty(button, GuiProp_SpriteHeight));
            buttonRowWidth += ElementUIntProperty(button, GuiProp_SpriteWidth) + kGap;
        }
        if (buttonRowHeight != 0)
            buttonRowHeight += kGap;
        if (buttonRowWidth != 0)
            buttonRowWidth -= kGap;
    }
    Resize();
}

void ZQEntityMessageBox::Resize()
{
    // The text and the row are stacked, so the wider one sets the width and the heights add up.
    // The gap between them is already in buttonRowHeight.
    const int32_t contentWidth = std::max(textWidth, buttonRowWidth);
    const int32_t contentHeight = buttonRowHeight + textHeight;
    if (frame)
        SetSize(contentWidth + frame->GetBorderWidth(), frame->GetBorderHeight() + contentHeight);
    else
        SetSize(contentWidth, contentHeight);
}

void ZQEntityMessageBox::SetSize(int32_t newWidth, int32_t newHeight)
{
    BoxType()->LoadResources(false);
    const int32_t boxWidth = std::max(newWidth, kMinWidth);
    const int32_t boxHeight = std::max(newHeight, kMinHeight);
    ZQPoint offset;
    // Child positions count from the client area, so its left offset is taken off every x computed
    // from the whole box.
    const int32_t client = frame ? frame->GetClientOffset(&offset)->x : 0;
    childPositions[ZQEntityMessageBoxType::Text] = {boxWidth / 2 - client, 0};
    // Centres the row in the box: width 300, row 150 and client offset 10 give (300 - 150) / 2 -
    // 10 = 65. A first button 60 wide then puts the second at 135.
    int32_t at = (boxWidth - buttonRowWidth) / 2 - client;
    for (size_t i = ZQEntityMessageBoxType::OKButton; i <= ZQEntityMessageBoxType::CancelButton; ++i) {
        const ZQEntity2DGUIElement* button = BoxType()->children.Get(i);
        if (!button || !shown[i])
            continue;
        childPositions[i] = {at, textHeight + kGap};
        at += ElementUIntProperty(button, GuiProp_SpriteWidth) + kGap;
    }
    // Both the old and the new extent need drawing.
    Invalidate();
    ZQEntityDialogBox::SetSize(boxWidth, boxHeight);
    Invalidate();
}

bool ZQEntityMessageBox::Draw()
{
    // The base draws first, so that the parts land on top of it.
    ZQEntityDialogBox::Draw();
    // The text part is shared by every box of the type.
    if (ZQEntity2DGUIElement* label = BoxType()->children.Get(ZQEntityMessageBoxType::Text))
        label->SetStringProperty(GuiProp_TextSet, text);
    for (size_t i = 0; i < ZQDialogChildren::kCount; ++i) {
        if (!shown[i])
            continue;
        if (ZQEntity2DGUIElement* part = PlacedChild(i))
            part->Draw();
    }
    return true;
}

int32_t ZQEntityMessageBox::OnMouseUp(const ZQPoint& point, int32_t button)
{
    for (size_t i = ZQEntityMessageBoxType::OKButton; i <= ZQEntityMessageBoxType::CancelButton; ++i) {
        // A hidden button gives null and cannot be hit. The hit test takes MousePosition; point
        // only goes on to the base.
        ZQEntity2DGUIElement* part = shown[i] ? PlacedChild(i) : nullptr;
        if (part && part->OnClick(MousePosition)) {
            Close(int32_t(i));
            break;
        }
    }
    // Runs after Close as well, so Close must leave this object alive.
    return ZQEntityDialogBox::OnMouseUp(point, button);
}

int32_t ZQEntityMessageBox::OnKeyDown(int32_t key)
{
    switch (key) {
    case 13:
        if (shown[ZQEntityMessageBoxType::OKButton])
            Close(ZQDialogResult_OK);
        break;
    case 27:
        // Escape closes the box whatever buttons it shows; the other keys work only while their
        // button is visible.
        Close(shown[ZQEntityMessageBoxType::CancelButton] ? ZQDialogResult_Cancel : ZQDialogResult_CloseBox);
        break;
    case 'Y':
    case 'y':
        if (shown[ZQEntityMessageBoxType::YesButton])
            Close(ZQDialogResult_Yes);
        break;
    case 'N':
    case 'n':
        if (shown[ZQEntityMessageBoxType::NoButton])
            Close(ZQDialogResult_No);
        break;
    default:
        break;
    }
    return 1;
}
