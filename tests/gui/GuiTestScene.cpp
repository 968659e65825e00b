// The widget showcase from the real content pack, driven through the game's
// frame update with synthetic mouse and key events.
#include <optional>
#include "engine/core/ZQSingleton.h"
#include <gtest/gtest.h>

#include <string>

#include "app/KLVEntityGuiTestScene.h"
#include "app/KLVGame.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIButton.h"
#include "support/GuiTestWorld.h"
#include "support/TestFrames.h"

namespace {

class ShowcaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The showcase is no scene of the game: its tests register it.
        world.entities.RegisterPrototype(&showcasePrototype, "GuiTestScene");
        world.files.Mount(std::make_unique<ZQPosixFileManager>(), std::string(KV_DATA_DIR) + "/");
        world.files.Mount(std::make_unique<ZQArchiveManager>(&world.files, "kolvane.zqa"), "");
        ASSERT_GT(world.entities.LoadAllDefinitions(), 0);
        game.screen = &world.screen;
        publishedGame.emplace(&game);
        game.ChangeScene("GuiTestScene", "GuiTestScene", 0);
        Frame();
        // Clicks wait until the page curl into the showcase has played.
        for (int i = 0; i < 200 && game.IsTransitionActive(); ++i)
            Frame();
        scene = dynamic_cast<KLVEntityGuiTestScene*>(game.GetScene());
        ASSERT_TRUE(scene);
    }
    void TearDown() override
    {
        game.Shutdown();
        publishedGame.reset();
    }
    // One frame of 20 ms after the given events.
    void Frame(std::initializer_list<ZQInputEvent> input = {})
    {
        events.Push(ZQInputEvent(ZQEvent_Tick, 200));
        for (const ZQInputEvent& event : input)
            events.Push(event);
        game.Update(events);
    }
    void MoveTo(int16_t x, int16_t y) { Frame({ZQInputEvent::MouseMove(x, y)}); }
    void Click(int16_t x, int16_t y)
    {
        MoveTo(x, y);
        Frame({ZQInputEvent(ZQEvent_LeftDown, 0)});
        Frame({ZQInputEvent(ZQEvent_LeftUp, 0)});
    }
    void Keys(const std::string& keys)
    {
        for (const char key : keys)
            Frame({ZQInputEvent(ZQEvent_KeyDown, static_cast<unsigned char>(key))});
    }
    // The placed element of that type, or null.
    ZQEntity2DGUIElement* Placed(const std::string& className, const std::string& typeName) const
    {
        for (auto& placement : scene->SceneType()->placements) {
            if (placement->ref.className == className && placement->ref.typeName == typeName)
                return placement->element.get();
        }
        return nullptr;
    }
    void Save(const std::string& name) { SaveTestFrame("GuiTestScene", name, world.screen); }

    KLVEntityGuiTestScenePrototype showcasePrototype;
    GuiTestWorld world;
    KLVGame game;
    std::optional<ZQSingleton<ZQGame>> publishedGame;
    ZQEventQueue events;
    KLVEntityGuiTestScene* scene = nullptr;
};

TEST_F(ShowcaseTest, EveryWidgetIsCreatedFromThePack)
{
    const auto& placements = scene->SceneType()->placements;
    for (auto& placement : placements)
        EXPECT_TRUE(placement->element) << placement->ref.className << "," << placement->ref.typeName;
    EXPECT_TRUE(scene->GetCursor());
    EXPECT_TRUE(scene->SceneType()->tooltipTextElement);
    EXPECT_TRUE(scene->ShowcaseType()->quitButton->element->GetType()->IsA(ZQKindButton));
    EXPECT_TRUE(scene->ShowcaseType()->disabledButton->element->IsDisabled());
    MoveTo(20, 20);
    MoveTo(21, 20);
    Save("start");
}

