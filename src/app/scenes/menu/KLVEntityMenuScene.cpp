/*
 * Runs the main menu: turning mode emblems, play buttons, scrolling credits and a match in the
 * background. The type object reads placements and texts from the definition, and the scene
 * reaches its widgets through them by mode number, 0 meaning no button and 1 to 5 the play
 * buttons. Think advances emblems and credits, while OnMouseUp and OnKeyDown turn input into scene
 * changes. A button that prepares a match puts it in CurrentGameInstance before ChangeTo asks for
 * the next scene. Quick start also reads the profile and GameSettings first, and writes both back
 * once its match is set up.
 */
#include "app/scenes/menu/KLVEntityMenuScene.h"

#include <algorithm>
#include <cstdio>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQShell.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQBackScreen2D.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/widgets/ZQEntity2DGUISpinningSprite.h"

namespace {

// Emblem placement names; Quick Start and Arcade both show the battle emblem.
constexpr const char* kEmblemNames[KLVEntityMenuSceneType::kEmblems] = {"DefaultSpin", "TutorialSpin", "BattleSpin",
                                                                        "CampaignSpin", "OnlineSpin"};
// A mode number cannot index the emblems directly: modes 2 and 3 both map to emblem 2, so modes 4
// and 5 map to 3 and 4.
constexpr int32_t kEmblemOfMode[KLVEntityMenuSceneType::kModes] = {0, 1, 2, 2, 3, 4};
constexpr const char* kButtonNames[KLVEntityMenuSceneType::kModes] = {nullptr, "TutorialBtn", "GoBtn", "ArcadeBtn",
                                                                      "CampaignBtn", "OnlineBtn"};
constexpr const char* kDescriptionKeys[KLVEntityMenuSceneType::kModes] = {nullptr, "TutorialDesc", "GoDesc",
                                                                          "BattleDesc", "CampaignDesc", "OnlineDesc"};
// What each play button starts; it is live only while that scene exists.
constexpr const char* kModeScenes[KLVEntityMenuSceneType::kModes] = {
    nullptr, "KLVLocalGameScene", "KLVLocalGameScene", "KLVPlayerSelectScene", "KLVCampaignScene", "KLVLobbyScene"};

constexpr const char* kCreditsFile = "resources\\credits.txt";
constexpr const char* kIntroHelpFile = "resources\\help\\Intro.help";
constexpr int32_t kTutorialBoardset = 1;

// Gives an empty path without a registry, which ModeAvailable takes as a reason to keep the
// tutorial button disabled.
std::string BoardsetPath(int32_t id)
{
    KLVGameRegistry* registry = KLVGameRegistry::Get();
    return registry ? registry->GetBoardsetPath(id) : std::string();
}

// A new current match, drawing on the main screen.
KLVGameInstance* NewCurrentMatch()
{
    auto match = std::make_unique<KLVGameInstance>();
    match->backScreen = ZQScreen2D::GetSingleton();
    // Ownership moves to the current-match slot here, so callers get a borrowed pointer that must
    // not be used after the slot is given another match or null.
    SetCurrentGameInstance(std::move(match));
    return CurrentGameInstance;
}

} // namespace

void PlayMenuSound(int32_t key) { PlaySoundEffect(GameSound(key), 320.0f, 1.0f, 1.0f, false); }

KLVPlayer* FindMenuPlayer(const char* id)
{
    KLVGame* game = KLVGame::GetSingleton();
    return game ? game->FindPlayer(std::string(id)) : nullptr;
}

// ---- Type ------------------------------------------------------------------------

