/*
 * Runs a drop-down selector assembled from four separately defined elements: a text field, two
 * arrows and a list box. The instance owns them, creates them once from its type's references and
 * goes on working when one is missing. comboText and comboData hold the current choice: setters
 * push it into the list, and TakeListSelection pulls it back on each Think while open and once
 * more on closing. Think also places the parts, so it has to run before Draw and OnClick see
 * current positions.
 */
#include "gui/widgets/ZQEntity2DGUIComboBox.h"

#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "gui/widgets/ZQWidgetDefinition.h"

ZQEntity2DGUIComboBoxType::ZQEntity2DGUIComboBoxType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    WidgetKeys::Int(definition, "MaxRows", &maxRows);
    WidgetKeys::BoundedInt(definition, "ComboWidth", 0, ZQEntity2DGUIListBoxType::kMaxListWidth, &comboWidth);
    WidgetKeys::Ref(definition, "UpArrowEnt", &upArrowRef);
    WidgetKeys::Ref(definition, "DownArrowEnt", &downArrowRef);
    WidgetKeys::Ref(definition, "TextEnt", &textRef);
    WidgetKeys::Ref(definition, "ListEnt", &listRef);
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIComboBoxType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIComboBox>(this);
}

bool ZQEntity2DGUIComboBoxType::IsA(uint32_t code) const
{
    return code == ZQKindComboBox || ZQEntity2DGUIElementType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIComboBoxPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIComboBoxType>(&definition);
}

ZQEntity2DGUIComboBox::ZQEntity2DGUIComboBox(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    const ZQEntity2DGUIComboBoxType* own = ComboType();
    // The names cross over here: the up arrow is shown while the list is open and closes it, the
    // down arrow is shown while it is closed and opens it.
    closeArrow = CreateGuiElement(own->upArrowRef);
    openArrow = CreateGuiElement(own->downArrowRef);
    textField = CreateGuiElement(own->textRef);
    dropList = ZQEntityAs<ZQEntity2DGUIListBox>(CreateGuiElement(own->listRef));
    SetOpen(false);
    // SetOpen does nothing to a list that was not open, so the list is hidden directly, without a
    // fade.
    if (dropList)
        dropList->SetVisible(false);
}

void ZQEntity2DGUIComboBox::ShowText()
{
    if (textField)
        textField->SetStringProperty(GuiProp_TextSet, comboText);
}

void ZQEntity2DGUIComboBox::TakeListSelection()
{
    dropList->GetStringProperty(GuiProp_ListSelection, &comboText);
    dropList->GetDataProperty(GuiProp_ListItemData, &comboData);
    ShowText();
}

void ZQEntity2DGUIComboBox::SetOpen(bool wanted)
{
    if (!dropList) {
        open = 0;
        return;
    }
    // Only a real change acts, so the SetOpen(false) that OnClick makes for a stray click neither
    // restarts the fade nor copies the selection again.
    if (wanted && !open) {
        dropList->FadeIn(kFadeMs);
        // The list must start on the current text, or the next Think would copy its older
        // selection over comboText.
        dropList->SetStringProperty(GuiProp_ListSelectText, comboText);
        open = 1;
    } else if (!wanted && open) {
        dropList->FadeOut(kFadeMs);
        TakeListSelection();
        open = 0;
    }
}

bool ZQEntity2DGUIComboBox::SetIntProperty(int32_t id, int32_t value)
{
    switch (id) {
    case GuiProp_ComboOpen: SetOpen(value != 0); return true;
    case GuiProp_ComboData: return SetDataProperty(id, value);
    // A closed list leaves the scrolling ids unanswered, and they do not fall through to the field
    // or the element.
    case GuiProp_ListLineUp:
    case GuiProp_ListLineDown:
    case GuiProp_ListPageUp:
    case GuiProp_ListPageDown: return open && dropList && dropList->SetIntProperty(id, value);
    default: break;
    }
    // The |= does not short-circuit, and the element is called before || looks at answered, so
    // each part receives the value even after an earlier one took it. The other forwarding methods
    // rely on the same order.
    bool answered = dropList && dropList->SetIntProperty(id, value);
    answered |= textField && textField->SetIntProperty(id, value);
    return ZQEntity2DGUIElement::SetIntProperty(id, value) || answered;
}

bool ZQEntity2DGUIComboBox::SetUIntProperty(int32_t id, uint32_t value)
{
    bool answered = dropList && dropList->SetUIntProperty(id, value);
    answered |= textField && textField->SetUIntProperty(id, value);
    return ZQEntity2DGUIElement::SetUIntProperty(id, value) || answered;
}

bool ZQEntity2DGUIComboBox::SetStringProperty(int32_t id, const std::string& value)
{
    if (id == GuiProp_ComboText) {
        comboText = value;
        ShowText();
        if (dropList)
            dropList->SetStringProperty(GuiProp_ListSelectText, value);
        return true;
    }
    bool answered = dropList && dropList->SetStringProperty(id, value);
    answered |= textField && textField->SetStringProperty(id, value);
    return ZQEntity2DGUIElement::SetStringProperty(id, value) || answered;
}

bool ZQEntity2DGUIComboBox::SetFloatProperty(int32_t id, float value)
{
    bool answered = dropList && dropList->SetFloatProperty(id, value);
    answered |= textField && textField->SetFloatProperty(id, value);
    return ZQEntity2DGUIElement::SetFloatProperty(id, value) || answered;
}

