/*
 * Lets the user pick two profiles, a side, an input device and the kind of opponent, then readies
 * a match and changes the scene. Slots and wheel items hold keys, turned back into players at each
 * use. selectionStage is 0 while player 1 is being picked, 1 for player 2 and 2 when both are
 * settled; clicks, drags and wheel turns raise it through AdvanceStage, and ThinkSlot copies a
 * wheel's item into its slot when the stage stands elsewhere. Create, edit and delete end in
 * OnDialogClosed, which refills the wheels. AssignPlayers and ResumeSavedGame seat the players and
 * update the settings.
 */
#include "app/scenes/select/KLVEntityPlayerSelectScene.h"

#include <algorithm>
#include <cstdio>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "app/scenes/select/KLVWheelSlider.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"

namespace {

// A name's place in this table is the index by which Element finds it, so the order must follow
// the KLVPS_ constants.
constexpr const char* kElementNames[KLVPS_Count] = {
    "Name1",          "Notes1",         "Name2",           "Notes2",
    "Player1SelectTitle", "Player1Select", "Player1Slider", "Player2SelectTitle",
    "Player2Select",  "Player2Slider",  "Create1Btn",      "Edit1Btn",
    "Delete1Btn",     "Create2Btn",     "Edit2Btn",        "Delete2Btn",
    "RedToggleBtn",   "BlueToggleBtn",  "MouseToggleBtn",  "KeyboardToggleBtn",
    "HumanToggleBtn", "ComputerToggleBtn", "ResumeGameBtn", "BackBtn",
    "NextBtn",        "HelpBtn",        "HighScoresBtn"};

// The elements of one slot.
struct SlotParts {
    int32_t name, notes, title, wheel, slider, create, edit, remove;
};
// Indexed by slot: 0 is player 1, 1 is player 2. The slot code reaches its elements through this
// table, so one routine serves both halves of the screen.
constexpr SlotParts kSlots[2] = {
    {KLVPS_Name1, KLVPS_Notes1, KLVPS_Player1SelectTitle, KLVPS_Player1Select, KLVPS_Player1Slider, KLVPS_Create1Btn,
     KLVPS_Edit1Btn, KLVPS_Delete1Btn},
    {KLVPS_Name2, KLVPS_Notes2, KLVPS_Player2SelectTitle, KLVPS_Player2Select, KLVPS_Player2Slider, KLVPS_Create2Btn,
     KLVPS_Edit2Btn, KLVPS_Delete2Btn},
};
constexpr const char* kTitles[2] = {"Click logo to Select Player 1", "Click logo to Select Player 2"};

constexpr uint32_t kCreatePlayerCode = ZQFourCC("LBCP");
constexpr const char* kMenuScene = "KLVMenuScene";
constexpr const char* kBoardSelectScene = "KLVBoardSelectScene";
constexpr const char* kLocalGameScene = "KLVLocalGameScene";

// Logo and difficulty stars of each slot.
constexpr int32_t kLogoX[2] = {20, 335};
constexpr int32_t kLogoY = 90;
constexpr int32_t kLogoSize = 128;
constexpr int32_t kStarX[2] = {165, 480};
constexpr int32_t kStarY = 195;
constexpr int32_t kStarStep = 18;

// Text that is already there is not set again; ThinkSlot passes the titles through here every
// frame.
void SetText(ZQEntity2DGUIElement* element, const std::string& text)
{
    if (!element)
        return;
    std::string old;
    if (element->GetStringProperty(GuiProp_TextGet, &old) && old == text)
        return;
    element->SetStringProperty(GuiProp_TextSet, text);
}

void Show(ZQEntity2DGUIElement* element, bool show)
{
    if (element && element->IsVisible() != show)
        element->SetVisible(show);
}

// A hidden element is passed over, so where both may change, Show has to come before Disable.
void Disable(ZQEntity2DGUIElement* element, bool disable)
{
    if (element && element->IsVisible() && element->IsDisabled() != disable)
        element->SetDisabled(disable);
}

// A pulse of the front end's period, started only when none runs, so the
// glow does not restart every frame.
void Pulse(ZQEntity2DGUIElement* element, bool on)
{
    if (!element)
        return;
    if (on && !element->IsPulsing())
        element->StartPulse(KLVEntityPlayerSelectScene::kPulseMs);
    else if (!on && element->IsPulsing())
        element->StartPulse(0.0f);
}

// The result is cut at 63 characters, so only numbers and short words go through here; names are
// joined as strings by the caller. A format with a single number ignores the second argument.
std::string Format(const char* format, int32_t a, int32_t b = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

KLVGame* Game() { return KLVGame::GetSingleton(); }

// Only a human profile made by a user can be edited or deleted. Null gives false, so callers can
// pass an empty slot.
bool Editable(const KLVPlayer* player) { return player && !player->computer && player->userProfile; }

} // namespace


// ---- Type ------------------------------------------------------------------------

KLVEntityPlayerSelectSceneType::KLVEntityPlayerSelectSceneType(ZQDefinitionText* definition)
    : ZQIndexedSceneType(definition, kElementNames)
{
}

KLVEntityPlayerSelectSceneType::~KLVEntityPlayerSelectSceneType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityPlayerSelectSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityPlayerSelectScene>(this);
}

