/*
 * Checks how a particle layer emits, recycles and restarts its particles by stepping Think by hand
 * and reading its counters and lists. A helper defines a new type for each layer from the key
 * lines it is given, and an empty string leaves the defaults in force. No match or board layer is
 * involved, so time passes only through Think.
 */
#include "board/effects/KLVEntityParticleLayer.h"

#include <gtest/gtest.h>

#include "board/model/KLVBoardKinds.h"
#include "engine/core/ZQRandom.h"
#include "support/BoardWorld.h"

namespace {

class ParticleLayerTest : public testing::Test {
protected:
    std::unique_ptr<KLVEntityParticleLayer> Layer(const std::string& keys)
    {
        // A new name per call keeps one test's definitions apart.
        const std::string name = "p" + std::to_string(++count);
        EXPECT_TRUE(world.Define("class KLVParticleLayer\ntype " + name + "\n" + keys));
        return ZQEntityAs<KLVEntityParticleLayer>(world.manager.CreateInstance("KLVParticleLayer", name, KLVKindLayer));
    }

    BoardWorld world;
    int count = 0;
};

TEST_F(ParticleLayerTest, EmissionFollowsTheRateAndStopsAtTheTotal)
{
    SeedRandom(7);
    auto layer = Layer("");
    ASSERT_NE(layer, nullptr);
    layer->x = 320, layer->y = 240;
    layer->Think(16);
    EXPECT_EQ(layer->emittedCount, 32u);  // 2000 a second
    // 32 a step reaches the default total of 400 at the 13th step; the rest must add nothing.
    for (int i = 0; i < 100; ++i)
        layer->Think(16);
    EXPECT_EQ(layer->emittedCount, 400u);
    auto none = Layer("TotalParticles 0\n");
    none->Think(16);
    EXPECT_TRUE(none->particles.empty());
}

TEST_F(ParticleLayerTest, ParticlesThatNeverFadeAreRecycledOffTheBoard)
{
    // Without fading, only leaving the board can retire a particle.
    auto layer = Layer("FadeRate 0\nTotalParticles 50\nSpeed 400\nSpeedVariance 0\nAlpha 200\nAlphaVariance 0\n");
    layer->x = 320, layer->y = 240;
    layer->Think(100);
    ASSERT_EQ(layer->particles.size(), 50u);
    for (int i = 0; i < 200; ++i)
        layer->Think(100);  // 20 s at 400 px/s and more with gravity
    EXPECT_TRUE(layer->particles.empty());
    EXPECT_EQ(layer->freeParticles.size(), 50u);
    // Drawing what is left stays on the surface.
    world.screen.Fill(0);
    EXPECT_TRUE(layer->Draw(&world.screen));
}

TEST_F(ParticleLayerTest, RestartStartsTheEffectOver)
{
    auto layer = Layer("TotalParticles 10\n");
    layer->Think(100);
    EXPECT_EQ(layer->emittedCount, 10u);
    // The count must return to 0 as well, or the total of 10 would block the second run.
    layer->Restart();
    EXPECT_TRUE(layer->particles.empty());
    EXPECT_EQ(layer->emittedCount, 0u);
    layer->Think(100);
    EXPECT_EQ(layer->emittedCount, 10u);
}

}  // namespace
