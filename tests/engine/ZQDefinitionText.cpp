/*
 * Checks how definition texts of "key value" lines and brace blocks are searched and read. A test
 * loads a text, selects a value with FindKey, then calls a Read method, which works on the value
 * selected last. For inline blocks ReadTypeRef hands the block to the ZQEntityManager, whose
 * registered prototype builds the type and may read further references, so nested blocks recurse
 * through the same manager. The later tests compare lookups with a plain scan of the text and
 * check that blocks referenced many times stop at the manager's budget of inline definitions.
 */
#include "engine/files/ZQDefinitionText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFile.h"
#include "engine/render/ZQColour.h"

namespace {

// Callers may pass a temporary string, as WithValue does, and go on using the definition after it
// is gone, so the tests depend on the definition keeping its own bytes. The text must not be
// empty: LoadFromMemory refuses a size of 0 and the check here would fail.
ZQDefinitionText Load(std::string_view text)
{
    ZQDefinitionText definition;
    EXPECT_TRUE(definition.LoadFromMemory(text.data(), text.size()));
    return definition;
}

// The value FindKey selects, or nothing when the key is not found.
std::optional<std::string> ValueOf(std::string_view text, std::string_view key)
{
    ZQDefinitionText definition = Load(text);
    if (!definition.FindKey(key))
        return std::nullopt;
    // Copied into a string because the definition is local and ends with this call.
    return std::string(definition.GetValue());
}

// A text starting "v <value>", with v already found; the value may go on to
// further lines (inline blocks).
ZQDefinitionText WithValue(std::string_view value)
{
    ZQDefinitionText definition = Load("v " + std::string(value) + "\n");
    EXPECT_TRUE(definition.FindKey("v"));
    return definition;
}

struct KeyCase {
    const char* name;
    // A view rather than a C string, so that a case can carry a NUL byte in the middle of its
    // text.
    std::string_view text;
    const char* key;
    // nullopt means the key must not be found; an empty string means it is found with nothing
    // after it. The two must stay distinct.
    std::optional<std::string> value;
};

TEST(ZQDefinitionTextFindKey, KeysValuesCommentsAndBlocks)
{
    using namespace std::string_view_literals;
    // The key has to be followed by a space, so "hitpoints=5" and a tab after the key find
    // nothing, while after that space any run of blanks, tabs and '=' is skipped. The sv suffix on
    // the NUL case matters: without it the view would end at "x 1". Braces count even inside
    // quotes, but not in a comment outside all blocks. Within a block '#' has no such effect, so
    // the '}' in "# }" closes the block and "speed 1" after it is found.
    const KeyCase cases[] = {
        {"any case, first line wins", "Width 10\nwidth 20\n", "WIDTH", "10"},
        {"'=' straight after the key", "hitpoints=5\n", "hitpoints", std::nullopt},
        {"tab straight after the key", "hitpoints\t5\n", "hitpoints", std::nullopt},
        {"blanks and '=' after the space", "hitpoints = 5\n", "hitpoints", "5"},
        {"'==' after the space", "hitpoints ==5\n", "hitpoints", "5"},
        {"tabs and '=' after the space", "speed \t=\t 9\n", "speed", "9"},
        {"blanks before the key", "  \t speed 3\n", "speed", "3"},
        {"punctuation before the key", "-*speed 3\n", "speed", "3"},
        {"word bytes before the key", "xspeed 3\n_speed 4\n", "speed", std::nullopt},
        {"a longer word is another key", "speedy 3\nspeed 4\n", "speed", "4"},
        {"only a line's first word is a key", "max speed 3\nspeed 4\n", "speed", "4"},
        {"the key's own trailing space", "speed 3\n", "speed ", "3"},
        {"comment line hides the key", "# speed 3\nspeed 4\n", "speed", "4"},
        {"comment kept in the value", "speed 5 # fast\n", "speed", "5 # fast"},
        {"trailing blanks kept", "speed 5  \n", "speed", "5  "},
        {"CR LF line ends", "a 1\r\nspeed 7\r\nb 2\r\n", "speed", "7"},
        {"last line without line end", "a 1\nspeed 8", "speed", "8"},
        {"empty value", "speed \nnext 1\n", "speed", ""},
        {"NUL ends a line", "x 1\0speed 2"sv, "speed", "2"},
        {"key inside a block", "a {\nspeed 1\n}\n", "speed", std::nullopt},
        {"key after the block", "a {\nspeed 1\n}\nspeed 2\n", "speed", "2"},
        {"key after '}' on its line", "a {\n} speed 2\n", "speed", "2"},
        {"nested blocks", "a {\n{\n}\nspeed 1\n}\nspeed 2\n", "speed", "2"},
        {"brace in a quoted value opens a block", "t \"{\"\nspeed 1\n}\nspeed 2\n", "speed", "2"},
        {"brace in a top-level comment is not counted", "# {\nspeed 1\n", "speed", "1"},
        {"'#' inside a block hides no brace", "a {\n# }\nspeed 1\n}\n", "speed", "1"},
        {"unbalanced '}' ends the search", "}\nspeed 1\n", "speed", std::nullopt},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValueOf(c.text, c.key), c.value);
    }
}

