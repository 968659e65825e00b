// The campaign road through the real game: the menu's Campaign button, the
// campaign help, a profile and "The Gauntlet" chosen on the screen, Next
// into a round against the first opponent; and after a restart the screen
// offers to resume that match.
#include "support/GameRoad.h"

#include "MenuTestSteps.h"
#include "RoadSteps.h"
#include "support/RoadStages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/campaign/KLVEntityCampaignScene.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"
#include "gui/widgets/ZQGuiProperty.h"

namespace {

// One test runs the game twice on the same GameRoad, so the second run finds the files that the
// first one left. The first run goes from the menu into a round and ends it by taking the bricks
// away; the second goes back to the campaign screen and reads what is offered there. Both use a
// callback that acts on the current step, waits by returning true and moves on with Next.
// ChooseZoeAndTheGauntlet serves both runs and is called frame after frame until it reports that
// the choice stands. The values seen are kept in locals and compared after each run.
const char* const kTest = "GameRoadCampaign";
constexpr int32_t kGauntlet = 6;

// A missing placement or element gives an empty text, so a comparison fails with a readable
// message instead of a crash.
std::string Text(const ScenePlacement* placement)
{
    std::string text;
    if (placement && placement->element)
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

void ClickCentre(const ZQEntity2DGUIElement& element)
{
    ZQRect rect;
    element.GetRect(&rect);
    GameRoad::Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// One step of choosing ZOE and the Gauntlet with the mouse: the wheel's
// arrows until ZOE faces front, then the Gauntlet's line of the list.
// True once both are chosen.
bool ChooseZoeAndTheGauntlet(KLVEntityCampaignScene& scene, int32_t waited)
{
    const KLVPlayer* profile = scene.SelectedProfile();
    const CampaignPack* campaign = scene.SelectedCampaign();
    // Success is read from the scene's own selection and not assumed from a click, so a click made
    // in one call is confirmed by a later one.
    if (profile && profile->name == "ZOE" && campaign && campaign->packId == kGauntlet)
        return true;
    // At most one click in forty frames, starting at count 0, gives the wheel or the list time to
    // answer before the selection is judged again.
    if (waited % 40 != 0)
        return false;
    KLVEntityCampaignSceneType* own = scene.CampaignType();
    // The profile comes first: while the wrong one faces front the function returns before it
    // reaches the list, so the campaign is clicked only with ZOE selected.
    if (!profile || profile->name != "ZOE") {
        // The wheel does not wrap: whichever arrow turns it on.
        auto* wheel = dynamic_cast<ZQEntity2DGUIImageWheel*>(own->playerSelect->element.get());
        // The arrows take turns: counts 0 and 80 click the right one, count 40 the left. At an end
        // of the wheel one arrow does nothing, and the next turn tries the other.
        ZQEntity2DGUIElement* arrow = wheel ? (waited / 40 % 2 ? wheel->leftArrow : wheel->rightArrow).get() : nullptr;
        if (arrow)
            ClickCentre(*arrow);
        return false;
    }
    // Only the first three lines of the list are tried; a Gauntlet further down would not be
    // clicked, and the caller's step would run out of time.
    for (size_t i = 0; i < scene.packs.size() && i < 3; ++i)
        if (scene.packs[i].packId == kGauntlet) {
            const ZQEntity2DGUIElement& list = *own->arenaPackList->element;
            // Lines are 24 pixels high and 12 reaches the middle of one: the third line, i = 2, is
            // clicked at 60 pixels below the list's top.
            GameRoad::Click(list.x + 60, list.y + 24 * int32_t(i) + 12);
        }
    return false;
}

TEST(GameRoad, CampaignStartsAStageAndOffersToResumeItAfterARestart)
{
    GameRoad road;
    // The names pair off in order with the rows below, each row telling what its step waits for,
    // so both lists have to be changed together.
    enum Stage { ToMenu, ToCampaign, Help, Choose, InGame, Ready, Play, Tally, Done };
    RoadStages stages(kTest, {
                                 {"the menu", kRoadLoadSeconds},
                                 {"the campaign screen", 10},
                                 {"the campaign's help closed", 10},
                                 {"ZOE and the Gauntlet chosen", 20},
                                 {"the round", 10},
                                 {"READY TO PLAY", 30},
                                 {"ten seconds of play", 20},
                                 {"the tally", 10},
                                 {"the game's end", 10},
                             });
    // The id is kept and not the pointer, because the second run loads its players anew and ZOE
    // has to be found again among them.
    ZQGuid zoeId;
    bool helpShown = false;
    std::string opponent, boardset;
    const int32_t& waited = stages.waited;
    const bool played = stages.Run(road, Done, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* campaign = GameRoad::Showing<KLVEntityCampaignScene>(game);
        auto* scene = GameRoad::Showing<KLVEntityLocalGameScene>(game);
        switch (stages.step) {
        case ToMenu: {
            if (!SceneSettled(menu, waited))
                return true;
            // 1. A profile of the test's own, then the menu's Campaign.
            zoeId = AddProfile(game, "ZOE")->playerId;
            ScenePlacement* button = menu->MenuType()->modeButtons[4];
            EXPECT_FALSE(button->element->IsDisabled()) << "Campaign is live";
            const ZQPoint at = PlacementCentre(button);
            GameRoad::Click(at.x, at.y);
            stages.Next(ToCampaign);
            return true;
        }
        case ToCampaign:
            if (!campaign)
                return true;
            stages.Next(Help);
            // The scene is known to be there in this frame, so its dialogs can be looked at
            // without waiting for another one.
            [[fallthrough]];
        case Help:
            // 2. The first visit shows the campaign's help.
            if (campaign->GetOpenDialogCount() == 1 && !helpShown) {
                helpShown = true;
                GameRoad::SaveFrame(game, kTest, "1-help");
                GameRoad::PressKey(SDLK_RETURN);
            }
            // Both halves are needed: no open dialog may also mean that the help has not come up
            // yet, and helpShown tells the two cases apart.
            if (campaign->GetOpenDialogCount() != 0 || !helpShown)
                return true;
            stages.Next(Choose);
            return true;
        case Choose:
            // 3. ZOE and the Gauntlet, then Next.
            if (!ChooseZoeAndTheGauntlet(*campaign, waited))
                return true;
            // The text for a campaign with no match under way; the second run expects the offer to
            // resume instead.
            EXPECT_EQ(Text(campaign->CampaignType()->campaignScore), "CLICK NEXT TO START CAMPAIGN");
            GameRoad::SaveFrame(game, kTest, "2-campaign");
            ClickCentre(*campaign->CampaignType()->nextButton->element);
            stages.Next(InGame);
            return true;
        case InGame:
            if (!scene)
                return true;
            // The computer may sit at either colour. Seat 0 is named if it is a computer player,
            // otherwise seat 1 is, so the name is the opponent's whichever side ZOE plays.
            opponent = scene->game->PlayerOf(0) && scene->game->PlayerOf(0)->computer
                           ? scene->game->PlayerOf(0)->name
                           : scene->game->PlayerOf(1)->name;
            boardset = scene->game->board ? scene->game->board->name : "";
            stages.Next(Ready);
            [[fallthrough]];
        case Ready: {
            std::string status;
            // Until the text element exists the status stays empty, the phrase is not found and
            // the step goes on waiting.
            if (ZQEntity2DGUIElement* text = scene->Element(KLVGE_InitStatusTxt))
                text->GetStringProperty(GuiProp_TextGet, &status);
            if (status.find("READY TO PLAY ... CLICK TO START") == std::string::npos)
                return true;
            GameRoad::Click(320, 240);
            stages.Next(Play);
            return true;
        }
        case Play: {
            // 4. Ten seconds of the round against the first opponent, the
            // mouse sweeping the paddle.
            PlayTheMouseAt(SweptX(waited), waited);
            if (waited == 300)
                GameRoad::SaveFrame(game, kTest, "3-round");
            if (stages.Within(10.0))
                return true;
            // 5. Every brick that can break goes, so the round ends as a
            // player ends it; the tally then counts on the darkened board.
            scene->game->layer->RemoveObjectsOfKind(KLVKindBrick, true);
            stages.Next(Tally);
            return true;
        }
        case Tally:
            // The phases are compared by order, so a later phase of the tally counts as well,
            // should the first one pass between two looks.
            if (!scene || scene->phase < KLVEntityLocalGameScene::kBricksRow)
                return true;
            stages.ShotThenQuit("4-tally", Done);
            return true;
        case Done:
            return true;
        }
        return false;
    });
    ASSERT_TRUE(played);
    EXPECT_EQ(opponent, "Rookie");
    EXPECT_EQ(boardset, "First Steps");

    // After a restart: the record and its saved match came back from ZOE's
    // file, and the first stage offers to resume.
    enum Again { Menu, Campaign, Hover, Over };
    RoadStages again(kTest, {
                                {"the menu", kRoadLoadSeconds},
                                {"ZOE and the Gauntlet chosen again", 20},
                                {"the tooltip on the first opponent", 10},
                                {"the game's end", 10},
                            });
    std::string resumeText, tooltip;
    // No stage has this number, so the check after the run fails if the record was never found.
    // The second run's own result is not looked at; these values stand in for it.
    int32_t recordStage = -1;
    bool savedMatch = false;
    again.Run(road, Over, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* campaign = GameRoad::Showing<KLVEntityCampaignScene>(game);
        switch (again.step) {
        case Menu: {
            if (!SceneSettled(menu, again.waited))
                return true;
            const ZQPoint at = PlacementCentre(menu->MenuType()->modeButtons[4]);
            GameRoad::Click(at.x, at.y);
            again.Next(Campaign);
            return true;
        }
        case Campaign:
            if (!campaign)
                return true;
            EXPECT_EQ(campaign->GetOpenDialogCount(), 0u) << "the help shows on the first visit only";
            if (!ChooseZoeAndTheGauntlet(*campaign, again.waited))
                return true;
            if (const KLVPlayer* zoe = game.FindPlayer(zoeId)) {
                // The campaigns are keyed by the pack's number as a byte, hence the cast of
                // kGauntlet.
                const auto it = zoe->campaigns.find(uint8_t(kGauntlet));
                if (it != zoe->campaigns.end()) {
                    recordStage = it->second->stage;
                    savedMatch = it->second->match != nullptr;
                }
            }
            // Read once the choice stands, since the stage texts belong to the selected player and
            // campaign.
            resumeText = Text(campaign->CampaignType()->stageScores[0]);
            again.Next(Hover);
            [[fallthrough]];
        case Hover: {
            const ZQPoint logo = KLVEntityCampaignScene::OpponentLogoAt(0);
            // The mouse is put on the same point of the first opponent's logo on each frame, 30
            // pixels in from the given corner, while the tooltip has 1.4 seconds to appear.
            GameRoad::PushMouseMove(logo.x + 30, logo.y + 30);
            if (again.Within(1.4))
                return true;
            tooltip = campaign->tooltip ? campaign->tooltip->text : "";
            again.ShotThenQuit("5-resume", Over);
            return true;
        }
        case Over:
            return true;
        }
        return false;
    });
    EXPECT_EQ(recordStage, 0);
    EXPECT_TRUE(savedMatch);
    EXPECT_EQ(resumeText, "Click\r\nNext\r\nTo\r\nResume\r\nMatch!");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // opening of the tooltip and leaves the rest of its text free.
    EXPECT_EQ(tooltip.rfind("Game In Progress\r\n\r\nBoard: 1/25\r\n", 0), 0u) << tooltip;
}

} // namespace
