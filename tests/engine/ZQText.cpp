/*
 * Checks the string helpers on small inputs: trimming, lower-casing, comparing without case,
 * extension lookup and URL encoding. The cases lean on the edges, such as empty text, tabs, zero
 * bytes and bytes above 0x7F.
 */
#include "engine/core/ZQText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ZQText, TrimsOnlySpaces) {
    struct Case {
        std::string text, left, right, both;
    };
    const std::vector<Case> cases = {
        {"  ab ", "ab ", "  ab", "ab"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"\t\t", "\t\t", "\t\t", "\t\t"},
        {" a b ", "a b ", " a b", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        EXPECT_EQ(TrimLeft(c.text), c.left);
        EXPECT_EQ(TrimRight(c.text), c.right);
        EXPECT_EQ(TrimBlanks(c.text), c.both);
    }
}

TEST(ZQText, LowerCaseAndCaseInsensitiveEquality) {
    // The byte 0xC9 lies outside ASCII and must come through unchanged; a locale-driven conversion
    // could alter it.
    std::string text = "MiXeD.IMG\xC9";
    ToLowerCase(text);
    EXPECT_EQ(text, "mixed.img\xC9");
    EXPECT_TRUE(EqualsNoCase("Resources\\A.BMP", "resources\\a.bmp"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
    EXPECT_FALSE(EqualsNoCase("abc", "ab"));
}

TEST(ZQText, FileExtensionIsLowerCasedTextAfterTheLastDot) {
    EXPECT_EQ(GetFileExtension("sprites\\Ball.IMG"), "img");
    EXPECT_EQ(GetFileExtension("a.b.c.Bmp"), "bmp");
    // A name that only starts with a dot has no extension.
    EXPECT_EQ(GetFileExtension(".hidden"), "");
    EXPECT_EQ(GetFileExtension("noext"), "");
}

TEST(ZQText, UrlEncodeKeepsOnlyDigitsAndLetters) {
    struct Case {
        std::string text;
        bool spaceAsPlus;
        std::string encoded;
    };
    // The explicit length 2 keeps the zero byte; from the bare literal the string would be empty.
    // A char widened with its sign would spoil the %E9 case.
    const std::vector<Case> cases = {
        {"a b&c", true, "a+b%26c"},
        {"a b", false, "a%20b"},
        {"\xE9", true, "%E9"},
        {"\t", true, "%09"},
        {std::string("\0z", 2), false, "%00z"},
        {"AZaz09-_.~", false, "AZaz09%2D%5F%2E%7E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(UrlEncode(c.text, c.spaceAsPlus), c.encoded);
    }
}
