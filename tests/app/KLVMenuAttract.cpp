// The main menu with the game object behind it, on the built content pack:
// the dimmed background match, the attract mode when the mouse rests, the
// replacement of the match, the introduction help and the menu's sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <string>

#include "MenuTestSteps.h"
#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/files/ZQFile.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/widgets/ZQEntity2DGUISpinningSprite.h"
#include "support/PackedGuiWorld.h"

namespace {

// Drives a real menu scene over a published game object and packed content: menu time passes only
// in the frames a test steps, and the mouse is wherever MousePosition says. SetUp fills the game's
// registry and players; a test then calls MakeMenu once its settings are ready, steps frames, and
// reads the menu's fields, its background match and the played sounds. GameSettings, MousePosition
// and CurrentGameInstance are shared by the whole process, so tests set the values they depend on
// and withdraw a match they started.
class MenuWithGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings outlive a test, so each starts from the defaults. The introduction help is
        // switched off because it opens a dialog, and an open dialog keeps the attract mode from
        // starting.
        GameSettings::Get().Reset();
        GameSettings::Get().showIntroHelp = 0;
        KLVGameRegistry& registry = game.Registry();
        registry.LoadPalette(world.screen.GetPixelFormat());
        registry.GatherPowerUpTypes();
        registry.LoadSoundTable();
        // The background match needs a board set and two different players. A fatal failure here
        // makes GoogleTest skip the test body, but TearDown still runs and must cope with a null
        // menu.
        ASSERT_GE(registry.ScanBoardsets(), 1);
        ASSERT_GE(game.LoadPlayers(), 2);
    }

    void TearDown() override
    {
        // The menu goes first: as a fixture member it would otherwise live until after TearDown
        // and so outlast the sound table released on the next line.
        menu.reset();
        game.Registry().ReleaseSoundTable();
    }

    void MakeMenu()
    {
        // A fatal assertion only leaves this method, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        menu = MakeMenuScene(world);
        ASSERT_NE(menu, nullptr);
    }

    static ZQPoint Centre(const ScenePlacement* placement) { return PlacementCentre(placement); }
    void Frames(int count, float ms = 20.0f) { StepFrames(world, *menu, count, ms); }
    // Played sounds are recognised by their contents, so tests pass these bytes to PlaysOf. A file
    // that can't be opened gives an empty string.
    std::string FileBytes(const char* path)
    {
        ZQFile* file = world.files.OpenFile(path, 5);
        if (!file)
            return {};
        std::string bytes(size_t(file->GetSize()), '\0');
        file->ReadBytes(int32_t(bytes.size()), bytes.data());
        world.files.CloseFile(file);
        return bytes;
    }
    // Rests the mouse until the attract mode starts: 30 s of 100 ms frames.
    void RestUntilAttract()
    {
        MousePosition = {320, 470};
        // A frame of no length lets the menu take in the new mouse position without adding rest
        // time. Then 299 frames make 29.9 s, still too early, and one more reaches 30.0 s.
        Frames(1, 0.0f);
        Frames(299, 100.0f);
        ASSERT_FALSE(menu->attract);
        Frames(1, 100.0f);
        ASSERT_TRUE(menu->attract);
    }

    // Members are destroyed from the last to the first: the menu, the published pointer, the game
    // it points to, and the world with its screen, files and sounds at the end. Keep this order
    // when adding members.
    PackedGuiWorld world;
    KLVGame game;
    ZQSingleton<ZQGame> publishedGame{&game};
    std::unique_ptr<KLVEntityMenuScene> menu;
};

