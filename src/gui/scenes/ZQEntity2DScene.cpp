/*
 * Runs a 2D screen built from a text definition. A type object reads the placements and owns their
 * elements, so the scenes made from it share them, while a scene owns its dialogs, tooltips and
 * cursor idle time. Loading happens when a scene is constructed and is checked again in Think.
 * Think frees the dialogs closed earlier and advances elements, dialogs, cursor and tooltips; Draw
 * then paints the layers from the bottom up, ending with the cursor. Input goes to the open
 * dialogs through one routing function. A closing dialog first asks its callback, then is parked
 * until the next Think.
 */
#include "gui/scenes/ZQEntity2DScene.h"

#include <algorithm>
#include <set>

#include "engine/core/ZQInputState.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQScreen2D.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityInputBox.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

namespace {

// Every scene alive, so that a dying scene can take itself out of the
// dialogs of other scenes that would call back into it. Main thread only.
std::set<ZQEntity2DScene*>& LiveScenes()
{
    // Built on first use, so the set exists by the time the first scene registers, whatever the
    // order of static initialisation.
    static std::set<ZQEntity2DScene*> scenes;
    return scenes;
}

// Caps the upper end only: 1500 becomes 999, while -5 stays -5 and sorts below the default 0.
int32_t ClampPriority(int32_t priority) { return std::min(priority, ScenePlacement::kMaxPriority); }

// Reads a placement from refKey, posKey and priorityKey; null without the
// reference key.
std::unique_ptr<ScenePlacement> ReadPlacement(ZQDefinitionText& definition, const std::string& refKey,
                                              const std::string& posKey, const std::string& priorityKey)
{
    // Each read follows a successful FindKey for its own key. Without a position or priority key
    // the zeros set beforehand stand.
    if (!definition.FindKey(refKey))
        return nullptr;
    auto placement = std::make_unique<ScenePlacement>();
    definition.ReadTypeRef(&placement->ref);
    int32_t position[2] = {0, 0};
    if (definition.FindKey(posKey))
        definition.ReadInts(position, 2);
    placement->position = {position[0], position[1]};
    int32_t priority = 0;
    if (definition.FindKey(priorityKey))
        definition.ReadInts(&priority, 1);
    placement->priority = ClampPriority(priority);
    return placement;
}

// The fallback is copied before anything is read, so callers can pass the very field they assign
// the result to and keep its default when the key is missing.
ZQEntityTypeRef ReadRef(ZQDefinitionText& definition, const char* key, const ZQEntityTypeRef& fallback)
{
    ZQEntityTypeRef ref = fallback;
    if (definition.FindKey(key))
        definition.ReadTypeRef(&ref);
    return ref;
}

void CreatePlacedElement(ScenePlacement& placement)
{
    // An existing element is kept, because live scenes draw and update it through this placement.
    if (placement.element)
        return;
    placement.element = CreateGuiElement(placement.ref);
    // After a failed creation the element stays null. Users of a placement test for that, and the
    // next load that gets past the early return tries again.
    if (!placement.element)
        return;
    ReloadElementType(placement.element.get(), false);
    placement.element->SetPosition(placement.position);
}

// Reloads in place when there is an element and creates it otherwise, so one forced pass both
// refreshes the working elements and retries the failed ones.
void ReloadPlacedElement(ScenePlacement* placement, bool force)
{
    if (!placement)
        return;
    if (placement->element)
        ReloadElementType(placement->element.get(), force);
    else
        CreatePlacedElement(*placement);
}

bool IsOverlay(const ScenePlacement& placement) { return placement.priority >= 500; }

} // namespace

// ---- Scene type ----------------------------------------------------------

