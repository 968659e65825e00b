// The campaign road through the real game: the menu's Campaign button, the
// campaign help, a profile and "The Gauntlet" chosen on the screen, Next
// into a round against the first opponent; and after a restart the screen
// offers to resume that match.
#include "support/GameRoad.h"

#include "MenuTestSteps.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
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

const char* const kTest = "GameRoadCampaign";
constexpr int32_t kGauntlet = 6;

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
    if (profile && profile->name == "ZOE" && campaign && campaign->packId == kGauntlet)
        return true;
    if (waited % 40 != 0)
        return false;
    KLVEntityCampaignSceneType* own = scene.CampaignType();
    if (!profile || profile->name != "ZOE") {
        // The wheel does not wrap: whichever arrow turns it on.
        auto* wheel = dynamic_cast<ZQEntity2DGUIImageWheel*>(own->playerSelect->element.get());
        ZQEntity2DGUIElement* arrow = wheel ? (waited / 40 % 2 ? wheel->leftArrow : wheel->rightArrow).get() : nullptr;
        if (arrow)
            ClickCentre(*arrow);
        return false;
    }
    for (size_t i = 0; i < scene.packs.size() && i < 3; ++i)
        if (scene.packs[i].packId == kGauntlet) {
            const ZQEntity2DGUIElement& list = *own->arenaPackList->element;
            GameRoad::Click(list.x + 60, list.y + 24 * int32_t(i) + 12);
        }
    return false;
}