TEST_F(ShowcaseTest, ButtonsShowTheirStates)
{
    // Hovered: the highlight frame over the face.
    MoveTo(500, 192);
    MoveTo(501, 192);
    Save("hover-play");
    // Pressed: held over the options button shows its down image.
    MoveTo(500, 232);
    const uint16_t raised = world.Pixel(460, 236);
    Frame({ZQInputEvent(ZQEvent_LeftDown, 0)});
    Frame();
    EXPECT_NE(world.Pixel(460, 236), raised);
    Save("press-options");
    Frame({ZQInputEvent(ZQEvent_LeftUp, 0)});
    Frame();
    EXPECT_EQ(world.Pixel(460, 236), raised);
    auto* latched = dynamic_cast<ZQEntity2DGUIButton*>(scene->ShowcaseType()->latchedButton->element.get());
    EXPECT_TRUE(latched->IsDown());
}

TEST_F(ShowcaseTest, ClicksCycleTheTogglesAndQuitEndsTheGame)
{
    ZQEntity2DGUIElement* difficulty = Placed("togglebutton", "difficultytoggle");
    ASSERT_TRUE(difficulty);
    int32_t state = -1;
    Click(500, 272);
    difficulty->GetIntProperty(GuiProp_ToggleState, &state);
    EXPECT_EQ(state, 1);
    Click(500, 272);
    difficulty->GetIntProperty(GuiProp_ToggleState, &state);
    EXPECT_EQ(state, 2);
    ZQEntity2DGUIElement* check = Placed("togglebutton", "checkbox");
    Click(410, 268);
    check->GetIntProperty(GuiProp_ToggleState, &state);
    EXPECT_EQ(state, 1);
    MoveTo(20, 20);
    Save("toggled");
    // A disabled button takes no click.
    Click(500, 152);
    EXPECT_FALSE(game.IsQuitRequested());
    Click(500, 432);
    EXPECT_TRUE(game.IsQuitRequested());
}

TEST_F(ShowcaseTest, KeysEditTheFocusedFieldWithItsFilters)
{
    ZQEntity2DGUIElement* name = scene->ShowcaseType()->editField->element.get();
    EXPECT_EQ(scene->focused, name);
    Frame({ZQInputEvent(ZQEvent_KeyDown, ZQKey_End)});
    Keys(std::string(3, char(8)) + "Red Paddle");
    std::string text;
    name->GetStringProperty(GuiProp_TextGet, &text);
    EXPECT_EQ(text, "Player Red Paddle");
    Frame();
    Save("edit-name");

    Click(140, 168); // the address field takes the keys now
    ASSERT_TRUE(scene->focused);
    EXPECT_NE(scene->focused, name);
    Keys("192.168..0.1.2x");
    scene->focused->GetStringProperty(GuiProp_TextGet, &text);
    EXPECT_EQ(text, "192.168.0.12");

    // F11 is the game's: it switches the frame-rate text on.
    Frame({ZQInputEvent(ZQEvent_KeyDown, ZQKey_F1 + 10)});
    EXPECT_TRUE(DebugOverlayEnabled);
    for (int i = 0; i < 60; ++i)
        Frame();
    Save("edit-address");
}

TEST_F(ShowcaseTest, TooltipShowsAfterTheMouseRests)
{
    MoveTo(320, 40);
    for (int i = 0; i < 40; ++i)
        Frame();
    ASSERT_TRUE(scene->tooltip);
    EXPECT_EQ(scene->tooltip->text, "The Kolvane widget showcase");
    // The box behind the text is the scene's blue.
    const ZQRect box = scene->tooltip->rect;
    const uint16_t fill = world.Pixel(box.left + 1, box.top + 1);
    EXPECT_GT(fill & 31, (fill >> 10) & 31) << box.left << "," << box.top << " " << scene->tooltip->alpha;
    // The box fits its text: wider than the margins alone.
    EXPECT_GT(box.right - box.left, 100);
    Save("tooltip");
}

} // namespace
