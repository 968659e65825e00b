#pragma once
#include <cstdint>
#include <string>

#include "gui/scenes/ZQEntity2DScene.h"

// What the scenes of the online dialogs share: the scene the dialog is
// shown on, which takes their notices and further dialogs, closing the
// dialog with a result, the frame's close box answering as Cancel does (the
// opener must learn that nothing was chosen), and their texts.
class ZQOnlineDialogScene : public ZQEntity2DScene {
public:
    using ZQEntity2DScene::ZQEntity2DScene;

    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;

    // Set once the dialog has closed itself.
    bool IsClosed() const { return closed; }

protected:
    // The dialog's own Cancel result.
    virtual void Cancel() = 0;
    // The scene the dialog is shown on (this one while it is shown nowhere).
    ZQEntity2DScene* Owner();
    // A notice with OK under id 0 on the owner scene, whose own dialog
    // handling ignores that id.
    void Notice(const std::string& text);
    // Closes the host dialog with the result; false when the opener's
    // callback keeps it open.
    bool CloseWith(int32_t result);

    // A placed text's text, or fallback without the element.
    std::string TextOf(const ScenePlacement* placement, const std::string& fallback) const;
    // Sets a placed text, only when it changes (the status is set every frame).
    void ShowText(const ScenePlacement* placement, const std::string& text);
    // Edit mode, with its caret, on or off.
    void SetEditing(const ScenePlacement* placement, bool editing);

    bool closed = false;
};
