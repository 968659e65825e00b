/*
 * Checks how much of a progress bar is drawn for a given fraction, and from which end. Each bar is
 * placed at a known point on a black frame, so a lit pixel tells exactly where the fill starts or
 * stops. The edges are tested in pairs, the last column or row on one side and the first on the
 * other. A last test draws bars inside their frame sprite at several fractions.
 */
#include "gui/widgets/ZQEntity2DGUIProgressBar.h"

#include <cmath>

#include "WidgetWorld.h"
#include "gui/widgets/ZQWidgetProperty.h"

class ProgressBarTest : public WidgetWorld {
protected:
    ProgressBarTest() { LoadAll(); }

    // Draws the bar at (100, 100) on a black frame at the given fraction
    // (none: the default).
    std::unique_ptr<ZQEntity2DGUIProgressBar> Drawn(const std::string& typeName, float fraction = NAN)
    {
        auto bar = Make<ZQEntity2DGUIProgressBar>("progressbar", typeName);
        if (!bar)
            return nullptr;
        bar->SetPosition({100, 100});
        // NAN stands for no fraction given, and a comparison with == could not detect it because
        // NAN is unequal even to itself.
        if (!std::isnan(fraction))
            bar->SetFloatProperty(GuiProp_ProgressFraction, fraction);
        bar->Think(16);
        Clear();
        bar->Draw();
        return bar;
    }
    bool Lit(int32_t dx, int32_t dy) const { return screen.Pixel(100 + dx, 100 + dy) != 0; }
};

TEST_F(ProgressBarTest, FillsItsFractionFromEitherEnd)
{
    ASSERT_TRUE(Define("class progressbar\ntype Reversed\nimage \"resources\\images\\widgets\\progressbar.bmp\"\n"
                       "reverse 1\n"));
    ASSERT_TRUE(Define("class progressbar\ntype Rising\nimage \"resources\\images\\widgets\\progressbar.bmp\"\n"
                       "vertical 1\nreverse 1\n"));

    // Three quarters before any property is set.
    auto bar = Drawn("ProgressBar");
    ASSERT_TRUE(bar);
    // Three quarters of the 200-pixel image is 150, so column 149 is the last lit one and 150 the
    // first dark one.
    EXPECT_EQ(bar->fillWidth, 150);
    EXPECT_EQ(bar->fillHeight, 14);
    EXPECT_TRUE(Lit(149, 7));
    EXPECT_FALSE(Lit(150, 7));
    Save("default-three-quarters");

    // Reversed at a quarter: source columns 150 to 199 in place.
    auto reversed = Drawn("Reversed", 0.25f);
    ASSERT_TRUE(reversed);
    // A quarter is 50 columns, and reversed they sit at the far end: 200 - 50 = 150 is the first
    // lit column.
    EXPECT_FALSE(Lit(149, 7));
    EXPECT_TRUE(Lit(150, 7));
    EXPECT_TRUE(Lit(199, 7));
    EXPECT_FALSE(Lit(200, 7));

    // Reversed and vertical at a half: the lower half in place.
    auto rising = Drawn("Rising", 0.5f);
    ASSERT_TRUE(rising);
    // Half of the 14 rows is 7; reversed, the fill takes rows 7 to 13 and leaves 0 to 6 black.
    EXPECT_EQ(rising->fillHeight, 7);
    EXPECT_FALSE(Lit(10, 6));
    EXPECT_TRUE(Lit(10, 7));
    EXPECT_TRUE(Lit(10, 13));

    struct Case {
        // Values outside 0 to 1 are held at the nearer end, and NAN counts as empty.
        float set, want;
    } cases[] = {{1.5f, 1}, {-1, 0}, {NAN, 0}, {0.4f, 0.4f}};
    for (const Case& c : cases) {
        // Starts outside the valid range, so a getter that writes nothing cannot pass for a stored
        // fraction.
        float got = -1;
        bar->SetFloatProperty(GuiProp_ProgressFraction, c.set);
        ASSERT_TRUE(bar->GetFloatProperty(GuiProp_ProgressFraction, &got));
        EXPECT_FLOAT_EQ(got, c.want) << c.set;
    }
    // Empty draws nothing and reloads nothing.
    auto empty = Drawn("ProgressBar", 0);
    EXPECT_FALSE(Lit(0, 7));
}

TEST_F(ProgressBarTest, InItsFrame)
{
    auto frame = Make<ZQEntity2DGUISprite>("sprite", "ProgressFrame");
    auto bar = Make<ZQEntity2DGUIProgressBar>("progressbar", "ProgressBar");
    ASSERT_TRUE(frame && bar);
    Clear();
    for (float f : {0.0f, 0.3f, 0.75f, 1.0f}) {
        // Spreads the pairs down the screen so that they do not overlap: y is 60, 120, 210 and
        // 260.
        const int32_t y = 60 + int32_t(f * 200);
        frame->SetPosition({220, y});
        bar->SetPosition({220, y});
        bar->SetFloatProperty(GuiProp_ProgressFraction, f);
        bar->Think(16);
        // The frame goes first so that the bar is painted over it.
        frame->Draw();
        bar->Draw();
    }
    Save("fractions");
}
