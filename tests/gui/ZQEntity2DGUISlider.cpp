#include <optional>
#include "engine/core/ZQSingleton.h"
#include "gui/widgets/ZQEntity2DGUISlider.h"

#include <cmath>
#include <vector>

#include "WidgetWorld.h"
#include "engine/resources/ZQAssetCache.h"
#include "support/SilentSoundManager.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

// Records what the slider asks of the sound output.
class RecordingSounds : public SilentSoundManager {
public:
    void CreateVoice(int32_t, int32_t* voiceId, bool loop) override
    {
        *voiceId = ++lastVoice;
        looping = loop;
    }
    void SetVoiceFrequency(int32_t, float factor) override { frequency = factor; }
    void PlayVoice(int32_t) override { ++plays; }
    void FadeOutVoice(int32_t voice, float ms) override { fadeOuts.push_back({voice, ms}); }
    bool IsVoicePlaying(int32_t) override { return true; }

    int32_t lastVoice = 0;
    bool looping = false;
    int plays = 0;
    float frequency = 0;
    std::vector<std::pair<int32_t, float>> fadeOuts;
};

} // namespace

class SliderTest : public WidgetWorld {
protected:
    SliderTest()
    {
        publishedSounds.emplace(&sounds);
        LoadAll();
    }
    ~SliderTest() override { publishedSounds.reset(); }

    std::unique_ptr<ZQEntity2DGUISlider> Slider(const std::string& typeName = "VolumeSlider")
    {
        auto slider = Make<ZQEntity2DGUISlider>("slider", typeName);
        if (slider)
            slider->SetPosition({320, 200});
        return slider;
    }
    // Drags the mouse to x over one frame.
    void DragTo(ZQEntity2DGUISlider& slider, int32_t mx, int32_t my = 200, float ms = 16)
    {
        MousePosition = {mx, my};
        slider.Think(ms);
    }

    RecordingSounds sounds;
    std::optional<ZQSingleton<ZQSoundManager>> publishedSounds;
    ZQSoundEntry slide{"SLIDE", 1, 7};
};

TEST_F(SliderTest, DraggingFollowsTheMouseAlongTheTrack)
{
    auto slider = Slider();
    ASSERT_TRUE(slider);
    ASSERT_TRUE(slider->handle && slider->bar);
    ASSERT_TRUE(slider->SetIntProperty(GuiProp_SliderDragging, 1));
    DragTo(*slider, 280);
    float value = -1;
    ASSERT_TRUE(slider->GetFloatProperty(GuiProp_SliderValue, &value));
    EXPECT_NEAR(value, (280 - 225) / 190.0, 1e-5);
    EXPECT_EQ(slider->handle->x, 280);
    DragTo(*slider, 500);
    EXPECT_FLOAT_EQ(slider->value, 1);
    EXPECT_EQ(slider->handle->x, 415);
    DragTo(*slider, -40);
    EXPECT_FLOAT_EQ(slider->value, 0);

    // Not dragging: the mouse does nothing.
    slider->SetIntProperty(GuiProp_SliderDragging, 0);
    DragTo(*slider, 300);
    EXPECT_FLOAT_EQ(slider->value, 0);

    // Set from outside: clamped, and the handle follows on a level track.
    struct Case {
        float set, want;
        int32_t handleX;
    } cases[] = {{1.5f, 1, 95}, {-2, 0, -95}, {0.5f, 0.5f, 0}, {NAN, 0, -95}};
    for (const Case& c : cases) {
        slider->SetFloatProperty(GuiProp_SliderValue, c.set);
        EXPECT_FLOAT_EQ(slider->value, c.want) << c.set;
        EXPECT_EQ(slider->handleOffset.x, c.handleX) << c.set;
    }

    slider->SetFloatProperty(GuiProp_SliderValue, 0.3f);
    slider->Think(16);
    Clear();
    slider->Draw();
    Save("slider-0.3");
    // Sprites know their size once drawn.
    EXPECT_TRUE(slider->OnClick({slider->handle->x + 3, 200}));
    EXPECT_TRUE(slider->OnClick({320 + 100, 200}));  // on the bar
    EXPECT_FALSE(slider->OnClick({320, 260}));
}

