/*
 * Exercises a scrolling list through integer, string and pointer-sized properties, mouse clicks
 * and a held button, and compares selection, first visible line and layout with worked-out values.
 * The row widgets are few and fixed, while the items behind them scroll, so an item index is the
 * first visible index plus the row. Selection and view are separate but pull on each other, except
 * in scroll-only mode. Text files enter the same item list after being wrapped to the box.
 * Held-button tests set shared mouse state and must put it back.
 */
#include "gui/widgets/ZQEntity2DGUIListBox.h"

#include <vector>

#include "WidgetWorld.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "support/FileTestFolder.h"

class ListBoxTest : public WidgetWorld {
protected:
    ListBoxTest() { LoadAll(); }

    std::unique_ptr<ZQEntity2DGUIListBox> Filled(int count, const std::string& typeName = "ChatList")
    {
        auto list = Make<ZQEntity2DGUIListBox>("ListBox", typeName);
        if (!list)
            return nullptr;
        list->SetPosition({100, 80});
        for (int i = 0; i < count; ++i) {
            // The colours are set again ahead of each add and repeat every three lines: red runs
            // 200, 220, 240 while blue runs 230, 170, 110.
            list->SetIntProperty(GuiProp_ColourAlpha, 255);
            list->SetIntProperty(GuiProp_ColourRed, 200 + i % 3 * 20);
            list->SetIntProperty(GuiProp_ColourGreen, 210);
            list->SetIntProperty(GuiProp_ColourBlue, 230 - i % 3 * 60);
            list->SetStringProperty(GuiProp_ListAddItem, "Room " + std::to_string(i + 1) + ": open");
        }
        return list;
    }
    void Frame(ZQEntity2DGUIListBox& list)
    {
        list.Think(16);
        Clear();
        list.Draw();
    }
    int32_t Int(const ZQEntity2DGUIListBox& list, int32_t id) const
    {
        // A result of -99 means the getter left the value alone, since the tests expect no such
        // number.
        int32_t value = -99;
        list.GetIntProperty(id, &value);
        return value;
    }
};

TEST_F(ListBoxTest, TheFirstFrameIsLaidOutLikeEveryLaterOne)
{
    auto list = Filled(30);
    ASSERT_TRUE(list);
    // Gathers the y of each row, then the up arrow's x and the down arrow's y, so one comparison
    // covers the whole layout.
    auto layout = [&] {
        std::vector<int32_t> at;
        for (const auto& line : list->lines)
            at.push_back(line->y);
        at.push_back(list->upArrow->x);
        at.push_back(list->downArrow->y);
        return at;
    };
    Frame(*list);
    Save("first-frame");
    const std::vector<int32_t> first = layout();
    Frame(*list);
    EXPECT_EQ(first, layout());
    EXPECT_GT(list->lines[1]->y, list->lines[0]->y + 10) << "lines 1 and 2 do not overlap";
    EXPECT_GT(list->upArrow->x, list->x + 200) << "the arrows stand beside the lines";
}

