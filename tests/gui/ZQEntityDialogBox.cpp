// Dialog boxes, message boxes, input boxes and dialog scenes, with the
// content pack's boxes, driven by mouse and keys over a scene.
#include "gui/dialogs/ZQEntityDialogBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ZQInputEvent.h"
#include "engine/platform/ZQSDLEventTranslator.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityInputBox.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/highscores/ZQEntityHighScoreInputScene.h"
#include "support/PackedGuiWorld.h"

namespace {

// No expected result below is -1 (they are 0 to 4 and 99), so a callback that never ran can be
// told from a box closed with 0.
constexpr int32_t kStillOpen = -1;

struct Closed {
    int32_t id = 0;
    int32_t result = kStillOpen;
    std::string typed;
};
// Global because Record is a plain function and has no fixture to write to. SetUp clears it before
// each test.
Closed lastClosed;

// Copies the values out so that the checks need not touch the box after it has closed. Only an
// input box writes typed; closing any other box leaves the earlier text there.
bool Record(ZQEntity2DScene*, ZQEntityDialogBox* dialog)
{
    lastClosed.id = dialog->dialogId;
    lastClosed.result = dialog->result;
    if (auto* input = dynamic_cast<ZQEntityInputBox*>(dialog))
        lastClosed.typed = input->inputText;
    return true;
}

// Whole-number halves, so an odd size rounds towards the top left; a 150 x 32 button gives the
// offset 75, 16.
ZQPoint Centre(const ZQEntity2DGUIElement& element)
{
    return {element.x + element.width / 2, element.y + element.height / 2};
}

class DialogTest : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use scene without
    // checking it.
    void SetUp() override
    {
        lastClosed = {};
        ASSERT_GT(world.definitions, 0) << "the content pack is missing";
        scene = world.HostScene();
        ASSERT_TRUE(scene);
    }

    // Shows the box under id 7 and runs one frame before handing it out, so callers read positions
    // and sizes after that frame. The result is null when the top dialog is no message box, hence
    // the ASSERT_TRUE after each call.
    ZQEntityMessageBox* OpenMessage(uint32_t buttons, const std::string& text = "Leave the game?")
    {
        scene->ShowMessageBox(text, 7, buttons, Record, nullptr);
        auto* box = dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog());
        if (box)
            world.Step(*scene);
        return box;
    }

    // Works as OpenMessage does, under id 8; length is the greatest number of characters the field
    // accepts.
    ZQEntityInputBox* OpenInput(const std::string& initial, int32_t length)
    {
        scene->ShowInputBox("Name of the new game room:", initial, length, 8, Record, nullptr);
        auto* box = dynamic_cast<ZQEntityInputBox*>(scene->GetTopDialog());
        if (box)
            world.Step(*scene);
        return box;
    }

    std::string Test() const { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Declared before scene, so it is destroyed after it: members go in reverse order, and the
    // scene must not outlive the world it came from.
    PackedGuiWorld world;
    std::unique_ptr<ZQEntity2DScene> scene;
};

} // namespace

TEST_F(DialogTest, MessageBoxButtonMasksAndTheirKeys)
{
    // The mask adds up button bits: 1 is answered by Enter (13) with result 1, 2 by Y with 2, 4 by
    // N with 3, and 8 by Escape (27) with 4. So 9 is 1 + 8 and 6 is 2 + 4. Escape closes with 0
    // when bit 8 is absent, while Enter without bit 1 does nothing.
    const struct {
        uint32_t mask;
        int32_t key;
        int32_t result;
    } cases[] = {
        {9, 13, 1}, {9, 27, 4}, {9, 'y', kStillOpen}, {1, 13, 1},  {1, 27, 0},
        {6, 'y', 2}, {6, 'Y', 2}, {6, 'N', 3},        {6, 'n', 3}, {6, 27, 0},
        {6, 13, kStillOpen}, {8, 27, 4}, {8, 13, kStillOpen}, {15, 'x', kStillOpen},
    };
    for (const auto& c : cases) {
        // Drops whatever the previous case or its CloseAllDialogs recorded; a row that expects
        // kStillOpen would otherwise read an old result.
        lastClosed = {};
        ZQEntityMessageBox* box = OpenMessage(c.mask);
        ASSERT_TRUE(box);
        EXPECT_EQ(scene->OnKeyDown(c.key), 1) << "a modal box takes every key";
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << ", key " << c.key);
        EXPECT_EQ(lastClosed.result, c.result);
        // The key may have closed the box, so the pointer serves only to identify it here and is
        // not followed.
        EXPECT_EQ(scene->IsDialogOpen(box), c.result == kStillOpen);
        // Rows that expect kStillOpen leave their box up, and it must not remain beneath the next
        // one.
        scene->CloseAllDialogs(0);
        world.Step(*scene);
    }
}

