// The player select on the built content pack: the stage it starts at and
// how it advances, the toggles, the hand-over to the match, the questions,
// resuming a saved game, deleting profiles, Escape, and the wheel's scroll
// bar.
#include "SelectTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/KLVLocalPlayerControl.h"
#include "app/KLVProfileFile.h"
#include "app/scenes/select/KLVEntityPlayerSelectScene.h"
#include "app/scenes/select/KLVWheelSlider.h"
#include "board/model/Board.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/render/ZQRawImage.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"
#include "gui/widgets/ZQEntity2DGUISlider.h"

namespace {

// Builds the player select scene over the profiles and settings that a test prepares, and drives
// it by clicks, keys or direct calls. The usual order is AddProfile, then Remember or SaveMatch,
// then Make, because the scene takes its starting slots from the remembered ids. Results are read
// from the scene's slots and stage, from game.requested for the scene asked for next, and from
// CurrentGameInstance for the match handed over.
class PlayerSelectTest : public SelectSceneTest {
protected:
    // The scene is released while the world and game it uses still stand. googletest calls only
    // the most derived TearDown, so the base one has to be called here.
    void TearDown() override
    {
        scene.reset();
        SelectSceneTest::TearDown();
    }

    void Make()
    {
        // Assigning over a live scene would build the new one before the old one is destroyed, so
        // a test that needs a second scene resets this pointer first. The assertion below leaves
        // only this helper, which is why callers wrap Make in ASSERT_NO_FATAL_FAILURE.
        scene = world.Create<KLVEntityPlayerSelectScene>("KLVPlayerSelectScene", "KLVPlayerSelectScene", ZQKindScene);
        ASSERT_NE(scene, nullptr);
        world.Step(*scene);
    }

    // Null stands for nobody and is stored as an empty id. This has to run before Make to have an
    // effect on the starting stage.
    void Remember(const KLVPlayer* first, const KLVPlayer* second)
    {
        GameSettings::Get().lastPlayerId = first ? GuidToText(first->playerId) : "";
        GameSettings::Get().lastOpponentId = second ? GuidToText(second->playerId) : "";
    }

    ZQEntity2DGUIElement* E(int32_t index) const { return scene->Element(index); }
    void Click(int32_t index) { world.Click(*scene, Centre(E(index))); }
    // Yes or No to the question on top.
    void Answer(int32_t key)
    {
        // Without an open dialog the key would go to the scene itself, and the test would go on as
        // if a question had been answered.
        ASSERT_NE(scene->GetTopDialog(), nullptr);
        world.Key(*scene, key);
    }

    // A saved match of the Sprint set for a profile, against the opponent.
    static void SaveMatch(KLVPlayer& player, const KLVPlayer& opponent, int32_t boardIndex, int32_t lives,
                          int32_t score = 120, int32_t opponentScore = 0)
    {
        // Built afresh, so a call replaces any match the profile already had. Colour 1 and input
        // mode 1 are what a resumed player is later expected to have: colour 1 and the keyboard.
        auto saved = std::make_unique<SavedMatch>();
        saved->boardsetId = kSprintSet;
        saved->boardIndex = boardIndex;
        saved->lives = lives;
        saved->score = score;
        saved->opponentScore = opponentScore;
        saved->colour = 1;
        saved->inputMode = 1;
        saved->opponentId = opponent.playerId;
        saved->opponentIsComputer = opponent.computer;
        player.savedMatch = std::move(saved);
    }

