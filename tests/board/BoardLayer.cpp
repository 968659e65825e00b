/*
 * Checks the layer that holds a level's objects: its grid of nearest-first lists, its ball count,
 * mirroring, and removal at once or deferred to the next Update. BuildGrid notes where the solid
 * objects stand, and CellAt makes a cell's list when it is first asked for. CellAt gives null
 * before BuildGrid, so tests that follow its result build the grid first, after spawning. A
 * deferred removal takes effect in the counts immediately, while the object stays in the list
 * until Update sweeps it.
 */
#include "board/model/BoardLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "support/BoardWorld.h"

namespace {

class BoardLayerTest : public testing::Test {
protected:
    void SetUp() override { world.DefineStandardTypes(); }

    // The layer owns the object, so the pointer is good only until a sweep deletes it.
    KLVEntityBoardObject* Spawn(const char* className, const char* definition, float x, float y)
    {
        const float at[2] = {x, y}, none[2] = {0.0f, 0.0f};
        return layer.SpawnObject(className, definition, at, none, 0.0f, 0.0f);
    }
    // Looks at the middle of each of the 64 by 48 cells, which also makes all their lists. It
    // needs a built grid, and it compares addresses only, so it may be given an object that is
    // already deleted.
    bool InSomeCell(const KLVEntityBoardObject* object)
    {
        for (float y = 5; y < 480; y += 10)
            for (float x = 5; x < 640; x += 10) {
                const float at[2] = {x, y};
                for (const BoardGridEntry& entry : *layer.CellAt(at))
                    if (entry.object == object)
                        return true;
            }
        return false;
    }

    BoardWorld world;
    BoardLayer layer;
};

TEST_F(BoardLayerTest, CellLookupFollowsTheRowMajorIndex)
{
    const float none[2] = {5.0f, 5.0f};
    EXPECT_EQ(layer.CellAt(none), nullptr);  // no grid yet
    layer.BuildGrid();
    auto cell = [&](float x, float y) {
        const float at[2] = {x, y};
        return layer.CellAt(at);
    };
    // The index is row * 64 + column, with no check on the column alone. x = 645 gives 0 * 64 +
    // 64, the first cell of row 1; x = -15 is cut to column -1, so row 2 gives 128 - 1 = 127, the
    // last cell of row 1.
    EXPECT_NE(cell(5, 5), nullptr);
    EXPECT_EQ(cell(645, 5), cell(5, 15));     // past the right edge: next row, column 0
    EXPECT_EQ(cell(-15, 25), cell(635, 15));  // left of the board: previous row, last column
    EXPECT_EQ(cell(5, 485), nullptr);
    EXPECT_EQ(cell(5, -15), nullptr);
    // Converting NaN, infinity or a float too large for an int is undefined in C++, so these must
    // be refused before an index is formed.
    EXPECT_EQ(cell(std::numeric_limits<float>::quiet_NaN(), 5), nullptr);
    EXPECT_EQ(cell(5, std::numeric_limits<float>::infinity()), nullptr);
    EXPECT_EQ(cell(-3.0e38f, 5), nullptr);
}

TEST_F(BoardLayerTest, EveryCellListsSolidObjectsNearestFirstInObjectOrderOnTies)
{
    KLVEntityBoardObject* left = Spawn("KLVSpriteBrick", "testbrick", 100, 100);
    KLVEntityBoardObject* right = Spawn("KLVSpriteBrick", "testbrick", 200, 100);
    KLVEntityBoardObject* twin = Spawn("KLVSpriteBrick", "testbrick", 200, 100);
    Spawn("KLVBoardObject", "redballspawn", 150, 100);  // not solid: never listed
    layer.BuildGrid();
    const float nearLeft[2] = {95, 95}, nearRight[2] = {205, 95};
    const auto& a = *layer.CellAt(nearLeft);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].object, left);
    EXPECT_EQ(a[1].object, right);
    EXPECT_EQ(a[2].object, twin);
    const auto& b = *layer.CellAt(nearRight);
    // right and twin stand at the same spot, so the order they were spawned in decides.
    EXPECT_EQ(b[0].object, right);
    EXPECT_EQ(b[1].object, twin);
    EXPECT_EQ(b[2].object, left);
    EXPECT_LE(b[0].distance, b[2].distance);
}