TEST_F(ListBoxTest, ScrollsAndSelectsWithClicksKeysAndTheThumb)
{
    auto list = Filled(30);
    ASSERT_TRUE(list);
    // These are the row widgets, not the items: eight rows serve all thirty lines.
    ASSERT_EQ(list->lines.size(), 8u);
    ASSERT_TRUE(list->lines[0] && list->upArrow && list->downArrow);
    EXPECT_EQ(Int(*list, GuiProp_ListItemCount), 30);
    Frame(*list);
    // Adding selects the newest line and scrolls it into the last row.
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), 29);
    // With 29 in the last of eight rows, the first row shows 29 - 7 = 22.
    EXPECT_EQ(Int(*list, GuiProp_ListFirstVisible), 22);
    Save("newest-line");

    // The mouse wheel reaches the list as line keys.
    for (int notch = 0; notch < 10; ++notch)
        list->SetIntProperty(GuiProp_ListLineUp, 1);
    Frame(*list);
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), 19);
    EXPECT_EQ(Int(*list, GuiProp_ListFirstVisible), 19);
    list->SetIntProperty(GuiProp_ListPageDown, 1);
    Frame(*list);
    // A page is the eight visible rows: 19 + 8 = 27.
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), 27);

    // A click on the third row selects the third visible line.
    const ZQListGeometry g = list->Geometry();
    ASSERT_GT(g.lineHeight, 0);
    const int32_t first = Int(*list, GuiProp_ListFirstVisible);
    // The list's top is at y 80, so two line heights plus 3 pixels falls just inside the third
    // row.
    EXPECT_TRUE(list->OnClick({110, 80 + 2 * g.lineHeight + 3}));
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), first + 2);
    std::string text;
    ASSERT_TRUE(list->GetStringProperty(GuiProp_ListSelection, &text));
    // Item texts count from one, so index first + 2 reads "Room" first + 3.
    EXPECT_EQ(text, "Room " + std::to_string(first + 3) + ": open");

    // The arrows move the selection by one line.
    ZQRect down;
    list->downArrow->GetRect(&down);
    EXPECT_TRUE(list->OnClick({down.left + 4, down.top + 4}));
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), first + 3);

    // Holding the button half-way down the track scrolls to about the
    // middle and pulls the selection into view.
    list->SetIntProperty(GuiProp_ListSelection, 0);
    Frame(*list);
    LeftButtonHeld = 1;
    // The x lies in the middle of the arrow column, which begins 6 pixels right of the lines; the
    // y is half the list's height.
    MousePosition = {100 + g.width + 6 + g.arrowWidth / 2, 80 + g.height / 2};
    Frame(*list);
    const int32_t middle = Int(*list, GuiProp_ListFirstVisible);
    EXPECT_NEAR(middle, g.positions / 2, 2);
    // The selection was 0, above the new view, so it is moved to the nearest visible line, the top
    // one.
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), middle);
    Save("thumb-held");
    // Let go before going on, or later frames would keep dragging the thumb and spoil the
    // scroll-only check.
    LeftButtonHeld = 0;
    EXPECT_FALSE(list->OnClick({20, 20}));

    // Scroll-only: the view moves, no outline.
    list->SetIntProperty(GuiProp_ListScrollOnly, 1);
    list->SetIntProperty(GuiProp_ListLineDown, 1);
    Frame(*list);
    // One line key moves the view by one here, whereas in normal mode it moves the selection and
    // the view only follows.
    EXPECT_EQ(Int(*list, GuiProp_ListFirstVisible), middle + 1);
}

TEST_F(ListBoxTest, PointerSizedLineData)
{
    auto list = Filled(5);
    ASSERT_TRUE(list);
    // Needs more than 32 bits; its low half is 0x12345678, which is used below as a value that
    // must not match.
    const intptr_t record = intptr_t(0x7F0012345678LL);
    list->SetIntProperty(GuiProp_ListSelection, 2);
    ASSERT_TRUE(list->SetDataProperty(GuiProp_ListItemData, record));
    list->SetIntProperty(GuiProp_ListSelection, 3);
    list->SetIntProperty(GuiProp_ListItemData, -7);

    // The variable works both ways: it goes in as the line index, 2, and comes back as that line's
    // data.
    intptr_t at = 2;
    ASSERT_TRUE(list->GetDataProperty(GuiProp_ListDataAt, &at));
    EXPECT_EQ(at, record);
    int32_t narrow = 2;
    EXPECT_FALSE(list->GetIntProperty(GuiProp_ListDataAt, &narrow));  // not cut to 32 bits
    narrow = 3;
    ASSERT_TRUE(list->GetIntProperty(GuiProp_ListDataAt, &narrow));
    EXPECT_EQ(narrow, -7);
    narrow = 50;  // past the end: unchanged
    ASSERT_TRUE(list->GetIntProperty(GuiProp_ListDataAt, &narrow));
    EXPECT_EQ(narrow, 50);

    ASSERT_TRUE(list->SetDataProperty(GuiProp_ListSelectData, record));
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), 2);
    list->SetIntProperty(GuiProp_ListSelectData, int32_t(record));  // the low half alone matches nothing
    // A search without a match keeps the current selection instead of clearing it.
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), 2);

    list->SetIntProperty(GuiProp_ListClear, 1);
    EXPECT_EQ(Int(*list, GuiProp_ListItemCount), 0);
    EXPECT_EQ(Int(*list, GuiProp_ListSelection), -1);
    int32_t untouched = 123;
    // With nothing selected the property still counts as handled and returns true, but the
    // caller's value is not written.
    EXPECT_TRUE(list->GetIntProperty(GuiProp_ListItemData, &untouched));
    EXPECT_EQ(untouched, 123);
}

