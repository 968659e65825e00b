#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/dialogs/ZQDialogChildren.h"
#include "gui/dialogs/ZQEntityDialogBox.h"

// "InstructionsEnt", "InputFrameEnt" (the image around the field), "InputEnt"
// (the edit field), "OKButtonEnt" and "CancelButtonEnt", in index order.
class ZQEntityInputBoxType : public ZQEntityPartsBoxType {
public:
    enum Child { Instructions, InputFrame, Input, OKButton, CancelButton };

    explicit ZQEntityInputBoxType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
};

// Instructions, a one-line edit field in its own frame, and OK (result 3)
// and Cancel (4); the close callback reads the typed text.
class ZQEntityInputBox : public ZQEntityPartsBox {
public:
    // The field is sized for its longest text, so the length is bounded.
    static constexpr int32_t kMaxInputLength = 1024;

    explicit ZQEntityInputBox(ZQEntityBaseType* entityType);

    bool Draw() override;
    void SetSize(int32_t newWidth, int32_t newHeight) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    // Enter OK, Escape Cancel, any other key edits the field; every key is
    // taken.
    int32_t OnKeyDown(int32_t key) override;

    void SetInstructions(const std::string& text);
    void LayOutButtons();
    // The length is clamped to 0..1024.
    void SetInput(int32_t length, const std::string& initialText);

    ZQEntityInputBoxType* BoxType() const { return static_cast<ZQEntityInputBoxType*>(type); }

    std::string instructions;
    // The text typed so far; the close callback reads it.
    std::string inputText;
    uint32_t maxLength = 32;
    int32_t instructionsHeight = 0;
    int32_t instructionsWidth = 0;
    int32_t fieldHeight = 0;
    int32_t fieldWidth = 0;

private:
    void Resize();
};

class ZQEntityInputBoxPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