TEST_F(MenuWithGame, ADimmedComputerMatchPlaysBehindTheButtons)
{
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    ASSERT_NE(menu->background, nullptr);
    KLVGameInstance* match = menu->background->Game();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->soundOn, 0);
    ASSERT_TRUE(match->PlayerOf(1) && match->PlayerOf(0));
    EXPECT_EQ(match->PlayerOf(1)->playerId, game.FindPlayer(std::string(KLVEntityMenuScene::kBluePlayerId))->playerId);
    EXPECT_EQ(match->PlayerOf(0)->playerId, game.FindPlayer(std::string(KLVEntityMenuScene::kRedPlayerId))->playerId);
    MousePosition = {320, 470};
    Frames(100);
    const ZQImageSurface& back = *menu->backgroundSurface->GetSurface();
    // The peak is measured, not the average, so a single undimmed patch would show as a red above
    // 12. Blue peaking higher than red shows the tint.
    const BrightestChannels brightest = Brightest(back.Pixels(), size_t(back.Width()) * back.Height());
    EXPECT_LE(brightest.red, 12);
    EXPECT_GT(brightest.blue, brightest.red);
    world.Save("menu", "background-match");
}

TEST_F(MenuWithGame, OutsideTheAttractModeUpdatesAndDrawsTakeTurns)
{
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    KLVGameInstance* match = menu->background->Game();
    // The banner clock runs down with match time: it counts the updates. A
    // still multimedia clock keeps the match's own timed banners away, and
    // no ball reaches a goal line in the 625 ms of match time.
    match->clock = [] { return 100000u; };
    // So large that it can't run out: the test uses up only 625 of it, and every update leaves a
    // changed value to detect.
    match->bannerTime = 100000.0f;
    match->bannerText = "x";
    int draws = 0, updates = 0;
    float banner = match->bannerTime;
    for (int k = 0; k < 50; ++k) {
        // A pixel of movement each frame keeps the attract mode away.
        MousePosition = {300 + k % 2, 300};
        // A draw hands the surface's dirty parts to the screen; an update
        // may leave the match unmoved, so every frame starts with some dirt.
        static constexpr ZQRect kSpot{10, 20, 10, 20};
        menu->backgroundSurface->AddDirtyRect(&kSpot, false);
        world.Step(*menu, 20.0f);
        const bool drew = menu->backgroundSurface->GetDirtyRects()->GetCount() == 0;
        const bool updated = match->bannerTime != banner;
        banner = match->bannerTime;
        EXPECT_NE(drew, updated) << "frame " << k;
        draws += drew ? 1 : 0;
        updates += updated ? 1 : 0;
    }
    // Fifty frames of 20 ms give 25 updates, and each moves the match on by 25 ms, so 100000 - 625
    // = 99375 is left.
    EXPECT_FLOAT_EQ(match->bannerTime, 100000.0f - 25 * 25.0f);
    EXPECT_EQ(draws, 25);
    EXPECT_EQ(updates, 25);
    EXPECT_EQ(match->soundOn, 0);
}

