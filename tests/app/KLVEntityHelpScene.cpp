// The online help box of the content pack over a test scene: paging round
// its help files, closing, scrolling, and no pages at all.
#include "app/scenes/KLVEntityHelpScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MenuTestSteps.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "support/FileTestFolder.h"
#include "support/PackedGuiWorld.h"

namespace {

// Keeps the result a dialog closes with, so a test can read it once the box has left the host.
class RecordingHost : public ZQEntity2DScene {
public:
    using ZQEntity2DScene::ZQEntity2DScene;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override
    {
        closedResult = dialog->GetResult();
        return true;
    }
    int32_t closedResult = -1;
};

class HelpSceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(world.definitions, 0) << "the content pack is missing";
        host = std::make_unique<RecordingHost>(world.Type("2DScene", "dialoghost"));
        // The box's pictures load once, through the pack.
        Open();
        // Closing the warm-up box keeps it out of the open-dialog counts the tests check later.
        host->CloseAllDialogs(0);
        world.Step(*host);
    }

    // The box, centred over the host; its pages are listed through files
    // when given, else through the pack.
    void Open(ZQFileSystem* files = nullptr)
    {
        // The global file system is swapped only while the box is created, since the scene lists
        // its pages then. It is put back before the first ASSERT, because a failed ASSERT returns
        // from Open and would leave the global pointing at a test's own file system.
        ZQFileSystem* before = CurrentFileSystem;
        if (files)
            CurrentFileSystem = files;
        auto box = world.Create<ZQEntityDialogScene>("ZQDialogScene", "gamehelpbox", ZQKindDialogScene);
        CurrentFileSystem = before;
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->GetScene() && box->GetScene()->GetType()->IsA(KLVKindHelpScene));
        // A box 400 wide, for example, starts at x 120 on the 640 wide screen.
        box->SetPosition({(640 - box->width) / 2, (480 - box->height) / 2});
        // Ownership passes to the host here, so the position has to be set first and tests reach
        // the box again through Help().
        host->ShowDialog(5, std::move(box), DefaultDialogClosedCallback, nullptr, true);
        world.Step(*host);
    }

    // Only these help files (name, text) are found.
    void OpenWithPages(const std::vector<std::pair<std::string, std::string>>& pages)
    {
        for (const auto& [name, text] : pages)
            own.Write("resources/help/online/" + name, text);
        // A decoy one folder above the pages: a listing not limited to the online folder would
        // count two pages where the one-page test expects one.
        own.Write("resources/help/Elsewhere.help", "not a page of the online help");
        ownFiles.Mount(std::make_unique<ZQPosixFileManager>(), own.Path() + "/");
        Open(&ownFiles);
    }

    // Answers null when no dialog is open or the top one holds no help scene. List() and
    // FirstLine() dereference the result, so they need an open help box.
    KLVEntityHelpScene* Help() const
    {
        auto* box = dynamic_cast<ZQEntityDialogScene*>(host->GetTopDialog());
        return box ? dynamic_cast<KLVEntityHelpScene*>(box->GetScene()) : nullptr;
    }

    ZQEntity2DGUIElement* List() const { return Help()->HelpType()->helpText->element.get(); }

    // Reads item 0 of the page whatever the scroll position. An empty page and an element that is
    // no list box both give an empty string.
    std::string FirstLine() const
    {
        intptr_t index = 0;
        int32_t count = 0;
        List()->GetIntProperty(GuiProp_ListItemCount, &count);
        std::string line;
        auto* list = dynamic_cast<ZQEntity2DGUIListBox*>(List());
        if (count > 0 && list)
            line = list->Model().Items()[size_t(index)].text;
        return line;
    }

    // The click enters through the host, so it takes the same route to the button as a player's
    // click.
    void Press(const ScenePlacement* button) { world.Click(*host, PlacementCentre(button)); }

    std::string Test() const { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Members are destroyed in reverse order, so the host and its boxes go while the file systems
    // and the world still exist.
    PackedGuiWorld world;
    FileTestFolder own;
    ZQFileSystem ownFiles;
    std::unique_ptr<RecordingHost> host;
};

TEST_F(HelpSceneTest, ThePacksPagesTurnRoundBothWays)
{
    Open();
    ASSERT_TRUE(Help());
    ASSERT_EQ(Help()->pages.size(), 3u) << "only the online folder's pages";
    const KLVEntityHelpSceneType* own = Help()->HelpType();
    EXPECT_EQ(FirstLine(), "GAME ROOMS");
    world.Save(Test(), "first-page");
    // The page index runs 0, 2, 0, 1 over the three clicks, which covers the wrap in both
    // directions and one plain step.
    Press(own->prev);
    EXPECT_EQ(Help()->current, 2u) << "Prev on the first page shows the last";
    EXPECT_EQ(FirstLine(), "HOSTING AND JOINING GAMES");
    Press(own->next);
    Press(own->next);
    EXPECT_EQ(FirstLine(), "PLAYERS AND CHAT");
    world.Save(Test(), "second-page");
}

