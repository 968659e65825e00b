/*
 * Checks a wheel of images through its model and its column drawing, without a scene or window.
 * The model tests fill a wheel, choose a current item, start a turn and feed it milliseconds
 * through Step, then read the angles, current, target and turnOffset. The model is handed the
 * shape with each call, so a test passes the same one throughout. Span turns an item's angle into
 * screen columns with heights and brightness; the last test gives handmade spans to
 * DrawWheelColumns over a pixel buffer in memory.
 */
#include "gui/widgets/ZQImageWheelModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/ZQImageSurface.h"

namespace {

constexpr float kFront = ZQImageWheelShape::kFront;

// The data values need more than 32 bits, so SelectData would miss them if they were cut to an int
// on the way. No current item is chosen here; callers do that next.
ZQImageWheelModel Filled(int count, const ZQImageWheelShape& shape = {})
{
    ZQImageWheelModel wheel;
    for (int i = 0; i < count; ++i)
        wheel.AddItem(100 + i, i, intptr_t(0x1000000000LL + i), true, shape);
    return wheel;
}

// Frames of 10 ms until the turn is over; the frame count when current
// changed is written to changedAt.
int RunTurn(ZQImageWheelModel& wheel, const ZQImageWheelShape& shape, int* changedAt)
{
    const int before = wheel.current;
    // A thousand frames are 10 seconds, far more than a turn needs; -1 reports a turn that never
    // ended.
    for (int frame = 1; frame <= 1000; ++frame) {
        wheel.Step(10, shape);
        // Zero stands for not yet seen, so the caller must pass in 0, and only the first change is
        // kept.
        if (wheel.current != before && *changedAt == 0)
            *changedAt = frame;
        if (wheel.turnDirection == 0)
            return frame;
    }
    return -1;
}

} // namespace

TEST(ImageWheelModel, ArrangesNeighboursAndRefusesTurnsPastTheEndsOfShortWheels)
{
    const ZQImageWheelShape shape;
    ZQImageWheelModel three = Filled(3);
    three.SetCurrentClamped(0, shape);
    const auto& items = three.Items();
    // Later items lie at smaller angles, one spacing apart. With three items nothing wraps round,
    // so item 0 has no previous neighbour and a refused turn must leave target and turnDirection
    // alone.
    EXPECT_FLOAT_EQ(items[0].angle, kFront);
    EXPECT_FLOAT_EQ(items[1].angle, kFront - shape.spacing);
    EXPECT_FLOAT_EQ(items[2].angle, kFront - 2 * shape.spacing);
    EXPECT_FALSE(items[2].hidden);
    EXPECT_FALSE(three.Span(items[2], 320, shape).Facing());  // laid out, but facing away
    EXPECT_FALSE(three.RotatePrevious(shape));
    EXPECT_EQ(three.target, 0);
    EXPECT_EQ(three.turnDirection, 0);
    EXPECT_TRUE(three.RotateNext(shape));
    EXPECT_EQ(three.target, 1);

    ZQImageWheelModel six = Filled(6);
    six.SetCurrentClamped(0, shape);
    // Six items close the ring: 5 and 4 stand before item 0 as 1 and 2 stand after it, and item 3
    // on the far side is hidden.
    EXPECT_FLOAT_EQ(six.Items()[5].angle, kFront + shape.spacing);
    EXPECT_FLOAT_EQ(six.Items()[4].angle, kFront + 2 * shape.spacing);
    EXPECT_TRUE(six.Items()[3].hidden);
    EXPECT_TRUE(six.RotatePrevious(shape));
    EXPECT_EQ(six.target, 5);

    ZQImageWheelModel five = Filled(5);
    // Both values end on the last item; -1 does not become 0.
    for (int32_t value : {10, -1}) {
        five.SetCurrentClamped(value, shape);
        EXPECT_EQ(five.current, 4) << value;
        EXPECT_EQ(five.target, 4) << value;
    }
    ASSERT_TRUE(five.SelectData(intptr_t(0x1000000002LL), shape));
    EXPECT_EQ(five.current, 2);
    EXPECT_EQ(five.CurrentItem()->itemData, intptr_t(0x1000000002LL));
    EXPECT_FALSE(five.SelectData(7, shape));
}