ZQEntity2DSceneType::ZQEntity2DSceneType(ZQDefinitionText* definition)
{
    // Leaves cursorPlacement null, which is why GetCursor and FreeResources test the placement
    // itself and not just its element.
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    // The placement is made even when no cursor key follows. Whether the scene has a cursor is
    // then decided by whether an element can be created from the reference.
    cursorPlacement = std::make_unique<ScenePlacement>();
    cursorPlacement->priority = kCursorPriority;
    if (text.FindKey("CursorEnt"))
        text.ReadTypeRef(&cursorPlacement->ref);
    int32_t position[2] = {0, 0};
    if (text.FindKey("CursorEntPos"))
        text.ReadInts(position, 2);
    cursorPlacement->position = {position[0], position[1]};
    if (text.FindKey("CursorMoveTimeOut"))
        text.ReadInts(&cursorMoveTimeOut, 1);
    messageBoxRef = ReadRef(text, "MessageBoxEnt", messageBoxRef);
    inputBoxRef = ReadRef(text, "InputBoxEnt", inputBoxRef);
    tooltipTextRef = ReadRef(text, "ToolTipTextEnt", tooltipTextRef);
    if (text.FindKey("ToolTipBGCol"))
        text.ReadColor(&tooltipBackground);

    int32_t count = 0;
    if (text.FindKey("NumGUIElements"))
        text.ReadInts(&count, 1);
    // Bounds the key lookups below. A negative count passes through and simply gives no
    // iterations.
    count = std::min(count, kMaxNumberedPlacements);
    for (int32_t k = 1; k <= count; ++k) {
        // Numbering starts at 1: the first element uses GUIElement1Ent, GUIElement1Pos and
        // GUIElement1Priority. A gap is skipped without ending the loop, so with a count of 3 and
        // no GUIElement2Ent, elements 1 and 3 are still placed.
        const std::string stem = "GUIElement" + std::to_string(k);
        std::unique_ptr<ScenePlacement> placement =
            ReadPlacement(text, stem + "Ent", stem + "Pos", stem + "Priority");
        if (placement)
            placements.push_back(std::move(placement));
    }
    if (text.FindKey("TransType"))
        text.ReadInts(&transitionType, 1);
}

// In a destructor the virtual call resolves to this class, so an override of FreeResources in a
// derived type does not run from here.
ZQEntity2DSceneType::~ZQEntity2DSceneType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DSceneType::CreateInstance() { return std::make_unique<ZQEntity2DScene>(this); }

bool ZQEntity2DSceneType::LoadResources(bool force)
{
    // Held for the whole load, so the loaded check and the creation of elements happen under one
    // lock.
    const auto guard = LockResources();
    // Think calls this each frame without force; this return keeps that cheap once the type is
    // loaded.
    if (IsLoaded() && !force)
        return true;
    // Sorting waits for the first load because derived constructors append their named placements
    // after the base constructor has run. Only the owning pointers move, so a ScenePlacement
    // pointer kept from ReadScenePlacement stays valid.
    if (!sorted) {
        // Stable: equal priorities keep definition order, numbered
        // placements first, then the derived type's named ones.
        std::stable_sort(placements.begin(), placements.end(),
                         [](const auto& a, const auto& b) { return a->priority < b->priority; });
        sorted = true;
    }
    for (auto& placement : placements)
        ReloadPlacedElement(placement.get(), force);
    ReloadPlacedElement(cursorPlacement.get(), force);
    if (!tooltipTextElement)
        tooltipTextElement = CreateGuiElement(tooltipTextRef);
    else
        ReloadElementType(tooltipTextElement.get(), force);
    return ZQEntityBaseType::LoadResources(force);
}

// Drops the elements but keeps the placements, so a later load can build the elements again from
// the same references. Placement pointers survive this call; raw element pointers taken from them
// do not.
bool ZQEntity2DSceneType::FreeResources()
{
    const auto guard = LockResources();
    for (auto& placement : placements)
        placement->element.reset();
    if (cursorPlacement)
        cursorPlacement->element.reset();
    tooltipTextElement.reset();
    // Makes the next load sort again, which also takes in placements appended since the last sort.
    sorted = false;
    return ZQEntityBaseType::FreeResources();
}

bool ZQEntity2DSceneType::IsA(uint32_t code) const { return code == ZQKindScene || ZQEntityBaseType::IsA(code); }

std::unique_ptr<ZQEntityBaseType> ZQEntity2DScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DSceneType>(&definition);
}

// ---- Placements ------------------------------------------------------------

ScenePlacement* ReadScenePlacement(const std::string& name, ZQDefinitionText& definition,
                                   ScenePlacementList& placements)
{
    // Named placements use the suffixes EntPos and EntPriority, whereas numbered ones use Pos and
    // Priority.
    std::unique_ptr<ScenePlacement> placement =
        ReadPlacement(definition, name + "Ent", name + "EntPos", name + "EntPriority");
    if (!placement)
        return nullptr;
    placements.push_back(std::move(placement));
    // Points at the heap object and not at the vector slot, so it outlives growth and sorting of
    // the list. ZQIndexedSceneType relies on this for its table.
    return placements.back().get();
}

