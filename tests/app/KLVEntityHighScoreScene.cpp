// The high-score screen of the content pack after a game: the name dialog,
// the table's rows, and the table saved to and reloaded from its file.
#include "app/KLVEntityHighScoreScene.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVHighScore.h"
#include "board/model/Board.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/highscores/ZQEntityHighScoreInputScene.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "support/PackedGuiWorld.h"
#include "support/TestHomeFolders.h"

namespace {

// Ids differ from list positions on purpose: id 5 is on row 1 and id 9 on row 2, so code that
// mixes up the two fails.
constexpr int32_t kBoardset = 5;
constexpr int32_t kTutorial = 1;
constexpr int32_t kHidden = 7;
constexpr int32_t kSecond = 9;
// The id of the opponent profile that the opponents test expects to be shown as "Rookie".
const char* const kRookieId = "891D6B1E-3439-4F42-BC7A-23EC4CC46A84";

// Builds a score for board set 5. The 3 boards played reappear as text in the table row that the
// first test reads.
std::unique_ptr<KLVHighScore> Score(const std::string& name, int32_t points)
{
    auto entry = std::make_unique<KLVHighScore>(name, points);
    entry->boardsetId = kBoardset;
    entry->boardsPlayed = 3;
    entry->opponentDifficulty = 2;
    return entry;
}

// A null placement, a placement without an element and an empty text all give "", so a check for
// "" does not prove that the row's widget exists.
std::string TextOf(const ScenePlacement* placement)
{
    std::string text;
    if (placement && placement->element)
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

// Each test starts from a saved table of 2000, 1500 and 900 points for board set 5. A new score of
// 1700 therefore lands at index 1 and one of 1000 at index 2.
class HighScoreSceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(world.definitions, 0) << "the content pack is missing";
        ZQSettingsManager::SetSingleton(&settings);
        // The list shows the game's board sets in its order, hidden ones
        // left out; each one's pack picture beside it.
        AddBoardset(kTutorial, "Tutorial", false, "tutorial.bmp");
        AddBoardset(kBoardset, "Arcade: Pack", false, "pack1.bmp");
        AddBoardset(kHidden, "Secret", true, "pack2.bmp");
        AddBoardset(kSecond, "Second Set", false, "pack3.bmp");
        publishedRegistry.emplace(&registry);
        // The path comes from the board set's name with the colon dropped: "Arcade: Pack" is
        // stored as "Arcade Pack.ts".
        path = registry.GetHighScoreFilePath(kBoardset);
        ASSERT_EQ(path, home.Common() + "/scores/Arcade Pack.ts");
        // The table is a global shared by all tests, so rows from an earlier one must not reach
        // the file saved below.
        CurrentHighScoreTable.Clear();
        for (const auto& [name, points] : {std::pair{"Ann", 2000}, {"Bo", 1500}, {"Cy", 900}})
            CurrentHighScoreTable.Insert(*Score(name, points), false);
        ASSERT_TRUE(CurrentHighScoreTable.Save(path));
    }

    // The screen goes first because it works on the pending score, the table and the registry. The
    // settings pointer is cleared here, before the settings member it points to is destroyed.
    void TearDown() override
    {
        scene.reset();
        PendingHighScore.reset();
        CurrentHighScoreTable.Clear();
        ZQSettingsManager::SetSingleton(nullptr);
        publishedRegistry.reset();
    }

    void AddBoardset(int32_t id, const std::string& name, bool hidden, const std::string& picture)
    {
        auto board = std::make_unique<Board>();
        board->id = uint32_t(id);
        board->name = name;
        board->hidden = hidden ? 1 : 0;
        // Without an asset cache the board set is still registered, just with no picture.
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            board->thumbnail = cache->OpenImage("resources\\images\\packs\\" + picture, 0);
        registry.boardsets.push_back({id, name + ".tbs", std::move(board)});
    }

