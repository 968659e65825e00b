/*
 * Checks the collision shapes, the sweep of a circle against them and the motion and states of
 * objects built on both. The SweepTest cases need no world: they pass hand-made shapes to a static
 * function, which moves the circle up to the contact and reports the new direction and the
 * distance left. The MotionTest cases spawn objects on a one-layer board and drive them through
 * Move, Think and SetState. Where objects are meant to collide or leave the field, BuildGrid comes
 * before the move, and after a change of the layer's bounds.
 */
#include "board/objects/KLVEntityBoardObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVCollisionBase.h"
#include "board/objects/KLVEntityObjectState.h"
#include "board/match/KLVGameInstance.h"
#include "support/BoardWorld.h"

namespace {

// Multiplying by it turns degrees into radians, dividing turns radians into degrees.
constexpr float kDegrees = 3.14159265f / 180.0f;

// Taking absolute values folds the four quadrants into 0 to 90 degrees, so the sense of travel has
// to be checked separately.
float AngleFromHorizontal(float dx, float dy) { return std::atan2(std::fabs(dy), std::fabs(dx)) / kDegrees; }

KLVCollisionCircle Circle(float x, float y, float r)
{
    KLVCollisionCircle c;
    c.SetCentre(x, y);
    c.radius = r;
    return c;
}

KLVCollisionRect Rect(float left, float top, float right, float bottom)
{
    KLVCollisionRect r;
    r.SetBounds(left, top, right, bottom);
    return r;
}

TEST(CollisionShapes, RectangleCentreAndClone)
{
    KLVCollisionRect rect;
    rect.left = 0, rect.right = 4, rect.top = 0, rect.bottom = 2;
    // Moving the centre keeps the size: the 4 x 2 rectangle ends 2 to each side of x = 10 and 1
    // above and below y = 20.
    rect.SetCentre(10, 20);
    EXPECT_FLOAT_EQ(rect.left, 8);
    EXPECT_FLOAT_EQ(rect.right, 12);
    EXPECT_FLOAT_EQ(rect.top, 19);
    EXPECT_FLOAT_EQ(rect.bottom, 21);

    // The current centre changes nothing, even over unmatched edges.
    KLVCollisionRect loose;
    // Setting the edges directly leaves the stored centre at its default of (0, 0), although the
    // true middle is x = 120. SetCentre(0, 0) therefore sees no change and moves nothing.
    loose.left = 100, loose.right = 140;
    loose.SetCentre(0, 0);
    EXPECT_FLOAT_EQ(loose.left, 100);
    // A clone recomputes the centre from the edges.
    auto clone = loose.Clone();
    EXPECT_FLOAT_EQ(clone->centreX, 120);
    // Comes from the default top and bottom, which are not set here.
    EXPECT_FLOAT_EQ(clone->centreY, 0.5f);
}

TEST(SweepTest, StraightOntoTopAndBottomFaces)
{
    const KLVCollisionRect brick = Rect(80, 100, 120, 120);
    KLVContact contact;
    KLVCollisionCircle down = Circle(100, 80, 8);
    const float moveDown[2] = {0, 30};
    ASSERT_TRUE(KLVEntityBoardObject::SweepTest(&down, &brick, moveDown, contact));
    EXPECT_FLOAT_EQ(contact.dirX, 0);
    EXPECT_FLOAT_EQ(contact.dirY, -1);
    // With radius 8 the circle touches the face at y = 100 when its centre is at 92. It has then
    // used 12 of its 30 pixels, so 18 remain.
    EXPECT_FLOAT_EQ(contact.remaining, 30 - (92 - 80));
    // The sweep moves the circle it is given, which is why each case starts with a fresh one.
    EXPECT_FLOAT_EQ(down.centreY, 92);

    KLVCollisionCircle up = Circle(100, 140, 8);
    const float moveUp[2] = {0, -30};
    ASSERT_TRUE(KLVEntityBoardObject::SweepTest(&up, &brick, moveUp, contact));
    EXPECT_FLOAT_EQ(contact.dirY, 1);
    EXPECT_FLOAT_EQ(contact.remaining, 30 - (140 - 120 - 8));

    // Beside the face, or moving away: no contact.
    KLVCollisionCircle aside = Circle(140, 80, 8);
    EXPECT_FALSE(KLVEntityBoardObject::SweepTest(&aside, &brick, moveDown, contact));
    KLVCollisionCircle away = Circle(100, 80, 8);
    EXPECT_FALSE(KLVEntityBoardObject::SweepTest(&away, &brick, moveUp, contact));
}

TEST(SweepTest, SideFacesReflectTheHorizontalPart)
{
    const KLVCollisionRect brick = Rect(80, 100, 120, 120);
    KLVContact contact;
    KLVCollisionCircle fromLeft = Circle(60, 110, 8);
    const float right[2] = {20, 2};
    ASSERT_TRUE(KLVEntityBoardObject::SweepTest(&fromLeft, &brick, right, contact));
    // Only the horizontal part turns round; the slight downward drift keeps its sign. The circle
    // rests one radius outside the face, at 80 - 8 = 72.
    EXPECT_LT(contact.dirX, 0);
    EXPECT_GT(contact.dirY, 0);
    EXPECT_FLOAT_EQ(fromLeft.centreX, 72);
    KLVCollisionCircle fromRight = Circle(140, 110, 8);
    const float left[2] = {-20, 2};
    ASSERT_TRUE(KLVEntityBoardObject::SweepTest(&fromRight, &brick, left, contact));
    EXPECT_GT(contact.dirX, 0);
    EXPECT_FLOAT_EQ(fromRight.centreX, 128);
}

TEST(SweepTest, CirclesBounceAboutQuantisedNormals)
{
    const KLVCollisionCircle post = Circle(100, 100, 10);
    KLVContact contact;
    // Straight down onto the top: vertical normal, straight back up; the
    // circles stop 2 pixels short.
    KLVCollisionCircle top = Circle(100, 60, 8);
    const float down[2] = {0, 40};
    ASSERT_TRUE(KLVEntityBoardObject::SweepTest(&top, &post, down, contact));
    EXPECT_NEAR(contact.dirX, 0, 1e-5);
    EXPECT_NEAR(contact.dirY, -1, 1e-5);
    EXPECT_NEAR(top.centreY, 100 - 18 - 2, 1e-4);

    // At 45 degrees onto the upper left: the normal is 30 degrees from the
    // horizontal, so the path turns by twice the difference.
    KLVCollisionCircle diagonal = Circle(60, 60, 8);
    const float move[2] = {40, 40};
    ASSERT_TRUE(KLVEntityBoardObject::SweepTest(&diagonal, &post, move, contact));
    const float nx = -0.86603f, ny = -0.5f;
    const float dx = 40 / std::sqrt(3200.0f), dy = dx;
    // The mirror rule is d - 2 (d . n) n. Here d is (0.707, 0.707) and the dot product is -0.966,
    // so the circle leaves along about (-0.966, -0.259), which is 15 degrees above the horizontal.
    // With an exact 45 degree normal it would go straight back.
    const float dot = dx * nx + dy * ny;
    EXPECT_NEAR(contact.dirX, dx - 2 * dot * nx, 1e-4);
    EXPECT_NEAR(contact.dirY, dy - 2 * dot * ny, 1e-4);

    // A grazing pass leaves the surface at 10 degrees, not less.
    KLVCollisionCircle graze = Circle(40, 82.5f, 8);
    const float sideways[2] = {80, 0.5f};
    if (KLVEntityBoardObject::SweepTest(&graze, &post, sideways, contact)) {
        const float nxg = graze.centreX - 100, nyg = graze.centreY - 100;
        const float n = std::hypot(nxg, nyg);
        // Measured against the line between the centres, not the quantised normal, so the bound is
        // the sine of about 5 degrees.
        EXPECT_GE((contact.dirX * nxg + contact.dirY * nyg) / n, 0.0871f);
    }
}

TEST(SweepTest, ContainerWallsAndTheTenDegreeExit)
{
    KLVCollisionRect field = Rect(0, 0, 640, 480);
    // A container is hit from within: the circle stops one radius inside the wall, at 640 - 8 =
    // 632.
    field.isContainer = 1;
    KLVContact contact;
    KLVCollisionCircle steep = Circle(620, 240, 8);
    const float m[2] = {20, 20};
    ASSERT_TRUE(KLVEntityBoardObject::SweepTest(&steep, &field, m, contact));
    EXPECT_FLOAT_EQ(steep.centreX, 632);
    EXPECT_NEAR(AngleFromHorizontal(contact.dirX, contact.dirY), 45, 1e-3);
    EXPECT_LT(contact.dirX, 0);

    // Paths at 5 degrees and at 0 are too flat and must leave at 10, whose cosine is 0.9848 and
    // sine 0.1736. The level path has no vertical sign to keep, so dirY is compared by size only.
    struct Case {
        float x, mx, my;
        float exitX;
    } cases[] = {{620, 20 * std::cos(5 * kDegrees), 20 * std::sin(5 * kDegrees), -0.9848f},
                 {20, -20 * std::cos(5 * kDegrees), -20 * std::sin(5 * kDegrees), 0.9848f},
                 {620, 20, 0, -0.9848f}};
    for (const Case& c : cases) {
        KLVCollisionCircle ball = Circle(c.x, 240, 8);
        const float move[2] = {c.mx, c.my};
        ASSERT_TRUE(KLVEntityBoardObject::SweepTest(&ball, &field, move, contact));
        EXPECT_FLOAT_EQ(contact.dirX, c.exitX);
        EXPECT_NEAR(std::fabs(contact.dirY), 0.1736f, 1e-6);
    }
    // Vertical motion is never stopped by a container.
    KLVCollisionCircle falling = Circle(320, 470, 8);
    const float down[2] = {0, 40};
    EXPECT_FALSE(KLVEntityBoardObject::SweepTest(&falling, &field, down, contact));
}

class MotionTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        // The links that the tests rely on are set by hand: the board to its game, and the layer
        // to its board.
        board.owner = &game;
        board.layers.push_back(std::make_unique<BoardLayer>());
        layer = board.layers[0].get();
        layer->board = &board;
    }
    KLVEntityBoardObject* Spawn(const char* className, const char* definition, float x, float y,
                                float dx = 0, float dy = 0, float speed = 0, float accel = 0)
    {
        const float at[2] = {x, y}, dir[2] = {dx, dy};
        return layer->SpawnObject(className, definition, at, dir, speed, accel);
    }

    // Members are destroyed in reverse order, so the board goes before the game it points to, and
    // the world goes last.
    BoardWorld world;
    KLVGameInstance game;
    Board board;
    BoardLayer* layer = nullptr;
};

