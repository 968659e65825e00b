#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "BoardWriter.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/match/KLVGameInstance.h"
#include "support/BoardWorld.h"

namespace {

constexpr int kLevels = 8;

// A board set of kLevels levels with a row of bricks each, on disk.
void WriteBoardSet(BoardWorld& world, const char* file)
{
    BoardSetRecord set;
    set.id = 12;
    set.name = "Twelve";
    for (int i = 0; i < kLevels; ++i) {
        BoardLayerRecord layer;
        layer.name = "L" + std::to_string(i);
        for (int k = 0; k < 12; ++k)
            layer.objects.push_back({"KLVSpriteBrick", "testbrick", float(60 + 40 * k), float(120 + 10 * i)});
        set.layers.push_back(layer);
    }
    world.folder.Write(file, EncodeBoardFile(set));
}

class BoardsetLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        WriteBoardSet(world, "twelve.tbs");
        game.soundOn = 0;
        game.backScreen = &world.screen;
        game.loaderFiles = [this] { return world.ThreadFiles(); };
    }

    BoardWorld world;
    KLVGameInstance game;
};

TEST_F(BoardsetLoader, HandsTheFurtherLevelsOverWhileTheFirstIsPlayed)
{
    ASSERT_TRUE(game.LoadBoardset("twelve.tbs"));
    game.Activate();
    ASSERT_EQ(game.board->layers.size(), 1u);
    ASSERT_TRUE(game.StartBoardsetLoading());
    // A second start while the loader runs is refused, whether or not it has
    // raised its flag yet: the hand-over happens only on this thread.
    EXPECT_FALSE(game.StartBoardsetLoading());
    game.state = 2;
    for (int frame = 0; frame < 20 && !game.boardsetLoaded; ++frame) {
        EXPECT_EQ(game.board->layers.size(), 1u);  // the set is not touched before the hand-over
        game.Update(16.0f);
        game.Draw(&world.screen);
    }
    ASSERT_TRUE(FinishBoardsetLoading(game));
    EXPECT_TRUE(game.boardsetLoading);
    ASSERT_EQ(game.board->layers.size(), size_t(kLevels));
    for (const auto& layer : game.board->layers) {
        EXPECT_EQ(layer->board, game.board);
        EXPECT_EQ(layer->PlacedObjects().size(), 12u) << layer->name;
        for (KLVEntityBoardObject* object : layer->PlacedObjects())
            EXPECT_EQ(object->game, &game) << layer->name;
    }
    EXPECT_EQ(game.board->layers[3]->name, "L3");
    EXPECT_TRUE(game.StartBoardsetLoading());  // done: nothing more to start
    game.StartLevel(kLevels - 1);
    EXPECT_EQ(game.layer, game.board->layers.back().get());
}

TEST_F(BoardsetLoader, AnythingThatDropsTheBoardSetJoinsTheLoaderFirst)
{
    // Each way of dropping the board set, right after the loader starts.
    const std::vector<std::pair<const char*, std::function<void(KLVGameInstance&)>>> drops = {
        {"Cleanup", [](KLVGameInstance& g) { g.Cleanup(); }},
        {"LoadBoardset", [](KLVGameInstance& g) { EXPECT_TRUE(g.LoadBoardset("twelve.tbs")); }},
        {"SetBoardset", [](KLVGameInstance& g) { EXPECT_FALSE(g.SetBoardset(nullptr)); }},
    };
    for (const auto& [name, drop] : drops) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(game.LoadBoardset("twelve.tbs"));
        ASSERT_TRUE(game.StartBoardsetLoading());
        drop(game);
        EXPECT_FALSE(game.boardsetLoading);
        EXPECT_FALSE(game.boardsetLoaded);
        EXPECT_FALSE(game.PollBoardsetLoading());
        if (game.board) {
            EXPECT_EQ(game.board->layers.size(), 1u);
        }
    }
    // A board set loaded afresh loads its further levels again.
    ASSERT_TRUE(game.LoadBoardset("twelve.tbs"));
    ASSERT_TRUE(game.StartBoardsetLoading());
    ASSERT_TRUE(FinishBoardsetLoading(game));
    EXPECT_EQ(game.board->layers.size(), size_t(kLevels));
}

// A spectator that is granted its watch needs every level at once; on the
// room's program the refereed match may be loading them on the loader.
TEST_F(BoardsetLoader, LoadingAtOnceWaitsForARunningLoaderAndReadsEachLevelOnce)
{
    for (const bool loaderRuns : {true, false}) {
        SCOPED_TRACE(loaderRuns ? "the loader runs" : "no loader");
        ASSERT_TRUE(game.LoadBoardset("twelve.tbs"));
        if (loaderRuns) {
            ASSERT_TRUE(game.StartBoardsetLoading());
        }
        ASSERT_TRUE(game.LoadBoardsetNow());
        EXPECT_TRUE(game.boardsetLoaded);
        ASSERT_EQ(game.board->layers.size(), size_t(kLevels));
        EXPECT_EQ(game.board->layers.back()->name, "L" + std::to_string(kLevels - 1));
        // Nothing is handed over twice later.
        game.Update(16.0f);
        EXPECT_TRUE(game.LoadBoardsetNow());
        EXPECT_EQ(game.board->layers.size(), size_t(kLevels));
    }
}

TEST_F(BoardsetLoader, AMatchDestroyedWhileItLoadsWaitsForTheLoader)
{
    for (int i = 0; i < 3; ++i) {
        auto match = std::make_unique<KLVGameInstance>();
        match->loaderFiles = game.loaderFiles;
        ASSERT_TRUE(match->LoadBoardset("twelve.tbs"));
        ASSERT_TRUE(match->StartBoardsetLoading());
        match.reset();
    }
}

TEST_F(BoardsetLoader, StartsOnlyForTheMatchsOwnBoardSet)
{
    EXPECT_FALSE(game.StartBoardsetLoading());  // no board set
    Board listed;
    listed.layers.push_back(std::make_unique<BoardLayer>());
    listed.layers[0]->board = &listed;
    ASSERT_TRUE(game.SetBoardset(&listed));
    EXPECT_FALSE(game.StartBoardsetLoading());  // borrowed from the game's list
    EXPECT_FALSE(game.LoadBoardset("missing.tbs"));
    EXPECT_FALSE(game.StartBoardsetLoading());
    game.SetBoardset(nullptr);  // the listed set goes first
}

}  // namespace
