/*
 * Checks that a number becomes digits units first, and that the counter draws them right aligned,
 * with zeros in the unused leading slots, from a list of ten pictures. The first test calls
 * CounterDigits alone; the others build counters from definitions, set a value and run Think to
 * refresh the digit vector before drawing. Screen and vector run in opposite directions: the
 * leftmost slot shows the last element.
 */
#include "gui/widgets/ZQEntity2DGUICounter.h"

#include "ImageListWriter.h"
#include "WidgetWorld.h"
#include "engine/render/ZQRawImage.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "support/FileTestFolder.h"

TEST(CounterDigits, DigitsByDivisionUnitsFirst)
{
    struct Case {
        uint32_t value;
        size_t count;
        std::vector<uint32_t> want;
    } cases[] = {
        {42, 4, {2, 4, 0, 0}},
        {123456, 4, {6, 5, 4, 3}},
        {0, 3, {0, 0, 0}},
        // Ten digits and more: no power of ten past 32 bits is needed.
        {4294967295u, 12, {5, 9, 2, 7, 6, 9, 4, 9, 2, 4, 0, 0}},
        {7, 0, {}},
    };
    for (const Case& c : cases) {
        // The vector's size sets how many digits come out: 123456 in 4 slots keeps 3456 and drops
        // the rest. Filling with 99 first exposes a slot left unwritten.
        std::vector<uint32_t> digits(c.count, 99);
        CounterDigits(c.value, &digits);
        EXPECT_EQ(digits, c.want) << c.value;
    }
}

class CounterTest : public WidgetWorld {};

TEST_F(CounterTest, DrawsRightAlignedDigitsFromTheImageList)
{
    ASSERT_TRUE(Load("scorecounter.ent"));
    auto counter = Make<ZQEntity2DGUICounter>("Counter", "ScoreCounter");
    ASSERT_TRUE(counter);
    ASSERT_EQ(counter->digits.size(), 6u);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(counter->GetUIntProperty(GuiProp_SpriteWidth, &w));
    ASSERT_TRUE(counter->GetUIntProperty(GuiProp_SpriteHeight, &h));
    EXPECT_EQ(w, 14u);
    EXPECT_EQ(h, 22u);

    counter->SetPosition({100, 100});
    ASSERT_TRUE(counter->SetIntProperty(GuiProp_CounterValue, 4207));
    int32_t value = 0;
    ASSERT_TRUE(counter->GetIntProperty(GuiProp_CounterValue, &value));
    EXPECT_EQ(value, 4207);
    counter->Think(16);
    EXPECT_EQ(counter->digits, (std::vector<uint32_t>{7, 0, 2, 4, 0, 0}));
    Clear();
    ASSERT_TRUE(counter->Draw());
    Save("counter-4207");

    // Equal digits draw equal pixels one pitch (width + Spacing 1) apart;
    // different digits differ somewhere.
    auto column = [&](int32_t slot) {
        std::vector<uint16_t> pixels;
        // Slot n starts at x = 100 + 15n, so slot 5, the units, covers 175 to 188; 4207 appears as
        // 004207.
        for (int32_t yy = 100; yy < 122; ++yy)
            for (int32_t xx = 0; xx < 14; ++xx)
                pixels.push_back(screen.Pixel(100 + slot * 15 + xx, yy));
        return pixels;
    };
    EXPECT_EQ(column(0), column(1));  // the leading zeros
    EXPECT_EQ(column(1), column(4));  // 0 of 4207
    EXPECT_NE(column(5), column(4));  // 7 is not 0
    EXPECT_NE(column(2), column(3));  // 4 is not 2
}

TEST_F(CounterTest, AListWithoutExactlyTenDigitsIsRefused)
{
    FileTestFolder folder;
    // Ten pictures are needed, one for each digit; with three the counter is still created, but it
    // reports no width and does not draw.
    std::vector<ZQRawImage> three(3);
    for (ZQRawImage& image : three)
        image.Create(8, 8, 15);
    folder.Write("three.img", EncodeImageList(three));
    files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path());
    ASSERT_TRUE(Define("class Counter\ntype Short\nimage \"three.img\"\nnumdigits 4\n"));
    ASSERT_TRUE(Define("class Counter\ntype Huge\nimage \"three.img\"\nnumdigits 100000\n"));

    auto counter = Make<ZQEntity2DGUICounter>("Counter", "Short");
    ASSERT_TRUE(counter);
    counter->SetIntProperty(GuiProp_CounterValue, 9999);
    counter->Think(16);
    EXPECT_FALSE(counter->Draw());
    uint32_t w = 0;
    EXPECT_FALSE(counter->GetUIntProperty(GuiProp_SpriteWidth, &w));

    auto huge = Make<ZQEntity2DGUICounter>("Counter", "Huge");
    ASSERT_TRUE(huge);
    // 100000 is asked for and kMaxDigits given, so a definition cannot size the vector at will.
    EXPECT_EQ(huge->digits.size(), size_t(ZQEntity2DGUICounterType::kMaxDigits));
}