    std::unique_ptr<KLVEntityPlayerSelectScene> scene;
};

// ---- Start and stages --------------------------------------------------------------

TEST_F(PlayerSelectTest, StartsAtTheStageTheRememberedProfilesGive)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* ray = AddProfile("RAY");
    KLVPlayer* gone = AddProfile("GONE");
    // The text is copied while the profile exists. After the deletion it is still a well-formed
    // id, but one that finds no profile, which is different from an empty setting.
    const std::string goneId = GuidToText(gone->playerId);
    ASSERT_TRUE(game.DeletePlayer(gone->playerId));
    struct Case {
        const char* what;
        std::string first, second;
        int32_t stage;
        bool computer;
        const KLVPlayer* slot1;
    };
    // Slot 1 is decided first and accepts only a human; without it the opponent's id counts for
    // nothing, so the last two rows stay at stage 0. An opponent that is found leads to stage 2,
    // and one that is missing leaves stage 1. The computer flag drops to false only for a human
    // opponent that was found.
    const Case cases[] = {
        {"nothing remembered", "", "", 0, true, nullptr},
        {"only player 1", GuidToText(zoe->playerId), "", 1, true, zoe},
        {"both, a computer opponent", GuidToText(zoe->playerId), kRookieId, 2, true, zoe},
        {"both, a human opponent", GuidToText(zoe->playerId), GuidToText(ray->playerId), 2, false, zoe},
        {"the opponent was deleted", GuidToText(zoe->playerId), goneId, 1, true, zoe},
        {"player 1 names a computer", kRookieId, GuidToText(zoe->playerId), 0, true, nullptr},
        {"an opponent without player 1", "", kRookieId, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set as text and not through Remember, which needs a live profile and so could not name
        // the deleted one.
        GameSettings::Get().lastPlayerId = c.first;
        GameSettings::Get().lastOpponentId = c.second;
        ASSERT_NO_FATAL_FAILURE(Make());
        EXPECT_EQ(scene->selectionStage, c.stage);
        EXPECT_EQ(scene->computerOpponent, c.computer ? 1 : 0);
        EXPECT_EQ(scene->SlotProfile(0), c.slot1);
        EXPECT_EQ(Text(E(KLVPS_Name1)), c.slot1 ? c.slot1->name : "");
        // Player 2's half waits for player 1, and Next for both.
        for (int32_t part : {KLVPS_Player2Select, KLVPS_Player2Slider, KLVPS_Player2SelectTitle, KLVPS_Create2Btn,
                             KLVPS_Edit2Btn, KLVPS_Delete2Btn, KLVPS_HumanToggleBtn, KLVPS_ComputerToggleBtn})
            EXPECT_EQ(E(part)->IsVisible(), c.slot1 != nullptr) << part;
        EXPECT_EQ(E(KLVPS_NextBtn)->IsDisabled(), c.stage != 2);
        EXPECT_EQ(E(KLVPS_NextBtn)->IsPulsing(), c.stage == 2);
        scene.reset();
    }
}

TEST_F(PlayerSelectTest, OnlyTheWheelOrSliderOfTheStagesSlotAdvancesIt)
{
    ASSERT_NO_FATAL_FAILURE(Make());
    ASSERT_EQ(scene->selectionStage, 0);
    // Slot 2's wheel is hidden and the mouse wheel over its half does nothing.
    MousePosition = {480, 264};
    // The scene tells the halves apart by the global pointer position, not by an argument: x 480
    // lies in slot 2's half of the 640 wide screen and x 160 in slot 1's.
    scene->OnMouseWheel(1);
    EXPECT_EQ(scene->selectionStage, 0);
    EXPECT_EQ(scene->SlotProfile(0), nullptr) << "slot 1 keeps its profile while its stage is open";
    // The mouse wheel over slot 1's half.
    MousePosition = {160, 264};
    scene->OnMouseWheel(-1);
    EXPECT_EQ(scene->selectionStage, 1);
    // The stage moves on at once, but the slot takes its profile from the wheel, so the wheel gets
    // 120 steps of 16 to turn before the slot is read.
    for (int k = 0; k < 120; ++k)
        world.Step(*scene, 16.0f);
    ASSERT_NE(scene->SlotProfile(0), nullptr) << "now slot 1 follows its wheel";
    EXPECT_FALSE(scene->SlotProfile(0)->computer);
    // Slot 1's wheel again: the stage stays.
    world.Click(*scene, Centre(E(KLVPS_Player1Select)));
    EXPECT_EQ(scene->selectionStage, 1);
    // A press on slot 2's slider moves it on.
    ASSERT_TRUE(E(KLVPS_Player2Slider)->IsVisible());
    auto* slider = dynamic_cast<ZQEntity2DGUISlider*>(E(KLVPS_Player2Slider));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->handle, nullptr);
    // The middle of the handle and not of the bar, because the press has to take hold of the
    // handle for the drag below.
    const ZQPoint knob = Centre(slider->handle.get());
    // Sent without a release, so the drag stays open over the next steps. The stage already
    // advances on the press.
    scene->OnMouseDown(knob, 1);
    EXPECT_EQ(scene->selectionStage, 2);
    EXPECT_TRUE(slider->dragging);
    // Dragged to its left end, the bar brings the wheel's last item round.
    MousePosition = {knob.x - 200, knob.y};
    world.Step(*scene);
    world.Step(*scene);
    int32_t count = 0, current = -1;
    scene->Wheel(1)->GetIntProperty(GuiProp_WheelItemCount, &count);
    scene->Wheel(1)->GetIntProperty(GuiProp_WheelCurrent, &current);
    // A bar at its left end stands at 0, which asks for the middle of the last item. With four
    // items that would be 0.875 of the way round, as the WheelSliderCoupling test shows.
    EXPECT_EQ(current, count - 1);
    scene->OnMouseUp({knob.x, 470}, 1);
    EXPECT_FALSE(slider->dragging) << "the drag ends wherever the button comes up";
    world.Step(*scene);
    ASSERT_NE(scene->SlotProfile(1), nullptr);
    EXPECT_TRUE(scene->SlotProfile(1)->computer);
    EXPECT_FALSE(E(KLVPS_NextBtn)->IsDisabled());
    world.Save("PlayerSelect", "both-chosen");
}