TEST_F(DialogTest, MessageBoxSizesItselfToItsButtonsAndClicksClose)
{
    ZQEntityMessageBox* box = OpenMessage(9);
    ASSERT_TRUE(box);
    // Two 150 x 32 buttons and the gap between them.
    EXPECT_EQ(box->buttonRowWidth, 310);
    // Ten pixels more than the 32 of a button; the width is 150 + 10 + 150 = 310.
    EXPECT_EQ(box->buttonRowHeight, 42);
    EXPECT_GE(box->width, 310 + 20);
    // Centred on the 640 x 480 screen, with the same rounding down as whole-number division.
    EXPECT_EQ(box->x, (640 - box->width) / 2);
    EXPECT_EQ(box->y, (480 - box->height) / 2);
    world.MoveMouse(*scene, {box->x + box->width / 2, box->y + box->height - 30});
    world.Save(Test(), "message-box");

    auto* cancel = box->BoxType()->children.Get(ZQEntityMessageBoxType::CancelButton);
    ASSERT_TRUE(cancel);
    world.Click(*scene, Centre(*cancel));
    EXPECT_EQ(lastClosed.result, 4);
    EXPECT_EQ(lastClosed.id, 7);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    // The scene's modal state has to go with its last box, or input would stay held back from the
    // scene.
    EXPECT_FALSE(scene->modal);

    // A question shows Yes and No, the pack's buttons of the same size.
    ZQEntityMessageBox* question = OpenMessage(6);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->buttonRowWidth, 310);
    auto* no = question->BoxType()->children.Get(ZQEntityMessageBoxType::NoButton);
    ASSERT_TRUE(no);
    world.MoveMouse(*scene, Centre(*no));
    world.Save(Test(), "question-box");
    world.Click(*scene, Centre(*no));
    EXPECT_EQ(lastClosed.result, 3);

    // Without buttons or text the box keeps its least size.
    ZQEntityMessageBox* bare = OpenMessage(0, "");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->buttonRowWidth, 0);
    EXPECT_GE(bare->width, ZQEntityMessageBox::kMinWidth);
    EXPECT_GE(bare->height, ZQEntityMessageBox::kMinHeight);
}

TEST_F(DialogTest, DraggingByTheTitleBarStaysOnTheScreen)
{
    ZQEntityMessageBox* box = OpenMessage(1);
    ASSERT_TRUE(box);
    // The grip lies 40 pixels right of and 10 below the box's corner, and the drag keeps that
    // distance: moving 25 to the right puts x at grip.x + 25 - 40, which is the old x plus 25.
    const ZQPoint grip{box->x + 40, box->y + 10};
    world.MoveMouse(*scene, grip);
    EXPECT_EQ(scene->OnMouseDown(grip, 1), 1);
    ASSERT_TRUE(box->dragging);
    world.MoveMouse(*scene, {grip.x + 25, grip.y + 30});
    EXPECT_EQ(box->x, grip.x + 25 - 40);
    // Far beyond the screen, so the box stops with its right and bottom edges on 640 and 480. The
    // opposite move below stops it at 0, 0.
    world.MoveMouse(*scene, {5000, 5000});
    EXPECT_EQ(box->x, 640 - box->width);
    EXPECT_EQ(box->y, 480 - box->height);
    world.Save(Test(), "dragged-to-the-corner");
    world.MoveMouse(*scene, {-5000, -5000});
    EXPECT_EQ(box->x, 0);
    EXPECT_EQ(box->y, 0);
    // The release lies off the screen and outside the box, yet the box must still receive it, or
    // the drag would go on with no button held.
    EXPECT_EQ(scene->OnMouseUp({-5000, -5000}, 1), 1);
    EXPECT_FALSE(box->dragging);
    world.MoveMouse(*scene, {300, 300});
    EXPECT_EQ(box->x, 0) << "the drag ended with the release";
    EXPECT_EQ(lastClosed.result, kStillOpen);
}