    // The game's hand-over, then the screen, through its first frame.
    void Open(std::unique_ptr<KLVHighScore> pending, const std::string& message)
    {
        // The table, the pending score and both messages must be in place before the screen is
        // created, because it takes them over during creation: right afterwards it already knows
        // whether an entry is waiting.
        KLVHighScore prototype;
        CurrentHighScoreTable.Load(path, prototype);
        PendingHighScore = std::move(pending);
        HighScoreMessage = message;
        // A global too, so text from an earlier screen is cleared.
        HighScoreMessage2 = "";
        scene = world.Create<KLVEntityHighScoreScene>("KLVHighScores", "highscores", ZQKindScene);
        ASSERT_TRUE(scene);
        // The name dialog opens during this frame and not at creation. Tests that need a waiting
        // entry without a dialog create the scene themselves and leave this step out.
        world.Step(*scene);
    }

    // Null when no name dialog is open, which makes it both a lookup and a check.
    ZQEntityHighScoreInputScene* NameScene() const
    {
        return dynamic_cast<ZQEntityHighScoreInputScene*>(scene->FindDialogScene(ZQKindHighScoreInput));
    }

    // Reads the text of the widget, while GetName() reads the name the scene keeps, so comparing
    // the two shows whether they have drifted apart. The name dialog must be open.
    std::string FieldText() const
    {
        std::string text;
        NameScene()->InputType()->nameEntry->element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }

    std::string Test() const { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Declared first so that the test folders exist before the settings and registry are built and
    // outlast them.
    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    PackedGuiWorld world;
    KLVGameRegistry registry;
    // Optional, so that publishing starts in SetUp and can be ended in TearDown while the registry
    // is still alive.
    std::optional<ZQSingleton<KLVGameRegistry>> publishedRegistry;
    std::unique_ptr<KLVEntityHighScoreScene> scene;
    std::string path;
};

} // namespace

TEST_F(HighScoreSceneTest, NewScoreIsNamedShownSavedAndReloaded)
{
    // 1700 falls between 2000 and 1500, which is why the new entry is expected at index 1 below.
    Open(Score("Player One", 1700), "Congratulations! Player One scored 1700 points!");
    EXPECT_EQ(TextOf(scene->HighScoreType()->congrats), "Congratulations! Player One scored 1700 points!");
    EXPECT_EQ(HighScoreMessage, "") << "the screen consumes the message";
    EXPECT_EQ(scene->newIndex, 1);
    ASSERT_TRUE(NameScene()) << "the name dialog opens on the first frame";
    EXPECT_TRUE(scene->modal);
    EXPECT_EQ(FieldText(), "Player One");
    world.Step(*scene);
    world.Save(Test(), "name-dialog");

    for (const char c : std::string("Zoe"))
        world.Key(*scene, c);
    EXPECT_EQ(NameScene()->GetName(), "Zoe") << "the first key replaced the preset name";
    // 13 is Enter: it accepts the name, closes the dialog and ends the entry.
    world.Key(*scene, 13);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    EXPECT_FALSE(scene->entering);
    world.Step(*scene);
    world.Step(*scene);
    world.Save(Test(), "table");

    const auto* own = scene->GameType();
    EXPECT_EQ(TextOf(own->congrats), "Congratulations! Zoe scored 1700 points!") << "the line greets the chosen name";
    EXPECT_EQ(TextOf(own->names[1]), "Zoe");
    EXPECT_EQ(TextOf(own->scores[1]), "1700");
    EXPECT_EQ(TextOf(own->boardsPlayed[1]), "3");
    // Three old scores and the new one fill rows 0 to 3, so row 4 is the first blank one.
    EXPECT_EQ(TextOf(own->names[4]), "") << "rows without an entry are empty";
    const ZQEntity2DGUIElement* arrow = own->arrow->element.get();
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_EQ(arrow->y, 227 + 15);

    // A separate table is loaded so that these checks see what reached the file and not what the
    // screen still holds in memory.
    HighScoreTable reloaded;
    KLVHighScore prototype;
    reloaded.Load(path, prototype);
    ASSERT_EQ(reloaded.Size(), 4u);
    EXPECT_EQ(reloaded.At(1)->name, "Zoe");
    EXPECT_EQ(reloaded.At(1)->score, 1700);
    // The prototype passed to Load is a KLVHighScore, and the cast shows that the entries read
    // back are of that type and kept their board set.
    EXPECT_EQ(dynamic_cast<const KLVHighScore*>(reloaded.At(1))->boardsetId, kBoardset);
    // The mark of a new entry is not carried through the file; otherwise a reloaded table would
    // ask for a name again.
    EXPECT_EQ(reloaded.FindNewEntry(), -1);

    // Destroyed by hand here, because TearDown clears the pending score itself and would hide
    // whether the screen did.
    scene.reset();
    EXPECT_FALSE(PendingHighScore) << "the screen deletes the pending score";
}

