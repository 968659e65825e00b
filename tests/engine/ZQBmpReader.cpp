/*
 * Checks that ZQRawImage::ReadBmp decodes valid BMP files and refuses damaged ones. Small images
 * with known bytes go through EncodeBmp, single header fields may be overwritten in the result,
 * and BytesFile presents the bytes as a memory or a stream file to read. The accepted cases
 * compare the decoded image with the one that was encoded, while the refused cases require an
 * image that ends up empty. The remaining tests cover the row stride function and the encoder
 * itself.
 */
#include "engine/resources/ZQBmpReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "BmpWriter.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQRawImage.h"
#include "support/ImageTestFiles.h"

namespace {

// Header fields, as offsets from the start of the file.
constexpr size_t kDataOffsetField = 10, kWidthField = 18, kHeightField = 22, kDepthField = 28,
                 kColoursUsedField = 46, kPaletteStart = 54;

// Pointers cannot turn into bytes, so the vector takes the two values in braces as the begin and
// end of a range.
std::vector<uint8_t> ImageBytes(const ZQRawImage& image) {
    return {image.Pixels(), image.Pixels() + image.PixelBytes()};
}

// Every pixel and palette entry different, so a misplaced byte shows.
ZQRawImage Palettised(int32_t width, int32_t height) {
    ZQRawImage image;
    image.Create(width, height, 8);
    ZQColour* palette = image.CreatePalette({});
    for (int i = 0; i < ZQRawImage::kPaletteSize; ++i)
        palette[i] = ZQColour{uint8_t(i), uint8_t(i ^ 0x55), uint8_t(255 - i), uint8_t(i / 2)};
    // 3 shares no factor with 256, so the values start to repeat only after 256 pixels.
    for (size_t i = 0; i < image.PixelBytes(); ++i) image.Pixels()[i] = uint8_t(3 * i + 1);
    return image;
}

ZQRawImage TrueColour(int32_t width, int32_t height) {
    ZQRawImage image;
    image.Create(width, height, 24);
    // Counting from 1 keeps zero out of these small images, so a padding byte read as a pixel
    // would show.
    for (size_t i = 0; i < image.PixelBytes(); ++i) image.Pixels()[i] = uint8_t(i + 1);
    return image;
}

// Runs each test once per file kind, so both ways of reading have to give the same results.
class BmpRead : public testing::TestWithParam<FileKind> {
protected:
    // Takes the bytes by value because BytesFile takes them over; a caller can still patch and
    // read its own copy again.
    bool Read(std::vector<uint8_t> bytes, ZQRawImage& image, int flags = 0) {
        BytesFile file(std::move(bytes), GetParam());
        return image.ReadBmp(file.get(), flags);
    }
};

TEST_P(BmpRead, PalettisedRoundTripKeepsPixelsAndPaletteWithAlpha) {
    // A row of 5 one-byte pixels is padded to 8 in the file, so a reader that ignored the padding
    // would shift the second row.
    const ZQRawImage written = Palettised(5, 3);
    ZQRawImage read;
    ASSERT_TRUE(Read(EncodeBmp(written), read));
    EXPECT_EQ(read.Width(), 5);
    EXPECT_EQ(read.Height(), 3);
    EXPECT_EQ(read.BitsPerPixel(), 8);
    EXPECT_EQ(ImageBytes(read), ImageBytes(written));
    ASSERT_NE(read.Palette(), nullptr);
    for (int i = 0; i < ZQRawImage::kPaletteSize; ++i) ASSERT_EQ(read.Palette()[i], written.Palette()[i]) << i;

    // A colours-used count of 0 means all 256.
    std::vector<uint8_t> bytes = EncodeBmp(written);
    PatchU32(bytes, kColoursUsedField, 0);
    ZQRawImage zero;
    ASSERT_TRUE(Read(bytes, zero));
    EXPECT_EQ(zero.Palette()[255], written.Palette()[255]);
}

TEST_P(BmpRead, TrueColourRoundTripKeepsPixels) {
    const ZQRawImage written = TrueColour(3, 2);
    ZQRawImage read;
    ASSERT_TRUE(Read(EncodeBmp(written), read));
    EXPECT_EQ(read.BitsPerPixel(), 24);
    EXPECT_EQ(read.Palette(), nullptr);
    EXPECT_EQ(ImageBytes(read), ImageBytes(written));
}

TEST_P(BmpRead, UnlistedPaletteEntriesAreOpaqueBlack) {
    ZQRawImage read;
    // Only 16 entries are stored, so 15 is the last from the file and 16 the first to be filled
    // in. Stored entries keep their own alpha, as with the 7 of entry 15, and filled ones get 255.
    ASSERT_TRUE(Read(EncodeBmp(Palettised(2, 2), 16), read));
    EXPECT_EQ(read.Palette()[15], (ZQColour{15, 15 ^ 0x55, 240, 7}));
    EXPECT_EQ(read.Palette()[16], (ZQColour{0, 0, 0, 255}));
    EXPECT_EQ(read.Palette()[255], (ZQColour{0, 0, 0, 255}));
}

TEST_P(BmpRead, NegativeHeightReadsTheSameRowsBottomUp) {
    const ZQRawImage written = TrueColour(3, 2);
    std::vector<uint8_t> bytes = EncodeBmp(written);
    // Many readers take a negative height as top row first. Here the sign changes neither the row
    // order nor the reported height, so -2 has to give the same image as 2.
    PatchU32(bytes, kHeightField, uint32_t(-2));
    ZQRawImage read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.Height(), 2);
    EXPECT_EQ(ImageBytes(read), ImageBytes(written));
}