TEST_F(MotionTest, DeceleratingObjectTravelsTheIntegratedDistanceAndKeepsTheMinimum)
{
    // A plain object (no deceleration of its own) on an empty grid.
    layer->BuildGrid();
    KLVEntityBoardObject* slow = Spawn("KLVBoardObject", "redballspawn", 100, 200, 1, 0, 0.3f, -0.00004f);
    // The definition's states are dropped so that only speed and acceleration act on the object.
    // SetState with an index that is not in the list then leaves it without a current state.
    slow->states.clear();
    slow->SetState(-1, false);
    const float t = 16.66f;
    slow->Think(t);
    EXPECT_NEAR(slow->x - 100, t * 0.3f - 0.5f * 0.00004f * t * t, 1e-3);
    // About 6660 ms would take 0.27 off the speed and leave 0.03, so the final 0.2 is the lower
    // limit at work.
    for (int i = 0; i < 400; ++i)
        slow->Think(t);
    EXPECT_FLOAT_EQ(slow->speed, 0.2f);
}

TEST_F(MotionTest, AcceleratingObjectMovesForwardNotBack)
{
    KLVEntityBoardObject* fast = Spawn("KLVBoardObject", "redballspawn", 100, 200, 1, 0, 0.3f, 0.001f);
    fast->states.clear();
    fast->SetState(-1, false);
    fast->Think(16.0f);
    // 0.128 from the acceleration plus 4.8 from the starting speed, 4.928 pixels forward.
    EXPECT_NEAR(fast->x - 100, 0.5f * 0.001f * 256 + 16 * 0.3f, 1e-3);
    EXPECT_FLOAT_EQ(fast->speed, 0.316f);
    fast->Think(200.0f);
    // Without the cap, 200 ms at 0.001 would bring the speed to 0.516.
    EXPECT_FLOAT_EQ(fast->speed, 0.4f);  // capped at the end of the frame
}

