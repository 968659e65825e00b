// A minute of an offline match on the real content pack: the first board set
// read through the file system and the archive, two paddles steered by
// scripted controls, balls served and played. Frames are saved for a person
// to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/weapons/KLVEntityCatchBall.h"
#include "board/weapons/KLVEntityFlamer.h"
#include "board/weapons/KLVEntityGattling.h"
#include "board/weapons/KLVEntityLightning.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "board/match/KLVGameInstance.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQFileSystem.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/TestFrames.h"

namespace {

// Follows the ball that comes nearest its side, up to a top speed, and
// serves what it holds after a short wait. The slower one lets goals in.
class ScriptedControl : public KLVPlayerControl {
public:
    ScriptedControl(KLVPlayer* owner, float topSpeed, float aimOffset)
        : KLVPlayerControl(owner, kComputer), speed(topSpeed), offset(aimOffset)
    {
    }

    int32_t Update(float elapsedMs) override
    {
        KLVEntityPaddleBase* paddle = player->paddle.get();
        if (!paddle || !paddle->layer)
            return 1;
        if (!paddle->heldBalls.empty() && (holdTime += elapsedMs) > 400.0f) {
            paddle->ReleaseBalls();
            holdTime = 0.0f;
        }
        float targetX = paddle->x, nearest = 1e9f;
        for (KLVEntityBoardObject* object : paddle->layer->Objects()) {
            if (!object || !object->IsA(KLVKindBall) || object->HasFlag(KLVObjectFlag::Removed) ||
                object->HasFlag(KLVObjectFlag::Held))
                continue;
            const bool coming = paddle->side == 0 ? object->dirY < 0 : object->dirY > 0;
            const float distance = std::fabs(object->y - paddle->y);
            if (coming && distance < nearest) {
                nearest = distance;
                targetX = object->x + offset;
            }
        }
        const float step = speed * elapsedMs;
        SteerPaddle(paddle, paddle->x + std::clamp(targetX - paddle->x, -step, step));
        return 1;
    }

private:
    float speed;
    float offset;
    float holdTime = 0.0f;
};

int32_t BricksStanding(BoardLayer& layer)
{
    int32_t count = 0;
    for (KLVEntityBoardObject* object : layer.Objects())
        if (object && object->IsA(KLVKindBrick) && object->HasCollisionShape() &&
            !static_cast<KLVEntityBrickBase*>(object)->unbreakable)
            ++count;
    return count;
}

TEST(MatchHarness, AMinuteOfPlayOnTheFirstBoardSet)
{
    BoardWorld world(BoardWorld::WithContentPack{KV_DATA_DIR});
    KLVPlayer red, blue;  // players outlive the match, as profiles do
    KLVGameInstance game;
    StartClassicsMatch(world, game, red, blue);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_EQ(game.board->layers.size(), 5u);
    red.SetControl(std::make_unique<ScriptedControl>(&red, 0.5f, 6.0f));
    blue.SetControl(std::make_unique<ScriptedControl>(&blue, 0.22f, -14.0f));

    const int32_t bricksAtStart = BricksStanding(*game.layer);
    ASSERT_GT(bricksAtStart, 20);
    int goals = 0;
    int32_t mostBalls = 0;
    const float frame = 1000.0f / 60.0f;
    const ZQRect all{0, 640, 0, 480};
    for (int i = 0; i < 3600; ++i) {
        game.Update(frame);
        for (KLVEntityBoardObject* object : game.layer->Objects()) {
            if (!object || !object->IsA(KLVKindBall) || object->HasFlag(KLVObjectFlag::Removed))
                continue;
            ASSERT_GE(object->x, 0.0f) << "frame " << i;
            ASSERT_LE(object->x, 640.0f) << "frame " << i << " y " << object->y << " dir " << object->dirX << ","
                                         << object->dirY << " flags " << object->flags << " red " << red.paddle->x
                                         << "," << red.paddle->y << " blue " << blue.paddle->x << ","
                                         << blue.paddle->y;
        }
        mostBalls = std::max(mostBalls, game.layer->CountBalls(0));
        for (uint8_t& against : game.goalAgainst) {
            goals += against;
            against = 0;
        }
        if (i % 600 == 300) {
            world.screen.AddDirtyRect(&all, true);
            game.Draw(&world.screen);
            SaveTestFrame("MatchHarness", "frame" + std::to_string(i / 60) + "s", world.screen);
        }
    }
    EXPECT_GE(mostBalls, 2);
    EXPECT_LT(BricksStanding(*game.layer), bricksAtStart);
    EXPECT_GT(goals, 0);
    EXPECT_GT(game.hostTally[0].score + game.opponentTally[1].score + game.hostTally[1].score +
                  game.opponentTally[0].score,
              0u);

    // Every running tally adds up: goals are worth 500, and the score is
    // the goal and brick points.
    for (const ColourTally* tallies : {game.hostTally, game.opponentTally})
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(tallies[c].goalPoints, 500u * tallies[c].goals);
            EXPECT_EQ(tallies[c].score, tallies[c].goalPoints + tallies[c].brickPoints);
        }