TEST_P(BmpRead, WidthPlusHeightUpTo5000IsAccepted) {
    ZQRawImage read;
    // 1 + 4999 is exactly the limit of 5000. The refused cases include 2500 by 2501, which is one
    // over it.
    EXPECT_TRUE(Read(EncodeBmp(Palettised(1, 4999)), read));
    EXPECT_EQ(read.Height(), 4999);
}

TEST_P(BmpRead, LoadFlagsFlipMirrorAndHalve) {
    const ZQRawImage written = Palettised(3, 2);
    ZQRawImage read;
    ASSERT_TRUE(Read(EncodeBmp(written), read, ZQImageFlag_Flip | ZQImageFlag_Mirror | ZQImageFlag_HalfBright));
    // Flipped and mirrored is turned half way round.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) ASSERT_EQ(read.Row(y)[x], written.Row(1 - y)[2 - x]);
    // Halving works on the palette, alpha included, while the pixels stay indices into it. Entry
    // 200 has red 55 and alpha 100, which become 27 and 50.
    EXPECT_EQ(read.Palette()[200].red, written.Palette()[200].red >> 1);
    EXPECT_EQ(read.Palette()[200].alpha, written.Palette()[200].alpha >> 1);
}

struct Damage {
    // Becomes part of the test name, where googletest allows only letters, digits and underscores,
    // and has to be unique in the table.
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
};

class BmpRefused : public testing::TestWithParam<std::tuple<FileKind, Damage>> {};

TEST_P(BmpRefused, AndLeavesTheRecordEmpty) {
    std::vector<uint8_t> bytes = EncodeBmp(Palettised(4, 4));
    std::get<1>(GetParam()).apply(bytes);
    BytesFile file(std::move(bytes), std::get<0>(GetParam()));
    ZQRawImage image;
    // The image starts with pixels and a palette, so the checks below show that a failed read
    // clears old contents and does not merely leave a new image empty.
    image.Create(2, 2, 8);
    image.CreatePalette({});
    EXPECT_FALSE(image.ReadBmp(file.get(), 0));
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.PixelBytes(), 0u);
    EXPECT_EQ(image.Palette(), nullptr);
}

// Each entry breaks a valid 4 by 4 file of 54 + 1024 + 16 = 1094 bytes. With a height of 100 the
// rows would need 400 bytes where 16 are stored. The most negative height cannot be negated within
// 32 bits, so it needs care before the size is checked.
const Damage kDamages[] = {
    {"NotBM", [](auto& b) { b[0] = 'X'; }},
    {"Depth40", [](auto& b) { PatchU16(b, kDepthField, 40); }},
    {"Depth4", [](auto& b) { PatchU16(b, kDepthField, 4); }},
    {"Depth1", [](auto& b) { PatchU16(b, kDepthField, 1); }},
    {"Depth15", [](auto& b) { PatchU16(b, kDepthField, 15); }},
    {"Colours257", [](auto& b) { PatchU32(b, kColoursUsedField, 257); }},
    {"ColoursHuge", [](auto& b) { PatchU32(b, kColoursUsedField, 0xFFFFFFFF); }},
    {"Size2500x2501", [](auto& b) { PatchU32(b, kWidthField, 2500), PatchU32(b, kHeightField, 2501); }},
    {"NegativeWidth", [](auto& b) { PatchU32(b, kWidthField, uint32_t(-1)); }},
    // Added as 32-bit values these wrap to 256, which looks small.
    {"WidthThatWrapsTheSum", [](auto& b) { PatchU32(b, kWidthField, 0xFFFFFF00), PatchU32(b, kHeightField, 512); }},
    {"MostNegativeHeight", [](auto& b) { PatchU32(b, kHeightField, uint32_t(INT_MIN)); }},
    {"TallerThanTheFile", [](auto& b) { PatchU32(b, kHeightField, 100); }},
    {"DataOffsetPastTheEnd", [](auto& b) { PatchU32(b, kDataOffsetField, 0xFFFFFFF0); }},
    {"LastByteMissing", [](auto& b) { b.pop_back(); }},
    {"PaletteCut", [](auto& b) { b.resize(kPaletteStart + 100); }},
    {"HeaderCut", [](auto& b) { b.resize(40); }},
    {"Empty", [](auto& b) { b.clear(); }},
};

