// The arcade road through the real game: the menu's Battle button, the
// player select with a profile of the player's own against a computer
// opponent, the board select on the pack "Sprint", and one round in the
// in-game scene.
#include "support/GameRoad.h"

#include "MenuTestSteps.h"
#include "RoadSteps.h"
#include "support/RoadStages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/KLVProfileFile.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "app/scenes/select/KLVEntityBoardSelectScene.h"
#include "app/scenes/select/KLVEntityCreatePlayerScene.h"
#include "app/scenes/select/KLVEntityPlayerSelectScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQGuid.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"

namespace {

// Two tests drive the game through a callback that stages.Run calls with each frame. The callback
// looks up which scenes are showing, then acts on stages.step: it waits until a condition holds,
// sends input and calls Next, so the effect of a click is looked at in a later step. Returning
// true keeps the game running and false gives the road up. What the steps see goes into locals
// declared before Run and is checked once the run is over, and the profile files are then read
// from disk to show what the game stored.
const char* const kTest = "GameRoadBattle";
constexpr int32_t kSprint = 50;

// The middle in whole pixels: edges at 10 and 31 give 41 / 2 = 20, which still lies inside the
// element.
ZQPoint Centre(const ZQEntity2DGUIElement* element)
{
    ZQRect rect;
    element->GetRect(&rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void ClickAt(ZQPoint at) { GameRoad::Click(at.x, at.y); }

TEST(GameRoad, BattleLeadsThroughPlayerAndBoardSelectIntoARound)
{
    GameRoad road;
    // The list below has one row for each name, in the same order, and the row says what that step
    // waits for. Battle waits for the player select, for instance, and Opponent for the board
    // select. A step added here needs its row at the same place.
    enum Stage { ToMenu, Battle, Players, Opponent, Arenas, Start, Intro, Setup, Play, Done };
    RoadStages stages(kTest, {
                                 {"the menu", kRoadLoadSeconds},
                                 {"the player select", 10},
                                 {"the opponent chosen", 10},
                                 {"the board select", 10},
                                 {"Sprint on the board select", 10},
                                 {"the round", 10},
                                 {"the intro's end", 10},
                                 {"play", 20},
                                 {"the round's end", 600},
                                 {"the game's end", 10},
                             });
    const int32_t& waited = stages.waited;
    // Negative means that the wait for the wheel has not begun; the Arenas step puts the frame's
    // time here once.
    double settledFrom = -1.0;
    KLVPlayer* zoe = nullptr;
    std::string profileFile;
    bool battleLive = false, helpShown = false, sprintShown = false, roundOver = false;
    const bool played = stages.Run(
        road, Done,
        [&](GameRoad::Frame& frame) {
            KLVGame& game = frame.game;
            auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
            auto* players = GameRoad::Showing<KLVEntityPlayerSelectScene>(game);
            auto* arenas = GameRoad::Showing<KLVEntityBoardSelectScene>(game);
            auto* play = GameRoad::Showing<KLVEntityLocalGameScene>(game);
            switch (stages.step) {
            case ToMenu: {
                if (!SceneSettled(menu, waited))
                    return true;
                // The player's own profile, remembered as the last player.
                zoe = AddProfile(game, "ZOE");
                // The path is worked out while the profile is at hand, because the check after the
                // run reopens the file by this string alone.
                profileFile = KLVGame::ProfileFolder() + KLVProfileFile::FileName(*zoe);
                // This has to be set before the click on Battle: the player select is expected to
                // open with this profile already in slot 0.
                GameSettings::Get().lastPlayerId = GuidToText(zoe->playerId);
                GameSettings::Get().lastOpponentId = "";
                const ScenePlacement* battle = menu->MenuType()->modeButtons[3];
                battleLive = !battle->element->IsDisabled();
                GameRoad::SaveFrame(game, kTest, "1-menu");
                ClickAt(PlacementCentre(battle));
                stages.Next(Battle);
                return true;
            }
            case Battle:
                // 1. Player select: the first visit shows its help.
                if (!players)
                    return true;
                // This look comes before the settled test, whose early return would otherwise skip
                // the frames in which the help is still open. The flag keeps it to one picture.
                if (players->GetOpenDialogCount() > 0 && !helpShown) {
                    helpShown = true;
                    GameRoad::SaveFrame(game, kTest, "2-player-help");
                }
                if (!SceneSettled(players, waited))
                    return true;
                EXPECT_EQ(players->SlotProfile(0), zoe);
                // Slot 0 is filled from the remembered player, so the screen already stands at
                // choosing the opponent, and the click below is meant for the right-hand side.
                EXPECT_EQ(players->selectionStage, 1);
                // The opponent: the first computer player on the right.
                ClickAt(Centre(players->Element(KLVPS_Player2Select)));
                stages.Next(Players);
                return true;
            case Players:
                // The click needs some frames to take effect, so the slots are read 1.5 seconds
                // after it.
                if (stages.Within(1.5))
                    return true;
                EXPECT_EQ(players->selectionStage, 2);
                // An empty slot skips this check without failing; that the opponent is a computer
                // player is tested again on the running match in the Start step.
                if (KLVPlayer* opponent = players->SlotProfile(1)) {
                    EXPECT_TRUE(opponent->computer);
                }
                GameRoad::SaveFrame(game, kTest, "3-players");
                ClickAt(Centre(players->Element(KLVPS_NextBtn)));
                stages.Next(Opponent);
                return true;
            case Opponent:
                // 2. Board select: its help, then the pack list.
                if (!SceneSettled(arenas, waited))
                    return true;
                stages.Next(Arenas);
                return true;
            case Arenas: {
                auto* list = dynamic_cast<ZQEntity2DGUIListBox*>(arenas->Element(KLVBS_ArenaPackList));
                // Without the list or its arrow there is nothing to click, so the road stops here
                // and played comes out false instead of waiting out the step.
                if (!list || !list->downArrow)
                    return false;
                // The list's arrow steps down to Sprint, one pack a click; the
                // wheel then settles on its arena.
                const bool onSprint = arenas->SelectedPack() && arenas->SelectedPack()->name == "Sprint";
                // Clicks go out at counts 1, 11, 21 and so on, which leaves ten frames for a click
                // to change the selection before the next one. They stop as soon as Sprint is
                // selected, so the list is not stepped past it.
                if (!onSprint && waited % 10 == 1 && stages.Within(3.4))
                    ClickAt(Centre(list->downArrow.get()));
                // After 3.4 seconds the step goes on even without Sprint, so that a missing pack
                // shows up as a failed check on the name and not just as a step that ran out of
                // time.
                if (!onSprint && stages.Within(3.4))
                    return true;
                // The wheel's turn to the pack's arena.
                if (settledFrom < 0.0)
                    settledFrom = frame.ms;
                if (frame.ms - settledFrom < 850.0)
                    return true;
                EXPECT_TRUE(arenas->SelectedPack() && arenas->SelectedPack()->name == "Sprint");
                // The list's pack and the wheel's arena are separate values: the line above checks
                // the first, this one the second, which follows only when the wheel has turned.
                sprintShown = arenas->selectedBoardset == kSprint;
                GameRoad::SaveFrame(game, kTest, "4-arenas");
                ClickAt(Centre(arenas->Element(KLVBS_NextBtn)));
                stages.Next(Start);
                return true;
            }
            case Start:
                if (!play)
                    return true;
                EXPECT_EQ(play->game->board->id, uint32_t(kSprint));
                // The colours are 0 and 1, so 1 - colour is the other seat: with ZOE at 1 the
                // opponent is PlayerOf(0). The test thus holds whichever colour she plays.
                EXPECT_EQ(play->game->PlayerOf(1 - zoe->colour)->computer, 1);
                stages.Next(Intro);
                // Falling through looks at the phase in the same frame, where play has just been
                // found to be there.
                [[fallthrough]];
            case Intro:
                // 3. The round: the intro, a click to start, play.
                if (play->phase == KLVEntityLocalGameScene::kIntro)
                    return true;
                stages.Next(Setup);
                [[fallthrough]];
            case Setup:
                if (play->phase == KLVEntityLocalGameScene::kSetup) {
                    // A click goes out at counts 59, 119 and so on until the phase changes, so one
                    // that comes too early to start the round does not stall the road.
                    if (waited % 60 == 59)
                        GameRoad::Click(320, 240);
                    return true;
                }
                stages.Next(Play);
                return true;
            case Play: {
                // The mouse is moved before the phase is looked at, so the paddle gets its input
                // on each frame of the step.
                PlayTheMouseAt(SweptX(waited), waited);
                if (waited == 120)
                    GameRoad::SaveFrame(game, kTest, "5-play");
                if (play && play->phase == KLVEntityLocalGameScene::kPlay)
                    return true;
                // The round is over: without a pause box to leave by, the road
                // ends here.
                roundOver = play && play->phase == KLVEntityLocalGameScene::kRoundOver;
                stages.ShotThenQuit("6-round-over", Done);
                return true;
            }
            case Done:
                return true;
            }
            return false;
        },
        1800.0);
    EXPECT_TRUE(played);
    EXPECT_TRUE(battleLive);
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(sprintShown);
    EXPECT_TRUE(roundOver);
    // The match wrote ZOE's saved game when it started.
    KLVPlayer reread;
    // A fresh player is filled from the file, so the checks below see what reached the disk and
    // not what the game held in memory. The ASSERTs stop the test before a missing match is
    // dereferenced.
    ASSERT_TRUE(ReadProfileBack(profileFile, reread)) << profileFile;
    ASSERT_NE(reread.savedMatch, nullptr);
    EXPECT_EQ(reread.savedMatch->boardsetId, kSprint);
}

// A new user's first profile: Create on the player select opens the
// create-player dialog, which takes "zoe" and a password by typed keys; OK
// stores the profile as "ZOE" and seats it as player 1.
TEST(GameRoad, BattlesCreateButtonMakesTheFirstProfileThroughItsDialog)
{
    GameRoad road;
    enum Stage { ToMenu, Battle, Create, Type, Accept, Done };
    RoadStages stages(kTest, {
                                 {"the menu", kRoadLoadSeconds},
                                 {"the player select", 10},
                                 {"the create-player dialog", 2},
                                 {"the typed name", 10},
                                 {"the profile seated", 2},
                                 {"the game's end", 10},
                             });
    const int32_t& waited = stages.waited;
    // Found in the Create step and used again in Type while the dialog is still open; Accept,
    // which waits for the dialog to close, no longer touches it.
    KLVEntityCreatePlayerScene* create = nullptr;
    std::string profileFolder;
    const bool made = stages.Run(road, Done, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* players = GameRoad::Showing<KLVEntityPlayerSelectScene>(game);
        switch (stages.step) {
        case ToMenu:
            if (!SceneSettled(menu, waited))
                return true;
            ClickAt(PlacementCentre(menu->MenuType()->modeButtons[3]));
            stages.Next(Battle);
            return true;
        case Battle:
            if (!SceneSettled(players, waited))
                return true;
            ClickAt(Centre(players->Element(KLVPS_Create1Btn)));
            stages.Next(Create);
            return true;
        case Create:
            // The dialog belongs to the player select, so it is looked for there and not as the
            // showing scene. The cast also gives null while no such dialog is open, and the step
            // waits.
            create = players ? dynamic_cast<KLVEntityCreatePlayerScene*>(players->FindDialogScene(ZQKindCreatePlayer))
                             : nullptr;
            if (!create)
                return true;
            EXPECT_FALSE(create->editing);
            // The order follows the dialog's fields: the name, the password, then the password
            // once more, with Tab moving on between them.
            GameRoad::TypeText("zoe");
            GameRoad::PressKey(SDLK_TAB);
            GameRoad::TypeText("pw1");
            GameRoad::PressKey(SDLK_TAB);
            GameRoad::TypeText("pw1");
            stages.Next(Type);
            return true;
        case Type:
            if (stages.Within(0.2))
                return true;
            // The dialog still holds the name as it was typed; the capitals appear only on the
            // stored profile, which Accept compares with "ZOE".
            EXPECT_EQ(create->name, "zoe");
            GameRoad::SaveFrame(game, kTest, "5-create-player");
            profileFolder = KLVGame::ProfileFolder();
            ClickAt(PlacementCentre(create->CreateType()->okButton));
            stages.Next(Accept);
            return true;
        case Accept: {
            // The slot is read only once the dialog has closed, since OK has to be handled before
            // the new profile can be seated.
            if (!players || players->GetOpenDialogCount() > 0)
                return true;
            KLVPlayer* seated = players->SlotProfile(0);
            EXPECT_TRUE(seated && seated->name == "ZOE");
            stages.ShotThenQuit("6-profile-made", Done);
            return true;
        }
        case Done:
            return true;
        }
        return false;
    });
    // The folder's path is set in the Type step, so the scan below makes sense only if the road
    // got that far.
    ASSERT_TRUE(made);
    bool stored = false;
    for (const auto& entry : std::filesystem::directory_iterator(profileFolder)) {
        if (entry.path().extension() != ".lpl")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        // Built from iterators, the string keeps zero bytes, so the searches cover the whole file
        // and do not end at the first zero. The extra parentheses keep the line from being read as
        // a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // One file with the name is enough, so the result is gathered over the loop, whereas the
        // password must be absent from each profile file read.
        stored = stored || bytes.find("ZOE") != std::string::npos;
        EXPECT_EQ(bytes.find("pw1"), std::string::npos) << "the password never in clear";
    }
    EXPECT_TRUE(stored);
}

}  // namespace