KLVEntityMenuSceneType::KLVEntityMenuSceneType(ZQDefinitionText* definition) : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    for (int32_t k = 0; k < kEmblems; ++k)
        emblems[size_t(k)] = ReadScenePlacement(kEmblemNames[k], text, placements);
    // Starts at 1 because mode 0 has neither a button nor a description; its table entries are
    // null and must not reach the readers. Its description therefore stays empty.
    for (int32_t mode = 1; mode < kModes; ++mode) {
        modeButtons[size_t(mode)] = ReadScenePlacement(kButtonNames[mode], text, placements);
        if (text.FindKey(kDescriptionKeys[mode]))
            text.ReadString(&descriptions[size_t(mode)]);
    }
    modeText = ReadScenePlacement("ModeText", text, placements);
    textTop = ReadScenePlacement("TextTop", text, placements);
    textBottom = ReadScenePlacement("TextBottom", text, placements);
    versionText = ReadScenePlacement("VersionTxt", text, placements);
    optionsButton = ReadScenePlacement("OptionsBtn", text, placements);
    webButton = ReadScenePlacement("WebBtn", text, placements);
    creditsButton = ReadScenePlacement("CreditsBtn", text, placements);
    quitButton = ReadScenePlacement("QuitBtn", text, placements);
    if (text.FindKey("CreditsBodyFont"))
        text.ReadTypeRef(&creditsFontRef);
}

KLVEntityMenuSceneType::~KLVEntityMenuSceneType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityMenuSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityMenuScene>(this);
}

bool KLVEntityMenuSceneType::IsA(uint32_t code) const
{
    return code == KLVEntityMenuScene::kCode || ZQEntity2DSceneType::IsA(code);
}

// The range check matters in normal running: currentMode is -1 while the credits show, and that
// has to give no emblem rather than index the table.
ScenePlacement* KLVEntityMenuSceneType::EmblemOf(int32_t mode) const
{
    return mode >= 0 && mode < kModes ? emblems[size_t(kEmblemOfMode[mode])] : nullptr;
}

std::unique_ptr<ZQEntityBaseType> KLVEntityMenuScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityMenuSceneType>(&definition);
}

// ---- Construction ----------------------------------------------------------------

KLVEntityMenuScene::KLVEntityMenuScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    KLVEntityMenuSceneType* own = MenuType();
    own->LoadResources(false);
    // The widgets are reached through the type's placements, not owned by the scene, so their
    // starting state is set explicitly. Everything is hidden first, then mode 0's emblem alone is
    // shown, at rest at angle 0.
    for (int32_t mode = 0; mode < KLVEntityMenuSceneType::kModes; ++mode) {
        if (ZQEntity2DGUISpinningSprite* emblem = Emblem(mode)) {
            emblem->SetVisible(false);
            emblem->spinning = 0;
        }
    }
    if (ZQEntity2DGUISpinningSprite* emblem = Emblem(0)) {
        emblem->SetVisible(true);
        emblem->angle = 0.0f;
    }
    if (ZQEntity2DGUIElement* text = Element(own->modeText)) {
        text->SetStringProperty(GuiProp_TextSet, "");
        text->SetVisible(false);
    }
    if (ZQEntity2DGUIElement* text = Element(own->versionText))
        text->SetStringProperty(GuiProp_TextSet, kVersion);
    for (ScenePlacement* caption : {own->textTop, own->textBottom})
        if (ZQEntity2DGUIElement* text = Element(caption))
            text->SetVisible(false);
    // The font may stay null when the manager is absent or the reference gives no font;
    // DrawCredits then draws nothing, though the credits still run their course.
    if (ZQEntityManager* manager = ZQEntityManager::Instance())
        creditsFont = ZQEntityAs<ZQEntity2DGUIFont>(manager->CreateInstanceByRef(own->creditsFontRef, ZQKindFont));
    EnableModeButtons();
    lastMouse = MousePosition;
    StartBackgroundMatch();
}

KLVEntityMenuScene::~KLVEntityMenuScene() { StopBackgroundMatch(); }

ZQEntity2DGUIElement* KLVEntityMenuScene::Element(const ScenePlacement* placement) const
{
    return HasElement(placement) ? placement->element.get() : nullptr;
}

// Null when the mode has no emblem or when the definition placed some other kind of widget there,
// so callers test the result before using it.
ZQEntity2DGUISpinningSprite* KLVEntityMenuScene::Emblem(int32_t mode) const
{
    return dynamic_cast<ZQEntity2DGUISpinningSprite*>(Element(MenuType()->EmblemOf(mode)));
}

bool KLVEntityMenuScene::ModeAvailable(int32_t mode) const
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager || mode < 1 || mode >= KLVEntityMenuSceneType::kModes)
        return false;
    if (!manager->FindType(kModeScenes[mode], kModeScenes[mode]))
        return false;
    // The tutorial has one more condition than the other modes, because StartTutorial loads this
    // board set by its path.
    return mode != 1 || !BoardsetPath(kTutorialBoardset).empty();
}

