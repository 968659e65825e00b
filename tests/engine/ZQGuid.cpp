/*
 * Checks identifiers in three ways: writing one as text and reading it back, refusing malformed
 * text, and creating random ones. The text is 8-4-4-4-12 hexadecimal digits, written in upper case
 * and read in either case.
 */
#include "engine/core/ZQGuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The bytes of data4 run from 4 to 11, so each field holds a different value and a swapped one
// shows in the text.
ZQGuid OneToEleven() {
    ZQGuid guid;
    guid.data1 = 1;
    guid.data2 = 2;
    guid.data3 = 3;
    for (int i = 0; i < 8; ++i) guid.data4[i] = static_cast<uint8_t>(4 + i);
    return guid;
}

}  // namespace

TEST(ZQGuidText, WritesUpperCaseGroupsAndReadsThemBack) {
    EXPECT_EQ(GuidToText(OneToEleven()), "00000001-0002-0003-0405-060708090A0B");
    ZQGuid parsed;
    ASSERT_TRUE(TextToGuid("00000001-0002-0003-0405-060708090A0B", &parsed));
    EXPECT_EQ(parsed, OneToEleven());
    ASSERT_TRUE(TextToGuid("ffffffff-abcd-EF01-0a0B-c0d0e0f01020", &parsed));
    EXPECT_EQ(GuidToText(parsed), "FFFFFFFF-ABCD-EF01-0A0B-C0D0E0F01020");
}

TEST(ZQGuidText, MalformedTextGivesFalseAndTheZeroGuid) {
    // The entries starting with a space, 0x or a minus have the right length. The C number parsers
    // would accept such prefixes, so each character has to be checked as a digit.
    const std::vector<std::string> bad = {
        "",
        "00000001-0002-0003-0405-060708090A0",     // a digit short
        "00000001-0002-0003-0405-060708090A0B0",   // a digit too many
        "000000001-002-0003-0405-060708090A0B",    // a field too wide
        "00000001-00020-003-0405-060708090A0B",    // 16-bit field too wide
        "00000001_0002_0003_0405_060708090A0B",
        "0000000G-0002-0003-0405-060708090A0B",
        " 0000001-0002-0003-0405-060708090A0B",
        "{00000001-0002-0003-0405-060708090A0B}",
        "0x000001-0002-0003-0405-060708090A0B",
        "-0000001-0002-0003-0405-060708090A0B",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        // Starts out non-zero, so a zero result proves that the failed call cleared it.
        ZQGuid out = OneToEleven();
        EXPECT_FALSE(TextToGuid(text, &out));
        EXPECT_TRUE(out.IsZero());
    }
}

TEST(ZQGuidCreate, MakesDistinctVersion4Identifiers) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        ZQGuid guid;
        ASSERT_TRUE(CreateGuid(&guid));
        // The version is the top four bits of data3, and the variant the top two bits of data4[0],
        // binary 10.
        EXPECT_EQ(guid.data3 >> 12, 4) << "version";
        EXPECT_EQ(guid.data4[0] >> 6, 2) << "variant";
        seen.insert(GuidToText(guid));
    }
    EXPECT_EQ(seen.size(), 64u);
}
