/*
 * Checks text elements: typing and caret movement, input filters, length limits, windowing,
 * wrapping, measuring, click areas, the frame rate display and blocks with a title line. The
 * fixture defines one small font with cells of 8 x 10 pixels, and the expected widths and heights
 * are multiples of these. A test defines a text type, creates an element from it, sends keys or
 * properties, and reads the text, caret or pixels. Measurements of a changed text are read after a
 * Think, which brings them up to date.
 */
#include "gui/text/ZQEntity2DGUIText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KLVGame.h"
#include "engine/core/ZQInputEvent.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/text/ZQEntity2DGUIMultiText.h"
#include "support/GuiTestWorld.h"

namespace {

// Gives the 95 characters from 32 to 126 in code order, so that a character's place in the string
// matches its cell in the font image. The double quote would end the quoted value in the
// definition, so an apostrophe takes its place; leaving it out would shift all later characters by
// one cell.
std::string Printable()
{
    std::string chars;
    for (int c = 32; c < 127; ++c)
        chars.push_back(char(c == '"' ? '\'' : c));
    return chars;
}

class TextTest : public testing::Test {
protected:
    void SetUp() override
    {
        // 16 columns by 6 rows give 96 cells, enough for the 95 printable characters.
        world.WriteFontImage("font.bmp", 8, 10, 16, 6);
        ASSERT_TRUE(world.Define("class font\ntype Small\nimage font.bmp\ncharwidth 8\ncharheight 10\nchars \"" +
                                 Printable() + "\"\n"));
    }
    // Defines a text type and returns an element of it after one Think of zero length. The keys
    // are pasted into the definition as they stand, so each needs its own line end. The result is
    // null when the element cannot be created.
    std::unique_ptr<ZQEntity2DGUIText> Text(const std::string& name, const std::string& keys = "")
    {
        EXPECT_TRUE(world.Define("class text\ntype " + name + "\nFontEnt font,Small\n" + keys));
        auto text = world.Create<ZQEntity2DGUIText>("text", name, ZQKindText);
        if (text)
            text->Think(0);
        return text;
    }
    // Sends the keys one at a time through HandleKey, so filters and limits see the text as it
    // grows. Plain characters, ZQKey codes and 8 for backspace can be mixed.
    static void Type(ZQEntity2DGUIText& field, const std::vector<int>& keys)
    {
        for (int key : keys)
            field.HandleKey(key);
    }
    GuiTestWorld world;
};

TEST_F(TextTest, MaximumLengthRefusesAndCuts)
{
    auto field = Text("Field");
    field->SetIntProperty(GuiProp_TextMaxLength, 5);
    Type(*field, {'a', 'b', 'c', 'd', 'e', 'f'});
    EXPECT_EQ(field->text, "abcde");
    // Lowering the limit cuts a text that is already too long at once, and the caret, which stood
    // at 5, has to come back with it.
    field->SetIntProperty(GuiProp_TextMaxLength, 3);
    EXPECT_EQ(field->text, "abc");
    EXPECT_LE(field->caret, 3u);
}

TEST_F(TextTest, TheDefinitionSetsTheLengthLimitAndAScenesLimitReplacesIt)
{
    auto field = Text("Limited", "MaxLength 4\n");
    Type(*field, {'a', 'b', 'c', 'd', 'e'});
    EXPECT_EQ(field->text, "abcd");
    field->SetIntProperty(GuiProp_TextMaxLength, 6);
    // Two places are free between 4 and 6 characters, so 'e' and 'f' go in and 'g' is refused.
    Type(*field, {'e', 'f', 'g'});
    EXPECT_EQ(field->text, "abcdef");
    EXPECT_EQ(Text("Unlimited")->maxLength, 256u);
    EXPECT_EQ(Text("Huge", "MaxLength 99999999\n")->maxLength, uint32_t(ZQEntity2DGUITextType::kMostMaxLength));
    // -3 read as unsigned would be a limit of over four billion; it has to become 0 instead.
    EXPECT_EQ(Text("Negative", "MaxLength -3\n")->maxLength, 0u);
}

// Lit columns of the screen between two x positions on the text's rows.
int32_t LitColumns(const GuiTestWorld& world, int32_t from, int32_t to, int32_t top)
{
    int32_t lit = 0;
    for (int32_t x = from; x < to; ++x)
        for (int32_t y = top; y < top + 10; ++y)
            if (world.Pixel(x, y) != 0) {
                ++lit;
                // One lit pixel is enough. Without leaving the inner loop, a column would be
                // counted once for each lit row.
                break;
            }
    return lit;
}

TEST_F(TextTest, AFieldDrawsWithinItsClickWidthWithTheCaretInView)
{
    struct Case {
        const char* name;
        const char* keys;
        bool editing;
        int32_t justify;
    };
    // Twelve letters of 8 pixels take 96, well over the click width of 40. In the last case the
    // window of 10 characters still takes 80, so clipping is needed on top of windowing.
    const Case cases[] = {
        {"ClipLeft", "ClickWidth 40\nDefaultText abcdefghijkl\n", false, ZQJustify_Left},
        {"ClipEditing", "ClickWidth 40\nDefaultText abcdefghijkl\n", true, ZQJustify_Left},
        {"ClipWindowed", "ClickWidth 40\nWindowSize 10\nDefaultText abcdefghijklmnop\n", true, ZQJustify_Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = Text(c.name, c.keys);
        field->SetPosition({100, 50});
        field->SetIntProperty(GuiProp_TextEditing, c.editing ? 1 : 0);
        // The caret is visible while this value is below 200, so it is part of what must stay
        // inside the click width.
        field->caretBlink = 100.0f; // the caret shows
        world.BeginFrame();
        field->Draw();
        EXPECT_GT(LitColumns(world, 100, 140, 50), 0);
        // The two ranges leave out column 140, the edge itself. Text starting at 100 is expected
        // in columns 100 to 139.
        EXPECT_EQ(LitColumns(world, 141, 260, 50), 0) << "nothing beyond the click width";
    }
    // Unclipped, the same text runs on.
    auto unclipped = Text("Free", "DefaultText abcdefghijkl\n");
    unclipped->SetPosition({100, 50});
    world.BeginFrame();
    unclipped->Draw();
    EXPECT_GT(LitColumns(world, 141, 260, 50), 0);
}

TEST_F(TextTest, BackspaceDeleteAndCaretKeys)
{
    auto field = Text("Field");
    Type(*field, {'a', 'b', 'c', ZQKey_Home, 8});
    EXPECT_EQ(field->text, "abc"); // caret at 0 removes nothing
    // Home left the caret at 0, so Delete takes the 'a' in front of it.
    Type(*field, {ZQKey_Delete});
    EXPECT_EQ(field->text, "bc");
    // From "bc": End and Left put the caret at 1, 'x' makes "bxc" with the caret at 2, the first
    // Right moves to 3 and the second has nowhere to go. Backspace then removes the 'c'.
    Type(*field, {ZQKey_End, ZQKey_Left, 'x', ZQKey_Right, ZQKey_Right, 8});
    EXPECT_EQ(field->text, "bx");
    EXPECT_EQ(field->caret, 2u);
    auto empty = Text("Empty");
    Type(*empty, {8, 8});
    EXPECT_EQ(empty->text, "");
    EXPECT_EQ(empty->caret, 0u);
}

// A text set from outside while the caret stood further on (the high-score
// name entry) must not leave the caret past the end for the next key.
TEST_F(TextTest, CaretStaysInsideTheTextAfterItIsSet)
{
    auto field = Text("Field", "DefaultText abc\n");
    field->SetIntProperty(GuiProp_TextEditing, 1);
    Type(*field, {'d', 'e', 'f'});
    // Three default characters and three typed ones: typing went on from the end of the default
    // text.
    EXPECT_EQ(field->caret, 6u);
    field->SetStringProperty(GuiProp_TextSet, "");
    EXPECT_EQ(field->caret, 0u);
    // The second backspace meets an empty text. If it moved the caret below 0, the 'y' would go in
    // at a wrong place.
    Type(*field, {'x', 8, 8, 'y'});
    EXPECT_EQ(field->text, "y");
    field->SetIntProperty(GuiProp_TextCaret, 5);
    // The reset brings back the default "abc", so a caret asked for at 5 may stand at 3 at most.
    field->SetIntProperty(GuiProp_TextReset, 0);
    EXPECT_LE(field->caret, 3u);
    // -1 asks for the end of the text, here 3.
    field->SetIntProperty(GuiProp_TextCaret, -1);
    EXPECT_EQ(field->caret, 3u);
}

// One row of a filter test: the keys as typed, the text that must remain, and a note printed when
// the row fails.
struct FilterCase {
    const char* keys;
    std::string expected;
    const char* what;
};

TEST_F(TextTest, DottedAddressFilter)
{
    // The filter judges each key against what has been typed so far and drops just the offending
    // one: "1..2" loses its second dot and goes on, and "1234" stops at three digits of a group.
    const FilterCase cases[] = {
        {"192.168.0.1", "192.168.0.1", "a whole address"},
        {"1.2.3.4.", "1.2.3.4", "a fourth dot"},
        {"1..2", "1.2", "an empty group"},
        {".1", "1", "a dot first"},
        {"1234", "123", "a fourth digit"},
        {"12a.b3", "12.3", "letters"},
    };
    int k = 0;
    for (const FilterCase& c : cases) {
        // The counter gives each case a type name of its own, Address0, Address1 and so on.
        auto field = Text("Address" + std::to_string(k++), "IPAddress 1\n");
        for (const char* key = c.keys; *key; ++key)
            field->HandleKey(*key);
        EXPECT_EQ(field->text, c.expected) << c.what;
    }
}

TEST_F(TextTest, DigitsOnlyFilter)
{
    auto field = Text("Digits", "NumbersOnly 1\n");
    for (const char* key = "1a.2 3"; *key; ++key)
        field->HandleKey(*key);
    // The letter, the dot and the blank are dropped, while the digits around them are kept in
    // order.
    EXPECT_EQ(field->text, "123");
}

TEST_F(TextTest, WindowShowsTheTextAroundTheCaret)
{
    const std::string text = "abcdefghijklmnopqrst";
    uint32_t index = 0;
    // The marker "... " takes four of the ten places, so the last six letters fit. The index is
    // the caret's place in the shortened string: 4 + 6 = 10.
    EXPECT_EQ(WindowedText(text, 20, 10, &index), "... opqrst");
    EXPECT_EQ(index, 10u);
    EXPECT_EQ(WindowedText(text, 0, 10, &index), "abcdef ...");
    EXPECT_EQ(index, 0u);
    // With text cut on both sides the markers take eight places and leave two letters. Caret 10
    // lies between 'j' and 'k', which is 4 + 1 = 5 in the result.
    EXPECT_EQ(WindowedText(text, 10, 10, &index), "... jk ...");
    EXPECT_EQ(index, 5u);
    // A text that fits the window comes back unchanged, without markers.
    EXPECT_EQ(WindowedText("short", 5, 10, &index), "short");
    // A caret past the end is read as the end.
    EXPECT_EQ(WindowedText(text, 99, 10, &index), "... opqrst");
}

// A window below eight characters would cut a negative length.
TEST_F(TextTest, WindowBelowEightIsRefused)
{
    // The two markers alone need eight characters, so the definition as a whole is refused at 7.
    EXPECT_FALSE(world.Define("class text\ntype Tiny\nFontEnt font,Small\nWindowSize 7\n"));
    auto wide = Text("Wide", "WindowSize 8\n");
    ASSERT_TRUE(wide);
    // The setter keeps the same limit as the definition, and a refused value leaves the old window
    // in place.
    EXPECT_FALSE(wide->SetIntProperty(GuiProp_TextWindowSize, 3));
    EXPECT_EQ(wide->windowSize, 8);
}

TEST_F(TextTest, CaretBlinksInTheSecondHalfOfEachCycle)
{
    auto field = Text("Field");
    field->SetIntProperty(GuiProp_TextEditing, 1);
    std::vector<bool> shown;
    for (int i = 0; i < 8; ++i) {
        field->Think(100);
        shown.push_back(field->caretBlink < 200.0f);
    }
    // A cycle lasts 400 ms: the caret is hidden after 100 and 200 ms, shown after 300 and 400 ms,
    // and then the pattern repeats.
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true, false, false, true, true}));
}