    // A double-score power-up flown straight into blue's paddle: blue gets
    // 20 points (no meter running) and its double-score meter.
    for (PowerUpMeters& m : game.meters)
        m = PowerUpMeters{};
    auto control = std::move(blue.control);
    blue.paddle->PlaceAt(320, 450);
    const float at[2] = {320, 380}, none[2] = {0, 0};
    auto* powerUp = static_cast<KLVEntityPowerUp*>(
        game.layer->SpawnObject("KLVPowerUp", "puscore2x", at, none, 0, 0));
    ASSERT_NE(powerUp, nullptr);
    powerUp->Launch(true);
    powerUp->vx = 0;
    const uint32_t blueBefore = game.opponentTally[1].score;
    bool collected = false;
    for (int i = 0; i < 300 && !collected; ++i) {
        game.Update(frame);
        collected = game.meters[1].score2x > 0.0f;
        if (i == 40) {
            world.screen.AddDirtyRect(&all, true);
            game.Draw(&world.screen);
            SaveTestFrame("MatchHarness", "powerup", world.screen);
        }
    }
    EXPECT_TRUE(collected);
    EXPECT_GE(game.opponentTally[1].score, blueBefore + 20);
    EXPECT_EQ(game.popups.back().text.substr(0, 2), "20");
    world.screen.AddDirtyRect(&all, true);
    game.Draw(&world.screen);
    SaveTestFrame("MatchHarness", "collected", world.screen);
    blue.control = std::move(control);

    // The level's results are the sums of the tallies and their bonuses.
    game.ComputeLevelResults();
    for (int c = 0; c < 2; ++c) {
        const ColourTally& r = game.levelResults[c];
        EXPECT_EQ(r.brickPoints, game.hostTally[c].brickPoints + game.opponentTally[c].brickPoints);
        EXPECT_EQ(r.goalPoints, game.hostTally[c].goalPoints + game.opponentTally[c].goalPoints);
        EXPECT_EQ(r.blockingBonus % 10, 0u);
    }
    EXPECT_NE(game.levelResults[0].score, game.levelResults[1].score);

    // Every level of the set starts and draws.
    for (int32_t level = 1; level < 5; ++level) {
        game.AdvanceLevel();
        ASSERT_EQ(game.levelIndex, level);
        for (int i = 0; i < 120; ++i)
            game.Update(frame);
        world.screen.AddDirtyRect(&all, true);
        game.Draw(&world.screen);
        SaveTestFrame("MatchHarness", "level" + std::to_string(level + 1), world.screen);
    }
    game.EndGame();
}

}  // namespace