void KLVEntityMenuScene::EnableModeButtons()
{
    KLVEntityMenuSceneType* own = MenuType();
    // Acts only on a change: IsDisabled() == live means the button is in the opposite state to the
    // wanted one. A disabled button with live true is enabled, and an enabled one with live true
    // is left alone.
    auto enable = [](ZQEntity2DGUIElement* button, bool live) {
        // Hidden elements stay disabled: a faded-out button takes no click.
        if (button && button->IsVisible() && button->IsDisabled() == live)
            button->SetDisabled(!live);
    };
    for (int32_t mode = 1; mode < KLVEntityMenuSceneType::kModes; ++mode)
        enable(Element(own->modeButtons[size_t(mode)]), ModeAvailable(mode));
    ZQEntityManager* manager = ZQEntityManager::Instance();
    enable(Element(own->optionsButton), manager && manager->FindType("ZQDialogScene", "optionsbox"));
}

// ---- Emblems ---------------------------------------------------------------------

bool KLVEntityMenuScene::Think(float elapsedMs)
{
    if (!introChecked) {
        // Set before the help opens so that this scene checks once. Clearing and saving the
        // setting below is what keeps the help from coming up in later scenes and runs.
        introChecked = 1;
        GameSettings& settings = GameSettings::Get();
        if (settings.showIntroHelp) {
            ShowIntroHelp();
            settings.showIntroHelp = 0;
            settings.Save();
        }
    }
    // Repeated each tick because a button that was hidden on an earlier pass was skipped and still
    // needs its state set once it is visible.
    EnableModeButtons();
    ThinkEmblems();
    if (background && backgroundSurface)
        ThinkBackground(elapsedMs);
    ThinkCredits(elapsedMs);
    return ZQEntity2DScene::Think(elapsedMs);
}

// One change of emblem takes two half turns at once. The outgoing emblem runs from angle 0 and is
// hidden at a quarter turn; the incoming one starts at a half turn, brings in the description
// after three quarters, and stops when its angle wraps round to below a half turn.
void KLVEntityMenuScene::ThinkEmblems()
{
    KLVEntityMenuSceneType* own = MenuType();
    // previousMode other than -1 means a change is still under way, so the hover is not looked at
    // until it ends. The credits also hold it there, which keeps the buttons from turning emblems
    // in over the text.
    if (previousMode == -1 && !attract) {
        int32_t hovered = 0;
        const ZQPoint mouse = MousePosition;
        for (int32_t mode = 1; mode < KLVEntityMenuSceneType::kModes; ++mode) {
            ZQEntity2DGUIElement* button = Element(own->modeButtons[size_t(mode)]);
            if (button && button->HitTest(mouse)) {
                hovered = mode;
                break;
            }
        }
        // Leaving all buttons returns to the default emblem only from a real mode: with hovered 0
        // and currentMode 4 it turns back, with currentMode 0 or -1 nothing happens.
        if (hovered != currentMode && (hovered != 0 || currentMode > 0))
            HoverMode(hovered);
    }
    if (ZQEntity2DGUISpinningSprite* previous = previousMode >= 0 ? Emblem(previousMode) : nullptr) {
        // The comparison with the current emblem protects one that both modes share, which must
        // stay visible while it turns in.
        if (previous->spinning && previous != Emblem(currentMode) && previous->angle >= kQuarterTurn) {
            previous->SetVisible(false);
            previous->spinning = 0;
        }
    }
    ZQEntity2DGUISpinningSprite* current = Emblem(currentMode);
    if (!current || !current->spinning)
        return;
    // The incoming emblem started at kHalfTurn, so a smaller angle means it has passed the full
    // turn. Setting previousMode to -1 releases the hover test for the next change.
    if (current->angle < kHalfTurn) {
        current->spinning = 0;
        previousMode = -1;
        return;
    }
    ZQEntity2DGUIElement* text = Element(own->modeText);
    // The visibility and fade-rate tests let the fade start once; without them it would be asked
    // for again on each tick of the last quarter turn.
    if (text && current->angle > kThreeQuarterTurn && !text->IsVisible() && text->fadeRate <= 0.0f)
        text->FadeIn(500.0f);
}

