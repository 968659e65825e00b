/*
 * Runs the form that creates or edits a player record inside a host dialog. The type finds the
 * placements by name; the scene keeps its own strings beside the elements, with ShowTexts writing
 * them out and ReadTexts fetching them back before the checks. Keys go through OnKeyDown to
 * EditFocused, which picks the field by focus, while clicks move the focus or press a button.
 * Accept and Cancel both end in CloseWith, which reports the result to the host dialog and then
 * drops the record. After that, closed keeps later keys and clicks from acting on the form.
 */
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"

#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQProtectedText.h"
#include "engine/core/ZQText.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

// The notice's callback once the dialog has gone: nobody reads the answer.
bool CloseQuietly(ZQEntity2DScene*, ZQEntityDialogBox*) { return true; }

std::string TextOf(const ScenePlacement* placement, const std::string& fallback)
{
    // Starting from the fallback means that a missing placement or element leaves the caller's
    // value as it was.
    std::string text = fallback;
    if (placement && placement->element)
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

}  // namespace

ZQEntityCreatePlayerSceneType::ZQEntityCreatePlayerSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    // Slots and names are paired by index, so a new placement must stand at the same position in
    // both lists. The loop takes its length from the names.
    ScenePlacement** slots[] = {&playerName, &password,   &confirm,    &playerNotes, &nameBox,
                                &passwordBox, &confirmBox, &notesBox,   &okButton,    &cancelButton};
    const char* names[] = {"PlayerName", "Password",   "Confirm",  "PlayerNotes", "NameBox",
                           "PasswordBox", "ConfirmBox", "NotesBox", "OKBtn",       "CancelBtn"};
    for (size_t i = 0; i < std::size(names); ++i)
        *slots[i] = ReadScenePlacement(names[i], *definition, placements);
}

std::unique_ptr<ZQEntityBase> ZQEntityCreatePlayerSceneType::CreateInstance()
{
    return std::make_unique<ZQEntityCreatePlayerScene>(this);
}

bool ZQEntityCreatePlayerSceneType::IsA(uint32_t code) const
{
    return code == ZQKindCreatePlayer || ZQEntity2DSceneType::IsA(code);
}

ZQEntityCreatePlayerScene::ZQEntityCreatePlayerScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    ShowTexts();
}

bool ZQEntityCreatePlayerScene::IsNameKey(int32_t key)
{
    // Characters arrive as their sign-extended byte: a negative key is one
    // of 128 to 255.
    if (key < 0)
        return false;
    // Codes below 32, such as 8 for backspace, and those above 255 pass unchecked. What is left is
    // 32 to 255, where '-' (45) is refused and '.' (46) is allowed.
    if (key < 32 || key > 255)
        return true;
    const char c = char(key);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '_' ||
           c == '.';
}

ZQEntity2DScene* ZQEntityCreatePlayerScene::Owner()
{
    // Without a host dialog, or with one that has no owner scene, notices fall back to this scene.
    return hostDialog && hostDialog->ownerScene ? hostDialog->ownerScene : this;
}

void ZQEntityCreatePlayerScene::Notice(const std::string& text)
{
    if (closed)
        Owner()->ShowMessageBox(text, 0, 1, CloseQuietly, nullptr);
    else
        Owner()->ShowMessageBox(text, 0, 1, DefaultDialogClosedCallback, this);
}

void ZQEntityCreatePlayerScene::ShowTexts()
{
    const ZQEntityCreatePlayerSceneType* own = CreateType();
    const std::pair<ScenePlacement*, const std::string*> fields[] = {
        {own->playerName, &name}, {own->password, &password}, {own->confirm, &confirmation}, {own->playerNotes, &notes}};
    for (const auto& [placement, text] : fields)
        if (HasElement(placement))
            placement->element->SetStringProperty(GuiProp_TextSet, *text);
}

void ZQEntityCreatePlayerScene::ReadTexts()
{
    const ZQEntityCreatePlayerSceneType* own = CreateType();
    name = TextOf(own->playerName, name);
    password = TextOf(own->password, password);
    confirmation = TextOf(own->confirm, confirmation);
    notes = TextOf(own->playerNotes, notes);
}

void ZQEntityCreatePlayerScene::ShowPlayerData()
{
    if (player) {
        ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
        name = player->name;
        password = player->GetPassword(ZQLobbyRecordScope{false, &secrets});
        // The same text in both fields lets an edit that leaves the password alone pass the
        // comparison in Accept.
        confirmation = password;
        notes = player->notes;
    } else {
        name.clear();
        password.clear();
        confirmation.clear();
        notes.clear();
    }
    ShowTexts();
}

bool ZQEntityCreatePlayerScene::ValidateName(std::string& text, std::string* message)
{
    return ZQLobbyCallback::ValidateNameRules(text, message);
}

void ZQEntityCreatePlayerScene::CloseWith(int32_t result)
{
    if (hostDialog) {
        // Close comes before the record is dropped, because the opener's callback may still use
        // it. If the dialog stays open, the early return leaves closed at 0 and the record in
        // place, so the form can be accepted again.
        hostDialog->Close(result);
        // The opener's callback may keep the dialog open.
        if (Owner()->IsDialogOpen(hostDialog))
            return;
    }
    closed = 1;
    // The opener may delete a record it made once it has read the result.
    player = nullptr;
}

