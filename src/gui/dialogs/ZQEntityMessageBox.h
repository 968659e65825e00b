#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/dialogs/ZQDialogChildren.h"
#include "gui/dialogs/ZQEntityDialogBox.h"

// "TextEnt", "OKButtonEnt", "YesButtonEnt", "NoButtonEnt", "CancelButtonEnt":
// the parts in index order; a button's index is its close result.
class ZQEntityMessageBoxType : public ZQEntityPartsBoxType {
public:
    enum Child { Text, OKButton, YesButton, NoButton, CancelButton };

    explicit ZQEntityMessageBoxType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
};

// A text and up to four buttons (OK, Yes, No, Cancel); it sizes itself to
// them and closes with the pressed button's number.
class ZQEntityMessageBox : public ZQEntityPartsBox {
public:

    explicit ZQEntityMessageBox(ZQEntityBaseType* entityType);

    bool Draw() override;
    // Never narrower than 150 or lower than 50; lays the parts out.
    void SetSize(int32_t newWidth, int32_t newHeight) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    // Enter OK, Escape Cancel (0 without Cancel), Y Yes, N No; every key is
    // taken, so a key never stops a countdown.
    int32_t OnKeyDown(int32_t key) override;

    virtual void SetText(const std::string& message);
    // Bit 0 OK, bit 1 Yes, bit 2 No, bit 3 Cancel.
    virtual void SetButtons(uint32_t mask);

    ZQEntityMessageBoxType* BoxType() const { return static_cast<ZQEntityMessageBoxType*>(type); }

    std::string text;
    int32_t textHeight = 0;
    int32_t textWidth = 0;
    std::array<uint8_t, ZQDialogChildren::kCount> shown{};

private:
    void Resize();
};

class ZQEntityMessageBoxPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