// ---- Toggles and the hand-over -----------------------------------------------------

TEST_F(PlayerSelectTest, TogglesSetTheirFlagsAndTheHandOverGivesEachPlayerItsDevice)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* ray = AddProfile("RAY");
    Remember(zoe, Player(kRookieId));
    ASSERT_NO_FATAL_FAILURE(Make());
    ASSERT_EQ(scene->selectionStage, 2);
    Click(KLVPS_BlueToggleBtn);
    Click(KLVPS_KeyboardToggleBtn);
    int32_t state = -1;
    E(KLVPS_BlueToggleBtn)->GetIntProperty(GuiProp_ToggleState, &state);
    EXPECT_EQ(state, 1);
    // Only blue was clicked; red has to fall to 0 by itself, as the two colours exclude each
    // other.
    E(KLVPS_RedToggleBtn)->GetIntProperty(GuiProp_ToggleState, &state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(scene->player1Blue, 1);
    EXPECT_EQ(scene->player1Mouse, 0);

    // A human opponent: the wheel lists the human profiles from its first.
    Click(KLVPS_HumanToggleBtn);
    EXPECT_EQ(scene->computerOpponent, 0);
    ZQEntity2DGUIImageWheel* wheel = scene->Wheel(1);
    int32_t current = -1;
    wheel->GetIntProperty(GuiProp_WheelCurrent, &current);
    EXPECT_EQ(current, 0);
    // Counted from the game's list and not taken as 2, because the default player is human as well
    // and stands on the same wheel.
    size_t humans = 0;
    for (const auto& player : game.Players())
        humans += player->computer ? 0 : 1;
    EXPECT_EQ(wheel->Model().Items().size(), humans);
    // Put into the slot directly instead of turning the wheel. No step may come before
    // AssignPlayers, since a step lets the slot take its wheel's item again, and that need not be
    // RAY.
    scene->SetSlotProfile(1, ray);
    ASSERT_TRUE(scene->AssignPlayers());
    KLVGameInstance& match = *CurrentGameInstance;
    // The side index is not the slot number: the profile of slot 0 is found at side 1 and its
    // opponent at side 0.
    EXPECT_EQ(match.sidePlayers[1], zoe);
    EXPECT_EQ(match.sidePlayers[0], ray);
    EXPECT_EQ(match.hostPlayer, zoe);
    EXPECT_EQ(match.opponentPlayer, ray);
    EXPECT_EQ(zoe->colour, 1);
    EXPECT_EQ(ray->colour, 0);
    ASSERT_TRUE(zoe->paddle && ray->paddle) << "each gets a paddle in its colour";
    EXPECT_EQ(zoe->paddle->colour, 1u);
    // This check has to pass before the casts below, which are unchecked and hold only for a local
    // control.
    ASSERT_TRUE(zoe->HasLocalControl() && ray->HasLocalControl());
    // The two humans never share a device.
    EXPECT_EQ(static_cast<KLVLocalPlayerControl*>(zoe->control.get())->inputMode, KLVLocalPlayerControl::kKeyboard);
    EXPECT_EQ(static_cast<KLVLocalPlayerControl*>(ray->control.get())->inputMode, KLVLocalPlayerControl::kMouse);
    const GameSettings& settings = GameSettings::Get();
    EXPECT_EQ(settings.lastPlayerColour, 1);
    // 1 is the keyboard, chosen above by clicking its toggle. The opponent, being human too, was
    // therefore given the mouse.
    EXPECT_EQ(settings.lastPlayerInput, 1);
    EXPECT_EQ(settings.lastOpponentId, GuidToText(ray->playerId));

    // Back to the computer: its control is the computer's.
    Click(KLVPS_ComputerToggleBtn);
    EXPECT_EQ(scene->computerOpponent, 1);
    // The toggle refills the wheel, and the slot has its new profile only after a step.
    world.Step(*scene);
    ASSERT_NE(scene->SlotProfile(1), nullptr);
    EXPECT_TRUE(scene->SlotProfile(1)->computer) << "the computer wheel's first profile";
    EXPECT_TRUE(E(KLVPS_Create2Btn)->IsDisabled());
    ASSERT_TRUE(scene->AssignPlayers());
    EXPECT_TRUE(scene->SlotProfile(1)->HasComputerControl());
}

