// Two minutes of the menu's computer-against-computer match on the real
// content pack: the two players read from their shipped definitions, the
// first board set, balls served and played. Checked for what a spectator
// would expect, with frames saved for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "board/controls/KLVAIPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQRandom.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/TestFrames.h"

namespace {

size_t LiveObjects(const BoardLayer& layer)
{
    size_t count = 0;
    // Effects still showing (a goal splash, an explosion) end on their own a
    // moment later; they are not kept by anything.
    for (const KLVEntityBoardObject* object : layer.Objects())
        count += object != nullptr && object->GetType()->GetNames().className != "KLVBoardObject";
    return count;
}

// Where a ball was when it last moved a few pixels, and since when it has not.
struct BallWatch {
    float x = 0, y = 0, still = 0;
    bool seen = false;
};

TEST(AIPlayerMatch, TwoMinutesBetweenTheMenuPlayers)
{
    BoardWorld world(BoardWorld::WithContentPack{KV_DATA_DIR});
    KLVPlayer red, blue;
    ASSERT_TRUE(LoadContentPlayer(world, "players\\rookie.plyr", red));
    ASSERT_TRUE(LoadContentPlayer(world, "players\\showman.plyr", blue));
    EXPECT_EQ(red.name, "Rookie");
    EXPECT_EQ(blue.name, "Showman");
    EXPECT_LT(red.ai.maxPaddleSpeed, blue.ai.maxPaddleSpeed);

    SeedRandom(20261215);
    KLVGameInstance game;
    StartClassicsMatch(world, game, red, blue);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    for (KLVPlayer* player : {&red, &blue}) {
        auto control = std::make_unique<KLVAIPlayerControl>(player);
        // A scanning frame is cut short by the real clock on a busy machine,
        // which would make the match, and what is on the board at its end,
        // depend on the machine's load.
        control->clock = [] { return 0u; };
        player->SetControl(std::move(control));
    }
    const size_t objectsAtStart = LiveObjects(*game.layer);

    bool scored[2] = {false, false};
    int goals = 0;
    float longestStill = 0;
    std::map<const KLVEntityBoardObject*, BallWatch> watches;
    const float frame = 1000.0f / 60.0f;
    const ZQRect all{0, 640, 0, 480};
    int armedFrames = 0, firingFrames = 0;
    for (int i = 0; i < 120 * 60; ++i) {
        game.Update(frame);
        ASSERT_NE(game.layer, nullptr);
        for (uint32_t colour : {0u, 1u})
            scored[colour] |= game.GetLevelScore(colour) > 0;
        for (KLVPlayer* player : {&red, &blue})
            if (player->paddle && player->paddle->weapon) {
                ++armedFrames;
                firingFrames += player->fireHeld ? 1 : 0;
                // A second into the first burst, so the shots are on screen.
                if (firingFrames == 60 && player->fireHeld) {
                    world.screen.AddDirtyRect(&all, true);
                    game.Draw(&world.screen);
                    SaveTestFrame("AIPlayerMatch", "firing", world.screen);
                }
            }
        for (uint8_t& against : game.goalAgainst) {
            goals += against;
            against = 0;
        }
        for (auto& [ball, watch] : watches)
            watch.seen = false;
        for (const KLVEntityBoardObject* object : game.layer->Objects()) {
            if (!object || !object->IsA(KLVKindBall) || object->HasFlag(KLVObjectFlag::Removed))
                continue;
            BallWatch& watch = watches[object];
            if (!watch.seen && watch.still == 0 && watch.x == 0 && watch.y == 0) {
                watch.x = object->x;
                watch.y = object->y;
            }
            watch.seen = true;
            if (std::hypot(object->x - watch.x, object->y - watch.y) > 4.0f) {
                watch = BallWatch{object->x, object->y, 0, true};
            } else {
                watch.still += frame;
                longestStill = std::max(longestStill, watch.still);
            }
        }
        std::erase_if(watches, [](const auto& item) { return !item.second.seen; });
        if (i % 1200 == 600) {
            world.screen.AddDirtyRect(&all, true);
            game.Draw(&world.screen);
            SaveTestFrame("AIPlayerMatch", "frame" + std::to_string(i / 60) + "s", world.screen);
        }
    }
    // The drops are random but seeded: the match collects weapons and fires them.
    EXPECT_GT(armedFrames, 0);
    EXPECT_GT(firingFrames, 0);
    EXPECT_TRUE(scored[0]);
    EXPECT_TRUE(scored[1]);
    EXPECT_GT(goals, 0);
    EXPECT_LE(longestStill, 10000.0f);

    // A new start of the first level leaves exactly what it began with, and
    // no object anywhere is still followed or waiting to be deleted.
    game.StartLevel(0);
    EXPECT_EQ(LiveObjects(*game.layer), objectsAtStart);
    for (const auto& layer : game.board->layers)
        for (const KLVEntityBoardObject* object : layer->Objects()) {
            if (!object)
                continue;
            EXPECT_FALSE(object->HasFlag(KLVObjectFlag::Removed));
            EXPECT_EQ(object->followerCount, 0);
        }
    game.EndGame();
}

}  // namespace
