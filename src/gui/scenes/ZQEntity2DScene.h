#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQRect.h"
#include "gui/dialogs/ZQEntityDialogBox.h"

class ZQDefinitionText;
class ZQEntity2DGUIElement;
class ZQEntityDialogScene;

// One placed element of a scene type.
struct ScenePlacement {
    static constexpr int32_t kMaxPriority = 999;
    // Below 500 drawn under the overlay, 500 and above over it.
    int32_t priority = 0;
    ZQPoint position;
    // Created when the type's resources load; null when creation failed.
    std::unique_ptr<ZQEntity2DGUIElement> element;
    ZQEntityTypeRef ref;
};

using ScenePlacementList = std::vector<std::unique_ptr<ScenePlacement>>;

// The tooltip box a scene shows for one element.
struct TooltipState {
    const ZQEntity2DGUIElement* owner = nullptr; // compared only, never used
    ZQRect rect;
    float alpha = 0.0f;
    float timeLeft = 0.0f;
    std::string text;
};

// What a scene definition places: numbered elements, a cursor, the element
// that shows tooltips, and the boxes the scene opens. Every instance of the
// type shares the elements.
class ZQEntity2DSceneType : public ZQEntityBaseType {
public:
    static constexpr int32_t kMaxNumberedPlacements = 64;
    static constexpr int32_t kCursorPriority = 1000;

    // Without a definition there are no placements and no cursor.
    explicit ZQEntity2DSceneType(ZQDefinitionText* definition);
    ~ZQEntity2DSceneType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // Creates the elements that are missing. A forced reload reloads the
    // elements' own types in place and never deletes an element, since live
    // scenes (and the click handler that caused a display change) use them.
    bool LoadResources(bool force) override;
    bool FreeResources() override;
    bool IsA(uint32_t code) const override;

    ScenePlacementList placements;
    std::unique_ptr<ScenePlacement> cursorPlacement;
    ZQEntityTypeRef tooltipTextRef;
    std::unique_ptr<ZQEntity2DGUIElement> tooltipTextElement;
    ZQColour tooltipBackground = ZQColour::FromRGBA(64, 96, 180, 255);
    int32_t transitionType = -1;
    int32_t cursorMoveTimeOut = 0;
    ZQEntityTypeRef messageBoxRef{"ZQMessageBox", "messagebox"};
    ZQEntityTypeRef inputBoxRef{"ZQInputBox", "inputbox"};

private:
    bool sorted = false;
};

// The base of every screen: it runs and draws its type's elements in
// priority order, keeps a stack of dialogs with their close callbacks, moves
// the cursor with the mouse and shows tooltips. Its input operations only
// pass input to the dialogs; derived scenes handle their own elements when
// the base returned 0.
class ZQEntity2DScene : public ZQEntityBase {
public:
    explicit ZQEntity2DScene(ZQEntityBaseType* entityType);
    ~ZQEntity2DScene() override;

    bool Think(float elapsedMs) override;
    bool Draw() override;
    // The visible placements of priority 500 and above.
    virtual bool DrawOverlay();
    // Button 1 left, 2 right. 1 when a dialog took the input.
    virtual int32_t OnMouseUp(const ZQPoint& point, int32_t button);
    virtual int32_t OnDoubleClick(const ZQPoint& point, int32_t button);
    virtual int32_t OnMouseDown(const ZQPoint& point, int32_t button);
    virtual int32_t OnMouseWheel(int32_t delta);
    virtual int32_t OnKeyDown(int32_t key);
    virtual int32_t OnKeyUp(int32_t key);
    virtual int32_t SetCursorFrame(int32_t frame);
    virtual int32_t ShowCursor(bool show);
    // The scene takes the dialog; a modal one stops the scene's elements
    // and gets all input. Returns the dialog shown (null for null).
    virtual ZQEntityDialogBox* ShowDialog(int32_t id, std::unique_ptr<ZQEntityDialogBox> dialog,
                                          DialogClosedCallback callback, ZQEntity2DScene* callbackScene,
                                          bool modal);
    // Derived scenes read the dialog's id and result here.
    virtual bool OnDialogClosed(ZQEntityDialogBox* dialog);

