/*
 * Checks the reader of IMST image lists together with the test writer that encodes them. Most
 * tests build a list in memory, change single bytes where a field should be wrong, and read it
 * through a file of the memory or the stream kind. The result separates three outcomes: a list
 * that was read, a file that is no image list, and a damaged list, which must leave the output
 * empty. A version-1 file written byte by byte guards against the writer and the reader sharing
 * the same mistake.
 */
#include "engine/resources/ZQImageList.h"

#include <gtest/gtest.h>

#include <vector>

#include "ImageListWriter.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQRawImage.h"
#include "support/ImageTestFiles.h"

namespace {

std::vector<uint8_t> ImageBytes(const ZQRawImage& image) {
    // The braces hold two pointers, which cannot be bytes, so the vector is built from the range
    // between them.
    return {image.Pixels(), image.Pixels() + image.PixelBytes()};
}

// Makes an image with predictable content. As 7 is odd, the pixel bytes repeat only after 256 of
// them, and the palette's channels differ by one each, so shifted rows or swapped channels do not
// go unnoticed. Only 8-bit images get a palette.
ZQRawImage Image(const char* name, int32_t width, int32_t height, int32_t bpp) {
    ZQRawImage image;
    image.Create(width, height, bpp);
    image.SetName(name);
    for (size_t i = 0; i < image.PixelBytes(); ++i) image.Pixels()[i] = uint8_t(7 * i + 3);
    if (bpp == 8) {
        ZQColour* palette = image.CreatePalette({});
        for (int i = 0; i < ZQRawImage::kPaletteSize; ++i)
            palette[i] = ZQColour{uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), uint8_t(i + 3)};
    }
    return image;
}

// Takes the bytes by value because the file takes them over, which leaves the caller's copy
// untouched for another read.
ZQImstResult Read(std::vector<uint8_t> bytes, std::vector<ZQRawImage>& out, FileKind kind = FileKind::Memory,
                  int flags = 0) {
    BytesFile file(std::move(bytes), kind);
    return ReadImstFile(file.get(), &out, flags);
}

const ZQColour kFill = ZQColour::FromRGBA(10, 20, 30, 40);

class ImageListRead : public testing::TestWithParam<FileKind> {};

TEST_P(ImageListRead, RoundTripOfEveryDepth) {
    std::vector<ZQRawImage> written;
    written.push_back(Image("ball", 3, 2, 8));
    written.push_back(Image("glow", 2, 2, 16));
    written.push_back(Image("spark", 1, 3, 15));
    ImageListOptions options;
    options.fillColours = {kFill};
    // Stores just two entries of the 8-bit image's palette, so the reader has to supply the other
    // 254.
    options.paletteEntries = 2;
    std::vector<ZQRawImage> read;
    ASSERT_EQ(Read(EncodeImageList(written, options), read, GetParam()), ZQImst_Ok);
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].Name(), written[i].Name());
        EXPECT_EQ(read[i].BitsPerPixel(), written[i].BitsPerPixel());
        EXPECT_EQ(read[i].Width(), written[i].Width());
        EXPECT_EQ(ImageBytes(read[i]), ImageBytes(written[i])) << i;
    }
    // Entries past the stored two take the image's fill colour.
    const ZQColour* palette = read[0].Palette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette[1], written[0].Palette()[1]);
    EXPECT_EQ(palette[2], kFill);
    EXPECT_EQ(palette[255], kFill);
    // Direct-colour images come without a palette, even though the list has a fill colour.
    EXPECT_EQ(read[1].Palette(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, ImageListRead, testing::Values(FileKind::Memory, FileKind::Stream),
                         [](const auto& info) { return FileKindName(info.param); });

// Pins the format itself, apart from the writer: version 1, no depth field.
TEST(ZQImageList, ReadsAHandWrittenVersionOneFile) {
    const std::vector<uint8_t> bytes = {
        'I', 'M', 'S', 'T', 1, 0, 0, 0, 1, 0, 0, 0,  // version 1, one image
        1, 0, 0, 0, 1, 2, 3, 4,                      // one fill colour, red green blue alpha
        2, 0, 0, 0, 'h', 'i',                        // name
        2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 2 x 1, 8 ignored bytes
        1, 0, 0, 0, 9, 8, 7, 6,                      // one palette entry
        0, 1};                                       // pixels
    std::vector<ZQRawImage> read;
    ASSERT_EQ(Read(bytes, read), ZQImst_Ok);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Name(), "hi");
    EXPECT_EQ(read[0].BitsPerPixel(), 8);
    EXPECT_EQ(read[0].Width(), 2);
    EXPECT_EQ(read[0].Height(), 1);
    EXPECT_EQ(ImageBytes(read[0]), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(read[0].Palette()[0], ZQColour::FromRGBA(9, 8, 7, 6));
    // Only entry 0 is stored, so entry 1 already shows the fill colour.
    EXPECT_EQ(read[0].Palette()[1], ZQColour::FromRGBA(1, 2, 3, 4));
}

TEST(ZQImageList, OlderVersionsHoldEightBitImages) {
    for (uint32_t version : {0u, 1u}) {
        ImageListOptions options;
        options.version = version;
        std::vector<ZQRawImage> read;
        ASSERT_EQ(Read(EncodeImageList({Image("a", 2, 2, 8), Image("b", 1, 1, 8)}, options), read), ZQImst_Ok);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].Name(), "b");
        EXPECT_EQ(read[1].BitsPerPixel(), 8);
        // These versions have no field for the depth, so the writer refuses a 16-bit image by
        // returning no bytes.
        EXPECT_TRUE(EncodeImageList({Image("c", 1, 1, 16)}, options).empty()) << version;
    }
}

