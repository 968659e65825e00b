/*
 * Builds a tree of chat lines keyed by digits and looks lines up in it. Load and Parse drop the
 * old tree, make a new root and hand their input line by line to InsertLine, which splits off the
 * digit path and passes path and text to Insert. Find walks the same tree digit by digit, and
 * Listing turns one node's children into display text. Without a root, Insert adds nothing and
 * Find returns null.
 */
#include "app/scenes/play/QuickChatMenu.h"

#include "engine/core/ZQText.h"
#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"

namespace {

bool InPrintableRange(unsigned char c) { return c >= '!' && c <= 'z'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

bool QuickChatMenu::Load(const std::string& fileName)
{
    Clear();
    ZQFile* file = CurrentFileSystem ? CurrentFileSystem->OpenFile(fileName, ZQFileOpen::Read | ZQFileOpen::Binary)
                                     : nullptr;
    if (!file)
        return false;
    const bool sizeOk = file->GetSize() >= 0 && file->GetSize() <= kMaxFileBytes;
    if (sizeOk) {
        root = std::make_unique<QuickChatNode>();
        std::string line;
        while (file->GetLine(line))
            InsertLine(line);
    }
    CurrentFileSystem->CloseFile(file);
    return sizeOk;
}

void QuickChatMenu::Parse(std::string_view text)
{
    Clear();
    if (text.size() > size_t(kMaxFileBytes))
        return;
    root = std::make_unique<QuickChatNode>();
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        InsertLine(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // A CR LF pair is taken as one line break, and so is a lone CR or LF.
        text.remove_prefix(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    }
}

bool QuickChatMenu::InsertLine(std::string_view line)
{
    size_t at = 0;
    // Skips blanks, control characters and bytes above 'z', such as a UTF-8 byte order mark.
    while (at < line.size() && !InPrintableRange(static_cast<unsigned char>(line[at])))
        ++at;
    if (at == line.size() || !IsDigit(static_cast<unsigned char>(line[at])))
        return false;
    std::string path;
    for (; at < line.size() && line[at] != ' '; ++at) {
        // Other characters in the path are dropped: "1-2. Hi" gives the path "12" and the text
        // "Hi".
        if (IsDigit(static_cast<unsigned char>(line[at])))
            path += line[at];
    }
    if (at == line.size() || path.size() > kMaxPathDigits)
        return false;
    const std::string text = TrimBlanks(std::string(line.substr(at + 1)));
    if (text.empty() || text.size() > kMaxTextBytes)
        return false;
    const size_t before = entries;
    Insert(path, text);
    return entries != before;
}

void QuickChatMenu::Insert(const std::string& path, const std::string& text)
{
    if (!root || path.empty() || text.empty() || entries >= kMaxEntries)
        return;
    QuickChatNode* node = root.get();
    for (const char digit : path) {
        auto& child = node->children[digit - '0'];
        if (!child) {
            child = std::make_unique<QuickChatNode>();
            // In an empty tree "12 Hi" leaves node 1 with the placeholder and node 2 with "Hi"; a
            // later "1 Greetings" renames node 1 and keeps its children.
            child->text = kPlaceholder;
        }
        node = child.get();
    }
    node->text = text;
    // Counts insertions, not nodes: a repeated path replaces the text and still uses up one of
    // kMaxEntries.
    ++entries;
}

const QuickChatNode* QuickChatMenu::Find(std::string_view path) const
{
    const QuickChatNode* node = root.get();
    for (const char digit : path) {
        if (!node || !IsDigit(static_cast<unsigned char>(digit)))
            return nullptr;
        auto it = node->children.find(digit - '0');
        node = it == node->children.end() ? nullptr : it->second.get();
    }
    return node;
}

std::string QuickChatMenu::Listing(const QuickChatNode* node)
{
    std::string out;
    if (!node)
        return out;
    for (const auto& [digit, child] : node->children) {
        if (digit == 0)
            continue;
        if (!out.empty())
            out += "\r\n";
        out += std::to_string(digit) + ". " + child->text;
    }
    return out;
}