TEST_F(MenuWithGame, RestingMouseStartsTheAttractModeAndAMoveEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    KLVEntityMenuSceneType* own = menu->MenuType();
    const int spins = world.sounds.PlaysOf(FileBytes("resources\\sounds\\menusettransition.wav"));
    // The state of the play buttons depends on the content and the game, so it is recorded now and
    // compared on return. Mode 0 has no entry: mode m is stored at index m - 1.
    std::vector<bool> disabledBefore;
    for (int32_t mode = 1; mode < KLVEntityMenuSceneType::kModes; ++mode)
        disabledBefore.push_back(own->modeButtons[size_t(mode)]->element->IsDisabled());
    // A mark on the menu's match (an offline match has no chat room) tells
    // it from the next, which may take its place in memory.
    menu->background->Game()->chatRoomId = 4242;
    ASSERT_NO_FATAL_FAILURE(RestUntilAttract());
    EXPECT_EQ(world.sounds.PlaysOf(FileBytes("resources\\sounds\\menusettransition.wav")), spins + 1);
    // A new, audible match, under the dimmed old frame fading out.
    ASSERT_NE(menu->background, nullptr);
    EXPECT_NE(menu->background->Game()->chatRoomId, 4242);
    EXPECT_EQ(menu->background->Game()->soundOn, 1);
    // The fade began in this frame.
    EXPECT_FLOAT_EQ(menu->crossFadeTimer, KLVEntityMenuScene::kCrossFadeMs - 100.0f);
    EXPECT_EQ(menu->currentMode, -1);
    EXPECT_FLOAT_EQ(menu->Emblem(0)->SpinType()->speed, KLVEntityMenuScene::kAttractEmblemSpeed);
    std::string caption;
    own->textTop->element->GetStringProperty(GuiProp_TextGet, &caption);
    EXPECT_EQ(caption, "DEMO MODE");
    own->textBottom->element->GetStringProperty(GuiProp_TextGet, &caption);
    EXPECT_EQ(caption, "Move the mouse to return to the menu.");
    // Fifty frames of 20 ms catch the picture about one second into the fade. The next hundred
    // bring it to 3.1 s, by when the fade is over, the buttons are hidden and the caption is fully
    // opaque.
    Frames(50);
    world.Save("attract", "cross-fade");
    Frames(100);
    EXPECT_FALSE(own->quitButton->element->IsVisible());
    EXPECT_FALSE(own->modeButtons[1]->element->IsVisible());
    EXPECT_TRUE(own->textTop->element->IsVisible());
    EXPECT_EQ(own->textTop->element->GetAlpha(), 255u);
    EXPECT_LE(menu->crossFadeTimer, 0.0f);
    world.Save("attract", "demo");

    // One pixel is enough.
    MousePosition = {321, 470};
    Frames(1);
    EXPECT_FALSE(menu->attract);
    EXPECT_EQ(menu->background->Game()->soundOn, 0);
    // Leaving uses its own fade length, of which this first 20 ms frame is already spent. Sound
    // and emblem speed change at once, while the buttons get the 800 ms of the next 40 frames to
    // return.
    EXPECT_FLOAT_EQ(menu->crossFadeTimer, KLVEntityMenuScene::kLeaveFadeMs - 20.0f);
    EXPECT_EQ(menu->currentMode, 0);
    EXPECT_FLOAT_EQ(menu->Emblem(0)->SpinType()->speed, KLVEntityMenuScene::kEmblemSpeed);
    Frames(40);
    EXPECT_TRUE(own->quitButton->element->IsVisible());
    EXPECT_FALSE(own->quitButton->element->IsDisabled());
    // Play buttons come back as they were.
    for (int32_t mode = 1; mode < KLVEntityMenuSceneType::kModes; ++mode) {
        EXPECT_TRUE(own->modeButtons[size_t(mode)]->element->IsVisible()) << "mode " << mode;
        EXPECT_EQ(own->modeButtons[size_t(mode)]->element->IsDisabled(), disabledBefore[size_t(mode - 1)])
            << "mode " << mode;
    }
    EXPECT_FALSE(own->textTop->element->IsVisible());
    world.Save("attract", "back-to-menu");
}

TEST_F(MenuWithGame, ADialogOrTheCreditsKeepTheAttractModeAway)
{
    world.folder.Write("resources/credits.txt", "Kolvane\r\n");
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    MousePosition = {320, 470};
    menu->ShowMessageBox("Hello", 3, 1, nullptr, nullptr);
    // 320 frames of 100 ms are 32 s, past the 30 s of rest that would otherwise start the attract
    // mode.
    Frames(320, 100.0f);
    EXPECT_FALSE(menu->attract);
    world.Key(*menu, 13);
    ASSERT_EQ(menu->GetOpenDialogCount(), 0u);

    world.Click(*menu, Centre(menu->MenuType()->creditsButton));
    ASSERT_TRUE(menu->creditsShowing);
    Frames(320, 100.0f);
    EXPECT_FALSE(menu->attract);
    EXPECT_TRUE(menu->creditsShowing);
}

TEST_F(MenuWithGame, TheMatchIsReplacedEveryThirtySeconds)
{
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    // A mark (an offline match has no chat room) tells the first match from
    // the next, which may take its place in memory.
    menu->background->Game()->chatRoomId = 4242;
    // Swinging between x 300 and 301 counts as movement, so 29.9 s pass without the attract mode.
    // The last round, k = 298, leaves the mouse at (300, 300); going to (300, 301) below is a move
    // too, so the change at 30.0 s is the regular replacement.
    for (int k = 0; k < 299; ++k) {
        MousePosition = {300 + k % 2, 300};
        world.Step(*menu, 100.0f);
    }
    EXPECT_EQ(menu->background->Game()->chatRoomId, 4242);
    MousePosition = {300, 301};
    world.Step(*menu, 100.0f);
    EXPECT_NE(menu->background->Game()->chatRoomId, 4242);
    EXPECT_FALSE(menu->attract);
    EXPECT_FLOAT_EQ(menu->crossFadeTimer, KLVEntityMenuScene::kCrossFadeMs - 100.0f);
    EXPECT_FLOAT_EQ(menu->restartTimer, 0.0f);
}