void KLVEntityMenuScene::HoverMode(int32_t mode)
{
    KLVEntityMenuSceneType* own = MenuType();
    ZQEntity2DGUISpinningSprite* incoming = Emblem(mode);
    if (ZQEntity2DGUISpinningSprite* old = previousMode >= 0 ? Emblem(previousMode) : nullptr)
        old->SetVisible(false);
    // The mode being left becomes previousMode before currentMode is overwritten, since
    // ThinkEmblems needs both to run the two halves of the change.
    previousMode = currentMode;
    ZQEntity2DGUISpinningSprite* outgoing = Emblem(previousMode);
    // Quick Start and Arcade share one emblem: it turns in again rather than out.
    if (outgoing == incoming)
        previousMode = -1;
    else if (outgoing) {
        outgoing->SetVisible(true);
        outgoing->spinning = 1;
        outgoing->angle = 0.0f;
    }
    currentMode = mode;
    if (incoming) {
        incoming->SetVisible(true);
        incoming->spinning = 1;
        incoming->angle = kHalfTurn;
    }
    // The new description is set while hidden, and ThinkEmblems fades it in late in the turn.
    // Going back to mode 0 sets an empty text.
    if (ZQEntity2DGUIElement* text = Element(own->modeText)) {
        text->SetStringProperty(GuiProp_TextSet, own->descriptions[size_t(mode)]);
        text->SetVisible(false);
    }
    PlayMenuSound(KLVSound_MenuSpin);
}

void KLVEntityMenuScene::ResetEmblems()
{
    // Puts the pair of modes back to the state in which the hover test works, then turns the
    // default emblem in from a half turn as HoverMode would, but without the sound.
    currentMode = 0;
    previousMode = -1;
    if (ZQEntity2DGUISpinningSprite* emblem = Emblem(0)) {
        emblem->SetVisible(true);
        emblem->spinning = 1;
        emblem->angle = kHalfTurn;
    }
    for (int32_t mode = 0; mode < KLVEntityMenuSceneType::kModes; ++mode)
        if (ZQEntity2DGUISpinningSprite* emblem = Emblem(mode))
            emblem->SetFloatProperty(GuiProp_SpinSpeed, kEmblemSpeed);
    // The default emblem has no description: the last mode's must not fade
    // in under it.
    if (ZQEntity2DGUIElement* text = Element(MenuType()->modeText))
        text->SetStringProperty(GuiProp_TextSet, "");
}

// ---- Buttons ---------------------------------------------------------------------

int32_t KLVEntityMenuScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    KLVEntityMenuSceneType* own = MenuType();
    // With a modal box open the menu's own buttons are passed over and the click goes straight to
    // the base scene.
    if (!modal) {
        if (ClickPlacement(own->modeButtons[1], point))
            StartTutorial();
        else if (ClickPlacement(own->modeButtons[3], point)) {
            CurrentCampaign = nullptr;
            NewCurrentMatch();
            ChangeTo(kModeScenes[3]);
        } else if (ClickPlacement(own->modeButtons[4], point)) {
            StopBackgroundMatch();
            ChangeTo(kModeScenes[4]);
        } else if (ClickPlacement(own->modeButtons[5], point)) {
            CurrentCampaign = nullptr;
            ChangeTo(kModeScenes[5]);
        } else if (ClickPlacement(own->modeButtons[2], point)) {
            // A successful quick start ends the handling here. A refused one goes on to the base
            // scene like the other buttons.
            if (QuickStart())
                return 1;
        } else if (ClickPlacement(own->optionsButton, point))
            OpenOptions();
        else if (ClickPlacement(own->webButton, point)) {
            HideCredits();
            OpenWithShell(kWebAddress);
        } else if (ClickPlacement(own->creditsButton, point)) {
            if (creditsShowing)
                HideCredits();
            else
                ShowCredits();
        } else if (ClickPlacement(own->quitButton, point)) {
            StopBackgroundMatch();
            if (ZQGame* game = ZQGame::GetSingleton())
                game->RequestQuit();
        }
    }
    return ZQEntity2DScene::OnMouseUp(point, button);
}