TEST_F(MotionTest, BounceChainsStopAfterFiveMoves)
{
    // A ball of radius 8 has only x 108 to 112 for its centre, so a move of 200 would need dozens
    // of bounces.
    layer->bounds.SetBounds(100, 0, 120, 480);  // a narrow shaft
    layer->BuildGrid();
    KLVEntityBoardObject* ball = Spawn("KLVBallBase", "simpleball", 110, 200);
    ball->moveDepth = 0;
    ball->Move(200, 1);
    // The count ends one above the limit because the call that is turned away has been counted
    // too.
    EXPECT_EQ(ball->moveDepth, KLVEntityBoardObject::kMaxMoves + 1);
    EXPECT_GE(ball->x, 108 - 1e-3);
    EXPECT_LE(ball->x, 112 + 1e-3);
}

TEST_F(MotionTest, LeavingTheGridClearsActive)
{
    layer->BuildGrid();
    KLVEntityBoardObject* ball = Spawn("KLVBallBase", "simpleball", 320, -20);
    // Starts above the field and moves further up, so it never enters the grid.
    ball->Move(0, -5);
    EXPECT_FALSE(ball->HasFlag(KLVObjectFlag::Active));
}

TEST_F(MotionTest, MoveWorksOnABoardSetWithoutAGame)
{
    // Cleared before anything is spawned, so that the objects get a null game; the assertion below
    // makes sure of it.
    board.owner = nullptr;  // a front-end preview
    KLVEntityBoardObject* brick = Spawn("KLVSpriteBrick", "testbrick", 320, 240);
    layer->BuildGrid();
    KLVEntityBoardObject* ball = Spawn("KLVBallBase", "simpleball", 320, 200);
    ASSERT_EQ(ball->game, nullptr);
    ball->Move(0, 30);
    EXPECT_LT(ball->y, brick->y);
    EXPECT_FLOAT_EQ(ball->dirY, -1);
}

