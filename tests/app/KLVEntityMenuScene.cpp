// The main menu on the built content pack: emblems turning under the mouse,
// the description, the credits roll, the buttons and Escape.
#include <gtest/gtest.h>

#include <string>

#include "MenuTestSteps.h"
#include "app/GameSettings.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQGame.h"
#include "gui/widgets/ZQEntity2DGUISpinningSprite.h"
#include "support/PackedGuiWorld.h"

namespace {

// Records what the menu asks of the game object.
class RecordingGame : public ZQGame {
public:
    void Init() override {}
    void Update(ZQEventQueue&) override {}
    // Only notes the request and changes nothing, so the menu under test stays alive after a click
    // that would leave it.
    void ChangeScene(const std::string& sceneType, const std::string&, int32_t transition) override
    {
        requested = sceneType;
        requestedTransition = transition;
    }
    std::string requested;
    // Starts at a value no test expects, so a request that was never made cannot pass for one.
    int32_t requestedTransition = -2;
};

class MenuScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first-visit help is the attract tests' concern.
        GameSettings::Get().showIntroHelp = 0;
        ASSERT_NO_FATAL_FAILURE(MakeMenu());
    }

    // Returns nothing because ASSERT_NE leaves the function with a plain return; callers wrap it
    // to notice the failure.
    void MakeMenu()
    {
        menu = MakeMenuScene(world);
        ASSERT_NE(menu, nullptr);
    }

    static ZQPoint Centre(const ScenePlacement* placement) { return PlacementCentre(placement); }
    ZQPoint Button(int32_t mode) const { return Centre(menu->MenuType()->modeButtons[size_t(mode)]); }
    ZQEntity2DGUIElement* ModeText() const { return menu->MenuType()->modeText->element.get(); }
    std::string ModeTextString() const
    {
        std::string text;
        ModeText()->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }
    void Frames(int count, float ms = 20.0f) { StepFrames(world, *menu, count, ms); }
    // Steps until the current emblem has stopped turning, at most 2 s.
    void SettleEmblems()
    {
        // previousMode is -1 when no old emblem is turning out. The loop ends there or after 100
        // steps of 20 ms, and the check below tells the two apart.
        for (int k = 0; k < 100 && menu->previousMode != -1; ++k)
            world.Step(*menu, 20.0f);
        ASSERT_EQ(menu->previousMode, -1);
    }

    PackedGuiWorld world;
    RecordingGame game;
    ZQSingleton<ZQGame> publishedGame{&game};
    // Declared last so that it is destroyed first, while the published game and the world it uses
    // still exist.
    std::unique_ptr<KLVEntityMenuScene> menu;
};

TEST_F(MenuScene, StartsOnTheDefaultEmblemWithTheVersion)
{
    KLVEntityMenuSceneType* own = menu->MenuType();
    EXPECT_EQ(menu->currentMode, 0);
    EXPECT_EQ(menu->previousMode, -1);
    ASSERT_NE(menu->Emblem(0), nullptr);
    EXPECT_TRUE(menu->Emblem(0)->IsVisible());
    EXPECT_FALSE(menu->Emblem(0)->spinning);
    // Mode 0 is the default emblem and has no button of its own under test here; the others start
    // hidden.
    for (int32_t mode = 1; mode < KLVEntityMenuSceneType::kModes; ++mode)
        EXPECT_FALSE(menu->Emblem(mode)->IsVisible()) << mode;
    EXPECT_FALSE(ModeText()->IsVisible());
    std::string version;
    own->versionText->element->GetStringProperty(GuiProp_TextGet, &version);
    EXPECT_EQ(version, "Ver. 1.0.7");
    EXPECT_FALSE(own->textTop->element->IsVisible());
    EXPECT_FALSE(own->textBottom->element->IsVisible());
    EXPECT_TRUE(menu->GetType()->IsA(ZQFourCC("KLVM")));
    EXPECT_TRUE(menu->GetType()->IsA(ZQKindScene));
    EXPECT_NE(menu->creditsFont, nullptr);
    world.Save("menu", "start");
}