// Without force an image already open is kept, so the call made by each new scene does not open
// the star again. With force it is released first and then opened anew.
bool KLVEntityPlayerSelectSceneType::LoadResources(bool force)
{
    const auto guard = LockResources();
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    if (star && force && cache) {
        cache->ReleaseImage(star);
        star = nullptr;
    }
    if (!star && cache)
        star = cache->OpenImage(kStarImage, 0);
    return ZQEntity2DSceneType::LoadResources(force);
}

bool KLVEntityPlayerSelectSceneType::FreeResources()
{
    const auto guard = LockResources();
    if (star)
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImage(star);
    // Cleared even when there is no cache, so a second call cannot release the same image twice.
    star = nullptr;
    return ZQEntity2DSceneType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> KLVEntityPlayerSelectScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityPlayerSelectSceneType>(&definition);
}

// ---- Construction ----------------------------------------------------------------

KLVEntityPlayerSelectScene::KLVEntityPlayerSelectScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    SelectType()->LoadResources(false);
    GameSettings& settings = GameSettings::Get();
    KLVGame* game = Game();
    // The last opponent is looked up only when player 1 was found, since player 2's choice follows
    // player 1's. If both settings name the same profile, slot 1 starts empty.
    KLVPlayer* first = game ? game->FindPlayer(settings.lastPlayerId) : nullptr;
    // Player 1 is always a local human.
    if (first && first->computer)
        first = nullptr;
    KLVPlayer* second = first && game ? game->FindPlayer(settings.lastOpponentId) : nullptr;
    if (second == first)
        second = nullptr;
    SetSlotProfile(0, first);
    SetSlotProfile(1, second);
    // With no known opponent the scene starts on the computer players.
    SetComputerOpponent(second ? second->computer != 0 : true);
    SetBlueSide(settings.lastPlayerColour == 1);
    SetMouseInput(settings.lastPlayerInput == 0);
    // The slots and the kind of opponent must be set by now: FillProfileWheel looks up the slot's
    // profile to decide where the wheel stands, and wheel 1 lists either computers or humans.
    FillProfileWheel(0, false);
    ShowProfileInfo(0);
    FillProfileWheel(1, computerOpponent != 0);
    ShowProfileInfo(1);
    // Starts at the first choice still open: 2 with both profiles found, 1 with only the first, 0
    // with none.
    selectionStage = first && second ? 2 : first ? 1 : 0;
}

// AssignPlayers and ResumeSavedGame change the settings only in memory; they are written out here
// as the scene goes.
KLVEntityPlayerSelectScene::~KLVEntityPlayerSelectScene() { GameSettings::Get().Save(); }

ZQEntity2DGUIElement* KLVEntityPlayerSelectScene::Element(int32_t index) const { return SelectType()->Element(index); }

// Null for a slot other than 0 or 1, and also when the element is missing or is not an image
// wheel, so callers test the result.
ZQEntity2DGUIImageWheel* KLVEntityPlayerSelectScene::Wheel(int32_t slot) const
{
    return slot == 0 || slot == 1 ? dynamic_cast<ZQEntity2DGUIImageWheel*>(Element(kSlots[slot].wheel)) : nullptr;
}

// The player is looked up by key on each call. The pointer should not be kept across anything that
// may delete a profile.
KLVPlayer* KLVEntityPlayerSelectScene::SlotProfile(int32_t slot) const
{
    return slot == 0 || slot == 1 ? keys.Find(slotKeys[slot]) : nullptr;
}

void KLVEntityPlayerSelectScene::SetSlotProfile(int32_t slot, KLVPlayer* player)
{
    if (slot == 0 || slot == 1)
        slotKeys[slot] = keys.KeyOf(player);
}

// ---- Toggles ---------------------------------------------------------------------

namespace {

// Both buttons are set from one flag, so exactly one of the two is on whichever was clicked.
void SetPair(ZQEntity2DGUIElement* setOne, ZQEntity2DGUIElement* partner, bool set)
{
    if (setOne)
        setOne->SetIntProperty(GuiProp_ToggleState, set ? 1 : 0);
    if (partner)
        partner->SetIntProperty(GuiProp_ToggleState, set ? 0 : 1);
}

} // namespace

void KLVEntityPlayerSelectScene::SetBlueSide(bool blue)
{
    player1Blue = blue ? 1 : 0;
    SetPair(Element(KLVPS_BlueToggleBtn), Element(KLVPS_RedToggleBtn), blue);
}

void KLVEntityPlayerSelectScene::SetMouseInput(bool mouse)
{
    player1Mouse = mouse ? 1 : 0;
    SetPair(Element(KLVPS_MouseToggleBtn), Element(KLVPS_KeyboardToggleBtn), mouse);
}

// Changes the flag and the buttons only. Wheel 1 is not refilled here; callers do that themselves
// with the same kind.
void KLVEntityPlayerSelectScene::SetComputerOpponent(bool computer)
{
    computerOpponent = computer ? 1 : 0;
    SetPair(Element(KLVPS_ComputerToggleBtn), Element(KLVPS_HumanToggleBtn), computer);
}