TEST(ZQImageList, NameEndsAtTheFirstZeroByte) {
    ZQRawImage image = Image("", 1, 1, 8);
    // The explicit length keeps the zero byte and the two letters after it in the name, so the
    // reader is the one to cut it.
    image.SetName(std::string("ab\0cd", 5));
    std::vector<ZQRawImage> read;
    ASSERT_EQ(Read(EncodeImageList({image}), read), ZQImst_Ok);
    EXPECT_EQ(read[0].Name(), "ab");
}

// The fill table has 256 entries; an image past it must not read beyond.
TEST(ZQImageList, ImagesPastTheFillTableFillWithTransparentBlack) {
    // One image more than there are fill colours: index 255 uses the last one and index 256 has
    // none. With no palette entries stored, entry 0 already shows the fill.
    std::vector<ZQRawImage> written(257, Image("", 1, 1, 8));
    ImageListOptions options;
    options.fillColours.assign(256, kFill);
    options.paletteEntries = 0;
    std::vector<ZQRawImage> read;
    ASSERT_EQ(Read(EncodeImageList(written, options), read), ZQImst_Ok);
    ASSERT_EQ(read.size(), 257u);
    EXPECT_EQ(read[255].Palette()[0], kFill);
    EXPECT_EQ(read[256].Palette()[0], ZQColour{});
}

TEST(ZQImageList, LoadFlagsApplyToEightBitImagesOnly) {
    const ZQRawImage palettised = Image("p", 2, 1, 8), direct = Image("d", 2, 1, 16);
    std::vector<ZQRawImage> read;
    ASSERT_EQ(Read(EncodeImageList({palettised, direct}), read, FileKind::Memory,
                   ZQImageFlag_Mirror | ZQImageFlag_HalfBright),
              ZQImst_Ok);
    // The pixels are 3 and 10, so mirrored they read 10, 3. Half brightness shifts each colour
    // down by one bit: red 9 becomes 4. The 16-bit image gets neither.
    EXPECT_EQ(ImageBytes(read[0]), (std::vector<uint8_t>{palettised.Row(0)[1], palettised.Row(0)[0]}));
    EXPECT_EQ(read[0].Palette()[9].red, palettised.Palette()[9].red >> 1);
    EXPECT_EQ(ImageBytes(read[1]), ImageBytes(direct));
}

// A 16-bit image of no pixels whose depth field is changed afterwards.
TEST(ZQImageList, ImageOfAnotherDepthStaysEmpty) {
    std::vector<uint8_t> bytes = EncodeImageList({Image("odd", 0, 0, 16)});
    // The depth follows a header of 16 bytes, the name's length of 4 and the name's 3 letters.
    // Having no pixels, the image needs no other data to match the new depth.
    PatchU32(bytes, 16 + 4 + 3, 24);
    std::vector<ZQRawImage> read;
    ASSERT_EQ(Read(bytes, read), ZQImst_Ok);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Name(), "odd");
    // The list as a whole is still read, and the image keeps its name and its place but is never
    // given a size or a depth.
    EXPECT_EQ(read[0].BitsPerPixel(), 0);
    EXPECT_EQ(read[0].PixelBytes(), 0u);
}

TEST(ZQImageList, ImageWithoutPixelsIsEmptyWhateverItsOtherSide) {
    std::vector<uint8_t> bytes = EncodeImageList({Image("none", 0, 0, 8)});
    // 16 header bytes, the name's length, its 4 letters, the depth and the width come before it.
    // The width stays 0, so the huge height needs no pixels, and it is read back as 0.
    PatchU32(bytes, 16 + 4 + 4 + 4 + 4, 0x7FFFFFFF);  // the height
    std::vector<ZQRawImage> read;
    ASSERT_EQ(Read(bytes, read), ZQImst_Ok);
    EXPECT_EQ(read[0].Width(), 0);
    EXPECT_EQ(read[0].Height(), 0);
}

TEST(ZQImageList, NotAnImageList) {
    const std::vector<uint8_t> good = EncodeImageList({Image("a", 1, 1, 8)});
    std::vector<uint8_t> magic = good, version = good, none = good;
    magic[3] = 'X';
    // Version 3 is one past the newest known. A count of zero images and a file shorter than the
    // magic are turned down in the same way.
    PatchU32(version, 4, 3);
    PatchU32(none, 8, 0);
    std::vector<ZQRawImage> read;
    EXPECT_EQ(Read(magic, read), ZQImst_NotImageList);
    EXPECT_EQ(Read(version, read), ZQImst_NotImageList);
    EXPECT_EQ(Read(none, read), ZQImst_NotImageList);
    EXPECT_EQ(Read({'I', 'M'}, read), ZQImst_NotImageList);
}

