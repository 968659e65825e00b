/*
 * Builds a sound file in memory by turning float samples into PCM bytes and wrapping them in RIFF
 * chunks. The writer gathers the form type and chunks in one buffer, and the outer header is added
 * only when the bytes are requested, once the total size is known. Multi-byte numbers go out low
 * byte first.
 */
#include "WaveWriter.h"

#include "ByteOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutId(std::vector<uint8_t>& out, std::string_view id)
{
    for (size_t i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(i < id.size() ? id[i] : ' '));
}

} // namespace

RiffWriter::RiffWriter(std::string_view formType) { PutId(content, formType); }

void RiffWriter::AddChunk(std::string_view id, std::span<const uint8_t> body)
{
    PutId(content, id);
    // The size field leaves out the pad byte: a 3-byte body records 3 but takes 12 bytes with its
    // header and padding.
    Put32(content, static_cast<uint32_t>(body.size()));
    content.insert(content.end(), body.begin(), body.end());
    if (body.size() % 2)
        content.push_back(0);
}

std::vector<uint8_t> RiffWriter::Bytes() const
{
    std::vector<uint8_t> out;
    out.reserve(content.size() + 8);
    PutId(out, "RIFF");
    Put32(out, static_cast<uint32_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::vector<uint8_t> WaveFmtBody(const WaveFormat& f)
{
    // Bytes per frame across all channels: 16-bit stereo gives 4, so 22050 Hz needs 88200 bytes a
    // second.
    const uint32_t blockAlign = f.channels * f.bitsPerSample / 8;
    std::vector<uint8_t> body;
    Put16(body, 1); // PCM
    Put16(body, f.channels);
    Put32(body, f.sampleRate);
    Put32(body, f.sampleRate * blockAlign);
    Put16(body, blockAlign);
    Put16(body, f.bitsPerSample);
    return body;
}

std::vector<uint8_t> WavePcmBytes(const WaveFormat& f, std::span<const float> samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * f.bitsPerSample / 8);
    for (float s : samples) {
        // NaN is turned into silence first, since clamp would let it through to the integer
        // conversion.
        const float x = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
        // Eight-bit samples are centred on 128, so -1, 0 and 1 become 1, 128 and 255.
        if (f.bitsPerSample == 8)
            out.push_back(static_cast<uint8_t>(std::lrint(x * 127.0f) + 128));
        else
            Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(x * 32767.0f))));
    }
    return out;
}

std::vector<uint8_t> EncodeWave(const WaveFormat& format, std::span<const float> samples)
{
    RiffWriter riff;
    riff.AddChunk("fmt ", WaveFmtBody(format));
    riff.AddChunk("data", WavePcmBytes(format, samples));
    return riff.Bytes();
}

bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes)
{
    return SaveBytesToFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