// ---- Wheels and profile texts ----------------------------------------------------

void KLVEntityPlayerSelectScene::FillProfileWheel(int32_t slot, bool computer)
{
    // Lists the players of one kind in the game's order. Each item carries its player's key, which
    // ThinkSlot later reads back as the choice.
    ZQEntity2DGUIImageWheel* wheel = Wheel(slot);
    KLVGame* game = Game();
    if (!wheel)
        return;
    wheel->SetIntProperty(GuiProp_WheelClear, 0);
    if (!game)
        return;
    const KLVPlayer* current = SlotProfile(slot);
    // count is the position of the next item, so index ends as the position of the slot's profile:
    // with the humans A, B and C and B in the slot it is 1. It stays -1 if that profile is of the
    // other kind or the slot is empty.
    int32_t count = 0, index = -1;
    for (const auto& player : game->Players()) {
        if ((player->computer != 0) != computer)
            continue;
        if (player.get() == current)
            index = count;
        wheel->AddItem(game->GetLogoImage(player->logoId, false), count, keys.KeyOf(player.get()));
        ++count;
    }
    // An empty wheel has no item to stand on.
    if (count == 0)
        return;
    // An index of -1 becomes 0. The return above must stay ahead of this line, because std::clamp
    // is undefined when the upper bound, here -1 for no items, is below the lower one.
    const int32_t selected = std::clamp(index, 0, count - 1);
    wheel->ArrangeItems(selected);
    // Current and target are set alike, so the wheel stands on the profile at once instead of
    // turning towards it. With an empty slot the items are only arranged.
    if (current) {
        wheel->SetCurrent(selected);
        wheel->SetTarget(selected);
    }
}

// Turns the wheel to the slot's profile by its key. It falls back to the first item when the slot
// is empty, when the wheel does not take the key, or when the wheel still has no current item.
void KLVEntityPlayerSelectScene::SelectSlotOnWheel(int32_t slot)
{
    ZQEntity2DGUIImageWheel* wheel = Wheel(slot);
    if (!wheel)
        return;
    const intptr_t key = slotKeys[slot];
    if (!SlotProfile(slot) || !wheel->SetDataProperty(GuiProp_WheelSelectData, key) ||
        wheel->Model().current == -1)
        wheel->SetIntProperty(GuiProp_WheelCurrent, 0);
}

// Names the saved match only if both its opponent and its board set still exist; otherwise the
// text says why it cannot go on. The board index counts from 0, so a saved 4 reads as "Board #5".
std::string KLVEntityPlayerSelectScene::ResumeTooltip() const
{
    const KLVPlayer* player = SlotProfile(0);
    if (!player || !player->savedMatch)
        return "There is no saved game to resume.";
    const SavedMatch& saved = *player->savedMatch;
    KLVGame* game = Game();
    const KLVPlayer* opponent = game ? game->FindPlayer(saved.opponentId) : nullptr;
    const Board* boardset = game ? game->FindBoardset(saved.boardsetId) : nullptr;
    std::string text = "Resume Saved Game\r\n";
    if (!opponent || !boardset)
        return text + "Unable to resume saved game.\nOpponent or Arena Not Found.";
    text += player->name + " vs. " + opponent->name + "\r\n";
    text += "Arena: " + boardset->name + Format(", Board #%d\r\n", saved.boardIndex + 1);
    if (opponent->computer)
        text += Format("Score: %d\r\n", saved.score);
    else
        text += Format("Score: %d rounds to %d\r\n", saved.score, saved.opponentScore);
    return text + Format("Lives: %d", saved.lives);
}

// An empty slot blanks its texts. Slot 0 also rules the resume button, because the saved game
// belongs to player 1.
void KLVEntityPlayerSelectScene::ShowProfileInfo(int32_t slot)
{
    if (slot != 0 && slot != 1)
        return;
    const KLVPlayer* player = SlotProfile(slot);
    SetText(Element(kSlots[slot].name), player ? player->name : std::string());
    SetText(Element(kSlots[slot].notes), player ? player->notes : std::string());
    if (slot != 0)
        return;
    if (ZQEntity2DGUIElement* resume = Element(KLVPS_ResumeGameBtn)) {
        // Set directly rather than through Disable, which would skip the button while it is
        // hidden.
        resume->SetDisabled(!player || !player->savedMatch);
        if (player)
            resume->SetStringProperty(GuiProp_Tooltip, ResumeTooltip());
    }
}

// ---- Frame -----------------------------------------------------------------------

