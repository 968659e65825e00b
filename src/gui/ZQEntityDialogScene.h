#pragma once
#include <cstdint>
#include <string>

#include "gui/ZQEntityDialogBox.h"

class ZQEntity2DScene;

// The ready-made dialogs that scenes open by reference. These are the
// operations the scenes call; the widgets themselves implement them.

// A text with up to four buttons; closes with the pressed button's number
// (1 OK, 2 Yes, 3 No, 4 Cancel).
class ZQEntityMessageBox : public ZQEntityDialogBox {
public:
    using ZQEntityDialogBox::ZQEntityDialogBox;
    virtual void SetText(const std::string& text) = 0;
    // Bit 0 OK, bit 1 Yes, bit 2 No, bit 3 Cancel.
    virtual void SetButtons(uint32_t mask) = 0;
};

// Instructions, a one-line edit field and OK (result 3) and Cancel (4).
class ZQEntityInputBox : public ZQEntityDialogBox {
public:
    using ZQEntityDialogBox::ZQEntityDialogBox;
    virtual void SetInstructions(const std::string& text) = 0;
    virtual void LayOutButtons() = 0;
    virtual void SetInput(int32_t maxLength, const std::string& initialText) = 0;
    // The text typed so far; the close callback reads it.
    std::string inputText;
};

// Hosts a whole scene inside a dialog box.
class ZQEntityDialogScene : public ZQEntityDialogBox {
public:
    using ZQEntityDialogBox::ZQEntityDialogBox;
    // The inner scene, created on first use; null when it cannot be made.
    virtual ZQEntity2DScene* GetScene() = 0;
};