TEST_F(HighScoreSceneTest, NameEntryKeepsItsRulesForEveryKey)
{
    // Each key takes a turn as the first key pressed, since the first one must clear the preset
    // name even when it only moves the cursor. 8 is Backspace.
    const int32_t keys[] = {ZQKey_Left, ZQKey_Right, ZQKey_Home, ZQKey_End, ZQKey_Delete, 8, ZQKey_Up, ZQKey_Down};
    for (const int32_t first : keys) {
        Open(Score("A long preset name", 1000), "");
        ASSERT_TRUE(NameScene());
        world.Key(*scene, first);
        EXPECT_EQ(NameScene()->GetName(), "") << "key " << first << " cleared the preset";
        // Letters and editing keys alternate. The letters start again at 'a' when i is 26 and the
        // eight editing keys repeat from i = 8, so inserts and deletions meet at many cursor
        // positions.
        for (int i = 0; i < 40; ++i) {
            world.Key(*scene, 'a' + i % 26);
            world.Key(*scene, keys[size_t(i) % std::size(keys)]);
            ASSERT_LE(NameScene()->GetName().size(), 32u);
            ASSERT_EQ(NameScene()->GetName(), FieldText()) << "name and field agree";
        }
        // 40 characters overfill the 32 places whatever the mixed keys left behind.
        for (int i = 0; i < 40; ++i)
            world.Key(*scene, 'q');
        EXPECT_EQ(NameScene()->GetName().size(), 32u) << "the thirty-third character is refused";
        EXPECT_EQ(FieldText(), NameScene()->GetName());
        scene->CloseAllDialogs(0);
        // The old screen goes before the next hand-over, because its destruction deletes the
        // pending score.
        scene.reset();
    }
}

TEST_F(HighScoreSceneTest, EmptyNameBecomesTheDefaultAndTheCloseBoxKeepsTheTypedName)
{
    Open(Score("Preset", 1000), "");
    // Backspace clears the whole preset, so Enter then accepts an empty name and the default is
    // stored in its place. 1000 points rank below 1500 and above 900, hence index 2.
    world.Key(*scene, 8);
    world.Key(*scene, 13);
    KLVHighScore prototype;
    HighScoreTable saved;
    saved.Load(path, prototype);
    ASSERT_EQ(saved.Size(), 4u);
    EXPECT_EQ(saved.At(2)->name, "MRV");

    Open(Score("Preset", 950), "");
    world.Key(*scene, 'D');
    world.Key(*scene, 'i');
    auto* dialog = scene->GetTopDialog();
    ASSERT_TRUE(dialog);
    // The close box is aimed at from the top right corner: a dialog at x 100 and 300 wide is
    // clicked at x 384, 15 below its top.
    const ZQPoint closeBox{dialog->x + dialog->width - 16, dialog->y + 15};
    world.Click(*scene, closeBox);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    saved.Load(path, prototype);
    // The file now holds 2000, 1500, 1000, 950 and 900, so the second entry is at index 3. Closing
    // with the box saves just as Enter does.
    ASSERT_EQ(saved.Size(), 5u);
    EXPECT_EQ(saved.At(3)->name, "Di");
    EXPECT_EQ(saved.At(3)->score, 950);
}

