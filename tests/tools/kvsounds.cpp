// The tally's sounds in the built content pack: the counter that loops while
// a row counts joins its end to its start without a click, and the row
// step, free life and round fanfares are there and not silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ContentPack.h"
#include "engine/sound/ZQWaveLoader.h"

namespace {

ZQSoundData Load(ContentPack& pack, const std::string& path)
{
    ZQSoundData sound;
    const auto bytes = pack.Bytes(path);
    EXPECT_GT(bytes->GetSize(), 44) << path;
    EXPECT_EQ(ZQLoadWave(*bytes, sound), nullptr) << path;
    return sound;
}

int Loudest(const ZQSoundData& sound)
{
    int most = 0;
    for (int16_t s : sound.samples)
        most = std::max(most, std::abs(int(s)));
    return most;
}

TEST(TallySounds, TheCounterLoopsWithoutAClick)
{
    ContentPack pack;
    ASSERT_TRUE(pack.Loaded());
    const ZQSoundData counter = Load(pack, "resources\\sounds\\tallyscore.wav");
    ASSERT_GE(counter.FrameCount(), counter.sampleRate / 5) << "long enough to count to";
    ASSERT_EQ(counter.channels, 1);
    const int loudest = Loudest(counter);
    ASSERT_GT(loudest, 10000);
    // Where the loop joins, the wave is at rest on both sides: no step.
    const int first = counter.samples.front(), last = counter.samples.back();
    EXPECT_LT(std::abs(first), loudest / 100);
    EXPECT_LT(std::abs(last), loudest / 100);
    EXPECT_LT(std::abs(last - first), loudest / 100);
}

TEST(TallySounds, TheRowStepTheFreeLifeAndTheRoundsEndAreHeard)
{
    ContentPack pack;
    ASSERT_TRUE(pack.Loaded());
    for (const char* name : {"tallyscorestep", "freelife", "winround", "loseround"}) {
        const ZQSoundData sound = Load(pack, std::string("resources\\sounds\\") + name + ".wav");
        EXPECT_GT(Loudest(sound), 10000) << name;
        EXPECT_LT(sound.FrameCount(), sound.sampleRate * 3) << name << ": a moment, not a tune";
    }
}

}  // namespace
