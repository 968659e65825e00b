/*
 * Checks how a 5-5-5 frame is fitted into a window of another size and how its pixels are
 * converted there. The fit tests cover the arithmetic alone: the centred target rectangle and the
 * mapping of positions both ways. The scaler tests then give a scaler a pixel format and a fit,
 * let it write into a window buffer filled with a marker value, and compare the buffer pixel by
 * pixel with what the fit's own mapping predicts. Rectangles are written left, right, top, bottom
 * throughout.
 */
#include "engine/render/ZQFrameScaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 0x00RRGGBB, as a 32-bit window would hold it.
uint32_t Xrgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }

// A frame of w x h 5-5-5 pixels whose every pixel names its own position:
// red is the column, green the row (both below 32 in these tests).
struct Frame {
    int32_t w, h;
    std::vector<uint16_t> pixels;
    // The names in the loops and in the pixel count are the parameters, not the members they
    // shadow. Blue is 1 in every pixel, so even the pixel at 0, 0 differs from black.
    Frame(int32_t w, int32_t h) : w(w), h(h), pixels(static_cast<size_t>(w) * h) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = uint16_t(x << 10 | y << 5 | 1);
    }
    // Two bytes per pixel and a row pitch of w * 2 bytes. The description points into the vector,
    // so the frame must outlive its use.
    ZQSurfaceDesc Desc() { return ZQSurfaceDesc{2, w, h, w * 2, reinterpret_cast<uint8_t*>(pixels.data())}; }
    // The window value expected for frame pixel x, y under the Xrgb format, with each 5-bit
    // channel widened to 8 bits.
    static uint32_t Shows(int32_t x, int32_t y) {
        return Xrgb(ZQFrameScaler::Widen5(uint32_t(x)), ZQFrameScaler::Widen5(uint32_t(y)), ZQFrameScaler::Widen5(1));
    }
};

// Its top byte is 0xDE, while Xrgb leaves that byte 0 and the bar test sets it to 0xFF, so no
// converted pixel can be mistaken for an unwritten one.
constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST(ZQFrameFit, ScalesByTheNarrowerAxisAndCentres) {
    struct Case {
        int32_t windowW, windowH;
        ZQRect target;
    };
    // For 1920 x 1080 the height allows 2.25 and the width 3, so the smaller wins: 640 * 2.25 =
    // 1440 columns, and (1920 - 1440) / 2 = 240 is the left edge. A window without width gets the
    // empty rectangle.
    const Case cases[] = {
        {640, 480, {0, 640, 0, 480}},      {1280, 960, {0, 1280, 0, 960}},  {1000, 480, {180, 820, 0, 480}},
        {640, 600, {0, 640, 60, 540}},     {1024, 768, {0, 1024, 0, 768}},  {1280, 720, {160, 1120, 0, 720}},
        {1920, 1080, {240, 1680, 0, 1080}}, {320, 240, {0, 320, 0, 240}},    {0, 480, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowW << " x " << c.windowH);
        const ZQFrameFit fit = ZQFrameFit::Of(640, 480, c.windowW, c.windowH);
        EXPECT_EQ(fit.target, c.target);
    }
}