TEST_F(TextTest, WrappedTextMeasuresItsLines)
{
    auto label = Text("Wrapped", "WrapWidth 8\nDefaultText hello world foo\n");
    label->Think(0);
    // "world foo" would need nine characters, one more than the wrap width, so the lines are
    // "hello ", "world " and "foo".
    EXPECT_EQ(label->lines.size(), 3u);
    int32_t value = 0;
    label->GetIntProperty(GuiProp_TextWidth, &value);
    EXPECT_EQ(value, 5 * 8); // "hello" and "world" without their spaces
    label->GetIntProperty(GuiProp_TextHeight, &value);
    // A line takes 13 pixels, the 10 of its cell and 3 of spacing, and 2 are taken off at the end:
    // 39 - 2 = 37.
    EXPECT_EQ(value, 13 * 3 - 2);
    // The second line starts at index 6, so caret 7 is its column 1. Up keeps the column and gives
    // index 1, and Down returns to 7.
    label->caret = 7; // in "world "
    label->HandleKey(ZQKey_Up);
    EXPECT_EQ(label->caret, 1u);
    label->HandleKey(ZQKey_Down);
    EXPECT_EQ(label->caret, 7u);
}

TEST_F(TextTest, OneLineTextIsMeasuredAfterEveryChange)
{
    auto label = Text("OneLine", "DefaultText abcd\n");
    label->Think(0);
    const ZQEntity2DGUIFont* font = label->GetFont();
    ASSERT_TRUE(font);
    int32_t value = 0;
    label->GetIntProperty(GuiProp_TextWidth, &value);
    // The font's own measure is the reference, so the test holds without knowing how the font
    // spaces its characters.
    EXPECT_EQ(value, int32_t(font->TextWidth("abcd", false)));
    EXPECT_GT(value, 0);
    label->SetStringProperty(GuiProp_TextSet, "ab");
    label->Think(0);
    label->GetIntProperty(GuiProp_TextWidth, &value);
    EXPECT_EQ(value, int32_t(font->TextWidth("ab", false)));
    // An emptied text must not keep the width of the one before it.
    label->SetStringProperty(GuiProp_TextSet, "");
    label->Think(0);
    label->GetIntProperty(GuiProp_TextWidth, &value);
    EXPECT_EQ(value, 0);
}

