#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// One entry of the quick-chat menu: its line and the entries under it, by
// digit 0 .. 9.
struct QuickChatNode {
    std::string text;
    std::map<int32_t, std::unique_ptr<QuickChatNode>> children;
};

// Canned chat lines chosen by short digit sequences, read from
// "QuickChat.txt": each line is a digit path, a space and the text.
class QuickChatMenu {
public:
    static constexpr size_t kMaxPathDigits = 6;
    static constexpr size_t kMaxEntries = 500;
    static constexpr size_t kMaxTextBytes = 120;
    static constexpr int32_t kMaxFileBytes = 64 * 1024;
    static constexpr const char* kPlaceholder = "More ...";

    // Replaces the tree with the file's; without the file (or with one over
    // kMaxFileBytes) the menu has no root.
    bool Load(const std::string& fileName);
    // Replaces the tree with the lines of text (the file's contents).
    void Parse(std::string_view text);
    // One line of the file; false when it holds no entry.
    bool InsertLine(std::string_view line);
    void Insert(const std::string& path, const std::string& text);
    void Clear() { root.reset(); entries = 0; }

    const QuickChatNode* Root() const { return root.get(); }
    // The node at a digit path, null when there is none.
    const QuickChatNode* Find(std::string_view path) const;
    // "d. text" for the children 1 .. 9 of node, joined by CR LF; child 0
    // stays hidden from the list.
    static std::string Listing(const QuickChatNode* node);

private:
    std::unique_ptr<QuickChatNode> root;
    size_t entries = 0;
};
