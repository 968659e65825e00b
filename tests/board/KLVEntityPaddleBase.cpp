/*
 * Tries the paddle's part in a match: turning the point of contact into a ball direction,
 * punching, serving, pushing balls aside as it moves, and playing sounds. PaddleTest starts a
 * match and borrows red's paddle at the top, which sends balls down, and blue's at the bottom,
 * which sends them up. Tests set fields and call Punch, Think, Move or OnCollide by hand, and run
 * the layer only to let the serve marker delete itself. The sound test needs no match: it hands a
 * counting sound manager to the world's cache and to the singleton, and withdraws both at the end.
 */
#include <optional>
#include "engine/core/ZQSingleton.h"
#include "board/objects/KLVEntityPaddleBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/KLVPlayer.h"
#include "support/SilentSoundManager.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/match/KLVGameInstance.h"
#include "support/BoardWorld.h"

namespace {

class PaddleTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        match->Start();
        // Borrowed pointers: the players keep the paddles, and the match keeps the players, so
        // these are good only while match lives.
        top = match->red->paddle.get();
        bottom = match->blue->paddle.get();
    }
    KLVEntityBallBase* Ball(float x, float y)
    {
        return static_cast<KLVEntityBallBase*>(match->Place("KLVBallBase", "simpleball", x, y));
    }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVEntityPaddleBase* top = nullptr;
    KLVEntityPaddleBase* bottom = nullptr;
};

TEST_F(PaddleTest, DeflectionDependsOnlyOnWhereTheBallHits)
{
    // The angle is 90 - 1.75 * offset, with the offset held between -40 and 39. So 20 gives 55
    // degrees, 200 is cut to 39 and gives 21.75, and -500 is cut to -40 and gives 160. NaN ends at
    // the same limit as -500 instead of spreading into the direction.
    struct Case {
        float offset;
        bool up;
        float degrees;
    } cases[] = {{20, true, 55}, {0, true, 90}, {0, false, 90}, {-40, false, 160}, {-500, true, 160},
                 {39, false, 21.75f}, {200, true, 21.75f}, {std::numeric_limits<float>::quiet_NaN(), true, 160}};
    for (const Case& c : cases) {
        float d[2];
        bottom->GetDeflection(c.offset, c.up, d);
        const float rad = c.degrees * 3.14159265f / 180.0f;
        EXPECT_NEAR(d[0], std::cos(rad), 1e-5) << c.offset;
        // y grows downwards, so a ball sent up has a negative second component; the first does not
        // depend on the side.
        EXPECT_NEAR(d[1], c.up ? -std::sin(rad) : std::sin(rad), 1e-5) << c.offset;
    }
}

TEST_F(PaddleTest, ABallHittingThePaddleTakesItsColourAndTheDeflection)
{
    KLVEntityBallBase* ball = Ball(340, 430);
    ball->SetColour(0);
    ball->aliveTime = 1234;
    KLVContact contact;
    // A hit 20 right of the centre leaves at 55 degrees: cos 55 is 0.574 and sin 55 is 0.819,
    // negative because the bottom paddle sends the ball up.
    contact.pointX = bottom->x + 20;
    contact.pointY = 440;
    bottom->OnCollide(ball, &contact);
    EXPECT_EQ(ball->colour, 1u);
    EXPECT_FLOAT_EQ(ball->aliveTime, 0);
    EXPECT_NEAR(contact.dirX, 0.574f, 1e-3);
    EXPECT_NEAR(contact.dirY, -0.819f, 1e-3);
    EXPECT_EQ(match->game->opponentTally[1].ballsStopped, 1u);
}