void KLVEntityMenuScene::ChangeTo(const char* sceneClass)
{
    if (ZQGame* game = ZQGame::GetSingleton())
        game->ChangeScene(sceneClass, sceneClass, kTransition);
}

void KLVEntityMenuScene::StartTutorial()
{
    StopBackgroundMatch();
    CurrentCampaign = nullptr;
    KLVGameInstance* match = NewCurrentMatch();
    KLVPlayer* human = FindMenuPlayer(kDefaultHumanId);
    KLVPlayer* computer = FindMenuPlayer(kDefaultComputerId);
    // The two must be different objects: a player holds a single control, so giving the computer's
    // control to the same player would replace the mouse control. The paddles are prepared for
    // colours 1 and 0, the same numbers as the sides below.
    if (human && computer && human != computer && PreparePaddle(*human, 1) && PreparePaddle(*computer, 0)) {
        human->SetControl(std::make_unique<KLVLocalPlayerControl>(human, KLVLocalPlayerControl::kMouse));
        match->SetPlayer(1, human);
        computer->SetControl(std::make_unique<KLVAIPlayerControl>(computer));
        match->SetPlayer(0, computer);
        match->hostPlayer = human;
        match->opponentPlayer = computer;
    }
    match->LoadBoardset(BoardsetPath(kTutorialBoardset));
    match->state = 2;
    match->localMatch = 1;
    if (KLVGame* game = KLVGame::GetSingleton())
        game->ResetTutorialTips();
    ChangeTo(kModeScenes[1]);
}

