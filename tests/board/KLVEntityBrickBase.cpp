/*
 * Puts single bricks through hits, fire, network updates and drawing, then reads the outcome from
 * the match's tallies, the brick's state index and the pixels on screen. The fixture defines the
 * standard types, starts a match and places one brick and one ball of colour 1, whose points go to
 * opponentTally[1]. Tests call OnCollide, Shatter, SetNetState or Think directly, so no layer
 * update comes between the steps. Where an untouched brick or another kind is needed, a test
 * places it in the same match, after defining its type if the standard ones do not cover it.
 */
#include "board/objects/KLVEntityBrickBase.h"

#include <gtest/gtest.h>

#include "BmpWriter.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/render/ZQRawImage.h"
#include "support/BoardWorld.h"

namespace {

class BrickTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Place looks up testbrick and simpleball by name, so the types have to be defined first.
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        match->Start();
        brick = Brick("testbrick");
        ball = static_cast<KLVEntityBallBase*>(match->Place("KLVBallBase", "simpleball", 100, 80));
        ball->ownerColour = ball->colour = 1;
    }
    // The cast is unchecked, so definition must name a KLVSpriteBrick type. Bricks land at (100,
    // 100), the point the glow test samples.
    KLVEntityBrickBase* Brick(const char* definition)
    {
        return static_cast<KLVEntityBrickBase*>(match->Place("KLVSpriteBrick", definition, 100, 100));
    }
    uint32_t BlueScore() const { return match->game->opponentTally[1].score; }

    // Members are destroyed in reverse order, so match, which is built on world, goes before it.
    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVEntityBrickBase* brick = nullptr;
    KLVEntityBallBase* ball = nullptr;
};

TEST_F(BrickTest, EachHitScoresItsStageAndTheLastBreaksTheBrick)
{
    EXPECT_FALSE(brick->unbreakable);
    // Running totals, not points per hit: the three hits add 30, 20 and 10.
    const uint32_t expected[] = {30, 50, 60};
    for (uint32_t total : expected) {
        EXPECT_FALSE(brick->IsBroken());
        brick->OnCollide(ball, nullptr);
        EXPECT_EQ(BlueScore(), total);
    }
    EXPECT_TRUE(brick->IsBroken());
    EXPECT_EQ(match->game->lastBrickColour, 1);
    EXPECT_TRUE(ball->HasFlag(KLVObjectFlag::HasHit));
    EXPECT_EQ(match->game->opponentTally[1].brickPoints, 60u);
    EXPECT_EQ(match->game->hostTally[1].score, 0u);  // blue is the opponent here
}

TEST_F(BrickTest, AFireBallShattersTheBrickForHalfOfEveryStage)
{
    // Fire time left on the ball makes one collision run through the three stages at half points:
    // 30, 20 and 10 become 15, 10 and 5, together 30.
    ball->fireTime = 500;
    brick->OnCollide(ball, nullptr);
    EXPECT_TRUE(brick->IsBroken());
    EXPECT_EQ(BlueScore(), 15u + 10u + 5u);
}

TEST_F(BrickTest, ABrickBrokenBeforeALightningLandsIsNotShatteredAgain)
{
    // Its rubble keeps the default 20 hit points, as most bricks' does.
    ASSERT_TRUE(world.Define("class KLVSpriteBrick\ntype rubblebrick\nNumStates 2\nState1 " +
                             RectState(-20, 20, -10, 10, "HitPoints 30\n") + "\nState2 @{\nclass KLVObjectState\n}\n"));
    KLVEntityBrickBase* rubble = Brick("rubblebrick");
    // Red's ball broke it on the peer's program; the brick update arrives
    // before blue's lightning bolt lands on it.
    match->game->lastBrickColour = 0;
    // State 1 is the last of the type's two states, so the brick now counts as broken although
    // nobody scored for it on this side.
    rubble->SetNetState(1);
    ASSERT_TRUE(rubble->IsBroken());
    // Guards the premise: with hit points left, a Shatter that looked only at them would score
    // here.
    ASSERT_GT(rubble->GetHitPoints(), 0.0f);
    const size_t popups = match->game->popups.size();
    rubble->Shatter(1, 0);
    EXPECT_EQ(BlueScore(), 0u);
    EXPECT_EQ(match->game->opponentTally[1].brickPoints, 0u);
    EXPECT_EQ(match->game->lastBrickColour, 0);
    EXPECT_EQ(match->game->popups.size(), popups);
    EXPECT_EQ(rubble->stateIndex, 1);
}