// The weapons of the content pack: each loads every picture, alpha map and
// sound its definition names, then rides both paddles of the first board set
// firing for a second, and a frame of it is saved to look at.
TEST(MatchHarness, TheContentPacksWeaponsLoadAndFire)
{
    // The test world has no sound device, so the sounds are looked for as files.
    auto InThePack = [](const std::string& name) {
        ZQFile* file = name.empty() ? nullptr : CurrentFileSystem->OpenFile(name, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (file)
            CurrentFileSystem->CloseFile(file);
        return file != nullptr;
    };
    struct Weapon {
        const char* className;
        const char* typeName;
    };
    const Weapon weapons[] = {{"KLVCatchBall", "catchball"}, {"KLVFlamer", "flamer"}, {"KLVGattling", "minigun"}};
    for (const Weapon& weapon : weapons) {
        SCOPED_TRACE(weapon.typeName);
        BoardWorld world(BoardWorld::WithContentPack{KV_DATA_DIR});
        KLVPlayer red, blue;
        KLVGameInstance game;
        StartClassicsMatch(world, game, red, blue);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        ZQEntityManager* manager = ZQEntityManager::Instance();
        ASSERT_NE(manager, nullptr);
        if (&weapon == weapons) {  // and the lightning's thunder
            auto* lightning = static_cast<KLVEntityLightningType*>(manager->FindType("KLVLightning", "lightning"));
            ASSERT_NE(lightning, nullptr);
            ASSERT_TRUE(lightning->LoadResources(false));
            for (const std::string& sound : lightning->soundNames)
                EXPECT_TRUE(InThePack(sound)) << sound;
        }
        auto* type = static_cast<KLVEntityWeaponType*>(manager->FindType(weapon.className, weapon.typeName));
        ASSERT_NE(type, nullptr);
        ASSERT_TRUE(type->LoadResources(false));
        // Every half has its pictures and alpha maps, on both sides.
        for (int s = 0; s < 2; ++s)
            for (int h = 0; h < 2; ++h) {
                ASSERT_NE(type->halves[s][h], nullptr) << s << "," << h;
                EXPECT_FALSE(type->halfAlphas[s][h].empty()) << s << "," << h;
            }
        if (auto* flamer = dynamic_cast<KLVEntityFlamerType*>(type)) {
            ASSERT_NE(flamer->flames, nullptr);
            EXPECT_GE(flamer->flames->count, 4);
            EXPECT_EQ(flamer->flameAlphas.size(), size_t(flamer->flames->count));
            EXPECT_GE(type->halves[1][1]->count, 4);  // loop and fire frames
            for (const std::string& sound : flamer->soundNames)
                EXPECT_TRUE(InThePack(sound)) << sound;
        } else if (auto* minigun = dynamic_cast<KLVEntityGattlingType*>(type)) {
            ASSERT_NE(minigun->shells, nullptr);
            EXPECT_GE(type->halves[1][0]->count, 3);  // idle and a spin
            for (const std::string& sound : minigun->soundNames)
                EXPECT_TRUE(InThePack(sound)) << sound;
        } else if (auto* catchBall = dynamic_cast<KLVEntityCatchBallType*>(type)) {
            ASSERT_NE(catchBall->fog, nullptr);
            for (const std::string& sound : catchBall->soundNames)
                EXPECT_TRUE(InThePack(sound)) << sound;
        }

        ZQEntityTypeRef ref;
        ref.className = weapon.className;
        ref.typeName = weapon.typeName;
        red.paddle->PlaceAt(250, red.paddle->y);
        blue.paddle->PlaceAt(380, blue.paddle->y);
        ASSERT_NE(red.paddle->AttachWeapon(ref), nullptr);
        ASSERT_NE(blue.paddle->AttachWeapon(ref), nullptr);
        const float frame = 1000.0f / 60.0f;
        for (int i = 0; i < 30; ++i)  // the halves slide in
            game.Update(frame);
        red.fireHeld = blue.fireHeld = 1;
        for (int i = 0; i < 60; ++i)
            game.Update(frame);
        const ZQRect all{0, 640, 0, 480};
        world.screen.AddDirtyRect(&all, true);
        game.Draw(&world.screen);
        SaveTestFrame("MatchHarness", std::string("weapon_") + weapon.typeName, world.screen);
    }

}
