// The campaign screen's input: the mouse, the wheel and Escape, the clicks
// on its buttons, the options, player and help boxes it opens, and what
// their answers do.
#include "app/scenes/campaign/KLVEntityCampaignScene.h"

#include <memory>
#include <string>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"
#include "app/scenes/select/KLVEntityPlayerSelectScene.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

constexpr const char* kMenuScene = "KLVMenuScene";
constexpr const char* kHelpFile = "resources\\help\\Campaign.help";
constexpr int32_t kEscape = 27;
// The result that confirms a delete or reset question; with another result the question changes
// nothing.
constexpr int32_t kYes = 2;

} // namespace

// ---- Input -----------------------------------------------------------------------

int32_t KLVEntityCampaignScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    // A press on the slider marks it as dragged. Until OnMouseUp clears the mark, FollowWheel lets
    // the slider turn the wheel instead of following it.
    if (!modal && ClickPlacement(CampaignType()->playerSlider, point))
        if (ZQEntity2DGUIElement* slider = Element(CampaignType()->playerSlider))
            slider->SetIntProperty(GuiProp_SliderDragging, 1);
    return ZQEntity2DScene::OnMouseDown(point, button);
}

int32_t KLVEntityCampaignScene::OnMouseWheel(int32_t delta)
{
    if (!modal) {
        if (ZQEntity2DGUIElement* wheel = Element(CampaignType()->playerSelect))
            wheel->SetIntProperty(delta > 0 ? GuiProp_WheelNext : GuiProp_WheelPrevious, 0);
        // The wheel is asked what it now shows instead of a step being counted here, and
        // UpdateDisplay then makes that profile's record current.
        selectedProfileId = WheelProfile();
        UpdateDisplay();
    }
    return ZQEntity2DScene::OnMouseWheel(delta);
}

int32_t KLVEntityCampaignScene::OnKeyDown(int32_t key)
{
    if (!modal && key == kEscape) {
        // Escape ends here and is not passed on; under a modal box the base class gets it instead.
        Switch(kMenuScene, -1);
        return 1;
    }
    return ZQEntity2DScene::OnKeyDown(key);
}

int32_t KLVEntityCampaignScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (modal)
        return ZQEntity2DScene::OnMouseUp(point, button);
    KLVEntityCampaignSceneType* own = CampaignType();
    CampaignProgress* record = CurrentCampaign;
    if (ClickPlacement(own->arenaPackList, point)) {
        // The row's data is an index into packs. It starts at -1, so the earlier choice stands
        // when the list gives nothing.
        intptr_t data = -1;
        if (auto* items = dynamic_cast<ZQEntity2DGUIDataProperties*>(Element(own->arenaPackList)))
            items->GetDataProperty(GuiProp_ListItemData, &data);
        if (data >= 0 && size_t(data) < packs.size())
            selectedCampaign = int32_t(data);
        UpdateDisplay();
    } else if (ClickPlacement(own->helpButton, point)) {
        ShowHelp();
    } else if (ClickPlacement(own->optionsButton, point)) {
        OpenOptions();
    } else if (ClickPlacement(own->resetMatchButton, point)) {
        // Nothing is reset yet: OnDialogClosed does it when the answer to this question id is Yes.
        if (record && record->match)
            ShowMessageBox("Are you sure you want to reset the current match?\r\n\r\nIf you click yes, all progress "
                           "against your current opponent will be lost.",
                           kResetMatchQuestion, 6, nullptr, nullptr);
    } else if (ClickPlacement(own->resetCampaignButton, point)) {
        if (record)
            ShowMessageBox("Are you sure you want to reset your campaign?\r\n\r\nIf you click yes, you will have to "
                           "start again at the beginning",
                           kResetCampaignQuestion, 6, nullptr, nullptr);
    } else if (ClickPlacement(own->backButton, point)) {
        Switch(kMenuScene, 2);
    } else if (ClickPlacement(own->nextButton, point)) {
        // StartMatch switches the scene itself when it succeeds, so its result is not needed.
        StartMatch();
    } else if (ClickPlacement(own->blueToggle, point)) {
        SetBlueSide(1);
    } else if (ClickPlacement(own->redToggle, point)) {
        SetBlueSide(0);
    } else if (ClickPlacement(own->mouseToggle, point)) {
        SetMouseInput(1);
    } else if (ClickPlacement(own->keyboardToggle, point)) {
        SetMouseInput(0);
    } else if (ClickPlacement(own->deleteButton, point)) {
        AskDelete();
    } else if (ClickPlacement(own->createButton, point)) {
        OpenProfileDialog(false);
    } else if (ClickPlacement(own->editButton, point)) {
        OpenProfileDialog(true);
    } else if (ClickPlacement(own->playerSelect, point)) {
        selectedProfileId = WheelProfile();
        UpdateDisplay();
    } else if (ClickPlacement(own->playerSlider, point)) {
        if (ZQEntity2DGUIElement* slider = Element(own->playerSlider))
            slider->SetIntProperty(GuiProp_SliderDragging, 0);
        selectedProfileId = WheelProfile();
        UpdateDisplay();
    }
    // A drag may end outside the slider.
    if (ZQEntity2DGUIElement* slider = Element(own->playerSlider))
        slider->SetIntProperty(GuiProp_SliderDragging, 0);
    // After a Switch or StartMatch this code still uses the scene, so a scene change must not
    // destroy it on the spot.
    return ZQEntity2DScene::OnMouseUp(point, button);
}