TEST_F(MotionTest, StatesAdvanceByTimeAndNextState)
{
    // Definitions number the states from 1, while stateIndex counts from 0. State1 names no
    // NextState and so moves on to the one after it.
    ASSERT_TRUE(world.Define("class KLVBoardObject\ntype blinker\nNumStates 2\n"
                             "State1 @{\nclass KLVObjectState\nNextStateTime 500\n}\n"
                             "State2 @{\nclass KLVObjectState\nNextState 1\nNextStateTime 500\n}\n"));
    ASSERT_TRUE(world.Define("class KLVBoardObject\ntype looper\nNumStates 1\n"
                             "State1 @{\nclass KLVObjectState\nNextState 0\n}\n"));
    KLVEntityBoardObject* blinker = Spawn("KLVBoardObject", "blinker", 10, 10);
    blinker->Think(400);
    EXPECT_EQ(blinker->stateIndex, 0);
    blinker->Think(200);
    EXPECT_EQ(blinker->stateIndex, 1);
    blinker->Think(501);
    EXPECT_EQ(blinker->stateIndex, 0);  // "NextState 1" is the first state
    KLVEntityBoardObject* looper = Spawn("KLVBoardObject", "looper", 10, 10);
    EXPECT_FALSE(looper->AdvanceState());  // "NextState 0" is next in order, and none follows
    // The looper has one state, so index 5 is refused, and the refusal also clears the current
    // state. Hit points then read as 0.
    EXPECT_FALSE(looper->SetState(5, false));
    EXPECT_EQ(looper->state, nullptr);
    EXPECT_FLOAT_EQ(looper->GetHitPoints(), 0);
}

TEST_F(MotionTest, TypeLoadsRefuseBadNumbers)
{
    // Each text breaks one numeric limit. The last one supplies all nine state blocks, so it is
    // the count of nine that is refused and not a missing block.
    const char* refused[] = {
        "class KLVObjectState\ntype zero\nHitPoints 0\n",
        "class KLVObjectState\ntype huge\nHitPoints 1000001\n",
        "class KLVObjectState\ntype many\nNumLayers 100000\n",
        "class KLVBoardObject\ntype negative\nNumStates -1\n",
        "class KLVParticleLayer\ntype flood\nTotalParticles 100000000\n",
        "class KLVParticleLayer\ntype minus\nParticlesPerSecond -5\n",
        "class KLVSpriteBrick\ntype ninestates\nNumStates 9\n"
        "State1 @{\nclass KLVObjectState\n}\nState2 @{\nclass KLVObjectState\n}\n"
        "State3 @{\nclass KLVObjectState\n}\nState4 @{\nclass KLVObjectState\n}\n"
        "State5 @{\nclass KLVObjectState\n}\nState6 @{\nclass KLVObjectState\n}\n"
        "State7 @{\nclass KLVObjectState\n}\nState8 @{\nclass KLVObjectState\n}\n"
        "State9 @{\nclass KLVObjectState\n}\n",
    };
    for (const char* text : refused)
        EXPECT_FALSE(world.Define(text)) << text;
    // One below the refused 1000001, so the highest value allowed. The misspelt collision type
    // does not make the load fail; it only leaves the state without a shape.
    EXPECT_TRUE(world.Define("class KLVObjectState\ntype fine\nHitPoints 1000000\ncollisiontype Circle\n"));
    KLVEntityObjectStateType* fine =
        static_cast<KLVEntityObjectStateType*>(world.manager.FindType("KLVObjectState", "fine"));
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->shapePrototype, nullptr);  // "Circle" is not "circle"
}

}  // namespace
