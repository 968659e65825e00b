/*
 * Drives the SDL sound manager through its volume range and its behaviour without a device, then
 * through a fixture that opens SDL's dummy driver and loads one generated beep. Sounds are
 * synthesised, encoded as WAV and handed to LoadSound; voices are created from the returned id,
 * played, and read back through the mixer. Changes to the enable switch and the master volume
 * reach existing voices at the next Update, so several tests check values on both sides of that
 * call. Output ids start at a marker value, because a refused call must leave them untouched.
 */
#include "engine/platform/ZQSDLSoundManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Synthesiser.h"
#include "WaveWriter.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/sound/ZQSoundLevels.h"
#include "support/FileTestFolder.h"

namespace {

const WaveFormat kFormat{.channels = 1, .sampleRate = 22050, .bitsPerSample = 16};

// Start and end frequency are equal, so the pitch does not sweep. The samples are rendered at
// kFormat's rate and must be encoded with kFormat as well, or the length changes: 200 ms is 4410
// samples at 22050 Hz.
std::vector<float> Beep(float ms)
{
    Tone tone;
    tone.startHz = tone.endHz = 880.0f;
    tone.durationMs = ms;
    return Synthesiser(kFormat.sampleRate).Render(tone);
}

// A memory file holding bytes, as an archive member would be.
std::unique_ptr<ZQBuffer> MemoryFile(const std::vector<uint8_t>& bytes)
{
    auto file = std::make_unique<ZQBuffer>();
    file->Allocate(static_cast<int32_t>(bytes.size()), 0);
    std::memcpy(file->GetData(), bytes.data(), bytes.size());
    return file;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        // getenv points into the environment, which setenv may overwrite, so the old value is
        // copied first. The optional keeps an unset variable apart from one set to an empty
        // string; the destructor unsets the first and restores the second.
        if (const char* old = std::getenv(name))
            previous = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

class ZQSDLSoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so tests may rely on an open
        // manager and a valid beep. The wave buffer dies when SetUp returns, while beep stays in
        // use.
        ASSERT_TRUE(sound.Init(0)) << SDL_GetError();
        auto file = MemoryFile(EncodeWave(kFormat, Beep(200.0f)));
        ASSERT_TRUE(sound.LoadSound(file.get(), &beep));
    }

    // A looping voice, so the audio thread never ends it under the test.
    int32_t Loop()
    {
        int32_t id = -1;
        sound.CreateVoice(beep, &id, true);
        EXPECT_NE(id, -1);
        return id;
    }

    ZQVoiceInfo Info(int32_t voice)
    {
        const auto info = sound.GetMixer()->DescribeVoice(voice);
        EXPECT_TRUE(info.has_value());
        return info.value_or(ZQVoiceInfo{});
    }

    // The dummy driver whatever the caller's environment: it plays at the
    // speed of a real device without needing one.
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    // Declared after driver: members are built in this order and destroyed in reverse, so
    // SDL_AUDIODRIVER is set before Init runs and restored only once the manager is gone.
    ZQSDLSoundManager sound;
    int32_t beep = -1;
};

} // namespace

TEST(ZQSoundManagerSwitches, MasterVolumeIsClamped)
{
    ZQSDLSoundManager sound;
    // The accepted range is 0.01 to 1. NaN needs its own case because every ordered comparison
    // with it is false, so a plain clamp would hand it back; it must become 0.01.
    const std::pair<float, float> cases[] = {{5.0f, 1.0f}, {0.0f, 0.01f}, {0.5f, 0.5f}, {-1.0f, 0.01f},
                                             {std::nanf(""), 0.01f}};
    for (const auto& [in, out] : cases) {
        sound.SetMasterVolume(in);
        EXPECT_FLOAT_EQ(sound.GetMasterVolume(), out) << "set " << in;
    }
}

