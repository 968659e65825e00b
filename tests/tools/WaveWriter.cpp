/*
 * Tests the wave encoder against the engine's own loader, then its byte layout, then writing to
 * disk. The shared samples go through ReadBack in each format, and the widened values are compared
 * exactly. The layout test uses a file small enough to work out by hand, and the disk test covers
 * replacing an old file and failing cleanly.
 */
#include "WaveWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFile.h"
#include "engine/platform/ZQWaveLoader.h"
#include "support/FileTestFolder.h"

namespace {

ZQSoundData ReadBack(const std::vector<uint8_t>& bytes)
{
    ZQBuffer file;
    file.Allocate(static_cast<int32_t>(bytes.size()), 0);
    std::memcpy(file.GetData(), bytes.data(), bytes.size());
    ZQSoundData sound;
    const char* refused = ZQLoadWave(file, sound);
    // The loader returns null on success and a message otherwise. The message is streamed only
    // when the check fails, so it is not null there.
    EXPECT_EQ(refused, nullptr) << refused;
    return sound;
}

// Six values divide evenly into mono and stereo frames. The 3.0 is out of range and must be
// clipped to the same result as 1.0.
const std::vector<float> kSamples{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 3.0f};

} // namespace

TEST(WaveWriter, EveryFormatReadsBackThroughTheEngineLoader)
{
    struct Case {
        WaveFormat format;
        std::vector<int16_t> expected; // as the engine widens them
    };
    // 16-bit values are round(x * 32767): 0.5 gives 16384, and -1 gives -32767, so -32768 does not
    // occur.
    const Case cases[] = {
        {{1, 22050, 16}, {0, 16384, -16384, 32767, -32767, 32767}},
        {{2, 44100, 16}, {0, 16384, -16384, 32767, -32767, 32767}},
        // 8-bit: 128 + round(x * 127), widened as (byte - 128) * 256.
        {{1, 11025, 8}, {0, 64 * 256, -64 * 256, 127 * 256, -127 * 256, 127 * 256}},
        {{2, 8000, 8}, {0, 64 * 256, -64 * 256, 127 * 256, -127 * 256, 127 * 256}},
    };
    for (const auto& c : cases) {
        const ZQSoundData sound = ReadBack(EncodeWave(c.format, kSamples));
        EXPECT_EQ(sound.channels, c.format.channels);
        EXPECT_EQ(sound.sampleRate, c.format.sampleRate);
        EXPECT_EQ(sound.bitsPerSample, c.format.bitsPerSample);
        EXPECT_EQ(sound.samples, c.expected) << c.format.bitsPerSample << "-bit, " << c.format.channels << " ch";
    }
}

TEST(WaveWriter, LayoutIsFmtThenDataWithSizesThatAddUp)
{
    const std::vector<uint8_t> file = EncodeWave({1, 8000, 8}, std::vector<float>(3, 0.0f));
    // 12 bytes of RIFF header, 24 of fmt chunk, 8 of data chunk header, then three samples and the
    // pad.
    ASSERT_EQ(file.size(), 12u + 24u + 8u + 4u); // the odd data gets its pad byte
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    // Compares only the low byte of a little-endian size, which is enough because 48 - 8 = 40 fits
    // in it.
    EXPECT_EQ(file[4], file.size() - 8);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
    EXPECT_EQ(file[40], 3); // the real size, not the padded one
    // Silence in 8 bits is 128, so a 0 here is the pad byte and not a sample.
    EXPECT_EQ(file.back(), 0);
}

TEST(WaveWriter, FileIsReplacedWholeAndReadsBackFromDisk)
{
    FileTestFolder folder;
    const std::string path = folder.Join("tone.wav");
    folder.Write("tone.wav", std::string("old contents"));
    ASSERT_TRUE(WriteWaveFile(path, {1, 22050, 16}, kSamples));
    // A successful write must leave no temporary file beside the result.
    EXPECT_FALSE(folder.Exists("tone.wav.tmp"));

    ZQFileLE file(std::fopen(path.c_str(), "rb"));
    ZQSoundData sound;
    // The old contents are no wave file, so loading succeeds only if they were replaced.
    ASSERT_EQ(ZQLoadWave(file, sound), nullptr);
    EXPECT_EQ(sound.samples.size(), kSamples.size());

    // Missing folders are made, but nothing can be written under a file.
    EXPECT_TRUE(WriteWaveFile(folder.Join("made/tone.wav"), {1, 22050, 16}, kSamples));
    EXPECT_FALSE(WriteWaveFile(folder.Join("tone.wav/inside.wav"), {1, 22050, 16}, kSamples));
}