TEST_F(HighScoreSceneTest, WithoutANewEntryNothingOpensAndNothingChanges)
{
    // Seven scores from 800 down to 794 fill the table to its ten rows, so the 5 points used later
    // cannot get in.
    for (int i = 0; i < 7; ++i)
        CurrentHighScoreTable.Insert(*Score("Old", 800 - i), false);
    ASSERT_TRUE(CurrentHighScoreTable.Save(path));
    // The file's whole content is kept, so that even a save which changes nothing but the order or
    // format would show.
    const std::string before = home.Folder().Read("common/scores/Arcade Pack.ts");

    Open(nullptr, "Sorry Player. You did not score any points.");
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    // With no entry waiting, neither Enter nor a click may start a save.
    world.Key(*scene, 13);
    world.Click(*scene, {300, 300});
    EXPECT_EQ(TextOf(scene->HighScoreType()->congrats), "Sorry Player. You did not score any points.");
    world.Save(Test(), "no-score");
    scene.reset();

    Open(Score("Too low", 5), "");
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u) << "a score that misses the table asks for no name";
    EXPECT_EQ(scene->newIndex, -1);
    world.Key(*scene, 13);
    EXPECT_EQ(home.Folder().Read("common/scores/Arcade Pack.ts"), before);
    EXPECT_EQ(CurrentHighScoreTable.Size(), 10u);
}

TEST_F(HighScoreSceneTest, AReloadedTableLeavesNoEntryToName)
{
    Open(Score("Player", 1700), "");
    ASSERT_TRUE(scene->Entry());
    // The table is replaced under the waiting screen (another board set's
    // table is chosen); the entry it waited for is gone with it.
    KLVHighScore prototype;
    CurrentHighScoreTable.Load(path, prototype);
    // The reload replaced the table's entries, so a pointer kept from before would dangle. Null is
    // the answer the screen has to cope with.
    EXPECT_EQ(scene->Entry(), nullptr);
    // The name dialog is still in front and takes these keys. Enter must end the entry although
    // there is nothing left to name.
    world.Key(*scene, 'x');
    world.Key(*scene, 13);
    EXPECT_FALSE(scene->entering);
    // The three rows of the file remain: finishing must not insert the lost score again.
    EXPECT_EQ(CurrentHighScoreTable.Size(), 3u);
}

namespace {

// Texts are returned as stored, with the leading spaces that the board-set items carry.
std::vector<std::string> ListedNames(const KLVEntityHighScoreScene& scene)
{
    std::vector<std::string> names;
    const auto* list = dynamic_cast<const ZQEntity2DGUIListBox*>(scene.GameType()->arenaList->element.get());
    for (const ListItem& item : list->Model().Items())
        names.push_back(item.text);
    return names;
}

// A row of the list and not a board set id. It stays -1 when the list gives no answer or nothing
// is selected.
int32_t Selection(const KLVEntityHighScoreScene& scene)
{
    int32_t selected = -1;
    scene.GameType()->arenaList->element->GetIntProperty(GuiProp_ListSelection, &selected);
    return selected;
}

} // namespace

TEST_F(HighScoreSceneTest, TheListShowsTheVisibleSetsWithTheMatchsSetChosen)
{
    Open(Score("Player", 1700), "");
    EXPECT_EQ(ListedNames(*scene), (std::vector<std::string>{"       Tutorial", "       Arcade: Pack", "       Second Set"}))
        << "hidden sets are left out, the tutorial is listed";
    EXPECT_EQ(Selection(*scene), 1) << "the match's board set is chosen";
    // The row is 1 while the id is 5: the screen keeps the id, which stays valid however the rows
    // are arranged.
    EXPECT_EQ(scene->selectedBoardset, kBoardset);
    // The entry has to be finished first, as the name dialog would otherwise cover the list in the
    // picture.
    world.Key(*scene, 'Z');
    world.Key(*scene, 13);
    world.Step(*scene);
    world.Save(Test(), "arena-list");
    EXPECT_EQ(scene->GameType()->arrow->element->y, 227 + 15) << "the arrow is on the new row";
    scene.reset();

    // With no pending score there is no board set to choose by, so row 0 and its id 1 are taken.
    Open(nullptr, "");
    EXPECT_EQ(Selection(*scene), 0) << "without a match, the first set";
    EXPECT_EQ(scene->selectedBoardset, kTutorial);
}