bool ClickPlacement(const ScenePlacement* placement, const ZQPoint& point)
{
    if (!placement || !placement->element)
        return false;
    return placement->element->OnClick(point);
}

void EditPlacementText(const ScenePlacement* placement, int32_t key, std::string* text, uint32_t maxLength)
{
    if (!placement || !placement->element || !text)
        return;
    ZQEntity2DGUIElement& element = *placement->element;
    ZQEntityBaseType* elementType = element.GetType();
    // Texts and combo boxes edit themselves: the limit is set before the key is handed over so
    // that it applies to this very key, and the result is read back afterwards.
    if (elementType && (elementType->IsA(ZQKindText) || elementType->IsA(ZQKindComboBox))) {
        element.SetIntProperty(GuiProp_TextMaxLength, int32_t(maxLength));
        element.HandleKey(key);
        element.GetStringProperty(GuiProp_TextGet, text);
        return;
    }
    std::string edited;
    element.GetStringProperty(GuiProp_TextGet, &edited);
    // Key 8 is backspace and 32 to 126 are the printable ASCII characters. With maxLength 3 and
    // "abc", the key for 'd' changes nothing and backspace gives "ab". Other keys still write the
    // unchanged text back to the element and the caller.
    if (key == 8) {
        if (!edited.empty())
            edited.pop_back();
    } else if (key >= 32 && key <= 126 && edited.size() < maxLength) {
        edited.push_back(char(key));
    }
    element.SetStringProperty(GuiProp_TextSet, edited);
    *text = edited;
}

// ---- Scene -----------------------------------------------------------------

ZQEntity2DScene::ZQEntity2DScene(ZQEntityBaseType* entityType) : ZQEntityBase(entityType)
{
    // Paired with the erase in the destructor; the set holds plain pointers and owns nothing.
    LiveScenes().insert(this);
    if (type)
        type->LoadResources(false);
}

ZQEntity2DScene::~ZQEntity2DScene()
{
    // Erased first, so the loop below visits only the other scenes.
    LiveScenes().erase(this);
    for (ZQEntity2DScene* other : LiveScenes())
        other->ForgetCallbackScene(this);
}

// Clearing the pointer makes CloseDialog fall back to the scene that shows the dialog, instead of
// calling back into a destroyed one.
void ZQEntity2DScene::ForgetCallbackScene(const ZQEntity2DScene* gone)
{
    for (auto& dialog : openDialogs) {
        if (dialog->callbackScene == gone)
            dialog->callbackScene = nullptr;
    }
}

// The cursor element belongs to the type, so a frame, position or visibility set through it is
// seen by the other scenes of that type too.
ZQEntity2DGUIElement* ZQEntity2DScene::GetCursor() const
{
    ZQEntity2DSceneType* own = SceneType();
    return own && own->cursorPlacement ? own->cursorPlacement->element.get() : nullptr;
}

bool ZQEntity2DScene::HasElement(const ScenePlacement* placement) const
{
    return placement && placement->element;
}

// Compares addresses without touching the dialog, so a walk can use it to ask whether an earlier
// step has closed a dialog.
bool ZQEntity2DScene::IsDialogOpen(const ZQEntityDialogBox* dialog) const
{
    return std::any_of(openDialogs.begin(), openDialogs.end(),
                       [dialog](const auto& open) { return open.get() == dialog; });
}

// A copy: dialogs may close themselves or open others while the walk runs.
// Closed ones stay alive until the next Think, so the pointers hold.
std::vector<ZQEntityDialogBox*> ZQEntity2DScene::OpenDialogsOldestFirst() const
{
    std::vector<ZQEntityDialogBox*> dialogs;
    dialogs.reserve(openDialogs.size());
    for (auto it = openDialogs.rbegin(); it != openDialogs.rend(); ++it)
        dialogs.push_back(it->get());
    return dialogs;
}

