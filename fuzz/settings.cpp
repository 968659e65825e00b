// Reads untrusted bytes as a settings file. Whatever parses must write back
// to a text that parses to the same tree, so a name or text the escaping
// does not carry whole shows at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/platform/ZQSettingsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZQSettingsKey root;
    if (ZQSettingsText::Parse(text, root) != 0) return 0;
    const std::string written = ZQSettingsText::Serialise(root);
    ZQSettingsKey again;
    if (ZQSettingsText::Parse(written, again) != 0) std::abort();
    if (ZQSettingsText::Serialise(again) != written) std::abort();
    return 0;
}
