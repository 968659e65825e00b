/*
 * Checks still, animated, scrolling and spinning sprites by drawing them in a test world and
 * reading back single pixels. A test writes small images into the world, defines a type from text
 * that names them, creates an instance, then calls Think or Draw and compares. Much of it turns on
 * the split between a type, which holds images and settings that its instances share, and an
 * instance, which holds a position, frame or angle of its own. BeginFrame comes before a Draw
 * whose pixels are read, so that the reading belongs to that draw alone.
 */
#include "gui/widgets/ZQEntity2DGUISprite.h"

#include <gtest/gtest.h>

#include <cmath>

#include "BmpWriter.h"
#include "ImageListWriter.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQEntity2DGUIAnimSprite.h"
#include "gui/widgets/ZQEntity2DGUISpinningSprite.h"
#include "support/GuiTestWorld.h"
#include "support/TestFrames.h"

namespace {

// 248 has its low three bits clear, so a channel cut to five or six bits on the 16-bit screen
// loses nothing and the colours compare exactly after packing.
const ZQColour kRed = ZQColour::FromRGBA(248, 0, 0);
const ZQColour kGreen = ZQColour::FromRGBA(0, 248, 0);
const ZQColour kBlue = ZQColour::FromRGBA(0, 0, 248);
const ZQColour kWhite = ZQColour::FromRGBA(248, 248, 248);

class SpriteTest : public testing::Test {
protected:
    GuiTestWorld world;
};

TEST_F(SpriteTest, OffsetsMoveTheImageAndItsClickArea)
{
    // The image is 20 x 10 and lands at 100 + 5, 50 - 3, so it covers columns 105 to 124 and rows
    // 47 to 56.
    world.WriteImage("red.bmp", 20, 10, kRed);
    ASSERT_TRUE(world.Define("class sprite\ntype Red\nimage red.bmp\nxoffset 5\nyoffset -3\n"));
    auto sprite = world.Create<ZQEntity2DGUISprite>("sprite", "Red", ZQKindGuiElement);
    ASSERT_TRUE(sprite);
    sprite->SetPosition({100, 50});
    world.BeginFrame();
    EXPECT_TRUE(sprite->Draw());
    EXPECT_EQ(world.Pixel(105, 47), GuiTestWorld::Pack(kRed));
    EXPECT_EQ(world.Pixel(104, 47), 0);
    EXPECT_EQ(world.Pixel(124, 56), GuiTestWorld::Pack(kRed));
    EXPECT_EQ(world.Pixel(125, 56), 0);
    // Both edges included.
    EXPECT_TRUE(sprite->OnClick({105, 47}));
    // The click area reaches one pixel further than the drawn image: 105 + 20 = 125 and 47 + 10 =
    // 57 still count as hits, though pixel 125 is not painted.
    EXPECT_TRUE(sprite->OnClick({125, 57}));
    EXPECT_FALSE(sprite->OnClick({104, 47}));
    EXPECT_FALSE(sprite->OnClick({126, 57}));
    uint32_t w = 0;
    EXPECT_TRUE(sprite->GetUIntProperty(GuiProp_SpriteWidth, &w));
    EXPECT_EQ(w, 20u);
}

TEST_F(SpriteTest, AlphaMapAppliesOnlyWhenOpaque)
{
    world.WriteImage("white.bmp", 8, 8, kWhite);
    // A uniform map of 128 lets about half of the white through, so the pixel must end up neither
    // full white nor background.
    world.WriteAlphaMap("half.bmp", 8, 8, 128);
    ASSERT_TRUE(world.Define("class sprite\ntype Glass\nimage white.bmp\nalphaimage half.bmp\n"));
    auto sprite = world.Create<ZQEntity2DGUISprite>("sprite", "Glass", ZQKindGuiElement);
    world.BeginFrame();
    sprite->Draw();
    const uint16_t mapped = world.Pixel(0, 0);
    EXPECT_NE(mapped, GuiTestWorld::Pack(kWhite));
    EXPECT_NE(mapped, 0);
    world.BeginFrame();
    // Once the sprite has an alpha of its own, that value alone decides the blend. 64 of 255 is
    // about a quarter, which packs to a different pixel than the map's half.
    sprite->SetAlpha(64);
    sprite->Draw();
    EXPECT_NE(world.Pixel(0, 0), mapped); // a quarter, not the map's half
}

// The renderer refuses a map of the wrong size on every blit; taking it
// would make the sprite reload from disk frame after frame.
TEST_F(SpriteTest, AlphaMapOfTheWrongSizeIsRefusedAtLoad)
{
    world.WriteImage("white.bmp", 8, 8, kWhite);
    world.WriteAlphaMap("small.bmp", 4, 4, 128);
    ASSERT_TRUE(world.Define("class sprite\ntype Odd\nimage white.bmp\nalphaimage small.bmp\n"));
    auto sprite = world.Create<ZQEntity2DGUISprite>("sprite", "Odd", ZQKindGuiElement);
    world.BeginFrame();
    sprite->Draw();
    // The refused map is dropped from the type while the image stays, so the sprite still draws,
    // opaque and in plain white.
    EXPECT_FALSE(sprite->SpriteType()->alphaMap);
    EXPECT_EQ(world.Pixel(0, 0), GuiTestWorld::Pack(kWhite));
}

TEST_F(SpriteTest, FlippedDrawsRowsReversedAndItsPropertyAnswersZero)
{
    ZQRawImage image;
    image.Create(2, 2, 24);
    // Pixels of a 24-bit row are stored blue, green, red, so bytes 2 and 5 are the red bytes of
    // the row's two pixels.
    image.Row(0)[2] = 248; // top row red, bottom black
    image.Row(0)[5] = 248;
    world.folder.Write("half.bmp", EncodeBmp(image));
    ASSERT_TRUE(world.Define("class sprite\ntype Half\nimage half.bmp\n"));
    auto sprite = world.Create<ZQEntity2DGUISprite>("sprite", "Half", ZQKindGuiElement);
    // The setter returns false although the flip takes effect, as the pixels below show. A caller
    // cannot use this result to tell whether the property was handled.
    EXPECT_FALSE(sprite->SetUIntProperty(GuiProp_SpriteFlipped, 1));
    world.BeginFrame();
    sprite->Draw();
    EXPECT_EQ(world.Pixel(0, 0), 0);
    EXPECT_EQ(world.Pixel(0, 1), GuiTestWorld::Pack(kRed));
}

TEST_F(SpriteTest, ReplacingTheImageChangesEveryInstanceAndFallsBack)
{
    world.WriteImage("red.bmp", 4, 4, kRed);
    world.WriteImage("blue.bmp", 4, 4, kBlue);
    ASSERT_TRUE(world.Define("class sprite\ntype Swap\nimage red.bmp\n"));
    auto one = world.Create<ZQEntity2DGUISprite>("sprite", "Swap", ZQKindGuiElement);
    auto two = world.Create<ZQEntity2DGUISprite>("sprite", "Swap", ZQKindGuiElement);
    two->SetPosition({10, 0});
    // The image belongs to the type, so a change made through one instance must show when the
    // other one draws.
    EXPECT_TRUE(one->SetStringProperty(GuiProp_SpriteImage, "blue.bmp"));
    world.BeginFrame();
    two->Draw();
    EXPECT_EQ(world.Pixel(10, 0), GuiTestWorld::Pack(kBlue));
    // A missing file is still answered with true. The type then returns to the image of its
    // definition, red, and not to the blue one that was set just before.
    EXPECT_TRUE(one->SetStringProperty(GuiProp_SpriteImage, "missing.bmp"));
    world.BeginFrame();
    two->Draw();
    EXPECT_EQ(world.Pixel(10, 0), GuiTestWorld::Pack(kRed));
}

// After a display change the screen has no images: the first refused blit
// reloads the type and draws again.
TEST_F(SpriteTest, RefusedBlitReloadsOnceAndDraws)
{
    world.WriteImage("red.bmp", 4, 4, kRed);
    ASSERT_TRUE(world.Define("class sprite\ntype Lost\nimage red.bmp\n"));
    auto sprite = world.Create<ZQEntity2DGUISprite>("sprite", "Lost", ZQKindGuiElement);
    world.BeginFrame();
    sprite->Draw();
    // The type still believes its image is loaded at this point; only the next Draw finds out that
    // the screen has dropped it.
    world.screen.FreeAllImages();
    world.BeginFrame();
    sprite->Draw();
    EXPECT_EQ(world.Pixel(0, 0), GuiTestWorld::Pack(kRed));
}

// Adds a four-frame list shown at 10 frames a second, 100 ms a frame. Each frame has its own
// colour, so a pixel tells which frame was drawn. A failed ASSERT in SetUp keeps the test body
// from running with a null sprite.
class AnimTest : public SpriteTest {
protected:
    void SetUp() override
    {
        world.WriteImageList("walk.imst", 6, 4, {kRed, kGreen, kBlue, kWhite});
        ASSERT_TRUE(world.Define("class animsprite\ntype Walk\nimage walk.imst\nFrameRate 10\n"));
        anim = world.Create<ZQEntity2DGUIAnimSprite>("animsprite", "Walk", ZQKindGuiElement);
        ASSERT_TRUE(anim);
    }
    // As a member of the derived fixture it is destroyed before the world in the base, so the
    // sprite goes while its type still exists.
    std::unique_ptr<ZQEntity2DGUIAnimSprite> anim;
};

TEST_F(AnimTest, StepsAFramePerTenthOfASecondAndWraps)
{
    anim->Think(0); // loads the list
    std::vector<uint32_t> seen;
    for (int i = 0; i < 5; ++i) {
        // Slightly more than the 100 ms of a frame, so that rounding cannot hold a step back. Over
        // five calls the surplus is 2.5 ms, far too little for an extra step.
        anim->Think(100.5f);
        seen.push_back(anim->frame);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 0, 1}));
    world.BeginFrame();
    anim->Draw();
    EXPECT_EQ(world.Pixel(0, 0), GuiTestWorld::Pack(kGreen));
}