bool KLVEntityPlayerSelectScene::Think(float elapsedMs)
{
    // The help comes up once, on the first frame with the flag set. The flag is then cleared and
    // saved at once, so the next frame and the next run go on without it.
    GameSettings& settings = GameSettings::Get();
    if (settings.showPlayerHelp) {
        const bool result = ZQEntity2DScene::Think(elapsedMs);
        ShowHelp();
        settings.showPlayerHelp = 0;
        settings.Save();
        return result;
    }
    // Read before ThinkSlot runs, so when a wheel changes a slot in this frame, the buttons set
    // here follow in the next one.
    const KLVPlayer* first = SlotProfile(0);
    const KLVPlayer* second = SlotProfile(1);
    if (ZQEntity2DGUIElement* next = Element(KLVPS_NextBtn)) {
        Disable(next, !first || !second);
        Pulse(next, selectionStage == 2);
    }
    Show(Element(KLVPS_ComputerToggleBtn), first != nullptr);
    Show(Element(KLVPS_HumanToggleBtn), first != nullptr);
    if (ZQEntity2DGUIElement* resume = Element(KLVPS_ResumeGameBtn)) {
        // Shown or hidden first, because Disable ignores a hidden element.
        Show(resume, first != nullptr);
        Disable(resume, !first || !first->savedMatch);
    }
    ThinkSlot(0);
    ThinkSlot(1);
    return ZQEntity2DScene::Think(elapsedMs);
}

void KLVEntityPlayerSelectScene::ThinkSlot(int32_t slot)
{
    const SlotParts& parts = kSlots[slot];
    // Player 2's half shows only once player 1 is chosen.
    const bool shown = slot == 0 || SlotProfile(0) != nullptr;
    ZQEntity2DGUIElement* slider = Element(parts.slider);
    ZQEntity2DGUIImageWheel* wheel = Wheel(slot);
    if (slot == 1) {
        Show(slider, shown);
        Show(wheel, shown);
    }
    CoupleWheelAndSlider(wheel, slider);
    // While it is a slot's turn, its wheel can turn without changing the slot. A click on wheel 0
    // at stage 0 moves the stage to 1, and the next frame takes the wheel's item into slot 0; from
    // then on every turn of that wheel changes the profile directly. The key is compared first, so
    // the texts are set only on a real change.
    if (selectionStage != slot && wheel) {
        intptr_t key = 0;
        wheel->GetDataProperty(GuiProp_WheelCurrentData, &key);
        if (key != slotKeys[slot]) {
            slotKeys[slot] = key;
            ShowProfileInfo(slot);
        }
    }
    if (ZQEntity2DGUIElement* title = Element(parts.title)) {
        if (slot == 1)
            Show(title, shown);
        title->SetIntProperty(GuiProp_Justify, ZQJustify_Centre);
        SetText(title, kTitles[slot]);
        Pulse(title, selectionStage == slot);
    }
    // Looked up only now, since the lines above may have put another profile into the slot.
    const KLVPlayer* player = SlotProfile(slot);
    for (int32_t button : {parts.create, parts.edit, parts.remove})
        Show(Element(button), shown);
    // New profiles are human ones, which wheel 1 does not list while the opponent is a computer.
    if (slot == 1)
        Disable(Element(parts.create), computerOpponent != 0);
    Disable(Element(parts.edit), !Editable(player));
    Disable(Element(parts.remove), !Editable(player));
}

bool KLVEntityPlayerSelectScene::DrawOverlay()
{
    KLVGame* game = Game();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    const ZQImageEntry* star = SelectType()->star;
    for (int32_t slot = 0; slot < 2; ++slot) {
        const KLVPlayer* player = SlotProfile(slot);
        if (!player || !game)
            continue;
        // The large logo follows the slot, not the wheel, so it appears only once a profile has
        // been taken.
        game->DrawLogo(player->logoId, kLogoX[slot], kLogoY, kLogoSize, kLogoSize);
        if (!player->computer || !star || !screen)
            continue;
        // One star for each level of difficulty, up to the maximum, 18 pixels apart: a level of 3
        // in slot 1 draws at x 480, 498 and 516.
        const int32_t stars = std::min<int32_t>(player->difficulty, KLVPlayer::kMaxDifficulty);
        for (int32_t j = 0; j < stars; ++j)
            screen->Blit(star->handle, kStarX[slot] + kStarStep * j, kStarY, 0, 0, star->width, star->height, true);
    }
    return ZQEntity2DScene::DrawOverlay();
}

// ---- Input -----------------------------------------------------------------------

void KLVEntityPlayerSelectScene::AdvanceStage(int32_t slot)
{
    // Only the slot whose turn it is moves the stage on: slot 0 takes it from 0 to 1, slot 1 from
    // 1 to 2. Using wheel 0 again later changes nothing here, and since slots end at 1 the stage
    // cannot pass 2.
    if (selectionStage == slot)
        ++selectionStage;
}

int32_t KLVEntityPlayerSelectScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    if (!modal) {
        for (int32_t slot = 0; slot < 2; ++slot) {
            const ScenePlacement* slider = SelectType()->elements[size_t(kSlots[slot].slider)];
            // Player 2's slider does nothing before player 1's choice has been made.
            if (slot > selectionStage || !ClickPlacement(slider, point))
                continue;
            // The drag lasts until OnMouseUp clears this for both sliders. Starting it counts as
            // making the choice, just as a click on the wheel does.
            slider->element->SetIntProperty(GuiProp_SliderDragging, 1);
            AdvanceStage(slot);
        }
    }
    return ZQEntity2DScene::OnMouseDown(point, button);
}