TEST(ImageWheelModel, TurnsTakeHalfASecondAndPassTheFrontHalfWay)
{
    const ZQImageWheelShape shape;
    for (bool next : {true, false}) {
        ZQImageWheelModel wheel = Filled(6);
        wheel.SetCurrentClamped(2, shape);
        ASSERT_TRUE(next ? wheel.RotateNext(shape) : wheel.RotatePrevious(shape));
        int changedAt = 0;
        const int frames = RunTurn(wheel, shape, &changedAt);
        // Fifty frames of 10 ms make the half second, and current changes at about 250 ms. One
        // frame either way is allowed for rounding.
        EXPECT_NEAR(frames, 50, 1) << next;
        EXPECT_NEAR(changedAt, 25, 1) << next;
        EXPECT_EQ(wheel.current, next ? 3 : 1);
        EXPECT_FLOAT_EQ(wheel.turnOffset, 0);
        EXPECT_FLOAT_EQ(wheel.Items()[size_t(wheel.current)].angle, kFront);
    }

    // A second turn asked for mid-way finishes the first one at once.
    ZQImageWheelModel wheel = Filled(6);
    wheel.SetCurrentClamped(0, shape);
    wheel.RotateNext(shape);
    // Only 100 of the 500 ms have passed, so current is still 0 when the second turn is asked for;
    // finishing the first makes it 1 and the new target 2.
    wheel.Step(100, shape);
    wheel.RotateNext(shape);
    EXPECT_EQ(wheel.current, 1);
    EXPECT_EQ(wheel.target, 2);
}

TEST(ImageWheelModel, FractionalPositionPicksTheNearestItem)
{
    const ZQImageWheelShape shape;
    ZQImageWheelModel four = Filled(4);
    four.SetPosition(0.5f, shape);
    EXPECT_EQ(four.current, 2);
    EXPECT_EQ(four.turnDirection, 1);
    // Item 2 is already current but has 0.4985 of a spacing still to go, so the offset is negative
    // while the turn runs forward.
    EXPECT_NEAR(four.turnOffset, -(1 - 0.5015) * shape.spacing, 0.002);
    // The next Think leaves the position alone, the ones after finish the turn.
    four.Step(10, shape);
    EXPECT_NEAR(four.turnOffset, -(1 - 0.5015) * shape.spacing, 0.002);
    int changedAt = 0;
    RunTurn(four, shape, &changedAt);
    EXPECT_EQ(four.current, 2);

    // Ends and beyond: always a real item, never a negative index.
    for (float p : {0.0f, -0.3f, -7.0f, 1.0f, 3.5f, NAN}) {
        ZQImageWheelModel wheel = Filled(4);
        wheel.SetPosition(p, shape);
        // NaN selects no item, which is shown as -1, so the range checks below do not apply to it.
        if (std::isnan(p)) {
            EXPECT_EQ(wheel.current, -1);
            continue;
        }
        EXPECT_GE(wheel.current, 0) << p;
        EXPECT_LT(wheel.current, 4) << p;
    }
}

TEST(ImageWheelModel, EmptyAndSingleItemWheels)
{
    const ZQImageWheelShape shape;
    ZQImageWheelModel empty;
    EXPECT_EQ(empty.ArrangeItems(3, shape), -1);
    EXPECT_FALSE(empty.RotateNext(shape));
    EXPECT_FALSE(empty.RotatePrevious(shape));
    empty.SetPosition(0.5f, shape);
    empty.SetCurrentClamped(0, shape);
    empty.Step(10, shape);
    EXPECT_EQ(empty.current, -1);
    EXPECT_EQ(empty.CurrentItem(), nullptr);

    ZQImageWheelModel one = Filled(1);
    one.SetPosition(0.7f, shape);
    EXPECT_EQ(one.current, 0);
    EXPECT_FALSE(one.RotateNext(shape));
    EXPECT_FALSE(one.RotatePrevious(shape));

    // Items replaced while a turn runs: the turn lands on an item that exists.
    ZQImageWheelModel wheel = Filled(6);
    wheel.SetCurrentClamped(5, shape);
    // The turn heads for item 4, but the wheel then holds only items 0 and 1. Sixty frames are 600
    // ms, enough for any turn to end.
    wheel.RotatePrevious(shape);
    wheel.ClearItems();
    for (int i = 0; i < 2; ++i)
        wheel.AddItem(i, i, i, true, shape);
    for (int frame = 0; frame < 60; ++frame)
        wheel.Step(10, shape);
    EXPECT_EQ(wheel.turnDirection, 0);
}

