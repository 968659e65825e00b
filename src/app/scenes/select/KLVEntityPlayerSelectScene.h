#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/scenes/select/KLVProfileKeys.h"
#include "gui/scenes/ZQIndexedSceneType.h"

class KLVPlayer;
class ZQEntity2DGUIElement;
class ZQEntity2DGUIImageWheel;
struct ZQImageEntry;

// Placements of "KLVPlayerSelectScene", in the order the type reads them.
enum KLVPlayerSelectElement : int32_t {
    KLVPS_Name1,
    KLVPS_Notes1,
    KLVPS_Name2,
    KLVPS_Notes2,
    KLVPS_Player1SelectTitle,
    KLVPS_Player1Select,
    KLVPS_Player1Slider,
    KLVPS_Player2SelectTitle,
    KLVPS_Player2Select,
    KLVPS_Player2Slider,
    KLVPS_Create1Btn,
    KLVPS_Edit1Btn,
    KLVPS_Delete1Btn,
    KLVPS_Create2Btn,
    KLVPS_Edit2Btn,
    KLVPS_Delete2Btn,
    KLVPS_RedToggleBtn,
    KLVPS_BlueToggleBtn,
    KLVPS_MouseToggleBtn,
    KLVPS_KeyboardToggleBtn,
    KLVPS_HumanToggleBtn,
    KLVPS_ComputerToggleBtn,
    KLVPS_ResumeGameBtn,
    KLVPS_BackBtn,
    KLVPS_NextBtn,
    KLVPS_HelpBtn,
    KLVPS_HighScoresBtn,
    KLVPS_Count
};

class KLVEntityPlayerSelectSceneType : public ZQIndexedSceneType<KLVPS_Count> {
public:
    static constexpr const char* kStarImage = "Resources\\Images\\GUI\\DifficultyStar.bmp";

    explicit KLVEntityPlayerSelectSceneType(ZQDefinitionText* definition);
    ~KLVEntityPlayerSelectSceneType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // The star first, then the placed elements; a reload releases the star
    // before it opens it again.
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    ZQImageEntry* star = nullptr;
};

// The arcade road's second screen: two profiles chosen on wheels (player 1 a
// local human, player 2 a human or the computer), player 1's side and input
// device, profile commands, the saved game's resume, and the hand-over of
// both players to the current match.
class KLVEntityPlayerSelectScene : public ZQEntity2DScene {
public:
    static constexpr const char* kClassName = "KLVPlayerSelectScene";
    static constexpr const char* kHelpFile = "resources\\help\\playerselect.help";
    static constexpr float kPulseMs = 750.0f;
    // Dialog ids.
    static constexpr int32_t kCreatePlayerDialog = 1;
    static constexpr int32_t kDeleteSlot1Question = 200;
    static constexpr int32_t kDeleteSlot2Question = 201;
    static constexpr int32_t kEraseSavedGameQuestion = 202;

    explicit KLVEntityPlayerSelectScene(ZQEntityBaseType* entityType);
    ~KLVEntityPlayerSelectScene() override;

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;

    void SetBlueSide(bool blue);
    void SetMouseInput(bool mouse);
    void SetComputerOpponent(bool computer);
    // Slot 0 (player 1) or 1 (player 2): its wheel lists the human or the
    // computer profiles and shows the slot's profile.
    void FillProfileWheel(int32_t slot, bool computer);
    void ShowProfileInfo(int32_t slot);
    // Hands both players, with their controls, to the current match (made
    // when there is none); false without two profiles.
    bool AssignPlayers();
    // Resumes player 1's saved match; false (a message shown, nothing
    // changed) when it cannot be.
    bool ResumeSavedGame();
    void ShowHelp();
    // The tooltip of the resume button for player 1's profile.
    std::string ResumeTooltip() const;

    KLVPlayer* SlotProfile(int32_t slot) const;
    void SetSlotProfile(int32_t slot, KLVPlayer* player);
    ZQEntity2DGUIElement* Element(int32_t index) const;
    ZQEntity2DGUIImageWheel* Wheel(int32_t slot) const;
    KLVEntityPlayerSelectSceneType* SelectType() const
    {
        return static_cast<KLVEntityPlayerSelectSceneType*>(type);
    }

    int32_t selectionStage = 0;
    uint8_t player1Blue = 0;
    uint8_t player1Mouse = 1;
    uint8_t computerOpponent = 1;
    // The profile the create-player dialog fills; it joins the game's list
    // when the dialog accepts it.
    std::unique_ptr<KLVPlayer> newProfile;
    int32_t dialogSlot = 0;

private:
    void ThinkSlot(int32_t slot);
    void ClickSlot(int32_t slot, const ZQPoint& point);
    void OpenProfileDialog(int32_t slot, bool editing);
    void AskToDelete(int32_t slot);
    void DeleteSlotProfile(int32_t slot);
    void RefillAfterCreate();
    // The wheel selects the slot's profile, or its first item.
    void SelectSlotOnWheel(int32_t slot);
    void StartNewMatch();
    void LeaveTo(const char* sceneType, const char* instance, int32_t transition, bool endMatch);
    void AdvanceStage(int32_t slot);

    KLVProfileKeys keys;
    intptr_t slotKeys[2] = {0, 0};
};

// Gives the create-player dialog's scene (code 'LBCP') the record it fills
// (a new one, or the slot's profile to edit), the mode and the slot (1 or 2);
// false when the scene takes no record. The dialog's own code defines it.
bool HandToProfileDialog(ZQEntity2DScene& scene, KLVPlayer* player, bool editing, int32_t slot);

class KLVEntityPlayerSelectScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
