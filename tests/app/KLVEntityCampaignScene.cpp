// The campaign screen on the content pack: the ladder's texts and places
// for a record, the hover texts, the campaign list, starting and resuming a
// stage's match with its record, and the failures that stop a start.
#include "CampaignSceneWorld.h"

#include <gtest/gtest.h>

namespace {

// The list may hold other campaigns too, so the test looks for one entry that carries the right
// id, name and picture together.
TEST_F(CampaignScene, TheGauntletIsListedWithItsSixOpponents)
{
    // A fatal assertion inside Open only leaves Open itself. The wrapper passes the failure on, so
    // the test stops before it reads a scene that was never made.
    ASSERT_NO_FATAL_FAILURE(Open());
    bool gauntlet = false;
    for (const CampaignPack& pack : scene->packs) {
        // A profile stores its records under a uint8_t key, so an id above 255 could not be told
        // apart from the one it wraps to.
        EXPECT_LE(pack.packId, 255);
        gauntlet = gauntlet || (pack.packId == kGauntlet && pack.name == "The Gauntlet" && pack.image);
    }
    EXPECT_TRUE(gauntlet);
    const char* names[] = {"Rookie", "Sentinel", "Ricochet", "Vanguard", "Tempest", "Overlord"};
    for (int32_t n = 0; n < 6; ++n) {
        ASSERT_NE(scene->opponents[size_t(n)], nullptr) << n;
        EXPECT_EQ(scene->opponents[size_t(n)]->name, names[n]);
        EXPECT_NE(scene->opponents[size_t(n)]->paddle, nullptr);
    }
    EXPECT_EQ(Text(Own()->playerSelectTitle), "Click logo to Select Player");
}

// A record at stage 3 with three stages beaten.
TEST_F(CampaignScene, AStageThreeRecordShowsItsScoresAndTheNextStage)
{
    // The stage counts the beaten opponents and is also the index of the next one: 3 means that
    // indexes 0 to 2 are done and index 3 waits. The scores of the three add up to 1000 + 2500 +
    // 4000 = 7500.
    Record(3, {1000, 2500, 4000});
    ASSERT_NO_FATAL_FAILURE(Open());
    // Nothing has been clicked yet. With a record in place, opening the screen is enough to have
    // its player and its campaign selected.
    EXPECT_EQ(scene->SelectedProfile(), zoe);
    ASSERT_NE(scene->SelectedCampaign(), nullptr);
    EXPECT_EQ(scene->SelectedCampaign()->packId, kGauntlet);
    EXPECT_EQ(Text(Own()->campaignScore), "Campaign Score: 7500");
    EXPECT_EQ(Text(Score(2)), "Score:\r\n4000");
    EXPECT_EQ(At(Score(2)).x, 434);
    EXPECT_EQ(At(Score(2)).y, 267);
    EXPECT_EQ(Text(Score(3)), kStartText);
    EXPECT_EQ(At(Score(3)).x, 525);
    EXPECT_EQ(At(Score(3)).y, 223);
    EXPECT_TRUE(Own()->highlight->element->IsVisible());
    // The highlight goes with the text of the waiting stage and stands 11 px above it: 223 - 11 =
    // 212 here, and 335 - 11 = 324 for the first stage in the next test.
    EXPECT_EQ(At(Own()->highlight).x, 556);
    EXPECT_EQ(At(Own()->highlight).y, 212);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Own()->trophies[size_t(i)]->element->IsVisible(), i < 3) << i;
        EXPECT_EQ(Own()->marks[size_t(i)]->element->IsVisible(), i < 3) << i;
    }
    // Later stages name their board sets.
    EXPECT_EQ(Text(Score(4)), "Storm Front");
    EXPECT_EQ(Text(Score(5)), "Last Stand");
    // The record has scores but no saved match, so there is a campaign to reset and no match to
    // reset.
    EXPECT_FALSE(Own()->nextButton->element->IsDisabled());
    EXPECT_TRUE(Own()->resetMatchButton->element->IsDisabled());
    EXPECT_FALSE(Own()->resetCampaignButton->element->IsDisabled());
    Save(*scene, world, "stage-3");
}