TEST(ZQSDLSoundManagerWithoutDevice, EverythingDoesNothingBeforeInit)
{
    ZQSDLSoundManager sound;
    auto file = MemoryFile(EncodeWave(kFormat, Beep(10.0f)));
    int32_t id = 42;
    EXPECT_FALSE(sound.LoadSound(file.get(), &id));
    sound.CreateVoice(0, &id, false);
    EXPECT_EQ(id, 42);
    sound.PlayVoice(0);
    sound.Update(16.0f);
    EXPECT_FALSE(sound.IsVoicePlaying(0));
}

TEST(ZQSDLSoundManagerWithoutDevice, NoAudioDriverLeavesTheGameSilent)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    ZQSDLSoundManager sound;
    EXPECT_FALSE(sound.Init(0));
    EXPECT_FALSE(sound.IsInitialised());
    auto file = MemoryFile(EncodeWave(kFormat, Beep(10.0f)));
    int32_t id = 42;
    EXPECT_FALSE(sound.LoadSound(file.get(), &id));
    sound.CreateVoice(0, &id, true);
    EXPECT_EQ(id, 42);
    sound.FadeOutAllVoices(0.0f);
    sound.Update(16.0f);
}

TEST_F(ZQSDLSoundManagerTest, SecondInitIsRefused) { EXPECT_FALSE(sound.Init(0)); }

TEST_F(ZQSDLSoundManagerTest, RefusedFileCreatesNoId)
{
    // A 12-byte RIFF header whose size field, 4, covers just the WAVE tag: no format or data chunk
    // follows, so there is nothing to play.
    auto file = MemoryFile({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    int32_t id = 42;
    EXPECT_FALSE(sound.LoadSound(file.get(), &id));
    EXPECT_EQ(id, 42);
    EXPECT_FALSE(sound.LoadSound(nullptr, &id));
    EXPECT_EQ(sound.GetMixer()->SoundCount(), 1u);
}

TEST_F(ZQSDLSoundManagerTest, DisabledSoundCreatesNothingAndSilencesWhatPlays)
{
    const int32_t v = Loop();
    sound.PlayVoice(v);
    sound.SetEnabled(false);

    int32_t id = 42;
    sound.CreateVoice(beep, &id, false);
    EXPECT_EQ(id, 42);

    EXPECT_EQ(Info(v).attenuation, 0); // until the next frame
    sound.Update(16.0f);
    EXPECT_EQ(Info(v).attenuation, ZQSoundLevels::kSilent);
    sound.SetVoiceVolume(v, 1.0f);
    EXPECT_EQ(Info(v).attenuation, ZQSoundLevels::kSilent);

    // Paused and resumed, it stays paused while disabled.
    sound.PauseVoice(v);
    sound.PlayVoice(v);
    EXPECT_FALSE(sound.IsVoicePlaying(v));

    sound.SetEnabled(true);
    sound.PlayVoice(v);
    sound.Update(16.0f);
    EXPECT_TRUE(sound.IsVoicePlaying(v));
    EXPECT_EQ(Info(v).attenuation, 0);
}

TEST_F(ZQSDLSoundManagerTest, MasterVolumeScalesVoicesFromTheNextFrame)
{
    const int32_t v = Loop();
    sound.SetVoiceVolume(v, 0.5f);
    // -3010 is 10000 * log10(0.5) without its fraction. The later steps multiply voice and master
    // volume first: 0.5 * 0.5 gives 0.25, and 1.0 * 0.5 gives -3010 again, this time without
    // waiting for Update because the voice's own volume was set.
    EXPECT_EQ(Info(v).attenuation, -3010);

    sound.SetMasterVolume(0.5f);
    sound.Update(16.0f);
    EXPECT_EQ(Info(v).attenuation, ZQSoundLevels::VolumeToHundredths(0.25f));
    sound.SetVoiceVolume(v, 1.0f);
    EXPECT_EQ(Info(v).attenuation, -3010);
}

TEST_F(ZQSDLSoundManagerTest, SwappedStereoMirrorsThePan)
{
    const int32_t v = Loop();
    sound.SetVoicePan(v, 1.0f);
    EXPECT_EQ(Info(v).pan, 10000);
    sound.SetSwapStereo(true);
    sound.SetVoicePan(v, 1.0f);
    EXPECT_EQ(Info(v).pan, -10000);
    sound.SetVoicePan(v, -0.5f);
    // Half pan gives 2632 and not 5000, so the conversion is not linear; the swap only turns the
    // sign.
    EXPECT_EQ(Info(v).pan, 2632);
}

TEST_F(ZQSDLSoundManagerTest, UnloadingASoundReleasesItsVoices)
{
    const int32_t v = Loop();
    sound.PlayVoice(v);
    sound.UnloadSound(beep);
    EXPECT_FALSE(sound.IsVoicePlaying(v));
    EXPECT_EQ(sound.GetMixer()->VoiceCount(), 0u);
    int32_t id = 42;
    sound.CreateVoice(beep, &id, false);
    EXPECT_EQ(id, 42);
}

TEST_F(ZQSDLSoundManagerTest, PlaysAGeneratedWaveThroughTheAudioDevice)
{
    FileTestFolder folder;
    folder.MakeFolder("sounds");
    ASSERT_TRUE(WriteWaveFile(folder.Join("sounds/Beep.wav"), kFormat, Beep(60.0f)));
    ZQFileSystem files;
    files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path() + "/");
    // Named the way game data names it.
    ZQFile* file = files.OpenFile("Sounds\\BEEP.wav", ZQFileOpen::Read | ZQFileOpen::Binary);
    ASSERT_NE(file, nullptr);
    int32_t id = -1;
    const bool loaded = sound.LoadSound(file, &id);
    // Closed before the result is asserted, so a failed load does not leave the file open.
    files.CloseFile(file);
    ASSERT_TRUE(loaded);
    EXPECT_GT(id, beep);

    int32_t voice = -1;
    sound.CreateVoice(id, &voice, false);
    ASSERT_NE(voice, -1);
    EXPECT_FALSE(sound.IsVoicePlaying(voice));
    sound.SetVoiceFrequency(voice, 1.5f);
    sound.PlayVoice(voice);
    EXPECT_TRUE(sound.IsVoicePlaying(voice));

    // The device's thread pulls the mix until the one-shot runs out; the
    // bound is only there so a dead device fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sound.IsVoicePlaying(voice) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sound.Update(10.0f);
    }
    EXPECT_FALSE(sound.IsVoicePlaying(voice));
    // One more frame lets the manager release the finished one-shot, after which the mixer no
    // longer describes it.
    sound.Update(10.0f);
    EXPECT_FALSE(sound.GetMixer()->DescribeVoice(voice).has_value());
}

