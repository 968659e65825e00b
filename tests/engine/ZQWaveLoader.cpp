/*
 * Builds WAVE files in memory and checks what the loader makes of them. The byte helpers and the
 * RIFF writer assemble a file, Load copies it into a buffer and runs the loader, and the tests
 * then look at the refusal text, which is null on success, and at the decoded sound. Files with
 * honest sizes go through the writer; those whose headers must lie are joined by hand from raw
 * bytes.
 */
#include "engine/sound/ZQWaveLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WaveWriter.h"
#include "engine/files/ZQBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as RIFF stores its numbers: 1000 is 0x03E8 and gives E8 03.
Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 'fmt ' body with every field given, for formats the writer would never make.
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits)
{
    // The fields add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes. The byte rate is worked out from the
    // rate and block align given, so it agrees with them even when the block align itself is
    // wrong.
    return Cat({Le16(tag), Le16(channels), Le32(rate), Le32(rate * blockAlign), Le16(blockAlign), Le16(bits)});
}

const WaveFormat kMono16{.channels = 1, .sampleRate = 8000, .bitsPerSample = 16};
const Bytes kFmt = WaveFmtBody(kMono16);
// Four frames: 0, 1000, -1000, 32767.
const Bytes kData = Cat({Le16(0), Le16(1000), Le16(uint16_t(-1000)), Le16(32767)});
const std::vector<int16_t> kSamples{0, 1000, -1000, 32767};

// Chunks land in the file in the order given, which the tests about chunk order rely on.
Bytes Riff(std::initializer_list<std::pair<const char*, Bytes>> chunks)
{
    RiffWriter riff;
    for (const auto& [id, body] : chunks)
        riff.AddChunk(id, body);
    return riff.Bytes();
}

// The loader's answer for a file; nullptr when it loaded.
struct Loaded {
    // Read after Load has destroyed its buffer, so the text must not live in the file's bytes.
    const char* refused;
    ZQSoundData sound;
};

Loaded Load(const Bytes& bytes)
{
    ZQBuffer file;
    file.Allocate(static_cast<int32_t>(bytes.size()), 0);
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty())
        std::memcpy(file.GetData(), bytes.data(), bytes.size());
    Loaded out{};
    out.refused = ZQLoadWave(file, out.sound);
    return out;
}

} // namespace

TEST(ZQWaveLoader, PlainFileLoadsItsFormatAndSamples)
{
    const Loaded l = Load(Riff({{"fmt ", kFmt}, {"data", kData}}));
    ASSERT_EQ(l.refused, nullptr);
    EXPECT_EQ(l.sound.channels, 1);
    EXPECT_EQ(l.sound.sampleRate, 8000u);
    EXPECT_EQ(l.sound.bitsPerSample, 16);
    EXPECT_EQ(l.sound.samples, kSamples);
}

TEST(ZQWaveLoader, ChunkLayoutsThatLoad)
{
    const Bytes fmtWithExtension = Cat({kFmt, Le16(0)}); // 18 bytes, as some writers make it
    const Bytes oddList{'I', 'N', 'F'};                  // padded to 4 in the file
    struct Case {
        const char* name;
        Bytes file;
    };
    // Each layout must yield the same four samples as the plain file. The three-byte LIST body
    // takes four bytes in the file, so a step of only three would read the next chunk's id one
    // byte early. The extra byte 7 makes the data 9 bytes long: four frames and half of a fifth.
    const Case cases[] = {
        {"LIST between fmt and data", Riff({{"fmt ", kFmt}, {"LIST", Bytes(10, 'x')}, {"data", kData}})},
        {"odd chunk with its pad byte", Riff({{"fmt ", kFmt}, {"LIST", oddList}, {"data", kData}})},
        {"chunk before fmt", Riff({{"JUNK", Bytes(6, 0)}, {"fmt ", kFmt}, {"data", kData}})},
        {"fmt with extension", Riff({{"fmt ", fmtWithExtension}, {"data", kData}})},
        {"empty data passed over", Riff({{"fmt ", kFmt}, {"data", {}}, {"data", kData}})},
        {"chunks after data", Riff({{"fmt ", kFmt}, {"data", kData}, {"LIST", Bytes(4, 0)}})},
        {"partial last frame dropped", Riff({{"fmt ", kFmt}, {"data", Cat({kData, Bytes{7}})}})},
    };
    for (const auto& c : cases) {
        const Loaded l = Load(c.file);
        // The message is built only when the check fails, and then refused holds a text.
        EXPECT_EQ(l.refused, nullptr) << c.name << ": " << l.refused;
        EXPECT_EQ(l.sound.samples, kSamples) << c.name;
    }
}

TEST(ZQWaveLoader, OddDataSizeWithoutItsPadByteAtTheEnd)
{
    // The file ends right after the odd data: the pad byte a writer should
    // have added is missing, but every byte the chunk claims is there.
    const WaveFormat mono8{.channels = 1, .sampleRate = 8000, .bitsPerSample = 8};
    Bytes file = Riff({{"fmt ", WaveFmtBody(mono8)}, {"data", Bytes{0, 128, 255}}});
    // Takes off the pad byte that the writer put after the three samples.
    file.pop_back();
    const Loaded l = Load(file);
    ASSERT_EQ(l.refused, nullptr) << l.refused;
    // 8-bit samples are unsigned around 128 and widen by (v - 128) * 256: 0 gives -32768, 128
    // gives 0 and 255 gives 127 * 256 = 32512.
    EXPECT_EQ(l.sound.samples, (std::vector<int16_t>{-32768, 0, 32512}));
}

