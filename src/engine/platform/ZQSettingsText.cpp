#include "engine/platform/ZQSettingsText.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/core/ZQText.h"

using Key = ZQSettingsKey;

namespace {

std::string IndexName(const std::string& name) {
    std::string lower = name;
    ToLowerCase(lower);
    return lower;
}

}  // namespace

ZQSettingsKey* ZQSettingsKey::Child(const std::string& childName) {
    const auto found = childIndex.find(IndexName(childName));
    return found == childIndex.end() ? nullptr : &children[found->second];
}

const ZQSettingsKey* ZQSettingsKey::Child(const std::string& childName) const {
    return const_cast<ZQSettingsKey*>(this)->Child(childName);
}

ZQSettingsKey& ZQSettingsKey::ChildOrNew(const std::string& childName) {
    const auto [slot, added] = childIndex.try_emplace(IndexName(childName), children.size());
    if (added) children.emplace_back(childName);
    return children[slot->second];
}

bool ZQSettingsKey::RemoveChild(const std::string& childName) {
    const auto found = childIndex.find(IndexName(childName));
    if (found == childIndex.end()) return false;
    const size_t removed = found->second;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(removed));
    childIndex.erase(found);
    for (auto& [lower, position] : childIndex) {
        if (position > removed) --position;
    }
    return true;
}

const ZQSettingsKey::Value* ZQSettingsKey::Find(const std::string& valueName) const {
    const auto found = valueIndex.find(IndexName(valueName));
    return found == valueIndex.end() ? nullptr : &values[found->second];
}

void ZQSettingsKey::Put(Value value) {
    const auto [slot, added] = valueIndex.try_emplace(IndexName(value.name), values.size());
    if (added) {
        values.push_back(std::move(value));
        return;
    }
    Value& old = values[slot->second];
    value.name = old.name;
    old = std::move(value);
}

namespace {

const char* const kHeader = "; Kolvane settings. Every change rewrites this file.\n";

// Bytes with a meaning in the file, blanks that an editor might eat, and
// anything outside printable ASCII are written as %XX.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c >= 0x7F || c == '%' || c == '\\' || c == '[' || c == ']' || c == '=' || c == ';';
}

std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte))
            AppendPercentHex(out, byte);
        else
            out.push_back(c);
    }
    return out;
}

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}


void WriteKey(const Key& key, const std::string& path, std::string& out) {
    // A key with sub-keys and no values of its own is implied by them.
    if (!key.Values().empty() || key.Children().empty()) out += "\n[" + path + "]\n";
    for (const Key::Value& value : key.Values()) {
        char word[16];
        std::snprintf(word, sizeof word, "%08X", value.word);
        out += Escape(value.name) + "=" + (value.isText ? "sz:" + Escape(value.text) : std::string("dword:") + word);
        out += "\n";
    }
    for (const Key& child : key.Children()) WriteKey(child, path + "\\" + Escape(child.name), out);
}


bool ParseWord(const std::string& digits, uint32_t& word) {
    if (digits.size() != 8) return false;
    word = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        word = (word << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

bool ParseValue(const std::string& line, Key::Value& value) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    if (!Unescape(line.substr(0, equals), value.name) || value.name.empty()) return false;
    const std::string data = line.substr(equals + 1);
    if (data.rfind("dword:", 0) == 0) return ParseWord(data.substr(6), value.word);
    if (data.rfind("sz:", 0) != 0) return false;
    value.isText = true;
    return Unescape(data.substr(3), value.text);
}

// The section a line names, made when missing: null (nothing made) when
// the line does not read as a key path or would make more keys than the
// file may have.
Key* ParseSection(const std::string& line, Key& root, size_t& keys) {
    std::vector<std::string> parts;
    if (line.back() != ']' || !ZQSettingsText::SplitKeyPath(line.substr(1, line.size() - 2), parts)) return nullptr;
    for (std::string& part : parts) {
        std::string name;
        // As in the registry a key name never holds '\': listed and
        // opened again, it would name a deeper key.
        if (!Unescape(part, name) || name.empty() || name.find('\\') != std::string::npos) return nullptr;
        part = std::move(name);
    }
    // Counted before anything is made, so a path past the bound leaves
    // no part of itself behind.
    const Key* existing = &root;
    size_t found = 0;
    while (found < parts.size() && (existing = existing->Child(parts[found]))) ++found;
    if (keys + (parts.size() - found) > ZQSettingsText::kMaxKeys) return nullptr;
    keys += parts.size() - found;
    Key* section = &root;
    for (const std::string& part : parts) section = &section->ChildOrNew(part);
    return section;
}

}  // namespace

// A key path: parts separated by '\', none of them empty, and no deeper than
// the registry lets a tree grow. The tree is copied, written and destroyed
// level by level, so a deeper path read from the file would exhaust the stack.
bool ZQSettingsText::SplitKeyPath(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || parts.size() == kMaxKeyDepth) return false;
        parts.push_back(part);
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

std::string ZQSettingsText::Serialise(const ZQSettingsKey& root) {
    std::string out = kHeader;
    for (const Key& hive : root.Children()) WriteKey(hive, Escape(hive.name), out);
    return out;
}

bool ZQSettingsText::Parse(const std::string& text, ZQSettingsKey& root, Skipped& skipped) {
    if (text.find('\0') != std::string::npos) return false;
    std::istringstream lines(text);
    std::string line;
    // Null before the first section and under one left out: its values
    // have no key to go under.
    Key* section = nullptr;
    int number = 0;
    size_t keys = 0, values = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            section = ParseSection(line, root, keys);
            if (!section) skipped.Add(number);
            continue;
        }
        Key::Value value;
        if (!section || !ParseValue(line, value)) {
            skipped.Add(number);
            continue;
        }
        // A new value past a bound is left out; one already there may
        // still be replaced.
        const bool added = !section->Find(value.name);
        if (added && (section->Values().size() >= kMaxKeyValues || values >= kMaxValues)) {
            skipped.Add(number);
            continue;
        }
        values += added;
        section->Put(std::move(value));
    }
    return true;
}