// What the pages tell matches the game: the match chat's keys and the
// buttons that watching a game uses.
TEST_F(HelpSceneTest, ThePacksPagesNameTheKeysAndButtonsTheGameHas)
{
    Open();
    ASSERT_TRUE(Help());
    std::string all;
    // Starting on page 0 and pressing Next once per page visits each page once and ends back on
    // the first.
    for (size_t page = 0; page < Help()->pages.size(); ++page) {
        auto* list = dynamic_cast<ZQEntity2DGUIListBox*>(List());
        ASSERT_NE(list, nullptr);
        // The space between items lets a phrase that is split over two list lines still be found,
        // such as "grave" followed by "accent".
        for (const ListItem& item : list->Model().Items())
            all += item.text + " ";
        Press(Help()->HelpType()->next);
    }
    for (const char* told : {"Tab", "grave accent", "Full"})
        EXPECT_NE(all.find(told), std::string::npos) << told;
    // The search is exact, including case and the full stop in "Spectate.", so the bare word may
    // still appear.
    for (const char* wrong : {"press Enter to chat", "a digit opens", "Spectate."})
        EXPECT_EQ(all.find(wrong), std::string::npos) << wrong;
}

TEST_F(HelpSceneTest, OnePageShowsAgainAndNoPagesMoveNothing)
{
    OpenWithPages({{"only.help", "ONLY\r\nthe one page\r\n"}});
    ASSERT_EQ(Help()->pages.size(), 1u);
    const KLVEntityHelpSceneType* own = Help()->HelpType();
    // With a single page both directions wrap from index 0 back to index 0, and the text must stay
    // in the list.
    for (const ScenePlacement* button : {own->next, own->prev}) {
        Press(button);
        EXPECT_EQ(Help()->current, 0u);
        EXPECT_EQ(FirstLine(), "ONLY");
    }
    host->CloseAllDialogs(0);
    world.Step(*host);

    // Nothing is written here, so even the online help folder does not exist.
    FileTestFolder empty;
    ZQFileSystem none;
    none.Mount(std::make_unique<ZQPosixFileManager>(), empty.Path() + "/");
    Open(&none);
    ASSERT_TRUE(Help()->pages.empty());
    EXPECT_EQ(Help()->CurrentPage(), "");
    // With no pages, a wrap by remainder would divide by zero and a step back from 0 would
    // underflow. The last Next would show an index left bad by Prev.
    for (const ScenePlacement* button : {own->next, own->prev, own->next}) {
        Press(button);
        EXPECT_EQ(Help()->CurrentPage(), "") << "no page to move to";
        EXPECT_EQ(host->GetOpenDialogCount(), 1u);
    }
}

TEST_F(HelpSceneTest, EscapeAndCloseBothCloseWithOne)
{
    struct Case {
        const char* how;
        bool escape;
    };
    for (const Case& c : {Case{"escape", true}, Case{"close", false}}) {
        SCOPED_TRACE(c.how);
        Open();
        // Without this reset the second case could pass on the 1 left by the first.
        host->closedResult = -1;
        if (c.escape)
            world.Key(*host, 27);
        else
            Press(Help()->HelpType()->close);
        EXPECT_EQ(host->GetOpenDialogCount(), 0u);
        EXPECT_EQ(host->closedResult, 1);
    }
}

TEST_F(HelpSceneTest, TheWheelScrollsThePage)
{
    // The 41 lines have to exceed the height of the list, or there would be nothing to scroll.
    std::string text = "TOP\r\n";
    for (int k = 1; k <= 40; ++k)
        text += "line " + std::to_string(k) + "\r\n";
    OpenWithPages({{"long.help", text}});
    int32_t first = -1;
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(Help()->OnMouseWheel(-120), 1);
        world.Step(*host);
    }
    List()->GetIntProperty(GuiProp_ListFirstVisible, &first);
    EXPECT_GT(first, 0) << "turning the wheel down scrolls down";
    // Twice as many turns up as down, so the list reaches the top and the surplus turns must leave
    // it at 0.
    for (int k = 0; k < 40; ++k) {
        Help()->OnMouseWheel(120);
        world.Step(*host);
    }
    List()->GetIntProperty(GuiProp_ListFirstVisible, &first);
    EXPECT_EQ(first, 0) << "and up again to the top";
}

} // namespace
