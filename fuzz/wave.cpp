// Feeds untrusted bytes to the WAVE loader as a sound file in memory, then
// plays whatever loads through the mixer, so the decoded data is exercised by
// the code that indexes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "engine/sound/ZQMixer.h"
#include "engine/sound/ZQWaveLoader.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZQBuffer file;
    file.Allocate(static_cast<int32_t>(size), 0);
    if (size > 0)
        std::memcpy(file.GetData(), data, size);

    ZQSoundData sound;
    if (ZQLoadWave(file, sound) != nullptr)
        return 0;
    Check(sound.channels == 1 || sound.channels == 2);
    Check(sound.FrameCount() > 0);
    Check(sound.samples.size() * sound.bitsPerSample / 8 <= size);
    Check(sound.samples.size() % sound.channels == 0);

    ZQMixer mixer(44100);
    int32_t id = -1, voice = -1;
    Check(mixer.AddSound(std::move(sound), &id));
    Check(mixer.CreateVoice(id, (size & 1) != 0, &voice));
    // A pitch from the input's last byte: 0.25 to about 4.2.
    mixer.SetVoiceFrequency(voice, 0.25f + data[size - 1] / 64.0f);
    mixer.SetVoicePan(voice, (data[size / 2] - 128) / 128.0f);
    mixer.PlayVoice(voice);
    std::vector<int16_t> out(2 * 700);
    mixer.Mix(out.data(), 700);
    mixer.Update(16.0f, 1.0f);
    return 0;
}
