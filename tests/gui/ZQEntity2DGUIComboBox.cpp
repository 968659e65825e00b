/*
 * Drives one combo box from the content pack through its cycle: filled, opened, a line chosen,
 * closed, and set by property. Filled() builds five lines with data 10 to 14, and Frame() runs
 * Think before Draw because the drop list's fade advances with time. The steps of the test follow
 * on from each other, so a change to an early selection or open state shifts the later
 * expectations.
 */
#include "gui/widgets/ZQEntity2DGUIComboBox.h"

#include "WidgetWorld.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "gui/widgets/ZQWidgetProperty.h"

class ComboBoxTest : public WidgetWorld {
protected:
    ComboBoxTest() { LoadAll(); }

    std::unique_ptr<ZQEntity2DGUIComboBox> Filled()
    {
        auto combo = Make<ZQEntity2DGUIComboBox>("combobox", "ChoiceCombo");
        if (!combo)
            return nullptr;
        combo->SetPosition({200, 100});
        const char* names[] = {"Easy", "Normal", "Hard", "Brutal", "Insane"};
        for (int i = 0; i < 5; ++i) {
            combo->SetStringProperty(GuiProp_ListAddItem, names[i]);
            // The data goes to the line added just before it, so the two calls must stay paired.
            combo->SetIntProperty(GuiProp_ListItemData, 10 + i);
        }
        combo->SetIntProperty(GuiProp_ComboOpen, 0);
        combo->SetIntProperty(GuiProp_ComboData, 11);
        return combo;
    }
    void Frame(ZQEntity2DGUIComboBox& combo, float ms = 16)
    {
        combo.Think(ms);
        Clear();
        combo.Draw();
    }
    std::string FieldText(const ZQEntity2DGUIComboBox& combo) const
    {
        std::string text;
        combo.GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }
};

TEST_F(ComboBoxTest, OpensWithAFadeAndTakesTheChosenLine)
{
    auto combo = Filled();
    ASSERT_TRUE(combo);
    ASSERT_TRUE(combo->openArrow && combo->closeArrow && combo->textField && combo->dropList);
    EXPECT_TRUE(combo->GetType()->IsA(ZQKindComboBox));
    Frame(*combo);
    EXPECT_EQ(FieldText(*combo), "Normal");
    EXPECT_FALSE(combo->dropList->IsVisible());
    Save("closed");

    ZQRect arrow;
    combo->openArrow->GetRect(&arrow);
    ASSERT_TRUE(combo->OnClick({arrow.left + 4, arrow.top + 4}));
    int32_t open = 0;
    combo->GetIntProperty(GuiProp_ComboOpen, &open);
    EXPECT_EQ(open, 1);
    Frame(*combo, 50);
    EXPECT_TRUE(combo->dropList->IsVisible());
    // A linear fade of about 100 ms would stand near 127 after these 50 ms and be full after 60
    // more.
    EXPECT_GT(combo->dropList->GetAlpha(), 100u);
    EXPECT_LT(combo->dropList->GetAlpha(), 160u);
    Frame(*combo, 60);
    EXPECT_EQ(combo->dropList->GetAlpha(), 255u);
    Save("open");

    // A line of the list: chosen, copied into the field, the list closes.
    ZQRect lines;
    combo->dropList->GetRect(&lines);
    const int32_t pitch = combo->dropList->Geometry().lineHeight;
    ASSERT_TRUE(combo->OnClick({lines.left + 5, lines.top + 2 * pitch + 4}));
    combo->GetIntProperty(GuiProp_ComboOpen, &open);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(FieldText(*combo), "Hard");
    int32_t data = 0;
    combo->GetIntProperty(GuiProp_ComboData, &data);
    EXPECT_EQ(data, 12);
    // Ten frames of 16 ms, 160 in all, give the list time to fade out; the box already counted as
    // closed at the click.
    for (int frame = 0; frame < 10; ++frame)
        Frame(*combo);
    EXPECT_FALSE(combo->dropList->IsVisible());

    // Opened by its text, closed by a click elsewhere, which it does not take.
    ZQRect field;
    combo->textField->GetRect(&field);
    ASSERT_TRUE(combo->OnClick({field.left + 3, field.top + 3}));
    combo->GetIntProperty(GuiProp_ComboOpen, &open);
    EXPECT_EQ(open, 1);
    EXPECT_FALSE(combo->OnClick({600, 450}));
    combo->GetIntProperty(GuiProp_ComboOpen, &open);
    EXPECT_EQ(open, 0);

    // Set by data: the line with that data shows.
    combo->SetIntProperty(GuiProp_ComboData, 14);
    EXPECT_EQ(FieldText(*combo), "Insane");
    combo->SetStringProperty(GuiProp_ComboText, "Easy");
    EXPECT_EQ(FieldText(*combo), "Easy");
    EXPECT_EQ(combo->dropList->Model().selected, 0);
    // Line keys reach the list only while it is open.
    EXPECT_FALSE(combo->SetIntProperty(GuiProp_ListLineDown, 1));
    EXPECT_EQ(combo->dropList->Model().selected, 0);
}