// Every window pixel of the target maps back to the frame pixel it shows,
// and a frame pixel's first window pixel maps back to it; over the bars the
// positions run on past the frame.
TEST(ZQFrameFit, WindowAndFramePositionsRoundTrip) {
    for (const ZQFrameFit& fit : {ZQFrameFit::Of(640, 480, 1280, 960), ZQFrameFit::Of(640, 480, 1000, 480),
                                  ZQFrameFit::Of(640, 480, 1366, 768), ZQFrameFit::Of(640, 480, 300, 200)}) {
        SCOPED_TRACE(testing::Message() << fit.windowWidth << " x " << fit.windowHeight);
        // Shrunk, several frame columns share a window column.
        for (int32_t x = 0; x < 640 && fit.target.Width() >= 640; ++x) {
            EXPECT_EQ(fit.ToFrame(fit.ToWindow({x, 0})).x, x) << x;
        }
        // Holds for shrunk fits too: each target column must lie from its frame column's edge up
        // to, but not including, the edge of the next.
        for (int32_t wx = fit.target.left; wx < fit.target.right; ++wx) {
            const int32_t x = fit.ToFrame({wx, 0}).x;
            ASSERT_GE(wx, fit.ColumnEdge(x));
            ASSERT_LT(wx, fit.ColumnEdge(x + 1));
        }
    }
    const ZQFrameFit wide = ZQFrameFit::Of(640, 480, 1000, 480);
    // The scale is 1 and the left bar 180 wide, so window column 0 is 180 before the frame and
    // column 999 is 999 - 180 = 819. The result is not clamped to 0..639.
    EXPECT_EQ(wide.ToFrame({0, 0}).x, -180);
    EXPECT_EQ(wide.ToFrame({999, 0}).x, 819);
    EXPECT_EQ(ZQFrameFit::Of(640, 480, 1280, 960).ToFrame({640, 480}).x, 320);
}