TEST_F(HighScoreSceneTest, TheWheelAndClicksReloadOnlyOnARealChange)
{
    // Gives the second set a file of its own with one score. Open then loads the first set's table
    // from disk, so clearing the table here loses nothing.
    CurrentHighScoreTable.Clear();
    CurrentHighScoreTable.Insert(*Score("Second", 4000), false);
    ASSERT_TRUE(CurrentHighScoreTable.Save(registry.GetHighScoreFilePath(kSecond)));
    Open(nullptr, "");
    // The last two fields are compared only for steps that reload.
    struct Step {
        int32_t delta;
        int32_t selection;
        bool reloads;
        size_t rows;
        const char* best;
    };
    // The list starts at the tutorial; the table shown stays the one the
    // scene was given until the selection really moves.
    const Step steps[] = {
        {120, 0, false, 0, ""},       {-120, 1, true, 3, "Ann"}, {-120, 2, true, 1, "Second"},
        {-120, 2, false, 0, ""},      {120, 1, true, 3, "Ann"},  {120, 0, true, 0, ""},
    };
    // A positive delta moves up. The selection runs 0, 1, 2, 2, 1, 0: the first and fourth turns
    // push against an end of the list and must not reload. The last one reaches the tutorial,
    // which has no score file, so its table is empty.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.selection);
        // A marker in the table in memory goes with a reload.
        CurrentHighScoreTable.Insert(*Score("Marker", 1), false);
        EXPECT_EQ(scene->OnMouseWheel(step.delta), 1);
        world.Step(*scene);
        EXPECT_EQ(Selection(*scene), step.selection);
        // Markers from earlier steps without a reload may still be there too; a reload drops them
        // all, so finding one proves that the table was kept.
        bool marked = false;
        for (size_t k = 0; k < CurrentHighScoreTable.Size(); ++k)
            marked = marked || CurrentHighScoreTable.At(k)->name == "Marker";
        EXPECT_EQ(!marked, step.reloads);
        if (!step.reloads)
            continue;
        EXPECT_EQ(CurrentHighScoreTable.Size(), step.rows);
        EXPECT_EQ(TextOf(scene->GameType()->names[0]), step.best);
        // Going from three rows to one has to blank rows 1 and 2, or names of the previous set
        // would stay on screen.
        for (size_t row = step.rows; row < 10; ++row)
            EXPECT_EQ(TextOf(scene->GameType()->names[row]), "") << "blank row " << row;
    }

    // A click on a line chooses its set the same way; a click on the line
    // already chosen reloads nothing.
    ZQRect list;
    scene->GameType()->arenaList->element->GetRect(&list);
    // Lines are 24 high, so 24 * 2 + 12 = 60 below the top is the middle of the third line, index
    // 2.
    const ZQPoint third{(list.left + list.right) / 2, list.top + 24 * 2 + 12};
    world.Click(*scene, third);
    EXPECT_EQ(Selection(*scene), 2);
    ASSERT_EQ(CurrentHighScoreTable.Size(), 1u);
    EXPECT_EQ(CurrentHighScoreTable.At(0)->name, "Second");
    // The set's file holds one score. With the marker the table has two, and a reload would bring
    // it back to one.
    CurrentHighScoreTable.Insert(*Score("Marker", 1), false);
    world.Click(*scene, third);
    EXPECT_EQ(CurrentHighScoreTable.Size(), 2u) << "the same line again reloads nothing";
}