TEST_F(AnimTest, FrameSetIsClampedAndFreezingStopsTheAnimation)
{
    // With four frames the highest index is 3. No Think has run in this test yet, so the clamp
    // must not depend on one.
    EXPECT_TRUE(anim->SetUIntProperty(GuiProp_AnimFrame, 7));
    EXPECT_EQ(anim->frame, 3u);
    // The largest unsigned value checks that the clamp is done without a signed conversion, which
    // would make it -1 and let it pass as small.
    EXPECT_TRUE(anim->SetUIntProperty(GuiProp_AnimFrame, uint32_t(-1)));
    EXPECT_EQ(anim->frame, 3u);
    anim->SetUIntProperty(GuiProp_AnimEnabled, 0);
    // 500 ms would move a running animation off frame 3: one step gives (3 + 1) % 4 = 0, and five
    // give (3 + 5) % 4 = 0 as well.
    anim->Think(500);
    EXPECT_EQ(anim->frame, 3u);
    anim->SetUIntProperty(GuiProp_AnimEnabled, 1);
    // Enabled again but hidden: invisibility alone must also hold the frame.
    anim->SetVisible(false);
    anim->Think(500);
    EXPECT_EQ(anim->frame, 3u);
}

TEST_F(AnimTest, ListWithoutFramesIsRefused)
{
    // The file holds these four characters and nothing more, so there is no frame to show.
    world.folder.Write("empty.imst", std::string("IMST"));
    ASSERT_TRUE(world.Define("class animsprite\ntype Empty\nimage empty.imst\nFrameRate 10\n"));
    auto empty = world.Create<ZQEntity2DGUIAnimSprite>("animsprite", "Empty", ZQKindGuiElement);
    empty->Think(100);
    EXPECT_FALSE(empty->Draw());
    EXPECT_FALSE(empty->AnimType()->Frames());
    // The property is accepted, but with no frames there is nothing to clamp to, and the frame
    // stays 0 instead of becoming 3 or wrapping below zero.
    EXPECT_TRUE(empty->SetUIntProperty(GuiProp_AnimFrame, 3));
    EXPECT_EQ(empty->frame, 0u);
}

