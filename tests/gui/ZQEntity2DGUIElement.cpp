/*
 * Pins down how an element's alpha, visibility and disabled flag move together, whether by fades,
 * by a pulse or by direct calls. The fixture makes one element, and Frames() feeds it time in
 * fixed steps, so the exact alpha after a number of frames can be stated. The remaining tests
 * cover properties, the tooltip kept on the type, and which definitions may yield an element.
 */
#include "gui/widgets/ZQEntity2DGUIElement.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/GuiTestWorld.h"

namespace {

class ElementTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.Define("class 2DGUIElement\ntype Hot\ntooltip Press here\n"));
        element = world.Create<ZQEntity2DGUIElement>("2DGUIElement", "Hot", ZQKindGuiElement);
        ASSERT_TRUE(element);
    }
    void Frames(int count, float ms = 20.0f)
    {
        for (int i = 0; i < count; ++i)
            element->Think(ms);
    }

    GuiTestWorld world;
    std::unique_ptr<ZQEntity2DGUIElement> element;
};

TEST_F(ElementTest, FadeOutTruncatesEachFrameAndHidesAtZero)
{
    // 255 over 500 ms is 0.51 a ms. Twenty-five steps of 10 leave 5, so the end comes on frame 26,
    // at 520 ms, where the value stops at 0 instead of wrapping.
    element->FadeOut(500);
    Frames(25);
    EXPECT_EQ(element->alpha, 5u); // 10 a frame: 10.2 truncated
    EXPECT_TRUE(element->IsVisible());
    Frames(1);
    EXPECT_EQ(element->alpha, 0u);
    EXPECT_FALSE(element->IsVisible());
    EXPECT_TRUE(element->IsDisabled());
    EXPECT_EQ(element->fadeRate, 0.0f);
}

TEST_F(ElementTest, FadeInShowsAndEnablesOnTheFirstFrame)
{
    element->SetVisible(false);
    // 0.255 a ms gives 5.1, cut to 5 a frame, and 51 frames reach exactly 255. The rate is checked
    // one frame later.
    element->FadeIn(1000);
    Frames(1);
    EXPECT_TRUE(element->IsVisible());
    EXPECT_FALSE(element->IsDisabled());
    EXPECT_EQ(element->alpha, 5u);
    Frames(50);
    EXPECT_EQ(element->alpha, 255u);
    Frames(1);
    EXPECT_EQ(element->alpha, 255u);
    EXPECT_EQ(element->fadeRate, 0.0f);
}

TEST_F(ElementTest, FadesOfNoDurationFinishAtOnce)
{
    // No Think runs before these checks: the call itself must set the end state.
    element->FadeOut(0);
    EXPECT_FALSE(element->IsVisible());
    EXPECT_EQ(element->alpha, 0u);
    element->FadeIn(0);
    EXPECT_TRUE(element->IsVisible());
    EXPECT_FALSE(element->IsDisabled());
    EXPECT_EQ(element->alpha, 255u);
    EXPECT_EQ(element->fadeRate, 0.0f);
    Frames(3);
    EXPECT_EQ(element->alpha, 255u);
}

TEST_F(ElementTest, PulseRunsBetweenItsBoundsOncePerPeriod)
{
    // The first frame drops to the lower bound, 160. Steps of 3.8 then take 25 frames to climb 95;
    // the fraction must be kept, since 3 a frame would need 32 frames, 640 ms, beyond the
    // tolerance.
    element->StartPulse(1000);
    Frames(1);
    EXPECT_EQ(element->alpha, 160u);
    uint32_t highest = 0;
    uint32_t lowest = 255;
    int firstTop = -1;
    for (int frame = 1; frame <= 100; ++frame) {
        element->Think(20);
        highest = std::max(highest, element->alpha);
        lowest = std::min(lowest, element->alpha);
        if (element->alpha == 255 && firstTop < 0)
            firstTop = frame;
    }
    EXPECT_EQ(highest, 255u);
    EXPECT_EQ(lowest, 160u);
    // Up in half the period, 190 units at 0.19 a ms.
    EXPECT_NEAR(firstTop * 20, 500, 40);
    element->StartPulse(0);
    EXPECT_FALSE(element->IsPulsing());
    EXPECT_EQ(element->alpha, 255u);
}

TEST_F(ElementTest, HidingAnHiddenElementStillClearsIt)
{
    element->SetVisible(false);
    // Setting the fields by hand puts them at odds with the hidden state, which a SetVisible that
    // returned early on an unchanged flag would leave so.
    element->disabled = 0;
    element->alpha = 40;
    element->SetVisible(false);
    EXPECT_EQ(element->alpha, 0u);
    EXPECT_TRUE(element->IsDisabled());
    element->SetVisible(true);
    element->alpha = 0;
    element->SetVisible(true);
    EXPECT_EQ(element->alpha, 255u);
}

TEST_F(ElementTest, RectAndColourProperties)
{
    // Arguments are left, top, width, height; the rectangle lists left, right, top, bottom, so 10
    // + 30 gives 40 and 20 + 40 gives 60.
    element->SetRect(10, 20, 30, 40);
    ZQRect rect;
    element->GetRect(&rect);
    EXPECT_EQ(rect, (ZQRect{10, 40, 20, 60}));
    EXPECT_TRUE(element->SetIntProperty(GuiProp_ColourRed, 200));
    EXPECT_TRUE(element->SetIntProperty(GuiProp_ColourAlpha, 255));
    EXPECT_EQ(element->colour, ZQColour::FromRGBA(200, 0, 0, 255));
    int32_t value = 0;
    EXPECT_TRUE(element->GetIntProperty(GuiProp_ColourRed, &value));
    EXPECT_EQ(value, 200);
    EXPECT_FALSE(element->SetIntProperty(0x777, 1));
}

TEST_F(ElementTest, TooltipTextBelongsToTheType)
{
    auto other = world.Create<ZQEntity2DGUIElement>("2DGUIElement", "Hot", ZQKindGuiElement);
    ASSERT_TRUE(other);
    EXPECT_TRUE(element->SetStringProperty(GuiProp_Tooltip, "Changed"));
    std::string text;
    EXPECT_TRUE(other->GetStringProperty(GuiProp_Tooltip, &text));
    EXPECT_EQ(text, "Changed");
}

// A definition that names a scene, or a type of another kind, where an
// element belongs must not produce one.
TEST_F(ElementTest, ElementsAreCreatedOnlyFromGuiTypes)
{
    ASSERT_TRUE(world.Define("class 2DScene\ntype NotAnElement\n"));
    EXPECT_FALSE(CreateGuiElement({"2DScene", "NotAnElement"}));
    // Asking for an unknown kind must not lift the limit to GUI types.
    EXPECT_FALSE(CreateGuiElement({"2DScene", "NotAnElement"}, ZQKindUnknown));
    EXPECT_FALSE(CreateGuiElement({"2DGUIElement", "Missing"}));
    EXPECT_FALSE(CreateGuiElement({}));
    EXPECT_TRUE(CreateGuiElement({"2DGUIElement", "Hot"}));
    EXPECT_FALSE(CreateGuiElement({"2DGUIElement", "Hot"}, ZQKindButton));
}

} // namespace