TEST_F(HighScoreSceneTest, APendingEntrySurvivesTheWheel)
{
    // No name dialog can open: the entry waits with no box in front.
    PendingHighScore = Score("Player", 1700);
    KLVHighScore prototype;
    CurrentHighScoreTable.Load(path, prototype);
    // Created without Open(), whose frame would bring up the name dialog and keep the wheel from
    // reaching the list.
    scene = world.Create<KLVEntityHighScoreScene>("KLVHighScores", "highscores", ZQKindScene);
    ASSERT_TRUE(scene && scene->entering);
    ASSERT_FALSE(scene->modal);
    // One turn would already move the list from row 1 to row 2, and the reload would throw away
    // the entry before it is saved.
    for (const int32_t delta : {-120, -120})
        scene->OnMouseWheel(delta);
    EXPECT_EQ(Selection(*scene), 1) << "the list did not move while the entry waits";
    ASSERT_TRUE(scene->Entry());
    EXPECT_EQ(scene->Entry()->name, "Player");
    EXPECT_EQ(CurrentHighScoreTable.Size(), 4u);
    // This frame opens the name dialog, so that Enter can accept the preset name and save.
    world.Step(*scene);
    world.Key(*scene, 13);
    ASSERT_FALSE(scene->entering);
    HighScoreTable saved;
    saved.Load(path, prototype);
    EXPECT_EQ(saved.Size(), 4u) << "the entry reached its board set's file";
}

TEST_F(HighScoreSceneTest, TheEntryIsSavedToItsOwnBoardSet)
{
    Open(Score("Zed", 1700), "");
    // Whatever the list shows meanwhile, the entry is of the set it was
    // played on.
    scene->selectedBoardset = kSecond;
    // Enter accepts the preset name. The save must follow the entry's own board set, 5, and not
    // the selected one, 9.
    world.Key(*scene, 13);
    KLVHighScore prototype;
    HighScoreTable saved;
    saved.Load(path, prototype);
    ASSERT_EQ(saved.Size(), 4u);
    EXPECT_EQ(saved.At(1)->name, "Zed");
    // SetUp writes no file for this set, so its mere existence would mean the entry was saved
    // under the list's selection.
    EXPECT_FALSE(home.Folder().Exists("common/scores/Second Set.ts"));
}

TEST_F(HighScoreSceneTest, OpponentsAreNamedFromTheirProfiles)
{
    KLVGame game;
    ZQSingleton<ZQGame> publishedGame(&game);
    // The game publishes its own registry; the test's board sets come back
    // over it.
    ZQSingleton<KLVGameRegistry> testRegistry(&registry);
    // The opponent names come from these profiles, so without loading them the first row could not
    // be resolved.
    ASSERT_GT(game.LoadPlayers(), 0);
    CurrentHighScoreTable.Clear();
    auto known = Score("Ann", 900);
    ASSERT_TRUE(TextToGuid(kRookieId, &known->opponentId));
    CurrentHighScoreTable.Insert(*known, false);
    auto unknown = Score("Bo", 800);
    // An id that no loaded profile is expected to have, so that the row falls back to the text for
    // unknown opponents.
    unknown->opponentId.data1 = 0x12345678;
    CurrentHighScoreTable.Insert(*unknown, false);
    ASSERT_TRUE(CurrentHighScoreTable.Save(path));
    Open(nullptr, "");
    world.Step(*scene);
    EXPECT_EQ(TextOf(scene->GameType()->opponents[0]), "Rookie");
    EXPECT_EQ(TextOf(scene->GameType()->opponents[1]), KLVEntityHighScoreScene::kUnknownOpponent);
    EXPECT_EQ(TextOf(scene->GameType()->opponents[2]), "");
    world.Save(Test(), "opponents");
    // The game and both singletons are locals that end before TearDown runs, so the screen has to
    // be destroyed here while they still exist.
    scene.reset();
}

namespace {

// A board-set list that reports itself scrolled past its items, as the
// list answers for an index past the last one: the index unchanged.
class ScrolledArenaList : public ZQEntity2DGUIElement {
public:
    using ZQEntity2DGUIElement::ZQEntity2DGUIElement;
    bool GetIntProperty(int32_t id, int32_t* out) const override
    {
        switch (id) {
        // Scrolled to index 2 of 3 with room for five lines: the first line shows the last item
        // and the four below it have none.
        case GuiProp_ListFirstVisible: *out = 2; return true;
        case GuiProp_ListItemCount: *out = 3; return true;
        case GuiProp_ListHeight: *out = 5; return true;
        // The value is both question and answer: it arrives as an index and leaves as a board set
        // id. Index 2 becomes 9, while 3 and 4 come back unchanged with true and so look like
        // valid ids.
        case GuiProp_ListDataAt:
            if (*out >= 0 && *out < 3)
                *out = std::array<int32_t, 3>{kTutorial, kBoardset, kSecond}[size_t(*out)];
            return true;
        default: return ZQEntity2DGUIElement::GetIntProperty(id, out);
        }
    }
};

} // namespace

