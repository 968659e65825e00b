// The string and identifier reads of both binary files over untrusted bytes,
// and the identifier text parser. The first byte picks the next read (string,
// GUID or a raw integer) until the input is used up; a read may never take
// more than the file holds, and a parsed identifier must print back as the
// text it came from, ignoring case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/ZQGuid.h"
#include "engine/core/ZQText.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFile.h"

#include "FuzzCheck.h"

namespace {
void ReadAll(ZQFile& file, const uint8_t* script, size_t scriptSize, int32_t size)
{
    for (size_t k = 0; k < scriptSize && !file.IsEof(); ++k) {
        const int32_t before = file.Tell();
        switch (script[k] % 3) {
        case 0:
            CHECK(file.ReadString().size() <= size_t(size));
            break;
        case 1:
            file.ReadGuid();
            break;
        default:
            file.ReadInt32();
            break;
        }
        CHECK(file.Tell() >= before && file.Tell() <= size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > size_t(INT32_MAX))
        return 0;
    // A script of up to 16 reads, then the file's bytes.
    const size_t scriptSize = std::min<size_t>(data[0] % 17, size - 1);
    const uint8_t* script = data + 1;
    const uint8_t* bytes = script + scriptSize;
    const int32_t fileSize = int32_t(size - 1 - scriptSize);

    // Exactly the bytes: writing would round the block up to 1024 bytes.
    ZQBuffer buffer;
    buffer.Allocate(fileSize, 0);
    if (fileSize > 0)
        std::memcpy(buffer.GetData(), bytes, size_t(fileSize));
    ReadAll(buffer, script, scriptSize, fileSize);

    FILE* stream = std::tmpfile();
    if (stream) {
        if (fileSize > 0)
            std::fwrite(bytes, 1, size_t(fileSize), stream);
        std::rewind(stream);
        ZQFileLE disk(stream);
        ReadAll(disk, script, scriptSize, fileSize);
    }

    const std::string text(reinterpret_cast<const char*>(bytes), size_t(fileSize));
    ZQGuid guid;
    if (TextToGuid(text, &guid))
        CHECK(EqualsNoCase(GuidToText(guid), text));
    return 0;
}