TEST_F(PlayerSelectTest, NextAsksBeforeASavedGameIsLostAndRefusesOneProfileTwice)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* rookie = Player(kRookieId);
    Remember(zoe, rookie);
    ASSERT_NO_FATAL_FAILURE(Make());
    // The same profile in both slots: two humans, both on ZOE.
    scene->SetComputerOpponent(false);
    // The slot is set before its wheel is filled, so that the wheel comes up on that profile. The
    // step then leaves ZOE in place, which the assertion after it confirms.
    scene->SetSlotProfile(1, zoe);
    scene->FillProfileWheel(1, false);
    world.Step(*scene);
    ASSERT_EQ(scene->SlotProfile(1), zoe);
    // Only the release is sent, and Next acts on it. The refusal has to come before any scene is
    // requested or any player is handed over.
    scene->OnMouseUp(Centre(E(KLVPS_NextBtn)), 1);
    EXPECT_NE(MessageText(*scene).find("cannot use the same profile"), std::string::npos);
    EXPECT_EQ(game.requested, "");
    world.Key(*scene, 13);

    // A saved game: question 202, and only Yes goes on.
    scene->SetComputerOpponent(true);
    scene->SetSlotProfile(1, rookie);
    scene->FillProfileWheel(1, true);
    world.Step(*scene);
    // Saved after the first part of the test, so that the refusal of the doubled profile was seen
    // without this question in the way.
    SaveMatch(*zoe, *rookie, 0, 2);
    scene->OnMouseUp(Centre(E(KLVPS_NextBtn)), 1);
    ASSERT_NE(scene->GetTopDialog(), nullptr);
    EXPECT_EQ(scene->GetTopDialog()->GetDialogId(), KLVEntityPlayerSelectScene::kEraseSavedGameQuestion);
    EXPECT_EQ(MessageText(*scene), "Continuing will erase ZOE's saved game.\r\nAre you sure you wish to start a new game?");
    world.Step(*scene);
    world.Save("PlayerSelect", "erase-question");
    Answer('N');
    EXPECT_EQ(game.requested, "");
    // No leaves the match as it was: the players are handed over only after Yes, so side 1 is
    // still empty here.
    EXPECT_EQ(CurrentGameInstance->sidePlayers[1], nullptr);
    scene->OnMouseUp(Centre(E(KLVPS_NextBtn)), 1);
    Answer('Y');
    EXPECT_EQ(game.requested, "KLVBoardSelectScene");
    EXPECT_EQ(game.requestedTransition, 3);
    EXPECT_EQ(CurrentGameInstance->sidePlayers[1], zoe);
    EXPECT_NE(zoe->savedMatch, nullptr) << "the board select replaces it when the match starts";
}

// ---- Resume --------------------------------------------------------------------------

TEST_F(PlayerSelectTest, TheResumeTooltipTellsWhatWouldResume)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* ray = AddProfile("RAY");
    // The arena's name is read from the pack, so the expected tooltips follow it if the pack
    // renames the set.
    const std::string sprint = game.FindBoardset(kSprintSet)->name;
    struct Case {
        const char* what;
        const KLVPlayer* opponent;
        int32_t boardset;
        std::string tooltip;
    };
    const Case cases[] = {
        {"against the computer", Player(kRookieId), kSprintSet,
         "Resume Saved Game\r\nZOE vs. Rookie\r\nArena: " + sprint + ", Board #7\r\nScore: 300\r\nLives: 1"},
        {"against a human", ray, kSprintSet,
         "Resume Saved Game\r\nZOE vs. RAY\r\nArena: " + sprint + ", Board #7\r\nScore: 300 rounds to 2\r\nLives: 1"},
        {"the arena is gone", ray, 999,
         "Resume Saved Game\r\nUnable to resume saved game.\nOpponent or Arena Not Found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tooltip counts boards from 1, so index 6 reads as Board #7. It only prints the
        // number: the same set refuses index 3 when a resume is really tried. The opponent's score
        // of 2 shows up only against a human, as "300 rounds to 2".
        SaveMatch(*zoe, *c.opponent, 6, 1, 300, 2);
        // SaveMatch writes the Sprint set in every case, so the row's own set goes in afterwards.
        // 999 is the one that finds no arena.
        zoe->savedMatch->boardsetId = c.boardset;
        Remember(zoe, nullptr);
        ASSERT_NO_FATAL_FAILURE(Make());
        std::string tooltip;
        E(KLVPS_ResumeGameBtn)->GetStringProperty(GuiProp_Tooltip, &tooltip);
        EXPECT_EQ(tooltip, c.tooltip);
        // Holds for the lost arena too: the button goes by whether there is a saved match, while
        // the tooltip tells whether it could be resumed.
        EXPECT_FALSE(E(KLVPS_ResumeGameBtn)->IsDisabled());
        scene.reset();
    }
    zoe->savedMatch.reset();
    ASSERT_NO_FATAL_FAILURE(Make());
    std::string tooltip;
    E(KLVPS_ResumeGameBtn)->GetStringProperty(GuiProp_Tooltip, &tooltip);
    EXPECT_EQ(tooltip, "There is no saved game to resume.");
    EXPECT_TRUE(E(KLVPS_ResumeGameBtn)->IsDisabled());
}