TEST_F(MenuWithGame, NothingToPlayLeavesTheBackdropStill)
{
    // The board sets must go before the menu is made, since the background match already exists
    // when MakeMenu returns.
    game.Registry().ClearBoardsets();
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    EXPECT_EQ(menu->background, nullptr);
    EXPECT_NE(menu->backgroundSurface, nullptr);
    MousePosition = {320, 470};
    Frames(320, 100.0f);
    EXPECT_FALSE(menu->attract);
    world.Save("menu", "no-match");
}

TEST_F(MenuWithGame, TheIntroductionHelpShowsOnTheFirstVisitOnly)
{
    // The file in the folder takes the place of the packed one. Of its 5000 bytes the box shows
    // 1023, the 1000 a's and the first 23 b's: long text is cut, not refused.
    world.folder.Write("resources/help/Intro.help", std::string(1000, 'a') + std::string(4000, 'b'));
    GameSettings::Get().showIntroHelp = 1;
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    ASSERT_EQ(menu->GetOpenDialogCount(), 1u);
    auto* box = dynamic_cast<ZQEntityMessageBox*>(menu->GetTopDialog());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, std::string(1000, 'a') + std::string(23, 'b'));
    EXPECT_EQ(GameSettings::Get().showIntroHelp, 0);
    world.Save("menu", "intro-help");
    world.Key(*menu, 13);
    EXPECT_EQ(menu->GetOpenDialogCount(), 0u);

    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    EXPECT_EQ(menu->GetOpenDialogCount(), 0u);
}

TEST_F(MenuWithGame, ThePacksOwnHelpComesWholeOutOfTheArchive)
{
    const std::string help = FileBytes("resources\\help\\Intro.help");
    ASSERT_FALSE(help.empty());
    ASSERT_LE(help.size(), kSceneHelpBytes);
    GameSettings::Get().showIntroHelp = 1;
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    auto* box = dynamic_cast<ZQEntityMessageBox*>(menu->GetTopDialog());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, help);
}

TEST_F(MenuWithGame, TheTutorialWaitsForItsSceneAndBoardSetThenSetsUpTheMatch)
{
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    KLVEntityMenuSceneType* own = menu->MenuType();
    world.Step(*menu, 20.0f);
    // Quick start plays in the registered in-game scene; the tutorial also
    // needs board set 1, which the pack has.
    EXPECT_FALSE(own->modeButtons[2]->element->IsDisabled());
    ASSERT_FALSE(own->modeButtons[1]->element->IsDisabled());
    // The registry's own list, changed in place: the menu looks at it again as it steps, so
    // turning id 1 into 0 disables the button after one frame and turning it back enables it. The
    // iterator stays valid because no entry is added or removed.
    std::vector<BoardsetEntry>& sets = game.Registry().boardsets;
    const auto tutorial = std::find_if(sets.begin(), sets.end(), [](const BoardsetEntry& e) { return e.id == 1; });
    ASSERT_NE(tutorial, sets.end());
    tutorial->id = 0;
    world.Step(*menu, 20.0f);
    EXPECT_TRUE(own->modeButtons[1]->element->IsDisabled()) << "without board set 1 the tutorial waits";
    tutorial->id = 1;
    world.Step(*menu, 20.0f);
    ASSERT_FALSE(own->modeButtons[1]->element->IsDisabled());
    const BoardsetEntry& tutorialSet = *tutorial;

    world.Click(*menu, Centre(own->modeButtons[1]));
    EXPECT_TRUE(game.IsChangePending());
    EXPECT_EQ(menu->background, nullptr);
    ASSERT_NE(CurrentGameInstance, nullptr);
    KLVGameInstance& match = *CurrentGameInstance;
    EXPECT_EQ(match.state, 2);
    EXPECT_EQ(match.localMatch, 1);
    EXPECT_EQ(match.board ? match.board->path : std::string(), tutorialSet.path);
    KLVPlayer* human = game.FindPlayer(std::string(KLVEntityMenuScene::kDefaultHumanId));
    KLVPlayer* computer = game.FindPlayer(std::string(KLVEntityMenuScene::kDefaultComputerId));
    ASSERT_TRUE(human && computer);
    // Here the players' own records take the sides, unlike the background match with its copies,
    // so pointers can be compared.
    EXPECT_EQ(match.sidePlayers[1], human);
    EXPECT_EQ(match.sidePlayers[0], computer);
    EXPECT_EQ(human->colour, 1);
    EXPECT_EQ(computer->colour, 0);
    EXPECT_TRUE(human->HasLocalControl());
    ASSERT_NE(computer->control, nullptr);
    EXPECT_EQ(computer->control->kind, KLVPlayerControl::kComputer);
    // The current match is process-wide, so it is withdrawn to let the next test begin without
    // one.
    SetCurrentGameInstance(nullptr);
}

