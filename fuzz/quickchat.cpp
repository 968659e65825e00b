// Reads untrusted bytes as "QuickChat.txt": the tree stays within its caps
// and every node reached by a listed path lists without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "app/scenes/play/QuickChatMenu.h"

namespace {

// Depth-first over the tree: no path is longer than the cap, no text
// longer, and no more nodes than entries could make.
size_t Walk(const QuickChatNode& node, size_t depth)
{
    CHECK(depth <= QuickChatMenu::kMaxPathDigits);
    CHECK(node.text.size() <= QuickChatMenu::kMaxTextBytes);
    QuickChatMenu::Listing(&node);
    size_t count = 1;
    for (const auto& [digit, child] : node.children) {
        CHECK(digit >= 0 && digit <= 9);
        CHECK(child != nullptr);
        count += Walk(*child, depth + 1);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuickChatMenu menu;
    menu.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!menu.Root())
        return 0;
    const size_t nodes = Walk(*menu.Root(), 0);
    CHECK(nodes <= 1 + QuickChatMenu::kMaxEntries * QuickChatMenu::kMaxPathDigits);
    menu.Find(std::string_view(reinterpret_cast<const char*>(data), size < 8 ? size : 8));
    return 0;
}