TEST_F(MenuScene, HoveringTurnsTheOldEmblemOutAndTheNewOneIn)
{
    world.MoveMouse(*menu, Button(1));
    ASSERT_NO_FATAL_FAILURE(SettleEmblems());
    EXPECT_EQ(menu->currentMode, 1);

    // Straight from Tutorial to Campaign: the book turns out from 0 and is
    // hidden at a quarter turn, the banner turns in from a half turn.
    MousePosition = Button(4);
    // A step of no time: the hover is taken up but nothing has turned yet, so both angles still
    // have their starting values.
    world.Step(*menu, 0.0f);
    ZQEntity2DGUISpinningSprite* book = menu->Emblem(1);
    ZQEntity2DGUISpinningSprite* banner = menu->Emblem(4);
    EXPECT_EQ(menu->currentMode, 4);
    EXPECT_EQ(menu->previousMode, 1);
    EXPECT_FLOAT_EQ(book->angle, 0.0f);
    EXPECT_FLOAT_EQ(banner->angle, KLVEntityMenuScene::kHalfTurn);
    EXPECT_TRUE(book->IsVisible() && book->spinning);
    EXPECT_TRUE(banner->IsVisible() && banner->spinning);
    EXPECT_FALSE(ModeText()->IsVisible());
    EXPECT_EQ(ModeTextString(), menu->MenuType()->descriptions[4]);
    bool bookHidden = false, textShown = false;
    for (int k = 0; k < 60 && menu->previousMode != -1; ++k) {
        // Read before the step, because the scene is expected to act on the angle the previous
        // frame left: the book must already have passed the quarter turn in the step that hides
        // it.
        const float bookAngle = book->angle, bannerAngle = banner->angle;
        world.Step(*menu, 10.0f);
        if (!book->IsVisible() && !bookHidden) {
            bookHidden = true;
            EXPECT_GE(bookAngle, KLVEntityMenuScene::kQuarterTurn);
            EXPECT_FALSE(book->spinning);
        }
        // A positive fade rate marks the start of the fade-in, which may come only when the banner
        // is past three quarters of a turn. The flag keeps the check to the first such frame.
        if (ModeText()->fadeRate > 0.0f && !textShown) {
            textShown = true;
            EXPECT_GT(bannerAngle, KLVEntityMenuScene::kThreeQuarterTurn);
        }
    }
    EXPECT_TRUE(bookHidden);
    EXPECT_TRUE(textShown);
    EXPECT_FALSE(banner->spinning);
    // The banner started at a half turn and went on through a full one, so an angle below the half
    // turn shows that it wrapped round to the front.
    EXPECT_LT(banner->angle, KLVEntityMenuScene::kHalfTurn);
    EXPECT_EQ(menu->previousMode, -1);
    // 30 frames of 20 ms give the description 600 ms to fade in fully.
    Frames(30);
    EXPECT_TRUE(ModeText()->IsVisible());
    EXPECT_EQ(ModeText()->GetAlpha(), 255u);
    world.Save("menu", "hover-campaign");
}

TEST_F(MenuScene, LeavingTheButtonsReturnsToTheDefaultEmblem)
{
    world.MoveMouse(*menu, Button(5));
    ASSERT_NO_FATAL_FAILURE(SettleEmblems());
    // A point on none of the buttons, which counts as choosing mode 0, and that mode has an empty
    // description.
    world.MoveMouse(*menu, {320, 470});
    EXPECT_EQ(menu->currentMode, 0);
    EXPECT_EQ(menu->previousMode, 5);
    EXPECT_EQ(ModeTextString(), "");
    ASSERT_NO_FATAL_FAILURE(SettleEmblems());
    EXPECT_TRUE(menu->Emblem(0)->IsVisible());
    EXPECT_FALSE(menu->Emblem(5)->IsVisible());
}

