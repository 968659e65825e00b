#include "gui/widgets/ZQListBoxModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ZQListBoxModel Filled(int count, int32_t listHeight = 5)
{
    ZQListBoxModel list;
    list.listHeight = listHeight;
    for (int i = 0; i < count; ++i)
        list.Add({"line " + std::to_string(i)}, {});
    return list;
}

// What the list box does every frame without the track held.
void Frame(ZQListBoxModel& list)
{
    list.ClampSelection();
    list.FollowSelection();
}

} // namespace

TEST(ListBoxModel, AddingSelectsTheNewLineAndTrimsTheOldest)
{
    ZQListBoxModel list = Filled(12);
    Frame(list);
    EXPECT_EQ(list.selected, 11);
    EXPECT_EQ(list.firstVisible, 7);  // the new line is the last visible one

    ZQListBoxModel chat;
    chat.listHeight = 5;
    chat.maxItems = 100;
    for (int i = 0; i < 101; ++i)
        chat.Add({std::to_string(i)}, ZQColour::FromRGBA(1, 2, 3));
    ASSERT_EQ(chat.Count(), 100);
    EXPECT_EQ(chat.Items().front().text, "1");
    EXPECT_EQ(chat.selected, 99);
    EXPECT_EQ(chat.Items().back().colour, ZQColour::FromRGBA(1, 2, 3));

    chat.maxItems = 0;
    chat.Add({"gone"}, {});
    EXPECT_EQ(chat.Count(), 0);
    EXPECT_EQ(chat.selected, -1);
}

TEST(ListBoxModel, SelectionKeysAndClicks)
{
    ZQListBoxModel list = Filled(10);
    struct Case {
        int32_t set;
        int32_t want;
    } sets[] = {{200, 9}, {-1, -1}, {-7, 9}, {3, 3}};
    for (const Case& c : sets) {
        list.SetSelection(c.set);
        EXPECT_EQ(list.selected, c.want) << c.set;
    }
    ZQListBoxModel empty;
    empty.SetSelection(4);
    EXPECT_EQ(empty.selected, -1);

    list.SetSelection(0);
    list.LineUp();
    EXPECT_EQ(list.selected, 0);
    list.LineDown();
    EXPECT_EQ(list.selected, 1);
    list.PageDown();
    EXPECT_EQ(list.selected, 6);
    list.PageDown();
    EXPECT_EQ(list.selected, 9);
    list.LineDown();
    EXPECT_EQ(list.selected, 9);
    list.PageUp();
    EXPECT_EQ(list.selected, 4);
    list.PageUp();
    EXPECT_EQ(list.selected, 0);

    // The third visible line with the view starting at item 4 is item 6.
    list.firstVisible = 4;
    list.ClickLine(2);
    EXPECT_EQ(list.selected, 6);
    list.ClickLine(40);
    EXPECT_EQ(list.selected, 9);

    // Scroll-only: the keys move the view one line at a time.
    ZQListBoxModel view = Filled(10);
    view.scrollOnly = true;
    view.SetSelection(0);
    Frame(view);
    view.LineDown();
    Frame(view);
    EXPECT_EQ(view.firstVisible, 1);
    view.LineUp();
    Frame(view);
    EXPECT_EQ(view.firstVisible, 0);

    ASSERT_TRUE(list.SelectText("line 2"));
    EXPECT_EQ(list.selected, 2);
    EXPECT_FALSE(list.SelectText("line"));
    list.Selected()->userData = intptr_t(0x7FFF00001234LL);
    list.SetSelection(0);
    ASSERT_TRUE(list.SelectData(intptr_t(0x7FFF00001234LL)));
    EXPECT_EQ(list.selected, 2);
    EXPECT_FALSE(list.SelectData(0x1234));  // no truncated match
}

TEST(ListBoxGeometry, ThumbAndTrack)
{
    // ListHeight 5 with 3 items: one scroll position, the thumb covers the track.
    const ZQListGeometry few = ZQListGeometry::Compute(10, 8, 0, 20, 5, 16, 16, 3);
    EXPECT_EQ(few.lineHeight, 13);
    EXPECT_EQ(few.width, 160);
    EXPECT_EQ(few.height, 65);
    EXPECT_EQ(few.positions, 1);
    EXPECT_FLOAT_EQ(few.step, 65 + 6 - 32);
    const ZQRect thumb = few.DrawnThumb(100, 50, 0);
    EXPECT_EQ(thumb.top, 50 + 16 - 5);
    EXPECT_EQ(thumb.bottom, thumb.top + 39);
    EXPECT_EQ(ZQListGeometry::Compute(10, 8, 20, 20, 5, 16, 16, 3).lineHeight, 20);

    // A press half-way down the track of a long list.
    ZQListGeometry many = ZQListGeometry::Compute(10, 8, 0, 20, 5, 16, 16, 45);
    ASSERT_EQ(many.positions, 41);
    int32_t first = -1;
    const int32_t x = 100, y = 50;
    ASSERT_TRUE(many.TrackPosition(x, y, {x + 160 + 12, y + 16 - 3 + 20}, &first));
    EXPECT_NEAR(first, 20, 1);
    EXPECT_FALSE(many.TrackPosition(x, y, {x + 160 + 7, y + 30}, &first));  // on the edge: outside

    ZQListBoxModel list = Filled(45);
    list.SetSelection(44);
    list.ScrollTo(first, many.positions);
    EXPECT_EQ(list.selected, first + 4);  // pulled up to the last visible line

    // Arrows taller than the track: no step, no division, no wrapped length.
    const ZQListGeometry none = ZQListGeometry::Compute(0, 8, 0, 20, 0, 16, 40, 3);
    EXPECT_FLOAT_EQ(none.step, 0);
    EXPECT_FALSE(none.TrackPosition(x, y, {x + 12, y + 10}, &first));
    const ZQRect flat = none.DrawnThumb(x, y, 0);
    EXPECT_EQ(flat.bottom - flat.top, 3);
}

TEST(ListBoxText, FilesBreakIntoLines)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t width;
        std::vector<std::string> want;
    } cases[] = {
        {"words at a blank", "a b c\r\n", 3, {"a b", "c"}},
        {"no carriage return at the end", "one\r\ntwo", 10, {"one"}},
        {"a long word is cut", "abcdefg\r", 3, {"abc", "def", "g"}},
        {"break at the last blank", "hello world\r", 8, {"hello", "world"}},
        {"empty lines stay", "\r\r", 5, {"", ""}},
        {"width 0 reads as 1", "ab\r", 0, {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitListText(c.text, c.width), c.want) << c.what;

    // Past the size cap nothing more is read.
    std::string huge(kListTextFileCap + 10, 'x');
    huge.replace(kListTextFileCap - 1, 1, "\r");
    huge += "\r";
    const auto lines = SplitListText(huge, 1000);
    size_t total = 0;
    for (const std::string& line : lines)
        total += line.size();
    EXPECT_EQ(total, kListTextFileCap - 1);
}
