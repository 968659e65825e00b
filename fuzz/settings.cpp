// Reads untrusted bytes as a settings file. Whatever it keeps must write
// back to a text that parses whole to the same tree, so a name or text the
// escaping does not carry whole, or a tree past the reader's own bounds,
// shows at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/platform/ZQSettingsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZQSettingsKey root;
    ZQSettingsText::Skipped skipped;
    if (!ZQSettingsText::Parse(text, root, skipped)) return 0;
    const std::string written = ZQSettingsText::Serialise(root);
    ZQSettingsKey again;
    ZQSettingsText::Skipped none;
    if (!ZQSettingsText::Parse(written, again, none) || none.lines != 0) std::abort();
    if (ZQSettingsText::Serialise(again) != written) std::abort();
    return 0;
}
