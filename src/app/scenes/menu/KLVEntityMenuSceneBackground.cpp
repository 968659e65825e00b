// The main menu's background match and its attract mode.
#include "app/scenes/menu/KLVEntityMenuScene.h"

#include "app/KLVGameRegistry.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "engine/core/ZQRandom.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/widgets/ZQEntity2DGUISpinningSprite.h"

namespace {

// Runs the computer match behind the menu and swaps the menu for a demo after a spell without
// mouse movement. ThinkBackground drives it: it watches the mouse, restarts the match on a timer,
// then either lets a cross-fade run down or steps the match. Frames are drawn into
// backgroundSurface and their dirty rectangles handed to the screen, while crossFadeSurface keeps
// the old picture during a fade. DrawOverlay lays the two over each other, with the credits on
// top.
constexpr ZQRect kWholeScreen{0, 640, 0, 480};

// Copies one back screen into another, all of it.
void CopySurface(ZQBackScreen2D& from, ZQBackScreen2D& to)
{
    // The whole target is marked dirty before the blit, and the marks are cleared afterwards so
    // that the copy leaves none pending.
    to.AddDirtyRect(&kWholeScreen, false);
    to.BlitImage(from.GetSurface(), 0, 0, 0, 0, -1, -1, false);
    to.ResetDirtyRects();
}

} // namespace

// Creates missing surfaces first, then does nothing if a match already exists, so a replacement
// needs StopBackgroundMatch before it. If Start fails, the local match is destroyed and background
// stays null.
void KLVEntityMenuScene::StartBackgroundMatch()
{
    if (!backgroundSurface)
        backgroundSurface = ZQBackScreen2D::Make(ZQScreen2D::GetSingleton(), 640, 480);
    if (!crossFadeSurface)
        crossFadeSurface = ZQBackScreen2D::Make(ZQScreen2D::GetSingleton(), 640, 480);
    KLVGameRegistry* registry = KLVGameRegistry::Get();
    if (background || !registry || registry->boardsets.empty() || !backgroundSurface)
        return;
    KLVPlayer* blue = FindMenuPlayer(kBluePlayerId);
    KLVPlayer* red = FindMenuPlayer(kRedPlayerId);
    auto match = std::make_unique<KLVMenuBackgroundMatch>();
    // The first frame fills the whole surface.
    backgroundSurface->AddDirtyRect(&kWholeScreen, false);
    const std::string path = registry->boardsets[RandomInt(uint32_t(registry->boardsets.size()))].path;
    if (!match->Start(blue, red, path, attract != 0, backgroundSurface.get(), attract != 0))
        return;
    background = std::move(match);
    TransferBackgroundDirt();
}

void KLVEntityMenuScene::StopBackgroundMatch() { background.reset(); }

// Needs backgroundSurface to exist; callers reach it only with a match, which is never stored
// without that surface. Clearing the list keeps the same areas from being passed on twice.
void KLVEntityMenuScene::TransferBackgroundDirt()
{
    if (ZQScreen2D* screen = ZQScreen2D::GetSingleton())
        screen->AddDirtyRects(backgroundSurface->GetDirtyRects());
    backgroundSurface->ResetDirtyRects();
}

void KLVEntityMenuScene::ThinkBackground(float elapsedMs)
{
    const ZQPoint mouse = MousePosition;
    const bool moved = mouse.x != lastMouse.x || mouse.y != lastMouse.y;
    if (attract && moved) {
        ExitAttractMode();
        idleTimer = 0.0f;
    } else if (!creditsShowing && !modal && !attract && !moved) {
        idleTimer += elapsedMs;
        if (idleTimer >= kIdleMs) {
            EnterAttractMode();
            idleTimer = 0.0f;
        }
    } else {
        idleTimer = 0.0f;
    }
    lastMouse = mouse;

    restartTimer += elapsedMs;
    if (restartTimer >= kRestartMs) {
        RestartBackgroundMatch();
        if (attract)
            PlayMenuSound(KLVSound_MenuSetTransition);
        restartTimer = 0.0f;
        // The new match's first frame has already been handed over, so the next step must update,
        // not draw.
        stepUpdates = 1;
    }
    if (!background)
        return;
    // The match stands still during a fade, and the full screen is redrawn because every pixel
    // blends. An overshoot below zero simply ends the fade.
    if (crossFadeTimer > 0.0f) {
        crossFadeTimer -= elapsedMs;
        InvalidateScreenRect(kWholeScreen, false);
        return;
    }
    StepBackground(elapsedMs);
}

