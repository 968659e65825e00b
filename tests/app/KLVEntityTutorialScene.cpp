// The tutorial tip box of the content pack over a scene: shown once until
// the tips are reset, sized round its text and picture, closed by OK, and
// on screen whatever the tip holds.
#include "app/scenes/play/KLVEntityTutorialScene.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MenuTestSteps.h"
#include "app/KLVGameRegistry.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "support/PackedGuiWorld.h"

namespace {

// Opens tips from a registry filled by hand or from the content pack, then inspects the dialog
// that lands on top of a recording host scene. The fixture publishes the registry and a current
// match globally, because the call under test is given just the host and a tip index. A test then
// runs a frame, reads the box's layout or clicks it, and looks at what the host noted on closing.
// The shown flags live in the registry, so they last from one box to the next within a test.
constexpr int32_t kTipDialog = 200;

// A scene that remembers how its last dialog closed.
class RecordingHost : public ZQEntity2DScene {
public:
    using ZQEntity2DScene::ZQEntity2DScene;
    // The id and result are copied during the callback, so tests can read them after the box has
    // gone.
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override
    {
        closedId = dialog->dialogId;
        closedResult = dialog->GetResult();
        return true;
    }
    // Neither value is -1 after the close tested here, so -1 means that no dialog has closed yet.
    int32_t closedId = -1;
    int32_t closedResult = -1;
};

class TutorialTipTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(world.definitions, 0) << "the content pack is missing";
        // The picture file is written before the sprite definition that names it.
        world.WriteImage("pic40.bmp", 100, 40, ZQColour::FromRGBA(200, 160, 60));
        ASSERT_TRUE(world.Define("class sprite\ntype pic40\nimage \"pic40.bmp\"\n"));
        publishedRegistry.emplace(&registry);
        board.id = 1;
        PlayBoardset(1);
        host = std::make_unique<RecordingHost>(world.Type("2DScene", "dialoghost"));
    }

    void TearDown() override
    {
        // The host and its dialogs go while the match and registry are still published. The match
        // must be cleared here because it is held globally and points at this fixture's board.
        host.reset();
        SetCurrentGameInstance(nullptr);
        publishedRegistry.reset();
    }

    void PlayBoardset(uint32_t id)
    {
        // A fresh match replaces the current one, and the board is shared by pointer, so changing
        // its id changes which board set is being played.
        board.id = id;
        auto match = std::make_unique<KLVGameInstance>();
        match->board = &board;
        SetCurrentGameInstance(std::move(match));
    }

    // Tutorial records of these texts; a record of index picture gets the
    // 100 x 40 picture.
    void SetTips(const std::vector<std::string>& texts, int32_t picture = -1)
    {
        registry.tutorials.clear();
        for (size_t k = 0; k < texts.size(); ++k) {
            auto record = std::make_unique<KLVTipRecord>();
            record->text = texts[k];
            // The default of -1 matches no index, so no record gets a picture.
            if (int32_t(k) == picture)
                record->entity = world.Create<ZQEntity2DGUIElement>("sprite", "pic40", ZQKindGuiElement);
            registry.tutorials.push_back(std::move(record));
        }
        // One flag per record, all cleared: the flags share the records' indices, so both must
        // have the same length.
        registry.tipShown.assign(texts.size(), 0);
    }

    // Null when no dialog is open or the top one is of another class, so tests assert on it before
    // following it.
    ZQEntityDialogScene* Box() const { return dynamic_cast<ZQEntityDialogScene*>(host->GetTopDialog()); }
    KLVEntityTutorialScene* Tip() const
    {
        return Box() ? dynamic_cast<KLVEntityTutorialScene*>(Box()->GetScene()) : nullptr;
    }

    std::string Test() const { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Members are destroyed in reverse order, so the world outlasts the registry, whose records
    // may own elements created from it.
    PackedGuiWorld world;
    KLVGameRegistry registry;
    std::optional<ZQSingleton<KLVGameRegistry>> publishedRegistry;
    Board board;
    std::unique_ptr<RecordingHost> host;
};

TEST_F(TutorialTipTest, EachTipShowsOnceUntilResetAndOnlyOnTheTutorial)
{
    SetTips({"First.", "Second."});
    EXPECT_TRUE(ShowTutorialTip(host.get(), 1));
    ASSERT_TRUE(Tip());
    EXPECT_EQ(Box()->dialogId, kTipDialog);
    EXPECT_TRUE(host->modal);
    host->CloseAllDialogs(0);
    EXPECT_FALSE(ShowTutorialTip(host.get(), 1)) << "shown once";
    // Two records have indices 0 and 1, so 2 is the first index past the end.
    EXPECT_FALSE(ShowTutorialTip(host.get(), 2)) << "no such record";
    EXPECT_FALSE(ShowTutorialTip(host.get(), -1));
    registry.ResetTutorialTips();
    EXPECT_TRUE(ShowTutorialTip(host.get(), 1)) << "the menu's reset shows it again";
    host->CloseAllDialogs(0);

    PlayBoardset(2);
    // The flags are cleared again so that the board set alone can explain the refusal below.
    registry.ResetTutorialTips();
    EXPECT_FALSE(ShowTutorialTip(host.get(), 0)) << "another board set shows no tips";
    EXPECT_EQ(host->GetOpenDialogCount(), 0u);
}

