// The board layer makes each cell list when the cell is first looked at, and
// lets the made lists go past a budget. Two minutes of the menu's
// computer-against-computer match are played over the grid built the old way
// (every cell at once, each listing every solid object by a stable sort of
// the distances) and over the lazily made grid with a budget of a few dozen
// cells, so that lists are let go and made again all through the match:
// every object moves the same and every computer decision (paddle, fire,
// release) is the same in both, and every made cell lists what the old build
// lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "board/controls/KLVAIPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQRandom.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"

struct BoardLayerGridPeer {
    // One cell as the grid used to be built: every solid object of the grid,
    // nearest the cell's centre first, a stable sort on the squared distance.
    static std::vector<BoardGridEntry> OldCell(const BoardLayer& layer, uint32_t index)
    {
        std::vector<const BoardLayer::GridSolid*> solid;
        for (const BoardLayer::GridSolid& entry : layer.gridSolids)
            if (entry.object)
                solid.push_back(&entry);
        const int32_t r = int32_t(index) / BoardLayer::kGridColumns, c = int32_t(index) % BoardLayer::kGridColumns;
        const float px = float(10 * c + 5), py = float(10 * r + 5);
        std::vector<float> keys(solid.size());
        for (size_t i = 0; i < solid.size(); ++i) {
            const float dx = px - solid[i]->x, dy = py - solid[i]->y;
            keys[i] = dx * dx + dy * dy;
        }
        std::vector<uint32_t> order(solid.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        std::vector<BoardGridEntry> cell;
        for (uint32_t i : order)
            cell.push_back(BoardGridEntry{solid[i]->object, std::sqrt(keys[i])});
        return cell;
    }

    static void BuildEveryCellTheOldWay(BoardLayer& layer)
    {
        layer.gridEntryBudget = std::numeric_limits<size_t>::max();
        layer.gridEntries = 0;
        for (uint32_t i = 0; i < BoardLayer::kCellCount; ++i) {
            layer.grid[i] = OldCell(layer, i);
            layer.cellMade[i] = 1;
            layer.gridEntries += layer.grid[i].size();
        }
    }

    static bool EveryCellMade(const BoardLayer& layer)
    {
        return std::all_of(layer.cellMade.begin(), layer.cellMade.end(), [](uint8_t made) { return made != 0; });
    }

    // Room for about this many cells of the layer's solid objects.
    static void SetBudgetInCells(BoardLayer& layer, size_t cells)
    {
        layer.gridEntryBudget = cells * layer.gridSolids.size();
    }

    // The made cells that list something else than the old build would.
    static int DifferingCells(const BoardLayer& layer, int& made)
    {
        int differing = 0;
        for (uint32_t i = 0; i < layer.cellMade.size(); ++i) {
            if (!layer.cellMade[i])
                continue;
            ++made;
            const std::vector<BoardGridEntry> old = OldCell(layer, i);
            const std::vector<BoardGridEntry>& now = layer.grid[i];
            differing += old.size() != now.size() ||
                         !std::equal(old.begin(), old.end(), now.begin(), [](const auto& a, const auto& b) {
                             return a.object == b.object && std::memcmp(&a.distance, &b.distance, sizeof(float)) == 0;
                         });
        }
        return differing;
    }
};

namespace {

enum class GridKind { Old, Lazy };

void Mix(uint64_t& hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
}

// What a spectator sees of a frame: every object where it is and where it
// heads, the paddles, what each computer player holds down, and the scores.
uint64_t FrameSignature(const KLVGameInstance& game, const KLVPlayer* players[2])
{
    uint64_t hash = 14695981039346656037ull;
    for (const KLVEntityBoardObject* object : game.layer->Objects()) {
        if (!object)
            continue;
        const float values[4] = {object->x, object->y, object->dirX, object->dirY};
        Mix(hash, values, sizeof values);
        Mix(hash, &object->flags, sizeof object->flags);
    }
    for (int p = 0; p < 2; ++p) {
        const KLVPlayer& player = *players[p];
        Mix(hash, &player.fireHeld, sizeof player.fireHeld);
        if (player.paddle)
            Mix(hash, &player.paddle->x, sizeof player.paddle->x);
        const int32_t score = game.GetLevelScore(uint32_t(p));
        Mix(hash, &score, sizeof score);
    }
    return hash;
}

struct MatchRecord {
    std::vector<uint64_t> frames;
    int differingCells = 0;
    int madeCells = 0;
    int levelsStarted = 0;
    int droppedTimes = 0;  // updates that let the made lists go
};

MatchRecord PlayTwoMinutes(GridKind kind)
{
    MatchRecord record;
    BoardWorld world(BoardWorld::WithContentPack{KV_DATA_DIR});
    KLVPlayer red, blue;
    EXPECT_TRUE(LoadContentPlayer(world, "players\\rookie.plyr", red));
    EXPECT_TRUE(LoadContentPlayer(world, "players\\showman.plyr", blue));
    SeedRandom(20261215);
    KLVGameInstance game;
    StartClassicsMatch(world, game, red, blue);
    if (testing::Test::HasFatalFailure())
        return record;
    for (KLVPlayer* player : {&red, &blue}) {
        auto control = std::make_unique<KLVAIPlayerControl>(player);
        // Scanning ends on the step budget alone, never on how fast this build runs.
        control->clock = [] { return 0u; };
        player->SetControl(std::move(control));
    }
    const KLVPlayer* players[2] = {&red, &blue};
    BoardLayer* gridOf = nullptr;
    auto onNewGrid = [&] {
        // A grid built since the last frame: a level started.
        if (game.layer == gridOf && (kind != GridKind::Old || BoardLayerGridPeer::EveryCellMade(*game.layer)))
            return;
        gridOf = game.layer;
        ++record.levelsStarted;
        if (kind == GridKind::Old)
            BoardLayerGridPeer::BuildEveryCellTheOldWay(*game.layer);
        else
            BoardLayerGridPeer::SetBudgetInCells(*game.layer, 48);
    };
    onNewGrid();
    for (int i = 0; i < 120 * 60; ++i) {
        const size_t entriesBefore = game.layer ? game.layer->GridEntries() : 0;
        game.Update(1000.0f / 60.0f);
        if (!game.layer)
            break;
        record.droppedTimes += game.layer->GridEntries() < entriesBefore / 2;
        if (kind != GridKind::Old && i % 30 == 0)
            record.differingCells += BoardLayerGridPeer::DifferingCells(*game.layer, record.madeCells);
        onNewGrid();
        record.frames.push_back(FrameSignature(game, players));
    }
    game.EndGame();
    return record;
}

size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
{
    return size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

TEST(BoardGridMatch, LazyCellsPlayTheMatchTheOldGridPlays)
{
    const MatchRecord old = PlayTwoMinutes(GridKind::Old);
    ASSERT_EQ(old.frames.size(), size_t(120 * 60));
    const MatchRecord now = PlayTwoMinutes(GridKind::Lazy);
    EXPECT_EQ(FirstDifference(old.frames, now.frames), old.frames.size());
    EXPECT_EQ(now.levelsStarted, old.levelsStarted);
    EXPECT_GT(now.madeCells, 0);
    EXPECT_GT(now.droppedTimes, 0);
    EXPECT_EQ(now.differingCells, 0);
}

}  // namespace