// Combine pairs each damage with both file kinds, and the name joins the two so that a failure
// tells which pair it was.
INSTANTIATE_TEST_SUITE_P(Files, BmpRefused,
                         testing::Combine(testing::Values(FileKind::Memory, FileKind::Stream),
                                          testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                             return FileKindName(std::get<0>(info.param)) + std::get<1>(info.param).what;
                         });

INSTANTIATE_TEST_SUITE_P(Files, BmpRead, testing::Values(FileKind::Memory, FileKind::Stream),
                         [](const auto& info) { return FileKindName(info.param); });

TEST(ZQBmpReader, NullFileIsRefused) {
    ZQRawImage image;
    EXPECT_FALSE(image.ReadBmp(nullptr, 0));
}

TEST(ZQBmpReader, RowStrideIsRaisedToWholeWords) {
    struct Case {
        int32_t bpp, width;
        int64_t stride;
    };
    // The bits of a row are rounded up to bytes and then to a multiple of 4. At 1 bit, 33 pixels
    // need 5 bytes and take 8; at 24 bits, 3 pixels need 9 and take 12. A width of zero or less
    // gives 0.
    for (const Case& c : {Case{1, 1, 4}, Case{1, 33, 8}, Case{4, 3, 4}, Case{4, 9, 8}, Case{8, 5, 8}, Case{8, 4, 4},
                          Case{16, 3, 8}, Case{24, 3, 12}, Case{32, 3, 12}, Case{24, 0, 0}, Case{8, -1, 0}})
        EXPECT_EQ(GetBmpRowStride(c.bpp, c.width), c.stride) << c.bpp << " bits, width " << c.width;
}

// The reader is checked against the writer, so the writer's layout is
// checked on its own: palette at 54, bottom row first, rows padded to 4.
TEST(BmpWriter, StoresBottomRowFirstInPaddedRows) {
    ZQRawImage image = TrueColour(3, 2);
    const std::vector<uint8_t> bytes = EncodeBmp(image);
    const size_t data = kPaletteStart;
    // A 24-bit file has no palette, so the pixels start right after the 54 header bytes. Each row
    // is 9 bytes of colour and 3 zero bytes.
    ASSERT_EQ(bytes.size(), data + 2 * 12);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + data, bytes.begin() + data + 9),
              std::vector<uint8_t>(image.Row(1), image.Row(1) + 9));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + data + 9, bytes.begin() + data + 12), std::vector<uint8_t>(3, 0));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + data + 12, bytes.begin() + data + 21),
              std::vector<uint8_t>(image.Row(0), image.Row(0) + 9));

    const std::vector<uint8_t> palettised = EncodeBmp(Palettised(1, 1));
    // Entry 1 is blue 1, green 0x54, red 254, alpha 0, stored in that order.
    EXPECT_EQ(std::vector<uint8_t>(palettised.begin() + kPaletteStart + 4, palettised.begin() + kPaletteStart + 8),
              (std::vector<uint8_t>{1, 0x54, 254, 0}));
    // The 1024 bytes are 256 palette entries of 4 bytes, and the single pixel is padded to 4.
    EXPECT_EQ(palettised.size(), kPaletteStart + 1024 + 4);
}

// The writer reports a refusal as an empty vector. It turns down an 8-bit image without a palette,
// a depth of 16, a width and height that add up to 5001, and palette counts just outside 1 to 256.
TEST(BmpWriter, RefusesWhatABmpCannotHold) {
    ZQRawImage noPalette, sixteen;
    noPalette.Create(2, 2, 8);
    sixteen.Create(2, 2, 16);
    EXPECT_TRUE(EncodeBmp(noPalette).empty());
    EXPECT_TRUE(EncodeBmp(sixteen).empty());
    EXPECT_TRUE(EncodeBmp(Palettised(1, 5000)).empty());
    EXPECT_TRUE(EncodeBmp(Palettised(1, 1), 0).empty());
    EXPECT_TRUE(EncodeBmp(Palettised(1, 1), 257).empty());
}

}  // namespace
