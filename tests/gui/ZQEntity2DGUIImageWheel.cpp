/*
 * Drives an image wheel through its properties, its clicks and simulated 16 ms frames, then checks
 * the selected card and the pixels it leaves on the screen. The fixture builds the wheel and keeps
 * each image it opened, because those references must be given back at teardown. Turning takes
 * time, so a click or arrow is followed by a run of frames before the selection is read. Frames
 * also matter for the arrows, whose rectangles are used only after a draw.
 */
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"

#include "WidgetWorld.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQWidgetProperty.h"

class ImageWheelTest : public WidgetWorld {
protected:
    ImageWheelTest() { LoadAll(); }
    ~ImageWheelTest() override
    {
        // A derived destructor runs before its base is torn down, so the images go back while the
        // fixture's base is still whole.
        for (ZQImageEntry* card : cards)
            cache.ReleaseImage(card);
    }

    // Item i shows image i % 6 and carries the data 0x5500000000 + i, so a test can work out both
    // from an index. The high part makes the data too big for 32 bits.
    std::unique_ptr<ZQEntity2DGUIImageWheel> Filled(int count, const std::string& typeName = "PlayerWheel")
    {
        auto wheel = Make<ZQEntity2DGUIImageWheel>("imagewheel", typeName);
        if (!wheel)
            return nullptr;
        wheel->SetPosition({320, 240});
        for (int i = 0; i < count; ++i) {
            // The entry is kept even when a wheel is destroyed early, since the fixture and not
            // the wheel returns it.
            cards.push_back(cache.OpenImage("resources\\images\\widgets\\wheelcard" + std::to_string(i % 6) + ".bmp", 0));
            wheel->AddItem(cards.back() ? cards.back()->handle : -1, i, intptr_t(0x5500000000LL) + i);
        }
        return wheel;
    }
    void Frame(ZQEntity2DGUIImageWheel& wheel, float ms = 16)
    {
        Clear();
        wheel.Think(ms);
        wheel.Draw();
    }

    std::vector<ZQImageEntry*> cards;
};

TEST_F(ImageWheelTest, TurnsByClicksAndArrows)
{
    auto wheel = Filled(6);
    ASSERT_TRUE(wheel);
    ASSERT_TRUE(wheel->leftArrow && wheel->rightArrow);
    int32_t count = 0;
    ASSERT_TRUE(wheel->GetIntProperty(GuiProp_WheelItemCount, &count));
    EXPECT_EQ(count, 6);

    // A click in the middle selects the first item when none is.
    EXPECT_TRUE(wheel->OnClick({330, 240}));
    // -2 is neither an index nor the -1 that stands for no selection, so a getter that writes
    // nothing is noticed.
    int32_t current = -2;
    wheel->GetIntProperty(GuiProp_WheelCurrent, &current);
    EXPECT_EQ(current, 0);
    Frame(*wheel);
    Save("front-card-0");
    // The front card is lit to the full; the right neighbour is darker.
    EXPECT_NE(screen.Pixel(320, 240), 0);
    EXPECT_NE(screen.Pixel(320 + 60, 240), 0);
    EXPECT_EQ(screen.Pixel(320 + 92, 240), 0);  // between the card and the arrow

    // The right neighbour's zone turns to the next card.
    EXPECT_TRUE(wheel->OnClick({320 + 40, 240}));
    // Ten frames are 160 ms, which catches the wheel on its way; the thirty after them bring the
    // total to 640 ms, by when it must stand still with direction 0.
    for (int frame = 0; frame < 10; ++frame)
        Frame(*wheel);
    Save("turning");
    for (int frame = 0; frame < 30; ++frame)
        Frame(*wheel);
    wheel->GetIntProperty(GuiProp_WheelCurrent, &current);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(wheel->Model().turnDirection, 0);

    // Arrows: sprites take clicks once drawn.
    ZQRect arrow;
    wheel->rightArrow->GetRect(&arrow);
    EXPECT_TRUE(wheel->OnClick({arrow.left + 4, arrow.top + 4}));
    for (int frame = 0; frame < 40; ++frame)
        Frame(*wheel);
    wheel->GetIntProperty(GuiProp_WheelCurrent, &current);
    // The right arrow goes back from 1 to 0, the opposite way to a click on the right neighbour.
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(wheel->OnClick({320, 400}));

    // Pointer-sized data, whole through the data slot, refused by the
    // 32-bit one rather than cut.
    ASSERT_TRUE(wheel->SetDataProperty(GuiProp_WheelSelectData, intptr_t(0x5500000003LL)));
    intptr_t data = 0;
    ASSERT_TRUE(wheel->GetDataProperty(GuiProp_WheelCurrentData, &data));
    EXPECT_EQ(data, intptr_t(0x5500000003LL));
    int32_t narrow = 0;
    EXPECT_FALSE(wheel->GetIntProperty(GuiProp_WheelCurrentData, &narrow));
    int32_t image = 0;
    ASSERT_TRUE(wheel->GetIntProperty(GuiProp_WheelCurrentImage, &image));
    // Data ending in 3 belongs to item 3, whose image is the fourth one opened.
    EXPECT_EQ(image, cards[3]->handle);

    wheel->SetFloatProperty(GuiProp_WheelPosition, 0.42f);
    Frame(*wheel);
    Save("scrolled-between-cards");

    wheel->SetIntProperty(GuiProp_WheelClear, 1);
    wheel->GetIntProperty(GuiProp_WheelCurrent, &current);
    EXPECT_EQ(current, -1);
    Frame(*wheel);
}

TEST_F(ImageWheelTest, ShortImagesAndDegenerateDefinitions)
{
    ASSERT_TRUE(Define("class imagewheel\ntype Frozen\nRotateSpeed 0\nRadius 0\nImageHeight 120\n"));
    auto frozen = Make<ZQEntity2DGUIImageWheel>("imagewheel", "Frozen");
    ASSERT_TRUE(frozen);
    // A speed of zero in the definition must still end up as a positive turning rate.
    EXPECT_GT(frozen->WheelType()->shape.radiansPerMs, 0);

    // A 14-pixel-high image on a 64-pixel box: each column stays in the box.
    auto wheel = Filled(0);
    ASSERT_TRUE(wheel);
    ZQImageEntry* strip = cache.OpenImage("resources\\images\\widgets\\progressbar.bmp", 0);
    ASSERT_TRUE(strip);
    // Handing the strip to the fixture's list gets it released with the other images.
    cards.push_back(strip);
    wheel->AddItem(strip->handle, 0, 0);
    wheel->SetIntProperty(GuiProp_WheelCurrent, 0);
    Frame(*wheel);
    // The box is centred on y 240, so rows 208 to 271 may be lit and the rows above and below must
    // stay black.
    for (int32_t yy = 0; yy < 480; ++yy)
        for (int32_t xx = 200; xx < 440; ++xx)
            if (yy < 240 - 32 || yy >= 240 + 32) {
                ASSERT_EQ(screen.Pixel(xx, yy), 0) << xx << "," << yy;
            }
    EXPECT_NE(screen.Pixel(320, 240), 0);

    // A single item neither turns nor divides by its count.
    wheel->RotateNext();
    wheel->SetFloatProperty(GuiProp_WheelPosition, 0.9f);
    Frame(*wheel);
    int32_t current = -2;
    wheel->GetIntProperty(GuiProp_WheelCurrent, &current);
    EXPECT_EQ(current, 0);
}
