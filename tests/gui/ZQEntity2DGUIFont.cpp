/*
 * Covers wrapping by character count, wrapping by pixels, and a bitmap font's measuring and
 * drawing. A font's definition gives the cell size, the characters in cell order and advances for
 * single characters; from these come the pitch, the line height and the per-byte tables glyphIndex
 * and advance. FontTest checks where glyphs land by giving cells grey levels that CellAt turns
 * back into cell numbers. Several tests feed extreme or unusable definitions, which must stay
 * bounded or draw nothing.
 */
#include "gui/text/ZQEntity2DGUIFont.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "support/GuiTestWorld.h"

namespace {

using testing::ElementsAre;

struct WrapCase {
    std::string text;
    uint32_t maxChars;
    const char* indent;
    std::vector<std::string> lines;
};

class WrapTextTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextTest, SplitsByCharacterCount)
{
    const WrapCase& c = GetParam();
    std::vector<std::string> lines;
    const std::string indent = c.indent ? c.indent : "";
    WrapText(&lines, c.text, c.maxChars, c.indent ? &indent : nullptr);
    EXPECT_EQ(lines, c.lines);
}

// A carriage return, alone or with a line feed, ends a line; one at the end of the text adds no
// empty line, but a second one does. In the indented case 8 less 2 leaves 6 characters for the
// first line and 4 for the later ones, so each word sits alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTextTest,
    testing::Values(WrapCase{"hello world foo", 8, nullptr, {"hello ", "world ", "foo"}},
                    WrapCase{"abcdefghij", 5, nullptr, {"abcde", "fghij"}},
                    WrapCase{"one\rtwo", 20, nullptr, {"one", "two"}},
                    WrapCase{"one\r\ntwo\n", 20, nullptr, {"one", "two"}},
                    WrapCase{"", 10, nullptr, {}},
                    WrapCase{"one\r", 10, nullptr, {"one"}},
                    WrapCase{"one\r\r", 10, nullptr, {"one", ""}},
                    // The space that does not fit ends its line.
                    WrapCase{"abcd efgh", 4, nullptr, {"abcd ", "efgh"}},
                    // The first line holds maxChars - indent, continuation lines
                    // maxChars - 2 x indent after the indent.
                    WrapCase{"aaa bbb ccc ddd", 8, "> ", {"aaa ", "> bbb ", "> ccc ", "> ddd"}}));

class FontTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Cells 8 x 10 in rows of 16; cell i has its own grey.
        world.WriteFontImage("font.bmp", 8, 10, 16, 16);
    }
    std::unique_ptr<ZQEntity2DGUIFont> Font(const std::string& name, const std::string& keys)
    {
        EXPECT_TRUE(world.Define("class font\ntype " + name + "\nimage font.bmp\n" + keys));
        return world.Create<ZQEntity2DGUIFont>("font", name, ZQKindFont);
    }
    // The grey of the cell drawn at (x, y), as the cell number + 1.
    int CellAt(int32_t x, int32_t y) const
    {
        // Red sits in bits 10 to 14 and already is the cell number + 1, since shifting by 3 and
        // dividing by 8 cancel out. Five bits reach only 31, so the tests look at low-numbered
        // cells; 0 means nothing was drawn.
        const uint16_t pixel = world.Pixel(x, y);
        return pixel == 0 ? 0 : int(((pixel >> 10) & 31) << 3) / 8;
    }
    GuiTestWorld world;
};

TEST_F(FontTest, CellSizesAndSpacingAreBoundedAtLoad)
{
    // Numbers near the ends of int32 (a 33-byte definition found by
    // fuzzing) must not overflow the pitch and line height.
    struct Case {
        const char* keys;
        int32_t pitch, lineHeight;
    };
    // Width is held to 0 to k and the offsets to -k to k before they are added: width 0 with
    // offset -k gives pitch -k. xoffset and yoffset act as other names for offsetx and offsety.
    const int32_t k = ZQEntity2DGUIFontType::kMaxCellSize;
    const Case cases[] = {
        {"offsetx 2147483647\ncharwidth 9\n", k + 9, 0},
        {"charwidth 2147483647\noffsetx 2147483647\n", 2 * k, 0},
        {"charheight 2147483647\noffsety 2147483647\n", 0, 2 * k},
        {"offsetx -2147483648\ncharwidth -2147483648\n", -k, 0},
        {"xoffset 2147483647\nyoffset -2147483648\ncharwidth 8\ncharheight 10\n", k + 8, 10 - k},
        {"charwidth 8\ncharheight 10\noffsetx 1\noffsety 2\n", 9, 12},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        auto font = Font("bounded" + std::to_string(n++), c.keys);
        ASSERT_TRUE(font);
        int32_t pitch = 0;
        EXPECT_TRUE(font->GetIntProperty(GuiProp_FontCharPitch, &pitch));
        EXPECT_EQ(pitch, c.pitch);
        EXPECT_EQ(font->GetLineHeight(), c.lineHeight);
        // An advance is one byte, so a wide pitch is measured by its low eight bits.
        EXPECT_EQ(font->TextWidth("A", true), uint32_t(uint8_t(c.pitch)));
    }
}