TEST_F(DialogTest, CloseBoxClosesWithResultZero)
{
    ZQEntityMessageBox* box = OpenMessage(9);
    ASSERT_TRUE(box);
    // A point 16 pixels in from the right edge and 15 below the top. The press alone closes the
    // box, and with 0 rather than the 4 of its Cancel button.
    const ZQPoint closeBox{box->x + box->width - 16, box->y + 15};
    world.MoveMouse(*scene, closeBox);
    world.Save(Test(), "close-box-lit");
    scene->OnMouseDown(closeBox, 1);
    EXPECT_EQ(lastClosed.result, 0);
    EXPECT_FALSE(scene->IsDialogOpen(box));
}

// Whether any dirty rectangle of the screen takes in the whole of rect.
bool Marked(const ZQScreen2D& screen, const ZQRect& rect)
{
    // One rectangle must hold all of rect; two that cover half each do not count.
    for (const ZQRect& dirty : *screen.GetDirtyRects())
        if (dirty.Contains(rect))
            return true;
    return false;
}

// A message box's parts mark their own changes, so an idle box asks for no
// drawing at all; only what changes is marked, down to the close box's
// hover outline. An input box, whose caret moves without marking itself, is
// still redrawn every frame.
TEST_F(DialogTest, AnIdleMessageBoxMarksOnlyWhatChanges)
{
    ZQEntityMessageBox* box = OpenMessage(9);
    ASSERT_TRUE(box);
    // Parks the mouse away from the box and lets a frame pass, so that no leftover hover change is
    // marked once the rectangles are reset.
    world.MoveMouse(*scene, {5, 5});
    world.Step(*scene);
    world.screen.ResetDirtyRects();
    scene->Think(16.0f);
    // (The animated cursor in the corner goes on marking itself.)
    ZQRect overlap;
    // ZQRect takes left, right, top, bottom. Intersect needs somewhere to put the shared part, but
    // only its answer matters here.
    for (const ZQRect& dirty : *world.screen.GetDirtyRects())
        EXPECT_FALSE(dirty.Intersect(ZQRect{box->x, box->x + box->width, box->y, box->y + box->height}, &overlap));

    auto* frame = dynamic_cast<ZQEntityDrawnFrame*>(box->GetFrame());
    ASSERT_TRUE(frame);
    const ZQRect closeBox = frame->CloseBox();
    // The outline runs one pixel left of and above the box, and along its
    // right and bottom edges.
    const ZQRect outline{closeBox.left - 1, closeBox.right + 1, closeBox.top - 1, closeBox.bottom + 1};
    // The first point lights the close box and the second puts it out again. Both changes must
    // mark the outline, since the old one has to be erased as well as drawn.
    for (const ZQPoint at : {ZQPoint{closeBox.left + 2, closeBox.top + 2}, ZQPoint{5, 5}}) {
        // Sets the shared mouse position directly and sends no event, so the hover change has to
        // be noticed by Think itself.
        MousePosition = at;
        scene->Think(16.0f);
        EXPECT_TRUE(Marked(world.screen, outline)) << at.x << ", " << at.y;
        EXPECT_FALSE(Marked(world.screen, ZQRect{box->x, box->x + box->width, box->y, box->y + box->height}));
        // Without this the second pass could succeed on the marks of the first.
        world.screen.ResetDirtyRects();
    }

    scene->ShowInputBox("Your name?", "", 8, 5, Record, nullptr);
    auto* input = dynamic_cast<ZQEntityInputBox*>(scene->GetTopDialog());
    ASSERT_TRUE(input);
    world.Step(*scene);
    world.screen.ResetDirtyRects();
    scene->Think(16.0f);
    EXPECT_TRUE(Marked(world.screen, ZQRect{input->x, input->x + input->width, input->y, input->y + input->height}));
}