TEST_F(TextTest, ClickAreaFollowsJustification)
{
    auto label = Text("Click", "DefaultText abcd\n");
    label->SetPosition({100, 50});
    // Four characters of 8 pixels span 100 to 132. Both borders lie outside the area, so 101 is
    // the first column that hits.
    EXPECT_TRUE(label->OnClick({101, 51}));
    EXPECT_FALSE(label->OnClick({100, 51}));
    EXPECT_FALSE(label->OnClick({132, 51}));
    label->SetIntProperty(GuiProp_Justify, ZQJustify_Right);
    // Justified to the right, the text ends at 100 and starts at 68, so a click at 70 now falls on
    // it.
    EXPECT_TRUE(label->OnClick({70, 51}));
}

// The tint is the text's own colour: setting it through the properties must
// reach the text, not the font all texts of the type share.
TEST_F(TextTest, ColourPropertiesBelongToTheText)
{
    auto label = Text("Tinted", "DefaultText A\n");
    label->SetIntProperty(GuiProp_ColourAlpha, 255);
    label->SetIntProperty(GuiProp_ColourRed, 255);
    EXPECT_EQ(label->colour.red, 255);
    EXPECT_EQ(label->GetFont()->colour.red, 0);
    int32_t pitch = 0;
    // The pitch comes from the font but is asked for through the text. This font sets no offset,
    // so it equals the character width of 8.
    EXPECT_TRUE(label->GetIntProperty(GuiProp_FontCharPitch, &pitch));
    EXPECT_EQ(pitch, 8);
}

