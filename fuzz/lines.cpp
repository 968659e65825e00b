// The line readers over untrusted text: GetLine on a memory file and on a
// stdio stream, and ReadTextLine on the stream. Both memory and disk files
// must give the same lines, and every line must be a piece of the input
// without its line ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFile.h"

#include "FuzzCheck.h"

namespace {
// Stops a reader that no longer advances.
constexpr size_t kLineLimit = 1 << 20;

std::vector<std::string> AllLines(ZQFile& file, size_t inputSize)
{
    std::vector<std::string> lines;
    std::string line;
    while (file.GetLine(line)) {
        CHECK(line.find_first_of("\r\n") == std::string::npos);
        lines.push_back(line);
        CHECK(lines.size() <= inputSize + 1 && lines.size() < kLineLimit);
    }
    return lines;
}

FILE* StreamOver(const uint8_t* data, size_t size)
{
    FILE* stream = std::tmpfile();
    if (stream && size > 0 && std::fwrite(data, 1, size, stream) != size) {
        std::fclose(stream);
        return nullptr;
    }
    if (stream)
        std::rewind(stream);
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX))
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Exactly the input: writing would round the block up to 1024 bytes.
    ZQBuffer buffer;
    buffer.Allocate(int32_t(size), 0);
    if (size > 0)
        std::memcpy(buffer.GetData(), data, size);
    const std::vector<std::string> fromMemory = AllLines(buffer, size);

    ZQFileLE disk(StreamOver(data, size));
    if (!disk.GetStream())
        return 0;
    const std::vector<std::string> fromDisk = AllLines(disk, size);
    CHECK(fromMemory == fromDisk);
    for (const std::string& line : fromDisk)
        CHECK(input.find(line) != std::string_view::npos);

    ZQFileLE text(StreamOver(data, size));
    if (!text.GetStream())
        return 0;
    size_t lines = 0;
    while (!text.IsEof()) {
        const std::string line = text.ReadTextLine();
        CHECK(line.find_first_of("\r\n") == std::string::npos);
        CHECK(++lines <= size + 1);
    }
    return 0;
}
