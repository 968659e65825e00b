#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"

class ZQEntity2DGUIListBox;

// A text field with a drop-down list: its arrow or its text opens the list
// with a short fade, choosing a line copies it into the field and closes
// the list, and a click anywhere else closes it.
class ZQEntity2DGUIComboBoxType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntity2DGUIComboBoxType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    int32_t maxRows = 4;
    int32_t comboWidth = 10;
    ZQEntityTypeRef upArrowRef;
    ZQEntityTypeRef downArrowRef;
    ZQEntityTypeRef textRef;
    ZQEntityTypeRef listRef;
};

class ZQEntity2DGUIComboBox : public ZQEntity2DGUIElement, public ZQEntity2DGUIDataProperties {
public:
    static constexpr float kFadeMs = 100.0f;

    explicit ZQEntity2DGUIComboBox(ZQEntityBaseType* entityType);

    // Ids the combo box does not answer itself go to the list, then to the
    // field, then to the element; true when any of them answered.
    bool SetIntProperty(int32_t id, int32_t value) override;
    bool SetUIntProperty(int32_t id, uint32_t value) override;
    bool SetStringProperty(int32_t id, const std::string& value) override;
    bool SetFloatProperty(int32_t id, float value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetUIntProperty(int32_t id, uint32_t* out) const override;
    bool GetStringProperty(int32_t id, std::string* out) const override;
    bool GetFloatProperty(int32_t id, float* out) const override;
    bool SetDataProperty(int32_t id, intptr_t value) override;
    bool GetDataProperty(int32_t id, intptr_t* inOut) const override;
    bool Think(float elapsedMs) override;
    bool Draw() override;
    bool OnClick(const ZQPoint& point) override;
    bool HandleKey(int32_t key) override;

    void SetOpen(bool open);
    ZQEntity2DGUIComboBoxType* ComboType() const { return static_cast<ZQEntity2DGUIComboBoxType*>(type); }

    uint8_t open = 0;
    std::string comboText;
    intptr_t comboData = 0;
    std::unique_ptr<ZQEntity2DGUIElement> closeArrow;
    std::unique_ptr<ZQEntity2DGUIElement> openArrow;
    std::unique_ptr<ZQEntity2DGUIElement> textField;
    // Only a list box is taken as the drop-down list.
    std::unique_ptr<ZQEntity2DGUIListBox> dropList;

private:
    void TakeListSelection();
    void ShowText();
};

class ZQEntity2DGUIComboBoxPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