int32_t KLVEntityPlayerSelectScene::OnMouseWheel(int32_t delta)
{
    if (!modal) {
        const ZQPoint mouse = MousePosition;
        for (int32_t slot = 0; slot < 2; ++slot) {
            ZQEntity2DGUIImageWheel* wheel = Wheel(slot);
            // The screen is split at x 320, and the turn goes to the wheel on the mouse's half,
            // even when the mouse is not over the wheel itself.
            const bool onHalf = slot == 0 ? mouse.x <= 320 : mouse.x >= 320;
            if (slot > selectionStage || !onHalf || !wheel || !wheel->IsVisible())
                continue;
            wheel->SetIntProperty(delta > 0 ? GuiProp_WheelNext : GuiProp_WheelPrevious, 0);
            AdvanceStage(slot);
        }
    }
    return ZQEntity2DScene::OnMouseWheel(delta);
}

void KLVEntityPlayerSelectScene::LeaveTo(const char* sceneType, const char* instance, int32_t transition,
                                         bool endMatch)
{
    // Scenes that do not play the match end it here, before the change. The board select and the
    // game scene are entered with false, because they go on with the match that was just set up.
    if (endMatch)
        SetCurrentGameInstance(nullptr);
    if (ZQGame* game = ZQGame::GetSingleton())
        game->ChangeScene(sceneType, instance, transition);
}

int32_t KLVEntityPlayerSelectScene::OnKeyDown(int32_t key)
{
    // Escape returns to the menu. While a dialog is open the key goes to the base class instead,
    // so it cannot take the scene away beneath the dialog.
    if (key == 27 && !modal) {
        LeaveTo(kMenuScene, kMenuScene, -1, true);
        return 1;
    }
    return ZQEntity2DScene::OnKeyDown(key);
}

// Reached from the Next button and from a Yes to the question about the saved game. If the players
// cannot be seated, the scene stays.
void KLVEntityPlayerSelectScene::StartNewMatch()
{
    if (AssignPlayers())
        LeaveTo(kBoardSelectScene, kBoardSelectScene, 3, false);
}

int32_t KLVEntityPlayerSelectScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // With a dialog open the release belongs to it; otherwise it would also press buttons lying
    // underneath.
    if (modal)
        return ZQEntity2DScene::OnMouseUp(point, button);
    const auto& placed = SelectType()->elements;
    auto clicked = [&](int32_t index) { return ClickPlacement(placed[size_t(index)], point); };
    KLVPlayer* first = SlotProfile(0);
    KLVPlayer* second = SlotProfile(1);
    if (clicked(KLVPS_HighScoresBtn)) {
        LeaveTo("KLVHighScores", "highscores", 2, true);
    } else if (clicked(KLVPS_HelpBtn)) {
        ShowHelp();
    } else if (clicked(KLVPS_BackBtn)) {
        LeaveTo(kMenuScene, kMenuScene, 2, true);
    } else if (clicked(KLVPS_NextBtn)) {
        if (selectionStage == 2 && first && second) {
            // A profile holds a single paddle and a single control, so it cannot sit on both sides
            // of a match.
            if (first == second)
                ShowMessageBox("Players 1 and 2 cannot use the same profile.\r\n"
                               "Select a different profile for either Player 1 or 2.\r\n"
                               "You can create new profiles by clicking the 'Create' button.",
                               0, 1, nullptr, nullptr);
            else if (first->savedMatch)
                ShowMessageBox("Continuing will erase " + first->name +
                                   "'s saved game.\r\nAre you sure you wish to start a new game?",
                               kEraseSavedGameQuestion, 6, nullptr, nullptr);
            else
                StartNewMatch();
        }
    } else if (clicked(KLVPS_ResumeGameBtn)) {
        if (first && first->savedMatch)
            ResumeSavedGame();
    } else if (clicked(KLVPS_BlueToggleBtn)) {
        SetBlueSide(true);
    } else if (clicked(KLVPS_RedToggleBtn)) {
        SetBlueSide(false);
    } else if (clicked(KLVPS_MouseToggleBtn)) {
        SetMouseInput(true);
    } else if (clicked(KLVPS_KeyboardToggleBtn)) {
        SetMouseInput(false);
    } else if (clicked(KLVPS_ComputerToggleBtn)) {
        // The wheel is refilled only when the kind really changes, so clicking the button that is
        // already on keeps the opponent chosen. After a change the old opponent is not on the
        // wheel, which therefore starts at its first item.
        if (!computerOpponent) {
            FillProfileWheel(1, true);
            if (ZQEntity2DGUIImageWheel* wheel = Wheel(1))
                wheel->SetIntProperty(GuiProp_WheelCurrent, 0);
        }
        SetComputerOpponent(true);
    } else if (clicked(KLVPS_HumanToggleBtn)) {
        if (computerOpponent) {
            FillProfileWheel(1, false);
            if (ZQEntity2DGUIImageWheel* wheel = Wheel(1))
                wheel->SetIntProperty(GuiProp_WheelCurrent, 0);
        }
        SetComputerOpponent(false);
    } else {
        // The elements of the two slots are tried only when none of the shared buttons was hit.
        for (int32_t slot = 0; slot < 2; ++slot)
            ClickSlot(slot, point);
    }
    // A drag ends wherever the button comes up.
    for (const SlotParts& parts : kSlots)
        if (ZQEntity2DGUIElement* slider = Element(parts.slider))
            slider->SetIntProperty(GuiProp_SliderDragging, 0);
    return ZQEntity2DScene::OnMouseUp(point, button);
}