TEST_F(PaddleTest, PunchPowerFollowsTheExtensionAndDecaysOverItsWindow)
{
    bottom->extension = 0;
    bottom->Punch();
    EXPECT_FLOAT_EQ(bottom->punchPower, 0.2f);
    EXPECT_FLOAT_EQ(bottom->punchWindow, 150);
    EXPECT_GE(bottom->speed, 2.5f);  // a quick jab when fire is not held

    // An extended paddle punches more weakly, but not below 0.3 of the full 0.2, which is 0.06.
    top->extension = 12;
    top->Punch();
    EXPECT_FLOAT_EQ(top->punchPower, 0.06f);  // the floor of 0.3

    KLVEntityPaddleBase& p = *bottom;
    p.punchPower = 0.2f;
    p.punchWindow = 150;
    p.Think(10);  // 140 ms left
    // The loss grows as the window runs out. With 140 of 150 ms left, 10 ms cost about 0.0067;
    // with 10 ms left, the same step costs about 0.093.
    EXPECT_NEAR(p.punchPower, 0.2f - (1 - 140.0f / 150) * 0.01f * 10, 1e-6);
    // Jumps to the end of the window without stepping through its middle.
    p.punchWindow = 20;
    const float before = p.punchPower;
    p.Think(10);  // 10 ms left
    EXPECT_NEAR(before - p.punchPower, (1 - 10.0f / 150) * 0.01f * 10, 1e-6);
    p.Think(10);
    EXPECT_FLOAT_EQ(p.punchPower, 0);
    EXPECT_FLOAT_EQ(p.punchWindow, 0);
}

TEST_F(PaddleTest, ServingHoldsTheBallInFrontOfThePaddleUntilReleased)
{
    auto ball = ZQEntityAs<KLVEntityBallBase>(world.manager.CreateInstance("KLVBallBase", "simpleball", KLVKindBall));
    // The smart pointer gives the ball up before the serve, and the test does not delete it
    // afterwards.
    KLVEntityBallBase* served = ball.release();
    top->ServeBall(served);
    // The paddle's y of 30, half its height, the ball's radius of 8 and a gap of 3 make 51.
    EXPECT_FLOAT_EQ(served->y, 30 + 10 + 8 + 3);  // below the top paddle
    EXPECT_NEAR(served->x, top->x, 10);
    EXPECT_TRUE(served->HasFlag(KLVObjectFlag::Held));
    EXPECT_EQ(served->followerCount, 2);  // the paddle and the serve marker
    EXPECT_EQ(served->colour, 0u);
    // A paddle that holds a ball cannot punch.
    top->Punch();
    EXPECT_FLOAT_EQ(top->punchWindow, 0);
    // The ball follows the paddle.
    top->PlaceAt(200, 30);
    EXPECT_FLOAT_EQ(served->y, 51);
    EXPECT_NEAR(served->x, 200, 10);

    // Read back rather than assumed, because a serve may sit up to 10 px off the centre, and the
    // release direction follows from this offset.
    const float offset = served->x - top->x;
    top->ReleaseBalls();
    EXPECT_TRUE(top->heldBalls.empty());
    EXPECT_FALSE(served->HasFlag(KLVObjectFlag::Held));
    float d[2];
    top->GetDeflection(offset, false, d);
    EXPECT_FLOAT_EQ(served->dirX, d[0]);
    EXPECT_GT(served->dirY, 0);  // away from the top
    EXPECT_FLOAT_EQ(served->speed, match->game->minBallSpeed);
    // The marker deletes itself and lets go of the ball.
    match->layer->Update(16);
    EXPECT_EQ(served->followerCount, 0);
}

TEST_F(PaddleTest, ServeCountdownDigits)
{
    // Nothing shows for the first 1500 ms, then the digit changes every 500 ms. The upper end
    // belongs to the old digit: 2000 still reads 3 and 2001 reads 2.
    struct Case {
        float time;
        const char* text;
    } cases[] = {{0, nullptr}, {1500, nullptr}, {1501, "3"}, {2000, "3"}, {2001, "2"},
                 {2500, "2"},  {3000, "1"},     {3001, "0"}};
    for (const Case& c : cases) {
        const char* text = ServeCountdownText(c.time);
        if (!c.text)
            EXPECT_EQ(text, nullptr) << c.time;
        else
            EXPECT_STREQ(text, c.text) << c.time;
    }
}

TEST_F(PaddleTest, ABallSqueezedAgainstTheWallPopsToTheOtherFace)
{
    // The paddle is 80 wide, so the move to x 600 brings its right edge to the wall at 640. That
    // leaves no room beside it for a ball of radius 8, which has to come out above y 432 or below
    // 468.
    bottom->PlaceAt(590, 450);
    KLVEntityBallBase* ball = Ball(634, 448);
    bottom->Move(10, 0);
    EXPECT_LT(ball->x, 640);
    EXPECT_TRUE(ball->y < 440 - 8 || ball->y > 460 + 8) << ball->y;
    EXPECT_EQ(ball->colour, 1u);

    // A ball beside the paddle in open space is pushed along and deflected.
    KLVEntityBallBase* beside = Ball(300, 450);
    // The right edge is at 290 and the ball's left side at 292, so they touch only during the
    // move. The edge ends at 310, and the ball is set 8 + 1 px beyond it, at 319.
    bottom->PlaceAt(250, 450);
    bottom->Move(20, 0);
    EXPECT_FLOAT_EQ(beside->x, 290 + 20 + 8 + 1);
    EXPECT_GT(beside->dirX, 0);
}