TEST_F(CampaignScene, WithoutARecordTheFirstStageWaits)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Without a record there is no selection to start from, so player and campaign have to be
    // chosen by hand.
    ASSERT_NO_FATAL_FAILURE(ChooseZoeAndTheGauntlet());
    EXPECT_EQ(scene->SelectedProfile(), zoe);
    // Choosing makes no record. That happens in StartMatch, so a player who only looks at a
    // campaign leaves nothing behind in the profile.
    EXPECT_EQ(CurrentCampaign, nullptr);
    EXPECT_EQ(Text(Own()->campaignScore), "CLICK NEXT TO START CAMPAIGN");
    EXPECT_EQ(Text(Score(0)), kStartText);
    EXPECT_EQ(At(Score(0)).y, 335);
    EXPECT_EQ(Text(Score(1)), "Rising Tide");
    EXPECT_EQ(At(Own()->highlight).x, 337);
    EXPECT_EQ(At(Own()->highlight).y, 324);
    EXPECT_TRUE(Own()->resetMatchButton->element->IsDisabled());
    EXPECT_TRUE(Own()->resetCampaignButton->element->IsDisabled());
    EXPECT_EQ(scene->powerUpMask, KLVEntityCampaignScene::kDefaultPowerUps);
    EXPECT_FLOAT_EQ(scene->powerUpFrequency, KLVEntityCampaignScene::kDefaultFrequency);
    Save(*scene, world, "no-record");
}

// A stage's text stands between the opponent's logo and the edge of its box,
// 32 px either side of its centre.
TEST_F(CampaignScene, EveryStageTextOfEveryCampaignFitsBesideItsLogo)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ChooseZoeAndTheGauntlet());
    ASSERT_FALSE(scene->packs.empty());
    for (size_t pack = 0; pack < scene->packs.size(); ++pack) {
        // Writing the index directly tells no one about the change, so UpdateDisplay must follow
        // to fill in the texts. The step then runs a frame before the wrapped lines are read.
        scene->selectedCampaign = int32_t(pack);
        scene->UpdateDisplay();
        world.Step(*scene);
        for (int32_t i = 0; i < 6; ++i) {
            auto* text = dynamic_cast<ZQEntity2DGUIText*>(Score(i)->element.get());
            ASSERT_NE(text, nullptr);
            ASSERT_NE(text->GetFont(), nullptr);
            SCOPED_TRACE(scene->packs[pack].name + ", stage " + std::to_string(i + 1) + ": " + text->text);
            // Without this check a text that was never wrapped would have no lines, and the width
            // check below would pass with nothing to measure.
            EXPECT_EQ(text->lines.empty(), text->text.empty());
            // The box is 64 px wide, 32 on either side of the centre, and a line may take up to 60
            // of them.
            for (const std::string& line : text->lines)
                EXPECT_LE(text->GetFont()->TextWidth(line, false), 60u) << line;
            // The chosen player has no record in any of the campaigns, so it is the first stage
            // that shows the start text in each of them.
            if (i == 0) {
                EXPECT_EQ(text->text, kStartText);
                EXPECT_LE(text->lines.size(), 3u) << "not a word a line";
            }
        }
        Save(*scene, world, "ladder-" + std::to_string(pack));
    }
}

TEST_F(CampaignScene, ACompletedCampaignHasNoNextAndSumsEveryStage)
{
    // Stage 6 is one past the last index, 5, and so means that all six are beaten: 100 + 200 + 300
    // + 400 + 500 + 600 = 2100.
    Record(6, {100, 200, 300, 400, 500, 600});
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Text(Own()->campaignScore), "Campaign Score: 2100");
    EXPECT_TRUE(Own()->nextButton->element->IsDisabled());
    EXPECT_FALSE(Own()->highlight->element->IsVisible());
    // The call goes past the disabled button, so StartMatch itself has to refuse a campaign with
    // no stage left. It must do so before it makes a match or asks for a scene.
    EXPECT_FALSE(scene->StartMatch());
    EXPECT_EQ(CurrentGameInstance, nullptr);
    EXPECT_TRUE(game.requested.empty());
    Save(*scene, world, "completed");
}

