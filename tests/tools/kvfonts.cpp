// The generated fonts, read back from the packed archive as the font type
// reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "ContentPack.h"

namespace {

// Checks each generated font's definition against its images, then draws samples for a person to
// look at. The table of fonts drives one parameterized suite, whose tests each open the pack
// afresh and read keys from the definition text. The position of a character in the chars key is
// its cell number in the image grid, and both the ink checks and DrawLine depend on that link.
// Numbered FontWidth keys replace the default advance for single characters. The icons flag marks
// the fonts that must carry the full text and icon ranges; the others need only digits.
struct FontFile {
    const char* definition;
    const char* type;
    bool icons;
};

// SaveTextSample picks entries by index, so the order matters: the first two have letters and
// icons, the last two are used for digits only.
const FontFile kFontFiles[] = {
    {"sysfont.ent", "sysfont", true},
    {"dialogtitle font.ent", "dialogtitlefont", true},
    {"resources\\entities\\fonts\\redspawnfont.ent", "redspawnfont", false},
    {"resources\\entities\\fonts\\bluespawnfont.ent", "bluespawnfont", false},
};

// Whether any pixel of the cell holds ink.
bool CellHasInk(const ZQRawImage& alpha, int cell, int charWidth, int charHeight)
{
    // Cells are numbered along each row, then downwards. With 16 columns of 10 by 12 pixels, cell
    // 18 is column 2 of row 1, so its corner is at (20, 12).
    const int columns = alpha.Width() / charWidth;
    const int left = (cell % columns) * charWidth, top = (cell / columns) * charHeight;
    for (int y = top; y < top + charHeight; ++y)
        for (int x = left; x < left + charWidth; ++x)
            if (alpha.Row(y)[x] > 0)
                return true;
    return false;
}

class FontPack : public ::testing::TestWithParam<FontFile> {
protected:
    ContentPack pack;
};

TEST_P(FontPack, GridImageAndAlphaMapMatchTheCells)
{
    ASSERT_TRUE(pack.Loaded());
    auto text = pack.Definition(GetParam().definition);
    ASSERT_TRUE(text->HasText());
    EXPECT_EQ(StringKey(*text, "class"), "font");
    EXPECT_EQ(StringKey(*text, "type"), GetParam().type);
    const int charWidth = IntKey(*text, "charwidth"), charHeight = IntKey(*text, "charheight");
    // Both sizes are asserted before the divisions below, since a missing or zero key would
    // otherwise divide by zero.
    ASSERT_GT(charWidth, 0);
    ASSERT_GT(charHeight, 0);
    const ZQRawImage image = pack.Bmp(StringKey(*text, "image"));
    const ZQRawImage alpha = pack.Bmp(StringKey(*text, "alphaimage"));
    ASSERT_EQ(image.Width() % charWidth, 0);
    ASSERT_EQ(image.Height() % charHeight, 0);
    // CellHasInk and DrawLine take one byte of the alpha map per pixel, which holds only at 8
    // bits.
    EXPECT_EQ(alpha.BitsPerPixel(), 8);
    EXPECT_EQ(alpha.Width(), image.Width());
    EXPECT_EQ(alpha.Height(), image.Height());

    const std::string chars = StringKey(*text, "chars");
    const int cells = (image.Width() / charWidth) * (image.Height() / charHeight);
    // This keeps the loop below inside the image, as each index into chars becomes a cell. A 160
    // by 96 image of 10 by 12 cells has room for 128 characters. The limit of 256 is the number of
    // codes a byte can hold.
    ASSERT_LE(int(chars.size()), std::min(cells, 256));
    // Cell 0 stands for every character the font lacks: it must be blank.
    EXPECT_FALSE(CellHasInk(alpha, 0, charWidth, charHeight));
    for (size_t i = 1; i < chars.size(); ++i) {
        // A space is blank by nature, so it is the one listed character after cell 0 that may lack
        // ink.
        if (chars[i] != ' ') {
            EXPECT_TRUE(CellHasInk(alpha, int(i), charWidth, charHeight)) << "cell " << i << " code " << int(uint8_t(chars[i]));
        }
    }
}

TEST_P(FontPack, EveryCharacterHasOneCellAndTheListsGlyphsArePresent)
{
    auto text = pack.Definition(GetParam().definition);
    const std::string chars = StringKey(*text, "chars");
    std::set<int> seen;
    for (char c : chars)
        EXPECT_TRUE(seen.insert(uint8_t(c)).second) << "code " << int(uint8_t(c)) << " twice";
    for (int c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(seen.count(c));
    if (!GetParam().icons)
        return;
    for (int c = 32; c < 127; ++c)
        EXPECT_TRUE(seen.count(c)) << "code " << c;
    for (int c = 200; c <= 232; ++c)
        EXPECT_TRUE(seen.count(c)) << "icon " << c;
    for (int c = 240; c <= 247; ++c)
        EXPECT_TRUE(seen.count(c)) << "icon " << c;
}

// Every advance override must be reachable: a brace or '#' in the wrong
// place would hide the keys after it from the reader.
TEST_P(FontPack, EveryAdvanceOverrideIsFoundAndNamesItsCharacter)
{
    auto text = pack.Definition(GetParam().definition);
    const int count = IntKey(*text, "numfontelements");
    ASSERT_GT(count, 0);
    // The pitch is the advance of any character without an override. A width of 16 with an offset
    // of -2 gives 14.
    const int pitch = IntKey(*text, "charwidth") + IntKey(*text, "offsetx");
    std::set<int> characters;
    for (int k = 1; k <= count; ++k) {
        // FindKey moves the reader to the key and ReadCharInt reads the pair from there, so the
        // two must stay in this order. Numbering starts at 1 and may have no gaps.
        ASSERT_TRUE(text->FindKey("FontWidth" + std::to_string(k))) << k;
        int32_t character = -1, advance = -1;
        ASSERT_TRUE(text->ReadCharInt(&character, &advance));
        EXPECT_GE(character, 32);
        EXPECT_LT(character, 127);
        EXPECT_GT(advance, 0);
        EXPECT_NE(advance, pitch) << "an override equal to the pitch is not needed";
        EXPECT_TRUE(characters.insert(character).second) << character;
    }
    if (GetParam().icons) {
        // A proportional font: the narrow letters and the space must be there.
        EXPECT_TRUE(characters.count(' '));
        EXPECT_TRUE(characters.count('i'));
        // Braces are the characters most likely to upset the reader, so at least one must have
        // come through as an override.
        EXPECT_TRUE(characters.count('{') || characters.count('}'));
    }
    // The keys after the overrides are not hidden either.
    EXPECT_EQ(IntKey(*text, "charheight") > 0, true);
}

// The type serves as the test name because the test library does not accept spaces or dots there,
// and the definition file names contain them.
INSTANTIATE_TEST_SUITE_P(Fonts, FontPack, ::testing::ValuesIn(kFontFiles),
                         [](const auto& info) { return std::string(info.param.type); });

// Lays a line of text out cell by cell with the definition's advances, as
// the font draws it (no tint), so the spacing can be looked at.
void DrawLine(ContentPack& pack, ContactSheet& sheet, const FontFile& font, const std::string& line, int x, int y)
{
    auto text = pack.Definition(font.definition);
    const int charWidth = IntKey(*text, "charwidth"), charHeight = IntKey(*text, "charheight");
    const int pitch = charWidth + IntKey(*text, "offsetx");
    // The table has one slot per byte value and starts out at the pitch, so only overridden
    // characters differ.
    int advance[256];
    std::fill(std::begin(advance), std::end(advance), pitch);
    for (int k = 1; k <= IntKey(*text, "numfontelements"); ++k) {
        int32_t character = 0, number = 0;
        // Only the low byte of an advance is kept, so 300 would become 44.
        if (text->FindKey("FontWidth" + std::to_string(k)) && text->ReadCharInt(&character, &number))
            advance[std::min(character, 255)] = number & 0xFF;
    }
    const std::string chars = StringKey(*text, "chars");
    const ZQRawImage image = pack.Bmp(StringKey(*text, "image"));
    const ZQRawImage alpha = pack.Bmp(StringKey(*text, "alphaimage"));
    const int columns = image.Width() / charWidth;
    for (char c : line) {
        const uint8_t code = uint8_t(c);
        const size_t found = chars.find(c);
        // A character the font lacks falls back to cell 0, which is blank, and still moves x on,
        // so it shows as a gap.
        const int cell = found == std::string::npos ? 0 : int(found);
        ZQRawImage glyph, glyphAlpha;
        glyph.Create(charWidth, charHeight, 24);
        glyphAlpha.Create(charWidth, charHeight, 8);
        const int left = (cell % columns) * charWidth, top = (cell / columns) * charHeight;
        for (int gy = 0; gy < charHeight; ++gy) {
            // The colour image is copied at 3 bytes per pixel and the alpha map at 1, so a cell
            // starting at pixel 20 begins at byte 60 in one and byte 20 in the other.
            std::memcpy(glyph.Row(gy), image.Row(top + gy) + left * 3, size_t(charWidth) * 3);
            std::memcpy(glyphAlpha.Row(gy), alpha.Row(top + gy) + left, size_t(charWidth));
        }
        sheet.Place(glyph, &glyphAlpha, x, y);
        x += advance[code];
    }
}

TEST(FontSheets, SaveTextSample)
{
    ContentPack pack;
    ContactSheet sheet(640, 200, 0x1086);
    DrawLine(pack, sheet, kFontFiles[0], "The quick brown fox jumps over the lazy dog. 0123456789", 8, 8);
    // A hex escape swallows every hex digit after it, so each one here is followed by a space, a
    // quote or another escape. Code E9 is 233, just outside the icon range the suite requires, so
    // a font without it shows a gap.
    DrawLine(pack, sheet, kFontFiles[0], "\xCA\xCC Kolvane_Player  {team: red} #1 \"caf\xE9\" = 100% \xF0\xF2\xF7 \xD5\xD6 \xE8", 8, 30);
    DrawLine(pack, sheet, kFontFiles[1], "Options - Players & Boards", 8, 60);
    DrawLine(pack, sheet, kFontFiles[1], "Waiting for Opponent... \xD0", 8, 90);
    DrawLine(pack, sheet, kFontFiles[2], "3 2 1 0", 8, 130);
    DrawLine(pack, sheet, kFontFiles[3], "3 2 1 0", 200, 130);
    EXPECT_FALSE(sheet.Save("font-text").empty());
}

TEST(FontSheets, SaveContactSheet)
{
    ContentPack pack;
    ContactSheet sheet(720, 800, 0x1086);
    int y = 4;
    for (const FontFile& font : kFontFiles) {
        auto text = pack.Definition(font.definition);
        const ZQRawImage image = pack.Bmp(StringKey(*text, "image"));
        const ZQRawImage alpha = pack.Bmp(StringKey(*text, "alphaimage"));
        sheet.Place(image, &alpha, 4, y);
        // Images are stacked with 6 pixels between them: one 96 high at y 4 puts the next at 106.
        // The loop stops once too little of the 800-pixel sheet is left.
        y += image.Height() + 6;
        if (y > 790)
            break;
    }
    EXPECT_FALSE(sheet.Save("fonts").empty());
}

} // namespace