TEST(ZQDefinitionTextFindKey, FailedSearchClearsTheCurrentValue)
{
    ZQDefinitionText definition = Load("speed 5\n");
    ASSERT_TRUE(definition.FindKey("speed"));
    EXPECT_EQ(definition.GetKeyStart(), 0u);
    // A failed search has to drop the value found before it; otherwise the reads below would
    // return 5 for a key that is not in the text. The starting values -1 and "untouched" show that
    // a failed read leaves its output alone.
    ASSERT_FALSE(definition.FindKey("missing"));
    EXPECT_FALSE(definition.HasValue());
    int32_t number = -1;
    std::string text = "untouched";
    EXPECT_FALSE(definition.ReadInts(&number, 1));
    EXPECT_FALSE(definition.ReadString(&text));
    EXPECT_EQ(number, -1);
    EXPECT_EQ(text, "untouched");
}

TEST(ZQDefinitionTextFindKey, KeyStartPointsAtTheKey)
{
    ZQDefinitionText definition = Load("a 1\n  Speed = 4\n");
    ASSERT_TRUE(definition.FindKey("speed"));
    // The offset counts from the start of the text, past the blanks before the key: 4 bytes for
    // the first line plus 2 blanks gives 6. The text keeps its own spelling, "Speed", although the
    // search ignores case.
    EXPECT_EQ(definition.GetText().substr(definition.GetKeyStart(), 5), "Speed");
}

TEST(ZQDefinitionTextReaders, FailWithoutTextValueOrOutput)
{
    // Nothing is loaded here, so each reader has to fail for lack of a value, although its output
    // pointers are valid.
    ZQDefinitionText empty;
    EXPECT_FALSE(empty.FindKey("a"));
    int32_t ints[2] = {};
    float floats[2] = {};
    std::string text;
    ZQColour colour;
    int32_t character = 0, number = 0;
    ZQEntityTypeRef ref;
    EXPECT_FALSE(empty.ReadInts(ints, 2));
    EXPECT_FALSE(empty.ReadFloats(floats, 2));
    EXPECT_FALSE(empty.ReadString(&text));
    EXPECT_FALSE(empty.ReadColor(&colour));
    EXPECT_FALSE(empty.ReadCharInt(&character, &number));
    EXPECT_FALSE(empty.ReadTypeRef(&ref, nullptr));

    // Now a value is selected, which leaves the null output as the reason for failure. For
    // ReadCharInt one null pointer out of the two is enough.
    ZQDefinitionText loaded = WithValue("1,2");
    EXPECT_FALSE(loaded.ReadInts(nullptr, 2));
    EXPECT_FALSE(loaded.ReadFloats(nullptr, 2));
    EXPECT_FALSE(loaded.ReadString(nullptr));
    EXPECT_FALSE(loaded.ReadColor(nullptr));
    EXPECT_FALSE(loaded.ReadCharInt(&character, nullptr));
    EXPECT_FALSE(loaded.ReadCharInt(nullptr, &number));
    EXPECT_FALSE(loaded.ReadTypeRef(nullptr, nullptr));
}