// The stage comes from a file: out of its range it is taken as the nearest
// end, and nothing indexes past the six stages.
TEST_F(CampaignScene, ADamagedStageIsKeptWithinTheLadder)
{
    // 200 and 7 are taken as 6, which counts all six scores, 210 in all. -5 is taken as 0, which
    // counts none of them, although the scores are there.
    for (int32_t stage : {200, -5, 7}) {
        Record(stage, {10, 20, 30, 40, 50, 60});
        ASSERT_NO_FATAL_FAILURE(Open());
        const bool high = stage > 6;
        EXPECT_EQ(KLVEntityCampaignScene::StageOf(CurrentCampaign), high ? 6 : 0) << stage;
        EXPECT_EQ(Text(Own()->campaignScore), high ? "Campaign Score: 210" : "Campaign Score: 0") << stage;
        EXPECT_EQ(Own()->nextButton->element->IsDisabled(), high) << stage;
        // The tooltips are built for their reads alone: each call looks up a stage and a score by
        // index, and the damaged stage must not lead it outside the six.
        for (int32_t n = 0; n < 6; ++n)
            scene->OpponentTooltip(n);
        // The scene of this round goes before the next round puts another record in place.
        scene.reset();
    }
}

TEST_F(CampaignScene, HoveringAnOpponentShowsItsMatchItsDefeatOrItsNotes)
{
    // The match is attached through the returned reference before Open, because the ladder's
    // resume text and the reset button depend on it.
    CampaignProgress& record = Record(2, {700, 900});
    record.match = std::make_unique<SavedMatch>();
    // The board index counts from 0 and the tooltip from 1, so index 9 is shown as board 10 of 25.
    record.match->boardIndex = 9;
    record.match->score = 800;
    record.match->lives = 1;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Text(Score(2)), kResumeText);
    EXPECT_FALSE(Own()->resetMatchButton->element->IsDisabled());
    const struct {
        int32_t opponent;
        std::string text;
    } cases[] = {
        {2, "Game In Progress\r\n\r\nBoard: 10/25\r\nScore: 800\r\nLives: 1"},
        {0, "Opponent Defeated!"},
        {1, "Opponent Defeated!"},
        {4, "A story of its own"},
        // An opponent without a story shows no empty box.
        {5, ""},
    };
    // Both notes are set here so that the expected texts do not depend on what the content pack
    // says about these two opponents.
    scene->opponents[4]->notes = "A story of its own";
    scene->opponents[5]->notes.clear();
    for (const auto& c : cases) {
        const ZQPoint logo = KLVEntityCampaignScene::OpponentLogoAt(c.opponent);
        // The point lies 20 px inside the logo's corner. OpponentAt confirms it first, so a later
        // failure is about the hover and not about the aim.
        const ZQPoint over{logo.x + 20, logo.y + 20};
        ASSERT_EQ(KLVEntityCampaignScene::OpponentAt(over), c.opponent);
        world.MoveMouse(*scene, over);
        EXPECT_LT(scene->hoverTime, KLVEntityCampaignScene::kHoverDelayMs) << "a new opponent starts again";
        // The loop ends once the delay has passed, and after 40 steps of 25 ms, one second, in any
        // case. A hover timer that stands still then fails the checks below instead of hanging the
        // test.
        for (int k = 0; k < 40 && scene->hoverTime < KLVEntityCampaignScene::kHoverDelayMs; ++k)
            world.Step(*scene, 25.0f);
        // Having no tooltip is fine here, and so is one that still carries another text. Only a
        // tooltip with an empty text fails.
        if (c.text.empty()) {
            EXPECT_TRUE(!scene->tooltip || scene->tooltip->text != "") << "an empty tooltip";
            continue;
        }
        ASSERT_NE(scene->tooltip, nullptr) << c.opponent;
        EXPECT_EQ(scene->tooltip->text, c.text);
        EXPECT_GE(scene->hoverTime, KLVEntityCampaignScene::kHoverDelayMs);
        if (c.opponent == 2) {
            // Once the tooltip has faded in.
            for (int k = 0; k < 20; ++k)
                world.Step(*scene, 25.0f);
            Save(*scene, world, "hover-in-progress");
        }
    }
    // This corner holds no logo, and -1 stands for no opponent.
    world.MoveMouse(*scene, {20, 20});
    EXPECT_EQ(scene->hoveredOpponent, -1);
}