TEST_F(PlayerSelectTest, ResumingCostsALifeAgainstTheComputerOnly)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* ray = AddProfile("RAY");
    struct Case {
        const char* what;
        const KLVPlayer* opponent;
        int32_t lives;
        int32_t livesAfter;  // 0: the saved match is gone
    };
    // Against the computer the saved count drops by one, so 4 lives become 3, and a last life
    // takes the saved match with it. Against a human the 4 stay.
    const Case cases[] = {
        {"the computer, one life", Player(kRookieId), 1, 0},
        {"the computer, four lives", Player(kRookieId), 4, 3},
        {"a human", ray, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveMatch(*zoe, *c.opponent, 2, c.lives, 450, 1);
        Remember(zoe, nullptr);
        // The game object outlives the row, so without this the request of the row before would
        // satisfy the check.
        game.requested.clear();
        ASSERT_NO_FATAL_FAILURE(Make());
        Click(KLVPS_ResumeGameBtn);
        EXPECT_EQ(game.requested, "KLVLocalGameScene");
        ASSERT_NE(CurrentGameInstance, nullptr);
        KLVGameInstance& match = *CurrentGameInstance;
        ASSERT_NE(match.board, nullptr);
        EXPECT_EQ(int32_t(match.board->id), kSprintSet);
        EXPECT_EQ(match.levelIndex, 2);
        // The running match gets the full count while the copy left in the profile is already one
        // lower: with 4 lives saved, 4 are played and 3 stay on file.
        EXPECT_EQ(match.lives[1], c.lives);
        EXPECT_EQ(match.TallyFor(zoe, 1).score, 450u);
        EXPECT_EQ(match.sidePlayers[0], c.opponent);
        EXPECT_EQ(match.state, 2);
        EXPECT_EQ(zoe->colour, 1);
        EXPECT_EQ(static_cast<KLVLocalPlayerControl*>(zoe->control.get())->inputMode, KLVLocalPlayerControl::kKeyboard);
        // A match without lives could not be resumed, so the profile must hold none at all instead
        // of one with 0 lives.
        if (c.livesAfter == 0) {
            EXPECT_EQ(zoe->savedMatch, nullptr);
        } else {
            ASSERT_NE(zoe->savedMatch, nullptr);
            EXPECT_EQ(zoe->savedMatch->lives, c.livesAfter);
        }
        EXPECT_EQ(GameSettings::Get().lastArenaId, kSprintSet);
        scene.reset();
        // The match now has players, a board and a state from this row. It is unset and then
        // replaced by an empty one, so the next row's values can only come from its own resume.
        SetCurrentGameInstance(nullptr);
        auto fresh = std::make_unique<KLVGameInstance>();
        SetCurrentGameInstance(std::move(fresh));
    }
}

