#include <gtest/gtest.h>

#include <string>

#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVCollisionBase.h"
#include "board/objects/KLVEntityEndZone.h"
#include "board/match/KLVGameInstance.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/TestFrames.h"

namespace {

constexpr float kFrame = 1000.0f / 60.0f;

// Colour sums over the rows [top, bottom) of the whole board width.
struct RowSums {
    double r = 0, g = 0, b = 0;
};

RowSums SumRows(MemoryScreen& screen, int32_t top, int32_t bottom)
{
    RowSums sums;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < 640; ++x) {
            uint8_t r, g, b;
            screen.GetPixelFormat().UnpackPixel(screen.Pixel(x, y), r, g, b);
            sums.r += r;
            sums.g += g;
            sums.b += b;
        }
    const double pixels = 640.0 * (bottom - top);
    sums.r /= pixels;
    sums.g /= pixels;
    sums.b /= pixels;
    return sums;
}

// What the end zones add to the bare background: the mean change of each
// channel over the visible half of each zone, and over its goal line.
struct ZoneTint {
    RowSums top, bottom, topLine, bottomLine;
};

RowSums Change(const RowSums& before, const RowSums& after)
{
    return {after.r - before.r, after.g - before.g, after.b - before.b};
}

ZoneTint DrawAndMeasure(BoardWorld& world, KLVGameInstance& game, const std::string& frame)
{
    const ZQRect all{0, 640, 0, 480};
    world.screen.AddDirtyRect(&all, true);
    game.layer->DrawBackground(&world.screen);
    const RowSums top = SumRows(world.screen, 0, 12), bottom = SumRows(world.screen, 468, 480);
    const RowSums topLine = SumRows(world.screen, 12, 14), bottomLine = SumRows(world.screen, 466, 468);
    world.screen.AddDirtyRect(&all, true);
    game.Draw(&world.screen);
    SaveTestFrame("EndZones", frame, world.screen);
    return {Change(top, SumRows(world.screen, 0, 12)), Change(bottom, SumRows(world.screen, 468, 480)),
            Change(topLine, SumRows(world.screen, 12, 14)), Change(bottomLine, SumRows(world.screen, 466, 468))};
}

std::string BackgroundName(const BoardLayer& layer)
{
    std::string name = layer.backgroundPath;
    name = name.substr(name.find_last_of("/\\") + 1);
    return name.substr(0, name.find('.'));
}

void ExpectReddish(const RowSums& change, const std::string& where)
{
    EXPECT_GT(change.r - change.b, 12.0) << where;
}

void ExpectBluish(const RowSums& change, const std::string& where)
{
    EXPECT_GT(change.b - change.r, 12.0) << where;
}

// The goal line is bright: it lifts every channel over the background.
void ExpectBright(const RowSums& change, const std::string& where)
{
    EXPECT_GT(change.r + change.g + change.b, 120.0) << where;
}

// Red defends the top and blue the bottom in the content match; each end zone
// shows its defender's colour over every background of the first board set,
// and follows the defender when the sides change, with the same goal area.
TEST(EndZones, EachShowsItsDefendersColourOnEveryBackground)
{
    BoardWorld world(BoardWorld::WithContentPack{KV_DATA_DIR});
    KLVPlayer red, blue;
    KLVGameInstance game;
    StartClassicsMatch(world, game, red, blue);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_EQ(game.board->layers.size(), 5u);

    for (int32_t level = 0; level < 5; ++level) {
        if (level > 0)
            game.AdvanceLevel();
        ASSERT_EQ(game.levelIndex, level);
        ASSERT_NE(game.endZoneTop, nullptr);
        ASSERT_NE(game.endZoneBottom, nullptr);
        EXPECT_EQ(game.endZoneTop->colour, 0u);
        EXPECT_EQ(game.endZoneBottom->colour, 1u);
        game.Update(kFrame);
        const std::string background = BackgroundName(*game.layer);
        const ZoneTint tint = DrawAndMeasure(world, game, std::to_string(level + 1) + "-" + background);
        ExpectReddish(tint.top, background + ", top zone");
        ExpectBluish(tint.bottom, background + ", bottom zone");
        ExpectReddish(tint.topLine, background + ", top goal line");
        ExpectBluish(tint.bottomLine, background + ", bottom goal line");
        ExpectBright(tint.topLine, background + ", top goal line");
        ExpectBright(tint.bottomLine, background + ", bottom goal line");
    }

    // The sides change colour: each zone takes the new defender's colour,
    // and its goal area stays where it was.
    auto area = [](KLVEntityEndZone* zone) {
        const KLVCollisionBase* shape = zone->GetCollisionShape();
        EXPECT_NE(shape, nullptr);
        return shape ? ZQRect{int32_t(shape->left), int32_t(shape->right), int32_t(shape->top), int32_t(shape->bottom)}
                     : ZQRect{};
    };
    const ZQRect topArea = area(game.endZoneTop), bottomArea = area(game.endZoneBottom);
    EXPECT_EQ(topArea.left, 0);
    EXPECT_EQ(topArea.right, 640);
    EXPECT_EQ(topArea.top, -14);
    EXPECT_EQ(topArea.bottom, 14);
    game.endZoneTop->colour = 1;
    game.endZoneBottom->colour = 0;
    game.Update(kFrame);
    const ZoneTint swapped = DrawAndMeasure(world, game, "swapped-" + BackgroundName(*game.layer));
    ExpectBluish(swapped.top, "swapped, top zone");
    ExpectReddish(swapped.bottom, "swapped, bottom zone");
    for (auto [zone, before] : {std::pair{game.endZoneTop, topArea}, std::pair{game.endZoneBottom, bottomArea}}) {
        const ZQRect after = area(zone);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.right, before.right);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.bottom, before.bottom);
        EXPECT_FALSE(zone->HasFlag(KLVObjectFlag::Bouncy));
        EXPECT_TRUE(zone->HasFlag(KLVObjectFlag::Solid));
    }
    game.EndGame();
}

}  // namespace