// Next without a record makes one, stores it in the profile with a fresh
// saved match, hands both players to a new match and starts it.
TEST_F(CampaignScene, NextStartsTheFirstStageAndStoresItsRecord)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ChooseZoeAndTheGauntlet());
    // The side is fixed before the start because the colours checked below follow from it.
    scene->SetBlueSide(0);
    scene->SetMouseInput(0);
    world.Step(*scene);
    ASSERT_TRUE(scene->StartMatch());
    ASSERT_EQ(zoe->campaigns.count(uint8_t(kGauntlet)), 1u);
    // The profile owns the record, and CurrentCampaign is a plain pointer to the same object.
    // Removing the record from the profile therefore has to clear CurrentCampaign as well.
    CampaignProgress* record = zoe->campaigns[uint8_t(kGauntlet)].get();
    EXPECT_EQ(CurrentCampaign, record);
    EXPECT_EQ(record->stage, 0);
    EXPECT_EQ(record->flagA, 0);
    EXPECT_EQ(record->flagB, 0);
    // The record keeps the power-up mask in value. The cast lets it be compared with the unsigned
    // default.
    EXPECT_EQ(uint32_t(record->value), KLVEntityCampaignScene::kDefaultPowerUps);
    ASSERT_NE(record->match, nullptr);
    EXPECT_EQ(record->match->lives, 2);
    EXPECT_EQ(record->match->score, 0);
    ASSERT_NE(CurrentGameInstance, nullptr);
    KLVGameInstance& match = *CurrentGameInstance;
    // The places in sidePlayers and the colours are numbered separately: zoe stands at index 1
    // with colour 0, and the opponent at index 0 with colour 1.
    EXPECT_EQ(match.sidePlayers[1], zoe);
    EXPECT_EQ(match.sidePlayers[0], scene->opponents[0]);
    EXPECT_EQ(zoe->colour, 0);
    EXPECT_EQ(scene->opponents[0]->colour, 1);
    EXPECT_TRUE(zoe->HasLocalControl());
    EXPECT_TRUE(scene->opponents[0]->HasComputerControl());
    ASSERT_NE(match.board, nullptr);
    EXPECT_EQ(match.board->name, "First Steps");
    EXPECT_EQ(match.state, 2);
    EXPECT_EQ(match.enabledPowerUps, KLVEntityCampaignScene::kDefaultPowerUps);
    // StartMatch asks for the next scene by name and does not enter it. The test's game keeps the
    // request, which is how the refused starts can show that none was made.
    EXPECT_EQ(game.requested, "KLVLocalGameScene");
    EXPECT_EQ(game.requestedTransition, 3);
}

// Resuming starts the saved board with the saved lives and score, and
// costs the record one life; the last life ends the saved match.
TEST_F(CampaignScene, ResumingStartsTheSavedBoardAndCostsALife)
{
    // With 4 lives the record keeps its saved match with 3. With 1 life none would be left, so the
    // saved match is dropped and livesAfter is not read.
    const struct {
        int32_t lives;
        bool keptAfter;
        int32_t livesAfter;
    } cases[] = {{4, true, 3}, {1, false, 0}};
    for (const auto& c : cases) {
        CampaignProgress& record = Record(1, {1200});
        record.match = std::make_unique<SavedMatch>();
        record.match->boardIndex = 3;
        record.match->score = 650;
        record.match->lives = c.lives;
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_TRUE(scene->StartMatch()) << c.lives;
        KLVGameInstance& match = *CurrentGameInstance;
        EXPECT_EQ(match.board->name, "Rising Tide");
        EXPECT_EQ(match.levelIndex, 3);
        // No side is set in this test, so the colour is read from the player and used to find its
        // lives and its tally.
        const int32_t colour = zoe->colour;
        // The running match gets the lives as they were saved, while the record already has one
        // less: 4 in the match against 3 in the record.
        EXPECT_EQ(match.lives[colour], c.lives);
        EXPECT_EQ(match.TallyFor(zoe, uint32_t(colour)).score, 650u);
        ASSERT_EQ(record.match != nullptr, c.keptAfter) << c.lives;
        if (c.keptAfter) {
            EXPECT_EQ(record.match->lives, c.livesAfter);
        }
        // Scene and match both go before the next round, so that round cannot pass on what this
        // one left.
        scene.reset();
        SetCurrentGameInstance(nullptr);
    }
}

