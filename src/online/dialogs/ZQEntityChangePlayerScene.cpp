/*
 * Lets a player pick a saved login or type a name and password, and reports the outcome as the
 * dialog's close result, with the chosen login left in the scene's members. FillPlayerList stores
 * each entry's index in its list row, and SelectedEntry reads it back, checked against entries.
 * focus steers the rest: while the list has it, Think copies the selected entry into the text
 * fields and Accept logs in with that entry; otherwise typing goes to one field and Accept reads
 * both. Accept does nothing while the room's connection is still being opened.
 */
#include "online/dialogs/ZQEntityChangePlayerScene.h"

#include <sodium.h>

#include <iterator>

#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/dialogs/KLVDialogTools.h"

namespace {

// clear() only sets the length to 0 and may leave the characters in memory, so they are
// overwritten first. sodium_memzero is used because a compiler may drop a plain memset whose
// result is never read.
void Wipe(std::string& text)
{
    sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace

ZQEntityChangePlayerSceneType::ZQEntityChangePlayerSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    // The slots and names are parallel arrays: the placement read for names[i] goes to slots[i],
    // so an element must be added at the same position in both.
    ScenePlacement** slots[] = {&playerList, &nameText,     &nameBox,      &passwordText,
                                &passwordBox, &saveCheck,   &okButton,     &logoutButton,
                                &createButton, &cancelButton, &editButton, &deleteButton};
    const char* names[] = {"PlayerList", "NameTxt",  "NameBox",   "PasswordTxt", "PasswordBox", "SaveCheck",
                           "OKBtn",      "LogoutBtn", "CreateBtn", "CancelBtn",   "EditBtn",     "DelBtn"};
    for (size_t i = 0; i < std::size(names); ++i)
        *slots[i] = ReadScenePlacement(names[i], *definition, placements);
}

std::unique_ptr<ZQEntityBase> ZQEntityChangePlayerSceneType::CreateInstance()
{
    return std::make_unique<ZQEntityChangePlayerScene>(this);
}

bool ZQEntityChangePlayerSceneType::IsA(uint32_t code) const
{
    return code == ZQKindChangePlayer || ZQEntity2DSceneType::IsA(code);
}

ZQEntityChangePlayerScene::ZQEntityChangePlayerScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    const ZQEntityChangePlayerSceneType* own = ChangeType();
    ShowPlacedText(*this, own->nameText, "");
    ShowPlacedText(*this, own->passwordText, "");
    SetPlacedToggle(*this, own->saveCheck, 1);
    // Without a lobby, or before its login is complete, the buttons for logging out, editing and
    // deleting start out disabled.
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    EnableAccountButtons(lobby && lobby->connectionState.GetState() == ZQLobbyCallback::kLoggedIn);
}

ZQEntityChangePlayerScene::~ZQEntityChangePlayerScene() { WipeSecrets(); }

void ZQEntityChangePlayerScene::WipeSecrets()
{
    // The entries themselves stay, with their names; only their passwords are emptied. A later
    // Accept from the list would therefore pass on an empty password.
    for (SavedLogin& entry : entries)
        Wipe(entry.password);
    Wipe(typedPassword);
    const ZQEntityChangePlayerSceneType* own = ChangeType();
    if (HasElement(own->passwordText)) {
        // The field's own copy goes too: the element outlives the dialog.
        std::string shown = PlacedText(own->passwordText);
        Wipe(shown);
        own->passwordText->element->SetStringProperty(GuiProp_TextSet, std::string(shown.size(), '\0'));
        own->passwordText->element->SetStringProperty(GuiProp_TextSet, "");
    }
}

void ZQEntityChangePlayerScene::EnableAccountButtons(bool loggedIn)
{
    // The flag is kept apart from the buttons so that ApplyAccountButtons can be run again without
    // knowing the login state.
    accountButtons = loggedIn ? 1 : 0;
    ApplyAccountButtons();
}

void ZQEntityChangePlayerScene::ApplyAccountButtons()
{
    const ZQEntityChangePlayerSceneType* own = ChangeType();
    // A button is enabled only when the player is logged in and the element is visible; a hidden
    // one is disabled too.
    for (const ScenePlacement* button : {own->logoutButton, own->editButton, own->deleteButton})
        if (HasElement(button))
            DisablePlacement(*this, button, !accountButtons || !button->element->IsVisible());
}

void ZQEntityChangePlayerScene::AddPlayer(const SavedLogin& entry)
{
    // The list is rebuilt from scratch for each added entry. As FillPlayerList selects every row
    // it adds, the newest entry ends up selected.
    entries.push_back(entry);
    ShowPlayerList();
}