TEST(ImageWheelModel, ItemSpansNarrowAndDarkenAwayFromTheFront)
{
    const ZQImageWheelShape shape;
    ZQImageWheelModel wheel = Filled(6);
    wheel.SetCurrentClamped(0, shape);
    // These fit a right triangle with sides 32 and 80: its hypotenuse is 86.16 and its angle 0.38.
    // The edges so lie about 32 from the centre, which comes to 31 whole columns each side of 320.
    EXPECT_NEAR(wheel.Items()[0].edgeRadius, 86.16f, 0.01f);
    EXPECT_NEAR(wheel.Items()[0].halfAngle, 0.38f, 0.001f);

    const WheelItemSpan front = wheel.Span(wheel.Items()[0], 320, shape);
    EXPECT_EQ(front.left, 320 - 31);
    EXPECT_EQ(front.right, 320 + 31);
    EXPECT_NEAR(front.leftHeight, 61, 0.5);
    EXPECT_NEAR(front.rightHeight, 61, 0.5);
    EXPECT_FLOAT_EQ(front.leftBrightness, 255);

    // The neighbour takes 32 columns where the front item takes 62, and its far edge is both lower
    // and darker than its near one.
    const WheelItemSpan right = wheel.Span(wheel.Items()[1], 320, shape);
    EXPECT_EQ(right.left, 320 + 53);
    EXPECT_EQ(right.right, 320 + 85);
    EXPECT_NEAR(right.leftHeight, 55, 0.5);
    EXPECT_NEAR(right.rightHeight, 28, 0.5);
    EXPECT_NEAR(right.leftBrightness, 232, 1);
    EXPECT_NEAR(right.rightBrightness, 68, 1);

    ZQImageWheelModel bad;
    bad.AddItem(-1, 0, 0, false, shape);
    bad.SetCurrentClamped(0, shape);
    // The item stands at the front, yet one added with -1 and false must not count as facing.
    EXPECT_FALSE(bad.Span(bad.Items()[0], 320, shape).Facing());
}

TEST(ImageWheelColumns, ColumnsStayInsideTheirBoxAndTheClip)
{
    ZQImageSurface image;
    ASSERT_TRUE(image.Allocate(16, 8));  // shorter than its 40-row box
    std::fill(image.Pixels(), image.Pixels() + 16 * 8, uint16_t(0x7FFF));

    constexpr int32_t W = 60, H = 50;
    // The fill value marks untouched pixels, so any other value shows that something was drawn
    // there.
    std::vector<uint16_t> pixels(W * H, 0x1234);
    const ZQSurfaceDesc desc{2, W, H, W * 2, reinterpret_cast<uint8_t*>(pixels.data())};
    const ZQPixelFormat format = ZQPixelFormat::Rgb555();
    const ZQRect all{0, W, 0, H};
    // The box is half open, left and top included, right and bottom not, so an empty box makes
    // every pixel count as outside.
    auto changedOutside = [&](const ZQRect& box) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                if (pixels[size_t(y * W + x)] != 0x1234 && !(x >= box.left && x < box.right && y >= box.top &&
                                                            y < box.bottom))
                    return true;
        return false;
    };

    // Columns taller than the image and than the box.
    WheelItemSpan tall{0, 0, 60.0f, 20.0f, 255.0f, 128.0f};
    DrawWheelColumns(desc, format, image, all, 10, 5, 30, 40, tall);
    EXPECT_FALSE(changedOutside({10, 40, 5, 45}));
    // Row 25 is the middle of the box's rows 5 to 44, and column 10 is its first column.
    EXPECT_NE(pixels[size_t(25 * W + 10)], 0x1234);
    // Full brightness (255 / 256) keeps white almost white.
    EXPECT_EQ(pixels[size_t(25 * W + 10)] & 0x7C00, 30 << 10);

    // Off the left and bottom edges of the surface, and clipped to a dirty part.
    std::fill(pixels.begin(), pixels.end(), uint16_t(0x1234));
    DrawWheelColumns(desc, format, image, {0, 20, 0, 30}, -10, 30, 40, 40, tall);
    EXPECT_FALSE(changedOutside({0, 20, 30, 30 + 40}));
    EXPECT_FALSE(changedOutside({0, 20, 0, 30}));

    // Squeezed to nothing: nothing drawn.
    std::fill(pixels.begin(), pixels.end(), uint16_t(0x1234));
    WheelItemSpan flat{0, 0, 0.0f, -5.0f, 255.0f, 255.0f};
    DrawWheelColumns(desc, format, image, all, 10, 5, 30, 40, flat);
    // Here the heights are fine but the box has no width, which must draw nothing either.
    DrawWheelColumns(desc, format, image, all, 10, 5, 0, 40, tall);
    EXPECT_FALSE(changedOutside({0, 0, 0, 0}));
}