void KLVEntityPlayerSelectScene::ClickSlot(int32_t slot, const ZQPoint& point)
{
    const SlotParts& parts = kSlots[slot];
    const auto& placed = SelectType()->elements;
    // The buttons act at any stage, but the wheel only from its own turn on. A click on the wheel
    // just confirms: ThinkSlot fetches the profile in the next frame.
    if (ClickPlacement(placed[size_t(parts.create)], point))
        OpenProfileDialog(slot, false);
    else if (ClickPlacement(placed[size_t(parts.edit)], point))
        OpenProfileDialog(slot, true);
    else if (ClickPlacement(placed[size_t(parts.remove)], point))
        AskToDelete(slot);
    else if (slot <= selectionStage && ClickPlacement(placed[size_t(parts.wheel)], point))
        AdvanceStage(slot);
}

void KLVEntityPlayerSelectScene::OpenProfileDialog(int32_t slot, bool editing)
{
    KLVPlayer* player = SlotProfile(slot);
    // Also covers an empty slot, for which the player is null.
    if (editing && !Editable(player))
        return;
    auto box = CreateCentredDialog("createplayerbox");
    if (!box)
        return;
    // The scene inside the box is checked by its kind before a profile is handed to it. If it is
    // another one, nothing is shown and no profile is made.
    ZQEntity2DScene* inner = box->GetScene();
    if (!inner || !inner->GetType() || !inner->GetType()->IsA(kCreatePlayerCode))
        return;
    // The dialog edits the record in place; a new one stays this scene's
    // until the dialog accepts it.
    if (!editing) {
        newProfile = std::make_unique<KLVPlayer>();
        player = newProfile.get();
    }
    // Kept for OnDialogClosed, since the dialog's id is the same for both slots.
    dialogSlot = slot;
    // If the hand-over is refused, the new record is dropped before any dialog shows. The dialog
    // gets the player's number, 1 or 2, rather than the slot.
    if (!HandToProfileDialog(*inner, player, editing, slot + 1)) {
        newProfile.reset();
        return;
    }
    ShowDialog(kCreatePlayerDialog, std::move(box), DefaultDialogClosedCallback, this, true);
}

// Deletes nothing itself. Each slot has its own question id, which tells OnDialogClosed later
// which profile was meant.
void KLVEntityPlayerSelectScene::AskToDelete(int32_t slot)
{
    const KLVPlayer* player = SlotProfile(slot);
    if (!player)
        return;
    if (player->computer)
        ShowMessageBox("Computer players cannot be deleted.", 0, 1, nullptr, nullptr);
    else if (player->userProfile)
        ShowMessageBox("Are you sure you wish to delete " + player->name + "?",
                       slot == 0 ? kDeleteSlot1Question : kDeleteSlot2Question, 6, nullptr, nullptr);
    else
        ShowMessageBox("Default player cannot be deleted.", 0, 1, nullptr, nullptr);
}

// ---- Dialog results ----------------------------------------------------------------

void KLVEntityPlayerSelectScene::RefillAfterCreate()
{
    // Wheel 0 lists the humans at all times, so a new profile always belongs on it. Wheel 1 lists
    // them only when the opponent is human.
    FillProfileWheel(0, false);
    SelectSlotOnWheel(0);
    if (!computerOpponent)
        FillProfileWheel(1, false);
}

void KLVEntityPlayerSelectScene::DeleteSlotProfile(int32_t slot)
{
    KLVPlayer* player = SlotProfile(slot);
    KLVGame* game = Game();
    if (!Editable(player) || !game)
        return;
    // Flips 0 to 1 and 1 to 0.
    const int32_t other = slot ^ 1;
    // Both slots may hold the same profile. Every key to it is cleared before DeletePlayer, so
    // that no slot refers to a player that is gone.
    if (SlotProfile(other) == player)
        slotKeys[other] = 0;
    slotKeys[slot] = 0;
    game->DeletePlayer(player->playerId);
    FillProfileWheel(slot, slot == 1 && computerOpponent);
    if (ZQEntity2DGUIImageWheel* wheel = Wheel(slot))
        wheel->SetIntProperty(GuiProp_WheelCurrent, 0);
    // The other wheel is rebuilt only if it lists humans, and so may show the deleted profile:
    // wheel 0 always does, wheel 1 only against a human opponent. If the other slot was emptied
    // too, SelectSlotOnWheel puts its wheel on the first item.
    if (slot == 1 || !computerOpponent) {
        FillProfileWheel(other, false);
        SelectSlotOnWheel(other);
    }
    ShowProfileInfo(0);
    ShowProfileInfo(1);
}

bool KLVEntityPlayerSelectScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    if (!dialog)
        return true;
    const int32_t result = dialog->GetResult();
    const int32_t id = dialog->GetDialogId();
    switch (id) {
    case kCreatePlayerDialog: {
        KLVGame* game = Game();
        if (result == 1 && newProfile && game) {
            // The plain pointer is taken first, because the move into the game's list leaves
            // newProfile empty. The game owns the player from then on.
            KLVPlayer* made = newProfile.get();
            if (game->AddPlayer(std::move(newProfile))) {
                // The slot is set before the wheels are refilled, so that FillProfileWheel finds
                // the new profile and stands the wheel on it.
                SetSlotProfile(dialogSlot, made);
                RefillAfterCreate();
                ShowProfileInfo(dialogSlot);
                // RefillAfterCreate turns only wheel 0 to its slot; this does the same for the
                // slot the dialog was opened from.
                SelectSlotOnWheel(dialogSlot);
                game->SaveProfiles();
            }
        } else if (result == 3 && game) {
            // No profile is added in this branch. The dialog works on the record in place and both
            // slots may show that record, so both wheels and both sets of texts are rebuilt from
            // the players.
            for (int32_t slot = 0; slot < 2; ++slot) {
                FillProfileWheel(slot, slot == 1 && computerOpponent);
                if (SlotProfile(slot))
                    SelectSlotOnWheel(slot);
                ShowProfileInfo(slot);
            }
            game->SaveProfiles();
        }
        // A profile the dialog did not accept was never listed.
        newProfile.reset();
        break;
    }
    case kDeleteSlot1Question:
    case kDeleteSlot2Question:
        if (result == ZQDialogResult_Yes)
            DeleteSlotProfile(id == kDeleteSlot1Question ? 0 : 1);
        break;
    case kEraseSavedGameQuestion:
        // The slots are looked up and checked again on the way, so nothing had to be kept while
        // the question was open.
        if (result == ZQDialogResult_Yes)
            StartNewMatch();
        break;
    default:
        break;
    }
    return true;
}

// ---- The match -------------------------------------------------------------------

namespace {

// Reuses the match that is already there, for example after a return from the board select. A new
// one is handed over for good, and the pointer returned is only borrowed.
KLVGameInstance* CurrentOrNewMatch()
{
    if (!CurrentGameInstance) {
        auto match = std::make_unique<KLVGameInstance>();
        match->backScreen = ZQScreen2D::GetSingleton();
        SetCurrentGameInstance(std::move(match));
    }
    return CurrentGameInstance;
}

// Readies a player's paddle and control for a side of the match.
void Seat(KLVGameInstance& match, KLVPlayer& player, int32_t side, int32_t colour,
          std::unique_ptr<KLVPlayerControl> control)
{
    // The paddle is settled before colour and control are given. The test for null has to follow
    // the reset, since that is what makes the paddle from the reference.
    player.ResetPaddle();
    // A player whose paddle reference names no type gets the default paddle.
    if (!player.paddle)
        PreparePaddle(player, colour);
    player.SetColour(colour);
    player.SetControl(std::move(control));
    // The match gets only a pointer, so the profile must live as long as it is seated.
    match.SetPlayer(side, &player);
}

std::unique_ptr<KLVPlayerControl> HumanControl(KLVPlayer& player, bool mouse)
{
    using Mode = KLVLocalPlayerControl::InputMode;
    return std::make_unique<KLVLocalPlayerControl>(&player, mouse ? Mode::kMouse : Mode::kKeyboard);
}

} // namespace

bool KLVEntityPlayerSelectScene::AssignPlayers()
{
    KLVPlayer* first = SlotProfile(0);
    KLVPlayer* second = SlotProfile(1);
    // Everything is tested before a match is touched, so a refusal leaves the current one as it
    // was.
    if (!first || !second || first == second)
        return false;
    // A profile deleted after a visit to the board select took the match
    // with it; a new one stands in.
    KLVGameInstance* match = CurrentOrNewMatch();
    // Colour and side are separate. Player 1 always sits on side 1 and player 2 on side 0,
    // whatever the toggle says; the colour is 1 for blue and 0 for red, and player 2 gets the
    // other one through ^ 1.
    const int32_t colour = player1Blue ? 1 : 0;
    Seat(*match, *first, 1, colour, HumanControl(*first, player1Mouse != 0));
    match->hostPlayer = first;
    std::unique_ptr<KLVPlayerControl> control;
    // Two humans share one machine, so player 2 gets the device that player 1 left: the keyboard
    // if player 1 has the mouse, and the other way round.
    if (computerOpponent)
        control = std::make_unique<KLVAIPlayerControl>(second);
    else
        control = HumanControl(*second, player1Mouse == 0);
    Seat(*match, *second, 0, colour ^ 1, std::move(control));
    match->opponentPlayer = second;
    // Remembered only after both are seated; the constructor reads these back to offer the same
    // choice next time. The input is stored as 0 for the mouse, the reverse of player1Mouse.
    GameSettings& settings = GameSettings::Get();
    settings.lastPlayerColour = player1Blue;
    settings.lastPlayerInput = player1Mouse ? 0 : 1;
    settings.lastPlayerId = GuidToText(first->playerId);
    settings.lastOpponentId = GuidToText(second->playerId);
    return true;
}