TEST_F(SliderTest, SlopedVerticalAndPointTracks)
{
    ASSERT_TRUE(Define("class slider\ntype Sloped\nHandleEnt sprite,SliderKnob\nBarEnt sprite,SliderBar\n"
                       "StartOffset -50,50\nEndOffset 50,-50\n"));
    ASSERT_TRUE(Define("class slider\ntype Upright\nHandleEnt sprite,SliderKnob\nStartOffset 0,-50\nEndOffset 0,50\n"));
    ASSERT_TRUE(Define("class slider\ntype Point\nHandleEnt sprite,SliderKnob\nStartOffset 10,0\nEndOffset 10,0\n"));

    auto sloped = Slider("Sloped");
    ASSERT_TRUE(sloped);
    sloped->SetIntProperty(GuiProp_SliderDragging, 1);
    // Straight above the track's middle, off the line: the foot is the middle.
    DragTo(*sloped, 310, 190);
    EXPECT_NEAR(sloped->value, 0.5, 0.01);
    EXPECT_EQ(sloped->handleOffset.x, 0);
    EXPECT_EQ(sloped->handleOffset.y, 0);

    for (const char* name : {"Upright", "Point"}) {
        auto still = Slider(name);
        ASSERT_TRUE(still) << name;
        still->SetFloatProperty(GuiProp_SliderValue, 0.25f);
        still->SetIntProperty(GuiProp_SliderDragging, 1);
        DragTo(*still, 400, 260);
        EXPECT_FLOAT_EQ(still->value, 0.25f) << name;
        EXPECT_FALSE(std::isnan(still->value)) << name;
        EXPECT_FALSE(still->OnClick({320, 200})) << name;  // no bar, no clicks
    }
}

TEST_F(SliderTest, SlideSoundPitchFollowsTheDragSpeed)
{
    auto slider = Slider();
    ASSERT_TRUE(slider);
    slider->SliderType()->slideSound.entry = &slide;
    slider->SetIntProperty(GuiProp_SliderDragging, 1);
    DragTo(*slider, 225);
    ASSERT_EQ(slider->slideVoice, -1);  // not moved yet

    // 2 % of the 190-pixel track in one frame: the target pitch is 2.
    DragTo(*slider, 225 + 4);
    EXPECT_NE(slider->slideVoice, -1);
    EXPECT_TRUE(sounds.looping);
    EXPECT_EQ(sounds.plays, 1);
    EXPECT_NEAR(slider->targetPitch, 2.0f, 0.2f);
    // The pitch glides: ms / 30 per frame.
    EXPECT_NEAR(slider->pitch, 1 + 16 / 30.0f, 1e-4);
    // One pixel (0.53 %) a frame: about half the pitch, same voice, and the
    // voice plays at the pitch reached so far.
    const int32_t voice = slider->slideVoice;
    const float reached = slider->pitch;
    DragTo(*slider, 225 + 5);
    EXPECT_NEAR(slider->targetPitch, 0.526f, 0.001f);
    EXPECT_EQ(slider->slideVoice, voice);
    EXPECT_FLOAT_EQ(sounds.frequency, reached);

    // Held still for 250 ms: the sound fades out over 100 ms.
    for (int frame = 0; frame < 16; ++frame)
        DragTo(*slider, 230);
    EXPECT_EQ(slider->slideVoice, -1);
    ASSERT_FALSE(sounds.fadeOuts.empty());
    EXPECT_EQ(sounds.fadeOuts.back(), std::make_pair(voice, 100.0f));
    EXPECT_FLOAT_EQ(slider->targetPitch, 1);

    // Moving again starts a new voice; letting go fades it over 200 ms.
    DragTo(*slider, 300);
    const int32_t second = slider->slideVoice;
    EXPECT_NE(second, voice);
    slider->SetIntProperty(GuiProp_SliderDragging, 0);
    slider->Think(16);
    EXPECT_EQ(sounds.fadeOuts.back(), std::make_pair(second, 200.0f));
    slider->SliderType()->slideSound.entry = nullptr;
}