// The start-up loader loads sounds while the game thread plays voices and
// the switches change: the mixer is there from the start and the switches
// are atomic, so under ThreadSanitizer nothing here races.
TEST_F(ZQSDLSoundManagerTest, LoaderThreadLoadsWhileTheGameThreadPlays)
{
    std::atomic<int> loaded{0};
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i) {
            auto file = MemoryFile(EncodeWave(kFormat, Beep(5.0f)));
            int32_t id = -1;
            if (sound.LoadSound(file.get(), &id) && sound.GetMasterVolume() > 0.0f)
                ++loaded;
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Every third round runs with sound off. CreateVoice then leaves voice at -1, and the pan
        // and destroy calls must accept that id.
        sound.SetEnabled(i % 3 != 0);
        sound.SetSwapStereo(i % 2 == 0);
        sound.SetMasterVolume(0.25f + float(i % 4) * 0.25f);
        int32_t voice = -1;
        sound.CreateVoice(beep, &voice, true);
        sound.SetVoicePan(voice, 0.5f);
        sound.Update(1.0f);
        sound.DestroyVoice(voice);
    }
    // Joined before any assertion can end the test, since destroying a joinable std::thread
    // terminates the program. The 20 loads plus the fixture's beep make 21 sounds.
    loader.join();
    EXPECT_EQ(loaded, 20);
    EXPECT_EQ(sound.GetMixer()->SoundCount(), 21u);
}
