// The advanced options box of the content pack, shown over a scene as its
// hosts show it: the slider snapped to tenths with its reading, the ten
// toggles collected into the mask by OK and Enter, Cancel and Escape.
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "support/PackedGuiWorld.h"

namespace {

// What the host read back when the box closed.
struct Closed {
    int count = 0;
    // The starting values are ones no close in these tests gives: OK reports 1 and Cancel 2, and a
    // frequency lies between 0 and 2.0.
    int32_t result = -1;
    uint32_t mask = 0;
    float frequency = -1.0f;
};
// The close callback is a plain function with no room for a fixture pointer, so what it reads goes
// through this one variable. SetUp clears it, which keeps one case's close from counting for the
// next.
Closed closed;

// Copies the values out during the close, because the host took over the box in SetUp and the
// fixture's own pointer says nothing about how long the box lives afterwards. For another kind of
// dialog the count and result are still kept, while mask and frequency stay at their starting
// values.
bool RecordClose(ZQEntity2DScene*, ZQEntityDialogBox* dialog)
{
    auto* host = dynamic_cast<ZQEntityDialogScene*>(dialog);
    auto* options = host ? dynamic_cast<KLVEntityAdvancedOptionsScene*>(host->innerScene.get()) : nullptr;
    ++closed.count;
    closed.result = dialog->GetResult();
    if (options) {
        closed.mask = options->enabledPowerUps;
        closed.frequency = options->powerUpFrequency;
    }
    return true;
}

ZQPoint Centre(const ScenePlacement* placement)
{
    ZQRect rect;
    placement->element->GetRect(&rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::string Text(const ScenePlacement* placement)
{
    std::string text;
    placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

// The world is declared before the host so that the host is destroyed first. The options pointer
// owns nothing: it points into the box that the host holds.
class AdvancedOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some tests call SetUp again for each case, so it has to replace everything the last case
        // left, the host and its box included.
        closed = {};
        host = world.HostScene();
        ASSERT_NE(host, nullptr);
        auto box = world.Create<ZQEntityDialogScene>("ZQDialogScene", "advancedoptionsbox", ZQKindDialogScene);
        ASSERT_NE(box, nullptr) << "the box is missing from the content pack";
        // Taken before the box is moved into the host. Moving hands over ownership but leaves the
        // scene where it is in memory, so the pointer stays good.
        options = dynamic_cast<KLVEntityAdvancedOptionsScene*>(box->GetScene());
        ASSERT_NE(options, nullptr);
        ASSERT_TRUE(options->GetType()->IsA(KLVEntityAdvancedOptionsScene::kCode));
        ZQRect rect;
        box->GetRect(&rect);
        // Centres the box on the 640 by 480 screen from its own size: a box of 300 by 200 would go
        // to 170, 140.
        box->SetPosition({(640 - rect.Width()) / 2, (480 - rect.Height()) / 2});
        host->ShowDialog(200, std::move(box), RecordClose, nullptr, true);
        world.Step(*host);
    }

    KLVEntityAdvancedOptionsSceneType* Own() const { return options->OptionsType(); }
    // Setting the widget alone does not change the frequency. The step lets the scene read the
    // slider, snap it and write the tenth and its text back, so the checks must come after it.
    void SetSlider(float value)
    {
        Own()->frequencySlider->element->SetFloatProperty(GuiProp_SliderValue, value);
        world.Step(*host);
    }
    float Slider() const
    {
        // Starts outside the slider's range of 0 to 1, so a read that writes nothing fails the
        // comparison.
        float value = -1.0f;
        Own()->frequencySlider->element->GetFloatProperty(GuiProp_SliderValue, &value);
        return value;
    }
    int32_t ToggleState(int bit) const
    {
        int32_t state = -1;
        Own()->toggles[size_t(bit)]->element->GetIntProperty(GuiProp_ToggleState, &state);
        return state;
    }

    PackedGuiWorld world;
    std::unique_ptr<ZQEntity2DScene> host;
    KLVEntityAdvancedOptionsScene* options = nullptr;
};

TEST_F(AdvancedOptions, EveryPlacementIsInTheBox)
{
    for (const ScenePlacement* toggle : Own()->toggles)
        EXPECT_TRUE(options->HasElement(toggle));
    for (const ScenePlacement* p : {Own()->frequencyText, Own()->frequencySlider, Own()->okButton, Own()->cancelButton})
        EXPECT_TRUE(options->HasElement(p));
    EXPECT_FLOAT_EQ(options->powerUpFrequency, 1.0f) << "a new box starts at 1.0";
    // The slider covers 0 to 2.0, so its position is half the frequency and 1.0 sits in the
    // middle.
    EXPECT_FLOAT_EQ(Slider(), 0.5f);
}

// The slider stands for tenths from 0 to 2.0; the reading follows it.
TEST_F(AdvancedOptions, TheSliderSnapsToTenthsAndReadsInPercent)
{
    // The frequency is twice the slider, rounded to a tenth: 0.13 gives 0.26, so 0.3, and the
    // slider goes back to 0.15; 0.74 gives 1.48, so 1.5; 0.024 gives 0.048, so 0.
    const struct {
        float slider;
        float frequency;
        const char* text;
    } cases[] = {
        {0.13f, 0.3f, "Powerup Frequency: 30%"},  {0.74f, 1.5f, "Powerup Frequency: 150%"},
        {0.52f, 1.0f, "Powerup Frequency: 100%"}, {1.0f, 2.0f, "Powerup Frequency: 200%"},
        {0.0f, 0.0f, "Powerup Frequency: 0%"},    {0.024f, 0.0f, "Powerup Frequency: 0%"},
    };
    for (const auto& c : cases) {
        SetSlider(c.slider);
        EXPECT_NEAR(options->powerUpFrequency, c.frequency, 1e-5f) << c.slider;
        EXPECT_NEAR(Slider(), c.frequency / 2.0f, 1e-5f) << "the slider is set back to its tenth";
        EXPECT_EQ(Text(Own()->frequencyText), c.text) << c.slider;
    }
}

// A value that is no number never reaches a match: it reads as 1.0.
TEST_F(AdvancedOptions, AFrequencyThatIsNoNumberSnapsToOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        EXPECT_FLOAT_EQ(SnapPowerupFrequency(bad), 1.0f);
        options->SetPowerupFrequency(bad);
        EXPECT_FLOAT_EQ(options->powerUpFrequency, 1.0f);
        // Checked again after a step, because a step takes the frequency from the slider and could
        // bring a bad value back from there.
        world.Step(*host);
        EXPECT_TRUE(std::isfinite(options->powerUpFrequency));
        EXPECT_EQ(Text(Own()->frequencyText), "Powerup Frequency: 100%");
    }
    // A finite value out of range is held at the nearer end instead of falling back to 1.0.
    options->SetPowerupFrequency(7.0f);
    EXPECT_FLOAT_EQ(options->powerUpFrequency, 2.0f);
}

TEST_F(AdvancedOptions, TheDefaultMaskShowsEveryToggleButScoreFiveAndOkGivesTheTenBits)
{
    // 65503 is 65535 less 32, so of the low sixteen bits only bit 5 is clear. OK keeps the low
    // ten: 1023 less 32 is 991.
    options->SetEnabledPowerups(65503);
    for (int bit = 0; bit < 10; ++bit)
        EXPECT_EQ(ToggleState(bit), bit == 5 ? 0 : 1) << bit;
    world.Save("AdvancedOptions", "default-mask");
    world.Click(*host, Centre(Own()->okButton));
    ASSERT_EQ(closed.count, 1);
    EXPECT_EQ(closed.result, 1);
    EXPECT_EQ(closed.mask, 991u);
    EXPECT_EQ(host->GetOpenDialogCount(), 0u);
}

// OK and Enter rebuild the mask from the toggles: bits above the ten go.
TEST_F(AdvancedOptions, OkAndEnterCollectTheTogglesIntoTheMask)
{
    // 33109 is 32768 plus 341, and the high bit has no toggle, so 341 is left. 783 with toggle 9
    // off loses 512 and gives 271; 1023 without toggle 0 gives 1022.
    const struct {
        uint32_t given;
        int uncheck;  // a toggle clicked off first, or -1
        bool enter;
        uint32_t collected;
    } cases[] = {
        {33109, -1, false, 341},
        {783, 9, true, 271},
        {1023, 0, false, 1022},
    };
    for (const auto& c : cases) {
        // Each case closes its box, so the next one needs a new box and a cleared record.
        SetUp();
        options->SetEnabledPowerups(c.given);
        world.Step(*host);
        if (c.uncheck >= 0) {
            world.Click(*host, Centre(Own()->toggles[size_t(c.uncheck)]));
            EXPECT_EQ(ToggleState(c.uncheck), 0) << c.given;
            EXPECT_EQ(closed.count, 0) << "a toggle does not close the box";
        }
        if (c.enter)
            world.Key(*host, 13);
        else
            world.Click(*host, Centre(Own()->okButton));
        ASSERT_EQ(closed.count, 1) << c.given;
        EXPECT_EQ(closed.result, 1);
        EXPECT_EQ(closed.mask, c.collected) << c.given;
    }
}

// Cancel leaves the host's mask, higher bits and all; the frequency always
// follows the slider.
TEST_F(AdvancedOptions, CancelKeepsTheMaskWhileTheFrequencyFollowsTheSlider)
{
    for (bool escape : {false, true}) {
        SetUp();
        options->SetEnabledPowerups(33109);
        options->SetPowerupFrequency(0.25f);
        world.Step(*host);
        // This click would take bit 0 from the mask if Cancel collected the toggles, so getting
        // 33109 back shows that it does not.
        world.Click(*host, Centre(Own()->toggles[0]));
        SetSlider(0.74f);
        if (escape)
            world.Key(*host, 27);
        else
            world.Click(*host, Centre(Own()->cancelButton));
        ASSERT_EQ(closed.count, 1);
        EXPECT_EQ(closed.result, 2);
        EXPECT_EQ(closed.mask, 33109u);
        EXPECT_FLOAT_EQ(closed.frequency, 1.5f);
    }
    world.Save("AdvancedOptions", "after-cancel");
}

TEST_F(AdvancedOptions, TheBoxAsItShows)
{
    options->SetEnabledPowerups(783);
    options->SetPowerupFrequency(1.2f);
    world.Step(*host);
    world.Step(*host);
    EXPECT_EQ(Text(Own()->frequencyText), "Powerup Frequency: 120%");
    world.Save("AdvancedOptions", "box");
}

} // namespace