bool ZQEntity2DScene::Think(float elapsedMs)
{
    ZQEntity2DSceneType* own = SceneType();
    // Brings the elements back if the type's resources were freed since the last frame.
    if (own)
        own->LoadResources(false);
    // This is where closed dialogs are destroyed. It runs before the elements and dialogs think,
    // so a dialog closed during this frame lives on until the next one.
    closedDialogs.clear();
    if (!modal && own) {
        for (auto& placement : own->placements) {
            if (placement->element)
                placement->element->Think(elapsedMs);
        }
    }
    // The modal flag covers the whole stack, and the newest dialog is the one that runs; older
    // ones stand still.
    if (modal && !openDialogs.empty()) {
        openDialogs.front()->Think(elapsedMs);
    } else {
        for (ZQEntityDialogBox* dialog : OpenDialogsOldestFirst()) {
            // A dialog earlier in the walk may have closed this one.
            if (IsDialogOpen(dialog))
                dialog->Think(elapsedMs);
        }
    }
    ThinkCursor(elapsedMs);
    FadeTooltips(elapsedMs);
    return true;
}

// Compares the position the cursor was given last frame with the mouse now, so the position has to
// be read before the cursor is moved at the end. Idle time is in milliseconds and starts again
// from zero on any movement.
void ZQEntity2DScene::ThinkCursor(float elapsedMs)
{
    ZQEntity2DGUIElement* cursor = GetCursor();
    if (!cursor)
        return;
    cursor->Think(elapsedMs);
    cursor->Invalidate();
    cursor->GetPosition(&cursorLastPosition);
    const ZQPoint mouse = MousePosition;
    if (cursorLastPosition.x == mouse.x && cursorLastPosition.y == mouse.y)
        cursorIdleTime += elapsedMs;
    else
        cursorIdleTime = 0.0f;
    ZQRect covered;
    // Marks the area the cursor is about to leave; after the move its rectangle would no longer
    // describe it.
    InvalidateScreenRect(*cursor->GetRect(&covered), true);
    cursor->SetPosition(mouse);
}

namespace {

// The renderer clips each operation to the bounding box of the dirty parts
// it touches, so with several dirty rectangles a large lower layer (a
// background) can draw where a smaller upper one does not. One rectangle
// for the whole frame keeps the layers in order.
void MergeDirtyRects()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    const ZQDirtyRectList* list = screen ? screen->GetDirtyRects() : nullptr;
    if (!list || list->GetCount() < 2)
        return;
    // Collected in a local before the reset, because list belongs to the screen and the reset
    // changes it. Two small rectangles in opposite corners thus make almost the whole screen dirty
    // for this frame.
    ZQRect all;
    for (const ZQRect& rect : *list)
        all.UnionRect(rect);
    screen->ResetDirtyRects();
    screen->AddDirtyRect(&all, false);
}

} // namespace

bool ZQEntity2DScene::Draw()
{
    // A scene hosted in a dialog scene draws nothing from here and still reports success.
    if (hostDialog)
        return true;
    // Has to come before the first element draws, since the renderer clips to the dirty area from
    // then on.
    MergeDirtyRects();
    ZQEntity2DSceneType* own = SceneType();
    if (own) {
        for (auto& placement : own->placements) {
            if (placement->element && placement->element->IsVisible() && !IsOverlay(*placement))
                placement->element->Draw();
        }
    }
    // Virtual, so a derived scene can change what lies between the ordinary elements and the
    // dialogs. Dialogs follow oldest first, which puts the newest on top.
    DrawOverlay();
    for (ZQEntityDialogBox* dialog : OpenDialogsOldestFirst())
        dialog->Draw();
    if (tooltip || fadingTooltip)
        DrawTooltips();
    ZQEntity2DGUIElement* cursor = GetCursor();
    // A timeout of 0 or less keeps the cursor shown. With a timeout of 2000 and frames of 16 ms,
    // it is still drawn after 125 idle frames (exactly 2000) and hidden from the 126th (2016).
    const bool idleHidden = own && own->cursorMoveTimeOut > 0 && cursorIdleTime > float(own->cursorMoveTimeOut);
    if (cursor && !idleHidden)
        cursor->Draw();
    return true;
}

bool ZQEntity2DScene::DrawOverlay()
{
    ZQEntity2DSceneType* own = SceneType();
    // Repeats the host test from Draw because this method is public and can be called on its own.
    if (hostDialog || !own)
        return true;
    for (auto& placement : own->placements) {
        if (placement->element && placement->element->IsVisible() && IsOverlay(*placement))
            placement->element->Draw();
    }
    return true;
}