TEST_F(PaddleTest, AJabPunchesABallInFrontOfThePaddle)
{
    top->PlaceAt(320, 30);
    top->punchPower = 0.1f;
    KLVEntityBallBase* ball = Ball(320, 30 + 10 + 8 + 2);
    ball->speed = 0.2f;
    top->Move(0, 5);
    // Counted from y 30, where the paddle stood before the move, which gives 49.
    EXPECT_FLOAT_EQ(ball->y, 30 + 10 + 8 + 1);  // below the face it was hit by
    EXPECT_GT(ball->dirY, 0);
    // The punch power is added to the ball's own speed: 0.2 + 0.1.
    EXPECT_FLOAT_EQ(ball->speed, 0.3f);
}

}  // namespace

namespace {

// Counts the voices started; a voice "plays" until the test ends it.
class VoiceCounter : public SilentSoundManager {
public:
    // The comma expression stores the next id first, then returns true. The file is not read.
    bool LoadSound(ZQFile*, int32_t* soundId) override { return *soundId = nextSound++, true; }
    void CreateVoice(int32_t, int32_t* voiceId, bool) override { *voiceId = nextVoice++; }
    void PlayVoice(int32_t) override { ++started; }
    // Only the newest voice can be playing; older ids count as finished.
    bool IsVoicePlaying(int32_t voiceId) override { return playing && voiceId == nextVoice - 1; }

    int32_t nextSound = 0;
    int32_t nextVoice = 0;
    int32_t started = 0;
    bool playing = true;
};

TEST(PaddleSounds, ASoundNeverOverlapsItself)
{
    BoardWorld world;
    VoiceCounter sounds;
    // Held in an optional so that the test can withdraw the published manager at a point it
    // chooses.
    std::optional<ZQSingleton<ZQSoundManager>> publishedSounds;
    world.cache.SetSoundManager(&sounds);
    publishedSounds.emplace(&sounds);
    world.folder.Write("punch.wav", "RIFF");  // the fake manager takes any bytes
    ASSERT_TRUE(world.Define("class KLVSpritePaddle\ntype loud\nNumStates 1\nState1 " + RectState(-40, 40, -10, 10) +
                             "\nPunchSound punch.wav\n"));
    {
        KLVGameInstance game;
        auto paddle = ZQEntityAs<KLVEntityPaddleBase>(
            world.manager.CreateInstance("KLVSpritePaddle", "loud", KLVKindPaddle));
        ASSERT_NE(paddle, nullptr);
        paddle->game = &game;
        game.soundOn = 1;
        // Voice ids are never reused, so even the id 255 is an ordinary voice.
        sounds.nextVoice = 255;
        paddle->PlaySound(KLVPaddleSound_Punch);
        EXPECT_EQ(sounds.started, 1);
        paddle->PlaySound(KLVPaddleSound_Punch);
        EXPECT_EQ(sounds.started, 1);  // still playing
        // Once its voice has ended, the same sound may start again.
        sounds.playing = false;
        paddle->PlaySound(KLVPaddleSound_Punch);
        EXPECT_EQ(sounds.started, 2);
        game.soundOn = 0;
        paddle->PlaySound(KLVPaddleSound_Punch);
        paddle->PlaySound(KLVPaddleSound_Count);
        EXPECT_EQ(sounds.started, 2);
        paddle.reset();
    }
    // Taken down from user to provider: the paddle is already gone, then the manager is cleared,
    // and only then do the singleton and the cache let go of the sounds.
    world.manager.Clear();
    publishedSounds.reset();
    // world is declared before sounds and so outlives it; its cache must not keep a pointer to the
    // destroyed counter.
    world.cache.SetSoundManager(nullptr);
}

}  // namespace