// A dirty rectangle is converted, scaled, onto exactly the window pixels that
// show it; nothing else in the window is written.
TEST(ZQFrameScaler, ConvertsOnlyTheRectangleItsWindowPixelsShow) {
    struct Case {
        const char* what;
        int32_t windowW, windowH;
        ZQRect dirty;
    };
    // At 41 x 24 the height limits the scale to 2, so 32 columns are used and the 9 left over
    // cannot be split evenly. The last case reaches past the frame on the left and at the bottom,
    // and only {0, 4, 10, 12} of it remains.
    const Case cases[] = {
        {"the frame's own size", 16, 12, {3, 9, 2, 7}},
        {"twice the size", 32, 24, {3, 9, 2, 7}},
        {"an uneven scale with bars left and right", 41, 24, {0, 16, 0, 12}},
        {"bars above and below", 16, 20, {5, 6, 11, 12}},
        {"smaller than the frame", 10, 8, {0, 16, 0, 12}},
        {"clipped to the frame", 32, 24, {-4, 4, 10, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame frame(16, 12);
        ZQFrameScaler scaler;
        // The format is set before the fit here and after it in the two- and three-byte test, so
        // the scaler has to work with either order.
        ASSERT_TRUE(scaler.SetFormat(4, Xrgb));
        const ZQFrameFit fit = ZQFrameFit::Of(16, 12, c.windowW, c.windowH);
        scaler.SetFit(fit);
        std::vector<uint32_t> window(static_cast<size_t>(c.windowW) * c.windowH, kUntouched);
        // The pitch is in bytes, hence the 4 per pixel. The result is the window rectangle that
        // was written.
        const ZQRect shown = scaler.Convert(frame.Desc(), c.dirty, reinterpret_cast<uint8_t*>(window.data()),
                                            c.windowW * 4);
        ZQRect clipped;
        ASSERT_TRUE(c.dirty.Intersect(ZQRect{0, 16, 0, 12}, &clipped));
        // Adjacent dirty rectangles share an edge under this rule, so they meet in the window
        // without a gap or an overlap.
        EXPECT_EQ(shown, (ZQRect{fit.ColumnEdge(clipped.left), fit.ColumnEdge(clipped.right),
                                 fit.RowEdge(clipped.top), fit.RowEdge(clipped.bottom)}));
        for (int32_t wy = 0; wy < c.windowH; ++wy) {
            for (int32_t wx = 0; wx < c.windowW; ++wx) {
                const uint32_t got = window[static_cast<size_t>(wy) * c.windowW + wx];
                const bool inside = wx >= shown.left && wx < shown.right && wy >= shown.top && wy < shown.bottom;
                // Over the bars this lies outside the frame, which does no harm because Shows is
                // evaluated only for pixels inside the rectangle.
                const ZQPoint from = fit.ToFrame({wx, wy});
                ASSERT_EQ(got, inside ? Frame::Shows(from.x, from.y) : kUntouched) << wx << ", " << wy;
            }
        }
    }
}

TEST(ZQFrameScaler, BarsAreBlackAndTheTargetIsLeftAlone) {
    ZQFrameScaler scaler;
    // The format sets the top byte, so black is 0xFF000000 here. Bars cleared with plain zeros
    // would fail.
    ASSERT_TRUE(scaler.SetFormat(4, [](uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | Xrgb(r, g, b); }));
    // Both windows leave 9 columns or rows over, an odd number, so the two bars differ in size and
    // both must still be filled to the edge.
    for (const ZQFrameFit& fit : {ZQFrameFit::Of(16, 12, 25, 12), ZQFrameFit::Of(16, 12, 16, 21)}) {
        SCOPED_TRACE(testing::Message() << fit.windowWidth << " x " << fit.windowHeight);
        // Without a bar the loops below would only show that nothing was written.
        ASSERT_TRUE(fit.target.left > 0 || fit.target.top > 0);
        scaler.SetFit(fit);
        const int32_t w = fit.windowWidth;
        std::vector<uint32_t> window(static_cast<size_t>(w) * fit.windowHeight, kUntouched);
        scaler.FillBars(reinterpret_cast<uint8_t*>(window.data()), w * 4);
        for (int32_t y = 0; y < fit.windowHeight; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const ZQRect& t = fit.target;
                const bool target = x >= t.left && x < t.right && y >= t.top && y < t.bottom;
                ASSERT_EQ(window[static_cast<size_t>(y) * w + x], target ? kUntouched : 0xFF000000u) << x << ", " << y;
            }
        }
    }
}

// Windows of 16 and 24 bits per pixel get the same pixels in their own
// width; the widening takes 31 to 255 and 0 to 0.
TEST(ZQFrameScaler, WritesTwoAndThreeBytePixels) {
    Frame frame(4, 2);
    frame.pixels[0] = 0x7FFF;
    frame.pixels[1] = 0x0000;
    ZQFrameScaler scaler;
    // Scale 2 exactly: each frame pixel covers 2 x 2 window pixels. The fit stays in force through
    // the changes of format below.
    scaler.SetFit(ZQFrameFit::Of(4, 2, 8, 4));
    ASSERT_TRUE(scaler.SetFormat(2, [](uint8_t r, uint8_t g, uint8_t b) {
        return uint32_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }));
    std::vector<uint16_t> narrow(8 * 4, 0xAAAA);
    EXPECT_EQ(scaler.Convert(frame.Desc(), {0, 2, 0, 1}, reinterpret_cast<uint8_t*>(narrow.data()), 16),
              (ZQRect{0, 4, 0, 2}));
    EXPECT_EQ(narrow[0], 0xFFFF);
    // Index 9 is row 1, column 1 of the 8-wide window, still frame pixel 0, so the second copy of
    // the row is checked as well.
    EXPECT_EQ(narrow[9], 0xFFFF);
    EXPECT_EQ(narrow[2], 0x0000);
    // Column 4 is the first one right of the written rectangle.
    EXPECT_EQ(narrow[4], 0xAAAA);

    ASSERT_TRUE(scaler.SetFormat(3, Xrgb));
    std::vector<uint8_t> packed(8 * 4 * 3, 0xAA);
    scaler.Convert(frame.Desc(), {0, 2, 0, 1}, packed.data(), 24);
    // Two white and two black window pixels take 12 bytes. The 13th must keep its filler, which
    // catches a last pixel written as four bytes instead of three.
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 13),
              (std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0xAA}));

    EXPECT_FALSE(scaler.SetFormat(1, Xrgb));
    // A refused format also ends the use of the three-byte one set before: Convert now reports an
    // empty rectangle.
    EXPECT_TRUE(scaler.Convert(frame.Desc(), {0, 2, 0, 1}, packed.data(), 24).IsEmpty());
}

}  // namespace