namespace {

// The board set a quick start plays: the last arena, or without one the
// first offline set in list order (never the tutorial's).
Board* QuickStartBoardset(int32_t id)
{
    KLVGameRegistry* registry = KLVGameRegistry::Get();
    if (!registry)
        return nullptr;
    Board* chosen = nullptr;
    for (const BoardsetEntry& entry : registry->boardsets) {
        const bool offline = entry.board && !entry.board->hidden;
        // A nonzero id has to match exactly. If that set is hidden or not in the list the result
        // is null, with no fallback to another arena, and QuickStart reports it.
        if (id != 0 && entry.id == id)
            return offline ? entry.board.get() : nullptr;
        // Only id 0 picks a default. With sets 1, 4 and 7 all offline it takes 4, as the
        // tutorial's is passed over and later entries do not replace the first choice.
        if (id == 0 && !chosen && offline && entry.id != kTutorialBoardset)
            chosen = entry.board.get();
    }
    return chosen;
}

KLVPlayer* QuickStartPlayer(const std::string& id)
{
    // A profile that has been deleted, or that belongs to a computer player, falls back to the
    // default human. The result can still be null if that one is missing too.
    KLVPlayer* player = id.empty() ? nullptr : FindMenuPlayer(id.c_str());
    return player && !player->computer ? player : FindMenuPlayer(KLVEntityMenuScene::kDefaultHumanId);
}

KLVPlayer* QuickStartOpponent(KLVPlayer& player, const std::string& lastId)
{
    // The saved match's opponent comes before the last one played, since the saved score and lives
    // belong to that pairing. When it is gone the saved match is reset in memory, so callers must
    // read player.savedMatch after this call.
    if (player.savedMatch) {
        if (KLVPlayer* opponent = FindMenuPlayer(GuidToText(player.savedMatch->opponentId).c_str()))
            return opponent;
        LogMessage("Quick start: the saved match's opponent is gone; the match is dropped");
        player.savedMatch.reset();
    }
    KLVPlayer* opponent = lastId.empty() ? nullptr : FindMenuPlayer(lastId.c_str());
    return opponent ? opponent : FindMenuPlayer(KLVEntityMenuScene::kDefaultComputerId);
}

// Resumes the saved match on its board; false (the match dropped, logged)
// when the board index or the lives cannot be right.
bool ResumeSavedMatch(KLVGameInstance& match, KLVPlayer& player, KLVPlayer& opponent)
{
    const SavedMatch& saved = *player.savedMatch;
    // The board is loaded in full before its layers are counted, because the count is the upper
    // limit for the saved index: with 25 layers, 0 to 24 pass and 25 is refused.
    match.board->LoadFull();
    const int32_t count = int32_t(match.board->layers.size());
    if (saved.boardIndex < 0 || saved.boardIndex >= count || saved.lives < 1) {
        // Logged before the reset, because saved refers into the object that the reset destroys.
        LogMessage("Quick start: the saved match (board %d of %d, %d lives) is dropped", saved.boardIndex, count,
                   saved.lives);
        player.savedMatch.reset();
        return false;
    }
    // The level is started first and the saved lives and scores are written afterwards, so the
    // start cannot overwrite them.
    match.StartLevel(saved.boardIndex);
    match.lives[player.colour & 1] = saved.lives;
    // Negative scores are raised to 0 before the cast; as an unsigned value, -5 would become
    // 4294967291.
    match.TallyFor(&player, uint32_t(player.colour & 1)).score = uint32_t(std::max(saved.score, 0));
    match.TallyFor(&opponent, uint32_t(opponent.colour & 1)).score = uint32_t(std::max(saved.opponentScore, 0));
    return true;
}

// What a quit now would resume: each local player's match, one life down
// against the computer (so that quitting never saves a life).
void WriteSavedMatches(KLVGameInstance& match)
{
    // Both sides are visited, so when two local players meet, each profile gets its own saved
    // match naming the other as opponent.
    for (int32_t side = 0; side < 2; ++side) {
        KLVPlayer* player = match.sidePlayers[side];
        KLVPlayer* other = match.sidePlayers[side ^ 1];
        const int32_t c = player ? player->colour & 1 : 0;
        if (!player || !other || !player->HasLocalControl() || match.lives[c] <= 0)
            continue;
        // Against the computer, a start with 3 lives is stored as 2. Resuming that stores 1, and
        // resuming that gives 0, at which point the saved match is removed. Against another human
        // the count is stored unchanged.
        const int32_t lives = other->computer ? match.lives[c] - 1 : match.lives[c];
        if (lives < 1) {
            player->savedMatch.reset();
            continue;
        }
        if (!player->savedMatch) {
            player->savedMatch = std::make_unique<SavedMatch>();
            player->savedMatch->powerUpFrequency = 1.0f;
        }
        SavedMatch& saved = *player->savedMatch;
        saved.boardsetId = int32_t(match.board->id);
        saved.boardIndex = match.levelIndex;
        saved.powerUpMask = int32_t(match.enabledPowerUps);
        saved.powerUpFrequency = match.powerUpFrequency;
        saved.score = int32_t(match.TallyFor(player, uint32_t(c)).score);
        saved.lives = lives;
        saved.opponentId = other->playerId;
        saved.opponentIsComputer = other->computer;
        saved.opponentScore = 0;
        saved.colour = c;
        // The cast relies on the HasLocalControl test above; without it the control could be the
        // computer's type.
        const auto* control = static_cast<const KLVLocalPlayerControl*>(player->control.get());
        saved.inputMode = control->inputMode;
    }
}

} // namespace