TEST_F(MenuScene, QuickStartAndArcadeShareTheBattleEmblem)
{
    world.MoveMouse(*menu, Button(2));
    ASSERT_NO_FATAL_FAILURE(SettleEmblems());
    world.MoveMouse(*menu, Button(3));
    EXPECT_EQ(menu->currentMode, 3);
    // The shared emblem turns in again instead of being hidden as the old one.
    EXPECT_EQ(menu->previousMode, -1);
    ZQEntity2DGUISpinningSprite* battle = menu->Emblem(3);
    ASSERT_EQ(battle, menu->Emblem(2));
    // SettleEmblems would return at once here, as previousMode is already -1 while the shared
    // emblem still turns. A fixed 40 frames, 800 ms, are run instead.
    Frames(40);
    EXPECT_TRUE(battle->IsVisible());
    EXPECT_FALSE(battle->spinning);
    EXPECT_EQ(ModeTextString(), menu->MenuType()->descriptions[3]);
    world.Save("menu", "hover-arcade");
}

TEST_F(MenuScene, HoverWaitsForTheTurnToFinish)
{
    world.MoveMouse(*menu, Button(1));
    // The first turn has only just begun, so this hover is seen and put off, not taken.
    world.MoveMouse(*menu, Button(2));
    // Still turning: the second button is not taken yet.
    EXPECT_EQ(menu->currentMode, 1);
    ASSERT_NO_FATAL_FAILURE(SettleEmblems());
    // The mouse has not moved since. The hover is looked at again in each step, so one more after
    // the turn is enough to take the second button.
    world.Step(*menu, 20.0f);
    EXPECT_EQ(menu->currentMode, 2);
}

TEST(MenuCredits, OpacityRisesAtTheBottomAndFallsAtTheTop)
{
    // Opacity is twice the distance from the nearer edge, 20 at the top and 378 at the bottom,
    // held to 255. At y 50 it is 2 * 30 = 60, at y 320 it is 2 * 58 = 116, and at y 250 the 256 is
    // cut to 255.
    const struct {
        int32_t y;
        uint32_t alpha;
    } rows[] = {{21, 2}, {50, 60}, {148, 255}, {200, 255}, {250, 255}, {260, 236}, {320, 116}, {377, 2}};
    for (const auto& row : rows)
        EXPECT_EQ(KLVEntityMenuScene::CreditsAlpha(row.y), row.alpha) << row.y;
}

TEST_F(MenuScene, CreditsRollForTheirTimeAndCloseThemselves)
{
    std::string credits;
    for (int k = 1; k <= 40; ++k)
        credits += (k % 5 == 0 ? std::string() : "Credit line " + std::to_string(k)) + "\r\n";
    world.folder.Write("resources/credits.txt", credits);
    // Goes to Campaign first so that there is a description for the credits to hide and clear;
    // from the default emblem the last check would prove nothing.
    world.MoveMouse(*menu, Button(4));
    ASSERT_NO_FATAL_FAILURE(SettleEmblems());
    world.Click(*menu, Centre(menu->MenuType()->creditsButton));
    ASSERT_TRUE(menu->creditsShowing);
    EXPECT_EQ(menu->creditLines.size(), 40u);
    // No mode is current while the credits roll; 0 comes back only when they close.
    EXPECT_EQ(menu->currentMode, -1);
    EXPECT_FALSE(ModeText()->IsVisible());
    // (1175 - 300) / 20 = 43.75 s, of which the click's last frame took 16 ms.
    Frames(400, 100.0f);
    world.Save("menu", "credits");
    // With the click's 16 ms the roll has now run 40 + 3.7 + 0.016 = 43.716 s, just short of
    // 43.75. The three frames of 20 ms below bring it to 43.776 s and over the end.
    Frames(37, 100.0f);
    EXPECT_TRUE(menu->creditsShowing);
    Frames(3, 20.0f);
    EXPECT_FALSE(menu->creditsShowing);
    EXPECT_EQ(menu->currentMode, 0);
    EXPECT_TRUE(menu->Emblem(0)->IsVisible());
    // Back on the default emblem, the campaign's description is gone.
    EXPECT_EQ(ModeTextString(), "");
}