void KLVEntityMenuScene::StepBackground(float elapsedMs)
{
    if (attract) {
        background->Update(elapsedMs);
        background->Draw(true);
        TransferBackgroundDirt();
        return;
    }
    // Outside the demo, work alternates to halve the load per step: with 20 ms steps, an update
    // falls at 20 ms, a draw at 40, an update at 60. Time beyond a step is dropped, so a slow
    // frame never causes several steps.
    stepTimer += elapsedMs;
    if (stepTimer < KLVMenuBackgroundMatch::kStepMs)
        return;
    if (stepUpdates)
        background->Update(KLVMenuBackgroundMatch::kMatchStepMs);
    else {
        background->Draw(false);
        TransferBackgroundDirt();
    }
    stepTimer = 0.0f;
    stepUpdates = !stepUpdates;
}

void KLVEntityMenuScene::RestartBackgroundMatch()
{
    // The old picture must be saved before the new match draws its first frame over it.
    if (backgroundSurface && crossFadeSurface) {
        CopySurface(*backgroundSurface, *crossFadeSurface);
        crossFadeTimer = kCrossFadeMs;
    }
    StopBackgroundMatch();
    StartBackgroundMatch();
}

void KLVEntityMenuScene::FadeMenuElements(bool in, float ms)
{
    KLVEntityMenuSceneType* own = MenuType();
    // Slot 0 has no button, so the list begins at mode 1.
    std::vector<ScenePlacement*> faded(own->modeButtons.begin() + 1, own->modeButtons.end());
    faded.insert(faded.end(), {own->creditsButton, own->quitButton, own->webButton, own->optionsButton,
                               own->versionText});
    if (!in)
        faded.push_back(own->modeText);
    for (ScenePlacement* placement : faded) {
        if (ZQEntity2DGUIElement* element = Element(placement)) {
            if (in)
                element->FadeIn(ms);
            else
                element->FadeOut(ms);
        }
    }
}

void KLVEntityMenuScene::EnterAttractMode()
{
    KLVEntityMenuSceneType* own = MenuType();
    // Must be set before the restart, which passes it to the new match's Start.
    attract = 1;
    RestartBackgroundMatch();
    FadeMenuElements(false, kAttractFadeMs);
    if (ZQEntity2DGUISpinningSprite* old = previousMode >= 0 ? Emblem(previousMode) : nullptr)
        if (old != Emblem(currentMode))
            old->SetVisible(false);
    previousMode = currentMode;
    if (ZQEntity2DGUISpinningSprite* emblem = Emblem(previousMode)) {
        emblem->spinning = 1;
        emblem->SetFloatProperty(GuiProp_SpinSpeed, kAttractEmblemSpeed);
    }
    struct Caption {
        ScenePlacement* placement;
        const char* text;
    };
    for (Caption caption : {Caption{own->textTop, "DEMO MODE"},
                            Caption{own->textBottom, "Move the mouse to return to the menu."}}) {
        if (ZQEntity2DGUIElement* text = Element(caption.placement)) {
            text->SetStringProperty(GuiProp_TextSet, caption.text);
            text->FadeIn(kAttractFadeMs);
        }
    }
    PlayMenuSound(KLVSound_MenuSetTransition);
    currentMode = -1;
    // Gives the demo match its full 30 seconds; a timer left at 29990 would replace it on the next
    // 20 ms frame.
    restartTimer = 0.0f;
}

// Keeps the running match and only dims its picture, mutes it and returns it to the slower
// stepping.
void KLVEntityMenuScene::ExitAttractMode()
{
    KLVEntityMenuSceneType* own = MenuType();
    FadeMenuElements(true, kLeaveFadeMs);
    for (ScenePlacement* caption : {own->textTop, own->textBottom})
        if (ZQEntity2DGUIElement* text = Element(caption))
            text->FadeOut(kLeaveFadeMs);
    if (backgroundSurface && crossFadeSurface) {
        backgroundSurface->AddDirtyRect(&kWholeScreen, false);
        KLVMenuBackgroundMatch::Dim(*backgroundSurface);
        CopySurface(*backgroundSurface, *crossFadeSurface);
        crossFadeTimer = kLeaveFadeMs;
    }
    attract = 0;
    ResetEmblems();
    if (background)
        background->SetSound(false);
    if (ZQSoundManager* sound = ZQSoundManager::GetSingleton())
        sound->FadeOutAllVoices(kLeaveFadeMs);
}

bool KLVEntityMenuScene::DrawOverlay()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    // Without a match (nothing to play) the definition's own backdrop shows.
    if (screen && backgroundSurface && (background || crossFadeTimer > 0.0f))
        screen->BlitImage(backgroundSurface->GetSurface(), 0, 0, 0, 0, -1, -1, false);
    if (screen && crossFadeSurface && crossFadeTimer > 0.0f)
        screen->BlitImageAlpha(crossFadeSurface->GetSurface(), 0, 0, 0, 0, -1, -1,
                               int32_t(crossFadeTimer / kCrossFadeMs * 255.0f), false);
    DrawCredits();
    return ZQEntity2DScene::DrawOverlay();
}