// Under a modal dialog the newest dialog gets the input and the answer is 1 whatever it returned,
// so a derived scene leaves its own elements alone. Otherwise the dialogs are asked oldest first
// until one returns exactly 1, and each is checked again because a handler may close others.
template <typename Deliver>
int32_t ZQEntity2DScene::RouteToDialogs(Deliver deliver)
{
    if (modal && !openDialogs.empty()) {
        deliver(*openDialogs.front());
        return 1;
    }
    for (ZQEntityDialogBox* dialog : OpenDialogsOldestFirst()) {
        if (IsDialogOpen(dialog) && deliver(*dialog) == 1)
            return 1;
    }
    return 0;
}

int32_t ZQEntity2DScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    return RouteToDialogs([&](ZQEntityDialogBox& dialog) { return dialog.OnMouseUp(point, button); });
}

int32_t ZQEntity2DScene::OnDoubleClick(const ZQPoint& point, int32_t button)
{
    return RouteToDialogs([&](ZQEntityDialogBox& dialog) { return dialog.OnDoubleClick(point, button); });
}

int32_t ZQEntity2DScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    return RouteToDialogs([&](ZQEntityDialogBox& dialog) { return dialog.OnMouseDown(point, button); });
}

int32_t ZQEntity2DScene::OnMouseWheel(int32_t delta)
{
    return RouteToDialogs([&](ZQEntityDialogBox& dialog) { return dialog.OnMouseWheel(delta); });
}

int32_t ZQEntity2DScene::OnKeyDown(int32_t key)
{
    return RouteToDialogs([&](ZQEntityDialogBox& dialog) { return dialog.OnKeyDown(key); });
}

int32_t ZQEntity2DScene::OnKeyUp(int32_t key)
{
    return RouteToDialogs([&](ZQEntityDialogBox& dialog) { return dialog.OnKeyUp(key); });
}

int32_t ZQEntity2DScene::SetCursorFrame(int32_t frame)
{
    ZQEntity2DGUIElement* cursor = GetCursor();
    if (!cursor)
        return 0;
    cursor->Invalidate();
    return cursor->SetUIntProperty(GuiProp_AnimFrame, uint32_t(frame)) ? 1 : 0;
}

// The result tells whether there is a cursor to change, not whether it is now visible. Hiding
// after idle time is separate and decided in Draw.
int32_t ZQEntity2DScene::ShowCursor(bool show)
{
    ZQEntity2DGUIElement* cursor = GetCursor();
    if (!cursor)
        return 0;
    cursor->SetVisible(show);
    return 1;
}

ZQEntityDialogBox* ZQEntity2DScene::ShowDialog(int32_t id, std::unique_ptr<ZQEntityDialogBox> dialog,
                                               DialogClosedCallback callback, ZQEntity2DScene* callbackScene,
                                               bool modalDialog)
{
    if (!dialog)
        return nullptr;
    // Set but not cleared here: a plain dialog opened over a modal one leaves the scene modal, and
    // CloseDialog drops the flag when the stack is empty.
    if (modalDialog)
        modal = 1;
    dialog->dialogId = id;
    dialog->closeCallback = callback;
    dialog->callbackScene = callbackScene;
    dialog->ownerScene = this;
    dialog->Invalidate();
    // Front insertion is what makes the list newest first, which GetTopDialog and the routing
    // depend on. The scene now owns the dialog, and the pointer returned is borrowed.
    openDialogs.push_front(std::move(dialog));
    return openDialogs.front().get();
}

// Permits the close by default; an override that returns false keeps the dialog open.
bool ZQEntity2DScene::OnDialogClosed(ZQEntityDialogBox*) { return true; }

bool DefaultDialogClosedCallback(ZQEntity2DScene* scene, ZQEntityDialogBox* dialog)
{
    return scene ? scene->OnDialogClosed(dialog) : true;
}

void ZQEntity2DScene::CloseDialog(ZQEntityDialogBox* dialog)
{
    // The closing flag stops recursion: a callback that closes the same dialog again ends here
    // instead of calling itself.
    if (!dialog || dialog->closing || !IsDialogOpen(dialog))
        return;
    if (dialog->closeCallback) {
        ZQEntity2DScene* target = dialog->callbackScene ? dialog->callbackScene : this;
        dialog->closing = 1;
        const bool allowed = dialog->closeCallback(target, dialog);
        dialog->closing = 0;
        // The callback may have closed every dialog meanwhile.
        if (!allowed || !IsDialogOpen(dialog))
            return;
    }
    // Done while the dialog is still in place, so that the area it covered is repainted.
    dialog->Invalidate();
    for (auto it = openDialogs.begin(); it != openDialogs.end(); ++it) {
        if (it->get() == dialog) {
            // Moved and not deleted, because the call may come from one of the dialog's own
            // methods, which still has to return. The next Think frees it.
            closedDialogs.push_front(std::move(*it));
            openDialogs.erase(it);
            break;
        }
    }
    if (openDialogs.empty())
        modal = 0;
}