TEST(FormatCheck, OnlyOneIntegerConversion)
{
    // A format is accepted when it consumes exactly one int. "%%" consumes nothing, '*' would read
    // a second argument for the width, "%ld" reads a long, and a lone '%' at the end is no
    // complete conversion.
    const std::pair<const char*, bool> cases[] = {
        {"%d", true},         {"FPS: %3d", true},  {"%d%%", true},     {"%05i fps", true},
        {"", false},          {"FPS", false},      {"%d %d", false},   {"%s", false},
        {"%n", false},        {"%*d", false},      {"%ld", false},     {"%d%", false},
        {"%.2f", false},      {"%%", false},
    };
    for (const auto& [format, accepted] : cases)
        EXPECT_EQ(IsSingleIntegerFormat(format), accepted) << format;
}

class FrameRateTest : public TextTest {
protected:
    // Takes the display format as the type's default text. Unlike Text, it returns null without a
    // test failure when the definition is refused, so that a test can expect the refusal.
    std::unique_ptr<ZQEntity2DGUIFPSText> Rate(const std::string& format)
    {
        if (!world.Define("class FPSText\ntype Rate\nFontEnt font,Small\nDefaultText \"" + format + "\"\n"))
            return nullptr;
        return world.Create<ZQEntity2DGUIFPSText>("FPSText", "Rate", ZQKindText);
    }
};

TEST_F(FrameRateTest, ConvergesToTheFrameRateWhileTheOverlayIsOn)
{
    auto rate = Rate("%d fps");
    ASSERT_TRUE(rate);
    rate->Think(20);
    // While the overlay is off the element leaves its text empty.
    EXPECT_EQ(rate->text, "");
    DebugOverlayEnabled = 1;
    // The rate settles gradually, so the test runs 300 frames of 20 ms, six seconds in all, before
    // it expects 1000 / 20 = 50.
    for (int i = 0; i < 300; ++i)
        rate->Think(20);
    EXPECT_EQ(rate->text, "50 fps");
    EXPECT_EQ(rate->justify, ZQJustify_Right);
}