TEST(ZQWaveLoader, StereoFramesKeepTheirChannelsInterleaved)
{
    const WaveFormat stereo{.channels = 2, .sampleRate = 44100, .bitsPerSample = 16};
    const Loaded l = Load(Riff({{"fmt ", WaveFmtBody(stereo)}, {"data", kData}}));
    ASSERT_EQ(l.refused, nullptr);
    // The same 8 bytes that make four mono frames make two here, as a stereo frame takes 4 bytes:
    // (0, 1000) and (-1000, 32767).
    EXPECT_EQ(l.sound.FrameCount(), 2u);
    EXPECT_EQ(l.sound.samples, kSamples);
}

TEST(ZQWaveLoader, RefusedFiles)
{
    // The claimed size of 100 is more than the cases below add after this header, so it does not
    // cut off their chunks.
    const Bytes header = Cat({Bytes{'R', 'I', 'F', 'F'}, Le32(100), Bytes{'W', 'A', 'V', 'E'}});
    struct Case {
        const char* name;
        Bytes file;
    };
    // Where another field is on trial, the block align still equals channels times bytes per
    // sample (three 16-bit channels give 6, 24 bits give 3), so it is not a second reason to
    // refuse. The data size 0x7FFFFFF0 fits a signed 32-bit number, but adding the chunk's offset
    // of 44 would overflow one. In the last case the RIFF size ends the content at offset 8 + 24 =
    // 32, so the data chunk lies past it although its bytes are in the file.
    const Case cases[] = {
        {"empty", {}},
        {"not RIFF", Cat({Bytes{'R', 'I', 'F', 'X'}, Bytes(header.begin() + 4, header.end()), kFmt})},
        {"not WAVE", Cat({Bytes(header.begin(), header.begin() + 8), Bytes{'A', 'V', 'I', ' '}, kFmt})},
        {"data before fmt", Riff({{"data", kData}, {"fmt ", kFmt}})},
        {"no data", Riff({{"fmt ", kFmt}, {"LIST", Bytes(4, 0)}})},
        {"only empty data", Riff({{"fmt ", kFmt}, {"data", {}}})},
        {"fmt under 16 bytes", Riff({{"fmt ", Bytes(kFmt.begin(), kFmt.begin() + 14)}, {"data", kData}})},
        {"not PCM", Riff({{"fmt ", FmtBody(3, 1, 8000, 2, 16)}, {"data", kData}})},
        {"block align 0", Riff({{"fmt ", FmtBody(1, 1, 8000, 0, 16)}, {"data", kData}})},
        {"block align wrong", Riff({{"fmt ", FmtBody(1, 1, 8000, 4, 16)}, {"data", kData}})},
        {"no channels", Riff({{"fmt ", FmtBody(1, 0, 8000, 0, 16)}, {"data", kData}})},
        {"three channels", Riff({{"fmt ", FmtBody(1, 3, 8000, 6, 16)}, {"data", kData}})},
        {"24-bit", Riff({{"fmt ", FmtBody(1, 1, 8000, 3, 24)}, {"data", kData}})},
        {"12-bit", Riff({{"fmt ", FmtBody(1, 1, 8000, 2, 12)}, {"data", kData}})},
        {"rate 0", Riff({{"fmt ", FmtBody(1, 1, 0, 2, 16)}, {"data", kData}})},
        {"rate too high", Riff({{"fmt ", FmtBody(1, 1, 10'000'000, 2, 16)}, {"data", kData}})},
        {"data holds no whole frame", Riff({{"fmt ", kFmt}, {"data", Bytes{1}}})},
        // 0xFFFFFFFF made even must not wrap to 0 and be skipped as empty.
        {"chunk size that wraps", Cat({header, Bytes{'L', 'I', 'S', 'T'}, Le32(0xFFFFFFFF), Bytes{'d', 'a', 't', 'a'},
                                       Le32(8), Bytes(8, 0)})},
        {"data larger than the file", Cat({header, Bytes{'f', 'm', 't', ' '}, Le32(16), kFmt, Bytes{'d', 'a', 't', 'a'},
                                           Le32(0x7FFFFFF0), kData})},
        {"RIFF size ends before data", Cat({Bytes{'R', 'I', 'F', 'F'}, Le32(24), Bytes{'W', 'A', 'V', 'E'},
                                            Bytes{'f', 'm', 't', ' '}, Le32(16), kFmt, Bytes{'d', 'a', 't', 'a'},
                                            Le32(8), kData})},
    };
    for (const auto& c : cases)
        EXPECT_NE(Load(c.file).refused, nullptr) << c.name;
}

TEST(ZQWaveLoader, EveryTruncationIsRefused)
{
    // The data size is even, so the file ends in sample bytes. With a pad byte at the end the
    // longest cut would still load, as the odd-size test shows.
    const Bytes whole = Riff({{"fmt ", kFmt}, {"LIST", Bytes(6, 'x')}, {"data", kData}});
    ASSERT_EQ(Load(whole).refused, nullptr);
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_NE(Load(Bytes(whole.begin(), whole.begin() + n)).refused, nullptr) << "cut at " << n;
}

TEST(ZQWaveLoader, LaterFmtChunkReplacesAnEarlierOne)
{
    // Channels and rate both differ from kFmt, so the checks can tell which chunk won.
    const WaveFormat stereo{.channels = 2, .sampleRate = 22050, .bitsPerSample = 16};
    const Loaded l = Load(Riff({{"fmt ", kFmt}, {"fmt ", WaveFmtBody(stereo)}, {"data", kData}}));
    ASSERT_EQ(l.refused, nullptr);
    EXPECT_EQ(l.sound.channels, 2);
    EXPECT_EQ(l.sound.sampleRate, 22050u);
}
