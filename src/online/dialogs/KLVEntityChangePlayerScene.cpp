/*
 * Adds two tabs, player logos and the login itself to the engine's login dialog. SelectTab decides
 * which placements are visible, and the tab it stores also decides whether logos are drawn and the
 * wheel scrolls the list. Logo positions are worked out anew for each overlay from the list's
 * first visible row, so scrolling needs no bookkeeping here. LogIn runs after the dialog has
 * closed: it hands the typed name, password and flags to the lobby and then wipes the secrets.
 */
#include "online/dialogs/KLVEntityChangePlayerScene.h"

#include <sodium.h>

#include <algorithm>
#include <iterator>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "engine/core/ZQProtectedText.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/dialogs/KLVDialogTools.h"

namespace {

// Overwrites the characters before clearing, since clear alone may leave them in the buffer.
// sodium_memzero is used because the compiler may not drop it as a dead store, as it could a plain
// memset.
void Wipe(std::string& text)
{
    sodium_memzero(text.data(), text.size());
    text.clear();
}

// Returns the first room player with this GUID, passing over records that are not a KLVPlayer. The
// pointer is borrowed from the room's list.
const KLVPlayer* RoomPlayerByGuid(const ZQLobby& room, const ZQGuid& guid)
{
    for (const auto& player : room.players)
        if (const auto* kp = dynamic_cast<const KLVPlayer*>(player.get()); kp && kp->playerId == guid)
            return kp;
    return nullptr;
}

}  // namespace

KLVEntityChangePlayerSceneType::KLVEntityChangePlayerSceneType(ZQDefinitionText* definition)
    : ZQEntityChangePlayerSceneType(definition)
{
    if (!definition)
        return;
    // Slot and name share an index, so inserting into one list alone would shift every later pair.
    ScenePlacement** slots[] = {&loginTab, &editTab,   &listFrame, &loginHelp,      &title1,
                                &title2,   &editTitle, &editHelp,  &localPlayerText};
    const char* names[] = {"LoginTab", "EditTab",   "PlayerListFrame", "LoginHelp",     "Title1",
                           "Title2",   "EditTitle", "EditHelp",        "LocalPlayerTxt"};
    for (size_t i = 0; i < std::size(names); ++i)
        *slots[i] = ReadScenePlacement(names[i], *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityChangePlayerSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityChangePlayerScene>(this);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityChangePlayerScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityChangePlayerSceneType>(&definition);
}

KLVEntityChangePlayerScene::KLVEntityChangePlayerScene(ZQEntityBaseType* entityType)
    : ZQEntityChangePlayerScene(entityType)
{
    // Hides the edit tab's parts from the start, before anything is clicked.
    SelectTab(kLoginTab);
}

void KLVEntityChangePlayerScene::SelectTab(int32_t which)
{
    // Any value other than kEditTab, 7 for instance, selects the login tab.
    tab = which == kEditTab ? kEditTab : kLoginTab;
    const KLVEntityChangePlayerSceneType* own = GameType();
    SetPlacedToggle(*this, own->loginTab, tab == kLoginTab ? 1 : 0);
    SetPlacedToggle(*this, own->editTab, tab == kEditTab ? 1 : 0);
    const ScenePlacement* loginParts[] = {own->playerList,   own->listFrame,    own->nameBox,   own->nameText,
                                          own->passwordBox,  own->passwordText, own->okButton,  own->createButton,
                                          own->loginHelp,    own->logoutButton, own->title1,    own->title2,
                                          own->saveCheck};
    const ScenePlacement* editParts[] = {own->editButton, own->deleteButton, own->editHelp, own->localPlayerText,
                                         own->editTitle};
    for (const ScenePlacement* part : loginParts)
        ShowPlacement(*this, part, tab == kLoginTab);
    for (const ScenePlacement* part : editParts)
        ShowPlacement(*this, part, tab == kEditTab);
    // Comes after both loops, so they cannot overwrite what it sets on the account buttons.
    ApplyAccountButtons();
}

// Refills the list and selects its first row, or -1 when there are no entries. The list element is
// touched only after FillPlayerList has reported success.
void KLVEntityChangePlayerScene::ShowPlayerList()
{
    // The indent leaves room for the logo drawn beside the name.
    if (FillPlayerList(kRowIndent))
        ChangeType()->playerList->element->SetIntProperty(GuiProp_ListSelection, entries.empty() ? -1 : 0);
}

bool KLVEntityChangePlayerScene::Think(float elapsedMs)
{
    // Looked up on each Think, so the shown name follows a change of local player while the dialog
    // is open.
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    const ZQLobbyPlayer* local = lobby ? lobby->localPlayer : nullptr;
    ShowPlacedText(*this, GameType()->localPlayerText, local ? local->name : std::string("No Local Player"));
    return ZQEntityChangePlayerScene::Think(elapsedMs);
}

ZQGuid KLVEntityChangePlayerScene::LogoOf(const SavedLogin& entry) const
{
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    const ZQLobby* room = lobby ? lobby->room : nullptr;
    const KLVPlayer* player = nullptr;
    // Each later lookup runs only while no player has been found. A record under this id that is
    // not a KLVPlayer casts to null, so the GUID still gets its turn.
    if (room && entry.playerId != 0)
        player = dynamic_cast<const KLVPlayer*>(room->FindPlayer(uint32_t(entry.playerId)));
    if (!player && room && !entry.playerGuid.IsZero())
        player = RoomPlayerByGuid(*room, entry.playerGuid);
    // The game's profiles need no room, so a logo can be found before one is joined.
    if (const KLVGame* game = KLVGame::GetSingleton(); !player && game && !entry.playerGuid.IsZero())
        player = game->FindPlayer(entry.playerGuid);
    return player ? player->logoId : ZQGuid{};
}

std::vector<KLVEntityChangePlayerScene::LogoSpot> KLVEntityChangePlayerScene::VisibleLogos() const
{
    std::vector<LogoSpot> spots;
    const ScenePlacement* list = ChangeType()->playerList;
    // Spots are measured from the host dialog's corner, so without that dialog there is nothing to
    // place.
    if (!hostDialog || !HasElement(list))
        return spots;
    int32_t first = 0;
    list->element->GetIntProperty(GuiProp_ListFirstVisible, &first);
    ZQRect box;
    hostDialog->GetRect(&box);
    // With 4 entries and first = 2, rows 0 and 1 give entries 2 and 3 at 100 and 124 below the
    // dialog's top; row 2 gives index 4 and ends the loop.
    for (int32_t row = 0; row < kLogoRows; ++row) {
        // A negative first row counts as 0, and the 64-bit sum cannot overflow for a large one.
        const int64_t index = int64_t(std::max(first, 0)) + row;
        if (index >= int64_t(entries.size()))
            break;
        spots.push_back({LogoOf(entries[size_t(index)]), {box.left + kLogoX, box.top + kLogoY + kRowPitch * row}});
    }
    return spots;
}

bool KLVEntityChangePlayerScene::DrawOverlay()
{
    // Logos are drawn before the base overlay, so whatever that draws lands on top of them.
    if (const KLVGame* game = KLVGame::GetSingleton(); game && tab == kLoginTab)
        for (const LogoSpot& spot : VisibleLogos())
            game->DrawLogo(spot.logo, spot.at.x, spot.at.y, kLogoSize, kLogoSize);
    return ZQEntityChangePlayerScene::DrawOverlay();
}

int32_t KLVEntityChangePlayerScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // While modal is set the tabs ignore the click, though the base class still receives it.
    // Otherwise a tab switch happens first, and the base class sees the parts of the new tab.
    if (!modal) {
        const KLVEntityChangePlayerSceneType* own = GameType();
        if (ClickShown(*this, own->loginTab, point))
            SelectTab(kLoginTab);
        else if (ClickShown(*this, own->editTab, point))
            SelectTab(kEditTab);
    }
    return ZQEntityChangePlayerScene::OnMouseUp(point, button);
}