TEST_F(DialogTest, TimeOutCountsDownInTheTitleAndClosesWith99)
{
    scene->ShowTimedMessageBox("Your opponent left.", 3000.0f, 9, 1, Record, nullptr);
    auto* box = dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog());
    ASSERT_TRUE(box);
    world.Step(*scene, 16.0f);
    // Seconds are rounded down: 3000 - 16 = 2984 ms left shows as 2.
    EXPECT_EQ(box->GetFrame()->GetTitle(), "Kolvane (2)");
    EXPECT_EQ(scene->OnKeyDown('q'), 1);
    EXPECT_TRUE(box->countingDown) << "a message box's keys do not stop the countdown";
    world.Save(Test(), "counting-down");
    // At 16 ms a frame, 200 frames make 3200 ms, more than the 2984 left, so the box times out
    // within the loop; the bound keeps a stuck countdown from hanging the test.
    for (int frame = 0; frame < 200 && scene->IsDialogOpen(box); ++frame)
        world.Step(*scene, 16.0f);
    EXPECT_EQ(lastClosed.result, 99);
    EXPECT_FALSE(scene->IsDialogOpen(box));

    // A release anywhere reaches a modal box and stops its countdown.
    scene->ShowTimedMessageBox("Waiting", 3000.0f, 9, 1, Record, nullptr);
    box = dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog());
    ASSERT_TRUE(box);
    world.Step(*scene, 1500.0f);
    scene->OnMouseUp({5, 5}, 1);
    EXPECT_FALSE(box->countingDown);
    EXPECT_EQ(box->GetFrame()->GetTitle(), "Kolvane");
    // Runs well past the 3000 ms, so a countdown that was only hidden from the title would close
    // the box here.
    world.Step(*scene, 5000.0f);
    EXPECT_TRUE(scene->IsDialogOpen(box));
}

TEST_F(DialogTest, TitleIsNeverAFormat)
{
    // The title holds printf directives that would look for arguments nobody passed if it were
    // used as a format. It must come out letter for letter with only the countdown added: 2500 -
    // 16 = 2484 ms gives 2.
    ASSERT_TRUE(world.Define("class ZQDialogBox\ntype percent\nFrameEnt ZQVectorFrame,vectorframe\n"
                             "Title \"100%s %n %d\"\nTimeOut 2500\nWidth 300\nHeight 100\n"));
    auto box = world.Create<ZQEntityDialogBox>("ZQDialogBox", "percent", ZQKindDialogBox);
    ASSERT_TRUE(box);
    box->Think(16.0f);
    EXPECT_EQ(box->GetFrame()->GetTitle(), "100%s %n %d (2)");
}

TEST_F(DialogTest, DialogsTakeDoubleClicksAndWheelsButNotOutsidePresses)
{
    ASSERT_TRUE(world.Define("class ZQDialogBox\ntype plain\nFrameEnt ZQVectorFrame,vectorframe\n"
                             "Width 200\nHeight 100\n"));
    auto dialog = world.Create<ZQEntityDialogBox>("ZQDialogBox", "plain", ZQKindDialogBox);
    ASSERT_TRUE(dialog);
    dialog->SetPosition({100, 100});
    // The dialog is moved into the scene here, so the returned pointer is the one to use from now
    // on.
    ZQEntityDialogBox* shown = scene->ShowDialog(3, std::move(dialog), Record, nullptr, false);
    // The box covers 100 to 300 across and 100 to 200 down, so 5, 5 lies outside it. Double clicks
    // and the wheel are taken even there, but a press is not.
    EXPECT_EQ(scene->OnDoubleClick({5, 5}, 1), 1);
    EXPECT_EQ(scene->OnMouseWheel(-1), 1);
    EXPECT_EQ(scene->OnMouseDown({5, 5}, 1), 0);
    EXPECT_EQ(scene->OnMouseDown({150, 150}, 1), 1);
    EXPECT_EQ(scene->OnMouseUp({100, 150}, 1), 0) << "the left edge is outside";
    EXPECT_EQ(scene->OnKeyDown('a'), 0);
    EXPECT_TRUE(scene->IsDialogOpen(shown));
}

