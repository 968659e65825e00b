// The options box on the built content pack, shown over a scene as the menu
// and the pause box show it: the settings it shows in each close mode, the
// volume slider with its sample, the toggles, the connection types, its
// three ways out, and the keys it leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "engine/core/ZQSingleton.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "support/PackedGuiWorld.h"
#include "support/RecordingSoundManager.h"

namespace {

const char* const kTest = "OptionsBox";

// The result the last box closed with; the box is gone by the next frame.
int32_t closedWith = -1;
// A plain function, so it cannot reach the fixture and leaves the number in the namespace
// variable. Nothing resets closedWith between boxes or tests, so it is worth reading only after
// the box in question has closed.
bool KeepResult(ZQEntity2DScene*, ZQEntityDialogBox* dialog)
{
    closedWith = dialog->GetResult();
    return true;
}

// A display that never leaves the window.
class WindowedOnly : public MemoryScreen {
public:
    // The flag is cleared in the caller's own struct before the base class sees it. The call then
    // goes through as for any MemoryScreen, and whoever asked for full screen finds 0 in the mode
    // it passed.
    bool Create(ZQScreenMode* mode, const std::string& title) override
    {
        mode->fullScreen = 0;
        return MemoryScreen::Create(mode, title);
    }
};

// Puts the options box over a host scene, with the game, its screen and its sounds replaced by
// recording or in-memory ones. A test writes GameSettings, calls Open, works the controls through
// world or their properties, steps the host, and then reads the settings, the recorder or
// closedWith. Settings that a box should show have to be written before Open.
class OptionsBoxTest : public testing::Test {
protected:
    // The settings are one object shared by all tests, so they are reset here and again in
    // TearDown. The recorder is given to the cache before the host is made, and the screen is open
    // before a test can click anything that switches it.
    void SetUp() override
    {
        GameSettings::Get().Reset();
        ASSERT_TRUE(display.Open(640, 480));
        game.screen = &display;
        world.cache.SetSoundManager(&sounds);
        host = world.HostScene();
        ASSERT_NE(host, nullptr);
    }
    // The host goes first, and with it any box still open. The cache then gets the world's own
    // sound manager back: members are destroyed in reverse order, so sounds is gone before world,
    // and the cache would be left holding its address.
    void TearDown() override
    {
        host.reset();
        world.cache.SetSoundManager(&world.sounds);
        GameSettings::Get().Reset();
    }

    // Opens the box over the host, as the menu does; the options scene.
    KLVEntityOptionsScene* Open(uint8_t mode, const std::string& text = "")
    {
        auto made = KLVEntityOptionsScene::CreateBox(mode, text);
        if (!made)
            return nullptr;
        // The plain pointer is taken before the move, which leaves made empty. From then on the
        // host owns the box, so box may be used only until that dialog has closed.
        box = made.get();
        host->ShowDialog(7, std::move(made), KeepResult, nullptr, true);
        world.Step(*host);
        // The box is the outer dialog and the options are a scene inside it, so tests work on
        // GetScene() and not on the box itself. A null result is left to the ASSERT_NE that
        // follows each call of Open.
        return dynamic_cast<KLVEntityOptionsScene*>(dynamic_cast<ZQEntityDialogScene*>(box)->GetScene());
    }

    // The control is named by a member pointer into the scene's type, such as &Type::okButton, so
    // one helper serves them all. A placement that the type does not have gives null instead of a
    // crash here.
    ZQEntity2DGUIElement* Part(KLVEntityOptionsScene& scene, ScenePlacement* KLVEntityOptionsSceneType::*which)
    {
        ScenePlacement* placement = scene.OptionsType()->*which;
        return placement ? placement->element.get() : nullptr;
    }

