// A pack name from a board file becomes the settings key of the pack's "New"
// value. Whatever the name, the key is one key component: not empty, no
// separator or control byte, different for different names, and it comes
// back whole as the name of one sub-key through the settings file's form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/scenes/select/KLVEntityBoardSelectScene.h"
#include "engine/platform/ZQSettingsText.h"

#include "FuzzCheck.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The name a key was made from, read back from its %XX escapes.
bool Unescape(const std::string& key, std::string* name)
{
    name->clear();
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] != '%') {
            name->push_back(key[i]);
            continue;
        }
        if (i + 2 >= key.size())
            return false;
        const int high = HexValue(key[i + 1]), low = HexValue(key[i + 2]);
        if (high < 0 || low < 0)
            return false;
        name->push_back(char(high * 16 + low));
        i += 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string key = PackSettingsKey(name);

    CHECK(!key.empty());
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        CHECK(byte >= 0x20 && byte != 0x7F && c != '\\' && c != '/');
    }
    if (name.empty()) {
        CHECK(key == "_");
    } else {
        std::string back;
        CHECK(Unescape(key, &back));
        CHECK(back == name);
    }

    // Below the product's key it names exactly one sub-key.
    std::vector<std::string> parts;
    CHECK(ZQSettingsText::SplitKeyPath("HKCU\\Software\\Moravest\\Kolvane\\" + key, parts));
    CHECK(parts.size() == 5 && parts.back() == key);

    // And the settings file keeps it one key: written and read back, the
    // product's key has that one sub-key, holding the value.
    ZQSettingsKey root;
    ZQSettingsKey& product = root.ChildOrNew("HKCU").ChildOrNew("Software").ChildOrNew("Moravest").ChildOrNew("Kolvane");
    product.ChildOrNew(key).Put({"New", false, 0, {}});
    ZQSettingsKey again;
    ZQSettingsText::Skipped skipped;
    CHECK(ZQSettingsText::Parse(ZQSettingsText::Serialise(root), again, skipped) && skipped.lines == 0);
    const ZQSettingsKey* read = again.Child("HKCU");
    for (const char* part : {"Software", "Moravest", "Kolvane"})
        read = read ? read->Child(part) : nullptr;
    CHECK(read && read->Children().size() == 1);
    CHECK(read->Children().front().name == key && read->Children().front().Find("New"));
    return 0;
}
