// The road through the pause box and the options, in the real game: Quick
// Start on "Sprint", leaving the window in play opens the pause box (once,
// however often) and its OK goes back to the menu; the menu's Options opens the same box, where dragging the
// volume slider changes "Sound Volume"; Close, then Escape ends the game.
#include "support/GameRoad.h"

#include "MenuTestSteps.h"
#include "RoadSteps.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

const char* const kTest = "GameRoadOptions";
constexpr int32_t kSprint = 50;

// The options scene of the newest box open on a scene, or null.
KLVEntityOptionsScene* OpenOptions(ZQEntity2DScene* scene)
{
    auto* box = scene ? dynamic_cast<ZQEntityDialogScene*>(scene->GetTopDialog()) : nullptr;
    return box ? dynamic_cast<KLVEntityOptionsScene*>(box->GetScene()) : nullptr;
}

// The window gaining or losing the input focus.
void Focus(bool gained)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
}

std::string StatusText(KLVEntityLocalGameScene& scene)
{
    std::string text;
    if (ZQEntity2DGUIElement* status = scene.Element(KLVGE_InitStatusTxt))
        status->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

TEST(GameRoad, ThePauseBoxQuitsAMatchAndTheMenusOptionsChangeTheVolume)
{
    GameRoad road;
    enum Stage { ToMenu, Go, Ready, Play, Paused, BackToMenu, Options, Drag, Dragged, Closing, Done };
    Stage stage = ToMenu;
    int32_t waited = 0;
    StageClock stageTime;
    int32_t volumeBefore = -1, volumeAfter = -1;
    bool pauseInPlay = false, optionsCloseOnly = false;
    int32_t pauseBoxes = 0, focusFrom = -1;
    ZQPoint knob;
    const int status = road.Run(
        [&](GameRoad::Frame& frame) {
            KLVGame& game = frame.game;
            ++waited;
            auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
            auto* scene = GameRoad::Showing<KLVEntityLocalGameScene>(game);
            switch (stage) {
            case ToMenu:
                if (!SceneSettled(menu, waited))
                    return stageTime.Within(frame, kRoadLoadSeconds);
                ClickQuickStart(*menu, kSprint);
                stage = Go;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            case Go:
                if (!scene || StatusText(*scene).find("CLICK TO START") == std::string::npos)
                    return stageTime.Within(frame, 25.0);
                GameRoad::Click(320, 240);
                stage = Ready;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            case Ready:
                if (scene->phase != KLVEntityLocalGameScene::kPlay)
                    return stageTime.Within(frame, 1.0);
                stage = Play;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            case Play:
                // A moment of play, then the window loses the focus, which
                // pauses with Escape; it comes back and goes again while
                // the box is open.
                if (stageTime.Within(frame, 1.5))
                    return true;
                // The focus goes, comes back and goes again, a few frames apart.
                if (focusFrom < 0)
                    focusFrom = waited;
                if (const int32_t after = waited - focusFrom; after == 0 || after == 4 || after == 8) {
                    Focus(after == 4);
                    return true;
                }
                if (!OpenOptions(scene))
                    return stageTime.Within(frame, 2.5);
                if (stageTime.Within(frame, 1.8))
                    return true;
                pauseBoxes = int32_t(scene->GetOpenDialogCount());
                GameRoad::PushKey(SDLK_ESCAPE, true);  // Escape goes to the box
                GameRoad::PushKey(SDLK_ESCAPE, false);
                Focus(true);
                pauseInPlay = OpenOptions(scene)->closeMode == KLVEntityOptionsScene::kOkCancel &&
                              scene->GetTopDialog()->GetDialogId() == KLVEntityLocalGameScene::kPauseBox;
                stage = Paused;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            case Paused: {
                if (stageTime.Within(frame, 0.4))
                    return true;  // the box settles in
                pauseBoxes = std::max(pauseBoxes, int32_t(scene->GetOpenDialogCount()));
                GameRoad::SaveFrame(game, kTest, "1-pause-box");
                const ZQPoint ok = PlacementCentre(OpenOptions(scene)->OptionsType()->okButton);
                GameRoad::Click(ok.x, ok.y);
                stage = BackToMenu;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            }
            case BackToMenu:
                if (!menu)
                    return stageTime.Within(frame, 10.0);
                GameRoad::SaveFrame(game, kTest, "2-menu-again");
                {
                    const ZQPoint options = PlacementCentre(menu->MenuType()->optionsButton);
                    GameRoad::Click(options.x, options.y);
                }
                stage = Options;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            case Options: {
                KLVEntityOptionsScene* options = OpenOptions(menu);
                if (!options || stageTime.Within(frame, 0.4))
                    return stageTime.Within(frame, 2.0);
                optionsCloseOnly = options->closeMode == KLVEntityOptionsScene::kCloseOnly;
                GameRoad::SaveFrame(game, kTest, "3-options");
                volumeBefore = GameSettings::Get().soundVolume;
                // The knob sits on the slider's middle at its value.
                float value = 0.0f;
                ZQEntity2DGUIElement* slider = options->OptionsType()->volumeSlider->element.get();
                slider->GetFloatProperty(GuiProp_SliderValue, &value);
                knob = {slider->x + int32_t((value - 0.5f) * 190.0f), slider->y};
                GameRoad::PushMouseMove(knob.x, knob.y);
                GameRoad::PushButton(knob.x, knob.y, true);
                stage = Drag;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            }
            case Drag:
                // Drawn leftwards over a few frames, as a hand would.
                GameRoad::PushMouseMove(knob.x - 8 * waited, knob.y);
                if (stageTime.Within(frame, 0.2))
                    return true;
                GameRoad::SaveFrame(game, kTest, "4-options-dragged");
                GameRoad::PushButton(knob.x - 80, knob.y, false);
                stage = Dragged;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            case Dragged: {
                // Escape with the box open goes to the box, which ignores it.
                if (waited == 1)
                    GameRoad::PressKey(SDLK_ESCAPE);
                if (stageTime.Within(frame, 0.1))
                    return true;
                volumeAfter = GameSettings::Get().soundVolume;
                KLVEntityOptionsScene* options = OpenOptions(menu);
                if (!options)
                    return false;
                const ZQPoint close = PlacementCentre(options->OptionsType()->closeButton);
                GameRoad::Click(close.x, close.y);
                stage = Closing;
                waited = 0;
                stageTime.Restart(frame);
                return true;
            }
            case Closing:
                if (!menu || menu->GetOpenDialogCount() != 0)
                    return stageTime.Within(frame, 2.0);
                // Escape on the menu ends the game.
                GameRoad::PressKey(SDLK_ESCAPE);
                stage = Done;
                return true;
            case Done:
                return stageTime.Within(frame, 10.0);
            }
            return false;
        },
        "", 700.0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stage, Done) << "stopped at stage " << int(stage) << " after " << road.FramesRun() << " frames";
    EXPECT_TRUE(pauseInPlay);
    EXPECT_EQ(pauseBoxes, 1) << "one box, however often the focus went";
    EXPECT_TRUE(optionsCloseOnly);
    EXPECT_GE(volumeBefore, 0);
    EXPECT_LT(volumeAfter, volumeBefore) << "the knob was drawn to the left";
}

}  // namespace