// What stops a start: each with its message, no match made or kept, and no
// record stored. (The sanitizer's leak check sees a record or match lost.)
TEST_F(CampaignScene, AStartThatCannotBeMadeStopsWithItsMessage)
{
    enum Fault { NoOpponent, NoBoardSet, UnreadableBoardSet, BoardPastTheEnd };
    const struct {
        Fault fault;
        const char* message;
    } cases[] = {
        {NoOpponent, "Could not find current Campaign Opponent"},
        {NoBoardSet, "Could not find Campaign Arena Set"},
        {UnreadableBoardSet, "Could not load Campaign Arena Set"},
        {BoardPastTheEnd, "Could not load Campaign Arena Set"},
    };
    for (const auto& c : cases) {
        // CurrentCampaign points into the records just cleared, so it has to be reset with them.
        zoe->campaigns.clear();
        CurrentCampaign = nullptr;
        if (c.fault == BoardPastTheEnd) {
            CampaignProgress& record = Record(0);
            record.match = std::make_unique<SavedMatch>();
            // The first stage's boards are indexed from 0 and there are 25 of them, so 25 is the
            // first index past the end. The set itself loads, and the start must still fail with
            // the same message as an unreadable one.
            record.match->boardIndex = 25;
            record.match->lives = 2;
        }
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(ChooseZoeAndTheGauntlet());
        // The entry lives in the registry that all rounds share. Its path and flag are copied
        // first, so that the damage done below can be undone.
        BoardsetEntry* first = game.Registry().FindBoardsetEntry(game.FindCampaignBoardset(kGauntlet, 0));
        ASSERT_NE(first, nullptr);
        const std::string path = first->path;
        const uint8_t stage = first->board->extraFlag;
        // The faults are put in after the campaign has been chosen. The list and the selection are
        // therefore intact, and it is StartMatch that meets the fault.
        if (c.fault == NoOpponent)
            scene->opponents[0] = nullptr;
        // The flag holds the stage plus one, so 0 belongs to no stage and the search for the first
        // stage's boards comes back with nothing.
        if (c.fault == NoBoardSet)
            first->board->extraFlag = 0;
        if (c.fault == UnreadableBoardSet)
            first->path = "resources\\boards\\missing.tbs";
        // The count is 1 for the board past the end, which needs a record to hold its saved match,
        // and 0 for the other faults. A refused start must leave either as it was.
        const size_t records = zoe->campaigns.size();
        EXPECT_FALSE(scene->StartMatch()) << c.message;
        EXPECT_EQ(TopMessage(*scene), c.message);
        EXPECT_EQ(CurrentGameInstance, nullptr) << c.message;
        EXPECT_EQ(zoe->campaigns.size(), records) << c.message;
        EXPECT_TRUE(game.requested.empty());
        if (c.fault == BoardPastTheEnd) {
            EXPECT_EQ(zoe->campaigns[uint8_t(kGauntlet)]->match->boardIndex, 25) << "nothing changes";
        }
        // The next round looks this entry up by its stage again and would not find it with the
        // flag at 0.
        first->path = path;
        first->board->extraFlag = stage;
        scene.reset();
    }
}

