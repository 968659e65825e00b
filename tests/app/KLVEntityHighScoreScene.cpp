// The high-score screen of the content pack after a game: the name dialog,
// the table's rows, and the table saved to and reloaded from its file.
#include "app/KLVEntityHighScoreScene.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/KLVGameRegistry.h"
#include "app/KLVHighScore.h"
#include "board/model/Board.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/core/ZQInputEvent.h"
#include "gui/ZQEntityDialogScene.h"
#include "gui/ZQEntityHighScoreInputScene.h"
#include "support/PackedGuiWorld.h"
#include "support/TestHomeFolders.h"

namespace {

constexpr int32_t kBoardset = 5;

std::unique_ptr<KLVHighScore> Score(const std::string& name, int32_t points)
{
    auto entry = std::make_unique<KLVHighScore>(name, points);
    entry->boardsetId = kBoardset;
    entry->boardsPlayed = 3;
    entry->opponentDifficulty = 2;
    return entry;
}

std::string TextOf(const ScenePlacement* placement)
{
    std::string text;
    if (placement && placement->element)
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

class HighScoreSceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(world.definitions, 0) << "the content pack is missing";
        ZQSettingsManager::SetSingleton(&settings);
        auto board = std::make_unique<Board>();
        board->id = kBoardset;
        board->name = "Arcade: Pack";
        registry.boardsets.push_back({int32_t(kBoardset), "arcade.tbs", std::move(board)});
        publishedRegistry.emplace(&registry);
        path = registry.GetHighScoreFilePath(kBoardset);
        ASSERT_EQ(path, home.Common() + "/scores/Arcade Pack.ts");
        CurrentHighScoreTable.Clear();
        for (const auto& [name, points] : {std::pair{"Ann", 2000}, {"Bo", 1500}, {"Cy", 900}})
            CurrentHighScoreTable.Insert(*Score(name, points), false);
        ASSERT_TRUE(CurrentHighScoreTable.Save(path));
    }

    void TearDown() override
    {
        scene.reset();
        PendingHighScore.reset();
        CurrentHighScoreTable.Clear();
        ZQSettingsManager::SetSingleton(nullptr);
        publishedRegistry.reset();
    }

    // The game's hand-over, then the screen, through its first frame.
    void Open(std::unique_ptr<KLVHighScore> pending, const std::string& message)
    {
        KLVHighScore prototype;
        CurrentHighScoreTable.Load(path, prototype);
        PendingHighScore = std::move(pending);
        HighScoreMessage = message;
        HighScoreMessage2 = "";
        scene = world.Create<KLVEntityHighScoreScene>("KLVHighScores", "highscores", ZQKindScene);
        ASSERT_TRUE(scene);
        world.Step(*scene);
    }

    ZQEntityHighScoreInputScene* NameScene() const
    {
        return dynamic_cast<ZQEntityHighScoreInputScene*>(scene->FindDialogScene(ZQKindHighScoreInput));
    }

    std::string FieldText() const
    {
        std::string text;
        NameScene()->InputType()->nameEntry->element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }

    std::string Test() const { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    PackedGuiWorld world;
    KLVGameRegistry registry;
    std::optional<ZQSingleton<KLVGameRegistry>> publishedRegistry;
    std::unique_ptr<KLVEntityHighScoreScene> scene;
    std::string path;
};

} // namespace

TEST_F(HighScoreSceneTest, NewScoreIsNamedShownSavedAndReloaded)
{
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
    EXPECT_EQ(TextOf(own->names[4]), "") << "rows without an entry are empty";
    const ZQEntity2DGUIElement* arrow = own->arrow->element.get();
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_EQ(arrow->y, 227 + 15);

    HighScoreTable reloaded;
    KLVHighScore prototype;
    reloaded.Load(path, prototype);
    ASSERT_EQ(reloaded.Size(), 4u);
    EXPECT_EQ(reloaded.At(1)->name, "Zoe");
    EXPECT_EQ(reloaded.At(1)->score, 1700);
    EXPECT_EQ(dynamic_cast<const KLVHighScore*>(reloaded.At(1))->boardsetId, kBoardset);
    EXPECT_EQ(reloaded.FindNewEntry(), -1);

    scene.reset();
    EXPECT_FALSE(PendingHighScore) << "the screen deletes the pending score";
}

TEST_F(HighScoreSceneTest, NameEntryKeepsItsRulesForEveryKey)
{
    const int32_t keys[] = {ZQKey_Left, ZQKey_Right, ZQKey_Home, ZQKey_End, ZQKey_Delete, 8, ZQKey_Up, ZQKey_Down};
    for (const int32_t first : keys) {
        Open(Score("A long preset name", 1000), "");
        ASSERT_TRUE(NameScene());
        world.Key(*scene, first);
        EXPECT_EQ(NameScene()->GetName(), "") << "key " << first << " cleared the preset";
        for (int i = 0; i < 40; ++i) {
            world.Key(*scene, 'a' + i % 26);
            world.Key(*scene, keys[size_t(i) % std::size(keys)]);
            ASSERT_LE(NameScene()->GetName().size(), 32u);
            ASSERT_EQ(NameScene()->GetName(), FieldText()) << "name and field agree";
        }
        for (int i = 0; i < 40; ++i)
            world.Key(*scene, 'q');
        EXPECT_EQ(NameScene()->GetName().size(), 32u) << "the thirty-third character is refused";
        EXPECT_EQ(FieldText(), NameScene()->GetName());
        scene->CloseAllDialogs(0);
        scene.reset();
    }
}

TEST_F(HighScoreSceneTest, EmptyNameBecomesTheDefaultAndTheCloseBoxKeepsTheTypedName)
{
    Open(Score("Preset", 1000), "");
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
    const ZQPoint closeBox{dialog->x + dialog->width - 16, dialog->y + 15};
    world.Click(*scene, closeBox);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    saved.Load(path, prototype);
    ASSERT_EQ(saved.Size(), 5u);
    EXPECT_EQ(saved.At(3)->name, "Di");
    EXPECT_EQ(saved.At(3)->score, 950);
}

TEST_F(HighScoreSceneTest, WithoutANewEntryNothingOpensAndNothingChanges)
{
    for (int i = 0; i < 7; ++i)
        CurrentHighScoreTable.Insert(*Score("Old", 800 - i), false);
    ASSERT_TRUE(CurrentHighScoreTable.Save(path));
    const std::string before = home.Folder().Read("common/scores/Arcade Pack.ts");

    Open(nullptr, "Sorry Player. You did not score any points.");
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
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
    EXPECT_EQ(scene->Entry(), nullptr);
    world.Key(*scene, 'x');
    world.Key(*scene, 13);
    EXPECT_FALSE(scene->entering);
    EXPECT_EQ(CurrentHighScoreTable.Size(), 3u);
}