void ZQEntityChangePlayerScene::ClearPlayers()
{
    // The passwords are overwritten while the strings still exist; clearing the vector alone would
    // just free their memory.
    for (SavedLogin& entry : entries)
        Wipe(entry.password);
    entries.clear();
    ShowPlayerList();
}

void ZQEntityChangePlayerScene::ShowPlayerList() { FillPlayerList(""); }

bool ZQEntityChangePlayerScene::FillPlayerList(const std::string& indent)
{
    const ScenePlacement* list = ChangeType()->playerList;
    if (!HasElement(list))
        return false;
    ZQEntity2DGUIElement& rows = *list->element;
    rows.SetIntProperty(GuiProp_ListClear, 0);
    // Each new row becomes the selected one, so that its data lands on it.
    for (size_t i = 0; i < entries.size(); ++i) {
        // The order of the three calls matters: the data goes to the selected row, so the row must
        // be added, then selected, and only then given its index.
        rows.SetStringProperty(GuiProp_ListAddItem, indent + entries[i].name);
        rows.SetIntProperty(GuiProp_ListSelection, int32_t(i));
        rows.SetIntProperty(GuiProp_ListItemData, int32_t(i));
    }
    return true;
}

int32_t ZQEntityChangePlayerScene::SelectedEntry() const
{
    const ScenePlacement* list = ChangeType()->playerList;
    if (!HasElement(list))
        return -1;
    // Row and entry index are separate numbers: the row is what the list selects, the entry index
    // is the data stored in it. No selection, no data or an index outside entries all come back as
    // -1, so callers may index entries with any result that is not negative.
    int32_t row = -1;
    list->element->GetIntProperty(GuiProp_ListSelection, &row);
    if (row < 0)
        return -1;
    int32_t index = -1;
    if (!list->element->GetIntProperty(GuiProp_ListItemData, &index))
        return -1;
    return index >= 0 && size_t(index) < entries.size() ? index : -1;
}

void ZQEntityChangePlayerScene::ShowFocus()
{
    // The elements are only told when the focus has changed, not in every frame. Exactly one of
    // the name, the password and the list is then active.
    if (shownFocus == focus)
        return;
    const ZQEntityChangePlayerSceneType* own = ChangeType();
    if (HasElement(own->nameText))
        own->nameText->element->SetIntProperty(GuiProp_TextEditing, focus == kFocusName ? 1 : 0);
    if (HasElement(own->passwordText))
        own->passwordText->element->SetIntProperty(GuiProp_TextEditing, focus == kFocusPassword ? 1 : 0);
    // Away from the list its keys and wheel only scroll it.
    if (HasElement(own->playerList))
        own->playerList->element->SetIntProperty(GuiProp_ListScrollOnly, focus == kFocusList ? 0 : 1);
    shownFocus = focus;
}

namespace {

// A login sent while the room's connection is still opening would be lost:
// Login waits until it is open.
bool RoomConnecting()
{
    // Only a client waits here; a missing lobby or another mode counts as ready.
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    return lobby && lobby->mode == ZQLobbyCallback::kClient &&
           lobby->connectionState.GetState() == ZQLobbyCallback::kConnecting;
}

}  // namespace

bool ZQEntityChangePlayerScene::Think(float elapsedMs)
{
    ShowFocus();
    if (const ScenePlacement* ok = ChangeType()->okButton; HasElement(ok))
        ok->element->SetDisabled(RoomConnecting());
    // The copy is repeated each frame while the list has the focus, so the fields follow the
    // selection. It stops as soon as a text field takes the focus, otherwise it would overwrite
    // what the player types.
    if (const int32_t index = SelectedEntry(); focus == kFocusList && index >= 0) {
        const ZQEntityChangePlayerSceneType* own = ChangeType();
        ShowPlacedText(*this, own->nameText, entries[size_t(index)].name);
        ShowPlacedText(*this, own->passwordText, entries[size_t(index)].password);
    }
    return ZQEntity2DScene::Think(elapsedMs);
}

void ZQEntityChangePlayerScene::CloseWith(int32_t result) { CloseHostDialog(*this, result); }