TEST_F(PlayerSelectTest, ASavedGameThatCannotResumeChangesNothing)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* rookie = Player(kRookieId);
    struct Case {
        const char* what;
        int32_t boardset, boardIndex, lives;
        bool opponentKnown;
    };
    // Each row breaks one condition and keeps the others valid, so a refusal can be traced to it.
    // The Sprint set resumes at index 2 in the test before, which makes 3 the first index past its
    // end.
    const Case cases[] = {
        {"the opponent is gone", kSprintSet, 0, 2, false},
        {"the arena is gone", 999, 0, 2, true},
        {"the board is past the end", kSprintSet, 3, 2, true},
        {"a negative board", kSprintSet, -1, 2, true},
        {"no life left", kSprintSet, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveMatch(*zoe, *rookie, c.boardIndex, c.lives);
        zoe->savedMatch->boardsetId = c.boardset;
        // Flipping some bits of the first field is sure to change the id, so it no longer names
        // the opponent that was saved.
        if (!c.opponentKnown)
            zoe->savedMatch->opponentId.data1 ^= 0x5A5A5A5A;
        // A full copy, not a reference, as the point is to compare the saved match with its state
        // before the attempt.
        const SavedMatch before = *zoe->savedMatch;
        Remember(zoe, nullptr);
        // A mark that differs from the Sprint set, which a successful resume writes here. Finding
        // 7 afterwards shows that the refusal came before the settings were touched.
        GameSettings::Get().lastArenaId = 7;
        KLVGameInstance* match = CurrentGameInstance;
        game.requested.clear();
        ASSERT_NO_FATAL_FAILURE(Make());
        EXPECT_FALSE(scene->ResumeSavedGame());
        EXPECT_EQ(MessageText(*scene), "Could not Resume Saved Game.\nUnable to find Opponent or Board Set.");
        EXPECT_EQ(game.requested, "");
        // The same match object has to be current and still without a board: a resume that fails
        // halfway may not leave a partly filled match behind.
        EXPECT_EQ(CurrentGameInstance, match);
        EXPECT_EQ(match->board, nullptr);
        ASSERT_NE(zoe->savedMatch, nullptr);
        EXPECT_EQ(zoe->savedMatch->lives, before.lives);
        EXPECT_EQ(zoe->savedMatch->boardIndex, before.boardIndex);
        EXPECT_EQ(GameSettings::Get().lastArenaId, 7);
        scene.reset();
    }
}

// ---- Deleting and Escape -------------------------------------------------------------

TEST_F(PlayerSelectTest, DeletingAProfileAsksThenRemovesItAndItsFile)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* ray = AddProfile("RAY");
    // The file name is made from the profile, so it has to be worked out before the profile is
    // deleted.
    const std::string rayFile = KLVGame::ProfileFolder() + KLVProfileFile::FileName(*ray);
    ASSERT_TRUE(std::filesystem::exists(rayFile));
    Remember(zoe, ray);
    ASSERT_NO_FATAL_FAILURE(Make());
    ASSERT_EQ(scene->SlotProfile(1), ray);
    // The default player and computers are not the user's to delete.
    EXPECT_FALSE(E(KLVPS_Edit1Btn)->IsDisabled());
    EXPECT_FALSE(E(KLVPS_Delete2Btn)->IsDisabled());

    Click(KLVPS_Delete2Btn);
    ASSERT_NE(scene->GetTopDialog(), nullptr);
    EXPECT_EQ(scene->GetTopDialog()->GetDialogId(), KLVEntityPlayerSelectScene::kDeleteSlot2Question);
    EXPECT_EQ(MessageText(*scene), "Are you sure you wish to delete RAY?");
    world.Step(*scene);
    world.Save("PlayerSelect", "delete-question");
    Answer('Y');
    EXPECT_EQ(game.FindPlayer(std::string(GuidToText(zoe->playerId))), zoe);
    EXPECT_FALSE(std::filesystem::exists(rayFile));
    EXPECT_EQ(scene->SlotProfile(0), zoe) << "slot 1 keeps its profile";
    // The check is repeated after a step because the deletion changes the wheels as well, and a
    // step lets slot 1 follow its wheel. It must not slip to a neighbour of the removed entry.
    world.Step(*scene);
    EXPECT_EQ(scene->SlotProfile(0), zoe) << "and its wheel still shows it";
    EXPECT_NE(scene->SlotProfile(1), nullptr) << "slot 2 takes its wheel's first profile";

    // Slot 1, answered No, then Yes.
    Click(KLVPS_Delete1Btn);
    Answer('N');
    EXPECT_EQ(scene->SlotProfile(0), zoe);
    Click(KLVPS_Delete1Btn);
    ASSERT_EQ(scene->GetTopDialog()->GetDialogId(), KLVEntityPlayerSelectScene::kDeleteSlot1Question);
    // Copied before Yes, since zoe points at a profile that the deletion removes and may not be
    // read after it.
    const std::string zoeId = GuidToText(zoe->playerId);
    Answer('Y');
    EXPECT_EQ(game.FindPlayer(zoeId), nullptr);
    for (int k = 0; k < 5; ++k)
        world.Step(*scene);
    ASSERT_NE(scene->SlotProfile(0), nullptr);
    EXPECT_EQ(GuidToText(scene->SlotProfile(0)->playerId), kDefaultPlayerId);
    EXPECT_TRUE(E(KLVPS_Delete1Btn)->IsDisabled()) << "the default player cannot be deleted";
}

