/*
 * Exercises the push button, and the toggle button built from push buttons, against a memory
 * screen and recorded sounds. SetUp writes the pictures and sounds, and Button() defines a type
 * over them and places an instance at (100, 100). Tests steer it through the globals MousePosition
 * and LeftButtonHeld, call Think so that the button takes them in, and judge it by pixels, play
 * counts and return values. ToggleTest reuses the fixture to supply button types for the states of
 * a toggle.
 */
#include "gui/widgets/ZQEntity2DGUIButton.h"

#include <gtest/gtest.h>

#include "BmpWriter.h"
#include "app/KLVGame.h"
#include "engine/render/ZQRawImage.h"
#include "gui/widgets/ZQEntity2DGUISprite.h"
#include "support/GuiTestWorld.h"

namespace {

const ZQColour kMain = ZQColour::FromRGBA(0, 0, 248);
const ZQColour kDown = ZQColour::FromRGBA(248, 0, 0);
const ZQColour kHighlight = ZQColour::FromRGBA(0, 248, 0);
const ZQColour kDisabled = ZQColour::FromRGBA(120, 120, 120);

class ButtonTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.WriteImage("main.bmp", 50, 20, kMain);
        world.WriteImage("down.bmp", 50, 20, kDown);
        // A frame: only its border shows, so the face below stays visible.
        ZQRawImage frame;
        frame.Create(50, 20, 24);
        for (int32_t col = 0; col < 50; ++col)
            frame.Row(0)[col * 3 + 1] = 248;
        world.folder.Write("frame.bmp", EncodeBmp(frame));
        world.WriteImage("disabled.bmp", 50, 20, kDisabled);
        // Play counts are looked up by a sound's bytes, so the three lengths differ to keep the
        // contents distinct.
        enterBytes = world.WriteSound("enter.wav", 0.1f);
        clickBytes = world.WriteSound("click.wav", 0.2f);
        downBytes = world.WriteSound("down.wav", 0.3f);
        for (const char* name : {"main", "down", "disabled"})
            ASSERT_TRUE(world.Define(std::string("class sprite\ntype ") + name + "\nimage " + name + ".bmp\n"));
        ASSERT_TRUE(world.Define("class sprite\ntype frame\nimage frame.bmp\ntransparent 1\n"));
    }
    // Returns null if creation fails. The parts refer by name to the sprites of SetUp, and extra
    // adds keys after the shared ones.
    std::unique_ptr<ZQEntity2DGUIButton> Button(const std::string& name, const std::string& extra = "")
    {
        EXPECT_TRUE(world.Define("class button\ntype " + name +
                                 "\nMainImageEnt sprite,main\nDownImageEnt sprite,down\nHighlightImageEnt sprite,frame\n"
                                 "DisabledImageEnt sprite,disabled\nContentSound enter.wav\nClickSound click.wav\n"
                                 "DownSound down.wav\n" + extra));
        auto button = world.Create<ZQEntity2DGUIButton>("button", name, ZQKindButton);
        if (button) {
            button->SetPosition({100, 100});
            button->Think(0);
        }
        return button;
    }
    // What the face of the button shows (the highlight frame is its top row).
    uint16_t Face(ZQEntity2DGUIButton& button)
    {
        world.BeginFrame();
        button.Draw();
        return world.Pixel(110, 110);
    }
    GuiTestWorld world;
    std::string enterBytes, clickBytes, downBytes;
};

// The 50 x 20 picture at (100, 100) spans x 100 to 150 and y 100 to 120, and a hit must lie
// strictly between: x 101 to 149, y 101 to 119. Only the two accepted clicks sound.
TEST_F(ButtonTest, HitAreaExcludesItsEdges)
{
    auto button = Button("B");
    EXPECT_TRUE(button->OnClick({101, 101}));
    EXPECT_TRUE(button->OnClick({149, 119}));
    EXPECT_FALSE(button->OnClick({100, 110}));
    EXPECT_FALSE(button->OnClick({150, 110}));
    EXPECT_EQ(world.sounds.PlaysOf(clickBytes), 2);
    uint32_t w = 0;
    EXPECT_TRUE(button->GetUIntProperty(GuiProp_SpriteWidth, &w));
    EXPECT_EQ(w, 50u);
}

