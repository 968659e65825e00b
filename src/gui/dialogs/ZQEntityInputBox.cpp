/*
 * Runs a prompt with instructions, a framed text field, and OK and Cancel buttons.
 * SetInstructions, LayOutButtons and SetInput each measure their part, store its size and call
 * Resize, which adds the sizes up and lets SetSize work out the positions. The size is complete
 * only once all three have run. The parts belong to the type, so boxes of one type share them, and
 * text or limits kept by the box are written to them again before use.
 */
#include "gui/dialogs/ZQEntityInputBox.h"

#include <algorithm>

#include "engine/core/ZQInputState.h"
#include "engine/files/ZQDefinitionText.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"

namespace {

constexpr int32_t kGap = 10;
constexpr int32_t kLineHeightWithoutField = 8;

// A button's width for the layout: its text's when it is a text, else its image's.
int32_t LaidOutWidth(const ZQEntity2DGUIElement* button)
{
    const ZQEntityBaseType* own = button->GetType();
    if (own && own->IsA(ZQKindText))
        return ElementIntProperty(button, GuiProp_TextWidth);
    return ElementUIntProperty(button, GuiProp_SpriteWidth);
}

} // namespace

ZQEntityInputBoxType::ZQEntityInputBoxType(ZQDefinitionText* definition)
    : ZQEntityPartsBoxType(definition, {"InstructionsEnt", "InputFrameEnt", "InputEnt", "OKButtonEnt", "CancelButtonEnt"})
{
}

std::unique_ptr<ZQEntityBase> ZQEntityInputBoxType::CreateInstance() { return std::make_unique<ZQEntityInputBox>(this); }

bool ZQEntityInputBoxType::IsA(uint32_t code) const
{
    return code == ZQKindInputBox || ZQEntityPartsBoxType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityInputBoxPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityInputBoxType>(&definition);
}

ZQEntityInputBox::ZQEntityInputBox(ZQEntityBaseType* entityType) : ZQEntityPartsBox(entityType)
{
    BoxType()->LoadResources(false);
    if (ZQEntity2DGUIElement* field = BoxType()->children.Get(ZQEntityInputBoxType::Input))
        field->SetIntProperty(GuiProp_TextEditing, 1);
}

void ZQEntityInputBox::SetInstructions(const std::string& text)
{
    BoxType()->LoadResources(false);
    // Kept in the box because the label is shared; Draw writes it to the label again each time.
    instructions = text;
    if (ZQEntity2DGUIElement* label = BoxType()->children.Get(ZQEntityInputBoxType::Instructions)) {
        const ZQPoint size = MeasureText(*label, text);
        instructionsWidth = size.x;
        instructionsHeight = size.y;
        // The gap separates the instructions from the field: a text 20 high reserves 30, while a
        // height of 0 reserves nothing.
        if (instructionsHeight != 0)
            instructionsHeight += kGap;
    }
    Resize();
}

void ZQEntityInputBox::LayOutButtons()
{
    BoxType()->LoadResources(false);
    buttonRowHeight = 0;
    buttonRowWidth = 0;
    // The row is as high as its tallest button and as wide as the buttons with one gap between
    // them. Widths of 60 and 80 add up to 70 + 90 = 160, less the last gap, which makes 150.
    for (size_t i : {ZQEntityInputBoxType::OKButton, ZQEntityInputBoxType::CancelButton}) {
        const ZQEntity2DGUIElement* button = BoxType()->children.Get(i);
        if (!button)
            continue;
        buttonRowHeight = std::max(buttonRowHeight, ElementUIntProperty(button, GuiProp_SpriteHeight));
        buttonRowWidth += ElementUIntProperty(button, GuiProp_SpriteWidth) + kGap;
    }
    // With no buttons there is no trailing gap to take off, and the width must not become -10.
    if (buttonRowWidth != 0)
        buttonRowWidth -= kGap;
    Resize();
}

void ZQEntityInputBox::SetInput(int32_t length, const std::string& initialText)
{
    BoxType()->LoadResources(false);
    // Clamped while still signed: a negative length becomes 0 instead of a huge unsigned number,
    // which would then size the string of W characters below.
    maxLength = uint32_t(std::clamp(length, 0, kMaxInputLength));
    const ZQEntity2DGUIElement* fieldFrame = BoxType()->children.Get(ZQEntityInputBoxType::InputFrame);
    const int32_t frameWidth = ElementUIntProperty(fieldFrame, GuiProp_SpriteWidth);
    const int32_t frameHeight = ElementUIntProperty(fieldFrame, GuiProp_SpriteHeight);
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    if (ZQEntity2DGUIElement* field = BoxType()->children.Get(ZQEntityInputBoxType::Input)) {
        // Sized for the widest text of the allowed length.
        const ZQPoint size = MeasureText(*field, std::string(maxLength, 'W'));
        textWidth = size.x;
        textHeight = size.y;
        field->SetStringProperty(GuiProp_TextSet, initialText);
        // Typing goes on after the preset text, not before it.
        field->SetIntProperty(GuiProp_TextCaret, -1);
        // Copied here so that closing the box without typing still yields the preset text.
        inputText = initialText;
    }
    // The larger of frame and text counts: a frame 200 wide with text 180 wide gives 210.
    fieldWidth = std::max(frameWidth, textWidth) + kGap;
    fieldHeight = std::max(frameHeight, textHeight) + kGap;
    Resize();
}

