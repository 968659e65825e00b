/*
 * Runs the administrator's box: it fills the texts and toggles from the selected player, follows
 * typing and toggling, and turns a click into the result code the host dialog closes with. The
 * type finds the placements by name once, and the scene reaches them through AdminType. ShowPlayer
 * writes the player's state into the widgets, and ReadFlags carries the toggles back into mayEdit
 * and mayPostNews. The player's record is only read here.
 */
#include "online/dialogs/KLVEntityAdminScene.h"

#include <iterator>

#include "engine/core/ZQText.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/dialogs/KLVDialogTools.h"

namespace {

const char* const kUndeleteHint = "To Undelete a player, type their name and click 'Undelete'.";
const char* const kHostOnlyHint = "Players can be undeleted only on the program that hosts the game room.";

}  // namespace

KLVEntityAdminSceneType::KLVEntityAdminSceneType(ZQDefinitionText* definition) : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    // Slots and names are matched by index, so a new placement needs the same position in both
    // arrays.
    ScenePlacement** slots[] = {&instruction, &undeleteName, &undeleteButton, &editButton, &deleteButton,
                                &kickButton,  &editCheck,    &newsCheck,      &closeButton};
    const char* names[] = {"InstructionTxt", "UndeleteTxt", "UndeleteBtn", "EditBtn", "DeleteBtn",
                           "KickBtn",        "EditChk",     "NewsChk",     "Close"};
    for (size_t i = 0; i < std::size(names); ++i)
        *slots[i] = ReadScenePlacement(names[i], *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityAdminSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityAdminScene>(this);
}

bool KLVEntityAdminSceneType::IsA(uint32_t code) const
{
    return code == KLVKindAdminScene || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityAdminScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityAdminSceneType>(&definition);
}

KLVEntityAdminScene::KLVEntityAdminScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    // Without a published lobby hostsRoom keeps its 0, and ShowPlayer then disables Undelete.
    if (const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
        hostsRoom = lobby->mode == ZQLobbyCallback::kServer ? 1 : 0;
    const KLVEntityAdminSceneType* own = AdminType();
    if (HasElement(own->undeleteName))
        own->undeleteName->element->SetIntProperty(GuiProp_TextEditing, 1);
    // The player is still null at this point, so this shows the state for no selection; the opener
    // has to call ShowPlayer again after setting one.
    ShowPlayer();
}

bool KLVEntityAdminScene::HasGrant(const ZQLobbyCallback& lobby)
{
    if (lobby.mode == ZQLobbyCallback::kServer)
        return true;
    return lobby.room && lobby.localPlayer && (lobby.localPlayer->permissions & ZQLobbyPlayer::kAdministrator);
}

void KLVEntityAdminScene::ShowPlayer()
{
    const KLVEntityAdminSceneType* own = AdminType();
    const std::string undelete = hostsRoom ? kUndeleteHint : kHostOnlyHint;
    if (player)
        ShowPlacedText(*this, own->instruction, "Selected Player: " + player->name + "\r\n\r\n" + undelete);
    else
        ShowPlacedText(*this, own->instruction,
                       "No Player Selected. To use admin controls, select a player from the list and click "
                       "'Admin'. " + undelete);
    // The stored name and the field both restart from the player, so a name typed earlier is
    // dropped.
    name = player ? player->name : std::string();
    ShowPlacedText(*this, own->undeleteName, name);
    // Without a player the word is 0, which leaves both boxes unticked.
    const uint16_t permissions = player ? player->permissions : 0;
    SetPlacedToggle(*this, own->editCheck, (permissions & ZQLobbyPlayer::kMayEditOwn) ? 1 : 0);
    SetPlacedToggle(*this, own->newsCheck, (permissions & ZQLobbyPlayer::kMayPostNews) ? 1 : 0);
    // The flags start as 1, so they are read back at once to match the boxes before the first
    // Think.
    ReadFlags();
    for (const ScenePlacement* button : {own->editButton, own->deleteButton, own->kickButton, own->editCheck,
                                         own->newsCheck})
        DisablePlacement(*this, button, !player);
    DisablePlacement(*this, own->undeleteButton, !hostsRoom);
}

void KLVEntityAdminScene::ReadFlags()
{
    // Any nonzero toggle state counts as ticked. A missing box reads as 0 and so clears its flag.
    mayEdit = PlacedToggle(*this, AdminType()->editCheck) != 0 ? 1 : 0;
    mayPostNews = PlacedToggle(*this, AdminType()->newsCheck) != 0 ? 1 : 0;
}

uint16_t KLVEntityAdminScene::PermissionsFrom(uint16_t permissions) const
{
    // Both bits are cleared first, so that an unticked box takes away a bit the player had. For
    // example, 0x19 with both boxes unticked becomes 0x19 & ~0x18 = 0x01; the other bits pass
    // through unchanged.
    permissions &= uint16_t(~kFlagBits);
    if (mayEdit)
        permissions |= ZQLobbyPlayer::kMayEditOwn;
    if (mayPostNews)
        permissions |= ZQLobbyPlayer::kMayPostNews;
    return permissions;
}

bool KLVEntityAdminScene::Think(float elapsedMs)
{
    ReadFlags();
    return ZQEntity2DScene::Think(elapsedMs);
}

int32_t KLVEntityAdminScene::OnKeyDown(int32_t key)
{
    // A key that the base scene handles does not reach the name field.
    if (ZQEntity2DScene::OnKeyDown(key))
        return 1;
    EditPlacementText(AdminType()->undeleteName, key, &name, kMaxName);
    return 0;
}

void KLVEntityAdminScene::CloseWith(int32_t result)
{
    // A box toggled in this frame counts, though no Think has read it yet.
    ReadFlags();
    CloseHostDialog(*this, result);
}

void KLVEntityAdminScene::Undelete()
{
    // The field's own text wins, and the stored name serves only when the element is missing.
    // Trimming comes before the empty test, so a name made of blanks gets the notice instead of
    // closing the box.
    name = TrimBlanks(PlacedText(AdminType()->undeleteName, name));
    ToUpperInPlace(name);
    if (name.empty()) {
        ShowDialogNotice(*this, "To undelete a player, type their name and click 'Undelete'.");
        return;
    }
    CloseWith(kUndelete);
}

int32_t KLVEntityAdminScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene::OnMouseUp(point, button))
        return 1;
    const KLVEntityAdminSceneType* own = AdminType();
    if (player) {
        // Each button is paired with its result, and the return after the first match keeps one
        // click from closing the box twice.
        const std::pair<const ScenePlacement*, Result> acts[] = {
            {own->editButton, kEdit}, {own->deleteButton, kDelete}, {own->kickButton, kKick}};
        for (const auto& [placement, result] : acts)
            if (ClickShown(*this, placement, point)) {
                CloseWith(result);
                return 0;
            }
    }
    if (ClickShown(*this, own->undeleteButton, point)) {
        Undelete();
        return 0;
    }
    ClickShown(*this, own->editCheck, point);
    ClickShown(*this, own->newsCheck, point);
    // Reading the boxes here keeps the flags current even when the click leaves the box open.
    ReadFlags();
    if (ClickShown(*this, own->closeButton, point))
        CloseWith(kClosed);
    return 0;
}
