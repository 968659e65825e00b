#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes/KLVSceneTools.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/entities/ZQFourCC.h"
#include "engine/render/ZQRect.h"
#include "gui/scenes/ZQEntity2DScene.h"

class KLVMenuBackgroundMatch;
class KLVPlayer;
class ZQBackScreen2D;
class ZQEntity2DGUIFont;
class ZQEntity2DGUISpinningSprite;

// The title screen "KLVMenuScene": five play modes, each a button with a
// turning emblem and a description, the options, credits, web and quit
// buttons, a dimmed computer match behind them and, when the mouse rests,
// the attract mode.
class KLVEntityMenuSceneType : public ZQEntity2DSceneType {
public:
    static constexpr int32_t kModes = 6;    // 0 is the default emblem, without a button
    static constexpr int32_t kEmblems = 5;  // Quick Start and Arcade share the battle emblem

    explicit KLVEntityMenuSceneType(ZQDefinitionText* definition);
    ~KLVEntityMenuSceneType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    // The emblem placement of a mode, 0 .. 5.
    ScenePlacement* EmblemOf(int32_t mode) const;

    std::array<ScenePlacement*, kEmblems> emblems{};
    std::array<ScenePlacement*, kModes> modeButtons{};
    std::array<std::string, kModes> descriptions{};
    ScenePlacement* modeText = nullptr;
    ScenePlacement* textTop = nullptr;
    ScenePlacement* textBottom = nullptr;
    ScenePlacement* versionText = nullptr;
    ScenePlacement* optionsButton = nullptr;
    ScenePlacement* webButton = nullptr;
    ScenePlacement* creditsButton = nullptr;
    ScenePlacement* quitButton = nullptr;
    ZQEntityTypeRef creditsFontRef;
};

class KLVEntityMenuScene : public ZQEntity2DScene {
public:
    static constexpr uint32_t kCode = ZQFourCC("KLVM");
    static constexpr const char* kVersion = "Ver. 1.0.7";
    static constexpr const char* kWebAddress = "https://www.moravest.example/kolvane";
    // The two fixed players of the background match and the defaults of play.
    static constexpr const char* kBluePlayerId = "12A937C3-8551-4FE3-8F02-570E2E07040D";
    static constexpr const char* kRedPlayerId = "891D6B1E-3439-4F42-BC7A-23EC4CC46A84";
    static constexpr const char* kDefaultHumanId = "D0AE6D6A-BD46-411C-8CAB-73DFAAD4D3A2";
    static constexpr const char* kDefaultComputerId = "891D6B1E-3439-4F42-BC7A-23EC4CC46A84";
    static constexpr int32_t kTransition = 3;

    // Credits.
    static constexpr float kCreditsStart = 1175.0f;
    static constexpr float kCreditsEnd = 300.0f;
    static constexpr float kCreditsSpeed = 20.0f;  // pixels a second
    static constexpr ZQRect kCreditsRect{175, 450, 15, 425};
    static constexpr size_t kMaxCreditLines = 2000;
    static constexpr size_t kMaxCreditLineBytes = 200;
    static constexpr size_t kMaxHelpBytes = kSceneHelpBytes;

    // Background and attract mode.
    static constexpr float kIdleMs = 30000.0f;
    static constexpr float kRestartMs = 30000.0f;
    static constexpr float kCrossFadeMs = 2000.0f;
    static constexpr float kLeaveFadeMs = 500.0f;
    static constexpr float kAttractFadeMs = 1000.0f;

    // Emblem angles.
    static constexpr float kQuarterTurn = 1.570795f;
    static constexpr float kHalfTurn = 3.14159f;
    static constexpr float kThreeQuarterTurn = 4.712385f;
    static constexpr float kEmblemSpeed = 2.0f;
    static constexpr float kAttractEmblemSpeed = 0.5f;

    explicit KLVEntityMenuScene(ZQEntityBaseType* entityType);
    ~KLVEntityMenuScene() override;

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;

    void ResetEmblems();
    void HideCredits();
    bool LoadCredits();
    void ShowIntroHelp();
    void StartBackgroundMatch();
    void ExitAttractMode();
    // Ends the background match; the surfaces stay.
    void StopBackgroundMatch();

    KLVEntityMenuSceneType* MenuType() const { return static_cast<KLVEntityMenuSceneType*>(type); }
    ZQEntity2DGUISpinningSprite* Emblem(int32_t mode) const;
    ZQEntity2DGUIElement* Element(const ScenePlacement* placement) const;
    // A play button is live only while what it starts exists.
    bool ModeAvailable(int32_t mode) const;
    // The opacity of a credits line whose bottom is at y.
    static uint32_t CreditsAlpha(int32_t y);

    int32_t currentMode = 0;
    int32_t previousMode = -1;
    // Background and attract state.
    uint8_t stepUpdates = 1;  // 1: the next 20 ms step updates the match; 0: it draws it
    float stepTimer = 0.0f;
    float restartTimer = 0.0f;
    float idleTimer = 0.0f;
    float crossFadeTimer = 0.0f;
    uint8_t attract = 0;
    ZQPoint lastMouse;
    std::unique_ptr<KLVMenuBackgroundMatch> background;
    std::unique_ptr<ZQBackScreen2D> backgroundSurface;
    std::unique_ptr<ZQBackScreen2D> crossFadeSurface;
    // Credits.
    uint8_t creditsShowing = 0;
    std::unique_ptr<ZQEntity2DGUIFont> creditsFont;
    std::vector<std::string> creditLines;
    float creditsScroll = 0.0f;
    uint8_t introChecked = 0;

private:
    void ThinkEmblems();
    void HoverMode(int32_t mode);
    void ThinkBackground(float elapsedMs);
    void EnterAttractMode();
    void RestartBackgroundMatch();
    void StepBackground(float elapsedMs);
    void TransferBackgroundDirt();
    void ThinkCredits(float elapsedMs);
    void DrawCredits();
    void ShowCredits();
    void FadeMenuElements(bool in, float ms);
    void EnableModeButtons();
    void OpenOptions();
    bool QuickStart();
    void StartTutorial();
    void ChangeTo(const char* sceneClass);
};

// The game's sound of that key, at the middle of the screen.
void PlayMenuSound(int32_t key);
// A player of the game's list by its id text; null when there is none.
KLVPlayer* FindMenuPlayer(const char* id);

class KLVEntityMenuScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
