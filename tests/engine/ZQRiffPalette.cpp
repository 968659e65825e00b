/*
 * Tests a reader that copies colours from a RIFF palette file into a caller's array, with the
 * files built in memory by an encoder. The parameterised tests run over a memory file and a
 * stream, which must behave alike. Each of their reads starts with the destination filled with a
 * marker colour, so the checks can tell written entries from untouched ones.
 */
#include "engine/resources/ZQRiffPalette.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "RiffPaletteWriter.h"
#include "support/ImageTestFiles.h"

namespace {

// Colours keeps its fourth channel between 0 and 7, so no entry it makes can equal this marker
// with 0xDD there.
constexpr ZQColour kUntouched{0xAA, 0xBB, 0xCC, 0xDD};

std::vector<ZQColour> Colours(size_t count) {
    std::vector<ZQColour> colours(count);
    // Each channel follows the index by its own rule, so swapped channels or shifted entries show:
    // entry 10 is 10, 30, 245, 2.
    for (size_t i = 0; i < count; ++i)
        colours[i] = ZQColour::FromRGBA(uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), uint8_t(i & 7));
    return colours;
}

class RiffPaletteRead : public testing::TestWithParam<FileKind> {
protected:
    bool Read(std::vector<uint8_t> bytes, int32_t maxEntries) {
        out.fill(kUntouched);
        BytesFile file(std::move(bytes), GetParam());
        return ReadRiffPalette(file.get(), out.data(), maxEntries);
    }
    // Room for all 300 colours of the longest test file, so a reader that ignored the limit of 256
    // would write into entries that can be checked, not past the array.
    std::array<ZQColour, 300> out;
};

TEST_P(RiffPaletteRead, FillsTheEntriesTheFileGivesAndLeavesTheRest) {
    const std::vector<ZQColour> colours = Colours(16);
    ASSERT_TRUE(Read(EncodeRiffPalette(colours), 256));
    for (size_t i = 0; i < 16; ++i) ASSERT_EQ(out[i], colours[i]) << i;
    EXPECT_EQ(out[16], kUntouched);
}

TEST_P(RiffPaletteRead, StopsAtMaxEntries) {
    const std::vector<ZQColour> colours = Colours(300);
    ASSERT_TRUE(Read(EncodeRiffPalette(colours), 256));
    EXPECT_EQ(out[255], colours[255]);
    EXPECT_EQ(out[256], kUntouched);
    // A limit of zero succeeds and writes nothing.
    ASSERT_TRUE(Read(EncodeRiffPalette(colours), 0));
    EXPECT_EQ(out[0], kUntouched);
}

TEST_P(RiffPaletteRead, RefusesWrongTagsAndCutFilesWithoutWriting) {
    const std::vector<uint8_t> good = EncodeRiffPalette(Colours(4));
    // Offsets 0, 8 and 12 hold the first letters of "RIFF", "PAL " and "data". Flipping 0x20
    // changes only the letter's case, so the tags must match in case too.
    for (size_t tagByte : {0u, 8u, 12u}) {
        std::vector<uint8_t> bytes = good;
        bytes[tagByte] ^= 0x20;
        EXPECT_FALSE(Read(bytes, 256)) << "tag at " << tagByte;
    }
    // One byte short of the fourth entry, one byte short of the 24-byte header, and empty. In the
    // first case three whole entries are present, yet none may be written.
    for (size_t size : {good.size() - 1, size_t(23), size_t(0)}) {
        EXPECT_FALSE(Read(std::vector<uint8_t>(good.begin(), good.begin() + long(size)), 256)) << size;
        EXPECT_EQ(out[0], kUntouched);
    }
    // Only the entries asked for need to be there.
    EXPECT_TRUE(Read(std::vector<uint8_t>(good.begin(), good.end() - 4), 3));
}

INSTANTIATE_TEST_SUITE_P(Files, RiffPaletteRead, testing::Values(FileKind::Memory, FileKind::Stream),
                         [](const auto& info) { return FileKindName(info.param); });

TEST(ZQRiffPalette, NullFileOrDestinationIsRefused) {
    BytesFile file(EncodeRiffPalette(Colours(2)), FileKind::Memory);
    ZQColour out[2];
    EXPECT_FALSE(ReadRiffPalette(nullptr, out, 2));
    EXPECT_FALSE(ReadRiffPalette(file.get(), nullptr, 2));
}

// The reader is checked against the writer, so the writer's layout is
// checked on its own: red, green, blue, flags from byte 24.
TEST(RiffPaletteWriter, StoresTheStandardLayout) {
    const std::vector<uint8_t> bytes = EncodeRiffPalette({ZQColour::FromRGBA(1, 2, 3, 4)});
    // The size 20 counts what follows the first eight bytes: 4 for "PAL ", 8 for the data chunk's
    // header and 8 for its content. That content is the version 0x0300, low byte first, a count of
    // 1 and one four-byte entry.
    const std::vector<uint8_t> expected = {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a',
                                           8,   0,   0,   0,   0,  3, 1, 0, 1,   2,   3,   4};
    EXPECT_EQ(bytes, expected);
}

}  // namespace
