/*
 * Runs particle fires for a number of frames and judges them by counting lit pixels in rectangles,
 * since single flame pixels depend on random numbers. The generator is seeded in the fixture to
 * make runs repeatable. One test looks at three differently defined fires together, the other at
 * definitions with sizes out of range.
 */
#include "gui/widgets/ZQEntity2DGUIPFire.h"

#include "WidgetWorld.h"
#include "engine/core/ZQRandom.h"

class PFireTest : public WidgetWorld {
protected:
    PFireTest()
    {
        LoadAll();
        SeedRandom(2026);
    }
    void Run(ZQEntity2DGUIPFire& fire, int frames)
    {
        // The screen is not cleared between frames, so what is left at the end includes anything
        // earlier frames drew and later ones did not paint over.
        for (int frame = 0; frame < frames; ++frame) {
            fire.Think(16.7f);
            fire.Draw();
        }
    }
    // Right and bottom are exclusive, and the braces used below read left, right, top, bottom.
    int32_t LitIn(const ZQRect& r) const
    {
        int32_t lit = 0;
        for (int32_t yy = r.top; yy < r.bottom; ++yy)
            for (int32_t xx = r.left; xx < r.right; ++xx)
                lit += screen.Pixel(xx, yy) != 0;
        return lit;
    }
};

TEST_F(PFireTest, FlamesRiseFromTheFedEdgeAndTheBurnImageGlows)
{
    auto menu = Make<ZQEntity2DGUIPFire>("PFire", "MenuFire");
    auto blue = Make<ZQEntity2DGUIPFire>("PFire", "BlueFire");
    auto green = Make<ZQEntity2DGUIPFire>("PFire", "GreenFire");
    ASSERT_TRUE(menu && blue && green);
    menu->SetPosition({0, 360});
    blue->SetPosition({40, 60});
    green->SetPosition({400, 60});
    Clear();
    // Ninety frames are about 1.5 seconds, time for the flames to build up from a cold start.
    for (int frame = 0; frame < 90; ++frame) {
        for (ZQEntity2DGUIPFire* fire : {menu.get(), blue.get(), green.get()}) {
            fire->Think(16.7f);
            fire->Draw();
        }
    }
    Save("three-fires");
    // The strip holds 640 * 40 = 25600 pixels, so at least a quarter of it must burn.
    EXPECT_GT(LitIn({0, 640, 440, 480}), 640 * 10);  // fed along the bottom
    EXPECT_GT(LitIn({40, 240, 60, 140}), 200);
    // The burn image keeps its ring alight: the ring's top at (100, 32) in the buffer.
    EXPECT_NE(screen.Pixel(40 + 100, 60 + 32), 0);
    EXPECT_GT(LitIn({400, 600, 60, 140}), 0);
}

TEST_F(PFireTest, OutOfRangeDefinitionsAreBounded)
{
    ASSERT_TRUE(Define("class PFire\ntype Tiny\nWidth 5\nHeight -3\nNumParticles 50\nFlameHalf 40\n"
                       "BurnEdges 1\nRandEffectChance -9\nGravity nan\n"));
    ASSERT_TRUE(Define("class PFire\ntype Default\n"));
    auto tiny = Make<ZQEntity2DGUIPFire>("PFire", "Tiny");
    ASSERT_TRUE(tiny);
    // Width 5 is raised to 12 and height -3 to 7; the flame half of 40 is cut down to 7.
    EXPECT_EQ(tiny->FireType()->params.width, 12);
    EXPECT_EQ(tiny->FireType()->params.height, 7);
    EXPECT_EQ(tiny->FireType()->params.flameHalf, 7);
    tiny->SetPosition({636, 476});  // mostly off the screen
    Run(*tiny, 200);

    // No size given: the smallest fire, cold and opaque, paints palette
    // entry 0 (black) over its rectangle.
    auto plain = Make<ZQEntity2DGUIPFire>("PFire", "Default");
    ASSERT_TRUE(plain);
    // A bright background makes black paint visible: a pixel the fire covered reads 0, an
    // untouched one 0x7FFF.
    screen.Fill(0x7FFF);
    plain->SetPosition({10, 10});
    Run(*plain, 3);
    EXPECT_EQ(LitIn({10, 22, 10, 17}), 0);
    // The smallest fire is 12 wide, so from x 10 it covers up to 21, and 22 is the first column
    // outside.
    EXPECT_EQ(screen.Pixel(22, 10), 0x7FFF);
}
