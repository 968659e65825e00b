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