void ZQEntityCreatePlayerScene::Cancel() { CloseWith(editing ? kEditCancelled : kCreateCancelled); }

bool ZQEntityCreatePlayerScene::Accept()
{
    ReadTexts();
    std::string message;
    // An existing player's name is fixed, so an edit skips this check. ValidateName takes the name
    // by reference, and any change it makes is what gets stored further down.
    if (!editing && !ValidateName(name, &message)) {
        Notice(message);
        return false;
    }
    // An admin's edit skips both password checks and the storing below, so the record's password
    // stays as it is.
    if (!adminEdit && password.empty()) {
        Notice("Password cannot be empty. Please enter a new password.");
        return false;
    }
    if (!adminEdit && password != confirmation) {
        Notice("Passwords don't match. Please re-enter your password.");
        return false;
    }
    if (player) {
        if (!adminEdit) {
            ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
            // A record is never accepted with a password it could not keep.
            if (!player->SetPassword(password, ZQLobbyRecordScope{false, &secrets})) {
                Notice("The password could not be stored.");
                return false;
            }
        }
        // Name and notes are written after the password was taken, so a refusal above leaves both
        // of them unchanged.
        if (!editing)
            player->name = TrimBlanks(name);
        player->notes = TrimBlanks(notes);
    }
    CloseWith(editing ? kEdited : kCreated);
    return true;
}

void ZQEntityCreatePlayerScene::EditFocused(int32_t key)
{
    const ZQEntityCreatePlayerSceneType* own = CreateType();
    switch (focus) {
    case kFocusName:
        if (editing)
            Notice("You cannot edit your login name.");
        else if (IsNameKey(key))
            EditPlacementText(own->playerName, key, &name, uint32_t(nameLimit));
        break;
    // Both password fields share one key rule and one limit; the focus decides which element and
    // which string are edited together. Keys that IsNameKey refuses are dropped without a notice.
    case kFocusPassword:
    case kFocusConfirm:
        if (adminEdit)
            Notice("Admins cannot edit passwords.");
        else if (IsNameKey(key))
            EditPlacementText(focus == kFocusPassword ? own->password : own->confirm, key,
                              focus == kFocusPassword ? &password : &confirmation, uint32_t(passwordLimit));
        break;
    case kFocusNotes: EditPlacementText(own->playerNotes, key, &notes, kMaxNotes); break;
    default: break;
    }
}

int32_t ZQEntityCreatePlayerScene::OnKeyDown(int32_t key)
{
    if (ZQEntity2DScene::OnKeyDown(key))
        return 1;
    if (closed)
        return 0;
    // Tab steps through the four fields and wraps: focus 1 becomes 2, and focus 4 becomes 4 % 4 +
    // 1 = 1.
    if (key == 9)
        focus = focus % kFocusNotes + 1;
    else if (key == 13)
        Accept();
    else if (key == 27)
        Cancel();
    EditFocused(key);
    return 0;
}

int32_t ZQEntityCreatePlayerScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene::OnMouseDown(point, button))
        return 1;
    if (!closed && hostDialog && hostDialog->InCloseBox(point))
        Cancel();
    return 0;
}

int32_t ZQEntityCreatePlayerScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene::OnMouseUp(point, button))
        return 1;
    if (closed)
        return 0;
    const ZQEntityCreatePlayerSceneType* own = CreateType();
    const std::pair<ScenePlacement*, int32_t> boxes[] = {
        {own->nameBox, kFocusName}, {own->passwordBox, kFocusPassword}, {own->confirmBox, kFocusConfirm},
        {own->notesBox, kFocusNotes}};
    // The boxes only move the focus; the texts change their edit mode in the next Think.
    for (const auto& [box, boxFocus] : boxes)
        if (ClickPlacement(box, point))
            focus = boxFocus;
    if (ClickPlacement(own->cancelButton, point))
        Cancel();
    else if (ClickPlacement(own->okButton, point))
        Accept();
    return 0;
}

bool ZQEntityCreatePlayerScene::Think(float elapsedMs)
{
    const char* title = editing ? "Edit Player" : "Create Player";
    // shownTitle starts empty, so the first Think with a host dialog sets the title. Later calls
    // touch it only when the mode has changed.
    if (hostDialog && shownTitle != title) {
        hostDialog->SetTitle(title);
        shownTitle = title;
    }
    // Only the focused text is in edit mode; switched when the focus moves.
    if (editFocus != focus) {
        // editFocus starts at 0, which is no field, so the first Think sets the mode of all four
        // texts.
        const ZQEntityCreatePlayerSceneType* own = CreateType();
        const std::pair<ScenePlacement*, int32_t> fields[] = {
            {own->playerName, kFocusName}, {own->password, kFocusPassword}, {own->confirm, kFocusConfirm},
            {own->playerNotes, kFocusNotes}};
        for (const auto& [field, fieldFocus] : fields)
            if (HasElement(field))
                field->element->SetIntProperty(GuiProp_TextEditing, focus == fieldFocus ? 1 : 0);
        editFocus = focus;
    }
    return ZQEntity2DScene::Think(elapsedMs);
}