TEST_F(AnimTest, AlphaListWithTheImgExtensionServesEveryFrame)
{
    // Three maps against the four frames of walk.imst, which SetUp has already written. The maps
    // have the frames' own size of 6 x 4.
    std::vector<ZQRawImage> maps(3);
    for (auto& map : maps) {
        map.Create(6, 4, 8);
        map.CreatePalette(ZQColour{});
    }
    world.folder.Write("walk.IMG", EncodeImageList(maps));
    ASSERT_TRUE(world.Define("class animsprite\ntype Masked\nimage walk.imst\nalphaimage walk.IMG\n"));
    auto masked = world.Create<ZQEntity2DGUIAnimSprite>("animsprite", "Masked", ZQKindGuiElement);
    masked->Think(0);
    ASSERT_TRUE(masked->AnimType()->AlphaMapFor(0));
    // An index past the end must still yield a map: 5 gets the same one as 2, the last of the
    // three.
    EXPECT_EQ(masked->AnimType()->AlphaMapFor(5), masked->AnimType()->AlphaMapFor(2));
}

TEST_F(SpriteTest, ScrollingOffsetWrapsBackward)
{
    world.WriteImage("stripe.bmp", 64, 16, kBlue);
    ASSERT_TRUE(world.Define("class scrollingsprite\ntype Sky\nimage stripe.bmp\nBoxWidth 200\nBoxHeight 16\n"
                             "HorizScrollSpeed -30\n"));
    auto sky = world.Create<ZQEntity2DGUIScrollingSprite>("scrollingsprite", "Sky", ZQKindGuiElement);
    ASSERT_TRUE(sky);
    sky->Think(0);
    // -30 pixels a second for one second gives -30, which wraps by the image's width to -30 + 64 =
    // 34.
    sky->Think(1000);
    EXPECT_NEAR(sky->scrollX, 34.0f, 0.01f);
    world.BeginFrame();
    sky->Draw();
    // The 64-pixel stripe must repeat to fill the 200-pixel box, and the last copy is cut at the
    // edge: column 199 is painted, column 200 is not.
    EXPECT_EQ(world.Pixel(199, 0), GuiTestWorld::Pack(kBlue));
    EXPECT_EQ(world.Pixel(200, 0), 0);
}

