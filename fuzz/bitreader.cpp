// Drives every bit-reader operation over an untrusted message. The input is
// a script followed by the message: byte 0 is the script's length in bytes,
// then (operation, argument) pairs, then the message itself in a buffer of
// exactly its size, so any read past it is caught.
#include "engine/core/ZQBitStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Widths from -2 to 37, so refusals of bad widths are exercised too.
int Width(uint8_t arg)
{
    return int(arg % 40) - 2;
}

void Run(ZQBitReader& reader, uint8_t op, uint8_t arg, int32_t sizeBits)
{
    switch (op % 8) {
    case 0: {
        uint32_t v = 0;
        const int n = Width(arg);
        if (reader.ReadBits(&v, n) && n < 32)
            Check(v >> n == 0);
        break;
    }
    case 1: {
        int32_t v = 0;
        const int n = Width(arg);
        if (reader.ReadSigned(&v, n) && n < 32)
            Check(v >= -(int64_t(1) << (n - 1)) && v < (int64_t(1) << (n - 1)));
        break;
    }
    case 2: {
        float v = 0;
        const float min = float(int(arg >> 4) - 8);
        const float max = min + float(arg & 15);
        if (reader.ReadQuantized(&v, min, max, Width(arg)))
            Check(v >= min && v <= max);
        break;
    }
    case 3: {
        ZQGuid guid;
        reader.ReadGuid(&guid);
        break;
    }
    case 4: {
        std::string text;
        reader.ReadString(&text, Width(arg) % 10);
        Check(text.size() <= size_t(ZQBitReader::kMaxStringLength));
        break;
    }
    case 5: {
        // A destination exactly as large as the argument says.
        std::vector<unsigned char> destination(arg % 32);
        reader.ReadBytes(destination.data(), int32_t(destination.size()), int32_t(arg) - 16);
        break;
    }
    case 6:
        reader.Skip(int32_t(int8_t(arg)));
        break;
    default:
        reader.Skip(-reader.GetBitsUsed() + (arg % 64));
        break;
    }
    const int32_t used = reader.GetBitsUsed();
    Check(used >= 0 && used <= sizeBits);
    Check(reader.GetBytesUsed() == (sizeBits > 0 ? (used + 7) / 8 : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t scriptLength = std::min<size_t>(data[0], size - 1) & ~size_t(1);
    const uint8_t* script = data + 1;
    const std::vector<unsigned char> message(script + scriptLength, data + size);

    ZQBitReader reader(message.data(), int32_t(message.size()));
    for (size_t i = 0; i < scriptLength; i += 2)
        Run(reader, script[i], script[i + 1], int32_t(message.size() * 8));
    return 0;
}