TEST(ZQDefinitionTextReadString, QuotesEscapesAndTabs)
{
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"\"Hello\" world", "Hello"},
        {"\"Hello world", "Hello world"},
        {"say \"hi\"", "say \"hi\""},
        {"a\\nb", "a\r\nb"},
        {"a\\\\b", "a\\b"},
        {"a\\xb", "a\\xb"},
        {"ends\\", "ends\\"},
        {"\"a\\\"b\"", "a\\"},
        {"a\tb\t", "ab"},
        {"5 # fast", "5 # fast"},
        {"\"\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Starts filled so that the cases show the output being replaced rather than appended to,
        // most plainly for the empty quoted string.
        std::string out = "old";
        EXPECT_TRUE(WithValue(c.value).ReadString(&out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(ZQDefinitionTextReadInts, FieldsAsAtoiReadsThem)
{
    constexpr int32_t kUntouched = -7;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // With 98 zeros the 99th character is the '1', so the field reads as 1; if the final '2' were
    // taken in as well, the result would be 12.
    const std::string longField = std::string(98, '0') + "12"; // only its first 99 characters count
    // An empty field gives 0 and the field after it is passed over: "1,,2,3" reads as 1, 0, 3, and
    // "1,,2" leaves the third slot alone. An empty field at the very end writes nothing. Numbers
    // too large for 32 bits stop at the limits, and text that is no number gives 0.
    const struct {
        std::string value;
        int32_t count;
        std::vector<int32_t> expected;
    } cases[] = {
        {"1,2,3", 3, {1, 2, 3}},
        {"1,2,3,4", 2, {1, 2, kUntouched}},
        {"1,2", 4, {1, 2, kUntouched, kUntouched}},
        {"1,,2", 3, {1, 0, kUntouched}},
        {"1,,2,3", 3, {1, 0, 3}},
        {",5", 2, {0, kUntouched}},
        {"1,", 2, {1, kUntouched}},
        {"1, -4, +5,x6, 7x", 5, {1, -4, 5, 0, 7}},
        {"99999999999,-99999999999", 2, {kMax, kMin}},
        {"5 # fast", 2, {5, kUntouched}},
        {longField, 1, {1}},
        {"3", 0, {kUntouched}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Sized by the expected list, which may be longer than count. For "1,2,3,4" with a count
        // of 2 the third slot would reveal a write past the count.
        std::vector<int32_t> out(c.expected.size(), kUntouched);
        // Success means that there was a value to read, not that count numbers were found: "1,2"
        // with a count of 4 succeeds, and so does a count of 0.
        EXPECT_TRUE(WithValue(c.value).ReadInts(out.data(), c.count));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(ZQDefinitionTextReadFloats, FieldsAsAtofReadsThem)
{
    float out[5] = {9, 9, 9, 9, 9};
    EXPECT_TRUE(WithValue("1.5, -2.25,3e2,abc,1e50").ReadFloats(out, 5));
    // Exact comparison works because 1.5, -2.25 and 300 have exact binary forms. 1e50 is beyond
    // the range of float and becomes infinity instead of stopping at the largest value.
    EXPECT_THAT(out, testing::ElementsAre(1.5f, -2.25f, 300.0f, 0.0f, std::numeric_limits<float>::infinity()));

    float pair[2] = {9, 9};
    EXPECT_TRUE(WithValue("0.5,,2").ReadFloats(pair, 2));
    EXPECT_THAT(pair, testing::ElementsAre(0.5f, 0.0f));
}

TEST(ZQDefinitionTextReadColor, RedGreenBlueAlphaStoredBlueFirst)
{
    ZQColour colour = ZQColour::FromRGBA(9, 9, 9, 9);
    // Three fields leave alpha at 0, neither opaque nor the 9 it held before. The braces in the
    // expected value list blue, green, red, alpha, so red 255 stands third.
    EXPECT_TRUE(WithValue("255,128,0").ReadColor(&colour));
    EXPECT_EQ(colour, (ZQColour{0, 128, 255, 0}));

    // A component keeps its low eight bits: 260 - 256 = 4. It is not limited to 255.
    EXPECT_TRUE(WithValue("1,2,3,260").ReadColor(&colour));
    EXPECT_EQ(colour, ZQColour::FromRGBA(1, 2, 3, 4));
}

TEST(ZQDefinitionTextReadCharInt, FirstPrintableByteThenNumberAfterComma)
{
    constexpr int32_t kUntouched = -7;
    // The character is taken before commas are looked for, so in ",,5" the first comma is the
    // character and the second one leads to the number. Control bytes and bytes above ASCII are
    // skipped. Without a comma the number stays as it was, and without a printable byte both
    // outputs do, yet the read still succeeds.
    const struct {
        const char* value;
        int32_t character;
        int32_t number;
    } cases[] = {
        {",,5", ',', 5},
        {"A,12", 'A', 12},
        {"A , -3x", 'A', -3},
        {"\x01\xE9x,3", 'x', 3},
        {"Q", 'Q', kUntouched},
        {"\x01\x02", kUntouched, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        int32_t character = kUntouched, number = kUntouched;
        EXPECT_TRUE(WithValue(c.value).ReadCharInt(&character, &number));
        EXPECT_EQ(character, c.character);
        EXPECT_EQ(number, c.number);
    }
}

TEST(ZQDefinitionTextReadTypeRef, NamedReferences)
{
    // Names keep their letters and digits and lose the rest, so "Red_Ball" and "Red Ball" both end
    // as "RedBall". A class name made of nothing but punctuation is empty after that and fails.
    // Exactly two names are needed, and an '@' behind other text does not start an inline block.
    const struct {
        const char* value;
        bool ok;
        const char* className;
        const char* typeName;
    } cases[] = {
        {"KLVEntityBall, Red_Ball", true, "KLVEntityBall", "RedBall"},
        {"Klv-Entity.Ball , Red Ball 2", true, "KlvEntityBall", "RedBall2"},
        {"KLVEntityBall", false, "", ""},
        {"KLVEntityBall,", false, "", ""},
        {", RedBall", false, "", ""},
        {"_-, RedBall", false, "", ""},
        {"A, B, C", false, "", ""},
        {"A@{class X}", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Filled beforehand because a failed read must empty both names. This differs from
        // ReadInts and ReadString, which leave their outputs alone when they fail.
        ZQEntityTypeRef ref{"old", "old"};
        EXPECT_EQ(WithValue(c.value).ReadTypeRef(&ref, nullptr), c.ok);
        EXPECT_EQ(ref.className, c.className);
        EXPECT_EQ(ref.typeName, c.typeName);
    }
}

// A type that remembers what its definition said, so the tests can see which
// text an inline definition was given.
class NoteType : public ZQEntityBaseType {
public:
    // The tests look at types alone, so no instance is needed.
    std::unique_ptr<ZQEntityBase> CreateInstance() override { return nullptr; }
    std::string note;
    // References hold names, not pointers; a test has to look them up in the manager to reach the
    // type.
    ZQEntityTypeRef child;
    ZQEntityTypeRef other;
};

// Reads "note" and, when present, the references "child" and "other" (which
// may be inline).
class NotePrototype : public ZQEntityTypePrototype {
public:
    // The manager is kept so that references inside a definition are resolved by the same manager
    // that asked for the type.
    explicit NotePrototype(ZQEntityManager& owner) : manager(owner) {}
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override
    {
        // A key that is missing leaves its member empty, which is how the innermost block of a
        // nested text ends the recursion.
        auto type = std::make_unique<NoteType>();
        if (definition.FindKey("note"))
            definition.ReadString(&type->note);
        // For an inline block this read makes the manager define another type, which enters
        // CreateType again before this call returns. Inner types are therefore finished, and
        // named, before the type that refers to them.
        if (definition.FindKey("child"))
            definition.ReadTypeRef(&type->child, &manager);
        if (definition.FindKey("other"))
            definition.ReadTypeRef(&type->other, &manager);
        return type;
    }

private:
    ZQEntityManager& manager;
};

class ZQDefinitionTextInline : public testing::Test {
protected:
    // The name given here is the one that "class Note" in a text selects. A fatal failure in SetUp
    // keeps the test body from running without the prototype.
    void SetUp() override { ASSERT_TRUE(manager.RegisterPrototype(&prototype, "Note")); }

    const NoteType* Find(const ZQEntityTypeRef& ref) const
    {
        // The cast holds because the fixture registers a single prototype and that one creates
        // NoteType objects. An unknown reference gives null, which the tests check for.
        return static_cast<const NoteType*>(manager.FindType(ref.className, ref.typeName));
    }

    // Declared before the prototype, whose initialiser binds a reference to it; members are set up
    // in the order of declaration.
    ZQEntityManager manager;
    NotePrototype prototype{manager};
};

TEST_F(ZQDefinitionTextInline, BlockOnLaterLinesIsDefinedAsAnonymousType)
{
    // Blank lines may stand between '@' and its block. The braces in the inner note balance each
    // other, so the block ends at the '}' on its own line and not within the note. The "type" line
    // inside the block has no effect on the name, which is made up by the manager.
    ZQDefinitionText definition = Load("class Note\n"
                                       "child @\n"
                                       "\n"
                                       "{\n"
                                       "  class Note\n"
                                       "  type Ignored\n"
                                       "  note inner {braces} count\n"
                                       "}\n"
                                       "note outer\n");
    ASSERT_TRUE(definition.FindKey("child"));
    ZQEntityTypeRef ref;
    ASSERT_TRUE(definition.ReadTypeRef(&ref, &manager));
    EXPECT_EQ(ref.className, "Note");
    EXPECT_EQ(ref.typeName, "Anon0");
    const NoteType* inner = Find(ref);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->note, "inner {braces} count");
    // The outer text is untouched by the inner definition.
    ASSERT_TRUE(definition.FindKey("note"));
    EXPECT_EQ(definition.GetValue(), "outer");
}

TEST_F(ZQDefinitionTextInline, AnonymousNamesCountEveryDefinedType)
{
    for (const char* name : {"A", "B"}) {
        ZQDefinitionText named = Load(std::string("class Note\ntype ") + name + "\n");
        ASSERT_NE(manager.DefineType(named, false), nullptr);
    }
    ZQDefinitionText definition = WithValue("@ {class Note\n}");
    ZQEntityTypeRef ref;
    ASSERT_TRUE(definition.ReadTypeRef(&ref, &manager));
    // The number comes from the counter of all defined types, not of the anonymous ones alone: A
    // and B have brought it to 2.
    EXPECT_EQ(ref.typeName, "Anon2");
}

TEST_F(ZQDefinitionTextInline, NestedInlineDefinitionsGetTheirOwnNames)
{
    ZQDefinitionText definition = Load("child @ {\n"
                                       "  class Note\n"
                                       "  note outer\n"
                                       "  child @ {\n"
                                       "    class Note\n"
                                       "    note inner\n"
                                       "  }\n"
                                       "}\n");
    ASSERT_TRUE(definition.FindKey("child"));
    ZQEntityTypeRef ref;
    ASSERT_TRUE(definition.ReadTypeRef(&ref, &manager));
    const NoteType* outer = Find(ref);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->note, "outer");
    const NoteType* inner = Find(outer->child);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->note, "inner");
    // The inner block is defined while the outer one is still being read, so it takes number 0 and
    // the outer type takes 1.
    EXPECT_EQ(outer->child.typeName, "Anon0");
    EXPECT_EQ(ref.typeName, "Anon1");
}

TEST_F(ZQDefinitionTextInline, BlockThatCannotBeDefinedStillReads)
{
    ZQEntityTypeRef ref{"old", "old"};
    // Success here says that a complete block was found, not that a type came out of it. Callers
    // have to check for empty names as well; the same holds for a block without a class and for a
    // null manager.
    EXPECT_TRUE(WithValue("@ {class Unregistered\n}").ReadTypeRef(&ref, &manager));
    EXPECT_EQ(ref.className, "");
    EXPECT_EQ(ref.typeName, "");
    EXPECT_TRUE(WithValue("@{}").ReadTypeRef(&ref, &manager));
    EXPECT_TRUE(WithValue("@ {class Note}").ReadTypeRef(&ref, nullptr));
    EXPECT_EQ(manager.GetTypeCounter(), 0u);
}

TEST_F(ZQDefinitionTextInline, MissingOrUnclosedBlockFails)
{
    ZQEntityTypeRef ref;
    EXPECT_FALSE(WithValue("@").ReadTypeRef(&ref, &manager));
    // Two braces open and one closes, so the block has no end. The counter staying at 0 shows that
    // nothing is defined from such a block.
    EXPECT_FALSE(WithValue("@ {class Note\n{\n}").ReadTypeRef(&ref, &manager));
    EXPECT_EQ(manager.GetTypeCounter(), 0u);
}

TEST_F(ZQDefinitionTextInline, DeepNestingStopsInsteadOfExhaustingTheStack)
{
    std::string text;
    constexpr int kLevels = 500;
    for (int i = 0; i < kLevels; ++i)
        text += "child @ {\nclass Note\n";
    // The closing braces follow in one run, so each block is complete and the nesting depth is
    // what the test exercises.
    text += std::string(kLevels, '}');
    ZQDefinitionText definition = Load(text);
    ASSERT_TRUE(definition.FindKey("child"));
    ZQEntityTypeRef ref;
    EXPECT_TRUE(definition.ReadTypeRef(&ref, &manager));
    // A count between the two limits shows that some levels were defined and that the descent
    // ended before all 500 were.
    EXPECT_GT(manager.GetTypeCounter(), 0u);
    EXPECT_LT(manager.GetTypeCounter(), uint32_t(kLevels));
}

// Both references of every level name the one block that follows them, so
// each level defines the next one twice.
std::string DoublyNested(int levels)
{
    // Looking for the block of "child @" passes over the "other @" line to the first '{', which is
    // how both references reach the same block. Work doubles with each level while the text grows
    // by a few lines: n levels ask for 2 + 4 + ... + 2^n anonymous types, which is 2^(n+1) - 2.
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "class Note\nchild @\nother @\n{\n";
    text += "class Note\nnote innermost\n";
    for (int i = 0; i < levels; ++i)
        text += "}\n";
    // The name stands outside the blocks and applies to the outermost definition. When the whole
    // text is wrapped in an inline block, the name has no effect.
    return "type Top\n" + text;
}

TEST_F(ZQDefinitionTextInline, DoubleReferencesWithinTheBudgetAreAllDefined)
{
    ZQDefinitionText definition = Load(DoublyNested(3));
    const ZQEntityTypeRef* top = manager.DefineType(definition, false);
    ASSERT_NE(top, nullptr);
    // 2 + 4 + 8 anonymous types, then the named one.
    EXPECT_EQ(manager.GetTypeCounter(), 15u);
    const NoteType* outer = Find(*top);
    ASSERT_NE(outer, nullptr);
    EXPECT_NE(Find(outer->child), nullptr);
    EXPECT_NE(Find(outer->other), nullptr);
    // The shared block is defined once for each reference, so the two references carry different
    // anonymous names.
    EXPECT_NE(outer->child.typeName, outer->other.typeName);
}

TEST_F(ZQDefinitionTextInline, DoubleReferencesNestedDeepStopAtTheBudget)
{
    // 2^31 anonymous definitions without a limit on the work.
    ZQDefinitionText definition = Load(DoublyNested(30));
    // Going over the budget refuses the named definition as a whole: the result is null and "Top"
    // cannot be found afterwards, rather than being registered with some references missing.
    EXPECT_EQ(manager.DefineType(definition, false), nullptr);
    EXPECT_EQ(manager.FindType("Note", "Top"), nullptr);
    EXPECT_LE(manager.GetTypeCounter(), ZQEntityManager::kMaxInlineDefinitions);

    // The budget belongs to one definition: the next one starts afresh.
    ZQDefinitionText small = Load(DoublyNested(2));
    EXPECT_NE(manager.DefineType(small, false), nullptr);

    // An inline definition read on its own has a budget of its own too.
    ZQDefinitionText inlineOnly = Load("child @ {\n" + DoublyNested(30) + "}\n");
    ASSERT_TRUE(inlineOnly.FindKey("child"));
    ZQEntityTypeRef ref;
    // The block is complete, so the read succeeds, and the empty type name is the sign that the
    // budget ran out.
    EXPECT_TRUE(inlineOnly.ReadTypeRef(&ref, &manager));
    EXPECT_TRUE(ref.typeName.empty());
}

TEST(ZQDefinitionTextLoad, FromMemoryFileAndRefusals)
{
    ZQDefinitionText definition;
    EXPECT_FALSE(definition.LoadFromMemory(nullptr, 3));
    EXPECT_FALSE(definition.LoadFromMemory("x", 0));
    EXPECT_FALSE(definition.LoadFromFile(nullptr));
    EXPECT_FALSE(definition.HasText());

    ZQBuffer buffer;
    const std::string source = "class Ball\nspeed 3\n";
    buffer.WriteBytes(int32_t(source.size()), source.data());
    ASSERT_TRUE(definition.LoadFromFile(&buffer));
    // Only the first source.size() bytes are compared, so the text taken from a buffer may be
    // longer than what was written. The disk file test compares the whole text.
    EXPECT_EQ(definition.GetText().substr(0, source.size()), source);
    int32_t speed = 0;
    ASSERT_TRUE(definition.FindKey("speed"));
    EXPECT_TRUE(definition.ReadInts(&speed, 1));
    EXPECT_EQ(speed, 3);

    // A new load replaces the text and forgets the old value.
    ASSERT_TRUE(definition.LoadFromMemory("other 1", 7));
    EXPECT_FALSE(definition.HasValue());
    EXPECT_FALSE(definition.FindKey("speed"));
}

TEST(ZQDefinitionTextLoad, FromDiskFileReadsFromItsStart)
{
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    ZQFileLE file(stream);
    const std::string source = "type Red\r\nclass Ball\r\n";
    file.WriteBytes(int32_t(source.size()), source.data());
    ZQDefinitionText definition;
    // Writing has left the file position at the end, so the load has to go back to the start by
    // itself to find any text.
    ASSERT_TRUE(definition.LoadFromFile(&file));
    EXPECT_EQ(definition.GetText(), source);
    ASSERT_TRUE(definition.FindKey("class"));
    // The text keeps its CR LF pairs, but the value ends before the CR.
    EXPECT_EQ(definition.GetValue(), "Ball");
}

// The key search as it was before keys were indexed: one scan of the text
// per lookup. Every lookup must give the answer this gives.
struct ScanAnswer {
    // The defaults are the "not found" answer, returned as {}. Equality covers all three members,
    // so a comparison also checks where the key was found and not just its value.
    bool found = false;
    size_t keyStart = 0;
    std::string value;
    bool operator==(const ScanAnswer&) const = default;
};

ScanAnswer ScanForKey(std::string_view text, std::string_view key)
{
    // Folds ASCII letters only and takes the byte as unsigned, so the result depends neither on
    // the locale nor on the sign of char.
    auto lower = [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); };
    auto lineEnd = [](unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; };
    auto wordByte = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    // The search word is the key in lower case, cut to 254 bytes, with a space added unless it
    // ends in one. "speed" becomes "speed ", which is why "speedy 3" and "speed=3" do not match.
    // An empty key becomes a single space and matches the first blank on a line that has no word
    // before it.
    std::string search;
    for (char c : key.substr(0, 254))
        search += lower(c);
    if (search.empty() || search.back() != ' ')
        search += ' ';
    bool comment = false;
    int64_t depth = 0;
    size_t matched = 0;
    // Place within the line: 0 before any word byte, 1 from the first word byte on, 2 once a blank
    // has followed. Reaching 2 rules out later words on the line as keys.
    int wordState = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == '#')
            comment = true;
        else if (!comment && c == '{')
            ++depth;
        else if (!comment && c == '}')
            --depth;
        // A '}' without its '{' ends the whole search, so keys after it are not found.
        if (depth < 0)
            return {};
        // Inside a block the comment flag is cleared at every byte, so a '#' there cannot hide a
        // brace. The '}' that brings the depth back to 0 leaves the line state fresh, and a key
        // may follow it on the same line.
        if (depth > 0 || lineEnd(c)) {
            comment = false;
            matched = 0;
            wordState = 0;
            continue;
        }
        if (comment)
            continue;
        // The first byte may match only before any word has begun, the later ones only within that
        // first word. In "xspeed 3" the 'x' moves the state to 1, so the 's' can no longer start a
        // match. A key with two trailing spaces cannot match either, since the first space moves
        // the state to 2.
        const bool mayMatch = matched == 0 ? wordState == 0 : wordState == 1;
        matched = mayMatch && lower(c) == search[matched] ? matched + 1 : 0;
        if (wordByte(c))
            wordState = std::max(wordState, 1);
        else if ((c == ' ' || c == '\t') && wordState == 1)
            wordState = 2;
        if (matched < search.size())
            continue;
        // Skipping stops at a line end, so "speed " with nothing after it has an empty value and
        // does not run on into the next line.
        size_t start = i + 1;
        while (start < text.size() && (text[start] == ' ' || text[start] == '=' || text[start] == '\t'))
            ++start;
        size_t end = start;
        while (end < text.size() && !lineEnd(text[end]))
            ++end;
        // i is the index of the matched space. For "speed 5" that is 5 and the search word has 6
        // bytes, so the key starts at 5 + 1 - 6 = 0.
        return {true, i + 1 - search.size(), std::string(text.substr(start, end - start))};
    }
    return {};
}

ScanAnswer IndexedAnswer(ZQDefinitionText& definition, std::string_view key)
{
    if (!definition.FindKey(key))
        return {};
    return {true, definition.GetKeyStart(), std::string(definition.GetValue())};
}

TEST(ZQDefinitionTextFindKey, EveryLookupAnswersAsAScanOfTheTextWould)
{
    // Texts made of words that are and are not keys, and of every byte the
    // search treats apart: blanks, '=', comments, braces, line ends, NUL.
    const std::vector<std::string> pieces = {"Key", "key", "KEY", "k", "ke", "key2", "_x", "x", "9", "\xE9", " ",
                                             "  ", "\t", "=", "#", "{", "}", "\n", "\r\n", std::string(1, '\0'),
                                             "-", "@", ",", "\v", "key=", "Width", "width1"};
    // Besides ordinary keys these cover an empty key, blanks alone, trailing blanks, punctuation
    // in front and a key longer than the 254 bytes the search uses.
    const std::vector<std::string> keys = {"key", "KEY", "k", "ke", "key2", "_x", "x", "9", "", " ", "key ",
                                           "key  ", "-x", "key=", "width", "Width1", "e", "y", std::string(300, 'k')};
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing text
    // comes up again on each run. Using % instead of a library distribution keeps the choices the
    // same across standard libraries.
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // From 1 to 40 pieces, none of them empty, so the text has at least one byte and Load
        // accepts it.
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        // One definition answers all keys in turn, so a lookup that depended on the one before it
        // would show up as a difference.
        ZQDefinitionText definition = Load(text);
        for (const std::string& key : keys) {
            ASSERT_EQ(IndexedAnswer(definition, key), ScanForKey(text, key))
                << "key \"" << key << "\" in \"" << text << "\"";
        }
        // An inline block's own lookups, from a window on the same bytes.
        ZQDefinitionText block = Load("v @ {" + text + "}\n");
        ASSERT_TRUE(block.FindKey("v"));
        // The search covers the whole wrapped text, so "key" is found only where a '}' among the
        // random pieces closes the block early, as in "v @ {}" followed by a line with the key.
        ASSERT_EQ(IndexedAnswer(block, "key"), ScanForKey("v @ {" + text + "}\n", "key"));
    }
}

// A prototype reading up to 64 numbered references, as board objects read
// their states and states their layers.
class ListPrototype : public ZQEntityTypePrototype {
public:
    explicit ListPrototype(ZQEntityManager& owner) : manager(owner) {}
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override
    {
        auto type = std::make_unique<NoteType>();
        int32_t count = 0;
        if (definition.FindKey("NumItems"))
            definition.ReadInts(&count, 1);
        // A count that is missing, zero or negative reads no items, and one above 64 is cut to 64.
        for (int32_t i = 1; i <= std::min(count, 64); ++i) {
            // The reference is dropped after reading; what matters is that reading it makes the
            // manager define the block.
            ZQEntityTypeRef ref;
            if (definition.FindKey("Item" + std::to_string(i)))
                definition.ReadTypeRef(&ref, &manager);
        }
        if (definition.FindKey("note"))
            definition.ReadString(&type->note);
        return type;
    }

private:
    ZQEntityManager& manager;
};

// 64 references to one block, each holding 64 references to one inner
// block, the inner block padded with comment lines to the given size: the
// 4,160 inline definitions are more than one definition may hold.
std::string SharedBlocks(size_t size)
{
    // All 64 lines come before a single '{', so each reference finds the same block. Used at two
    // levels this asks for 64 + 64 * 64 = 4,160 definitions.
    auto references = [](std::string& text) {
        text += "class List\nNumItems 64\n";
        for (int i = 1; i <= 64; ++i)
            text += "Item" + std::to_string(i) + " @\n";
    };
    std::string text = "type Shared\n";
    references(text);
    text += "{\n";
    references(text);
    text += "{\nclass List\nnote innermost\n";
    const std::string tail = "}\n}\nnote outer\n";
    // A padding line is 38 bytes long, so keeping 40 free ensures that the finished text stays
    // within size. The padding goes into the innermost block, which is the one referenced most
    // often.
    while (text.size() + tail.size() + 40 < size)
        text += "# padding padding padding padding pad\n";
    return text + tail;
}

TEST(ZQDefinitionTextPathological, ASharedBlockTwoLevelsDeepIsRefusedAtTheBudget)
{
    ZQEntityManager manager;
    ListPrototype prototype{manager};
    ASSERT_TRUE(manager.RegisterPrototype(&prototype, "List"));
    // 64 KiB and 1 MiB of text ask for the same number of definitions, so the outcome must not
    // depend on the size of the blocks.
    for (size_t size : {size_t(64) << 10, size_t(1) << 20}) {
        SCOPED_TRACE(size);
        const std::string text = SharedBlocks(size);
        ASSERT_LE(text.size(), size);
        ZQDefinitionText definition = Load(text);
        // The manager is shared by both sizes and its counter keeps running, so the difference is
        // what is held against the budget.
        const uint32_t before = manager.GetTypeCounter();
        EXPECT_EQ(manager.DefineType(definition, false), nullptr);
        EXPECT_EQ(manager.FindType("List", "Shared"), nullptr);
        EXPECT_LE(manager.GetTypeCounter() - before, ZQEntityManager::kMaxInlineDefinitions);
        // The outer text still answers as a scan of it would.
        for (const char* key : {"note", "Item64", "class", "NumItems", "padding"})
            EXPECT_EQ(IndexedAnswer(definition, key), ScanForKey(text, key)) << key;
    }
}

// A reader that defines many things one by one (the tips) opens one scope:
// each thing names a block of 64 inline lists, and together they stop at
// one budget, not one per thing.
TEST(ZQDefinitionTextPathological, DefinitionsInOneScopeShareOneInlineBudget)
{
    ZQEntityManager manager;
    ListPrototype prototype{manager};
    ASSERT_TRUE(manager.RegisterPrototype(&prototype, "List"));
    std::string block = "class List\nNumItems 64\n";
    for (int i = 1; i <= 64; ++i)
        block += "Item" + std::to_string(i) + " @\n";
    block += "{\nclass List\nnote leaf\n}\n";
    const std::string text = "Picture @\n{\n" + block + "}\n";
    const uint32_t before = manager.GetTypeCounter();
    {
        // One picture takes 1 + 64 = 65 inline definitions, so 200 of them ask for 13,000. The
        // scope has to stay open around the whole loop for them to draw on one budget.
        const ZQEntityManager::BudgetScope scope;
        for (int thing = 0; thing < 200; ++thing) {
            ZQDefinitionText each = Load(text);
            ZQEntityTypeRef ref;
            ASSERT_TRUE(each.FindKey("Picture"));
            // The result is not checked, because the budget runs out at some point in the loop and
            // the test is about the total.
            each.ReadTypeRef(&ref, &manager);
        }
        // Has to be asked while the scope is still open; the closing brace below ends it.
        EXPECT_TRUE(scope.Exceeded());
    }
    EXPECT_LE(manager.GetTypeCounter() - before, ZQEntityManager::kMaxInlineDefinitions);

    // Outside any scope each definition has a budget of its own again.
    ZQDefinitionText again = Load(text);
    ZQEntityTypeRef ref;
    ASSERT_TRUE(again.FindKey("Picture"));
    EXPECT_TRUE(again.ReadTypeRef(&ref, &manager));
    // A single picture with its 65 definitions fits a fresh budget, so a name has to come out this
    // time.
    EXPECT_FALSE(ref.typeName.empty());
}

TEST(ZQDefinitionTextPathological, AFontOf256WidthKeysInAMegabyteAnswersEveryKey)
{
    std::string text = "class Font\nnumfontelements 256\n";
    // Leaves 24 bytes for each of the 256 width lines. The longest, such as "FontWidth256 w,256"
    // with its line end, takes 19, so the text stays below 1 MiB.
    while (text.size() < (1u << 20) - 256 * 24)
        text += "chars abcdefghijklmnopqrstuvwxyz0123456789\n";  // the first "chars" wins
    for (int k = 1; k <= 256; ++k)
        text += "FontWidth" + std::to_string(k) + " " + char('a' + k % 26) + "," + std::to_string(k) + "\n";
    text += "FontWidth1 z,99\n";  // a later repeat is never seen
    ZQDefinitionText definition = Load(text);
    for (int k = 1; k <= 256; ++k) {
        // Asked in lower case although the text has "FontWidth". Number 1 must not be taken for 10
        // or 100, and it must give 'b' and 1 from its first line, not the 'z' and 99 of the repeat
        // at the end.
        ASSERT_TRUE(definition.FindKey("fontwidth" + std::to_string(k)));
        int32_t character = 0, pitch = 0;
        ASSERT_TRUE(definition.ReadCharInt(&character, &pitch));
        EXPECT_EQ(character, 'a' + k % 26);
        EXPECT_EQ(pitch, k);
    }
    EXPECT_EQ(IndexedAnswer(definition, "chars"), ScanForKey(text, "chars"));
    EXPECT_FALSE(definition.FindKey("FontWidth257"));
}

} // namespace
