/*
 * Runs the dialog that edits a hosted room's name, location, notes and public flag. The type binds
 * placements by name from its definition, and the scene shows and reads the texts through them.
 * ShowLobbyData copies the room into the scene's own fields, so the room has to be set before that
 * call. Keys and clicks then change only those fields and the widgets; Accept alone writes them
 * back to the room. Accepting and cancelling both end in Close, where the result tells the opener
 * what happened.
 */
#include "online/rooms/ZQEntityCreateLobbyScene.h"

#include <utility>

#include "engine/core/ZQText.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"

ZQEntityCreateLobbySceneType::ZQEntityCreateLobbySceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    // Slots and names are paired by index, so a new placement must go at the same position in both
    // arrays.
    ScenePlacement** slots[] = {&lobbyName,  &location, &lobbyNotes, &nameBox,     &locationBox,
                                &notesBox,   &masterCheck, &okButton, &cancelButton};
    const char* names[] = {"LobbyName", "Location", "LobbyNotes", "NameBox", "LocationBox",
                           "NotesBox",  "MasterChk", "OKBtn",     "CancelBtn"};
    for (size_t i = 0; i < std::size(names); ++i)
        *slots[i] = ReadScenePlacement(names[i], *definition, placements);
}

std::unique_ptr<ZQEntityBase> ZQEntityCreateLobbySceneType::CreateInstance()
{
    return std::make_unique<ZQEntityCreateLobbyScene>(this);
}

bool ZQEntityCreateLobbySceneType::IsA(uint32_t code) const
{
    return code == ZQKindFindLobby || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityCreateLobbyScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityCreateLobbySceneType>(&definition);
}

ZQEntityCreateLobbyScene::ZQEntityCreateLobbyScene(ZQEntityBaseType* entityType) : ZQOnlineDialogScene(entityType)
{
    // The scene's strings start empty, so the widgets are blanked to match them.
    for (const ScenePlacement* text : {CreateType()->lobbyName, CreateType()->location, CreateType()->lobbyNotes})
        ShowText(text, "");
}

ZQEntityCreateLobbyScene::~ZQEntityCreateLobbyScene() = default;

void ZQEntityCreateLobbyScene::ShowLobbyData()
{
    name = room ? room->name : std::string{};
    location = room ? room->location : std::string{};
    notes = room ? room->notes : std::string{};
    // The && binds tighter than the ?:, so a null room gives 0 and is not dereferenced.
    isPublic = room && room->isPublic ? 1 : 0;
    const ZQEntityCreateLobbySceneType* own = CreateType();
    ShowText(own->lobbyName, name);
    ShowText(own->location, location);
    ShowText(own->lobbyNotes, notes);
    if (HasElement(own->masterCheck))
        own->masterCheck->element->SetIntProperty(GuiProp_ToggleState, isPublic);
}

bool ZQEntityCreateLobbyScene::Think(float elapsedMs)
{
    const char* title = editing ? "Edit Game Room" : "Create Game Room";
    // The title is set only when it differs from the last one shown. Until a host dialog exists
    // shownTitle stays as it was, so the next Think tries again.
    if (hostDialog && shownTitle != title) {
        hostDialog->SetTitle(title);
        shownTitle = title;
    }
    // editFocus starts at 0, which is no Focus value, so the first Think puts the name field in
    // edit mode although the focus has not moved.
    if (editFocus != focus) {
        const ZQEntityCreateLobbySceneType* own = CreateType();
        SetEditing(own->lobbyName, focus == kFocusName);
        SetEditing(own->location, focus == kFocusLocation);
        SetEditing(own->lobbyNotes, focus == kFocusNotes);
        editFocus = focus;
    }
    return ZQOnlineDialogScene::Think(elapsedMs);
}

void ZQEntityCreateLobbyScene::Close(int32_t result)
{
    // The opener may delete a new room once it has read the result.
    if (CloseWith(result))
        room = nullptr;
}

// Nothing has to be undone in the room here, because the edits so far live in the scene's fields.
void ZQEntityCreateLobbyScene::Cancel() { Close(editing ? kEditCancelled : kCreateCancelled); }

void ZQEntityCreateLobbyScene::Accept(bool byEnter)
{
    const ZQEntityCreateLobbySceneType* own = CreateType();
    name = TextOf(own->lobbyName, name);
    location = TextOf(own->location, location);
    notes = TextOf(own->lobbyNotes, notes);
    // Starts from the current flag, so a scene without a check box keeps the value ShowLobbyData
    // read.
    int32_t checked = isPublic;
    if (HasElement(own->masterCheck))
        own->masterCheck->element->GetIntProperty(GuiProp_ToggleState, &checked);
    isPublic = checked != 0 ? 1 : 0;
    std::string message;
    const bool valid = KLVLobbyCallback::ValidateGameName(name, &message, true);
    // The rule upper-cases the name; the field shows what will be stored.
    ShowText(own->lobbyName, name);
    // A refused name leaves the dialog open and the room untouched, so the player can correct it.
    if (!valid) {
        Notice(message);
        return;
    }
    if (room) {
        // With Enter " Hall " is stored as "Hall"; with OK the blanks stay.
        const auto stored = [byEnter](const std::string& text) { return byEnter ? TrimBlanks(text) : text; };
        // Skipped only for Enter on an existing room; a new room takes its name either way.
        if (!editing || !byEnter)
            room->name = stored(name);
        room->location = stored(location);
        room->notes = stored(notes);
        room->isPublic = isPublic;
    }
    Close(editing ? kEdited : kCreated);
}

void ZQEntityCreateLobbyScene::EditFocused(int32_t key)
{
    const ZQEntityCreateLobbySceneType* own = CreateType();
    switch (focus) {
    case kFocusName: EditPlacementText(own->lobbyName, key, &name, kMaxName); break;
    case kFocusLocation: EditPlacementText(own->location, key, &location, kMaxLocation); break;
    case kFocusNotes: EditPlacementText(own->lobbyNotes, key, &notes, kMaxNotes); break;
    default: break;
    }
}

int32_t ZQEntityCreateLobbyScene::OnKeyDown(int32_t key)
{
    if (ZQOnlineDialogScene::OnKeyDown(key))
        return 1;
    if (closed)
        return 0;
    if (key == 9) {
        // Tab cycles through the fields: 1 % 3 + 1 is 2, 2 gives 3, and 3 % 3 + 1 is back to 1.
        focus = focus % kFocusNotes + 1;
    } else if (key == 27) {
        Cancel();
        return 0;
    }
    // Enter passes through the focused field first and is accepted afterwards, so Accept reads the
    // text as the field left it.
    EditFocused(key);
    if (key == 13)
        Accept(true);
    return 0;
}

int32_t ZQEntityCreateLobbyScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (ZQOnlineDialogScene::OnMouseUp(point, button))
        return 1;
    if (closed)
        return 0;
    const ZQEntityCreateLobbySceneType* own = CreateType();
    // These boxes only move the focus; Think switches the edit mode on its next run.
    const std::pair<const ScenePlacement*, int32_t> boxes[] = {
        {own->nameBox, kFocusName}, {own->locationBox, kFocusLocation}, {own->notesBox, kFocusNotes}};
    for (const auto& [box, boxFocus] : boxes)
        if (ClickPlacement(box, point))
            focus = boxFocus;
    // The check box toggles itself on the click.
    if (ClickPlacement(own->masterCheck, point))
        return 0;
    if (ClickPlacement(own->cancelButton, point))
        Cancel();
    else if (ClickPlacement(own->okButton, point))
        Accept(false);
    return 0;
}