TEST_F(TutorialTipTest, TheBoxFitsItsTextAndPictureAndIsCentredBySize)
{
    const std::string text = "Break the bricks and guard your end zone.";
    // Both tips carry the same text, so any difference in height comes from the picture: its 40
    // pixels plus a gap of 10 make the 50 below.
    SetTips({text, text}, 1);
    struct Case {
        int32_t tip;
        int32_t extra; // picture height and gap above the text
    };
    // Kept from the first pass for the second, so the case without a picture has to come first.
    int32_t plainHeight = 0;
    for (const Case& c : {Case{0, 0}, Case{1, 50}}) {
        SCOPED_TRACE(c.tip);
        ASSERT_TRUE(ShowTutorialTip(host.get(), c.tip));
        world.Step(*host);
        const ZQEntityDialogScene* box = Box();
        const KLVEntityTutorialSceneType* own = Tip()->TutorialType();
        const int32_t borderW = box->GetFrame()->GetBorderWidth();
        const int32_t borderH = box->GetFrame()->GetBorderHeight();
        int32_t textW = 0, textH = 0;
        own->text->element->GetIntProperty(GuiProp_TextWidth, &textW);
        own->text->element->GetIntProperty(GuiProp_TextHeight, &textH);
        // The text must be wider than the 100-pixel picture, or the picture and not the text could
        // set the box's width.
        EXPECT_GT(textW, 100);
        EXPECT_EQ(box->width, borderW + textW);
        // The 30 pixels below the text hold the 8-pixel gap and leave 22 for the OK button and its
        // margin.
        EXPECT_EQ(box->height, borderH + c.extra + textH + 30);
        // The text is placed by its middle but OK by its left edge: with a text 300 wide the text
        // sits at 150 and the 80-wide button at 110.
        EXPECT_EQ(own->text->position.x, textW / 2) << "centred in the client area";
        EXPECT_EQ(own->text->position.y, c.extra);
        EXPECT_EQ(own->okButton->position.y, textH + c.extra + 8) << "OK sits 8 px under the text";
        EXPECT_EQ(own->okButton->position.x, (textW - 80) / 2);
        EXPECT_EQ(box->x, (640 - box->width) / 2);
        EXPECT_EQ(box->y, (480 - box->height) / 2);
        if (c.extra == 0)
            plainHeight = box->height;
        else
            EXPECT_EQ(box->height, plainHeight + 50) << "the picture makes the box taller by itself and its gap";
        world.Save(Test(), c.extra ? "with-picture" : "text-only");
        host->CloseAllDialogs(0);
        world.Step(*host);
    }
}

TEST_F(TutorialTipTest, OkClosesTheBoxWithZero)
{
    SetTips({"Click OK."});
    ASSERT_TRUE(ShowTutorialTip(host.get(), 0));
    world.Step(*host);
    // A value that OK must overwrite; otherwise a result that was 0 from the start would pass too.
    Box()->result = 77;
    world.Click(*host, PlacementCentre(Tip()->TutorialType()->okButton));
    EXPECT_EQ(host->GetOpenDialogCount(), 0u);
    EXPECT_EQ(host->closedId, kTipDialog);
    EXPECT_EQ(host->closedResult, 0);
    EXPECT_FALSE(host->modal);
}

TEST_F(TutorialTipTest, ALongTipStaysOnScreen)
{
    std::string words;
    while (words.size() < 2000)
        words += "Keep the balls out of your end zone and send them into the other. ";
    const std::string unbroken(400, 'W');
    const std::string lines = std::string(60, '\r') + "last";
    // Four ways to outgrow the screen: many words, one word with no place to wrap, sixty line
    // breaks, and the long words again with a picture taking height from them.
    SetTips({words, unbroken, lines, words}, 3);
    for (int32_t tip = 0; tip < 4; ++tip) {
        SCOPED_TRACE(tip);
        ASSERT_TRUE(ShowTutorialTip(host.get(), tip));
        world.Step(*host);
        const ZQEntityDialogScene* box = Box();
        // Limits of 620 by 460 leave a margin of 10 pixels on each side of a centred box on the
        // 640 x 480 screen.
        EXPECT_LE(box->width, 620);
        EXPECT_LE(box->height, 460);
        EXPECT_GE(box->x, 0);
        EXPECT_GE(box->y, 0);
        EXPECT_LE(box->x + box->width, 640);
        EXPECT_LE(box->y + box->height, 480);
        // These rectangles are in screen coordinates, hence the comparison with the box's own
        // position.
        ZQRect ok;
        Tip()->TutorialType()->okButton->element->GetRect(&ok);
        EXPECT_GE(ok.left, box->x);
        EXPECT_LE(ok.right, box->x + box->width);
        EXPECT_LE(ok.bottom, box->y + box->height) << "OK is still inside the box";
        ZQRect text;
        Tip()->TutorialType()->text->element->GetRect(&text);
        EXPECT_LE(text.bottom, ok.top) << "the text ends above OK";
        if (tip == 3)
            world.Save(Test(), "long-with-picture");
        host->CloseAllDialogs(0);
        world.Step(*host);
    }
}

TEST_F(TutorialTipTest, ThePacksTipsCoverEveryMomentThatAsksForOne)
{
    registry.LoadTips();
    ASSERT_GE(registry.tutorials.size(), 23u);
    for (size_t k = 0; k < registry.tutorials.size(); ++k)
        EXPECT_FALSE(registry.tutorials[k]->text.empty()) << "record " << k;
    const std::string frames[] = {"first-tip", "punch-tip"};
    // Indices into the pack's records, paired by position with the frame names above.
    const int32_t shown[] = {0, 11};
    for (size_t k = 0; k < std::size(shown); ++k) {
        ASSERT_TRUE(ShowTutorialTip(host.get(), shown[k]));
        ASSERT_TRUE(Tip()->tip && Tip()->tip->entity) << "the tip has its picture";
        world.Step(*host);
        world.Save(Test(), frames[k]);
        host->CloseAllDialogs(0);
        world.Step(*host);
    }
}

} // namespace