TEST_F(PlayerSelectTest, EscapeGoesToAnOpenDialogElseEndsTheMatchForTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(Make());
    scene->ShowHelp();
    ASSERT_EQ(scene->GetOpenDialogCount(), 1u);
    EXPECT_LE(MessageText(*scene).size(), 1023u);
    EXPECT_NE(MessageText(*scene).find("Player 1"), std::string::npos);
    world.Step(*scene);
    world.Save("PlayerSelect", "help");
    // The first Escape belongs to the help box alone: nothing is requested and the match lives on.
    // Only the second, with no dialog open, reaches the scene, which asks for the menu and drops
    // the match.
    world.Key(*scene, 27);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u) << "the box took Escape";
    EXPECT_EQ(game.requested, "");
    EXPECT_NE(CurrentGameInstance, nullptr);
    world.Key(*scene, 27);
    EXPECT_EQ(game.requested, "KLVMenuScene");
    EXPECT_EQ(game.requestedTransition, -1);
    EXPECT_EQ(CurrentGameInstance, nullptr);
}

TEST_F(PlayerSelectTest, TheHelpShowsItselfOnTheFirstVisitOnly)
{
    GameSettings::Get().showPlayerHelp = 1;
    ASSERT_NO_FATAL_FAILURE(Make());
    EXPECT_EQ(scene->GetOpenDialogCount(), 1u);
    // The flag is cleared as the help comes up, not when it is closed, so the second scene below
    // opens without it.
    EXPECT_EQ(GameSettings::Get().showPlayerHelp, 0);
    world.Key(*scene, 13);
    scene.reset();
    ASSERT_NO_FATAL_FAILURE(Make());
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
}

TEST_F(PlayerSelectTest, ComputerOpponentsShowTheirDifficultyInStars)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* sentinel = Player(kSentinelId);
    // The stars below are counted for difficulty 2, so a pack that rates this opponent otherwise
    // stops the test here and not at a pixel.
    ASSERT_EQ(sentinel->difficulty, 2);
    Remember(zoe, sentinel);
    ASSERT_NO_FATAL_FAILURE(Make());
    world.Step(*scene);
    world.Save("PlayerSelect", "stars");
    // Two gold stars from x 480, 18 pixels apart, and no third.
    auto gold = [&](int32_t x, int32_t y) {
        // The screen keeps 5 bits a colour: red from bit 10, green from bit 5, blue at the bottom.
        // Gold means much red, a good deal of green and little blue; 0x7E00, for one, splits into
        // 31, 16 and 0 and would pass.
        const uint16_t p = world.Pixel(x, y);
        return ((p >> 10) & 31) > 20 && ((p >> 5) & 31) > 14 && (p & 31) < 16;
    };
    // Sampled 8 pixels into each place: the stars start at 480 and 498, and a third would start at
    // 516.
    EXPECT_TRUE(gold(488, 204));
    EXPECT_TRUE(gold(506, 204));
    EXPECT_FALSE(gold(524, 204));
}

// ---- Wheel numbers and the scroll bar -------------------------------------------------

TEST_F(PlayerSelectTest, AWheelNamesAProfileThatWasDeletedAsNobody)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    // A wheel item carries a number from here instead of a pointer to the profile. A number whose
    // profile has been deleted finds null, where a kept pointer would dangle.
    KLVProfileKeys keys;
    const intptr_t key = keys.KeyOf(zoe);
    EXPECT_EQ(keys.KeyOf(zoe), key) << "one number a profile";
    EXPECT_NE(keys.KeyOf(Player(kRookieId)), key);
    EXPECT_EQ(keys.Find(key), zoe);
    ASSERT_TRUE(game.DeletePlayer(zoe->playerId));
    EXPECT_EQ(keys.Find(key), nullptr);
    // Numbers that were not handed out, whether zero, negative or far too large, have to give null
    // as well and not be used as an index.
    EXPECT_EQ(keys.Find(0), nullptr);
    EXPECT_EQ(keys.Find(-3), nullptr);
    EXPECT_EQ(keys.Find(1000), nullptr);
}