void KLVEntityCampaignScene::OpenOptions()
{
    // The box starts from the scene's mask and frequency; OnDialogClosed reads the new ones back
    // through ReadClosedOptions.
    ShowOptionsDialog(*this, kOptionsDialog, nullptr, powerUpMask, powerUpFrequency);
}

void KLVEntityCampaignScene::OpenProfileDialog(bool editing)
{
    // Editing works on the listed profile itself, and needs a user profile. Creating works on a
    // new one, which newProfile owns while the box is open.
    KLVPlayer* player = editing ? SelectedProfile() : nullptr;
    if (editing && !(player && player->userProfile))
        return;
    auto box = CreateCentredDialog("createplayerbox");
    if (!box || !box->GetScene())
        return;
    // The new profile is made once the box exists, so a box that cannot be made leaves none
    // behind.
    if (!editing) {
        newProfile = std::make_unique<KLVPlayer>();
        player = newProfile.get();
    }
    if (!HandToProfileDialog(*box->GetScene(), player, editing, 1)) {
        newProfile.reset();
        return;
    }
    ShowDialog(kCreateDialog, std::move(box), DefaultDialogClosedCallback, this, true);
}

void KLVEntityCampaignScene::AfterProfileDialog(int32_t result)
{
    KLVGame* game = Game();
    if (result == ZQEntityCreatePlayerScene::kCreated && newProfile && game) {
        // The game gives a new profile its id as it lists it.
        KLVPlayer* made = newProfile.get();
        // The move empties newProfile, so the id is read through the pointer taken before it. The
        // wheel is refilled before SelectProfile, which could not find the new entry otherwise.
        if (game->AddPlayer(std::move(newProfile))) {
            FillProfileWheel();
            SelectProfile(made->playerId);
            SaveProfiles();
        }
    } else if (result == ZQEntityCreatePlayerScene::kEdited) {
        // The refill lets the wheel show a changed logo.
        FillProfileWheel();
        SelectProfile(selectedProfileId);
        SaveProfiles();
    }
    // A profile the box did not accept was never listed.
    newProfile.reset();
}

void KLVEntityCampaignScene::AskDelete()
{
    const KLVPlayer* profile = SelectedProfile();
    if (!profile)
        return;
    // The notice has id 0, for which OnDialogClosed does nothing.
    if (profile->userProfile)
        ShowMessageBox("Are you sure you wish to delete " + profile->name + "?", kDeleteQuestion, 6, nullptr,
                       nullptr);
    else
        ShowMessageBox("Default player cannot be deleted.", 0, 1, nullptr, nullptr);
}

void KLVEntityCampaignScene::ShowHelp()
{
    std::string text;
    if (ReadSceneHelp(kHelpFile, &text))
        ShowMessageBox(text, 0, 1, nullptr, nullptr);
}

bool KLVEntityCampaignScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    if (!dialog)
        return true;
    const int32_t result = dialog->GetResult();
    CampaignProgress* record = CurrentCampaign;
    switch (dialog->GetDialogId()) {
    case kCreateDialog:
        AfterProfileDialog(result);
        break;
    case kOptionsDialog:
        // Without a record the choice stays in the scene's fields until StartMatch copies it into
        // a new record or UpdateDisplay puts the defaults back.
        if (ReadClosedOptions(dialog, kOptionsDialog, &powerUpMask, &powerUpFrequency) && record) {
            record->value = int32_t(powerUpMask);
            record->powerUpFrequency = powerUpFrequency;
        }
        break;
    case kDeleteQuestion:
        if (result == kYes && SelectedProfile()) {
            // Deleting the profile frees its records, the current one too.
            if (KLVGame* game = Game())
                game->DeletePlayer(selectedProfileId);
            CurrentCampaign = nullptr;
            // The id names no profile any more either, so the first one left on the wheel takes
            // over and UpdateDisplay finds its record.
            selectedProfileId = {};
            FillProfileWheel();
            if (auto* wheel = Element(CampaignType()->playerSelect); wheel && !wheelProfiles.empty())
                wheel->SetIntProperty(GuiProp_WheelCurrent, 0);
            selectedProfileId = WheelProfile();
            UpdateDisplay();
        }
        break;
    case kResetMatchQuestion:
        if (result == kYes && record) {
            // The stage and the scores of beaten opponents stay, so the next StartMatch begins the
            // current stage anew with kStartLives.
            record->match.reset();
            SaveProfiles();
            UpdateDisplay();
        }
        break;
    case kResetCampaignQuestion:
        if (result == kYes && record) {
            // The record goes with its map entry; nothing may keep it.
            CurrentCampaign = nullptr;
            // The local pointer outlives the cleared global one: it still finds the owner and
            // gives the key, and dies with the erase.
            KLVPlayer* owner = Game() ? Game()->FindCampaignOwner(record) : nullptr;
            if (owner)
                owner->campaigns.erase(uint8_t(record->packId));
            SaveProfiles();
            // With the record gone, UpdateDisplay restores the default options and the prompt to
            // start.
            UpdateDisplay();
        }
        break;
    default:
        break;
    }
    return true;
}