// The pixel wrap the ladder and the verdict use, in the pack's own font.
TEST(WrapToPixels, BreaksAtSpacesOrInsideAWordTooWideAndDropsTrailingBlankLines)
{
    PackedGuiWorld world;
    ASSERT_GT(world.definitions, 0) << "the content pack is missing";
    auto font = world.Create<ZQEntity2DGUIFont>("font", "sysfont", ZQKindFont);
    ASSERT_TRUE(font);
    // The widths are measured in the font itself, so the rows hold whatever its letters measure.
    // This one has room for two words and not for the third.
    const int32_t two = int32_t(font->TextWidth("ab ab", false));
    const struct {
        const char* text;
        int32_t width;
        // In a soft wrap a line break counts as a space: three lines of "ab" are joined and
        // wrapped again to "ab ab" and "ab". Otherwise each break starts a new line, and blank
        // lines are kept unless they come last.
        bool soft;
        std::vector<std::string> lines;
    } rows[] = {
        {"ab ab ab", two, false, {"ab ab", "ab"}},
        {"ab\r\nab ab\r\n\r\n", two, false, {"ab", "ab ab"}},
        {"ab\r\nab\r\nab", two, true, {"ab ab", "ab"}},
        {"ab\r\n\r\nab", 1000, false, {"ab", "", "ab"}},
        {"abababab", int32_t(font->TextWidth("abab", false)), false, {"abab", "abab"}},
        {"", 100, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(WrapToPixels(*font, row.text, row.width, row.soft), row.lines);
    }
}

TEST(CampaignList, HoldsOnlyCompletePacksThatFitAByte)
{
    PackedGuiWorld world;
    RecordingGame game;
    // Locals are destroyed in reverse order, so the scene made later goes first, then this
    // publication, and the game it points at last.
    ZQSingleton<ZQGame> published{&game};
    // The flag is stored as the stage plus one, so stage -1 gives 0, which marks a board set
    // outside any ladder.
    auto add = [&](int32_t id, uint32_t pack, int32_t stage, uint8_t hidden) {
        auto board = std::make_unique<Board>();
        board->id = uint32_t(id);
        board->name = "Set " + std::to_string(id);
        board->packId = pack;
        board->packName = "Pack " + std::to_string(pack);
        board->hidden = hidden;
        board->extraFlag = uint8_t(stage + 1);
        game.Registry().boardsets.push_back({id, "set.tbs", std::move(board)});
    };
    // A pack needs all six stages. Pack 7 shows that hidden later stages do not keep it off the
    // list, and pack 9 that hiding all six does.
    for (int32_t stage = 0; stage < 6; ++stage) {
        add(100 + stage, 7, stage, stage >= 3);  // complete; later stages hidden
        if (stage < 5)
            add(110 + stage, 8, stage, 0);  // stage 5 missing
        add(120 + stage, 300, stage, 0);    // complete, but past a byte
        add(130 + stage, 9, stage, 1);      // complete, all hidden
    }
    add(1, 7, -1, 0);  // the tutorial's id never lists a pack
    auto scene = world.Create<KLVEntityCampaignScene>("KLVCampaignScene", "KLVCampaignScene", ZQKindScene);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->packs.size(), 1u);
    EXPECT_EQ(scene->packs[0].packId, 7);
    int32_t lines = 0;
    // The count comes from the list widget, so this also checks that the packs reached the screen
    // and not just the scene's own vector.
    scene->CampaignType()->arenaPackList->element->GetIntProperty(GuiProp_ListItemCount, &lines);
    EXPECT_EQ(lines, 1);
}

// The slider that scrolls a wheel, for the wheel sizes that would divide by
// nothing.
TEST(WheelSlider, CouplesWithoutDividingByAnEmptyOrSingleWheel)
{
    // The slider runs from 1 at the first item to 0 at the last, as 1 - selected / (items - 1):
    // item 2 of 5 gives 1 - 2/4 = 0.5. One item would divide by 0 and has a fixed answer, and a
    // selection of -1 stays at 1.
    const struct {
        int32_t items, selected;
        float slider;
    } follow[] = {{0, -1, 1.0f}, {1, 0, 0.0f}, {2, 0, 1.0f}, {2, 1, 0.0f}, {5, 2, 0.5f}, {5, -1, 1.0f}};
    for (const auto& c : follow)
        EXPECT_FLOAT_EQ(SliderValueForWheel(c.items, c.selected), c.slider) << c.items << " " << c.selected;
    // The way back gives the middle of an item as a fraction of the wheel: with 4 items, slider 1
    // is item 0 at 0.5/4 = 0.125 and slider 0 is item 3 at 3.5/4 = 0.875. A single item is at 0.5
    // wherever the slider stands, and an empty wheel at 0.
    const struct {
        int32_t items;
        float value, position;
    } drag[] = {{0, 0.5f, 0.0f}, {1, 0.3f, 0.5f}, {4, 1.0f, 0.125f}, {4, 0.0f, 0.875f}};
    for (const auto& c : drag)
        EXPECT_FLOAT_EQ(WheelPositionForSlider(c.items, c.value), c.position) << c.items;
}

} // namespace
