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
    ASSERT_EQ(ZQSettingsText::Parse(text, root), 0);
    const ZQSettingsKey* product = root.Child("hkcu")->Child("software")->Child("moravest")->Child("kolvane");
    ASSERT_NE(product, nullptr);
    ASSERT_EQ(product->Children().size(), size_t(kKeys));
    EXPECT_EQ(product->Children()[kKeys - 1].name, "Key" + std::to_string(kKeys - 1));
    ASSERT_NE(product->Child("KEY1234"), nullptr);
    EXPECT_NE(product->Child("KEY1234")->Find("value1234"), nullptr);

    ZQSettingsKey again;
    ASSERT_EQ(ZQSettingsText::Parse(ZQSettingsText::Serialise(root), again), 0);
    EXPECT_EQ(ZQSettingsText::Serialise(again), ZQSettingsText::Serialise(root));
}

// A file may make only so many keys, whatever shape it gives them: deep
// paths make a key at every level, and many distinct deep paths are as
// costly as many siblings. The line that would pass the bound is the
// damaged one; a file within it reads whole.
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
        int badLine;
    } rows[] = {
        // 1 hive + sections × (depth - 1) keys.
        {deep(bound / 511, 512), 0},
        {deep(bound / 511 + 1, 512), int(bound / 511 + 1)},
        {deep(bound - 1, 2), 0},
        {deep(bound, 2), int(bound)},
        {deep(1000, 512), int(bound / 511 + 1)},
    };
    for (const auto& row : rows) {
        ZQSettingsKey root;
        EXPECT_EQ(ZQSettingsText::Parse(row.text, root), row.badLine) << row.text.size() << " bytes";
    }
}