TEST_F(DialogTest, InputBoxLengthsAndResults)
{
    ZQEntityInputBox* box = OpenInput("Ro", 10);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->inputText, "Ro");
    auto* field = box->BoxType()->children.Get(ZQEntityInputBoxType::Input);
    ASSERT_TRUE(field);
    // Measures ten W's in the field's own font, so the expected width holds for whatever font the
    // pack supplies. The field is at least 300 wide plus 10, and the real text is put back before
    // typing starts.
    field->SetStringProperty(GuiProp_TextSet, std::string(10, 'W'));
    field->Think(0.0f);
    int32_t tenWide = 0;
    field->GetIntProperty(GuiProp_TextWidth, &tenWide);
    EXPECT_EQ(box->fieldWidth, std::max(300, tenWide) + 10);
    field->SetStringProperty(GuiProp_TextSet, box->inputText);

    // Two characters are there already and the limit is 10, so "om of tw" fits and the last four
    // letters are dropped.
    for (const char c : std::string("om of twelve"))
        world.Key(*scene, c);
    EXPECT_EQ(box->inputText, "Room of tw") << "the eleventh character is refused";
    world.Save(Test(), "input-box");
    world.Key(*scene, 13);
    // Enter gives 3 in an input box, where a message box gives 1; Escape gives 4 in both.
    EXPECT_EQ(lastClosed.result, 3);
    EXPECT_EQ(lastClosed.typed, "Room of tw");

    box = OpenInput("", 10);
    ASSERT_TRUE(box);
    world.Key(*scene, 'x');
    world.Key(*scene, 27);
    EXPECT_EQ(lastClosed.result, 4);

    box = OpenInput("", 10);
    ASSERT_TRUE(box);
    auto* ok = box->BoxType()->children.Get(ZQEntityInputBoxType::OKButton);
    ASSERT_TRUE(ok);
    world.Key(*scene, 'z');
    // The OK button must give the same result and text as Enter.
    world.Click(*scene, Centre(*ok));
    EXPECT_EQ(lastClosed.result, 3);
    EXPECT_EQ(lastClosed.typed, "z");
}

TEST_F(DialogTest, InputLengthIsClampedAndTheFieldsFilterApplies)
{
    auto box = world.Create<ZQEntityInputBox>("ZQInputBox", "inputbox", ZQKindInputBox);
    ASSERT_TRUE(box);
    // Lengths below 0 become 0 and those above 1024 become 1024. Only the first entry names
    // std::pair, because the list's type is deduced from it.
    for (const auto& [asked, kept] : {std::pair{-5, 0u}, {0, 0u}, {1 << 30, 1024u}, {1024, 1024u}, {33, 33u}}) {
        box->SetInput(asked, "");
        EXPECT_EQ(box->maxLength, kept) << asked;
    }
    // A length of 0 means no characters at all, not an unlimited field.
    box->SetInput(-1, "");
    box->OnKeyDown('a');
    EXPECT_EQ(box->inputText, "");

    ASSERT_TRUE(world.Define("class text\ntype digitsonly\nFontEnt font,sysfont\nNumbersOnly 1\n"));
    ASSERT_TRUE(world.Define("class ZQInputBox\ntype portbox\nFrameEnt ZQVectorFrame,vectorframe\n"
                             "InputEnt text,digitsonly\n"));
    auto port = world.Create<ZQEntityInputBox>("ZQInputBox", "portbox", ZQKindInputBox);
    ASSERT_TRUE(port);
    port->SetInput(5, "");
    // Letters and the minus sign are refused without using up any length, so the five places go to
    // the digits 2, 4, 0, 0, 0, and the last 0 and the 7 find the field full.
    for (const char c : std::string("2a4b0-00x07"))
        port->OnKeyDown(c);
    EXPECT_EQ(port->inputText, "24000");
}

TEST_F(DialogTest, PartsComeOnlyFromGuiTypes)
{
    // A scene type is a registered class but no GUI element: neither a frame,
    // a title nor a box part can be made of it.
    ASSERT_TRUE(world.Define("class ZQVectorFrame\ntype scenetitle\nHasTitle 1\nTitleTextEnt 2DScene,dialoghost\n"));
    ASSERT_TRUE(world.Define("class ZQMessageBox\ntype odd\nFrameEnt 2DScene,dialoghost\nTextEnt 2DScene,dialoghost\n"
                             "OKButtonEnt ZQVectorFrame,vectorframe\n"));
    auto frame = world.Create<ZQEntityDialogFrame>("ZQVectorFrame", "scenetitle", ZQKindDialogFrame);
    ASSERT_TRUE(frame);
    // The frame itself is still made; only the title part is left out.
    EXPECT_FALSE(frame->titleText);
    auto box = world.Create<ZQEntityMessageBox>("ZQMessageBox", "odd", ZQKindMessageBox);
    ASSERT_TRUE(box);
    box->BoxType()->LoadResources(false);
    EXPECT_FALSE(box->GetFrame());
    EXPECT_FALSE(box->BoxType()->children.Get(ZQEntityMessageBoxType::Text));
    // A frame is a GUI type, so it may stand as a part; it is not a frame of the box.
    EXPECT_TRUE(box->BoxType()->children.Get(ZQEntityMessageBoxType::OKButton));
    ASSERT_TRUE(world.Define("class ZQDialogScene\ntype notascene\nSceneEnt ZQVectorFrame,vectorframe\n"));
    auto host = world.Create<ZQEntityDialogScene>("ZQDialogScene", "notascene", ZQKindDialogScene);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->GetScene(), nullptr);
    // There is nothing to compare: both calls just have to get by without an inner scene.
    host->Think(16.0f);
    host->Draw();
}