bool ZQEntity2DGUIComboBox::SetDataProperty(int32_t id, intptr_t value)
{
    if (id == GuiProp_ComboData) {
        comboData = value;
        if (dropList) {
            // The list finds the entry by its data and hands back the text to show, while
            // comboData keeps the value passed in.
            dropList->SetDataProperty(GuiProp_ListSelectData, value);
            dropList->GetStringProperty(GuiProp_ListSelection, &comboText);
            ShowText();
        }
        return true;
    }
    return dropList && dropList->SetDataProperty(id, value);
}

bool ZQEntity2DGUIComboBox::GetDataProperty(int32_t id, intptr_t* inOut) const
{
    if (id == GuiProp_ComboData) {
        if (inOut)
            *inOut = comboData;
        return true;
    }
    return dropList && dropList->GetDataProperty(id, inOut);
}

bool ZQEntity2DGUIComboBox::GetIntProperty(int32_t id, int32_t* out) const
{
    if (id == GuiProp_ComboOpen) {
        if (out)
            *out = open;
        return true;
    }
    // With 64-bit data, 4294967296 would cut to 0 and so compares unequal, while -1 widens back to
    // itself and is returned.
    if (id == GuiProp_ComboData) {
        // Data wider than 32 bits is refused rather than cut.
        if (comboData != intptr_t(int32_t(comboData)))
            return false;
        if (out)
            *out = int32_t(comboData);
        return true;
    }
    // Each part may write the value; a later answer overwrites an earlier one.
    bool answered = dropList && dropList->GetIntProperty(id, out);
    answered |= textField && textField->GetIntProperty(id, out);
    return ZQEntity2DGUIElement::GetIntProperty(id, out) || answered;
}

bool ZQEntity2DGUIComboBox::GetUIntProperty(int32_t id, uint32_t* out) const
{
    bool answered = dropList && dropList->GetUIntProperty(id, out);
    answered |= textField && textField->GetUIntProperty(id, out);
    return ZQEntity2DGUIElement::GetUIntProperty(id, out) || answered;
}

bool ZQEntity2DGUIComboBox::GetStringProperty(int32_t id, std::string* out) const
{
    bool answered = dropList && dropList->GetStringProperty(id, out);
    answered |= textField && textField->GetStringProperty(id, out);
    return ZQEntity2DGUIElement::GetStringProperty(id, out) || answered;
}

bool ZQEntity2DGUIComboBox::GetFloatProperty(int32_t id, float* out) const
{
    bool answered = dropList && dropList->GetFloatProperty(id, out);
    answered |= textField && textField->GetFloatProperty(id, out);
    return ZQEntity2DGUIElement::GetFloatProperty(id, out) || answered;
}

bool ZQEntity2DGUIComboBox::HandleKey(int32_t key)
{
    if (textField && textField->GetType()->IsA(ZQKindText))
        textField->HandleKey(key);
    return true;
}

bool ZQEntity2DGUIComboBox::Think(float elapsedMs)
{
    int32_t textHeight = 12, pitch = 12;
    if (textField) {
        textField->SetPosition({x, y});
        textField->Think(elapsedMs);
        textField->GetIntProperty(GuiProp_TextHeight, &textHeight);
        textField->GetIntProperty(GuiProp_FontCharPitch, &pitch);
    }
    // The width counts characters: 10 of them at a pitch of 12 put the arrows at x + 126.
    const int32_t arrowX = x + ComboType()->comboWidth * pitch + 6;
    for (ZQEntity2DGUIElement* arrow : {closeArrow.get(), openArrow.get()}) {
        if (!arrow)
            continue;
        uint32_t arrowHeight = 0;
        arrow->GetUIntProperty(GuiProp_SpriteHeight, &arrowHeight);
        // Centres the arrow on the text line: with text 12 high and an arrow 20 high it starts at
        // y + 6 - 10, four above the text.
        arrow->SetPosition({arrowX, y + textHeight / 2 - int32_t(arrowHeight) / 2});
        arrow->Think(elapsedMs);
    }
    if (dropList) {
        dropList->SetPosition({x, y + textHeight + 8});
        // A closed list still thinks, since closing starts a fade that has to be stepped. The
        // selection is read afterwards to catch this frame's change.
        dropList->Think(elapsedMs);
        if (open)
            TakeListSelection();
    }
    return true;
}

bool ZQEntity2DGUIComboBox::Draw()
{
    if (!visible)
        return true;
    if (textField)
        textField->Draw();
    if (ZQEntity2DGUIElement* arrow = open ? closeArrow.get() : openArrow.get())
        arrow->Draw();
    // Tested by visibility and not by open, so the list stays on screen while it fades out after
    // closing.
    if (dropList && dropList->IsVisible())
        dropList->Draw();
    return true;
}

bool ZQEntity2DGUIComboBox::OnClick(const ZQPoint& point)
{
    // Only the arrow on screen is asked. A part that refuses the click lets it pass on to the next
    // one.
    if (open && closeArrow && closeArrow->OnClick(point)) {
        SetOpen(false);
        return true;
    }
    if (!open && openArrow && openArrow->OnClick(point)) {
        SetOpen(true);
        return true;
    }
    if (textField && textField->OnClick(point)) {
        SetOpen(!open);
        return true;
    }
    if (open && dropList && dropList->OnClick(point)) {
        // A click on the scroll bar keeps the list open; one on a line chooses it.
        ZQRect lines;
        dropList->GetRect(&lines);
        if (lines.left < point.x && point.x < lines.right && lines.top < point.y && point.y < lines.bottom)
            SetOpen(false);
        return true;
    }
    // A click that no part takes closes the list but returns false, so the caller can offer it
    // elsewhere.
    SetOpen(false);
    return false;
}