TEST_F(BrickTest, ScoreMetersMultiply)
{
    struct Case {
        float score2x, score5x;
        uint32_t points;
    } cases[] = {{0, 0, 30}, {100, 0, 60}, {0, 100, 150}, {100, 100, 300}};
    for (const Case& c : cases) {
        // A fresh brick starts at the stage worth 30 and the tally is cleared, so the cases share
        // one base. Meters at 100 multiply together: 30 * 2 * 5 = 300.
        KLVEntityBrickBase* fresh = Brick("testbrick");
        match->game->opponentTally[1] = ColourTally{};
        match->game->meters[1].score2x = c.score2x;
        match->game->meters[1].score5x = c.score5x;
        fresh->OnCollide(ball, nullptr);
        EXPECT_EQ(BlueScore(), c.points) << c.score2x << " " << c.score5x;
    }
}

TEST_F(BrickTest, ANetworkDrivenScorerScoresNothingHere)
{
    match->blue->SetControl(std::make_unique<KLVPlayerControl>(match->blue.get(), KLVPlayerControl::kNetwork));
    brick->OnCollide(ball, nullptr);
    EXPECT_EQ(BlueScore(), 0u);
    EXPECT_EQ(brick->stateIndex, 1);  // the brick still takes the hit
}

TEST_F(BrickTest, UnbreakableBricksScoreEveryHitAndIgnoreTheNetwork)
{
    KLVEntityBrickBase* wall = Brick("wall");
    EXPECT_TRUE(wall->unbreakable);
    wall->OnCollide(ball, nullptr);
    wall->OnCollide(ball, nullptr);
    EXPECT_EQ(BlueScore(), 40u);  // the default 20 a hit
    wall->SetNetState(0);
    EXPECT_EQ(wall->stateIndex, 0);
}

TEST_F(BrickTest, NetworkStateOnlyMovesForwardAndOnlyToStatesThatExist)
{
    // From 0 to 2 skips a stage and is accepted, while 3 to 2 would go back and is ignored. The
    // values 5 and 7 | 8, which is 15, name no state of testbrick, so the brick stays at 0.
    struct Case {
        int32_t from;
        uint32_t bits;
        int32_t to;
    } cases[] = {{0, 2, 2}, {3, 2, 3}, {1, 1, 1}, {0, 5, 0}, {0, 7 | 8, 0}, {2, 3, 3}};
    for (const Case& c : cases) {
        KLVEntityBrickBase* fresh = Brick("testbrick");
        fresh->SetState(c.from, false);
        fresh->SetNetState(c.bits);
        EXPECT_EQ(fresh->stateIndex, c.to) << c.from << " " << c.bits;
        EXPECT_EQ(fresh->GetNetState(), uint32_t(c.to));
    }
}

TEST_F(BrickTest, GlowFadesAndBrightensThroughTheAlphaMap)
{
    ZQRawImage picture;
    ASSERT_TRUE(picture.Create(20, 10, 24));
    ZQRawImage mask;
    ASSERT_TRUE(mask.Create(20, 10, 8));
    mask.CreatePalette(ZQColour::FromRGBA(0, 0, 0));
    // With 255 in the whole mask the pixels of the picture glow alike, so reading a single one is
    // enough.
    for (size_t i = 0; i < mask.PixelBytes(); ++i)
        mask.Pixels()[i] = 255;
    world.folder.Write("glow.bmp", EncodeBmp(picture));
    world.folder.Write("glowmask.bmp", EncodeBmp(mask));
    ASSERT_TRUE(world.Define("class KLVSpriteBrick\ntype glowbrick\nNumStates 1\nState1 " +
                             RectState(-10, 10, -5, 5, "NumLayers 1\nLayer1 @{\nclass KLVSpriteLayer\n"
                                                       "image glow.bmp\nalphaimage glowmask.bmp\n}\n") +
                             "\n"));
    ZQColour* palette = world.registry.palette;
    // The glow value picks the palette entry, so the entries for 250, 150 and the faded 218 are
    // made white.
    palette[150] = palette[218] = palette[250] = ZQColour::FromRGBA(255, 255, 255);

    KLVEntityBrickBase* hot = Brick("glowbrick");
    hot->glow = 250;
    // One second of Think takes 32 off the glow: 250 becomes 218.
    hot->Think(1000);
    EXPECT_FLOAT_EQ(hot->glow, 218);
    struct Case {
        float glow;
        uint32_t red;  // 5-bit red of a pixel under the mask
    } cases[] = {{250, 23}, {150, 17}, {0, 0}};  // palette white at strength 200, 150, none
    for (const Case& c : cases) {
        // Wipes the previous case's glow, which would otherwise still be there when the glow is 0.
        world.screen.Fill(0);
        const ZQRect all{0, 640, 0, 480};
        world.screen.AddDirtyRect(&all, false);
        hot->glow = c.glow;
        hot->DrawOn(&world.screen, 1);
        // (100, 100) is the brick's centre, well inside the 20 x 10 picture. Bits 10 to 14 of a
        // pixel hold its red.
        EXPECT_EQ((world.screen.Pixel(100, 100) >> 10) & 31, c.red) << c.glow;
    }
}

}  // namespace
