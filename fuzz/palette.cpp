// Reads untrusted bytes as a RIFF palette held in a buffer of exactly their
// size into a table with guard entries past its end, which must stay as
// they were whatever the file's entry count says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/files/ZQBuffer.h"
#include "engine/resources/ZQRiffPalette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZQBuffer file;
    file.Allocate(int32_t(size), 0);
    if (size) std::memcpy(file.GetData(), data, size);
    constexpr ZQColour kGuard{1, 2, 3, 4};
    std::array<ZQColour, 260> table;
    table.fill(kGuard);
    ReadRiffPalette(&file, table.data(), 256);
    for (size_t i = 256; i < table.size(); ++i)
        if (!(table[i] == kGuard)) std::abort();
    return 0;
}
