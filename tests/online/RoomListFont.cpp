// The room list's font in the packed archive: of fixed pitch, since the
// list's columns are cut by character count, with the local, Internet and
// LAN marks in the cells of 220 to 225.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/ContentPack.h"

namespace {

// The ink of one cell's column of pixels, counted.
int InkInColumn(const ZQRawImage& alpha, int cell, int column, int charWidth, int charHeight)
{
    const int columns = alpha.Width() / charWidth;
    const int left = (cell % columns) * charWidth, top = (cell / columns) * charHeight;
    int ink = 0;
    for (int y = top; y < top + charHeight; ++y)
        ink += alpha.Row(y)[left + column] > 0;
    return ink;
}

}  // namespace

TEST(RoomListFont, EveryCharacterTakesThePitchAndTheMarksSpanTwoCells)
{
    ContentPack pack;
    ASSERT_TRUE(pack.Loaded());
    auto text = pack.Definition("resources\\entities\\fonts\\roomlistfont.ent");
    ASSERT_TRUE(text->HasText());
    EXPECT_EQ(IntKey(*text, "numfontelements"), 0) << "no letter advances by other than the pitch";
    const int charWidth = IntKey(*text, "charwidth"), charHeight = IntKey(*text, "charheight");
    const int pitch = charWidth + IntKey(*text, "offsetx");
    ASSERT_GT(pitch, 4);
    ASSERT_LE(pitch, charWidth);
    const std::string chars = StringKey(*text, "chars");
    std::set<int> codes(chars.begin(), chars.end());
    for (int c = 32; c < 127; ++c)
        EXPECT_TRUE(codes.count(c)) << "code " << c;
    const ZQRawImage alpha = pack.Bmp(StringKey(*text, "alphaimage"));
    ASSERT_GT(alpha.Width(), 0);
    for (int code = 220; code <= 225; ++code) {
        const size_t cell = chars.find(char(code));
        ASSERT_NE(cell, std::string::npos) << "mark " << code;
        // A mark's halves meet: ink at the inner edge of each, within the pitch.
        const int edge = code % 2 ? 0 : pitch - 1;
        EXPECT_GT(InkInColumn(alpha, int(cell), edge, charWidth, charHeight), 0) << "mark " << code;
        for (int column = pitch; column < charWidth; ++column)
            EXPECT_EQ(InkInColumn(alpha, int(cell), column, charWidth, charHeight), 0) << "mark " << code;
    }
}