TEST_F(DialogTest, DialogSceneMovesItsSceneAndPassesKeyPressesOnly)
{
    auto made = world.Create<ZQEntityDialogScene>("ZQDialogScene", "scoreinputbox", ZQKindDialogScene);
    ASSERT_TRUE(made);
    made->SetPosition({90, 175});
    // Taken before the move below empties made.
    ZQEntityDialogScene* dialog = made.get();
    scene->ShowDialog(2, std::move(made), Record, nullptr, true);
    auto* inner = dynamic_cast<ZQEntityHighScoreInputScene*>(dialog->GetScene());
    ASSERT_TRUE(inner);
    world.Step(*scene);

    const ZQPoint grip{dialog->x + 60, dialog->y + 12};
    world.MoveMouse(*scene, grip);
    scene->OnMouseDown(grip, 1);
    world.MoveMouse(*scene, {grip.x + 40, grip.y - 100});
    // The entry field belongs to the inner scene, so its place shows whether the scene followed
    // the dialog. The drag of 40, -100 takes the dialog from 90, 175 to 130, 75, and the field
    // must keep its distance of 22, 14 from the new client origin.
    const ZQEntity2DGUIElement* field = inner->InputType()->nameEntry->element.get();
    const ZQPoint origin = dialog->ClientOrigin();
    EXPECT_EQ(dialog->x, 130);
    EXPECT_EQ(dialog->y, 75);
    EXPECT_EQ(field->x, origin.x + 22) << "moved in the same frame";
    EXPECT_EQ(field->y, origin.y + 14);
    scene->OnMouseUp({grip.x + 40, grip.y - 100}, 1);

    scene->OnKeyDown('K');
    EXPECT_EQ(inner->GetName(), "K");
    EXPECT_FALSE(inner->promptShowing);
    // Were the release passed on as a key press, the name would read KK.
    scene->OnKeyUp('K');
    EXPECT_EQ(inner->GetName(), "K");
    world.Step(*scene);
    world.Save(Test(), "score-input");
}

// The cursor around the mouse, as pixels of the frame.
static std::vector<uint16_t> AroundMouse(const PackedGuiWorld& world, ZQPoint at)
{
    // Takes 32 x 32 pixels row by row, from 4 left of and above the point, so two blocks taken at
    // the same point can be compared as plain vectors.
    std::vector<uint16_t> pixels;
    for (int32_t y = at.y - 4; y < at.y + 28; ++y)
        for (int32_t x = at.x - 4; x < at.x + 28; ++x)
            pixels.push_back(world.Pixel(x, y));
    return pixels;
}

TEST_F(DialogTest, TheCursorHidesWhenThePointerLeavesTheWindow)
{
    const ZQPoint inside{300, 200};
    // The picture without a cursor is taken with the mouse at the same point, so that the cursor
    // is the only intended difference.
    scene->ShowCursor(false);
    world.MoveMouse(*scene, inside);
    const std::vector<uint16_t> without = AroundMouse(world, inside);
    scene->ShowCursor(true);
    world.MoveMouse(*scene, inside);
    // Guards the last check, which would prove nothing if the cursor never showed in this block.
    EXPECT_NE(AroundMouse(world, inside), without) << "the cursor shows inside the window";

    // The platform layer reports the pointer leaving as a move off the screen.
    ZQSDLEventTranslator translator;
    ZQEventQueue queue;
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    translator.Translate(leave, queue);
    ZQInputEvent moved;
    ASSERT_TRUE(queue.Pop(&moved));
    ASSERT_EQ(moved.type, ZQEvent_MouseMove);
    // Uses the position the translator produced, so the translator and the scene are tested
    // together.
    world.MoveMouse(*scene, {moved.pos.x, moved.pos.y});
    world.Step(*scene);
    EXPECT_EQ(AroundMouse(world, inside), without) << "no cursor is drawn once the pointer has left";
    world.Save(Test(), "pointer-left");
}