TEST(WheelSliderCoupling, TheBarFollowsTheWheelWithoutDividingByNothing)
{
    struct Case {
        int32_t count, selected;
        float value;
    };
    // The bar runs against the wheel, 1 - selected / (count - 1): item 2 of 5 gives 1 - 2/4 = 0.5
    // and the last gives 0. One item would divide by 0, so it has a fixed 0. No items, or none
    // selected, give 1, and a selection past the end, 9 of 5, stays at 0.
    const Case cases[] = {
        {0, -1, 1.0f}, {0, 0, 1.0f}, {1, 0, 0.0f}, {1, -1, 1.0f}, {2, 0, 1.0f},
        {2, 1, 0.0f},  {5, 2, 0.5f}, {5, 4, 0.0f}, {5, 9, 0.0f},
    };
    for (const Case& c : cases) {
        const float value = SliderValueForWheel(c.count, c.selected);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_FLOAT_EQ(value, c.value) << c.count << " items, " << c.selected << " selected";
    }
    // Dragged: the ends of the bar reach the last and the first item's middle.
    EXPECT_FLOAT_EQ(WheelPositionForSlider(1, 0.3f), 0.5f);
    // The first of four items has its middle at 0.5 / 4 = 0.125 of the wheel and the last at 3.5 /
    // 4 = 0.875. Aiming at middles keeps the ends of the bar off the borders between items.
    EXPECT_FLOAT_EQ(WheelPositionForSlider(4, 1.0f), 0.125f);
    EXPECT_FLOAT_EQ(WheelPositionForSlider(4, 0.0f), 0.875f);
}

TEST_F(PlayerSelectTest, AnEmptyWheelIsNeverArranged)
{
    ASSERT_NO_FATAL_FAILURE(Make());
    // No human profile but the default one: remove it from the wheel's list
    // by listing the computers, then clear.
    ZQEntity2DGUIImageWheel* wheel = scene->Wheel(0);
    wheel->SetIntProperty(GuiProp_WheelClear, 0);
    world.Step(*scene);
    auto* slider = E(KLVPS_Player1Slider);
    float value = 0.0f;
    slider->GetFloatProperty(GuiProp_SliderValue, &value);
    EXPECT_FLOAT_EQ(value, 1.0f);
    // Marked as dragged, the bar would now drive the wheel in the next step. With no items there
    // is no position to drive it to, so the wheel has to stay at -1 and the slot empty.
    slider->SetIntProperty(GuiProp_SliderDragging, 1);
    world.Step(*scene);
    EXPECT_EQ(wheel->Model().current, -1);
    EXPECT_EQ(scene->SlotProfile(0), nullptr);
}


// An imported logo is a square picture; the big logo sits in a round socket,
// whose rim and background show round the picture as round a built-in logo.
TEST_F(PlayerSelectTest, AnImportedSquareLogoIsCutToTheRoundFrame)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    Remember(zoe, nullptr);
    ASSERT_NO_FATAL_FAILURE(Make());
    world.Step(*scene);
    // The logo is 128 pixels wide and starts at 20, 90. Its corner point lies 58 pixels left of
    // and above the centre, about 82 away, and so outside a circle of radius 64.
    const ZQPoint corner{20 + 6, 90 + 6}, middle{20 + 64, 90 + 64};
    // Taken while the built-in logo is shown, so the later comparison is with the frame as it
    // really looks and not with a fixed colour.
    const uint16_t frameCorner = world.screen.Pixel(corner.x, corner.y);
    scene.reset();

    const auto square = [](int32_t side) {
        ZQRawImage image;
        EXPECT_TRUE(image.Create(side, side, 15));
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                // A checkerboard of 8 pixel fields in two strong colours that covers the square
                // right into its corners, so an uncut corner would show.
                const uint16_t v = (x / 8 + y / 8) % 2 ? 0x7E00 : 0x03FF;
                // A 15 bit pixel takes two bytes, the low one first: 0x7E00 is stored as 00 and
                // then 7E.
                image.Row(y)[2 * x] = uint8_t(v);
                image.Row(y)[2 * x + 1] = uint8_t(v >> 8);
            }
        return image;
    };
    const ZQRawImage large = square(128), small = square(64);
    // The id of the new logo is written straight into the profile, so the scene built next shows
    // it without any further setting.
    ASSERT_TRUE(game.AddLogo(&large, &small, true, &zoe->logoId));
    ASSERT_NO_FATAL_FAILURE(Make());
    world.Step(*scene);
    world.Save("PlayerSelect", "imported-logo");
    EXPECT_EQ(world.screen.Pixel(corner.x, corner.y), frameCorner) << "the square's corner is cut away";
    // Pixel 64, 64 falls on a border between fields, so either colour is accepted.
    EXPECT_TRUE(world.screen.Pixel(middle.x, middle.y) == 0x7E00 || world.screen.Pixel(middle.x, middle.y) == 0x03FF);
}

} // namespace
