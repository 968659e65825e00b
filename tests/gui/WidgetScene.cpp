// The widget test scene, driven as a player would: mouse moves, presses and
// releases, the mouse wheel and keys, routed to the placed widgets the way
// a game scene routes them.
#include <algorithm>

#include "WidgetWorld.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQRandom.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIComboBox.h"
#include "gui/widgets/ZQEntity2DGUICounter.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "gui/widgets/ZQEntity2DGUIProgressBar.h"
#include "gui/widgets/ZQEntity2DGUISlider.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

// Returns the placed element of type T at position nth, counted from 0 among matches alone: the
// cast is tested first, so other elements do not lower nth. With nth 2, two matches are passed
// over and the third is returned. The placement keeps ownership; the result is null when there are
// too few matches.
template <class T>
T* Placed(ZQEntity2DScene& scene, int nth = 0)
{
    for (const auto& placement : scene.SceneType()->placements)
        if (auto* element = dynamic_cast<T*>(placement->element.get()); element && nth-- == 0)
            return element;
    return nullptr;
}

} // namespace

// Holds one scene and plain pointers to its widgets, which stay valid as long as the scene does.
// The input helpers set the global mouse state, offer the event to the scene first, hand it to
// single widgets only if the scene declines it, and then run a frame so the effect is worked out
// and drawn.
class WidgetSceneTest : public WidgetWorld {
protected:
    WidgetSceneTest()
    {
        // A fixed seed makes random choices repeat from run to run, so the saved pictures can be
        // compared.
        SeedRandom(16);
        LoadAll();
        scene = ZQEntityAs<ZQEntity2DScene>(entities.CreateInstance("2DScene", "WidgetTestScene", ZQKindScene));
        // A constructor cannot use a fatal assertion, so a missing scene leaves the pointers null
        // for the test to check before it uses them.
        if (!scene)
            return;
        scene->GetType()->LoadResources(false);
        list = Placed<ZQEntity2DGUIListBox>(*scene);
        combo = Placed<ZQEntity2DGUIComboBox>(*scene);
        slider = Placed<ZQEntity2DGUISlider>(*scene);
        counter = Placed<ZQEntity2DGUICounter>(*scene);
        bar = Placed<ZQEntity2DGUIProgressBar>(*scene);
        wheel = Placed<ZQEntity2DGUIImageWheel>(*scene);
    }
    ~WidgetSceneTest() override
    {
        // The wheel was given the cards' handles, so the scene goes before the images are
        // released. Both need the base class's cache and entities, which outlive this body.
        scene.reset();
        for (ZQImageEntry* card : cards)
            cache.ReleaseImage(card);
    }

    // Uses the widget pointers unchecked, so it may run only after the test has asserted them.
    void Fill()
    {
        const char* captions[] = {"Chat rooms", "Difficulty", "Volume", "Score", "Loading", "Choose a player"};
        for (int i = 0; i < 6; ++i)
            Placed<ZQEntity2DGUIText>(*scene, i)->SetStringProperty(GuiProp_TextSet, captions[i]);
        const char* rooms[] = {"Lobby",        "Beginners",  "Veterans",     "Night owls", "Brick breakers",
                               "Tournament",   "Practice",   "Speed runs",   "Team red",   "Team blue",
                               "Quiet corner", "Help desk"};
        // Numbers the rooms for both caption and data. The count shown is 2 + (n * 3) % 11, so
        // room 4 reads "Brick breakers (3)", 18 characters.
        int32_t n = 0;
        for (const char* room : rooms) {
            // Short enough for one line of the list's 20 characters: longer
            // items wrap onto further lines.
            list->SetStringProperty(GuiProp_ListAddItem, std::string(room) + " (" + std::to_string(2 + n * 3 % 11) + ")");
            // Goes to the item just added, so it must follow the add. The base lies above 32 bits,
            // so a value cut to 32 bits on its way through the list would be noticed.
            list->SetDataProperty(GuiProp_ListItemData, intptr_t(0x100000000LL) + n++);
        }
        list->SetIntProperty(GuiProp_ListSelection, 0);
        const char* levels[] = {"Easy", "Normal", "Hard", "Brutal", "Insane"};
        for (int i = 0; i < 5; ++i) {
            combo->SetStringProperty(GuiProp_ListAddItem, levels[i]);
            combo->SetIntProperty(GuiProp_ListItemData, i);
        }
        combo->SetIntProperty(GuiProp_ComboOpen, 0);
        combo->SetIntProperty(GuiProp_ComboData, 1);
        slider->SetFloatProperty(GuiProp_SliderValue, 0.7f);
        for (int i = 0; i < 6; ++i) {
            // An image that does not open still gets its place on the wheel, with handle -1, so
            // the later cards keep their numbers. The entries are kept for the destructor to
            // release.
            cards.push_back(cache.OpenImage("resources\\images\\widgets\\wheelcard" + std::to_string(i) + ".bmp", 0));
            wheel->AddItem(cards.back() ? cards.back()->handle : -1, i, i);
        }
        wheel->SetIntProperty(GuiProp_WheelCurrent, 0);
    }

