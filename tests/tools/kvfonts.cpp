// The generated fonts, read back from the packed archive as the font type
// reads them.
#include <gtest/gtest.h>

#include <set>

#include "ContentPack.h"

namespace {

struct FontFile {
    const char* definition;
    const char* type;
    bool icons;
};

const FontFile kFontFiles[] = {
    {"sysfont.ent", "sysfont", true},
    {"dialogtitle font.ent", "dialogtitlefont", true},
    {"resources\\entities\\fonts\\redspawnfont.ent", "redspawnfont", false},
    {"resources\\entities\\fonts\\bluespawnfont.ent", "bluespawnfont", false},
};

// Whether any pixel of the cell holds ink.
bool CellHasInk(const ZQRawImage& alpha, int cell, int charWidth, int charHeight)
{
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
    ASSERT_GT(charWidth, 0);
    ASSERT_GT(charHeight, 0);
    const ZQRawImage image = pack.Bmp(StringKey(*text, "image"));
    const ZQRawImage alpha = pack.Bmp(StringKey(*text, "alphaimage"));
    ASSERT_EQ(image.Width() % charWidth, 0);
    ASSERT_EQ(image.Height() % charHeight, 0);
    EXPECT_EQ(alpha.BitsPerPixel(), 8);
    EXPECT_EQ(alpha.Width(), image.Width());
    EXPECT_EQ(alpha.Height(), image.Height());

    const std::string chars = StringKey(*text, "chars");
    const int cells = (image.Width() / charWidth) * (image.Height() / charHeight);
    ASSERT_LE(int(chars.size()), std::min(cells, 256));
    // Cell 0 stands for every character the font lacks: it must be blank.
    EXPECT_FALSE(CellHasInk(alpha, 0, charWidth, charHeight));
    for (size_t i = 1; i < chars.size(); ++i) {
        if (chars[i] != ' ')
            EXPECT_TRUE(CellHasInk(alpha, int(i), charWidth, charHeight)) << "cell " << i << " code " << int(uint8_t(chars[i]));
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
    const int pitch = IntKey(*text, "charwidth") + IntKey(*text, "offsetx");
    std::set<int> characters;
    for (int k = 1; k <= count; ++k) {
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
        EXPECT_TRUE(characters.count('{') || characters.count('}'));
    }
    // The keys after the overrides are not hidden either.
    EXPECT_EQ(IntKey(*text, "charheight") > 0, true);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontPack, ::testing::ValuesIn(kFontFiles),
                         [](const auto& info) { return std::string(info.param.type); });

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
        y += image.Height() + 6;
        if (y > 790)
            break;
    }
    EXPECT_FALSE(sheet.Save("fonts").empty());
}

} // namespace
