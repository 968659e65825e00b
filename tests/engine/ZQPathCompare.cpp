/*
 * Pins how paths are compared, sorted and matched against wildcard patterns, each from a table of
 * inputs and expected results. The comparison ignores case and treats both slashes alike, so
 * different spellings can tie, and the sort predicate has to break those ties. A failing row is
 * reported with its inputs and the loop goes on to the next.
 */
#include "engine/files/ZQPathCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct CompareCase {
    const char* a;
    const char* b;
    // Checked for equality, so the result must be exactly -1, 0 or 1, not just the right sign.
    int expected;
};

TEST(ComparePaths, FoldsCaseAndSeparatorsAndOrdersByLowerCasedBytes)
{
    const CompareCase cases[] = {
        {"resources\\TileBurn.pal", "Resources/tileburn.PAL", 0},
        {"a/b\\c", "A\\B/C", 0},
        {"", "", 0},
        {"a", "b", -1},
        {"B", "a", 1},   // case does not decide: b > a
        {"ab", "a", 1},  // a prefix sorts first
        {"a", "ab", -1},
        {"a_", "aZ", -1},           // lower-cased: '_' (0x5F) < 'z' (0x7A)
        {"\xE9t\xE9", "zzz", 1},    // bytes above 127 compare unsigned
        {"a\\b", "a.b", 1},         // both separators compare as '\' (0x5C) > '.'
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(ComparePaths(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(PathSortsBefore, GivesOneOrderEvenForNamesThatDifferOnlyInCase)
{
    std::vector<std::string> names = {"b.ent", "a.ent", "A.ent", "B.ent", "_x", "A.ENT"};
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) { return PathSortsBefore(x, y); });
    // The three spellings of a.ent tie without case, so raw bytes decide: 'A' before 'a', then 'E'
    // before 'e'. std::sort keeps no order among equals, so a tie would leave this result open.
    EXPECT_EQ(names, (std::vector<std::string>{"_x", "A.ENT", "A.ent", "a.ent", "B.ent", "b.ent"}));
}

struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(MatchesFilePattern, FollowsWindowsWildcardsWithoutRegardToCase)
{
    // A pattern must cover the whole name: for "*a*b" on "xaxab" the stars take "x" and "xa".
    const PatternCase cases[] = {
        {"*.ent", "sysfont.ent", true},
        {"*.ent", "SYSFONT.ENT", true},
        {"*.ent", "sysfont.entx", false},
        {"*.ent", "ent", false},
        {"*.zqa", "data.zqa.tmp", false},
        {"sysfont.ent", "SysFont.ent", true},
        {"sysfont.ent", "oldsysfont.ent", false},
        {"*.*", "readme", true},  // a trailing ".*" may match nothing
        {"*.*", "a.b.c", true},
        {"a.*", "a", true},
        {"a.*", "ab", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b", "xaxab", true},
        {"*a*b", "xaxa", false},
        {"*", "", true},
        {"", "x", false},
        {"**.help", "page.help", true},
    };
    for (const PatternCase& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
}

}  // namespace