TEST_F(SpriteTest, SpinningSpriteShowsItsFaces)
{
    world.WriteImage("front.bmp", 40, 20, kRed);
    world.WriteImage("back.bmp", 40, 20, kBlue);
    ASSERT_TRUE(world.Define("class spinningsprite\ntype Card\nimage front.bmp\nbackimage back.bmp\n"));
    auto card = world.Create<ZQEntity2DGUISpinningSprite>("spinningsprite", "Card", ZQKindGuiElement);
    ASSERT_TRUE(card);
    card->SetPosition({100, 100});
    card->Think(0);
    struct Face {
        float angle;
        uint16_t centre;
        int32_t widthDrawn;
    };
    // At 1.5 rad |cos| is about 0.07: a few columns of the front face.
    const Face faces[] = {{0.0f, GuiTestWorld::Pack(kRed), 40},
                          {1.5f, 0, 2},
                          {1.570795f, 0, 0},
                          {3.14159f, GuiTestWorld::Pack(kBlue), 40}};
    for (const Face& face : faces) {
        card->SetFloatProperty(GuiProp_SpinAngle, face.angle);
        world.BeginFrame();
        // Columns left over from the previous angle would be counted as drawn.
        world.screen.Fill(0);
        card->Draw();
        int32_t drawn = 0;
        // The range reaches 40 pixels to either side of the position, the card's full width, so no
        // column of it is missed.
        for (int32_t px = 60; px < 140; ++px)
            drawn += world.Pixel(px, 100) != 0;
        EXPECT_NEAR(drawn, face.widthDrawn, 1) << face.angle;
        // For the narrow angles the centre value in the table is only a filler and is not
        // compared.
        if (face.widthDrawn >= 40) {
            EXPECT_EQ(world.Pixel(100, 100), face.centre) << face.angle;
        }
        SaveTestFrame("SpinningSprite", "angle" + std::to_string(int(face.angle * 100)), world.screen);
    }
    EXPECT_TRUE(card->ShowsBack() == true);
    card->SetFloatProperty(GuiProp_SpinAngle, 0.0f);
    // Without a speed in the definition the card makes half a turn a second, from 0 to about
    // 3.14159 in 1000 ms.
    card->Think(1000);
    EXPECT_NEAR(card->angle, 3.14159f, 0.001f);
    auto twin = world.Create<ZQEntity2DGUISpinningSprite>("spinningsprite", "Card", ZQKindGuiElement);
    // The speed is kept on the type: set through the twin, it doubles the pace of the card, which
    // now makes its half turn in 500 ms.
    twin->SetFloatProperty(GuiProp_SpinSpeed, 2.0f);
    card->SetFloatProperty(GuiProp_SpinAngle, 0.0f);
    card->Think(500);
    EXPECT_NEAR(card->angle, 3.14159f, 0.001f);
}

} // namespace
