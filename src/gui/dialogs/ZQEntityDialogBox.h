#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/ZQEntity2DGUIElement.h"

class ZQEntity2DScene;
class ZQEntityDialogBox;
class ZQEntityDialogFrame;

// Decides whether a dialog may close: false keeps it open. It runs on the
// callback scene when one was given, else on the scene that shows the dialog.
using DialogClosedCallback = bool (*)(ZQEntity2DScene* scene, ZQEntityDialogBox* dialog);

// Close results the toolkit's dialogs use.
enum ZQDialogResult : int32_t {
    ZQDialogResult_CloseBox = 0,
    ZQDialogResult_OK = 1,
    ZQDialogResult_Yes = 2,
    ZQDialogResult_No = 3,
    ZQDialogResult_Cancel = 4,
    ZQDialogResult_TimedOut = 99,
};

// "FrameEnt" (an image or vector frame), "Width", "Height", "Title" and
// "TimeOut" (ms; above 0 the dialog closes itself).
class ZQEntityDialogBoxType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntityDialogBoxType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ZQEntityTypeRef frameRef;
    int32_t boxWidth = 64;
    int32_t boxHeight = 64;
    std::string title;
    float timeOut = 0.0f;
};

// A dialog shown over a scene through the scene's dialog stack. It owns a
// frame that draws it, takes the scene's input first, can be dragged by its
// title bar within the screen, can close itself after a time-out with a
// countdown in its title, and closes itself through its owner scene with a
// result that the close callback reads.
class ZQEntityDialogBox : public ZQEntity2DGUIElement {
public:
    explicit ZQEntityDialogBox(ZQEntityBaseType* entityType);
    ~ZQEntityDialogBox() override;

    // Drag, countdown, then the frame.
    bool Think(float elapsedMs) override;
    bool Draw() override;
    void SetPosition(const ZQPoint& point) override;
    void SetSize(int32_t newWidth, int32_t newHeight) override;
    void SetRect(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void Invalidate() override;

    // Input offered by the scene; 1 when the dialog takes it. A dialog takes
    // every double click and wheel turn, and presses and releases inside it.
    virtual int32_t OnMouseUp(const ZQPoint& point, int32_t button);
    virtual int32_t OnDoubleClick(const ZQPoint& point, int32_t button);
    virtual int32_t OnMouseDown(const ZQPoint& point, int32_t button);
    virtual int32_t OnMouseWheel(int32_t delta);
    virtual int32_t OnKeyDown(int32_t key);
    virtual int32_t OnKeyUp(int32_t key);

    // Stores the result and asks the owner scene to close the dialog (its
    // close callback may refuse).
    void Close(int32_t closeResult);
    // ms above 0 starts a countdown after which the dialog closes itself
    // with result 99; otherwise any countdown stops.
    void SetTimeout(float ms);
    void SetTitle(const std::string& text);
    void StartDrag(int32_t mouseX, int32_t mouseY);

    int32_t GetResult() const { return result; }
    int32_t GetDialogId() const { return dialogId; }
    ZQEntityDialogFrame* GetFrame() const { return frame.get(); }
    // Where the client area starts: the corner plus the frame's client
    // offset (the corner itself without a frame).
    ZQPoint ClientOrigin() const;
    // Moves a part to the client origin plus its position; null stays null.
    ZQEntity2DGUIElement* PlaceInClient(ZQEntity2DGUIElement* part, const ZQPoint& position) const;
    // Strictly inside the dialog's rectangle.
    bool IsInside(const ZQPoint& point) const;
    // In the close box of a drawn frame. Dialogs whose close must mean more
    // than result 0 (a cancel) look here before the frame sees the press.
    bool InCloseBox(const ZQPoint& point) const;

    ZQEntityDialogBoxType* DialogType() const { return dynamic_cast<ZQEntityDialogBoxType*>(type); }

    // Written by the scene that shows the dialog.
    ZQEntity2DScene* ownerScene = nullptr;
    std::unique_ptr<ZQEntityDialogFrame> frame;
    uint8_t dragging = 0;
    ZQPoint dragOffset;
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
    // Whether the frame marks the whole dialog for drawing every frame, for
    // parts that change without marking themselves (an edit field's caret).
    // A dialog whose parts all mark their own changes clears it: redrawing
    // a box of text every frame costs more than the rest of an idle menu.
    uint8_t redrawnEveryFrame = 1;

private:
    void StopCountdown();
    void FollowDrag();
    void CountDown(float elapsedMs);
};

class ZQEntityDialogBoxPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Element property helpers for composite dialogs: the value, or 0 when the
// element is missing or does not answer.
int32_t ElementIntProperty(const ZQEntity2DGUIElement* element, int32_t id);
// Image sizes answer through the unsigned slot.
int32_t ElementUIntProperty(const ZQEntity2DGUIElement* element, int32_t id);
// Gives a text part its text, lays it out at once and returns its width and
// height (as x and y).
ZQPoint MeasureText(ZQEntity2DGUIElement& label, const std::string& text);
