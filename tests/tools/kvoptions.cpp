// What kvoptions puts in the pack, read back through the archive: a box that
// fits the screen with every control its scene looks up, and a sample chord
// that loops without a click at its seam.
#include "ContentPack.h"

#include <cstdlib>

#include "engine/sound/ZQWaveLoader.h"

namespace {

const std::string kEntities = "resources\\entities\\gui\\options\\";

TEST(kvoptions, TheBoxFitsTheScreenAndItsSceneNamesEveryControl)
{
    ContentPack pack;
    ASSERT_TRUE(pack.Loaded());
    auto box = pack.Definition(kEntities + "optionsbox.ent");
    int32_t width = 0, height = 0;
    ASSERT_TRUE(box->FindKey("Width") && box->ReadInts(&width, 1));
    ASSERT_TRUE(box->FindKey("Height") && box->ReadInts(&height, 1));
    EXPECT_LE(width, 640);
    EXPECT_LE(height, 480);
    auto scene = pack.Definition(kEntities + "options.ent");
    for (const char* name :
         {"InstructionsTxt", "SwapStereo", "FullScreen", "VolumeSlider", "ConnectionCombo", "OK", "Cancel", "Close"}) {
        EXPECT_TRUE(scene->FindKey(std::string(name) + "Ent")) << name;
        int32_t at[2] = {-1, -1};
        ASSERT_TRUE(scene->FindKey(std::string(name) + "EntPos") && scene->ReadInts(at, 2)) << name;
        EXPECT_TRUE(at[0] >= 0 && at[0] < width && at[1] >= 0 && at[1] < height) << name;
    }
    std::string sound;
    ASSERT_TRUE(scene->FindKey("VolumeSound") && scene->ReadString(&sound));
    EXPECT_TRUE(pack.Exists(sound)) << sound;
}

TEST(kvoptions, TheVolumeSampleIsASoftChordThatLoopsWithoutASeam)
{
    ContentPack pack;
    auto bytes = pack.Bytes("resources\\sounds\\options\\volumesample.wav");
    ZQSoundData sound;
    ASSERT_EQ(ZQLoadWave(*bytes, sound), nullptr);
    ASSERT_EQ(sound.channels, 1);
    ASSERT_GE(sound.FrameCount(), sound.sampleRate) << "at least a second before it repeats";
    int32_t peak = 0, largestStep = 0;
    for (size_t i = 0; i < sound.samples.size(); ++i) {
        peak = std::max(peak, std::abs(int32_t(sound.samples[i])));
        if (i > 0)
            largestStep = std::max(largestStep, std::abs(sound.samples[i] - sound.samples[i - 1]));
    }
    EXPECT_LT(peak, 32767 / 2) << "soft";
    EXPECT_GT(peak, 32767 / 10) << "but heard";
    // Across the seam the wave moves no more than anywhere inside it.
    const int32_t seam = std::abs(sound.samples.front() - sound.samples.back());
    EXPECT_LE(seam, largestStep);
}

}  // namespace