TEST_F(ButtonTest, SoundsPlayOncePerStayOfThePointer)
{
    auto button = Button("B");
    // Inside, still inside, outside, inside again: two entries, so two enter sounds, though three
    // of the four positions are over the button.
    for (const ZQPoint at : {ZQPoint{110, 110}, ZQPoint{120, 110}, ZQPoint{10, 10}, ZQPoint{110, 110}}) {
        MousePosition = at;
        button->Think(16);
    }
    EXPECT_EQ(world.sounds.PlaysOf(enterBytes), 2);
    // The pointer stays at (110, 110), so holding through five frames adds one down sound and no
    // further enter sound.
    LeftButtonHeld = 1;
    for (int i = 0; i < 5; ++i)
        button->Think(16);
    EXPECT_EQ(world.sounds.PlaysOf(downBytes), 1);
    EXPECT_EQ(world.sounds.PlaysOf(enterBytes), 2);
}

TEST_F(ButtonTest, DisabledButtonRefusesClicksAndShowsItsDisabledImage)
{
    auto button = Button("B");
    button->SetDisabled(true);
    EXPECT_FALSE(button->OnClick({110, 110}));
    EXPECT_EQ(world.sounds.PlaysOf(clickBytes), 0);
    EXPECT_EQ(Face(*button), GuiTestWorld::Pack(kDisabled));
    // Plain names no DisabledImageEnt, so its disabled look falls back to the main picture.
    ASSERT_TRUE(world.Define("class button\ntype Plain\nMainImageEnt sprite,main\n"));
    auto plain = world.Create<ZQEntity2DGUIButton>("button", "Plain", ZQKindButton);
    plain->SetPosition({100, 100});
    plain->Think(0);
    plain->SetDisabled(true);
    EXPECT_EQ(Face(*plain), GuiTestWorld::Pack(kMain));
}

// One pointer state and the look it must give; frameShown tells whether the highlight's top row is
// visible.
struct LookCase {
    const char* extra;
    bool hovered;
    bool held;
    ZQColour face;
    bool frameShown;
};

TEST_F(ButtonTest, LooksFollowThePointerAndTheHighlightMode)
{
    // HighlightAsFrame 0 makes the highlight replace the face instead of lying over it: hovering
    // leaves the middle black, as the frame picture is transparent there, and holding shows the
    // down picture without the frame.
    const LookCase cases[] = {
        {"", false, false, kMain, false},
        {"", true, false, kMain, true},
        {"", true, true, kDown, true},
        {"HighlightAsFrame 0\n", true, false, ZQColour{}, true},
        {"HighlightAsFrame 0\n", true, true, kDown, false},
    };
    int k = 0;
    for (const LookCase& c : cases) {
        auto button = Button("Look" + std::to_string(k++), c.extra);
        MousePosition = c.hovered ? ZQPoint{110, 110} : ZQPoint{10, 10};
        LeftButtonHeld = c.held;
        button->Think(16);
        // Without this, a case that draws no face would read the colour left by the case before.
        world.screen.Fill(0);
        const uint16_t face = Face(*button);
        EXPECT_EQ(face, GuiTestWorld::Pack(c.face)) << k;
        EXPECT_EQ(world.Pixel(110, 100) == GuiTestWorld::Pack(kHighlight), c.frameShown) << k;
    }
}

// Latching has the effect of a held press: the pointer is outside at (10, 10), yet the down
// picture shows.
TEST_F(ButtonTest, LatchedButtonLooksPressedAnywhere)
{
    auto button = Button("B");
    EXPECT_FALSE(button->IsDown());
    EXPECT_TRUE(button->SetUIntProperty(GuiProp_ButtonLatched, 1));
    EXPECT_TRUE(button->IsDown());
    MousePosition = {10, 10};
    button->Think(16);
    EXPECT_EQ(Face(*button), GuiTestWorld::Pack(kDown));
}