// The parts are stacked, so heights add up while the widest part sets the width. A content width
// of 210 in a frame with a border width of 20 asks for 230, which SetSize may raise to the
// minimum.
void ZQEntityInputBox::Resize()
{
    const int32_t contentWidth = std::max({fieldWidth, instructionsWidth, buttonRowWidth});
    const int32_t contentHeight = buttonRowHeight + fieldHeight + instructionsHeight;
    if (frame)
        SetSize(contentWidth + frame->GetBorderWidth(), contentHeight + frame->GetBorderHeight());
    else
        SetSize(contentWidth, contentHeight);
}

// Parts are centred over the whole box, but their positions are relative to the client area, so
// the client's x is subtracted from each. With a box 300 wide, a field frame of 200 and a client
// offset of 10, the frame's x is 50 - 10 = 40.
void ZQEntityInputBox::SetSize(int32_t newWidth, int32_t newHeight)
{
    BoxType()->LoadResources(false);
    const ZQDialogChildren& parts = BoxType()->children;
    const int32_t boxWidth = std::max(newWidth, kMinWidth);
    const int32_t boxHeight = std::max(newHeight, kMinHeight);
    ZQPoint offset;
    const int32_t client = frame ? frame->GetClientOffset(&offset)->x : 0;
    const ZQEntity2DGUIElement* fieldFrame = parts.Get(ZQEntityInputBoxType::InputFrame);
    // Without a field frame the box width is used, which makes the centring term zero, so the
    // field starts one gap from the left.
    const int32_t frameWidth = fieldFrame ? ElementUIntProperty(fieldFrame, GuiProp_SpriteWidth) : boxWidth;
    const int32_t frameHeight = fieldFrame ? ElementUIntProperty(fieldFrame, GuiProp_SpriteHeight) : 0;
    const ZQEntity2DGUIElement* field = parts.Get(ZQEntityInputBoxType::Input);
    const int32_t lineHeight = field ? ElementIntProperty(field, GuiProp_FontLineHeight) : kLineHeightWithoutField;

    // Halved as signed numbers: a field taller than its frame sits above the
    // frame's middle instead of being thrown off the screen.
    childPositions[ZQEntityInputBoxType::Instructions] = {boxWidth / 2 - client, 0};
    const ZQPoint framePosition{(boxWidth - frameWidth) / 2 - client, instructionsHeight};
    childPositions[ZQEntityInputBoxType::InputFrame] = framePosition;
    childPositions[ZQEntityInputBoxType::Input] = {framePosition.x + kGap,
                                                   framePosition.y + (frameHeight - lineHeight) / 2};
    // With a box 300 wide, a row of 150 and a client offset of 10, the first button is at 65. If
    // it is 60 wide, the next one is at 135.
    int32_t at = (boxWidth - buttonRowWidth) / 2 - client;
    for (size_t i : {ZQEntityInputBoxType::OKButton, ZQEntityInputBoxType::CancelButton}) {
        const ZQEntity2DGUIElement* button = parts.Get(i);
        if (!button)
            continue;
        childPositions[i] = {at, fieldHeight + instructionsHeight};
        at += LaidOutWidth(button) + kGap;
    }
    ZQEntityDialogBox::SetSize(boxWidth, boxHeight);
}

bool ZQEntityInputBox::Draw()
{
    // The box is drawn first so that the parts appear on top of it.
    ZQEntityDialogBox::Draw();
    if (ZQEntity2DGUIElement* label = BoxType()->children.Get(ZQEntityInputBoxType::Instructions))
        label->SetStringProperty(GuiProp_TextSet, instructions);
    for (size_t i = 0; i < ZQDialogChildren::kCount; ++i) {
        if (ZQEntity2DGUIElement* part = PlacedChild(i))
            part->Draw();
    }
    return true;
}

int32_t ZQEntityInputBox::OnMouseUp(const ZQPoint& point, int32_t button)
{
    for (size_t i : {ZQEntityInputBoxType::OKButton, ZQEntityInputBoxType::CancelButton}) {
        ZQEntity2DGUIElement* part = PlacedChild(i);
        // Clicks are tested against the global mouse position, not the point passed in. The loop
        // stops at the first hit so that Close runs once, and the base still gets the release to
        // finish its own handling.
        if (part && part->OnClick(MousePosition)) {
            Close(int32_t(i));
            break;
        }
    }
    return ZQEntityDialogBox::OnMouseUp(point, button);
}

// Enter (13) and Escape (27) are taken before the field can see them. The result is 1 for other
// keys too, even when there is no field to type in.
int32_t ZQEntityInputBox::OnKeyDown(int32_t key)
{
    // The buttons' indices are their close results.
    if (key == 13) {
        Close(ZQEntityInputBoxType::OKButton);
        return 1;
    }
    if (key == 27) {
        Close(ZQEntityInputBoxType::CancelButton);
        return 1;
    }
    ZQEntity2DGUIElement* field = BoxType()->children.Get(ZQEntityInputBoxType::Input);
    if (field && field->GetType() && field->GetType()->IsA(ZQKindText)) {
        // The limit is set before the key is handled so that it already applies to this character;
        // another box of the same type may have left a different one in the field.
        field->SetIntProperty(GuiProp_TextMaxLength, int32_t(maxLength));
        field->HandleKey(key);
        // Copies the text back after each key, so inputText is current whenever the box closes.
        field->GetStringProperty(GuiProp_TextGet, &inputText);
    }
    return 1;
}