bool KLVEntityPlayerSelectScene::ResumeSavedGame()
{
    KLVPlayer* first = SlotProfile(0);
    KLVGame* game = Game();
    if (!first || !first->savedMatch || !game)
        return false;
    // A copy, so the values used below stay as they were saved even when the profile's own record
    // is changed or dropped.
    const SavedMatch saved = *first->savedMatch;
    KLVPlayer* opponent = game->FindPlayer(saved.opponentId);
    const Board* listed = game->FindBoardset(saved.boardsetId);
    if (!opponent || !listed || opponent == first) {
        ShowMessageBox("Could not Resume Saved Game.\nUnable to find Opponent or Board Set.", 0, 1, nullptr, nullptr);
        return false;
    }
    // The board set is read into a match of its own first: a file that no
    // longer reads, or a saved board or life count it cannot hold, leaves
    // the current match and the profile as they were.
    auto trial = std::make_unique<KLVGameInstance>();
    trial->backScreen = ZQScreen2D::GetSingleton();
    // The board is tested for null before LoadFull is called on it, and its layers are counted
    // only when all three steps succeeded.
    const bool loaded = trial->LoadBoardset(game->GetBoardsetPath(saved.boardsetId)) && trial->board &&
                        trial->board->LoadFull();
    const int32_t boards = loaded ? int32_t(trial->board->layers.size()) : 0;
    // The saved index counts from 0, so with 10 boards 9 is the last that passes and 10 is
    // refused. At least one life is needed to play on.
    if (!loaded || saved.boardIndex < 0 || saved.boardIndex >= boards || saved.lives < 1) {
        LogMessage("Saved game of %s not resumed (board %d of %d, %d lives)", first->name.c_str(), saved.boardIndex,
                   boards, saved.lives);
        ShowMessageBox("Could not Resume Saved Game.\nUnable to find Opponent or Board Set.", 0, 1, nullptr, nullptr);
        return false;
    }
    // The match before is ended first: ending it takes its players' controls.
    SetCurrentGameInstance(std::move(trial));
    KLVGameInstance& match = *CurrentGameInstance;
    // Side, input and kind of opponent come from the saved game here, not from the toggles on the
    // screen. A colour other than 1 counts as 0, so it can be used as an index below.
    const int32_t colour = saved.colour == 1 ? 1 : 0;
    const bool mouse = saved.inputMode == 0;
    Seat(match, *first, 1, colour, HumanControl(*first, mouse));
    match.hostPlayer = first;
    std::unique_ptr<KLVPlayerControl> control;
    if (saved.opponentIsComputer)
        control = std::make_unique<KLVAIPlayerControl>(opponent);
    else
        control = HumanControl(*opponent, !mouse);
    Seat(match, *opponent, 0, colour ^ 1, std::move(control));
    match.opponentPlayer = opponent;
    GameSettings& settings = GameSettings::Get();
    settings.lastPlayerColour = colour;
    settings.lastPlayerInput = mouse ? 0 : 1;
    settings.lastArenaId = saved.boardsetId;
    match.enabledPowerUps = uint32_t(saved.powerUpMask);
    settings.enabledPowerups = saved.powerUpMask;
    match.powerUpFrequency = saved.powerUpFrequency;
    // The match keeps a fraction and the settings a whole number a hundred times as large: 0.25 is
    // stored as 25.
    settings.powerupFreq = int32_t(saved.powerUpFrequency * 100.0f);
    // The level is started first and the saved lives and scores are put in afterwards, so that
    // nothing the start sets up replaces them.
    match.StartLevel(saved.boardIndex);
    // Lives and tallies go by colour, not by the side used in Seat.
    match.lives[colour] = saved.lives;
    // A negative score is raised to 0 first; cast as it is, -1 would become 4294967295.
    match.TallyFor(first, uint32_t(colour)).score = uint32_t(std::max(saved.score, 0));
    match.TallyFor(opponent, uint32_t(colour ^ 1)).score = uint32_t(std::max(saved.opponentScore, 0));
    match.state = 2;
    match.localMatch = 1;
    // Against the computer a resume costs a life, so that leaving and
    // resuming never saves one.
    if (!opponent->HasLocalControl()) {
        // With 3 lives saved, this match runs with 3 while the profile keeps 2. With the last life
        // the save is dropped, so that one cannot be resumed again. The profiles are written at
        // once, before the scene changes, so breaking off the game does not bring the life back.
        if (saved.lives > 1)
            first->savedMatch->lives = saved.lives - 1;
        else
            first->savedMatch.reset();
        game->SaveProfiles();
    }
    settings.lastPlayerId = GuidToText(first->playerId);
    settings.lastOpponentId = GuidToText(opponent->playerId);
    // The match is kept, because the game scene plays the one just set up.
    LeaveTo(kLocalGameScene, kLocalGameScene, 3, false);
    return true;
}

void KLVEntityPlayerSelectScene::ShowHelp() { ShowSceneHelp(*this, kHelpFile); }