TEST_F(MenuScene, CreditsAreCappedAndAMissingFileDoesNothing)
{
    // Without the file (an empty file system) the button does nothing.
    ZQFileSystem* pack = CurrentFileSystem;
    ZQFileSystem none;
    // The global points at a local object only for this one call and is put back before the
    // checks, so nothing later reads from the empty file system.
    CurrentFileSystem = &none;
    menu->OnMouseUp(Centre(menu->MenuType()->creditsButton), 1);
    CurrentFileSystem = pack;
    EXPECT_FALSE(menu->creditsShowing);
    EXPECT_EQ(menu->currentMode, 0);

    std::string credits;
    // Goes over both limits at once: 2100 lines against kMaxCreditLines, and 300 characters
    // against the 200 kept of each. The letter changes with the line, so a first line of 'a' shows
    // that the start of the file is kept.
    for (int k = 0; k < 2100; ++k)
        credits += std::string(300, char('a' + k % 26)) + "\n";
    world.folder.Write("resources/credits.txt", credits);
    // Called directly to check the limits without opening the roll; the click below then loads and
    // shows it.
    ASSERT_TRUE(menu->LoadCredits());
    ASSERT_EQ(menu->creditLines.size(), KLVEntityMenuScene::kMaxCreditLines);
    EXPECT_EQ(menu->creditLines.front(), std::string(200, 'a'));
    // A second click closes the roll.
    world.Click(*menu, Centre(menu->MenuType()->creditsButton));
    ASSERT_TRUE(menu->creditsShowing);
    world.Click(*menu, Centre(menu->MenuType()->creditsButton));
    EXPECT_FALSE(menu->creditsShowing);
}

TEST_F(MenuScene, PlayButtonsWaitForWhatTheyStart)
{
    KLVEntityMenuSceneType* own = menu->MenuType();
    // Quick Start plays in the in-game scene, Arcade leads to the player
    // select, Campaign and Online have their screens.
    for (int32_t mode : {2, 3, 4, 5})
        EXPECT_FALSE(own->modeButtons[size_t(mode)]->element->IsDisabled()) << mode;
    EXPECT_FALSE(own->optionsButton->element->IsDisabled()) << "the pack has the options box";
    EXPECT_FALSE(own->quitButton->element->IsDisabled());
    EXPECT_FALSE(own->creditsButton->element->IsDisabled());

    // Arcade's click makes the match the player select fills and hands over
    // with the menu's transition.
    EXPECT_EQ(game.requested, "");
    world.Click(*menu, Button(3));
    EXPECT_EQ(game.requested, "KLVPlayerSelectScene");
    EXPECT_EQ(game.requestedTransition, 3);
    EXPECT_NE(CurrentGameInstance, nullptr);
    // Drops the match Arcade made, so the Campaign click starts without one and none is left over
    // for later tests.
    SetCurrentGameInstance(nullptr);
    world.Click(*menu, Button(4));
    EXPECT_EQ(game.requested, "KLVCampaignScene");
    EXPECT_EQ(game.requestedTransition, 3);
}

TEST_F(MenuScene, EscapeAndQuitEndTheGame)
{
    world.Key(*menu, 27);
    EXPECT_TRUE(game.IsQuitRequested());

    // The first game has already been asked to quit, so a new recorder is published to show that
    // the button asks by itself.
    RecordingGame second;
    ZQSingleton<ZQGame> published(&second);
    world.Click(*menu, Centre(menu->MenuType()->quitButton));
    EXPECT_TRUE(second.IsQuitRequested());

    // With a box open, Escape is the box's.
    RecordingGame third;
    ZQSingleton<ZQGame> publishedThird(&third);
    menu->ShowMessageBox("Hello", 7, 1, nullptr, nullptr);
    // The box takes the key and closes, so no dialog is open afterwards and the request to quit
    // never reaches the third game.
    world.Key(*menu, 27);
    EXPECT_FALSE(third.IsQuitRequested());
    EXPECT_EQ(menu->GetOpenDialogCount(), 0u);
}

} // namespace