void ZQEntity2DScene::CloseAllDialogs(int32_t closeResult)
{
    // Works on a snapshot, since closing a dialog changes openDialogs. One close may also take
    // others with it, hence the check before each step.
    std::vector<ZQEntityDialogBox*> newestFirst;
    for (auto& dialog : openDialogs)
        newestFirst.push_back(dialog.get());
    for (ZQEntityDialogBox* dialog : newestFirst) {
        if (IsDialogOpen(dialog))
            dialog->Close(closeResult);
    }
}

ZQEntity2DScene* ZQEntity2DScene::FindDialogScene(uint32_t code)
{
    for (ZQEntityDialogBox* dialog : OpenDialogsOldestFirst()) {
        // The type is asked before the cast, and a host without an inner scene is passed over.
        // Only the dialogs of this scene are searched, not those opened by an inner scene.
        if (!dialog->GetType() || !dialog->GetType()->IsA(ZQKindDialogScene))
            continue;
        auto* host = dynamic_cast<ZQEntityDialogScene*>(dialog);
        ZQEntity2DScene* inner = host ? host->GetScene() : nullptr;
        if (inner && inner->GetType() && inner->GetType()->IsA(code))
            return inner;
    }
    return nullptr;
}

void ZQEntity2DScene::CentreOnScreen(ZQEntity2DGUIElement& box) const
{
    ZQRect rect;
    box.GetRect(&rect);
    // Centres on a fixed 640 by 480 area, whatever the real screen size. A box from x 100 to 300
    // and y 50 to 150 moves to ((100 - 300 + 640) / 2, (50 - 150 + 480) / 2) = (220, 190). A box
    // wider than 640 gets a negative x.
    box.SetPosition({(rect.left - rect.right + 640) >> 1, (rect.top - rect.bottom + 480) >> 1});
}

void ZQEntity2DScene::ShowMessageBox(const std::string& text, int32_t id, uint32_t buttons,
                                     DialogClosedCallback callback, ZQEntity2DScene* callbackScene)
{
    // A timeout of 0 means that none is set.
    ShowTimedMessageBox(text, 0.0f, id, buttons, callback, callbackScene);
}

void ZQEntity2DScene::ShowTimedMessageBox(const std::string& text, float timeoutMs, int32_t id, uint32_t buttons,
                                          DialogClosedCallback callback, ZQEntity2DScene* callbackScene)
{
    ZQEntity2DSceneType* own = SceneType();
    if (!own)
        return;
    std::unique_ptr<ZQEntityMessageBox> box =
        ZQEntityAs<ZQEntityMessageBox>(CreateGuiElement(own->messageBoxRef, ZQKindMessageBox));
    // Without a box the request ends here: nothing opens and the callback is not called, so a
    // caller must not count on an answer.
    if (!box)
        return;
    box->SetText(text);
    box->SetButtons(buttons);
    if (timeoutMs > 0.0f)
        box->SetTimeout(timeoutMs);
    CentreOnScreen(*box);
    ShowDialog(id, std::move(box), callback ? callback : DefaultDialogClosedCallback, callbackScene, true);
}

void ZQEntity2DScene::ShowInputBox(const std::string& instructions, const std::string& initialText,
                                   int32_t maxLength, int32_t id, DialogClosedCallback callback,
                                   ZQEntity2DScene* callbackScene)
{
    ZQEntity2DSceneType* own = SceneType();
    if (!own)
        return;
    std::unique_ptr<ZQEntityInputBox> box =
        ZQEntityAs<ZQEntityInputBox>(CreateGuiElement(own->inputBoxRef, ZQKindInputBox));
    if (!box)
        return;
    box->SetInstructions(instructions);
    box->LayOutButtons();
    box->SetInput(maxLength, initialText);
    // Centred after the box has been filled and laid out, because the position is worked out from
    // its rectangle at this moment.
    CentreOnScreen(*box);
    ShowDialog(id, std::move(box), callback ? callback : DefaultDialogClosedCallback, callbackScene, true);
}

