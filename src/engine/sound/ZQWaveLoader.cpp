#include "engine/sound/ZQWaveLoader.h"

#include <cstring>

#include "engine/files/ZQFile.h"

namespace {

struct WaveFormat {
    uint16_t formatTag = 0; // stays 0 until a 'fmt ' chunk is read
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

constexpr uint16_t kFormatPcm = 1;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t U32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// RIFF chunks are padded to an even length; done in 64 bits so 0xFFFFFFFF
// does not wrap to 0.
uint64_t Even(uint32_t size) { return uint64_t{size} + (size & 1); }

// Reads from the current position and never past the end of the file.
class Reader {
public:
    explicit Reader(ZQFile& file) : file(file), size(file.GetSize()) {}

    int64_t Left() { return int64_t{size} - file.Tell(); }

    bool Read(void* destination, int64_t count)
    {
        return count <= Left() && file.ReadBytes(static_cast<int32_t>(count), destination) == count;
    }

    // False when the skip would reach or pass the end of the file: nothing
    // after it could be read, so the walk cannot find its data.
    bool Skip(uint64_t count)
    {
        if (count == 0)
            return true;
        if (count >= static_cast<uint64_t>(Left()))
            return false;
        const int32_t target = file.Tell() + static_cast<int32_t>(count);
        file.Seek(0, target);
        return file.Tell() == target;
    }

private:
    ZQFile& file;
    int32_t size;
};

WaveFormat ParseFormat(const uint8_t* p)
{
    return {.formatTag = U16(p),
            .channels = U16(p + 2),
            .sampleRate = U32(p + 4),
            .blockAlign = U16(p + 12),
            .bitsPerSample = U16(p + 14)};
}

const char* CheckFormat(const WaveFormat& f)
{
    if (f.formatTag != kFormatPcm)
        return "no PCM format before the data";
    if (f.channels != 1 && f.channels != 2)
        return "only mono and stereo sounds are supported";
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return "only 8-bit and 16-bit samples are supported";
    if (f.blockAlign != f.channels * f.bitsPerSample / 8)
        return "block align does not match the format";
    if (f.sampleRate < kZQMinSampleRate || f.sampleRate > kZQMaxSampleRate)
        return "sample rate out of range";
    return nullptr;
}

void Decode(const WaveFormat& f, const std::vector<uint8_t>& bytes, std::vector<int16_t>& samples)
{
    const size_t count = bytes.size() / (f.bitsPerSample / 8);
    samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        samples[i] = f.bitsPerSample == 8 ? static_cast<int16_t>((bytes[i] - 128) * 256)
                                          : static_cast<int16_t>(U16(&bytes[2 * i]));
    }
}

} // namespace

const char* ZQLoadWave(ZQFile& file, ZQSoundData& out)
{
    Reader in(file);
    uint8_t riff[12];
    if (!in.Read(riff, sizeof riff) || !IsId(riff, "RIFF") || !IsId(riff + 8, "WAVE"))
        return "not a RIFF WAVE file";

    // As the RIFF header counts them; a file may hold less, which the reads catch.
    int64_t remaining = static_cast<int64_t>(Even(U32(riff + 4)));
    WaveFormat format;
    uint32_t dataSize = 0;
    while (remaining > 0 && dataSize == 0) {
        uint8_t header[8];
        if (!in.Read(header, sizeof header))
            return "chunk header past the end of the file";
        const uint32_t size = U32(header + 4);
        remaining -= 8 + static_cast<int64_t>(Even(size));
        if (IsId(header, "fmt ")) {
            uint8_t body[16];
            if (size < sizeof body)
                return "'fmt ' chunk shorter than 16 bytes";
            if (!in.Read(body, sizeof body) || !in.Skip(Even(size) - sizeof body))
                return "'fmt ' chunk reaches the end of the file";
            format = ParseFormat(body);
        } else if (IsId(header, "data")) {
            dataSize = size; // an empty one is passed over
        } else if (!in.Skip(Even(size))) {
            return "chunk reaches the end of the file before any data";
        }
    }
    if (dataSize == 0)
        return "no 'data' chunk";
    if (const char* refused = CheckFormat(format))
        return refused;
    if (dataSize > in.Left())
        return "'data' chunk past the end of the file";

    // Only whole frames; a trailing partial frame is dropped.
    std::vector<uint8_t> bytes(dataSize - dataSize % format.blockAlign);
    if (bytes.empty())
        return "'data' chunk holds no whole frame";
    if (!in.Read(bytes.data(), static_cast<int64_t>(bytes.size())))
        return "'data' chunk could not be read";

    out.channels = format.channels;
    out.sampleRate = format.sampleRate;
    out.bitsPerSample = format.bitsPerSample;
    Decode(format, bytes, out.samples);
    return nullptr;
}
