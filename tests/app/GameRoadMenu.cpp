// The road on from the page curl, through the real game: the introduction
// help, the main menu with its moving background and turning emblems, the
// attract mode and back, the credits, and Escape; the next start shows no
// help.
#include "support/GameRoad.h"

#include "MenuTestSteps.h"
#include "support/RoadStages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "app/KLVGame.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "gui/widgets/ZQEntity2DGUISpinningSprite.h"

namespace {

// One test walks the menu through a row of steps, each of which checks what the step before it set
// going, by scene state, by pixels read off the screen, or by both. Sample and Differences work as
// a pair: one records a grid of pixels and the other counts how many have changed since. Mouse
// moves do much of the work, because they turn the banner and end the attract mode, while sending
// none is what starts it. A second, shorter run on the same GameRoad then looks at the menu once
// to see that the help stays away.
const char* const kTest = "GameRoad";

// Null during a transition as well as on another scene, so the callers take the menu as shown only
// when the page curl has finished.
KLVEntityMenuScene* Menu(KLVGame& game)
{
    return game.IsTransitionActive() ? nullptr : dynamic_cast<KLVEntityMenuScene*>(game.GetScene());
}

ZQPoint Centre(const ScenePlacement* placement) { return PlacementCentre(placement); }

// The grid has to be walked just as Sample walks it, rows outside and columns inside, since before
// is matched by position alone. One step of 4 pixels each way makes 160 by 120 points, so the
// result lies between 0 and 19200.
int32_t Differences(KLVGame& game, const std::vector<uint16_t>& before)
{
    int32_t changed = 0, i = 0;
    for (int32_t y = 0; y < 480; y += 4)
        for (int32_t x = 0; x < 640; x += 4)
            changed += GameRoad::Pixel(game, x, y) != before[size_t(i++)] ? 1 : 0;
    return changed;
}

// The pixel at x = 8, y = 4 lands at index 160 + 2 = 162, which is where Differences looks for it.
std::vector<uint16_t> Sample(KLVGame& game)
{
    std::vector<uint16_t> pixels;
    for (int32_t y = 0; y < 480; y += 4)
        for (int32_t x = 0; x < 640; x += 4)
            pixels.push_back(GameRoad::Pixel(game, x, y));
    return pixels;
}

TEST(GameRoad, MenuHelpAttractCreditsAndEscape)
{
    GameRoad road;
    enum Stage { ToMenu, Help, Menu4, Hover, Resting, Attract, Back, Credits, Escape };
    // The menu's first showing waits as long as the road may run.
    RoadStages stages(kTest, {
                                 {"the menu", 600},
                                 {"the introduction help closed", 10},
                                 {"the menu's version and background", 10},
                                 {"the turned campaign banner", 10},
                                 {"the attract mode", 33.4},
                                 {"the attract mode's look", 10},
                                 {"the menu back from the attract mode", 10},
                                 {"the credits", 20},
                                 {"the game's end on Escape", 20},
                             });
    const int32_t& waited = stages.waited;
    std::vector<uint16_t> earlier;
    bool helpShown = false, versionShown = false, moving = false, tinted = false, turned = false;
    bool attractShown = false, attractLeft = false, creditsShown = false;
    const bool walked = stages.Run(road, Escape, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        KLVEntityMenuScene* menu = Menu(game);
        switch (stages.step) {
        case ToMenu:
            if (!menu)
                return true;
            stages.Next(Help);
            [[fallthrough]];
        case Help:
            // 3. The introduction help is over the menu; Enter closes it.
            if (menu->GetOpenDialogCount() == 1 && !helpShown) {
                helpShown = true;
                GameRoad::SaveFrame(game, kTest, "3-intro-help");
                GameRoad::PressKey(SDLK_RETURN);
                // The dialog is still open in this frame; the key takes effect later, and the step
                // comes back to see it gone.
                return true;
            }
            if (menu->GetOpenDialogCount() != 0)
                return true;
            stages.Next(Menu4);
            // Taken only after the help has closed, so the dialog's own disappearance is not
            // counted as movement of the background.
            earlier = Sample(game);
            return true;
        case Menu4: {
            // 4. The version text where the definition puts it, and a
            // moving background tinted blue.
            if (stages.Within(1.5))
                return true;
            std::string version;
            const ScenePlacement* place = menu->MenuType()->versionText;
            place->element->GetStringProperty(GuiProp_TextGet, &version);
            int32_t lit = 0;
            // The box is the 70 by 16 pixels to the left of the text's position. A pixel counts as
            // lit when it differs from the one in its own column 30 pixels above the text, which
            // stands for the bare background there.
            for (int32_t x = place->position.x - 70; x < place->position.x; ++x)
                for (int32_t y = place->position.y; y < place->position.y + 16; ++y)
                    lit += GameRoad::Pixel(game, x, y) != GameRoad::Pixel(game, x, place->position.y - 30) ? 1 : 0;
            versionShown = version == "Ver. 1.0.7" && lit > 30;
            // More than 40 of the 19200 points must have changed in the 1.5 seconds; a few stray
            // pixels are not taken for a moving background.
            moving = Differences(game, earlier) > 40;
            const ZQImageSurface& back = *menu->backgroundSurface->GetSurface();
            // The tint is measured on the background's own surface and not on the screen, where
            // buttons and text would bring in other colours. Taking the brightest value of each
            // channel means that a single strongly red pixel fails the test.
            const BrightestChannels brightest = Brightest(back.Pixels(), size_t(back.Width()) * back.Height());
            tinted = menu->background && brightest.red <= 12 && brightest.blue > brightest.red;
            GameRoad::SaveFrame(game, kTest, "4-menu");
            const ZQPoint campaign = Centre(menu->MenuType()->modeButtons[4]);
            GameRoad::PushMouseMove(campaign.x, campaign.y);
            stages.Next(Hover);
            return true;
        }
        case Hover: {
            // The campaign's banner turns in under the mouse.
            ZQEntity2DGUISpinningSprite* banner = menu->Emblem(4);
            if (waited == 10)
                GameRoad::SaveFrame(game, kTest, "4-hover-turning");
            // Looked at on each frame and then kept, because the banner need not be turning at the
            // moment when the step ends.
            if (menu->currentMode == 4 && banner->IsVisible() && banner->spinning)
                turned = true;
            if (stages.Within(1.0))
                return true;
            GameRoad::SaveFrame(game, kTest, "4-hover-campaign");
            // The mouse leaves the button and then stays where it is; the next step sends no
            // input, as a move would begin the rest anew.
            GameRoad::PushMouseMove(320, 470);
            stages.Next(Resting);
            return true;
        }
        case Resting:
            // 5. The mouse rests: after 30 s the attract mode.
            if (!menu->attract)
                return true;
            stages.Next(Attract);
            return true;
        case Attract:
            if (stages.Within(3.4))
                return true;
            // The hidden quit button is taken as the sign that the menu's controls have made way
            // for the attract mode.
            attractShown = !menu->MenuType()->quitButton->element->IsVisible();
            GameRoad::SaveFrame(game, kTest, "5-attract");
            // The point differs from the resting place at 320, 470, so this is a real movement,
            // and it is what brings the menu back.
            GameRoad::PushMouseMove(330, 460);
            stages.Next(Back);
            return true;
        case Back: {
            if (stages.Within(1.0))
                return true;
            // Both are asked for: the attract object has to be gone and the buttons have to be
            // visible again, since the next lines click one of them.
            attractLeft = !menu->attract && menu->MenuType()->quitButton->element->IsVisible();
            GameRoad::SaveFrame(game, kTest, "5-back-to-menu");
            // 6. The credits.
            const ZQPoint credits = Centre(menu->MenuType()->creditsButton);
            // The pointer is brought over the button first, then the button goes down and up at
            // the same point, which together make one click.
            GameRoad::PushMouseMove(credits.x, credits.y);
            GameRoad::PushButton(credits.x, credits.y, true);
            GameRoad::PushButton(credits.x, credits.y, false);
            stages.Next(Credits);
            return true;
        }
        case Credits:
            // The credits get 15 seconds on the screen, inside the 20 that the step's row allows.
            if (stages.Within(15.0))
                return true;
            creditsShown = menu->creditsShowing != 0;
            GameRoad::SaveFrame(game, kTest, "6-credits");
            // 7. Escape ends the game.
            GameRoad::PressKey(SDLK_ESCAPE);
            stages.Next(Escape);
            return true;
        case Escape:
            return true;
        }
        return false;
    });
    EXPECT_TRUE(walked);
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(versionShown);
    EXPECT_TRUE(moving) << "the background stood still";
    EXPECT_TRUE(tinted) << "the background is not tinted blue";
    EXPECT_TRUE(turned);
    EXPECT_TRUE(attractShown);
    EXPECT_TRUE(attractLeft);
    EXPECT_TRUE(creditsShown);

    // The next start goes straight to the menu, without the help.
    bool menuSeen = false, helpAgain = false;
    // This run has no stages: it waits for the first frame that shows the menu, notes whether a
    // dialog is open and ends the game by returning false. The 0 expected below is the result of a
    // run ended in this way.
    const int second = road.Run([&](GameRoad::Frame& frame) {
        KLVEntityMenuScene* menu = Menu(frame.game);
        if (!menu)
            return true;
        menuSeen = true;
        helpAgain = menu->GetOpenDialogCount() != 0;
        return false;
    });
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(menuSeen);
    EXPECT_FALSE(helpAgain);
}

} // namespace
