#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Writes RIFF WAVE PCM sounds, the format the engine plays.

struct WaveFormat {
    uint16_t channels = 1;       // 1 or 2
    uint32_t sampleRate = 22050;
    uint16_t bitsPerSample = 16; // 8 (unsigned) or 16 (signed)
};

// A RIFF file of any chunks in the order they are added: the writer's own
// layout, and in tests the unusual layouts a reader has to cope with.
class RiffWriter {
public:
    explicit RiffWriter(std::string_view formType = "WAVE");

    // id is four characters; an odd body gets its pad byte.
    void AddChunk(std::string_view id, std::span<const uint8_t> body);
    // The whole file, its RIFF size counting everything after the size field.
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<uint8_t> content; // the form type and the chunks
};

// The 16-byte body of a PCM 'fmt ' chunk.
std::vector<uint8_t> WaveFmtBody(const WaveFormat& format);

// Samples in [-1, 1] (clipped), channels interleaved, as PCM bytes.
std::vector<uint8_t> WavePcmBytes(const WaveFormat& format, std::span<const float> samples);

// A complete file: 'fmt ' then 'data'.
std::vector<uint8_t> EncodeWave(const WaveFormat& format, std::span<const float> samples);

// Writes bytes to path through a temporary file renamed over it, so a failed
// write never leaves a damaged file behind. False on failure.
bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

inline bool WriteWaveFile(const std::string& path, const WaveFormat& format, std::span<const float> samples)
{
    return WriteFileReplacing(path, EncodeWave(format, samples));
}