TEST_F(FontTest, MetricsAndAdvancesFollowTheDefinition)
{
    auto font = Font("F", "chars ABC \ncharwidth 8\ncharheight 10\noffsetx 1\noffsety 2\nnumfontelements 2\n"
                          "FontWidth1 A,3\nFontWidth2 ~,300\n");
    ASSERT_TRUE(font);
    int32_t value = 0;
    EXPECT_TRUE(font->GetIntProperty(GuiProp_FontCharPitch, &value));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(font->GetLineHeight(), 12);
    // A has its own advance of 3, and B takes the pitch, 8 + 1.
    EXPECT_EQ(font->TextWidth("AB", true), 3u + 9u);
    EXPECT_EQ(font->FontType()->advance['~'], uint8_t(300 & 0xFF));
    // The flag says whether trailing blanks count: two of them add 18, at 9 each.
    EXPECT_EQ(font->TextWidth("AB  ", false), font->TextWidth("AB", true));
    EXPECT_EQ(font->TextWidth("AB  ", true), font->TextWidth("AB", true) + 18u);
}

// The lobby's lists start a line with icon columns, a blank where a mark is
// off; the name or chat text after them keeps its narrow blanks.
TEST_F(FontTest, ColumnBlanksHoldAnIconsPlaceOnlyAmongTheLeadingIcons)
{
    // The blank advances 3 as text but 8 as a column. In the fourth row icon, blank and A take 8
    // each, and A ends the columns, so the next blank is 3 and B 8: 35 in all, against 30 without
    // columns.
    const std::string keys = "chars \"AB \xCA\"\ncharwidth 8\ncharheight 10\nnumfontelements 1\nFontWidth1 \xA0 ,3\n";
    auto columns = Font("Columns", keys + "ColumnBlanks 1\n");
    auto plain = Font("Plain", keys);
    ASSERT_TRUE(columns && plain);
    const struct {
        const char* text;
        uint32_t columns, plain;
    } rows[] = {
        {" A", 8 + 8, 3 + 8},
        {"\xCA \xCA A", 8 * 5, 8 * 3 + 3 * 2},
        {"A B", 8 + 3 + 8, 8 + 3 + 8},
        {"\xCA A B", 8 * 3 + 3 + 8, 8 + 3 + 8 + 3 + 8},
        {"  ", 16, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(columns->TextWidth(row.text, true), row.columns);
        EXPECT_EQ(plain->TextWidth(row.text, true), row.plain);
    }
    // Drawing has to follow the same rule as measuring, so A lands at 8 and B at 19.
    world.BeginFrame();
    columns->DrawText(" A B", {0, 0}, ZQJustify_Left, 255, nullptr);
    EXPECT_EQ(CellAt(8, 0), 1) << "A one column in";
    EXPECT_EQ(CellAt(8 + 8 + 3, 0), 2) << "B one narrow blank after A";
}

TEST_F(FontTest, WrapLineToPixelsBreaksAtTheLastBlankThatFits)
{
    // 'a' advances 3 pixels; 'b' and the blank the pitch, 9.
    auto font = Font("W", "chars ab \ncharwidth 8\ncharheight 10\noffsetx 1\nnumfontelements 1\nFontWidth1 a,3\n");
    ASSERT_TRUE(font);
    // Two words and their blank take 6 + 9 + 6 = 21, so 21 holds them and 20 does not. The blank
    // at a break is dropped. The indent a makes the second line aaa; the indent bbb would take 27
    // of 21 and is left out. Empty text still gives one line, unlike WrapText.
    const struct {
        const char* text;
        int32_t width;
        const char* indent;
        std::vector<std::string> lines;
    } rows[] = {
        {"aa aa aa", 21, nullptr, {"aa aa", "aa"}},
        {"aa aa aa", 20, nullptr, {"aa", "aa", "aa"}},
        {"aa aa ", 21, nullptr, {"aa aa "}},  // a trailing blank is not drawn
        {"bbbb", 18, nullptr, {"bb", "bb"}},  // no blank: broken inside the word
        {"b", 5, nullptr, {"b"}},             // wider than the line, still shown
        {"aa aa aa", 21, "a", {"aa aa", "aaa"}},
        {"aa aa aa", 21, "bbb", {"aa aa", "aa"}},  // an indent that leaves no room
        {" ", 5, nullptr, {" "}},
        {"", 5, nullptr, {""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " in " + std::to_string(row.width));
        const std::string indent = row.indent ? row.indent : "";
        EXPECT_EQ(WrapLineToPixels(*font, row.text, row.width, row.indent ? &indent : nullptr), row.lines);
    }
}

// A huge count would search the definition two billion times.
TEST_F(FontTest, AdvanceOverrideCountIsBounded)
{
    auto font = Font("Many", "chars AB\ncharwidth 8\ncharheight 10\nnumfontelements 2000000000\nFontWidth1 A,3\n");
    ASSERT_TRUE(font);
    // Bounding the count must not lose the overrides that are really there.
    EXPECT_EQ(font->FontType()->advance['A'], 3);
}

TEST_F(FontTest, CharacterBytesIndexAsUnsigned)
{
    // Bytes 200 and 247 are negative where char is signed and would index before the tables. Byte
    // 247 is the fourth character, cell 3, which CellAt reports as 4.
    std::string chars = "AB";
    chars.push_back(char(200));
    chars.push_back(char(247));
    auto font = Font("Icons", "chars \"" + chars + "\"\ncharwidth 8\ncharheight 10\n");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->FontType()->glyphIndex[200], 2);
    EXPECT_EQ(font->FontType()->glyphIndex[247], 3);
    world.BeginFrame();
    std::string text = "A";
    text.push_back(char(247));
    EXPECT_EQ(font->DrawText(text, {0, 0}, ZQJustify_Left, 255, nullptr), 1);
    EXPECT_EQ(CellAt(0, 0), 1);
    EXPECT_EQ(CellAt(8, 0), 4);
}

TEST_F(FontTest, OnlyTheFirstTwoHundredFiftySixCharsAreMapped)
{
    // A sits at positions 0 and 299, with x in between. Position 299 is past the limit, so A stays
    // 0; a repeated character takes its last mapped position, which makes x 255.
    std::string chars(300, 'x');
    chars[0] = 'A';
    chars[299] = 'A';
    auto font = Font("Long", "chars " + chars + "\ncharwidth 8\ncharheight 10\n");
    EXPECT_EQ(font->FontType()->glyphIndex['A'], 0);
    EXPECT_EQ(font->FontType()->glyphIndex['x'], 255);
}

TEST_F(FontTest, NoLowerCaseDrawsCapitals)
{
    // Lower-case a has a cell of its own, the fourth, yet the capital's cell is drawn and the
    // capital's advance used.
    auto font = Font("Caps", "chars ABCabc\ncharwidth 8\ncharheight 10\nnolowercase 1\nnumfontelements 1\n"
                             "FontWidth1 A,5\n");
    EXPECT_EQ(font->TextWidth("abc", true), font->TextWidth("ABC", true));
    world.BeginFrame();
    font->DrawText("a", {0, 0}, ZQJustify_Left, 255, nullptr);
    EXPECT_EQ(CellAt(0, 0), 1);
}

TEST_F(FontTest, JustificationIgnoresTrailingSpaces)
{
    // The blank is cell 0 here, so A reads 2 and B 3. AB is 16 wide: centred on 100 it starts at
    // 92, where counting the trailing blanks would give 84. Right aligned to 100 it starts at 84.
    auto font = Font("J", "chars \" AB\"\ncharwidth 8\ncharheight 10\n");
    world.BeginFrame();
    font->DrawText("AB  ", {100, 0}, ZQJustify_Centre, 255, nullptr);
    EXPECT_EQ(CellAt(92, 0), 2);
    world.BeginFrame();
    world.screen.Fill(0);
    font->DrawText("AB", {100, 20}, ZQJustify_Right, 255, nullptr);
    EXPECT_EQ(CellAt(84, 20), 2);
    EXPECT_EQ(CellAt(92, 20), 3);
}

// Cells that do not fit the image would divide by zero or read nothing.
TEST_F(FontTest, UnusableCellsDrawNothing)
{
    world.WriteFontImage("narrow.bmp", 4, 10, 1, 1);
    // A width of 0, a picture 4 wide for cells of 8 (4 / 8 leaves none in a row), a height of 0,
    // and no picture at all. The font must still be created in each case.
    const char* bad[] = {"image font.bmp\ncharwidth 0\ncharheight 10\n", "image narrow.bmp\ncharwidth 8\ncharheight 10\n",
                         "image font.bmp\ncharwidth 8\ncharheight 0\n", "image missing.bmp\ncharwidth 8\ncharheight 10\n"};
    int k = 0;
    for (const char* keys : bad) {
        const std::string name = "Bad" + std::to_string(k++);
        ASSERT_TRUE(world.Define("class font\ntype " + name + "\n" + keys));
        auto font = world.Create<ZQEntity2DGUIFont>("font", name, ZQKindFont);
        world.BeginFrame();
        EXPECT_EQ(font->DrawText("AAAA", {0, 0}, ZQJustify_Left, 255, nullptr), 0) << keys;
        EXPECT_EQ(world.Pixel(0, 0), 0);
    }
}

// A picture that opens but cannot be drawn (an 8-bit bitmap of no height,
// with an alpha map) is opened again once, not for every glyph of every
// text: with its alpha file gone after the first text, a reload would lose
// the map.
TEST_F(FontTest, APictureThatCannotBeDrawnIsNotReloadedForEachGlyph)
{
    world.WriteAlphaMap("flat.bmp", 128, 0, 255);
    world.WriteAlphaMap("flat-alpha.bmp", 128, 0, 255);
    ASSERT_TRUE(world.Define("class font\ntype Flat\nimage flat.bmp\nalphaimage flat-alpha.bmp\n"
                             "charwidth 8\ncharheight 10\n"));
    auto font = world.Create<ZQEntity2DGUIFont>("font", "Flat", ZQKindFont);
    ASSERT_NE(font, nullptr);
    world.BeginFrame();
    font->DrawText("AAAA", {0, 0}, ZQJustify_Left, 255, nullptr);
    ZQEntity2DGUIFontType* type = font->FontType();
    if (!type->image || !type->alphaMap)
        GTEST_SKIP() << "this picture does not open here";
    std::remove(world.folder.Join("flat-alpha.bmp").c_str());
    for (int frame = 0; frame < 3; ++frame)
        font->DrawText(std::string(200, 'A'), {0, 20}, ZQJustify_Left, 255, nullptr);
    EXPECT_NE(type->alphaMap, nullptr) << "the picture was opened again";
    EXPECT_EQ(world.Pixel(0, 20), 0);
}

TEST_F(FontTest, TintedAlphaMappedGlyphsAboveOneTwentySevenKeepTheirColours)
{
    // The map is 128 x 160, the size of 16 x 16 cells of 8 x 10, so it matches the font picture
    // pixel for pixel.
    world.WriteAlphaMap("font-alpha.bmp", 128, 160, 255);
    std::string chars = "A";
    chars.push_back(char(200));
    auto font = Font("Mapped", "alphaimage font-alpha.bmp\nchars \"" + chars + "\"\ncharwidth 8\ncharheight 10\n");
    const ZQColour red = ZQColour::FromRGBA(255, 0, 0, 255);
    world.BeginFrame();
    std::string text = "A";
    text.push_back(char(200));
    font->DrawText(text, {0, 0}, ZQJustify_Left, 255, &red);
    const uint16_t tinted = world.Pixel(0, 0);
    // The red tint removes green from A. The icon, byte 200, is left untinted: its red and green
    // stay equal, as in the grey picture.
    EXPECT_EQ((tinted >> 5) & 31, 0); // green gone
    EXPECT_EQ((world.Pixel(8, 0) >> 5) & 31, (world.Pixel(8, 0) >> 10) & 31); // icon keeps its grey
}

} // namespace
