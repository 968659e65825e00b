#include "engine/platform/ZQSettingsText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> ChildNames(const ZQSettingsKey& key) {
    std::vector<std::string> names;
    for (const ZQSettingsKey& child : key.Children()) names.push_back(child.name);
    return names;
}

}  // namespace

TEST(ZQSettingsKey, NamesAreFoundWithoutRegardToCaseAndKeepTheirFirstSpelling) {
    ZQSettingsKey key;
    key.Put({"Volume", false, 3, {}});
    key.Put({"VOLUME", false, 4, {}});
    ASSERT_EQ(key.Values().size(), 1u);
    ASSERT_NE(key.Find("volume"), nullptr);
    EXPECT_EQ(key.Find("volume")->name, "Volume");
    EXPECT_EQ(key.Find("volume")->word, 4u);
    EXPECT_EQ(key.Find("Volum"), nullptr);

    ZQSettingsKey& logins = key.ChildOrNew("Logins");
    logins.Put({"Last", true, 0, "ann"});
    EXPECT_EQ(&key.ChildOrNew("LOGINS"), &key.Children()[0]);
    EXPECT_EQ(key.Children().size(), 1u);
    ASSERT_NE(key.Child("logins"), nullptr);
    EXPECT_EQ(key.Child("logins")->Find("last")->text, "ann");
}