TEST_F(BoardLayerTest, ADeletedSolidObjectLeavesTheGridAndThePlacedList)
{
    KLVEntityBoardObject* brick = Spawn("KLVSpriteBrick", "testbrick", 100, 100);
    Spawn("KLVSpriteBrick", "testbrick", 300, 100);
    layer.BuildGrid();
    ASSERT_TRUE(InSomeCell(brick));
    ASSERT_TRUE(layer.RemoveObject(brick, true));
    // This deletes the brick; the checks below use its address and do not look into it.
    layer.Update(0.0f);
    EXPECT_FALSE(InSomeCell(brick));
    EXPECT_EQ(std::count(layer.Objects().begin(), layer.Objects().end(), brick), 0);
    EXPECT_EQ(layer.Objects().size(), 1u);
}

TEST_F(BoardLayerTest, ALevelStartMakesNoCellListUntilTheCellIsLookedAt)
{
    for (int i = 0; i < 40; ++i)
        Spawn("KLVSpriteBrick", "testbrick", 20.0f + 15.0f * float(i), 200);
    KLVEntityBoardObject* first = layer.Objects().front();
    layer.BuildGrid();
    // Each of the 3,072 cells lists every solid object once made: a level
    // start makes none of them.
    EXPECT_EQ(layer.GridEntries(), 0u);
    const float at[2] = {25, 195};
    ASSERT_EQ(layer.CellAt(at)->size(), 40u);
    EXPECT_EQ(layer.GridEntries(), 40u);
    EXPECT_EQ(layer.CellAt(at), layer.CellAt(at));  // made once, the same list after
    EXPECT_EQ(layer.GridEntries(), 40u);
    // A brick removed before a cell is made is not in it; the grid keeps
    // where the others stood when it was built.
    layer.RemoveObject(first, false);
    // Removed without deferring, the object belongs to the caller, who has to delete it.
    delete first;
    layer.Objects().back()->PlaceAt(25, 195);
    const float elsewhere[2] = {605, 195};
    const auto& cell = *layer.CellAt(elsewhere);
    ASSERT_EQ(cell.size(), 39u);
    // The last brick was at x = 20 + 15 * 39 = 605 when the grid was built, so it is still nearest
    // here although it now stands at 25.
    EXPECT_EQ(cell[0].object, layer.Objects().back());
    EXPECT_EQ(layer.CellAt(at)->size(), 39u);
    layer.FreeGrid();
    EXPECT_EQ(layer.GridEntries(), 0u);
}

TEST_F(BoardLayerTest, BallCountsAndRemoval)
{
    auto* ball = Spawn("KLVBallBase", "simpleball", 100, 100);
    Spawn("KLVBallBase", "simpleball", 200, 100);
    EXPECT_EQ(layer.ballCount, 2);
    layer.RemoveObject(ball, true);
    layer.RemoveObject(ball, true);
    EXPECT_EQ(layer.ballCount, 1);  // twice deferred counts once
    EXPECT_EQ(layer.CountBalls(0), 1);
    layer.Update(0.0f);
    ASSERT_EQ(layer.Objects().size(), 1u);
    KLVEntityBoardObject* other = layer.Objects()[0];
    other->flags &= ~KLVObjectFlag::Active;
    EXPECT_EQ(layer.CountBalls(-1), 1);  // inactive, not removed
    EXPECT_FALSE(layer.RemoveObject(nullptr, false));
}

TEST_F(BoardLayerTest, MirroringMovesOnlyPlacedKindsAndOnlyOnce)
{
    KLVEntityBoardObject* brick = Spawn("KLVSpriteBrick", "testbrick", 100, 100);
    KLVEntityBoardObject* ball = Spawn("KLVBallBase", "simpleball", 100, 100);
    layer.SetMirrored(true);
    layer.SetMirrored(true);
    // 480 - 100 = 380. Mirroring again on the second call would have put it back at 100.
    EXPECT_FLOAT_EQ(brick->y, 380.0f);
    EXPECT_FLOAT_EQ(ball->y, 100.0f);
    layer.SetMirrored(false);
    EXPECT_FLOAT_EQ(brick->y, 100.0f);
}

TEST_F(BoardLayerTest, ObjectsAppendedDuringAWalkAreReachedAndSweptInTheSameUpdate)
{
    Spawn("KLVSpriteBrick", "testbrick", 100, 100);
    int visits = 0;
    // Only the first visit spawns; otherwise each new object would add another and the walk would
    // not end.
    layer.ForEachObject([&](KLVEntityBoardObject*) {
        if (visits++ == 0)
            Spawn("KLVBoardObject", "ballexplosion", 10, 10);
    });
    EXPECT_EQ(visits, 2);
    // The explosion's state deletes it when it first thinks; the same
    // update's sweep deletes it.
    layer.Update(16.0f);
    EXPECT_EQ(layer.Objects().size(), 1u);
}

}  // namespace