void ZQEntityChangePlayerScene::Accept()
{
    // Think disables the OK button only once per frame, so the connection is asked about again at
    // the moment of the click.
    if (RoomConnecting())
        return;
    const ZQEntityChangePlayerSceneType* own = ChangeType();
    const int32_t index = SelectedEntry();
    if (focus == kFocusList) {
        if (index < 0) {
            ShowDialogNotice(*this, "Select a player from the list or click 'Create' to add a new player.");
            return;
        }
        const SavedLogin& entry = entries[size_t(index)];
        typedName = entry.name;
        // The old password is overwritten before the new one is assigned, as an assignment may
        // leave part of a longer one behind.
        Wipe(typedPassword);
        typedPassword = entry.password;
        chosenGuid = entry.playerGuid;
        chosenNewPlayer = entry.newPlayer;
        CloseWith(kLogIn);
        return;
    }
    typedName = PlacedText(own->nameText, typedName);
    Wipe(typedPassword);
    typedPassword = PlacedText(own->passwordText);
    // A typed login counts as an existing player unless it matches the selected entry exactly, in
    // which case that entry's own flag is taken below. Other entries in the list are not compared.
    chosenNewPlayer = 0;
    // Typing a listed entry's very name and password logs in as that entry.
    if (index >= 0 && entries[size_t(index)].name == typedName && entries[size_t(index)].password == typedPassword) {
        chosenGuid = entries[size_t(index)].playerGuid;
        chosenNewPlayer = entries[size_t(index)].newPlayer;
    }
    // The notice leaves the dialog open, so the player can correct the name and try again.
    if (typedName.empty()) {
        ShowDialogNotice(*this,
                         "Name must not be empty.\r\nEnter a valid name and password or\r\nselect a player from the list");
        return;
    }
    CloseWith(kLogIn);
}

int32_t ZQEntityChangePlayerScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // The base class sees the click first, and one it has handled goes no further.
    if (ZQEntity2DScene::OnMouseUp(point, button))
        return 1;
    const ZQEntityChangePlayerSceneType* own = ChangeType();
    const std::pair<const ScenePlacement*, Focus> boxes[] = {
        {own->playerList, kFocusList}, {own->nameBox, kFocusName}, {own->passwordBox, kFocusPassword}};
    // The focus is set before the buttons are tested and takes effect in the elements with the
    // next Think.
    for (const auto& [box, boxFocus] : boxes)
        if (ClickShown(*this, box, point))
            focus = boxFocus;
    const std::pair<const ScenePlacement*, Result> closers[] = {
        {own->createButton, kCreate}, {own->deleteButton, kDelete}, {own->editButton, kEdit},
        {own->logoutButton, kLogOut}, {own->cancelButton, kCancelled}};
    for (const auto& [closer, result] : closers)
        if (ClickShown(*this, closer, point)) {
            // Returns straight after closing, so that a single click cannot report two results.
            CloseWith(result);
            return 0;
        }
    if (ClickShown(*this, own->okButton, point)) {
        Accept();
        return 0;
    }
    // The state is read back from the check box rather than flipped here, so remember cannot drift
    // from what is shown.
    if (ClickShown(*this, own->saveCheck, point))
        remember = PlacedToggle(*this, own->saveCheck) != 0 ? 1 : 0;
    return 0;
}

int32_t ZQEntityChangePlayerScene::OnKeyDown(int32_t key)
{
    if (ZQEntity2DScene::OnKeyDown(key))
        return 1;
    const ZQEntityChangePlayerSceneType* own = ChangeType();
    switch (key) {
    // Tab steps the focus up by one and wraps: at kFocusPassword the remainder is 0, which gives
    // 1. This relies on the values running from 1 without gaps, with kFocusPassword the highest.
    case 9: focus = focus % kFocusPassword + 1; break;
    case 27: CloseWith(kCancelled); break;
    default:
        // With the focus on the list, a key that reaches this point changes nothing. kMaxText is
        // passed as the limit for both fields.
        if (focus == kFocusName)
            EditPlacementText(own->nameText, key, &typedName, kMaxText);
        else if (focus == kFocusPassword)
            EditPlacementText(own->passwordText, key, &typedPassword, kMaxText);
        break;
    }
    return 0;
}

void ZQEntityChangePlayerScene::WheelList(int32_t delta)
{
    const ScenePlacement* list = ChangeType()->playerList;
    if (HasElement(list))
        list->element->SetIntProperty(delta > 0 ? GuiProp_ListLineUp : GuiProp_ListLineDown, 0);
}

int32_t ZQEntityChangePlayerScene::OnMouseWheel(int32_t delta)
{
    if (ZQEntity2DScene::OnMouseWheel(delta))
        return 1;
    // The list scrolls wherever the pointer is, and the wheel is reported as handled even when
    // there is no list element.
    WheelList(delta);
    return 1;
}
