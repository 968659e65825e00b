#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One key of the settings tree: its values (32-bit words or texts) and its
// sub-keys. Names compare without regard to ASCII case and keep the case
// they were first written with, as the registry's do. Values and sub-keys
// keep the order they were added in and are found through an index by name,
// so that reading a file with many siblings stays linear.
struct ZQSettingsKey {
    struct Value {
        std::string name;
        bool isText = false;
        uint32_t word = 0;
        std::string text;
    };

    std::string name;

    ZQSettingsKey() = default;
    explicit ZQSettingsKey(std::string keyName) : name(std::move(keyName)) {}

    ZQSettingsKey* Child(const std::string& childName);
    const ZQSettingsKey* Child(const std::string& childName) const;
    // The sub-key of that name, added when missing. Adding may move the
    // other sub-keys of this key.
    ZQSettingsKey& ChildOrNew(const std::string& childName);
    // Deletes the sub-key and everything under it; false when there is none.
    bool RemoveChild(const std::string& childName);
    const Value* Find(const std::string& valueName) const;
    // Adds or replaces the value; a value keeps the case of its name as
    // first written.
    void Put(Value value);

    const std::vector<Value>& Values() const { return values; }
    const std::vector<ZQSettingsKey>& Children() const { return children; }

private:
    std::vector<Value> values;
    std::vector<ZQSettingsKey> children;
    // Lower-cased name -> position in values or children.
    std::unordered_map<std::string, size_t> valueIndex;
    std::unordered_map<std::string, size_t> childIndex;
};

// The settings file's text form. Each section is a full key path
// ("[HKCU\Software\Moravest\Kolvane\Logins]"), each line below it one value:
// "name=dword:0000002A" or "name=sz:text". Every byte that the format uses,
// and anything outside printable ASCII, is escaped as %XX; lines starting
// with ';' are comments.
namespace ZQSettingsText {

// The lines a read left out: ones it cannot read (a hand-written line in
// another form), values with no key to go under or under a section left
// out, and those past the bounds below.
struct Skipped {
    int lines = 0;
    int first = 0;  // the first one's number; 0 for none
    void Add(int line) {
        if (lines++ == 0) first = line;
    }
};

// Fills root from text, leaving out every line it cannot take (counted in
// skipped) and keeping the rest. False, with root incomplete, for what no
// hand ever wrote into a text file: a NUL byte (what a crash leaves of a
// file being written on some file systems).
bool Parse(const std::string& text, ZQSettingsKey& root, Skipped& skipped);
// A settings file larger than this is taken for damaged: no game writes one
// near that size, and reading it would only cost time and memory.
inline constexpr size_t kMaxFileBytes = size_t{4} << 20;
std::string Serialise(const ZQSettingsKey& root);
// The registry's limit on nesting, the hive counted.
inline constexpr size_t kMaxKeyDepth = 512;
// The keys one file may make, all levels counted: the game's own settings
// hold a few hundred, and a file that makes more only costs time and memory
// to read (a deep path makes a key at every level).
inline constexpr size_t kMaxKeys = 16384;
// The values one key may hold, and one file in all, for the same reason:
// the game's busiest key holds about thirty.
inline constexpr size_t kMaxKeyValues = 1024;
inline constexpr size_t kMaxValues = 16384;

// A key path: parts separated by '\', none of them empty, at most
// kMaxKeyDepth of them; false otherwise.
bool SplitKeyPath(const std::string& path, std::vector<std::string>& parts);

}  // namespace ZQSettingsText