TEST_F(HighScoreSceneTest, PackPicturesStopAtTheListsLastItem)
{
    // Board sets whose ids are the indexes past the list's end.
    AddBoardset(3, "Three", false, "pack4.bmp");
    AddBoardset(4, "Four", false, "pack5.bmp");
    Open(nullptr, "");
    std::unique_ptr<ZQEntity2DGUIElement>& slot = scene->GameType()->arenaList->element;
    // The real list is set aside and put back at the end, so that the scene is destroyed with its
    // own widget.
    std::unique_ptr<ZQEntity2DGUIElement> real = std::move(slot);
    slot = std::make_unique<ScrolledArenaList>(real->GetType());
    world.screen.Clear();
    world.BeginFrame();
    // Called directly on a cleared screen, so that pixels come from the overlay alone and an
    // undrawn line stays 0.
    scene->DrawOverlay();
    // 11 pixels in from the corner, so that the sample lies inside the picture and not on its
    // edge.
    const ZQPoint centre{KLVEntityHighScoreScene::kFirstPackPicture.x + 11, KLVEntityHighScoreScene::kFirstPackPicture.y + 11};
    EXPECT_NE(world.Pixel(centre.x, centre.y), 0) << "the last item's picture";
    for (int32_t k = 1; k < 5; ++k)
        EXPECT_EQ(world.Pixel(centre.x, centre.y + KLVEntityHighScoreScene::kPackPicturePitch * k), 0)
            << "nothing drawn on line " << k << ", which holds no item";
    slot = std::move(real);
}

TEST_F(HighScoreSceneTest, AYesOrANoToTheLeavingQuestionsFinishesAndLeaves)
{
    struct Case {
        int32_t id;
        int32_t result;
        bool leaves;
    };
    // Question 1 leaves on Yes and question 3 on No. The opposite answers stay, and so does a Yes
    // to question 4, which shows that the id counts as well as the answer.
    const Case cases[] = {{1, ZQDialogResult_Yes, true}, {3, ZQDialogResult_No, true}, {1, ZQDialogResult_No, false},
                          {3, ZQDialogResult_Yes, false}, {4, ZQDialogResult_Yes, false}};
    for (const Case& c : cases) {
        // Joins id and result into one number for the failure message: id 3 gives 30 plus the
        // result.
        SCOPED_TRACE(c.id * 10 + c.result);
        // A new game for each case, so that a change left pending by one cannot satisfy the next.
        KLVGame game;
        ZQSingleton<ZQGame> publishedGame(&game);
        ZQSingleton<KLVGameRegistry> testRegistry(&registry);
        // The entry waits with no name box in front of it.
        PendingHighScore = Score("Asked", 1700);
        scene = world.Create<KLVEntityHighScoreScene>("KLVHighScores", "highscores", ZQKindScene);
        ASSERT_TRUE(scene && scene->entering);
        auto question = world.Create<ZQEntityDialogBox>("ZQMessageBox", "messagebox", ZQKindDialogBox);
        ASSERT_TRUE(question);
        // The box is never shown: its id and result are filled in by hand and passed to the
        // handler as if the player had just answered.
        question->dialogId = c.id;
        question->result = c.result;
        EXPECT_TRUE(scene->OnDialogClosed(question.get()));
        EXPECT_EQ(scene->entering == 0, c.leaves) << "the entry is finished only when leaving";
        EXPECT_EQ(game.IsChangePending(), c.leaves);
        // The screen goes before the game and the singletons, which end with this pass of the
        // loop.
        scene.reset();
        PendingHighScore.reset();
    }
}