TEST(ZQImageList, NullArgumentsFail) {
    BytesFile file(EncodeImageList({Image("a", 1, 1, 8)}), FileKind::Memory);
    std::vector<ZQRawImage> read;
    EXPECT_EQ(ReadImstFile(nullptr, &read, 0), ZQImst_Failed);
    EXPECT_EQ(ReadImstFile(file.get(), nullptr, 0), ZQImst_Failed);
}

// The damaged files start from one version-2 list: one fill colour and a
// 2 x 2 8-bit image named "a" with two palette entries.
constexpr size_t kCountField = 8, kFillCountField = 12, kNameLengthField = 20, kWidthField = 29,
                 kHeightField = 33, kPaletteCountField = 45;

struct Damage {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*apply)(std::vector<uint8_t>&);
};

class ImageListRefused : public testing::TestWithParam<std::tuple<FileKind, Damage>> {};

TEST_P(ImageListRefused, AndLeavesNoImages) {
    ImageListOptions options;
    options.fillColours = {kFill};
    options.paletteEntries = 2;
    std::vector<uint8_t> bytes = EncodeImageList({Image("a", 2, 2, 8)}, options);
    // Confirms the layout behind the offsets: 49 bytes up to the end of the palette count, 8 for
    // two entries and 4 pixels. If the writer changes, this fails first, before a patch hits the
    // wrong field.
    ASSERT_EQ(bytes.size(), 61u);
    std::get<1>(GetParam()).apply(bytes);
    // Starts with one image, so an empty vector afterwards proves that the reader cleared it.
    std::vector<ZQRawImage> read(1);
    EXPECT_EQ(Read(bytes, read, std::get<0>(GetParam())), ZQImst_Failed);
    EXPECT_TRUE(read.empty());
}

// Limits are tested one past the end: 256 fill colours or palette entries and names of 1023 bytes
// are the most. A height of 3 asks for 6 pixels where 4 remain. The palette cut leaves 2 bytes of
// the first entry. A file cut right after its magic counts as damaged, while one too short to hold
// the magic is not an image list at all.
const Damage kDamages[] = {
    {"FillCount257", [](auto& b) { PatchU32(b, kFillCountField, 257); }},
    {"PaletteCount257", [](auto& b) { PatchU32(b, kPaletteCountField, 257); }},
    {"NameLength1024", [](auto& b) { PatchU32(b, kNameLengthField, 1024); }},
    {"NameLengthHuge", [](auto& b) { PatchU32(b, kNameLengthField, 0xFFFFFFFF); }},
    {"CountHuge", [](auto& b) { PatchU32(b, kCountField, 0xFFFFFFFF); }},
    {"SecondImageMissing", [](auto& b) { PatchU32(b, kCountField, 2); }},
    // 65536 x 65536 is 0 in 32 bits.
    {"SizeThatWraps", [](auto& b) { PatchU32(b, kWidthField, 0x10000), PatchU32(b, kHeightField, 0x10000); }},
    {"WiderThanTheFile", [](auto& b) { PatchU32(b, kWidthField, 0x80000000), PatchU32(b, kHeightField, 1); }},
    {"TallerThanTheFile", [](auto& b) { PatchU32(b, kHeightField, 3); }},
    {"LastByteMissing", [](auto& b) { b.pop_back(); }},
    {"CutInThePalette", [](auto& b) { b.resize(kPaletteCountField + 6); }},
    {"CutAfterTheCount", [](auto& b) { b.resize(kFillCountField); }},
    {"CutAfterTheMagic", [](auto& b) { b.resize(4); }},
};

INSTANTIATE_TEST_SUITE_P(Files, ImageListRefused,
                         testing::Combine(testing::Values(FileKind::Memory, FileKind::Stream),
                                          testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants them unique, so the texts in the table must be
                             // written that way.
                             return FileKindName(std::get<0>(info.param)) + std::get<1>(info.param).what;
                         });

TEST(ImageListWriter, RefusesWhatTheFormatCannotHold) {
    ZQRawImage noPalette, trueColour = Image("t", 1, 1, 24), longName = Image("", 1, 1, 8);
    // Created with 8 bits but without CreatePalette, unlike the images that the helper makes.
    noPalette.Create(1, 1, 8);
    // One byte longer than a name may be, the same limit that the reader applies to the length
    // field.
    longName.SetName(std::string(1024, 'n'));
    EXPECT_TRUE(EncodeImageList({}).empty());
    EXPECT_TRUE(EncodeImageList({noPalette}).empty());
    EXPECT_TRUE(EncodeImageList({trueColour}).empty());
    EXPECT_TRUE(EncodeImageList({longName}).empty());
    ImageListOptions tooMany;
    tooMany.fillColours.resize(257);
    EXPECT_TRUE(EncodeImageList({Image("a", 1, 1, 8)}, tooMany).empty());
}

}  // namespace
