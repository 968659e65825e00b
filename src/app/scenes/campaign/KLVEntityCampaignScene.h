#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes/select/KLVArenaPacks.h"
#include "engine/core/ZQGuid.h"
#include "gui/scenes/ZQEntity2DScene.h"

class KLVGame;
class KLVPlayer;
struct CampaignProgress;
struct ZQImageEntry;

// The campaign screen's placements, the six opponents' ids, and per stage a
// trophy, a score text and a cross over the beaten opponent.
class KLVEntityCampaignSceneType : public ZQEntity2DSceneType {
public:
    static constexpr int32_t kStages = 6;

    explicit KLVEntityCampaignSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    ScenePlacement* playerSelectTitle = nullptr;
    ScenePlacement* playerSelect = nullptr;
    ScenePlacement* playerSlider = nullptr;
    ScenePlacement* playerName = nullptr;
    ScenePlacement* arenaPackList = nullptr;
    ScenePlacement* createButton = nullptr;
    ScenePlacement* editButton = nullptr;
    ScenePlacement* deleteButton = nullptr;
    ScenePlacement* redToggle = nullptr;
    ScenePlacement* blueToggle = nullptr;
    ScenePlacement* mouseToggle = nullptr;
    ScenePlacement* keyboardToggle = nullptr;
    ScenePlacement* backButton = nullptr;
    ScenePlacement* nextButton = nullptr;
    ScenePlacement* helpButton = nullptr;
    ScenePlacement* optionsButton = nullptr;
    ScenePlacement* resetMatchButton = nullptr;
    ScenePlacement* resetCampaignButton = nullptr;
    ScenePlacement* campaignScore = nullptr;
    std::array<std::string, kStages> opponentIds;
    std::array<ScenePlacement*, kStages> trophies{};
    std::array<ScenePlacement*, kStages> stageScores{};
    std::array<ScenePlacement*, kStages> marks{};
    ScenePlacement* highlight = nullptr;
};

// One campaign of the list: an arena pack whose six stage board sets exist.
using CampaignPack = ArenaPack;

// Where one human player runs a campaign: six computer opponents, a stage a
// board set of the pack. It shows the progress of the chosen profile in the
// chosen campaign, sets the side, the input and the power-ups, resets the
// match or the campaign and starts or resumes the current stage's match.
// The profile wheel's keys index the scene's list of profile ids and the
// campaign list's data index its packs: a profile deleted meanwhile is
// looked up again and found missing, never used through a stale pointer.
class KLVEntityCampaignScene : public ZQEntity2DScene {
public:
    static constexpr int32_t kStages = KLVEntityCampaignSceneType::kStages;
    static constexpr uint32_t kDefaultPowerUps = 65503;
    static constexpr float kDefaultFrequency = 0.25f;
    static constexpr float kHoverDelayMs = 750.0f;
    static constexpr int32_t kBoardsPerStage = 25;
    // Packs are kept in one byte of the profile.
    static constexpr int32_t kMaxCampaignPack = 255;
    // Dialog ids.
    static constexpr int32_t kCreateDialog = 1;
    static constexpr int32_t kOptionsDialog = 200;
    static constexpr int32_t kDeleteQuestion = 201;
    static constexpr int32_t kResetMatchQuestion = 202;
    static constexpr int32_t kResetCampaignQuestion = 203;

    explicit KLVEntityCampaignScene(ZQEntityBaseType* entityType);
    ~KLVEntityCampaignScene() override;

    void BuildCampaignList();
    void FillProfileWheel();
    // The wheel and the display follow the profile.
    void SelectProfile(const ZQGuid& id);
    void SetBlueSide(uint8_t flag);
    void SetMouseInput(uint8_t flag);
    void UpdateDisplay();
    // Starts or resumes the current stage's match; false (with a message
    // where the user can act on it) when something it needs is missing.
    bool StartMatch();
    void ShowHelp();

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;

    KLVEntityCampaignSceneType* CampaignType() const { return static_cast<KLVEntityCampaignSceneType*>(type); }
    // The chosen profile and campaign, looked up at each use; null without.
    KLVPlayer* SelectedProfile() const;
    const CampaignPack* SelectedCampaign() const;
    // The record's stage kept within 0 .. 6 (0 without a record): the stage
    // came from a file and indexes six-element tables.
    static int32_t StageOf(const CampaignProgress* record);
    // The text a hovered opponent shows; empty without one.
    std::string OpponentTooltip(int32_t opponent) const;
    // The opponent under a point, or -1.
    static int32_t OpponentAt(const ZQPoint& point);
    // Where stage i's logo is drawn.
    static ZQPoint OpponentLogoAt(int32_t opponent);

    std::array<KLVPlayer*, kStages> opponents{};
    std::vector<CampaignPack> packs;
    int32_t selectedCampaign = -1;  // index into packs
    ZQGuid selectedProfileId;       // zero: none
    // The wheel's items in order; a key is an index into it.
    std::vector<ZQGuid> wheelProfiles;
    uint8_t playerBlue = 1;
    uint8_t playerMouse = 1;
    int32_t hoveredOpponent = -1;
    float hoverTime = 0.0f;
    uint32_t powerUpMask = kDefaultPowerUps;
    float powerUpFrequency = kDefaultFrequency;
    // A profile the create-player box is making; listed only once accepted.
    std::unique_ptr<KLVPlayer> newProfile;

private:
    // The game object, a scene switch through it, and saving its profiles;
    // nothing happens without one.
    static KLVGame* Game();
    static void Switch(const char* scene, int32_t transition);
    static void SaveProfiles();
    ZQEntity2DGUIElement* Element(const ScenePlacement* placement) const;
    void SetText(const ScenePlacement* placement, const std::string& text, int32_t justify) const;
    // The toggle showing the flag pressed when it is set, its partner when not.
    void ShowTogglePair(const ScenePlacement* shown, const ScenePlacement* partner, uint8_t flag) const;
    // The wheel's selected profile id; zero without one.
    ZQGuid WheelProfile() const;
    void SelectWheelProfile(const ZQGuid& id);
    void ShowStageScore(int32_t stage, const CampaignProgress* record);
    // The create-player box: a new profile, or the selected one to edit.
    void OpenProfileDialog(bool editing);
    void AfterProfileDialog(int32_t result);
    void OpenOptions();
    void AskDelete();
    void ReleasePacks();
    void FollowWheel();
    void EnableButtons();
    void ThinkOpponents(float elapsedMs);
};

class KLVEntityCampaignScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