TEST(GameRoad, CampaignStartsAStageAndOffersToResumeItAfterARestart)
{
    GameRoad road;
    enum Stage { ToMenu, ToCampaign, Help, Choose, InGame, Ready, Play, Tally, Done };
    Stage stage = ToMenu;
    int32_t waited = 0;
    StageClock stageTime;
    ZQGuid zoeId;
    bool helpShown = false;
    std::string opponent, boardset;
    int status = road.Run([&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        ++waited;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* campaign = GameRoad::Showing<KLVEntityCampaignScene>(game);
        auto* scene = GameRoad::Showing<KLVEntityLocalGameScene>(game);
        switch (stage) {
        case ToMenu: {
            if (!SceneSettled(menu, waited))
                return stageTime.Within(frame, kRoadLoadSeconds);
            // 1. A profile of the test's own, then the menu's Campaign.
            auto profile = std::make_unique<KLVPlayer>();
            profile->name = "ZOE";
            KLVPlayer* zoe = profile.get();
            EXPECT_TRUE(game.AddPlayer(std::move(profile)));
            zoeId = zoe->playerId;
            ScenePlacement* button = menu->MenuType()->modeButtons[4];
            EXPECT_FALSE(button->element->IsDisabled()) << "Campaign is live";
            const ZQPoint at = PlacementCentre(button);
            GameRoad::Click(at.x, at.y);
            stage = ToCampaign;
            waited = 0;
            stageTime.Restart(frame);
            return true;
        }
        case ToCampaign:
            if (!campaign)
                return stageTime.Within(frame, 10.0);
            stage = Help;
            waited = 0;
            stageTime.Restart(frame);
            [[fallthrough]];
        case Help:
            // 2. The first visit shows the campaign's help.
            if (campaign->GetOpenDialogCount() == 1 && !helpShown) {
                helpShown = true;
                GameRoad::SaveFrame(game, kTest, "1-help");
                GameRoad::PressKey(SDLK_RETURN);
            }
            if (campaign->GetOpenDialogCount() != 0 || !helpShown)
                return stageTime.Within(frame, 10.0);
            stage = Choose;
            waited = 0;
            stageTime.Restart(frame);
            return true;
        case Choose:
            // 3. ZOE and the Gauntlet, then Next.
            if (!ChooseZoeAndTheGauntlet(*campaign, waited))
                return stageTime.Within(frame, 20.0);
            EXPECT_EQ(Text(campaign->CampaignType()->campaignScore), "CLICK NEXT TO START CAMPAIGN");
            GameRoad::SaveFrame(game, kTest, "2-campaign");
            ClickCentre(*campaign->CampaignType()->nextButton->element);
            stage = InGame;
            waited = 0;
            stageTime.Restart(frame);
            return true;
        case InGame:
            if (!scene)
                return stageTime.Within(frame, 10.0);
            opponent = scene->game->PlayerOf(0) && scene->game->PlayerOf(0)->computer
                           ? scene->game->PlayerOf(0)->name
                           : scene->game->PlayerOf(1)->name;
            boardset = scene->game->board ? scene->game->board->name : "";
            stage = Ready;
            waited = 0;
            stageTime.Restart(frame);
            [[fallthrough]];
        case Ready: {
            std::string status;
            if (ZQEntity2DGUIElement* text = scene->Element(KLVGE_InitStatusTxt))
                text->GetStringProperty(GuiProp_TextGet, &status);
            if (status.find("READY TO PLAY ... CLICK TO START") == std::string::npos)
                return stageTime.Within(frame, 30.0);
            GameRoad::Click(320, 240);
            stage = Play;
            waited = 0;
            stageTime.Restart(frame);
            return true;
        }
        case Play: {
            // 4. Ten seconds of the round against the first opponent, the
            // mouse sweeping the paddle.
            const int32_t mouseX = 320 + int32_t(200.0 * std::sin(waited / 40.0));
            GameRoad::PushMouseMove(mouseX, 240);
            if (waited % 90 == 0)
                GameRoad::Click(mouseX, 240);
            if (waited == 300)
                GameRoad::SaveFrame(game, kTest, "3-round");
            if (stageTime.Within(frame, 10.0))
                return true;
            // 5. Every brick that can break goes, so the round ends as a
            // player ends it; the tally then counts on the darkened board.
            scene->game->layer->RemoveObjectsOfKind(KLVKindBrick, true);
            stage = Tally;
            waited = 0;
            stageTime.Restart(frame);
            return true;
        }
        case Tally:
            if (!scene || scene->phase < KLVEntityLocalGameScene::kBricksRow)
                return stageTime.Within(frame, 10.0);
            GameRoad::SaveFrame(game, kTest, "4-tally");
            stage = Done;
            GameRoad::PushQuit();
            return true;
        case Done:
            return stageTime.Within(frame, 10.0);
        }
        return false;
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(stage, Done) << "stopped at stage " << int(stage) << " after " << road.FramesRun() << " frames";
    EXPECT_EQ(opponent, "Rookie");
    EXPECT_EQ(boardset, "First Steps");

    // After a restart: the record and its saved match came back from ZOE's
    // file, and the first stage offers to resume.
    enum Again { Menu, Campaign, Chosen, Hover, Over };
    Again again = Menu;
    std::string resumeText, tooltip;
    int32_t recordStage = -1;
    bool savedMatch = false;
    waited = 0;
    stageTime = StageClock{};
    status = road.Run([&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        ++waited;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* campaign = GameRoad::Showing<KLVEntityCampaignScene>(game);
        switch (again) {
        case Menu: {
            if (!SceneSettled(menu, waited))
                return stageTime.Within(frame, kRoadLoadSeconds);
            const ZQPoint at = PlacementCentre(menu->MenuType()->modeButtons[4]);
            GameRoad::Click(at.x, at.y);
            again = Campaign;
            waited = 0;
            stageTime.Restart(frame);
            return true;
        }
        case Campaign:
            if (!campaign)
                return stageTime.Within(frame, 10.0);
            EXPECT_EQ(campaign->GetOpenDialogCount(), 0u) << "the help shows on the first visit only";
            if (!ChooseZoeAndTheGauntlet(*campaign, waited))
                return stageTime.Within(frame, 20.0);
            if (const KLVPlayer* zoe = game.FindPlayer(zoeId)) {
                const auto it = zoe->campaigns.find(uint8_t(kGauntlet));
                if (it != zoe->campaigns.end()) {
                    recordStage = it->second->stage;
                    savedMatch = it->second->match != nullptr;
                }
            }
            resumeText = Text(campaign->CampaignType()->stageScores[0]);
            again = Hover;
            waited = 0;
            stageTime.Restart(frame);
            [[fallthrough]];
        case Hover: {
            const ZQPoint logo = KLVEntityCampaignScene::OpponentLogoAt(0);
            GameRoad::PushMouseMove(logo.x + 30, logo.y + 30);
            if (stageTime.Within(frame, 1.4))
                return true;
            tooltip = campaign->tooltip ? campaign->tooltip->text : "";
            GameRoad::SaveFrame(game, kTest, "5-resume");
            again = Over;
            GameRoad::PushQuit();
            return true;
        }
        case Chosen:
        case Over:
            return stageTime.Within(frame, 10.0);
        }
        return false;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(again, Over);
    EXPECT_EQ(recordStage, 0);
    EXPECT_TRUE(savedMatch);
    EXPECT_EQ(resumeText, "Click\r\nNext\r\nTo\r\nResume\r\nMatch!");
    EXPECT_EQ(tooltip.rfind("Game In Progress\r\n\r\nBoard: 1/25\r\n", 0), 0u) << tooltip;
}

} // namespace