// ---- Tooltips ----------------------------------------------------------------

TooltipState* ZQEntity2DScene::ShowTooltip(const ZQEntity2DGUIElement* element, int32_t px, int32_t py,
                                           const std::string& text)
{
    ZQEntity2DSceneType* own = SceneType();
    if (!own || !own->tooltipTextElement)
        return nullptr;
    // The same element refreshes its time, so a tooltip stays up while this is called each frame.
    // It is laid out again only when the text changes, so a moving px or py alone does not shift
    // it.
    if (tooltip && tooltip->owner == element) {
        tooltip->timeLeft = 305.0f;
        if (tooltip->text != text)
            LayOutTooltip(*tooltip, px, py, text);
        return tooltip.get();
    }
    fadingTooltip = std::move(tooltip);
    tooltip = std::make_unique<TooltipState>();
    tooltip->owner = element;
    // Of the 305 ms, the part above 255 is for fading in and holding and the last 255 for fading
    // out. Alpha starts at 0 for a new owner.
    tooltip->timeLeft = 305.0f;
    LayOutTooltip(*tooltip, px, py, text);
    return tooltip.get();
}

void ZQEntity2DScene::LayOutTooltip(TooltipState& state, int32_t px, int32_t py, const std::string& text)
{
    // Not checked here: ShowTooltip has already made sure that the type and its text element
    // exist.
    ZQEntity2DGUIElement& label = *SceneType()->tooltipTextElement;
    state.text = text;
    label.SetStringProperty(GuiProp_TextSet, text);
    label.SetIntProperty(GuiProp_Justify, ZQJustify_Left);
    // Runs the label for zero time between setting the text and measuring it.
    label.Think(0.0f);
    int32_t w = 0;
    int32_t h = 0;
    label.GetIntProperty(GuiProp_TextWidth, &w);
    label.GetIntProperty(GuiProp_TextHeight, &h);
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    const int32_t screenW = screen && screen->GetWidth() > 0 ? screen->GetWidth() : 640;
    const int32_t screenH = screen && screen->GetHeight() > 0 ? screen->GetHeight() : 480;
    // The box is the text with a 2-pixel margin round it: it is the box that
    // stays on the screen.
    const int32_t left = std::max(std::min(px, screenW - (w + 4)), 0);
    // The inner min keeps the far edge on the screen and the outer max wins for a box too large
    // for it. On a 640-pixel screen, a text 100 wide asked for at x 600 gets its box at 640 - 104
    // = 536 and its text at 538.
    const int32_t top = std::max(std::min(py, screenH - (h + 4)), 0);
    label.SetPosition({left + 2, top + 2});
    // The order is left, right, top, bottom.
    state.rect = {left, left + w + 4, top, top + h + 4};
}

void ZQEntity2DScene::FadeTooltips(float elapsedMs)
{
    for (std::unique_ptr<TooltipState>* slot : {&tooltip, &fadingTooltip}) {
        TooltipState* state = slot->get();
        if (!state)
            continue;
        state->timeLeft -= elapsedMs;
        // Marked before the state may be deleted, so the last frame of a tooltip also clears its
        // area.
        InvalidateScreenRect(state->rect, true);
        if (state->timeLeft < 0.0f)
            slot->reset();
        else if (state->timeLeft > 255.0f && state->alpha < 255.0f)
            state->alpha = std::min(state->alpha + elapsedMs, 255.0f);
        else if (state->timeLeft < 255.0f)
            state->alpha = state->timeLeft;
    }
}

// Draws the shared label with the text and position that LayOutTooltip last gave it; only alpha is
// set here.
void ZQEntity2DScene::DrawTooltips()
{
    ZQEntity2DSceneType* own = SceneType();
    if (!tooltip || !own || !own->tooltipTextElement)
        return;
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (screen) {
        ZQColour fill = own->tooltipBackground;
        // The background stops at 224 while the text goes on to 255: at alpha 240 the box is
        // filled with 224 and the text drawn with 240.
        fill.alpha = uint8_t(std::min(int32_t(tooltip->alpha), 224));
        screen->FillRect(&tooltip->rect, &fill);
    }
    own->tooltipTextElement->SetAlpha(uint32_t(tooltip->alpha));
    own->tooltipTextElement->Draw();
}