// A definition naming a non-GUI type as an image part gets no part.
TEST_F(ButtonTest, PartsComeOnlyFromGuiTypes)
{
    ASSERT_TRUE(world.Define("class 2DScene\ntype Scene\n"));
    ASSERT_TRUE(world.Define("class button\ntype Odd\nMainImageEnt 2DScene,Scene\n"));
    auto odd = world.Create<ZQEntity2DGUIButton>("button", "Odd", ZQKindButton);
    odd->Think(0);
    EXPECT_FALSE(odd->ButtonType()->GetPart(ZQEntity2DGUIButtonType::Main));
    EXPECT_TRUE(odd->Draw());
}

// A display change reloads every type with force; the parts buttons share
// (and the button whose click caused the change) must survive it.
TEST_F(ButtonTest, ForcedReloadKeepsThePartsAndStillDraws)
{
    auto button = Button("B");
    // Comparing addresses shows that the type still holds the same part object after the reload,
    // not a replacement.
    ZQEntity2DGUIElement* main = button->ButtonType()->GetPart(ZQEntity2DGUIButtonType::Main);
    world.screen.FreeAllImages();
    world.entities.LoadTypeResources(true, 0);
    EXPECT_EQ(button->ButtonType()->GetPart(ZQEntity2DGUIButtonType::Main), main);
    MousePosition = {10, 10};
    button->Think(16);
    EXPECT_EQ(Face(*button), GuiTestWorld::Pack(kMain));
    EXPECT_TRUE(button->OnClick({110, 110}));
    EXPECT_EQ(world.sounds.PlaysOf(clickBytes), 1);
}

class ToggleTest : public ButtonTest {
protected:
    // The buttons made here are dropped at once; what stays is their types, which the keys can
    // name as states.
    std::unique_ptr<ZQEntity2DGUIToggleButton> Toggle(const std::string& keys)
    {
        Button("One");
        Button("Two");
        Button("Three");
        if (!world.Define("class togglebutton\ntype T\n" + keys))
            return nullptr;
        auto toggle = world.Create<ZQEntity2DGUIToggleButton>("togglebutton", "T", ZQKindGuiElement);
        if (toggle) {
            toggle->SetPosition({100, 100});
            toggle->Think(0);
        }
        return toggle;
    }
};

TEST_F(ToggleTest, CyclesThroughItsStates)
{
    auto toggle = Toggle("NumStates 3\nButton1Ent button,One\nButton2Ent button,Two\nButton3Ent button,Three\n");
    ASSERT_TRUE(toggle);
    std::vector<int32_t> states;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(toggle->OnClick({110, 110}));
        toggle->Think(16);
        states.push_back(toggle->state);
    }
    // Clicks step 0, 1, 2 and wrap to 0, so four of them record 1, 2, 0, 1.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 0, 1}));
    EXPECT_FALSE(toggle->OnClick({10, 10}));
    // Out-of-range states land on the last one: 7 gives 2, where a remainder would give 1. State 0
    // is set before -1 so that the 2 read afterwards cannot be a leftover.
    toggle->SetIntProperty(GuiProp_ToggleState, 7);
    EXPECT_EQ(toggle->state, 2);
    toggle->SetIntProperty(GuiProp_ToggleState, 0);
    toggle->SetIntProperty(GuiProp_ToggleState, -1);
    EXPECT_EQ(toggle->state, 2);
}

TEST_F(ToggleTest, DisablingReachesEveryStateButton)
{
    auto toggle = Toggle("NumStates 2\nButton1Ent button,One\nButton2Ent button,Two\n");
    toggle->SetDisabled(true);
    EXPECT_FALSE(toggle->OnClick({110, 110}));
    EXPECT_EQ(toggle->state, 0);
    EXPECT_TRUE(toggle->buttons[1]->IsDisabled());
}

TEST_F(ToggleTest, WithoutStatesOrWithAMissingButtonItIsRefused)
{
    // This call also defines button One, which Gap below relies on.
    EXPECT_FALSE(Toggle("NumStates 0\n"));
    ASSERT_TRUE(world.Define("class togglebutton\ntype Gap\nNumStates 2\nButton1Ent button,One\n"
                             "Button2Ent sprite,main\n"));
    // The second state names a sprite, which is no button, and one bad state refuses the whole
    // toggle.
    EXPECT_FALSE(world.Create<ZQEntity2DGUIToggleButton>("togglebutton", "Gap", ZQKindGuiElement));
}

} // namespace
