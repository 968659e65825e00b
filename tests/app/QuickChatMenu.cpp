// The quick-chat menu: the lines of "QuickChat.txt" become a tree by their
// digit paths; the caps keep a hostile file small.
#include <gtest/gtest.h>

#include <string>

#include "app/scenes/play/QuickChatMenu.h"

namespace {

// CR LF, LF and a lone CR each end a line. The x in "3x1" is passed over, so the path is 31 and
// node 3 exists before "3 Replies" names it. Listing sorts by digit and leaves out 0, which Find
// still reaches; 7 and 8 have no text and add no node.
TEST(QuickChatMenu, LinesBecomeATreeByTheirDigits)
{
    QuickChatMenu menu;
    menu.Parse("  5 Nice shot  \r\n2 Talk\n24 Later\r3x1 Thanks\r\n3 Replies\r\n; note\r\n7\r\n8   \r\n0 Hidden\r\n");
    EXPECT_EQ(QuickChatMenu::Listing(menu.Root()), "2. Talk\r\n3. Replies\r\n5. Nice shot");
    EXPECT_EQ(QuickChatMenu::Listing(menu.Find("3")), "1. Thanks");
    EXPECT_EQ(QuickChatMenu::Listing(menu.Find("2")), "4. Later");
    ASSERT_NE(menu.Find("0"), nullptr);
    EXPECT_EQ(menu.Find("0")->text, "Hidden");
    EXPECT_EQ(menu.Find("7"), nullptr);
    EXPECT_EQ(menu.Find("8"), nullptr);
}

TEST(QuickChatMenu, ANodeMadeOnTheWayKeepsThePlaceholderUntilNamed)
{
    QuickChatMenu menu;
    menu.Parse("12 Deep\r\n");
    ASSERT_NE(menu.Find("1"), nullptr);
    EXPECT_EQ(menu.Find("1")->text, QuickChatMenu::kPlaceholder);
    // Naming a node changes its text and keeps the children already under it.
    menu.InsertLine("1 Named");
    EXPECT_EQ(menu.Find("1")->text, "Named");
    EXPECT_EQ(menu.Find("12")->text, "Deep");
}

TEST(QuickChatMenu, CapsRefuseLongPathsLongTextsManyEntriesAndBigFiles)
{
    QuickChatMenu menu;
    menu.Parse("123456 Six\r\n1234567 Seven\r\n");
    EXPECT_NE(menu.Find("123456"), nullptr);
    EXPECT_EQ(menu.Find("1234567"), nullptr);

    menu.Parse("1 " + std::string(QuickChatMenu::kMaxTextBytes, 'a') + "\r\n2 " +
               std::string(QuickChatMenu::kMaxTextBytes + 1, 'b'));
    EXPECT_NE(menu.Find("1"), nullptr);
    EXPECT_EQ(menu.Find("2"), nullptr);

    std::string many;
    for (int k = 0; k < 600; ++k)
        many += std::to_string(100000 + k) + " x\r\n";
    // Six digits fit the path cap, so the entry cap alone stops this list: 100000 to 100499 are
    // the 500 kept. Nodes made on the way, such as 1 and 10, do not count.
    menu.Parse(many);
    EXPECT_NE(menu.Find(std::to_string(100000 + 499)), nullptr);
    EXPECT_EQ(menu.Find(std::to_string(100000 + 500)), nullptr);

    menu.Parse(std::string(QuickChatMenu::kMaxFileBytes + 1, '1'));
    // An oversized file leaves no tree, not even the one from the Parse before.
    EXPECT_EQ(menu.Root(), nullptr);
}

TEST(QuickChatMenu, BytesAboveTheAsciiRangeAreBlanksBeforeThePathAndSkippedInIt)
{
    QuickChatMenu menu;
    // The literal is split after \xf0 because a hex escape would take the 2 as one more digit.
    menu.Parse("\xb9 1 High\r\n4\xf0" "2 Two\r\n\xe9note 9\r\n");
    ASSERT_NE(menu.Find("1"), nullptr);
    EXPECT_EQ(menu.Find("1")->text, "High");
    ASSERT_NE(menu.Find("42"), nullptr);
    EXPECT_EQ(menu.Find("42")->text, "Two");
    EXPECT_EQ(menu.Find("9"), nullptr);
}

}  // namespace