    // Nothing when the dialog is not open here, or when its callback refuses.
    void CloseDialog(ZQEntityDialogBox* dialog);
    void CloseAllDialogs(int32_t closeResult);
    // The inner scene of the oldest open dialog scene whose inner scene
    // answers code.
    ZQEntity2DScene* FindDialogScene(uint32_t code);
    void ShowMessageBox(const std::string& text, int32_t id, uint32_t buttons, DialogClosedCallback callback,
                        ZQEntity2DScene* callbackScene);
    void ShowTimedMessageBox(const std::string& text, float timeoutMs, int32_t id, uint32_t buttons,
                             DialogClosedCallback callback, ZQEntity2DScene* callbackScene);
    void ShowInputBox(const std::string& instructions, const std::string& initialText, int32_t maxLength,
                      int32_t id, DialogClosedCallback callback, ZQEntity2DScene* callbackScene);
    // Null when the scene type has no tooltip text element.
    TooltipState* ShowTooltip(const ZQEntity2DGUIElement* element, int32_t px, int32_t py, const std::string& text);
    // The placement exists and its element was created.
    bool HasElement(const ScenePlacement* placement) const;

    bool IsDialogOpen(const ZQEntityDialogBox* dialog) const;
    size_t GetOpenDialogCount() const { return openDialogs.size(); }
    // The newest open dialog, or null.
    ZQEntityDialogBox* GetTopDialog() const { return openDialogs.empty() ? nullptr : openDialogs.front().get(); }
    ZQEntity2DSceneType* SceneType() const { return static_cast<ZQEntity2DSceneType*>(type); }
    ZQEntity2DGUIElement* GetCursor() const;

    // Newest first.
    std::list<std::unique_ptr<ZQEntityDialogBox>> openDialogs;
    std::list<std::unique_ptr<ZQEntityDialogBox>> closedDialogs;
    uint8_t modal = 0;
    std::unique_ptr<TooltipState> tooltip;
    std::unique_ptr<TooltipState> fadingTooltip;
    ZQPoint cursorLastPosition;
    float cursorIdleTime = 0.0f;
    // Set while this scene is the inner scene of a dialog scene.
    ZQEntityDialogScene* hostDialog = nullptr;

private:
    template <typename Deliver>
    int32_t RouteToDialogs(Deliver deliver);
    std::vector<ZQEntityDialogBox*> OpenDialogsOldestFirst() const;
    void LayOutTooltip(TooltipState& state, int32_t px, int32_t py, const std::string& text);
    void FadeTooltips(float elapsedMs);
    void DrawTooltips();
    void ThinkCursor(float elapsedMs);
    void CentreOnScreen(ZQEntity2DGUIElement& box) const;
    void ForgetCallbackScene(const ZQEntity2DScene* gone);
};

class ZQEntity2DScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Calls the scene's OnDialogClosed and returns its answer.
bool DefaultDialogClosedCallback(ZQEntity2DScene* scene, ZQEntityDialogBox* dialog);

// Reads name + "Ent", name + "EntPos" and name + "EntPriority" and appends
// the placement; null (nothing appended) when the definition has no such
// element.
ScenePlacement* ReadScenePlacement(const std::string& name, ZQDefinitionText& definition,
                                   ScenePlacementList& placements);
// The placed element's OnClick; false when it is missing.
bool ClickPlacement(const ScenePlacement* placement, const ZQPoint& point);
// Gives a key to a placed text (or combo box) with that length limit and
// reads its text back; other elements get a plain line edit.
void EditPlacementText(const ScenePlacement* placement, int32_t key, std::string* text, uint32_t maxLength);