// Removing a sub-key moves the ones after it: each must still be found
// under its own name, and new ones must not take an old one's place.
TEST(ZQSettingsKey, RemovingASubKeyKeepsTheOthersFindable) {
    ZQSettingsKey key;
    for (const char* name : {"a", "b", "c", "d"}) key.ChildOrNew(name).Put({"Name", true, 0, name});
    EXPECT_TRUE(key.RemoveChild("B"));
    EXPECT_FALSE(key.RemoveChild("b"));
    EXPECT_EQ(ChildNames(key), (std::vector<std::string>{"a", "c", "d"}));
    for (const char* name : {"a", "c", "d"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(key.Child(name), nullptr);
        EXPECT_EQ(key.Child(name)->Find("Name")->text, name);
    }
    EXPECT_EQ(key.Child("b"), nullptr);
    key.ChildOrNew("e");
    key.ChildOrNew("b");
    EXPECT_EQ(ChildNames(key), (std::vector<std::string>{"a", "c", "d", "e", "b"}));
    EXPECT_EQ(key.Child("d")->Find("Name")->text, "d");
    EXPECT_EQ(key.Child("b")->Find("Name"), nullptr);
}

// A file of many sibling keys and values, as a hostile or long-lived file
// may hold, reads back whole and in order.
TEST(ZQSettingsText, ManySiblingsParseAndWriteBackInOrder) {
    std::string text;
    constexpr int kKeys = 5000;
    for (int i = 0; i < kKeys; ++i) {
        text += "[HKCU\\Software\\Moravest\\Kolvane\\Key" + std::to_string(i) + "]\n";
        text += "Value" + std::to_string(i) + "=dword:0000002A\n";
    }
    ZQSettingsKey root;
    ZQSettingsText::Skipped skipped;
    ASSERT_TRUE(ZQSettingsText::Parse(text, root, skipped));
    EXPECT_EQ(skipped.lines, 0);
    const ZQSettingsKey* product = root.Child("hkcu")->Child("software")->Child("moravest")->Child("kolvane");
    ASSERT_NE(product, nullptr);
    ASSERT_EQ(product->Children().size(), size_t(kKeys));
    EXPECT_EQ(product->Children()[kKeys - 1].name, "Key" + std::to_string(kKeys - 1));
    ASSERT_NE(product->Child("KEY1234"), nullptr);
    EXPECT_NE(product->Child("KEY1234")->Find("value1234"), nullptr);

    ZQSettingsKey again;
    ASSERT_TRUE(ZQSettingsText::Parse(ZQSettingsText::Serialise(root), again, skipped));
    EXPECT_EQ(skipped.lines, 0);
    EXPECT_EQ(ZQSettingsText::Serialise(again), ZQSettingsText::Serialise(root));
}

// A file may make only so many keys, whatever shape it gives them: deep
// paths make a key at every level, and many distinct deep paths are as
// costly as many siblings. A section that would pass the bound is left out
// whole, with its values, and the rest of the file is still read.
TEST(ZQSettingsText, AFileMakesNoMoreThanTheKeysBound) {
    const auto deep = [](size_t sections, size_t depth) {
        std::string text;
        for (size_t s = 0; s < sections; ++s) {
            std::string path = "HKCU\\S" + std::to_string(s);
            for (size_t d = 2; d < depth; ++d) path += "\\k";
            text += "[" + path + "]\n";
        }
        return text;
    };
    const size_t bound = ZQSettingsText::kMaxKeys;
    const struct {
        std::string text;
        int skipped;
        int first;
    } rows[] = {
        // 1 hive + sections × (depth - 1) keys.
        {deep(bound / 511, 512), 0, 0},
        {deep(bound / 511 + 1, 512), 1, int(bound / 511 + 1)},
        {deep(bound - 1, 2), 0, 0},
        {deep(bound, 2), 1, int(bound)},
        {deep(1000, 512), int(1000 - bound / 511), int(bound / 511 + 1)},
        // An existing key is no new one, past the bound too.
        {deep(bound, 2) + "[HKCU\\S0]\nV=dword:00000001\n", 1, int(bound)},
    };
    for (const auto& row : rows) {
        ZQSettingsKey root;
        ZQSettingsText::Skipped skipped;
        ASSERT_TRUE(ZQSettingsText::Parse(row.text, root, skipped));
        EXPECT_EQ(skipped.lines, row.skipped) << row.text.size() << " bytes";
        EXPECT_EQ(skipped.first, row.first) << row.text.size() << " bytes";
        size_t keys = 0;
        std::vector<const ZQSettingsKey*> open{&root};
        while (!open.empty()) {
            const ZQSettingsKey* key = open.back();
            open.pop_back();
            for (const ZQSettingsKey& child : key->Children()) open.push_back(&child);
            keys += key->Children().size();
        }
        EXPECT_LE(keys, bound);
    }
    ZQSettingsKey root;
    ZQSettingsText::Skipped skipped;
    ASSERT_TRUE(ZQSettingsText::Parse(deep(bound, 2) + "[HKCU\\S0]\nV=dword:00000001\n", root, skipped));
    EXPECT_NE(root.Child("HKCU")->Child("S0")->Find("V"), nullptr);
}

// The values are bounded as the keys are: a key takes so many, and a file
// so many in all. A new value past a bound is left out; one already there
// still changes; and the rest of the file is read.
TEST(ZQSettingsText, AKeyAndAFileHoldNoMoreThanTheValuesBounds) {
    const auto values = [](const std::string& section, size_t count) {
        std::string text = "[" + section + "]\n";
        for (size_t i = 0; i < count; ++i) text += "v" + std::to_string(i) + "=dword:00000001\n";
        return text;
    };
    const size_t perKey = ZQSettingsText::kMaxKeyValues;
    {
        const std::string text =
            values("HKCU\\A", perKey + 10) + "v0=dword:00000002\n" + values("HKCU\\B", 3);
        ZQSettingsKey root;
        ZQSettingsText::Skipped skipped;
        ASSERT_TRUE(ZQSettingsText::Parse(text, root, skipped));
        EXPECT_EQ(skipped.lines, 10);
        EXPECT_EQ(skipped.first, int(perKey) + 2);
        const ZQSettingsKey* a = root.Child("HKCU")->Child("A");
        EXPECT_EQ(a->Values().size(), perKey);
        EXPECT_EQ(a->Find("v0")->word, 2u);
        EXPECT_EQ(root.Child("HKCU")->Child("B")->Values().size(), 3u);
    }
    std::string text;
    const size_t keys = ZQSettingsText::kMaxValues / perKey + 1;
    for (size_t k = 0; k < keys; ++k) text += values("HKCU\\K" + std::to_string(k), perKey);
    ZQSettingsKey root;
    ZQSettingsText::Skipped skipped;
    ASSERT_TRUE(ZQSettingsText::Parse(text, root, skipped));
    size_t held = 0;
    for (const ZQSettingsKey& key : root.Child("HKCU")->Children()) held += key.Values().size();
    EXPECT_EQ(held, ZQSettingsText::kMaxValues);
    EXPECT_EQ(size_t(skipped.lines), keys * perKey - ZQSettingsText::kMaxValues);
}