    // The game's frame: the scene thinks and draws on a cleared screen.
    void Frame(float ms = 16.7f)
    {
        ++frames;
        // Both values follow the frame count of the whole test: after 60 frames the counter is
        // sent to 2750 and the bar stands at one half. The bar is full at frame 120 and held at 1
        // from there.
        counter->SetIntProperty(GuiProp_CounterValue, 1250 + frames * 25);
        bar->SetFloatProperty(GuiProp_ProgressFraction, std::min(1.0f, float(frames) / 120));
        screen.Clear();
        // Thinking comes before drawing, so the picture shows this frame's state, and the overlay
        // is drawn last to lie on top.
        scene->Think(ms);
        scene->Draw();
        scene->DrawOverlay();
    }
    // Input as a game scene routes it when no dialog takes it.
    void MoveTo(int32_t x, int32_t y)
    {
        // Set before the frame, so the scene thinks with the new position.
        MousePosition = {x, y};
        Frame();
    }
    void Press(int32_t x, int32_t y)
    {
        MoveTo(x, y);
        LeftButtonHeld = 1;
        // The slider starts to drag only if the scene did not take the press and the mouse is on
        // the slider.
        if (!scene->OnMouseDown(MousePosition, 1) && slider->OnClick(MousePosition))
            slider->SetIntProperty(GuiProp_SliderDragging, 1);
        Frame();
    }
    void Release()
    {
        LeftButtonHeld = 0;
        // A release the scene does not take ends any slider drag, then goes to the combo box, the
        // list and the wheel in turn until one accepts it.
        if (!scene->OnMouseUp(MousePosition, 1)) {
            slider->SetIntProperty(GuiProp_SliderDragging, 0);
            combo->OnClick(MousePosition) || list->OnClick(MousePosition) || wheel->OnClick(MousePosition);
        }
        Frame();
    }
    void Click(int32_t x, int32_t y)
    {
        Press(x, y);
        Release();
    }
    void Wheel(int32_t delta)
    {
        // Only the sign of delta counts here: each call moves the list by one line, up for a
        // positive value.
        if (!scene->OnMouseWheel(delta))
            list->SetIntProperty(delta > 0 ? GuiProp_ListLineUp : GuiProp_ListLineDown, 1);
        Frame();
    }
    void Key(int32_t key)
    {
        // Keys the scene leaves alone go by direction: up and down to the list, left and right to
        // the wheel.
        if (!scene->OnKeyDown(key)) {
            if (key == ZQKey_Up || key == ZQKey_Down)
                list->SetIntProperty(key == ZQKey_Up ? GuiProp_ListLineUp : GuiProp_ListLineDown, 1);
            if (key == ZQKey_Left)
                wheel->RotatePrevious();
            if (key == ZQKey_Right)
                wheel->RotateNext();
        }
        Frame();
    }
    void Run(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    std::unique_ptr<ZQEntity2DScene> scene;
    ZQEntity2DGUIListBox* list = nullptr;
    ZQEntity2DGUIComboBox* combo = nullptr;
    ZQEntity2DGUISlider* slider = nullptr;
    ZQEntity2DGUICounter* counter = nullptr;
    ZQEntity2DGUIProgressBar* bar = nullptr;
    ZQEntity2DGUIImageWheel* wheel = nullptr;
    std::vector<ZQImageEntry*> cards;
    int frames = 0;
};

TEST_F(WidgetSceneTest, PlayerDrivesEveryWidget)
{
    ASSERT_TRUE(scene);
    ASSERT_TRUE(list && combo && slider && counter && bar && wheel);
    Fill();
    MoveTo(320, 240);
    Run(40);
    Save("01-start");

    // The list: wheel notches and keys move the selection.
    for (int notch = 0; notch < 4; ++notch)
        Wheel(-1);
    Key(ZQKey_Down);
    // Starts at a value no row has, so a property that was not delivered cannot pass for an
    // answer. Four notches down from row 0 give 4, and the key gives 5.
    int32_t selected = -1;
    list->GetIntProperty(GuiProp_ListSelection, &selected);
    EXPECT_EQ(selected, 5);
    Key(ZQKey_Up);
    list->GetIntProperty(GuiProp_ListSelection, &selected);
    EXPECT_EQ(selected, 4);
    intptr_t data = 0;
    list->GetDataProperty(GuiProp_ListItemData, &data);
    // Row 4 was the fifth item added and carries the base plus 4.
    EXPECT_EQ(data, intptr_t(0x100000004LL));

    // The combo box: open it by its arrow, choose "Hard".
    ZQRect arrow;
    combo->openArrow->GetRect(&arrow);
    Click(arrow.left + 5, arrow.top + 5);
    Run(8);
    Save("02-combo-open");
    ZQRect rows;
    combo->dropList->GetRect(&rows);
    // Two line heights skip "Easy" and "Normal", and 6 pixels more land inside the third row,
    // "Hard".
    Click(rows.left + 10, rows.top + 2 * combo->dropList->Geometry().lineHeight + 6);
    std::string chosen;
    combo->GetStringProperty(GuiProp_TextGet, &chosen);
    EXPECT_EQ(chosen, "Hard");
    Run(8);

    // The slider: drag the knob to the left end of its track.
    Press(slider->handle->x + 4, slider->y);
    // The start is read once, as the knob moves along with the drag. Steps of 12 pixels stop with
    // the mouse between 361 and 372, and the value must by then be exactly 0.
    for (int32_t x = slider->handle->x; x > 360; x -= 12)
        MoveTo(x, slider->y + 2);
    Save("03-slider-dragged");
    Release();
    float volume = 1;
    slider->GetFloatProperty(GuiProp_SliderValue, &volume);
    EXPECT_FLOAT_EQ(volume, 0);

    // The wheel: a click on the right neighbour and a key turn it.
    Click(170 + 50, 300);
    // Ten frames catch the wheel for the picture; thirty more pass before the key asks for the
    // next turn.
    Run(10);
    Save("04-wheel-turning");
    Run(30);
    Key(ZQKey_Right);
    Run(40);
    int32_t current = -1;
    wheel->GetIntProperty(GuiProp_WheelCurrent, &current);
    // From card 0, the click on the neighbour and the right key advance one card each.
    EXPECT_EQ(current, 2);

    // The list's thumb: hold the button on the track's lower part.
    const ZQListGeometry g = list->Geometry();
    // Half an arrow's width into the scroll bar beside the list, and 8 pixels above its lower
    // arrow, so the press lands on the track and not on the arrow.
    Press(list->x + g.width + 6 + g.arrowWidth / 2, list->y + g.height - g.arrowHeight - 8);
    Run(3);
    Release();
    int32_t first = -1;
    list->GetIntProperty(GuiProp_ListFirstVisible, &first);
    // Scroll positions count from 0, so the last one is positions - 1.
    EXPECT_EQ(first, g.positions - 1);
    MoveTo(list->x + 40, list->y + 30);
    Run(60);
    Save("05-final");
}
