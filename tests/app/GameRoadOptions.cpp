// The road through the pause box and the options, in the real game: Quick
// Start on "Sprint", leaving the window in play opens the pause box (once,
// however often) and its OK goes back to the menu; the menu's Options opens the same box, where dragging the
// volume slider changes "Sound Volume"; Close, then Escape ends the game.
#include "support/GameRoad.h"

#include "MenuTestSteps.h"
#include "RoadSteps.h"
#include "support/RoadStages.h"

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
    RoadStages stages(kTest, {
                                 {"the menu", kRoadLoadSeconds},
                                 {"CLICK TO START", 25},
                                 {"play", 1},
                                 {"the pause box on the lost focus", 2.5},
                                 {"the pause box settled", 10},
                                 {"the menu again", 10},
                                 {"the options box", 2},
                                 {"the knob drawn", 10},
                                 {"the volume read", 10},
                                 {"the options box closed", 2},
                                 {"the game's end", 10},
                             });
    const int32_t& waited = stages.waited;
    int32_t volumeBefore = -1, volumeAfter = -1;
    bool pauseInPlay = false, optionsCloseOnly = false;
    int32_t pauseBoxes = 0, focusFrom = -1;
    ZQPoint knob;
    const bool walked = stages.Run(
        road, Done,
        [&](GameRoad::Frame& frame) {
            KLVGame& game = frame.game;
            auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
            auto* scene = GameRoad::Showing<KLVEntityLocalGameScene>(game);
            switch (stages.step) {
            case ToMenu:
                if (!SceneSettled(menu, waited))
                    return true;
                ClickQuickStart(*menu, kSprint);
                stages.Next(Go);
                return true;
            case Go:
                if (!scene || StatusText(*scene).find("CLICK TO START") == std::string::npos)
                    return true;
                GameRoad::Click(320, 240);
                stages.Next(Ready);
                return true;
            case Ready:
                if (scene->phase != KLVEntityLocalGameScene::kPlay)
                    return true;
                stages.Next(Play);
                return true;
            case Play:
                // A moment of play, then the window loses the focus, which
                // pauses with Escape; it comes back and goes again while
                // the box is open.
                if (stages.Within(1.5))
                    return true;
                // The focus goes, comes back and goes again, a few frames apart.
                if (focusFrom < 0)
                    focusFrom = waited;
                if (const int32_t after = waited - focusFrom; after == 0 || after == 4 || after == 8) {
                    Focus(after == 4);
                    return true;
                }
                if (!OpenOptions(scene))
                    return true;
                if (stages.Within(1.8))
                    return true;
                pauseBoxes = int32_t(scene->GetOpenDialogCount());
                GameRoad::PushKey(SDLK_ESCAPE, true);  // Escape goes to the box
                GameRoad::PushKey(SDLK_ESCAPE, false);
                Focus(true);
                pauseInPlay = OpenOptions(scene)->closeMode == KLVEntityOptionsScene::kOkCancel &&
                              scene->GetTopDialog()->GetDialogId() == KLVEntityLocalGameScene::kPauseBox;
                stages.Next(Paused);
                return true;
            case Paused: {
                if (stages.Within(0.4))
                    return true;  // the box settles in
                pauseBoxes = std::max(pauseBoxes, int32_t(scene->GetOpenDialogCount()));
                GameRoad::SaveFrame(game, kTest, "1-pause-box");
                const ZQPoint ok = PlacementCentre(OpenOptions(scene)->OptionsType()->okButton);
                GameRoad::Click(ok.x, ok.y);
                stages.Next(BackToMenu);
                return true;
            }
            case BackToMenu:
                if (!menu)
                    return true;
                GameRoad::SaveFrame(game, kTest, "2-menu-again");
                {
                    const ZQPoint options = PlacementCentre(menu->MenuType()->optionsButton);
                    GameRoad::Click(options.x, options.y);
                }
                stages.Next(Options);
                return true;
            case Options: {
                KLVEntityOptionsScene* options = OpenOptions(menu);
                if (!options || stages.Within(0.4))
                    return true;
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
                stages.Next(Drag);
                return true;
            }
            case Drag:
                // Drawn leftwards over a few frames, as a hand would.
                GameRoad::PushMouseMove(knob.x - 8 * waited, knob.y);
                if (stages.Within(0.2))
                    return true;
                GameRoad::SaveFrame(game, kTest, "4-options-dragged");
                GameRoad::PushButton(knob.x - 80, knob.y, false);
                stages.Next(Dragged);
                return true;
            case Dragged: {
                // Escape with the box open goes to the box, which ignores it.
                if (waited == 1)
                    GameRoad::PressKey(SDLK_ESCAPE);
                if (stages.Within(0.1))
                    return true;
                volumeAfter = GameSettings::Get().soundVolume;
                KLVEntityOptionsScene* options = OpenOptions(menu);
                if (!options)
                    return false;
                const ZQPoint close = PlacementCentre(options->OptionsType()->closeButton);
                GameRoad::Click(close.x, close.y);
                stages.Next(Closing);
                return true;
            }
            case Closing:
                if (!menu || menu->GetOpenDialogCount() != 0)
                    return true;
                // Escape on the menu ends the game.
                GameRoad::PressKey(SDLK_ESCAPE);
                stages.Next(Done);
                return true;
            case Done:
                return true;
            }
            return false;
        },
        700.0);
    EXPECT_TRUE(walked);
    EXPECT_TRUE(pauseInPlay);
    EXPECT_EQ(pauseBoxes, 1) << "one box, however often the focus went";
    EXPECT_TRUE(optionsCloseOnly);
    EXPECT_GE(volumeBefore, 0);
    EXPECT_LT(volumeAfter, volumeBefore) << "the knob was drawn to the left";
}

}  // namespace