    // The middle of an element on screen, where the box put it.
    static ZQPoint Centre(ZQEntity2DGUIElement* element)
    {
        ZQRect rect;
        element->GetRect(&rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    // Starts at -1, which is neither of the toggle states 0 and 1 nor a list count, so a property
    // that the element leaves unanswered fails the comparison instead of passing as 0.
    int32_t Int(ZQEntity2DGUIElement* element, int32_t property)
    {
        int32_t value = -1;
        element->GetIntProperty(property, &value);
        return value;
    }

    PackedGuiWorld world;
    RecordingSoundManager sounds;
    // Has to stand after sounds, whose address it takes: it is then built later and destroyed
    // earlier, so the published pointer does not outlive the object. publishedGame stands after
    // game for the same reason.
    ZQSingleton<ZQSoundManager> publishedSounds{&sounds};
    MemoryScreen display;
    KLVGame game;
    ZQSingleton<ZQGame> publishedGame{&game};
    std::unique_ptr<ZQEntity2DScene> host;
    ZQEntityDialogBox* box = nullptr;
};

using Type = KLVEntityOptionsSceneType;

TEST_F(OptionsBoxTest, ShowsTheSettingsWithTheButtonsOfItsCloseMode)
{
    GameSettings& settings = GameSettings::Get();
    settings.swapStereo = 1;
    settings.fullScreen = 0;
    settings.soundVolume = 40;
    settings.internetConnection = 4;
    KLVEntityOptionsScene* scene = Open(KLVEntityOptionsScene::kOkCancel, "If you quit now you can resume later.");
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->GetType()->IsA(KLVEntityOptionsScene::kCode));
    ZQRect rect;
    box->GetRect(&rect);
    // Centred with whole numbers: a box 400 wide would start at (640 - 400) / 2 = 120, and one 401
    // wide at 119, the odd pixel going to the right.
    EXPECT_EQ(rect.left, (640 - rect.Width()) / 2);
    EXPECT_EQ(rect.top, (480 - rect.Height()) / 2);
    EXPECT_TRUE(Part(*scene, &Type::okButton)->IsVisible());
    EXPECT_TRUE(Part(*scene, &Type::cancelButton)->IsVisible());
    EXPECT_FALSE(Part(*scene, &Type::closeButton)->IsVisible());
    std::string text;
    Part(*scene, &Type::instructions)->GetStringProperty(GuiProp_TextGet, &text);
    EXPECT_EQ(text, "If you quit now you can resume later.");
    EXPECT_EQ(Int(Part(*scene, &Type::swapStereo), GuiProp_ToggleState), 1);
    EXPECT_EQ(Int(Part(*scene, &Type::fullScreen), GuiProp_ToggleState), 0);
    float volume = -1.0f;
    Part(*scene, &Type::volumeSlider)->GetFloatProperty(GuiProp_SliderValue, &volume);
    // The setting counts in hundredths of the slider's range, so 40 is shown as 0.4.
    EXPECT_FLOAT_EQ(volume, 0.4f);

    // The five types in order, each with its value; the setting's is chosen.
    ZQEntity2DGUIElement* combo = Part(*scene, &Type::connectionCombo);
    EXPECT_EQ(Int(combo, GuiProp_ListItemCount), 5);
    // Choosing by value and reading back the text shows that each value belongs to its own line.
    // No step may run inside this loop, as a step stores the combo's current value in the setting.
    for (const auto& connection : KLVEntityOptionsScene::kConnections) {
        combo->SetIntProperty(GuiProp_ComboData, connection.value);
        std::string shown;
        combo->GetStringProperty(GuiProp_TextGet, &shown);
        EXPECT_EQ(shown, connection.text) << connection.value;
    }
    // The loop above compares the table with what was built from it, so a reordered table would
    // still pass. These two literals pin its first and last line.
    EXPECT_EQ(std::string(KLVEntityOptionsScene::kConnections[0].text), "Modem 28.8k");
    EXPECT_EQ(std::string(KLVEntityOptionsScene::kConnections[4].text), "LAN/T1");
    // The loop left the combo on the last connection. It goes back to 4 before the step stores it,
    // because the second box below is expected to open on 4.
    combo->SetIntProperty(GuiProp_ComboData, 4);
    world.Step(*host);
    world.Save(kTest, "ok-cancel");

    // Shown again with Close alone, the list is not doubled.
    host->CloseAllDialogs(0);
    world.Step(*host);
    scene = Open(KLVEntityOptionsScene::kCloseOnly);
    ASSERT_NE(scene, nullptr);
    // Open has already filled the controls, so this fills them a second time in the same box. A
    // list that was appended to instead of rebuilt would count 10.
    scene->ShowSettings();
    EXPECT_FALSE(Part(*scene, &Type::okButton)->IsVisible());
    EXPECT_FALSE(Part(*scene, &Type::cancelButton)->IsVisible());
    EXPECT_TRUE(Part(*scene, &Type::closeButton)->IsVisible());
    EXPECT_EQ(Int(Part(*scene, &Type::connectionCombo), GuiProp_ListItemCount), 5);
    EXPECT_EQ(Int(Part(*scene, &Type::connectionCombo), GuiProp_ComboData), 4);
    world.Step(*host);
    world.Save(kTest, "close");
}

TEST_F(OptionsBoxTest, TheSliderSetsMasterVolumeSoundAndTheSetting)
{
    KLVEntityOptionsScene* scene = Open(KLVEntityOptionsScene::kCloseOnly);
    ASSERT_NE(scene, nullptr);
    ZQEntity2DGUIElement* slider = Part(*scene, &Type::volumeSlider);
    // The master volume runs over the upper half only, 0.5 + position / 2, so 0.625 gives 0.8125
    // and 0 still gives 0.5. Silence therefore comes from switching sound off, which holds up to
    // 0.05 and ends by 0.06. The setting is the position times 100 with the fraction dropped: 62.5
    // becomes 62.
    const struct {
        float position, master;
        bool enabled;
        int32_t setting;
    } rows[] = {
        {0.625f, 0.8125f, true, 62},
        {0.02f, 0.51f, false, 2},
        {0.05f, 0.525f, false, 5},
        {0.06f, 0.53f, true, 6},
        {1.0f, 1.0f, true, 100},
        {0.0f, 0.5f, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        slider->SetFloatProperty(GuiProp_SliderValue, row.position);
        world.Step(*host);
        EXPECT_FLOAT_EQ(sounds.GetMasterVolume(), row.master);
        EXPECT_EQ(sounds.IsEnabled(), row.enabled);
        EXPECT_EQ(GameSettings::Get().soundVolume, row.setting);
    }
    // Whatever the slider holds, the setting stays a whole 0 .. 100.
    for (auto [position, setting] : {std::pair{1.7f, 100}, {-0.4f, 0}, {NAN, 0}, {0.999f, 99}})
        EXPECT_EQ(KLVEntityOptionsScene::VolumeSetting(position), setting) << position;
}

TEST_F(OptionsBoxTest, TheSampleLoopsWhileTheSliderIsDraggedAndNeverOutlivesTheBox)
{
    KLVEntityOptionsScene* scene = Open(KLVEntityOptionsScene::kCloseOnly);
    ASSERT_NE(scene, nullptr);
    const ZQSoundEntry* sample = scene->OptionsType()->volumeSound.entry;
    ASSERT_NE(sample, nullptr) << "the pack's VolumeSound";
    const ZQPoint knob = Centre(Part(*scene, &Type::volumeSlider));
    // The pointer is put on the knob before the press, since the steps of a drag follow the
    // pointer and would otherwise pull the slider elsewhere.
    world.MoveMouse(*host, knob);
    host->OnMouseDown(knob, 1);
    for (int k = 0; k < 5; ++k)
        world.Step(*host);
    ASSERT_EQ(sounds.voices.size(), 1u) << "one voice however long the drag";
    const auto& [voiceId, voice] = *sounds.voices.begin();
    EXPECT_EQ(voice.sound, sample->soundId);
    EXPECT_TRUE(voice.loop);
    // A single entry means that the fade-in ran once and the later steps of the drag did not start
    // it over.
    EXPECT_EQ(voice.steps, (std::vector<std::string>{"in 100"}));
    EXPECT_EQ(scene->sampleVoice, voiceId);

    // Released anywhere: faded out within 100 ms and let go.
    host->OnMouseUp({5, 5}, 1);
    world.Step(*host);
    EXPECT_EQ(voice.steps.back(), "out 100");
    EXPECT_EQ(sounds.Playing(), 0);
    EXPECT_EQ(scene->sampleVoice, -1);

    // The box closing during a drag destroys the voice outright.
    host->OnMouseDown(knob, 1);
    world.Step(*host);
    // The recorder keeps the faded voice in its list, so a second drag makes two entries. The
    // scene's sampleVoice tells which of them is the new one.
    ASSERT_EQ(sounds.voices.size(), 2u);
    const int32_t second = scene->sampleVoice;
    host->CloseAllDialogs(0);
    world.Step(*host);
    world.Step(*host);
    EXPECT_TRUE(sounds.voices[second].destroyed);

    // The type lets the sound go with its resources.
    const int32_t soundId = sample->soundId;
    ZQEntityBaseType* type = world.Type("KLVOptions", "options");
    ASSERT_NE(type, nullptr);
    type->FreeResources();
    EXPECT_NE(std::find(sounds.unloaded.begin(), sounds.unloaded.end(), soundId), sounds.unloaded.end());
}

TEST_F(OptionsBoxTest, TogglesSwitchAtOnceAndAFailedFullScreenKeepsTheSetting)
{
    GameSettings::Get().fullScreen = 0;
    KLVEntityOptionsScene* scene = Open(KLVEntityOptionsScene::kOkCancel);
    ASSERT_NE(scene, nullptr);
    GameSettings& settings = GameSettings::Get();
    ZQEntity2DGUIElement* full = Part(*scene, &Type::fullScreen);
    ZQEntity2DGUIElement* swap = Part(*scene, &Type::swapStereo);
    // Read and not assumed, so the check below asks for the opposite of whatever the reset
    // settings hold.
    const int32_t wasSwapped = settings.swapStereo;

    world.Click(*host, Centre(full));
    EXPECT_EQ(settings.fullScreen, 1);
    EXPECT_TRUE(display.IsFullScreen());
    EXPECT_EQ(Int(full, GuiProp_ToggleState), 1);
    world.Click(*host, Centre(full));
    EXPECT_EQ(settings.fullScreen, 0);
    EXPECT_EQ(Int(full, GuiProp_ToggleState), 0);

    // The click is the same one that worked on the first display, so only the screen differs. The
    // requested mode comes back windowed, and both the setting and the toggle must follow that.
    WindowedOnly stubborn;
    ASSERT_TRUE(stubborn.Open(640, 480));
    game.screen = &stubborn;
    world.Click(*host, Centre(full));
    EXPECT_EQ(settings.fullScreen, 0) << "the switch failed";
    EXPECT_EQ(Int(full, GuiProp_ToggleState), 0) << "the toggle shows the mode there is";
    // stubborn is a local and is destroyed before TearDown runs, so the game must not be left
    // pointing at it.
    game.screen = &display;

    world.Click(*host, Centre(swap));
    EXPECT_EQ(settings.swapStereo, wasSwapped ? 0 : 1);
    EXPECT_EQ(sounds.IsStereoSwapped(), settings.swapStereo != 0);
    EXPECT_EQ(Int(swap, GuiProp_ToggleState), settings.swapStereo);
}

TEST_F(OptionsBoxTest, TheConnectionTypeIsStoredAsItIsChosen)
{
    KLVEntityOptionsScene* scene = Open(KLVEntityOptionsScene::kCloseOnly);
    ASSERT_NE(scene, nullptr);
    ZQEntity2DGUIElement* combo = Part(*scene, &Type::connectionCombo);
    combo->SetIntProperty(GuiProp_ComboData, 5);
    world.Step(*host);
    EXPECT_EQ(GameSettings::Get().internetConnection, 5);
    combo->SetIntProperty(GuiProp_ComboData, 1);
    world.Step(*host);
    EXPECT_EQ(GameSettings::Get().internetConnection, 1);
    // Opened on its field, as a player chooses; the wheel walks the list.
    world.Click(*host, {combo->x + 30, combo->y + 8});
    EXPECT_EQ(Int(combo, GuiProp_ComboOpen), 1);
    for (int k = 0; k < 20; ++k)
        world.Step(*host);
    world.Save(kTest, "connection-list");
    // Two notches of -1 move the choice from 1, set above, down the list to 3.
    host->OnMouseWheel(-1);
    world.Step(*host);
    host->OnMouseWheel(-1);
    world.Step(*host);
    // The list gives its line to the box as it closes.
    world.Click(*host, {combo->x - 100, combo->y - 100});
    EXPECT_EQ(Int(combo, GuiProp_ComboOpen), 0);
    EXPECT_EQ(GameSettings::Get().internetConnection, 3);
}

TEST_F(OptionsBoxTest, EachButtonClosesWithItsResultAndCancelUndoesNothing)
{
    const struct {
        uint8_t mode;
        ScenePlacement* Type::*button;
        int32_t result;
    } rows[] = {
        {KLVEntityOptionsScene::kCloseOnly, &Type::closeButton, KLVEntityOptionsScene::kClosed},
        {KLVEntityOptionsScene::kOkCancel, &Type::okButton, KLVEntityOptionsScene::kAccepted},
        {KLVEntityOptionsScene::kOkCancel, &Type::cancelButton, KLVEntityOptionsScene::kCancelled},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        KLVEntityOptionsScene* scene = Open(row.mode);
        ASSERT_NE(scene, nullptr);
        // Moved before the box closes, so the check for 30 after each way out, Cancel included,
        // shows that a change made in the box stays.
        Part(*scene, &Type::volumeSlider)->SetFloatProperty(GuiProp_SliderValue, 0.3f);
        world.Step(*host);
        // A hidden button of the other mode takes no click.
        const ZQPoint hidden = Centre(Part(*scene, row.mode == KLVEntityOptionsScene::kCloseOnly ? &Type::okButton
                                                                                            : &Type::closeButton));
        world.Click(*host, hidden);
        ASSERT_EQ(host->GetOpenDialogCount(), 1u);
        world.Click(*host, Centre(Part(*scene, row.button)));
        ASSERT_EQ(host->GetOpenDialogCount(), 0u);
        EXPECT_EQ(closedWith, row.result);
        EXPECT_EQ(GameSettings::Get().soundVolume, 30);
        // The dialog count is 0 right after the click, but the box object itself goes with the
        // next frame, so one is run before the next row opens its own.
        world.Step(*host);
    }
}

TEST_F(OptionsBoxTest, KeysAreIgnored)
{
    KLVEntityOptionsScene* scene = Open(KLVEntityOptionsScene::kOkCancel);
    ASSERT_NE(scene, nullptr);
    // A reference, so the second array reads the live settings, while the first holds copies made
    // before the keys were sent.
    const GameSettings& settings = GameSettings::Get();
    const int32_t before[] = {settings.fullScreen, settings.swapStereo, settings.internetConnection};
    for (int32_t key : {27, 13, int32_t('y'), int32_t('n'), int32_t(' '), 9})
        world.Key(*host, key);
    EXPECT_EQ(host->GetOpenDialogCount(), 1u);
    EXPECT_EQ(scene->OnKeyDown('x'), 0);
    const int32_t after[] = {settings.fullScreen, settings.swapStereo, settings.internetConnection};
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
}

}  // namespace