int32_t KLVEntityChangePlayerScene::OnMouseWheel(int32_t delta)
{
    // On the edit tab the list is hidden, so the wheel must not scroll it.
    if (!modal && tab == kLoginTab)
        WheelList(delta);
    return ZQEntity2DScene::OnMouseWheel(delta);
}

bool KLVEntityChangePlayerScene::LogIn(KLVLobbyCallback& lobby)
{
    ZQLobby* room = lobby.room;
    if (!room) {
        // The typed secrets are wiped on this way out too, so a refused login does not keep the
        // password.
        WipeSecrets();
        return false;
    }
    // Logging out comes before SetLocalPlayer(nullptr), while the lobby still knows which player
    // is leaving.
    if (lobby.localPlayer && (lobby.localPlayer->status & ZQLobbyPlayer::kOnline))
        lobby.Logout(true);
    lobby.SetLocalPlayer(nullptr);
    ToUpperInPlace(typedName);
    if (chosenNewPlayer) {
        // The room gets a record of its own, made from the profile when
        // the game still has it.
        std::unique_ptr<ZQLobbyPlayer> made = lobby.CreatePlayer();
        // A borrowed view of the new record; made owns it until AdoptLocalPlayer takes it over.
        auto* record = dynamic_cast<KLVPlayer*>(made.get());
        const KLVGame* game = KLVGame::GetSingleton();
        // Without a matching profile the record keeps the typed name and the typed password.
        const KLVPlayer* profile = game && !chosenGuid.IsZero() ? game->FindPlayer(chosenGuid) : nullptr;
        std::string password = typedPassword;
        made->name = typedName;
        if (profile && record) {
            ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
            // The typed copy is wiped before the profile's password replaces it, because plain
            // assignment could leave the old characters in a released buffer.
            Wipe(password);
            password = profile->GetPassword(ZQLobbyRecordScope{false, &secrets});
            record->name = profile->name;
            record->notes = profile->notes;
            record->logoId = profile->logoId;
            record->playerId = profile->playerId;
            record->paddleRef = profile->paddleRef;
        }
        // A member logs in with the password it keeps; the host keeps only
        // verifiers, made off the main thread when the room admits it.
        if (lobby.mode == ZQLobbyCallback::kClient)
            made->SetPassword(password, room->RecordScope());
        // Wiped on the host as well, where the copy was made but not stored in the record.
        Wipe(password);
        lobby.AdoptLocalPlayer(std::move(made));
    }
    // Read after the adoption, so a new player's value comes from the record just handed over.
    const std::string reserved = lobby.localPlayer ? lobby.localPlayer->reserved : std::string();
    lobby.Login(room->roomId, typedName, typedPassword, reserved, lobby.LoginVersion(), chosenNewPlayer != 0,
                remember != 0);
    // Has to follow Login, which still needs typedPassword; wiping earlier would send an empty
    // one.
    WipeSecrets();
    return true;
}
