#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One key of the settings tree: its values (32-bit words or texts) and its
// sub-keys. Names compare without regard to ASCII case and keep the case
// they were first written with, as the registry's do.
struct ZQSettingsKey {
    struct Value {
        std::string name;
        bool isText = false;
        uint32_t word = 0;
        std::string text;
    };

    std::string name;
    std::vector<Value> values;
    std::vector<ZQSettingsKey> children;

    ZQSettingsKey* Child(const std::string& childName);
    const ZQSettingsKey* Child(const std::string& childName) const;
    // The sub-key of that name, added when missing.
    ZQSettingsKey& ChildOrNew(const std::string& childName);
    const Value* Find(const std::string& valueName) const;
    // Adds or replaces the value; a value keeps the case of its name as
    // first written.
    void Put(Value value);
};

// The settings file's text form. Each section is a full key path
// ("[HKCU\Software\Moravest\Kolvane\Logins]"), each line below it one value:
// "name=dword:0000002A" or "name=sz:text". Every byte that the format uses,
// and anything outside printable ASCII, is escaped as %XX; lines starting
// with ';' are comments.
namespace ZQSettingsText {

// Fills root from text; the number of the first line that does not parse
// (root is then incomplete), or 0.
int Parse(const std::string& text, ZQSettingsKey& root);
std::string Serialise(const ZQSettingsKey& root);
// The registry's limit on nesting, the hive counted.
inline constexpr size_t kMaxKeyDepth = 512;

// A key path: parts separated by '\', none of them empty, at most
// kMaxKeyDepth of them; false otherwise.
bool SplitKeyPath(const std::string& path, std::vector<std::string>& parts);

}  // namespace ZQSettingsText
