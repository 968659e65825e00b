#pragma once

#include <cstdint>
#include <vector>

class ZQFile;

// A loaded PCM sound, shared by every voice that plays it. Samples are kept as
// signed 16-bit whatever the file held (8-bit unsigned data is widened), with
// the channels of a frame interleaved.
struct ZQSoundData {
    uint16_t channels = 0;    // 1 or 2
    uint32_t sampleRate = 0;  // frames per second
    uint16_t bitsPerSample = 0; // as stored in the file: 8 or 16
    std::vector<int16_t> samples;

    uint32_t FrameCount() const { return channels ? static_cast<uint32_t>(samples.size() / channels) : 0; }
};

// Reads a RIFF WAVE PCM file from its current position. Chunks are walked in
// order: the last 'fmt ' before the first non-empty 'data' chunk gives the
// format, other chunks are skipped. Returns nullptr on success, else a short
// reason the file was refused; nothing is read past the file's end and no
// more is allocated than the file holds.
const char* ZQLoadWave(ZQFile& file, ZQSoundData& out);

// Sample rates a sound may have, and a voice may be played at.
inline constexpr uint32_t kZQMinSampleRate = 100;
inline constexpr uint32_t kZQMaxSampleRate = 200000;
