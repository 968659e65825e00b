#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/ZQEntity2DGUIElement.h"

class ZQEntity2DScene;
class ZQEntityDialogBox;

// Decides whether a dialog may close: false keeps it open. It runs on the
// callback scene when one was given, else on the scene that shows the dialog.
using DialogClosedCallback = bool (*)(ZQEntity2DScene* scene, ZQEntityDialogBox* dialog);

// A dialog shown over a scene through the scene's dialog stack. It takes the
// scene's input first and closes itself through its owner scene with a
// result that the close callback reads.
//
// This is the interface the scenes use; the frame, dragging, time-out and
// the dialog's own drawing belong to the dialog widgets built on it.
class ZQEntityDialogBox : public ZQEntity2DGUIElement {
public:
    explicit ZQEntityDialogBox(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType) {}

    // Input offered by the scene; 1 when the dialog takes it.
    virtual int32_t OnMouseUp(const ZQPoint& point, int32_t button);
    virtual int32_t OnDoubleClick(const ZQPoint& point, int32_t button);
    virtual int32_t OnMouseDown(const ZQPoint& point, int32_t button);
    virtual int32_t OnMouseWheel(int32_t delta);
    virtual int32_t OnKeyDown(int32_t key);
    virtual int32_t OnKeyUp(int32_t key);

    // Stores the result and asks the owner scene to close the dialog (its
    // close callback may refuse).
    void Close(int32_t closeResult);
    // ms above 0 starts a countdown after which the dialog closes itself.
    void SetTimeout(float ms);

    int32_t GetResult() const { return result; }
    int32_t GetDialogId() const { return dialogId; }

    // Written by the scene that shows the dialog.
    ZQEntity2DScene* ownerScene = nullptr;
    int32_t result = 0;
    int32_t dialogId = 0;
    float timeLeft = 0.0f;
    uint8_t countingDown = 0;
    DialogClosedCallback closeCallback = nullptr;
    // Cleared by the scene's destructor, so it never names a dead scene.
    ZQEntity2DScene* callbackScene = nullptr;
    // Set while the close callback runs, so that a callback that closes the
    // same dialog again does not recurse.
    uint8_t closing = 0;
};