TEST_F(MenuWithGame, QuickStartPlaysTheDefaultHumanEvenWhenTheLastPlayerIsAComputer)
{
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    KLVEntityMenuSceneType* own = menu->MenuType();
    // A remembered computer can't take the human side, so quick start falls back on the default
    // human. The remembered colour 0 still counts: the human plays colour 0 and the computer gets
    // 1, yet the human stays on side 1, as side and colour are separate.
    GameSettings::Get().lastPlayerId = KLVEntityMenuScene::kDefaultComputerId;
    GameSettings::Get().lastOpponentId = "";
    GameSettings::Get().lastArenaId = 0;
    GameSettings::Get().lastPlayerColour = 0;
    world.Step(*menu, 20.0f);
    world.Click(*menu, Centre(own->modeButtons[2]));
    EXPECT_TRUE(game.IsChangePending());
    ASSERT_NE(CurrentGameInstance, nullptr);
    KLVGameInstance& match = *CurrentGameInstance;
    KLVPlayer* human = game.FindPlayer(std::string(KLVEntityMenuScene::kDefaultHumanId));
    KLVPlayer* computer = game.FindPlayer(std::string(KLVEntityMenuScene::kDefaultComputerId));
    ASSERT_TRUE(human && computer);
    EXPECT_EQ(match.sidePlayers[1], human);
    EXPECT_EQ(match.sidePlayers[0], computer);
    EXPECT_EQ(human->colour, 0);
    EXPECT_EQ(computer->colour, 1);
    ASSERT_NE(match.board, nullptr);
    EXPECT_NE(match.board->id, 1u) << "never the tutorial's boards";
    EXPECT_FALSE(match.board->hidden);
    EXPECT_EQ(GameSettings::Get().lastArenaId, int32_t(match.board->id));
    EXPECT_EQ(GameSettings::Get().lastPlayerId, KLVEntityMenuScene::kDefaultHumanId);
    EXPECT_EQ(match.state, 2);
    SetCurrentGameInstance(nullptr);
}

TEST_F(MenuWithGame, EachNewEmblemPlaysOneSpin)
{
    ASSERT_NO_FATAL_FAILURE(MakeMenu());
    const std::string spin = FileBytes("resources\\sounds\\menuspin.wav");
    ASSERT_FALSE(spin.empty());
    const ZQPoint tutorial = Centre(menu->MenuType()->modeButtons[1]);
    world.MoveMouse(*menu, tutorial);
    EXPECT_EQ(world.sounds.PlaysOf(spin), 1);
    // Moves of up to two pixels stay on the same button, so none of the 60 plays again. Leaving
    // the button afterwards changes the emblem once more and makes the second play.
    for (int k = 0; k < 60; ++k)
        world.MoveMouse(*menu, {tutorial.x + k % 3, tutorial.y});
    EXPECT_EQ(world.sounds.PlaysOf(spin), 1);
    world.MoveMouse(*menu, {320, 470});
    EXPECT_EQ(world.sounds.PlaysOf(spin), 2);
}

} // namespace