bool KLVEntityMenuScene::QuickStart()
{
    GameSettings& settings = GameSettings::Get();
    KLVPlayer* player = QuickStartPlayer(settings.lastPlayerId);
    KLVPlayer* opponent = player ? QuickStartOpponent(*player, settings.lastOpponentId) : nullptr;
    // Taken only after the opponent lookup, which may reset the saved match; a pointer fetched
    // earlier would be left dangling.
    const SavedMatch* saved = player ? player->savedMatch.get() : nullptr;
    // A saved match keeps its own arena, whatever the last one was.
    Board* boardset = QuickStartBoardset(saved ? saved->boardsetId : settings.lastArenaId);
    // Any value other than 1 becomes 0, so colour ^ 1 and input ^ 1 below are valid opposites even
    // if the stored number was out of range.
    const int32_t colour = (saved ? saved->colour : settings.lastPlayerColour) == 1 ? 1 : 0;
    const int32_t input = (saved ? saved->inputMode : settings.lastPlayerInput) == 1 ? 1 : 0;
    // Everything that can be tested without a match is tested here, while the background match is
    // still running and the current match has not been replaced.
    if (!player || player->computer || !opponent || opponent == player || !boardset ||
        !PreparePaddle(*player, colour) || !PreparePaddle(*opponent, colour ^ 1)) {
        ShowMessageBox("Error loading game!\r\nClick Arcade to Setup Game Manually", 0, 1, nullptr, nullptr);
        return false;
    }
    StopBackgroundMatch();
    CurrentCampaign = nullptr;
    KLVGameInstance* match = NewCurrentMatch();
    using Mode = KLVLocalPlayerControl::InputMode;
    player->SetControl(std::make_unique<KLVLocalPlayerControl>(player, Mode(input)));
    // A second human at the same machine gets the other input mode, so the two players do not
    // share one device.
    if (opponent->computer)
        opponent->SetControl(std::make_unique<KLVAIPlayerControl>(opponent));
    else
        opponent->SetControl(std::make_unique<KLVLocalPlayerControl>(opponent, Mode(input ^ 1)));
    match->SetPlayer(1, player);
    match->SetPlayer(0, opponent);
    match->hostPlayer = player;
    match->opponentPlayer = opponent;
    match->enabledPowerUps = uint32_t(saved ? saved->powerUpMask : settings.enabledPowerups);
    // The setting is kept in percent and the saved match holds a fraction: a stored 25 becomes
    // 0.25 here, and 0.25 is turned back into 25 when the settings are written below.
    match->powerUpFrequency = saved ? saved->powerUpFrequency : float(settings.powerupFreq) / 100.0f;
    const bool loaded = match->LoadBoardset(boardset->path) && match->board && !match->board->hidden;
    // The order of the tests matters: ResumeSavedMatch uses match->board, so it may run only after
    // loading succeeded. When it returns false it has freed what saved points to.
    if (!loaded || (saved && !ResumeSavedMatch(*match, *player, *opponent))) {
        // This releases the half-prepared match, and the match pointer is dead from here on. If
        // loaded is true on this path, the resume was refused and has dropped the saved match,
        // which is why the profiles are written in that case only.
        SetCurrentGameInstance(nullptr);
        StartBackgroundMatch();
        // A dropped saved match is dropped on disk too.
        if (KLVGame* game = KLVGame::GetSingleton(); game && loaded)
            game->SaveProfiles();
        ShowMessageBox("Error loading game!\r\nClick Arcade to Setup Game Manually", 0, 1, nullptr, nullptr);
        return false;
    }
    // Written before the profiles are saved, so that the file already holds the reduced lives when
    // play begins. It may also free the saved match, so the lines below read from the match and no
    // longer from saved.
    WriteSavedMatches(*match);
    if (KLVGame* game = KLVGame::GetSingleton())
        game->SaveProfiles();
    // The values actually used become the next quick start's defaults; after a resume they are the
    // saved match's arena, opponent and power-ups.
    settings.enabledPowerups = int32_t(match->enabledPowerUps);
    settings.powerupFreq = int32_t(match->powerUpFrequency * 100.0f);
    settings.lastArenaId = int32_t(match->board->id);
    settings.lastPlayerId = GuidToText(player->playerId);
    settings.lastOpponentId = GuidToText(opponent->playerId);
    settings.Save();
    match->state = 2;
    match->localMatch = 1;
    ChangeTo(kModeScenes[2]);
    return true;
}

void KLVEntityMenuScene::OpenOptions()
{
    // The credits close even when no box could be created.
    HideCredits();
    if (auto box = KLVEntityOptionsScene::CreateBox(KLVEntityOptionsScene::kCloseOnly, ""))
        ShowDialog(0, std::move(box), DefaultDialogClosedCallback, nullptr, true);
}

int32_t KLVEntityMenuScene::OnKeyDown(int32_t key)
{
    // Key 27 is Escape. It quits only when no modal box is open; otherwise the base scene handles
    // it.
    if (key == 27 && !modal) {
        StopBackgroundMatch();
        if (ZQGame* game = ZQGame::GetSingleton())
            game->RequestQuit();
        return 1;
    }
    return ZQEntity2DScene::OnKeyDown(key);
}

// ---- Credits and help ------------------------------------------------------------