TEST_F(ListBoxTest, TextFilesAndDegenerateLists)
{
    FileTestFolder folder;
    folder.Write("words.txt", std::string("a b c\r\nno"));
    folder.Write("help.txt", std::string("Use the arrows to scroll the list.\r\nClick a line to choose it.\r\n"
                                         "Longer lines are broken at their last blank, so that no word is cut "
                                         "in two.\r\n"));
    // Makes the temporary folder visible to the file layer, so the bare file names below can be
    // found.
    files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path());
    ASSERT_TRUE(Define("class ListBox\ntype Narrow\nTextEnt text,ListLine\nListHeight 3\nListWidth 3\n"));
    ASSERT_TRUE(Define("class ListBox\ntype Flat\nTextEnt text,ListLine\nListHeight 0\nListWidth 900\n"
                       "LineHeight -40\nUpArrowEnt sprite,ListUpArrow\nDownArrowEnt sprite,ListDownArrow\n"));

    auto narrow = Make<ZQEntity2DGUIListBox>("ListBox", "Narrow");
    ASSERT_TRUE(narrow);
    narrow->SetStringProperty(GuiProp_ListTextFile, "words.txt");
    ASSERT_EQ(Int(*narrow, GuiProp_ListItemCount), 2);
    std::string line;
    narrow->GetStringProperty(GuiProp_ListSelection, &line);
    EXPECT_EQ(line, "a b");
    // Loading a file leaves the first line selected, unlike adding lines one by one, which selects
    // the newest.
    EXPECT_EQ(Int(*narrow, GuiProp_ListSelection), 0);
    narrow->SetStringProperty(GuiProp_ListTextFile, "missing.txt");
    // A file that cannot be found still empties the list; the lines of the previous file do not
    // stay.
    EXPECT_EQ(Int(*narrow, GuiProp_ListItemCount), 0);

    auto help = Filled(0);
    ASSERT_TRUE(help);
    help->SetStringProperty(GuiProp_ListTextFile, "help.txt");
    // The file has three lines, so more than three items proves that the long one was broken.
    EXPECT_GT(Int(*help, GuiProp_ListItemCount), 3);
    help->SetIntProperty(GuiProp_ListScrollOnly, 1);
    Frame(*help);
    Save("help-page");

    // No rows and arrows taller than the track: nothing to divide by.
    auto flat = Make<ZQEntity2DGUIListBox>("ListBox", "Flat");
    ASSERT_TRUE(flat);
    EXPECT_EQ(Int(*flat, GuiProp_ListWidth), ZQEntity2DGUIListBoxType::kMaxListWidth);
    flat->SetPosition({10, 10});
    flat->SetStringProperty(GuiProp_ListAddItem, "x");
    LeftButtonHeld = 1;
    // Sweeps the held mouse down beside the lines, one pixel a frame, to run the thumb arithmetic
    // at many heights.
    for (int32_t my = 0; my < 40; ++my) {
        MousePosition = {10 + flat->Geometry().width + 10, my};
        flat->Think(16);
        flat->Draw();
    }
    LeftButtonHeld = 0;
}

// The help page is wrapped to the drawn width of its box, not to a count of
// characters that a proportional font leaves half empty.
TEST_F(ListBoxTest, AWrappingListFillsItsWidthInPixels)
{
    const std::string words = "Choose Online on the main menu, then pick a room from the list, find one by its "
                              "address, or create your own. Public rooms are listed by the master server; a "
                              "private room is reached by its address and port.";
    FileTestFolder folder;
    folder.Write("page.help", "TITLE\r\n \r\n" + words + "\r\n");
    files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path());
    auto help = Make<ZQEntity2DGUIListBox>("ListBox", "helplist");
    ASSERT_TRUE(help && help->lines[0] && help->lines[0]->GetFont());
    help->SetPosition({20, 20});
    help->SetStringProperty(GuiProp_ListTextFile, "page.help");
    const ZQEntity2DGUIFont& font = *help->lines[0]->GetFont();
    const int32_t width = help->Geometry().width;
    const std::vector<ListItem>& items = help->Model().Items();
    // Title, blank line and at least two wrapped lines, so the loop below compares at least one
    // neighbouring pair.
    ASSERT_GT(items.size(), 3u);
    EXPECT_EQ(items[0].text, "TITLE");
    EXPECT_EQ(items[1].text, " ") << "the blank line between paragraphs stays";
    std::string joined;
    for (size_t k = 2; k < items.size(); ++k) {
        const std::string& line = items[k].text;
        SCOPED_TRACE(line);
        EXPECT_LE(int32_t(font.TextWidth(line, false)), width);
        joined += (joined.empty() ? "" : " ") + line;
        if (k + 1 == items.size())
            continue;
        const std::string& next = items[k + 1].text;
        // Checks that each line is as full as it can be: adding the first word of the next line
        // must overflow the width. When the next line is a single word, find gives npos and substr
        // takes it whole.
        EXPECT_GT(int32_t(font.TextWidth(line + " " + next.substr(0, next.find(' ')), false)), width)
            << "the next word would have fitted";
    }
    // Joining the pieces with single blanks must give back the paragraph, which shows that no word
    // was lost, doubled or cut.
    EXPECT_EQ(joined, words);
    help->SetIntProperty(GuiProp_ListScrollOnly, 1);
    Frame(*help);
    Save("help-page-in-pixels");
}