TEST_F(FrameRateTest, ZeroFrameTimeShowsZero)
{
    auto rate = Rate("%d");
    DebugOverlayEnabled = 1;
    // A frame of 0 ms has no rate to compute; the display must show 0 and not the result of a
    // division by zero.
    rate->Think(0);
    EXPECT_EQ(rate->text, "0");
}

TEST_F(FrameRateTest, FormatThatPrintfWouldMisreadIsRefused)
{
    // The bad format already fails in the type's definition, so no element exists that could print
    // with it.
    EXPECT_FALSE(Rate("%s fps"));
}

TEST_F(TextTest, MultiTextDrawsATitleLineInItsOwnFont)
{
    world.WriteFontImage("big.bmp", 16, 20, 16, 6);
    ASSERT_TRUE(world.Define("class font\ntype Big\nimage big.bmp\ncharwidth 16\ncharheight 20\nchars \"" +
                             Printable() + "\"\n"));
    ASSERT_TRUE(world.Define("class MultiText\ntype Block\nTitleFontEnt font,Big\nMainFontEnt font,Small\n"
                             "DefaultJustify 1\n"));
    auto block = world.Create<ZQEntity2DGUIMultiText>("MultiText", "Block", ZQKindGuiElement);
    ASSERT_TRUE(block);
    // Each CR LF pair ends one line, and neither character may remain in the split lines.
    block->SetStringProperty(GuiProp_TextSet, "Title\r\nLine one\r\nLine two");
    EXPECT_EQ(block->lines, (std::vector<std::string>{"Title", "Line one", "Line two"}));
    int32_t height = 0;
    block->GetIntProperty(GuiProp_TextHeight, &height);
    // All three lines count 12 pixels here, the title too although its cells are 20 tall, and 2
    // are taken off at the end: 34.
    EXPECT_EQ(height, 3 * 12 - 2);
    world.BeginFrame();
    block->Draw();
    EXPECT_NE(world.Pixel(7, 9), 0);  // the title's 16 x 20 cell
    // The title fills rows 0 to 19 and a gap of two rows follows, so the main text starts at row
    // 22 and row 20 stays dark.
    EXPECT_NE(world.Pixel(0, 22), 0); // the first main line below it
    EXPECT_EQ(world.Pixel(0, 20), 0);
}


// The lobby's list fonts stand on a pitch closer than their cells. A line
// changed on its own is redrawn within the area it marks dirty, so that
// area holds the whole cells, not the pitch alone.
TEST_F(TextTest, AChangedLineMarksItsWholeCellsDirty)
{
    // The offset of -4 brings the line pitch down to 10 - 4 = 6, while the cells stay 10 pixels
    // tall.
    ASSERT_TRUE(world.Define("class font\ntype Close\nimage font.bmp\ncharwidth 8\ncharheight 10\noffsety -4\nchars \"" +
                             Printable() + "\"\n"));
    // The same text runs once as a single line and once wrapped: "ab cd" has five characters, one
    // too many for a width of 4, so it makes two lines.
    for (const char* wrap : {"", "WrapWidth 4\n"}) {
        SCOPED_TRACE(wrap);
        const std::string type = wrap[0] ? "WrappedRow" : "Row";
        ASSERT_TRUE(world.Define("class text\ntype " + type + "\nFontEnt font,Close\n" + wrap));
        auto row = world.Create<ZQEntity2DGUIText>("text", type, ZQKindText);
        ASSERT_TRUE(row);
        row->SetPosition({100, 50});
        row->SetStringProperty(GuiProp_TextSet, "ab cd");
        row->Think(0);
        // Drops what creating and moving the row marked, so the presented areas come from
        // Invalidate alone.
        world.screen.ResetDirtyRects();
        row->Invalidate();
        world.screen.Present();
        ASSERT_FALSE(world.screen.presented.empty());
        int32_t bottom = 0;
        for (const ZQRect& r : world.screen.presented.back())
            bottom = std::max(bottom, r.bottom);
        const int32_t lastLine = wrap[0] ? 6 + 3 : 0;  // two lines on a pitch of 6 + 3
        // One line must reach 50 + 10 = 60. For two, the second starts 9 lower, so the area must
        // reach 69.
        EXPECT_GE(bottom, 50 + lastLine + 10) << "the last line's cells, 10 tall, on a pitch of 6";
    }
}

} // namespace