bool KLVEntityMenuScene::LoadCredits()
{
    // Cleared first, since the file is read again each time the credits open; a file that fails to
    // open leaves the list empty.
    creditLines.clear();
    ZQFile* file = CurrentFileSystem ? CurrentFileSystem->OpenFile(kCreditsFile, ZQFileOpen::Read | ZQFileOpen::Binary)
                                     : nullptr;
    if (!file)
        return false;
    std::string line;
    // The count is tested before reading, so no line is fetched beyond the limit. Together with
    // the cut to kMaxCreditLineBytes this bounds the memory a large file can take.
    while (creditLines.size() < kMaxCreditLines && file->GetLine(line)) {
        if (line.size() > kMaxCreditLineBytes)
            line.resize(kMaxCreditLineBytes);
        creditLines.push_back(line);
    }
    CurrentFileSystem->CloseFile(file);
    return true;
}

void KLVEntityMenuScene::ShowCredits()
{
    // Without the file nothing has been changed yet, so the menu simply stays as it is.
    if (!LoadCredits())
        return;
    creditsShowing = 1;
    creditsScroll = kCreditsStart;
    if (ZQEntity2DGUISpinningSprite* old = previousMode >= 0 ? Emblem(previousMode) : nullptr)
        old->SetVisible(false);
    // The current emblem is turned out with nothing to follow it. As currentMode is -1,
    // ThinkEmblems finds no incoming emblem and never sets previousMode back to -1, so hovering
    // stays off until HideCredits resets both.
    previousMode = currentMode;
    if (ZQEntity2DGUISpinningSprite* emblem = Emblem(previousMode)) {
        emblem->SetVisible(true);
        emblem->spinning = 1;
    }
    currentMode = -1;
    if (ZQEntity2DGUIElement* text = Element(MenuType()->modeText))
        text->SetVisible(false);
}

void KLVEntityMenuScene::HideCredits()
{
    // Callers use this without knowing whether the credits are open; without the early return each
    // such call would turn the default emblem in again.
    if (!creditsShowing)
        return;
    ResetEmblems();
    creditsShowing = 0;
    // The area is invalidated once more after the flag is cleared, so that the last drawn lines
    // are erased.
    InvalidateScreenRect(kCreditsRect, false);
}

void KLVEntityMenuScene::ThinkCredits(float elapsedMs)
{
    if (!creditsShowing)
        return;
    // The speed is per second and elapsedMs in milliseconds, so the scroll keeps its pace at any
    // frame rate.
    creditsScroll -= elapsedMs / 1000.0f * kCreditsSpeed;
    InvalidateScreenRect(kCreditsRect, false);
    if (creditsScroll < kCreditsEnd)
        HideCredits();
}

// Fades lines at both ends of the band: 20 gives 0, 100 gives 160, 148 to 250 give the full 255,
// 300 gives 156 and 378 gives 0 again. The clamp at 0 keeps a negative result from becoming a huge
// unsigned alpha.
uint32_t KLVEntityMenuScene::CreditsAlpha(int32_t y)
{
    if (y < 148)
        return uint32_t(std::max(2 * y - 40, 0));
    if (y > 250)
        return uint32_t(std::max(756 - 2 * y, 0));
    return 255;
}

void KLVEntityMenuScene::DrawCredits()
{
    if (!creditsShowing || !creditsFont)
        return;
    const int32_t h = creditsFont->GetLineHeight();
    // Measured from the end position, so the first line's y reaches 0 just as ThinkCredits closes
    // the credits. Later lines have smaller values still, so all of them have left the drawn band
    // by then.
    float y = creditsScroll - kCreditsEnd;
    for (const std::string& line : creditLines) {
        const int32_t at = int32_t(y);
        // The limits are where CreditsAlpha reaches 0, so skipped lines would have been invisible.
        // Empty lines are not drawn but still take their step below, which keeps blank rows in the
        // text.
        if (y > 20.0f && y < 378.0f && !line.empty())
            creditsFont->DrawText(line, {320, at - h}, ZQJustify_Centre, CreditsAlpha(at), nullptr);
        y -= float(h + 5);
    }
}

void KLVEntityMenuScene::ShowIntroHelp() { ShowSceneHelp(*this, kIntroHelpFile); }
