/*
 * Plays the catch ball, flamer, minigun and lightning in a running match. The fixture writes
 * generated pictures and palettes to the world's folder, defines types that use them and starts
 * the match. Mount then attaches a weapon to a paddle, and Run steps the whole layer in fixed
 * frames. Tests that need a weapon in working order first let its halves slide in with Settle,
 * then hold fire through the player or call one step, such as CaptureBalls or BurnBricks,
 * directly. Events fall on whole frames, so times are compared with a tolerance of a frame or two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "BmpWriter.h"
#include "ImageListWriter.h"
#include "RiffPaletteWriter.h"
#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/weapons/KLVEntityCatchBall.h"
#include "board/weapons/KLVEntityFlamer.h"
#include "board/weapons/KLVEntityGattling.h"
#include "board/weapons/KLVEntityLightning.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "board/weapons/KLVJaggedBolt.h"
#include "engine/render/ZQRawImage.h"
#include "support/BoardWorld.h"
#include "support/TestFrames.h"

namespace {

// Milliseconds, about 60 frames a second. The tested times are not multiples of it, so an event
// can show up to a frame late.
constexpr float kFrame = 16.7f;

// 15-bit frames w x h: a bevelled plate of the colour, brighter in frame k.
std::vector<uint8_t> Plates(int count, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<ZQRawImage> images(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        ZQRawImage& image = images[size_t(k)];
        image.Create(w, h, 15);
        auto* px = reinterpret_cast<uint16_t*>(image.Pixels());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Distance to the nearest border, 0 on the rim. The light starts at 0.45 there and
                // is full from about 3.3 px inwards, before the fade towards the bottom.
                const float edge = float(std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)));
                const float light = std::min(1.0f, 0.45f + edge / 6.0f) * (1.0f - 0.3f * float(y) / float(h)) +
                                    0.05f * float(k % 4);
                // The + 1 keeps each channel at 1 or more, so no pixel of a plate is 0. For
                // example, 200 becomes 25 in five bits, and at a light of 0.45 that is 11.25 + 1,
                // stored as 12.
                auto c = [&](uint8_t v) { return uint16_t(std::min(31.0f, float(v >> 3) * light) + 1); };
                px[y * w + x] = uint16_t(c(r) << 10 | c(g) << 5 | c(b));
            }
        image.SetName("f" + std::to_string(k));
    }
    return EncodeImageList(images);
}

// A round flame frame with soft edges, its alpha map beside it.
void FlameFiles(BoardWorld& world, int count)
{
    std::vector<ZQRawImage> frames(static_cast<size_t>(count)), maps(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        frames[size_t(k)].Create(40, 40, 15);
        maps[size_t(k)].Create(40, 40, 8);
        maps[size_t(k)].CreatePalette(ZQColour{});
        auto* px = reinterpret_cast<uint16_t*>(frames[size_t(k)].Pixels());
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // 19.5 is the centre of 40 pixels. d is about 1 at the middle of a side and more
                // in the corners, where heat is cut to 0.
                const float d = std::hypot(float(x) - 19.5f, float(y) - 19.5f) / 20.0f;
                const float heat = std::max(0.0f, 1.0f - d);
                px[y * 40 + x] = uint16_t(31 << 10 | int(8 + 23 * heat) << 5 | int(4 * heat));
                // The alpha is full wherever heat is at least 0.625 and falls off outside, which
                // makes the soft edge. Each frame is a tenth weaker than the first, so frame 5 has
                // half its strength; the factor stays positive only for up to ten frames.
                maps[size_t(k)].Pixels()[y * 40 + x] = uint8_t(255 * std::min(1.0f, heat * 1.6f) * (1.0f - 0.1f * k));
            }
        // A frame and its map share a name, so the two lists agree by name as well as by order.
        frames[size_t(k)].SetName("flame" + std::to_string(k));
        maps[size_t(k)].SetName("flame" + std::to_string(k));
    }
    world.folder.Write("w/flame.img", EncodeImageList(frames));
    world.folder.Write("w/flame_alpha.img", EncodeImageList(maps));
}

// Files come first in SetUp, then the types that name them, then the match, so whatever a weapon
// loads is already in the folder when it is mounted.
class WeaponTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        world.folder.Write("w/half.img", Plates(4, 40, 24, 150, 160, 180));
        world.folder.Write("w/tank.img", Plates(1, 36, 30, 200, 80, 40));
        world.folder.Write("w/shell.img", Plates(3, 4, 8, 230, 190, 60));
        world.folder.Write("w/one.img", Plates(1, 40, 24, 150, 160, 180));
        FlameFiles(world, 6);
        // Arcs from black through violet to white; a cloudy fog texture.
        std::vector<ZQColour> arcColours(256);
        // Worked entries: k 64 is (128, 0, 124) and k 200 is (255, 145, 255). Green starts only at
        // 128, after red is full.
        for (int k = 0; k < 256; ++k)
            arcColours[size_t(k)] = ZQColour::FromRGBA(uint8_t(std::min(255, k * 2)), uint8_t(std::max(0, k * 2 - 255)),
                                                       uint8_t(std::min(255, k + 60)), 0);
        // No type definition below names this palette or the fog picture, so their paths have to
        // be exactly the ones the catch ball looks up.
        world.folder.Write("resources/CatchLightning.pal", EncodeRiffPalette(arcColours));
        ZQRawImage fog;
        fog.Create(128, 64, 8);
        ZQColour* palette = fog.CreatePalette(ZQColour{});
        for (int k = 0; k < 256; ++k)
            palette[k] = ZQColour::FromRGBA(uint8_t(k), uint8_t(k), uint8_t(k));
        // The wave swings by 100 around 128, so values stay within 28 to 228 and fit a byte.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
                fog.Row(y)[x] = uint8_t(128 + 100 * std::sin(float(x) * 0.19f) * std::cos(float(y) * 0.3f));
        world.folder.Write("resources/images/weapons/fog.bmp", EncodeBmp(fog));
        ASSERT_TRUE(world.Define("class KLVCatchBall\ntype catchball\nimage \"w/half.img\"\n"));
        ASSERT_TRUE(world.Define("class KLVGattling\ntype minigun\nimage \"w/half.img\"\nshellimage "
                                 "\"w/shell.img\"\nframerate 30\nshellframerate 12\n"));
        // The half picture has four frames: frame 0 is shown at rest and 1 to 3 while firing.
        ASSERT_TRUE(world.Define("class KLVFlamer\ntype flamer\nimage \"w/half.img\"\ntankimage \"w/tank.img\"\n"
                                 "burstimage \"w/flame.img\"\nburstalphaimage \"w/flame_alpha.img\"\n"
                                 "burstframerate 12\nframerate 10\nLoopFrameRange 0,0\nFireFrameRange 1,3\n"));
        ASSERT_TRUE(world.Define("class KLVLightning\ntype lightning\n"));
        match = std::make_unique<TestMatch>(world);
        match->Start();
        bottom = match->blue->paddle.get();
        top = match->red->paddle.get();
    }
    // Returns null when the paddle refuses the type, and the weapon already there when the same
    // kind is mounted again. The cast is unchecked, so T has to suit className.
    template <class T>
    T* Mount(KLVEntityPaddleBase* paddle, const char* className, const char* typeName)
    {
        ZQEntityTypeRef ref;
        ref.className = className;
        ref.typeName = typeName;
        return static_cast<T*>(paddle->AttachWeapon(ref));
    }
    // Runs whole frames and so ends a little late: 100 ms takes 6 frames, or 100.2 ms. The 0.01
    // keeps a rounding error in t from adding a frame when ms is an exact multiple.
    void Run(float ms)
    {
        for (float t = 0; t < ms - 0.01f; t += kFrame)
            match->layer->Update(kFrame);
    }
    // Runs until the halves are in place.
    void Settle() { Run(520); }
    KLVEntityBrickBase* Brick(const char* type, float x, float y)
    {
        return static_cast<KLVEntityBrickBase*>(match->Place("KLVSpriteBrick", type, x, y));
    }
    // Draws the layer on a cleared screen and saves the picture to be looked at; nothing is
    // compared here.
    void Save(const char* name)
    {
        world.screen.Clear();
        match->layer->Draw(&world.screen);
        SaveTestFrame("weapons", name, world.screen);
    }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVEntityPaddleBase* bottom = nullptr;
    KLVEntityPaddleBase* top = nullptr;
};

TEST_F(WeaponTest, HalvesSlideInWithinTheirTimeAndRideThePaddle)
{
    bottom->PlaceAt(320, 450);
    auto* gun = Mount<KLVEntityGattling>(bottom, "KLVGattling", "minigun");
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->followerCount, 1);
    // The halves start 100 px outside the 640 px board and slide in over 500 ms to 60 px on either
    // side of the paddle: 320 - 60 = 260 and 320 + 60 = 380. The weapon sits 40 px in front of the
    // paddle, at 450 - 40 here and 30 + 40 at the top.
    EXPECT_FLOAT_EQ(gun->leftX, -100);
    EXPECT_FLOAT_EQ(gun->rightX, 740);
    EXPECT_FLOAT_EQ(gun->drawY, 410);
    EXPECT_EQ(gun->weaponState, KLVWeaponState_SlidingIn);
    Run(501);
    EXPECT_FLOAT_EQ(gun->leftX, 260);
    EXPECT_FLOAT_EQ(gun->rightX, 380);
    EXPECT_EQ(gun->weaponState, KLVWeaponState_Mounted);
    bottom->PlaceAt(400, 450);
    // No layer update has run since PlaceAt, so the paddle itself moves the halves along.
    EXPECT_FLOAT_EQ(gun->leftX, 340);
    EXPECT_FLOAT_EQ(gun->rightX, 460);

    // A paddle that runs right during the slide: the right half snaps onto
    // its place as the paddle passes it, the left still arrives in time.
    auto* other = Mount<KLVEntityGattling>(top, "KLVGattling", "minigun");
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(other->drawY, 70);
    float px = top->x;
    for (float t = 0; t < 500; t += kFrame) {
        // About 21 px a frame, stopped at 580 so that the right half's place, 60 px further, does
        // not go beyond 640.
        px = std::min(px + 1.28f * kFrame, 580.0f);
        top->PlaceAt(px, top->y);
        match->layer->Update(kFrame);
        EXPECT_LE(other->rightX, 740.0f);
        // The right half comes from 740 and must not be left of its place, even when the paddle's
        // own run carries that place past it.
        EXPECT_GE(other->rightX, px + 60 - 0.01f);
    }
    EXPECT_EQ(other->weaponState, KLVWeaponState_Mounted);
    EXPECT_FLOAT_EQ(other->leftX, px - 60);
}

TEST_F(WeaponTest, AWeaponThatFliesOffBelongsToNoOneAndLeavesTheBoard)
{
    auto* gun = Mount<KLVEntityGattling>(top, "KLVGattling", "minigun");
    ASSERT_NE(gun, nullptr);
    Settle();
    top->DropWeapon();
    EXPECT_EQ(top->weapon, nullptr);
    EXPECT_EQ(gun->followerCount, 0);
    EXPECT_EQ(gun->paddle, nullptr);
    EXPECT_EQ(gun->player, nullptr);
    EXPECT_FLOAT_EQ(gun->fallSpeed, 0.075f);
    // A value that Detach does not use: if the second call started the fall again, it would put
    // 0.075 back.
    gun->fallSpeed = 0.05f;
    gun->Detach();  // a second detach changes nothing
    EXPECT_FLOAT_EQ(gun->fallSpeed, 0.05f);
    gun->fallSpeed = 0.075f;
    // The top side's halves first move toward the middle, then back past -100.
    const float start = gun->drawY;
    Run(300);
    EXPECT_GT(gun->drawY, start);
    // Only compares addresses and never reads through gun, which may have been deleted by then.
    auto onLayer = [&] {
        const auto& objects = match->layer->Objects();
        return std::find(objects.begin(), objects.end(), gun) != objects.end();
    };
    // The limit of 600 frames, about ten seconds, makes a gun that stays on the board fail the
    // test rather than hang it.
    for (int i = 0; i < 600 && onLayer(); ++i)
        match->layer->Update(kFrame);
    EXPECT_FALSE(onLayer());
}

TEST_F(WeaponTest, ReloadingTheSameKindRefillsAndAnotherKindReplaces)
{
    auto* gun = Mount<KLVEntityGattling>(bottom, "KLVGattling", "minigun");
    ASSERT_NE(gun, nullptr);
    // Nearly used up, so that a refill to the full 5000 ms can be told from a timer left alone.
    gun->timer = 100;
    EXPECT_EQ(Mount<KLVEntityGattling>(bottom, "KLVGattling", "minigun"), gun);
    EXPECT_FLOAT_EQ(gun->timer, 5000);
    EXPECT_FLOAT_EQ(match->game->meters[1].minigun, 5000);
    auto* flamer = Mount<KLVEntityFlamer>(bottom, "KLVFlamer", "flamer");
    ASSERT_NE(flamer, nullptr);
    // The replaced gun is still falling on the board, so its state can be read here.
    EXPECT_EQ(gun->weaponState, KLVWeaponState_FlyingOff);
    EXPECT_EQ(bottom->weapon, flamer);
    // Not a weapon: refused, the flamer stays.
    EXPECT_EQ(Mount<KLVEntityWeapon>(bottom, "KLVBallBase", "simpleball"), nullptr);
    EXPECT_EQ(bottom->weapon, flamer);
}

TEST_F(WeaponTest, TheCatchBallCapturesWithinReachPullsHoldsAndFires)
{
    bottom->PlaceAt(320, 450);
    auto* catcher = Mount<KLVEntityCatchBall>(bottom, "KLVCatchBall", "catchball");
    ASSERT_NE(catcher, nullptr);
    EXPECT_FLOAT_EQ(catcher->drawY, 445);
    Settle();
    // The two balls lie on either side of the limit of reach. From the paddle, near is 59 px to
    // the side and 59 up and is caught; far is 60 and 60 and is not.
    auto* near = static_cast<KLVEntityBallBase*>(match->Place("KLVBallBase", "simpleball", 379, 391));
    auto* far = static_cast<KLVEntityBallBase*>(match->Place("KLVBallBase", "simpleball", 260, 390));
    const float up[2] = {0, -1};
    near->SetVelocity(up, 0.3f, 0);
    far->SetVelocity(up, 0.3f, 0);
    catcher->CaptureBalls();
    ASSERT_EQ(catcher->caught.size(), 1u);
    EXPECT_EQ(catcher->caught.front().ball, near);
    // The ball was 59 px from the paddle's centre, but its aim is brought in to 35, which is where
    // it will be held.
    EXPECT_FLOAT_EQ(catcher->caught.front().aim, 35);
    EXPECT_FLOAT_EQ(near->speed, 0);
    EXPECT_EQ(near->followerCount, 1);
    // Taken away so that it cannot drift into reach while the layer runs.
    match->layer->RemoveObject(far, true);

    // Pulled with a growing speed onto (paddle x + 35, 430), then held.
    for (int i = 0; i < 200 && !catcher->caught.front().held; ++i)
        match->layer->Update(kFrame);
    ASSERT_TRUE(catcher->caught.front().held);
    // A held ball is on the paddle's list as well as the catcher's, which is how ReleaseBalls on
    // the paddle below comes to fire it.
    ASSERT_EQ(bottom->heldBalls.size(), 1u);
    EXPECT_NEAR(near->x, 355, 1.5f);
    EXPECT_NEAR(near->y, 430, 1.5f);
    Run(100);
    EXPECT_FALSE(near->trajectory.empty());  // the aim line's path
    Save("catchball-holding");

    // Fired: from rest at no less than the top ball speed, faster each frame.
    bottom->ReleaseBalls();
    // Releasing only marks the ball: its record stays in caught during the launch, and the speed
    // is given by the updates that follow.
    EXPECT_TRUE(catcher->caught.front().launching);
    match->layer->Update(kFrame);
    const float first = near->speed;
    EXPECT_GE(first, match->game->maxBallSpeed - 0.001f);  // less its own slowing this frame
    match->layer->Update(kFrame);
    // The launch may already be over after the second frame, and then no further gain in speed is
    // due.
    if (!catcher->caught.empty()) {
        EXPECT_GT(near->speed, first);
    }
    for (int i = 0; i < 100 && !catcher->caught.empty(); ++i)
        match->layer->Update(kFrame);
    EXPECT_TRUE(catcher->caught.empty());
    EXPECT_EQ(near->followerCount, 0);
}

TEST_F(WeaponTest, ACatchBallRunningOutLetsEveryBallGoAtTheLowestSpeed)
{
    auto* catcher = Mount<KLVEntityCatchBall>(bottom, "KLVCatchBall", "catchball");
    ASSERT_NE(catcher, nullptr);
    Settle();
    auto* ball = static_cast<KLVEntityBallBase*>(match->Place("KLVBallBase", "simpleball", bottom->x, 420));
    // Holding a ball on the paddle hands it to the mounted catcher too, so the pull can be
    // skipped.
    bottom->HoldBall(ball);
    ASSERT_EQ(catcher->caught.size(), 1u);
    // Less than one frame, so the next update uses the weapon up.
    catcher->timer = 10;
    match->layer->Update(kFrame);
    EXPECT_EQ(bottom->weapon, nullptr);
    EXPECT_TRUE(bottom->heldBalls.empty());
    EXPECT_TRUE(catcher->caught.empty());
    // The ball is let go rather than fired, so it gets minBallSpeed and not the speed of a launch.
    EXPECT_FLOAT_EQ(ball->speed, match->game->minBallSpeed);
    EXPECT_EQ(ball->followerCount, 0);
}

TEST_F(WeaponTest, ArcCoolingBlursAndFadesInPlace)
{
    auto* catcher = Mount<KLVEntityCatchBall>(bottom, "KLVCatchBall", "catchball");
    ASSERT_NE(catcher, nullptr);
    uint8_t* cells = catcher->arcs.Pixels();
    auto at = [&](int r, int c) -> uint8_t& { return cells[r * KLVEntityCatchBall::kArcWidth + c]; };
    // In place: the cells below and to the right are not cooled yet.
    struct Case {
        const char* what;
        uint8_t centre, below;
        int expected;
    } cases[] = {{"alone", 255, 0, 0}, {"lit below and right", 7, 255, 123}, {"dark stays dark", 0, 255, 0},
                 {"dim", 200, 4, 0}, {"warm", 100, 40, 16}};
    // The results fit one rule: a lit cell becomes the mean of its four neighbours less 4, and not
    // below 0. Lit below and right: (255 + 255) / 4 is 127, less 4 is 123. Warm: 80 / 4 - 4 = 16.
    // The cell's own value does not count, so 255 alone goes straight to 0, while a dark cell is
    // left dark.
    for (const Case& c : cases) {
        std::memset(cells, 0, catcher->arcs.PixelBytes());
        at(10, 10) = c.centre;
        at(11, 10) = at(10, 11) = c.below;
        catcher->CoolArcs();
        EXPECT_EQ(at(10, 10), c.expected) << c.what;
    }
    // The border never changes; a cell sees its cooled upper neighbour.
    std::memset(cells, 255, catcher->arcs.PixelBytes());
    catcher->CoolArcs();
    // A border cell lacks a neighbour on one side, so the border is only read, not cooled.
    EXPECT_EQ(at(0, 5), 255);
    EXPECT_EQ(at(39, 5), 255);
    EXPECT_EQ(at(5, 0), 255);
    EXPECT_EQ(at(5, 119), 255);
    // Four neighbours of 255 give 255 - 4 = 251. The next cell already sees that 251 on its left:
    // 1016 / 4 - 4 = 250. At (2, 2) the upper and left neighbours are both 250, which gives 252 -
    // 4 = 248.
    EXPECT_EQ(at(1, 1), 251);
    EXPECT_EQ(at(1, 2), 250);
    EXPECT_EQ(at(2, 2), 248);
}

TEST_F(WeaponTest, BoltsEndOnTheirTargetAndUnusableLengthsDrawNothing)
{
    const KLVBoltShape shape{50.0f, 10.0f, 20.0f, true};
    const float from[2] = {320, 450};
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // A bolt of no length still makes a stroke. Targets that are not finite or lie absurdly far
    // away make none, which keeps the number of strokes and their integer coordinates within
    // bounds.
    struct Case {
        float to[2];
        bool drawn;
    } cases[] = {{{100, 40}, true}, {{320, 450}, true}, {{nan, 40}, false}, {{inf, 40}, false},
                 {{1e30f, 40}, false}, {{320, -1e7f}, false}};
    for (const Case& c : cases) {
        int strokes = 0;
        int lastX = 0, lastY = 0;
        // The callback stands where the drawing would be and keeps the end of the last stroke. The
        // thickness is 2, as 1 would draw nothing.
        DrawJaggedBolt(shape, from, c.to, 1 + 1, 0.0f, 150.0f, [&](int32_t, int32_t, int32_t x2, int32_t y2) {
            ++strokes;
            lastX = x2;
            lastY = y2;
        });
        EXPECT_EQ(strokes > 0, c.drawn) << c.to[0] << "," << c.to[1];
        if (c.drawn) {
            // However jagged the way, the last stroke has to end on the target's own pixel.
            EXPECT_EQ(lastX, int(c.to[0]));
            EXPECT_EQ(lastY, int(c.to[1]));
        }
    }
    // Thickness 1 draws nothing; branches stay bounded.
    int strokes = 0;
    DrawJaggedBolt(shape, from, cases[0].to, 1, 1.0f, 150.0f, [&](int32_t, int32_t, int32_t, int32_t) { ++strokes; });
    EXPECT_EQ(strokes, 0);
}

TEST_F(WeaponTest, FlamesBurnABrickOncePerFrameAndForgetItWhenLeftAlone)
{
    auto* flamer = Mount<KLVEntityFlamer>(bottom, "KLVFlamer", "flamer");
    ASSERT_NE(flamer, nullptr);
    Settle();
    KLVEntityBrickBase* brick = Brick("testbrick", 300, 300);
    // Puts a flame straight on the flamer's list. The layer does not run meanwhile, so flames
    // neither move nor die and BurnBricks alone counts the time.
    auto flameAt = [&](float fx, float fy) {
        KLVFlameParticle flame;
        flame.x = fx;
        flame.y = fy;
        flamer->flames.push_back(flame);
    };
    flameAt(300, 300);
    flamer->BurnBricks(10);
    ASSERT_EQ(flamer->burning.size(), 1u);
    EXPECT_FLOAT_EQ(flamer->burning.front().burnTime, 0);  // the first touch registers
    flameAt(305, 300);  // two flames over the brick add the frame time once
    // 79 steps make 790 ms, one step short of a hit. Counting both flames would have reached 800
    // in half the steps.
    for (int i = 0; i < 79; ++i)
        flamer->BurnBricks(10);
    EXPECT_FLOAT_EQ(flamer->burning.front().burnTime, 790);
    EXPECT_GT(brick->glow, 0);
    const int32_t before = brick->stateIndex;
    flamer->BurnBricks(10);  // 800 ms: one hit
    EXPECT_NE(brick->stateIndex, before);
    // The hit starts the count again, so a brick that stays in the flames is hit once every 800
    // ms.
    EXPECT_FLOAT_EQ(flamer->burning.front().burnTime, 0);

    // Out of the flames for 200 ms the burning is kept, past it forgotten.
    for (int i = 0; i < 50; ++i)
        flamer->BurnBricks(10);
    // A copy, so the same flames can be put back after the list has been emptied.
    std::vector<KLVFlameParticle> saved(flamer->flames.begin(), flamer->flames.end());
    flamer->flames.clear();
    // Twenty steps are exactly 200 ms and the record is still kept; the 21st makes 210 and drops
    // it.
    for (int i = 0; i < 20; ++i)
        flamer->BurnBricks(10);
    ASSERT_EQ(flamer->burning.size(), 1u);
    flamer->BurnBricks(10);
    EXPECT_TRUE(flamer->burning.empty());

    // A brick deleted while its record is kept is never read again.
    flamer->flames.assign(saved.begin(), saved.end());
    flamer->BurnBricks(10);
    ASSERT_EQ(flamer->burning.size(), 1u);
    match->layer->RemoveObject(brick, true);
    // An update of 0 ms lets the layer finish the removal without any time passing.
    match->layer->Update(0);
    // Nothing is compared after these calls: the point is that they get by without the deleted
    // brick, first with its record still on the list.
    flamer->BurnBricks(10);
    flamer->BurnBricks(10);
}

TEST_F(WeaponTest, HoldingFireUsesTheFlamersTimeInBurstsAndFlamesOutliveIt)
{
    bottom->PlaceAt(300, 450);
    auto* flamer = Mount<KLVEntityFlamer>(bottom, "KLVFlamer", "flamer");
    ASSERT_NE(flamer, nullptr);
    Settle();
    Brick("testbrick", 360, 300);
    Brick("testbrick", 400, 280);
    match->blue->fireHeld = 1;
    Run(2000);
    EXPECT_EQ(flamer->weaponState, KLVWeaponState_Firing);
    // The firing frames are the type's FireFrameRange 1,3; at rest the frame returns to the 0 of
    // LoopFrameRange.
    EXPECT_GE(flamer->frame, 1);
    EXPECT_LE(flamer->frame, 3);
    EXPECT_FALSE(flamer->flames.empty());
    Save("flamer-firing");
    match->blue->fireHeld = 0;
    Run(500);
    const float left = flamer->timer;
    // Two seconds of fire leave 3000 of 5000 ms. Neither the slide nor the pause without fire
    // costs any time, and the 40 allows for whole frames.
    EXPECT_NEAR(left, 3000, 40);
    EXPECT_EQ(flamer->frame, 0);
    match->blue->fireHeld = 1;
    // A little more than the 3000 ms left, so the flamer runs out while fire is still held.
    Run(3100);
    EXPECT_EQ(bottom->weapon, nullptr);
    EXPECT_EQ(flamer->weaponState, KLVWeaponState_FlyingOff);
    EXPECT_FALSE(flamer->flames.empty());
}

TEST_F(WeaponTest, MinigunBarrelsHitWhatStaysInTheirLineEveryQuarterSecond)
{
    bottom->PlaceAt(320, 450);
    // The barrels are 60 px either side of the paddle, so with the paddle at 320 they point up the
    // columns x 260 and x 380, where these bricks stand.
    KLVEntityBrickBase* left = Brick("testbrick", 260, 200);
    KLVEntityBrickBase* right = Brick("testbrick", 380, 120);
    Brick("wall", 380, 300);
    // Built after the bricks are placed, so that the cells the hit estimate starts from contain
    // them.
    match->layer->BuildGrid();
    auto* gun = Mount<KLVEntityGattling>(bottom, "KLVGattling", "minigun");
    ASSERT_NE(gun, nullptr);
    Settle();
    match->blue->fireHeld = 1;
    // -1 means no hit yet. hitAt takes the time at which the frame began, one frame less than the
    // time that has passed, hence the tolerance of two frames.
    float hitAt = -1, t = 0;
    const int32_t leftState = left->stateIndex;
    for (; t < 400 && hitAt < 0; t += kFrame) {
        match->layer->Update(kFrame);
        if (left->stateIndex != leftState)
            hitAt = t;
    }
    EXPECT_NEAR(hitAt, 250, 2 * kFrame);
    // The right barrel meets the unbreakable wall first, not the brick.
    ASSERT_TRUE(gun->target[1]);
    EXPECT_NE(gun->target[1].object, right);
    // The wall's centre is at y 300 and the shot comes from below, so it strikes the lower face at
    // 300 + 10.
    EXPECT_NEAR(gun->hitPoint[1][1], 310, 1.5f);
    Run(150);
    EXPECT_FALSE(gun->sparks.empty());
    EXPECT_FALSE(gun->shells.empty());
    Save("minigun-firing");

    // A target deleted before its hit is forgotten, never read.
    match->layer->RemoveObject(left, true);
    match->layer->Update(0);
    Run(300);
    // The old pointer is only compared, not followed.
    EXPECT_NE(gun->target[0].object, left);

    // Its estimate counts half the hit points of what each barrel meets.
    const float at[2] = {320, 450};
    // The left column is empty now, so only the wall in the right one counts.
    EXPECT_FLOAT_EQ(gun->EstimateHits(320, match->layer->CellAt(at)), gun->target[1].object->GetHitPoints() / 2);
    EXPECT_FLOAT_EQ(gun->EstimateHits(320, nullptr), 0);
}

TEST_F(WeaponTest, LightningTargetsScaleWithTheBricksAndStrikeOnTime)
{
    struct Case {
        int bricks;
        uint8_t timedOut;
        std::vector<float> delays;
    } cases[] = {{0, 0, {}},
                 {14, 0, {300}},
                 {15, 0, {300, 350}},
                 {24, 0, {300, 350}},
                 {25, 0, {300, 350, 400}},
                 {4, 1, {300, 350, 400, 450}}};
    // One brick in ten is struck, rounded to the nearest: 14 give one target, 15 give two and 25
    // give three. The wall does not count, or 14 would already give two. When time is up, all four
    // bricks are struck. The first delay is 300 ms and each further one adds 50.
    for (const Case& c : cases) {
        std::vector<KLVEntityBrickBase*> bricks;
        // Rows of 14, 40 px apart, so 25 bricks fill one row and 11 places of the next.
        for (int i = 0; i < c.bricks; ++i)
            bricks.push_back(Brick("testbrick", 40.0f + 40.0f * float(i % 14), 100.0f + 20.0f * float(i / 14)));
        Brick("wall", 600, 200);  // never chosen
        match->game->timedOut = c.timedOut;
        auto* strike = static_cast<KLVEntityLightning*>(match->Place("KLVLightning", "lightning", 320, 240));
        ASSERT_NE(strike, nullptr);
        strike->Strike(1);
        std::vector<float> delays;
        for (const KLVLightningTarget& target : strike->targets) {
            delays.push_back(target.delay);
            EXPECT_FALSE(static_cast<KLVEntityBrickBase*>(target.brick.object)->unbreakable);
        }
        EXPECT_EQ(delays, c.delays) << c.bricks;
        // Clears the board, since the next case must count only its own bricks.
        match->layer->RemoveObjectsOfKind(KLVKindBrick, true);
        match->layer->RemoveObjectsOfKind(KLVKindLightning, true);
        match->layer->Update(0);
    }

    // Two bolts at about 100 and 200 ms, the brick shattered at about 300.
    KLVEntityBrickBase* brick = Brick("testbrick", 200, 150);
    auto* strike = static_cast<KLVEntityLightning*>(match->Place("KLVLightning", "lightning", 320, 240));
    strike->Strike(1);
    std::vector<float> bolts;
    float t = 0;
    // A bolt is many strokes within one frame, and t does not change during a frame. Recording t
    // only when it differs from the last entry leaves one entry per bolt.
    strike->strokeWatcher = [&](int32_t, int32_t, int32_t, int32_t) {
        if (bolts.empty() || bolts.back() != t)
            bolts.push_back(t);
    };
    bool broken = false;
    for (; t < 400 && !broken; t += kFrame) {
        match->layer->Update(kFrame);
        broken = brick->IsBroken();
    }
    ASSERT_EQ(bolts.size(), 2u);
    EXPECT_NEAR(bolts[0], 100, kFrame);
    EXPECT_NEAR(bolts[1], 200, kFrame);
    // t has already moved on by a frame when the loop sees the broken brick, so the tolerance is a
    // frame and a little more.
    EXPECT_NEAR(t, 300, kFrame + 1);
    match->layer->Update(kFrame);
    // Held by reference, so the searches further down look at the list as it is then.
    const auto& objects = match->layer->Objects();
    EXPECT_EQ(std::find(objects.begin(), objects.end(), strike), objects.end());

    // A target deleted before its turn is dropped, not struck.
    KLVEntityBrickBase* gone = Brick("testbrick", 200, 150);
    strike = static_cast<KLVEntityLightning*>(match->Place("KLVLightning", "lightning", 320, 240));
    // Adding the target by hand avoids Strike's own choice and fixes the delay at 300 ms.
    strike->AddTarget(gone, 300);
    match->layer->RemoveObject(gone, true);
    match->layer->Update(0);
    Run(400);
    EXPECT_EQ(std::find(objects.begin(), objects.end(), strike), objects.end());

    // A target the peer broke before its turn (its brick update came in
    // first) is struck for nothing: the brick is scored once, by the peer.
    ASSERT_TRUE(world.Define("class KLVSpriteBrick\ntype rubblebrick\nNumStates 2\nState1 " +
                             RectState(-20, 20, -10, 10, "HitPoints 30\n") + "\nState2 @{\nclass KLVObjectState\n}\n"));
    KLVEntityBrickBase* taken = Brick("rubblebrick", 200, 150);
    strike = static_cast<KLVEntityLightning*>(match->Place("KLVLightning", "lightning", 320, 240));
    // Strike is not called here, so the colour that would score is set directly.
    strike->colour = 1;
    strike->AddTarget(taken, 300);
    match->game->lastBrickColour = 0;
    match->game->timedOut = 0;  // a timed-out level's lightning scores nothing anyway
    // The bolts above may have scored already, so the check is for no change rather than for 0.
    const uint32_t before = match->game->GetLevelScore(1);
    // Well before the 300 ms are up, so the peer's update arrives while the target is still
    // waiting. The next run goes past its turn.
    Run(100);
    taken->SetNetState(1);
    ASSERT_TRUE(taken->IsBroken());
    Run(300);
    EXPECT_EQ(std::find(objects.begin(), objects.end(), strike), objects.end());
    EXPECT_EQ(match->game->GetLevelScore(1), before);
    EXPECT_EQ(match->game->lastBrickColour, 0);
}

TEST_F(WeaponTest, TypeLoadsRefuseNumbersThatCannotWork)
{
    // Refused are a range that ends before it starts, a negative frame, and rates that are NaN or
    // infinite. f4 passes without naming a picture, so its range up to 5 is not measured against
    // one at this point.
    struct Case {
        const char* text;
        bool defined;
    } cases[] = {
        {"class KLVFlamer\ntype f1\nLoopFrameRange 3,1\n", false},
        {"class KLVFlamer\ntype f2\nFireFrameRange -1,2\n", false},
        {"class KLVFlamer\ntype f3\nframerate nan\n", false},
        {"class KLVFlamer\ntype f4\nLoopFrameRange 0,0\nFireFrameRange 2,5\nframerate 10\n", true},
        {"class KLVGattling\ntype g1\nshellframerate inf\n", false},
        {"class KLVGattling\ntype g2\nframerate 20\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.Define(c.text), c.defined) << c.text;

    // One barrel image cannot spin: the halves are refused and it still fires.
    ASSERT_TRUE(world.Define("class KLVGattling\ntype onebarrel\nimage \"w/one.img\"\nframerate 30\n"));
    auto* gun = Mount<KLVEntityGattling>(bottom, "KLVGattling", "onebarrel");
    ASSERT_NE(gun, nullptr);
    Settle();
    match->blue->fireHeld = 1;
    Run(200);
    EXPECT_EQ(static_cast<KLVEntityGattlingType*>(gun->GetType())->halves[1][0], nullptr);
    // With no frames to turn through, firing must still leave framePos a finite number.
    EXPECT_TRUE(std::isfinite(gun->framePos));

    // A fog picture of the wrong width is not used.
    ZQRawImage fog;
    // Half the width of the fixture's fog picture, and written over it under the same path before
    // the catch ball is mounted.
    fog.Create(64, 16, 8);
    fog.CreatePalette(ZQColour{10, 20, 30, 255});
    world.folder.Write("resources/images/weapons/fog.bmp", EncodeBmp(fog));
    auto* catcher = Mount<KLVEntityCatchBall>(top, "KLVCatchBall", "catchball");
    ASSERT_NE(catcher, nullptr);
    // Asks for the load directly, so the null checked next is the outcome of a load and not of one
    // that has yet to happen.
    catcher->GetType()->LoadResources(true);
    EXPECT_EQ(static_cast<KLVEntityCatchBallType*>(catcher->GetType())->fog, nullptr);
}

}  // namespace
