// The generated pictures and definitions, read back from the packed archive
// through the engine's readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "ContentPack.h"
#include "engine/entities/ZQEntityTypeRef.h"

namespace {

// Checks the packed content from two sides, both read through ContentPack. The PackDefinitions
// fixture loads the .ent definitions before each of its tests into a map by member name and a
// second map from type name to the classes that define it. Its tests compare the pack with the
// staging folder and follow file names and class,type references to what they point at. The GuiArt
// tests need no such index: each opens its own pack to compare picture sizes, depths and frame
// counts or to draw a contact sheet. Type and member names are folded to lower case on both sides
// before they are compared.
std::string Lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 has where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Brings archive names and disk paths to one form, so that they can be looked up in the same set:
// "resources\Images\A.bmp" becomes "resources/images/a.bmp".
std::string Slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return Lower(path);
}

// Lines of a definition at brace depth 0: the ones the reader sees.
std::vector<std::string> TopLevelLines(std::string_view text)
{
    std::vector<std::string> lines;
    // The braces matter: with parentheses this line would declare a function named in instead of a
    // stream over the text.
    std::istringstream in{std::string(text)};
    std::string line;
    int depth = 0;
    while (std::getline(in, line)) {
        // The depth before the line decides, not the one after it. A line that opens a block
        // itself still counts as top level, while the lines inside the block and the one that
        // closes it are dropped.
        const int before = depth;
        // Braces behind a # are not counted. Without a # find gives npos, and substr then takes
        // the whole line.
        for (char c : line.substr(0, line.find('#')))
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (before == 0 && !line.empty() && line[0] != '{' && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

// A line without a space is returned whole, since substr stops at the end of the string when find
// gives npos.
std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

class PackDefinitions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs its loops over
        // an empty pack and passes.
        ASSERT_TRUE(pack.Loaded());
        for (const std::string& name : pack.Find("*.ent")) {
            auto text = pack.Definition(name);
            // Both keys are read while text still owns the definition; the move into the map below
            // leaves it null.
            const std::string cls = Lower(StringKey(*text, "class")), type = Lower(StringKey(*text, "type"));
            // Definitions without a type name stay out of the index of types but are still kept in
            // definitions, so their file names and references are checked too.
            if (!type.empty())
                types[type].insert(cls);
            definitions.emplace(name, std::move(text));
        }
    }

    ContentPack pack;
    std::map<std::string, std::unique_ptr<ZQDefinitionText>> definitions;
    std::map<std::string, std::set<std::string>> types; // type name -> classes defining it
};

// Looks in one direction only: a staged file must be in the pack, while a member of the pack that
// was never staged is no failure.
TEST_F(PackDefinitions, EveryFileTheGeneratorsWroteIsPacked)
{
    const std::filesystem::path stage = std::filesystem::path(KV_BUILD_DIR) / "content-stage" / "kolvane";
    // Asserted first because the directory iterator below throws when the folder does not exist.
    ASSERT_TRUE(std::filesystem::is_directory(stage));
    std::set<std::string> members;
    for (const std::string& name : pack.Find("*"))
        members.insert(Slashes(name));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(stage)) {
        if (!entry.is_regular_file())
            continue;
        // Taken relative to the stage, so that the path starts where the member names start, with
        // "resources" for instance.
        const std::string relative = Slashes(std::filesystem::relative(entry.path(), stage).string());
        EXPECT_TRUE(members.count(relative)) << relative << " is not declared as a generator output";
    }
}

TEST_F(PackDefinitions, EveryTypeNameIsDefinedOnce)
{
    // This catches one type name shared by two classes, which a reference by type could not tell
    // apart.
    for (const auto& [type, classes] : types)
        EXPECT_EQ(classes.size(), 1u) << type;
    // The sets above hide a repeat with the same class: two files that both define class a, type b
    // leave one class in the set. Counting file by file finds it, as the second file brings the
    // count to 2.
    std::map<std::string, int> counts;
    for (auto& [name, text] : definitions) {
        const std::string type = Lower(StringKey(*text, "type"));
        if (!type.empty()) {
            EXPECT_EQ(++counts[type], 1) << type << " again in " << name;
        }
    }
}

// A quoted file name must read back as written (a "\n" in a path would turn
// into a line break) and name a member of the pack.
TEST_F(PackDefinitions, EveryNamedFileExists)
{
    // Counts the paths looked at, so that the test cannot pass merely because the line filter
    // matched nothing.
    int checked = 0;
    for (auto& [name, text] : definitions)
        for (const std::string& line : TopLevelLines(text->GetText())) {
            if (line.find("\"resources\\") == std::string::npos)
                continue;
            // Read again through its key instead of cut out of the line, so that the value has
            // gone through the reader's own handling of quotes and escapes.
            const std::string value = StringKey(*text, FirstWord(line));
            EXPECT_EQ(value.find('\n'), std::string::npos) << name << ": " << line;
            EXPECT_TRUE(pack.Exists(value)) << name << ": " << value;
            ++checked;
        }
    EXPECT_GT(checked, 20);
}

// References of the form class,type must name a type that some definition
// of that class defines.
TEST_F(PackDefinitions, EveryReferenceNamesADefinedType)
{
    int checked = 0;
    for (auto& [name, text] : definitions)
        for (const std::string& line : TopLevelLines(text->GetText())) {
            const std::string key = FirstWord(line);
            const std::string lower = Lower(key);
            // Picks keys by their spelling: State1, Layer2 or RedSpawnFont count as references.
            // The length test leaves out a key that is just "ent".
            const bool reference = lower.size() > 3 && (lower.ends_with("ent") || lower.starts_with("state") ||
                                                        lower.starts_with("layer") || lower.ends_with("spawnfont"));
            // A power-up's effect names a match effect by its class alone
            // (or a weapon type of the weapons' own content).
            if (!reference || lower == "numstates" || lower == "numlayers" || lower == "powerupent" || line.find(',') == std::string::npos ||
                line.find('@') != std::string::npos)
                continue;
            // ReadTypeRef is given no key, so FindKey has to come first to place the reader at the
            // value.
            ASSERT_TRUE(text->FindKey(key)) << name << ": " << key;
            ZQEntityTypeRef ref;
            ASSERT_TRUE(text->ReadTypeRef(&ref, nullptr)) << name << ": " << line;
            // For "State1 KLVObjectState,redstate1" this looks up redstate1 and then expects
            // klvobjectstate among its classes. Both are lowered because SetUp stored them so.
            const auto found = types.find(Lower(ref.typeName));
            ASSERT_NE(found, types.end()) << name << ": " << line << " names an undefined type";
            EXPECT_TRUE(found->second.count(Lower(ref.className))) << name << ": " << line << " names the wrong class";
            ++checked;
        }
    EXPECT_GT(checked, 20);
}

// Checks a picture list against its alpha list. A failed ASSERT leaves only this helper, not the
// test that called it, but it does keep the loop from indexing past the shorter list.
void ExpectFramesMatch(const std::vector<ZQRawImage>& frames, const std::vector<ZQRawImage>& alphas, size_t count)
{
    ASSERT_EQ(frames.size(), count);
    ASSERT_EQ(alphas.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(frames[i].BitsPerPixel(), 15);
        EXPECT_EQ(alphas[i].BitsPerPixel(), 8);
        // Each frame is measured against frame 0 and each alpha map against its own frame, so one
        // size holds for both lists.
        EXPECT_EQ(frames[i].Width(), frames[0].Width());
        EXPECT_EQ(frames[i].Height(), frames[0].Height());
        EXPECT_EQ(alphas[i].Width(), frames[i].Width());
        EXPECT_EQ(alphas[i].Height(), frames[i].Height());
    }
}

TEST(GuiArt, CursorAndAnimationsHaveTheirFramesAndAlphaMaps)
{
    ContentPack pack;
    ExpectFramesMatch(pack.List("resources\\images\\gui\\cursor.img"), pack.List("resources\\images\\gui\\cursor_alpha.img"), 3);
    ExpectFramesMatch(pack.List("resources\\images\\gui\\orb.img"), pack.List("resources\\images\\gui\\orb_alpha.img"), 8);
    auto cursor = pack.Definition("resources\\entities\\gui\\cursor.ent");
    EXPECT_EQ(StringKey(*cursor, "class"), "animsprite");
    const std::vector<ZQRawImage> frames = pack.List("resources\\images\\gui\\cursor.img");
    // The hot spot: the arrow's tip is drawn, the pixel before it is not.
    const int hotX = -IntKey(*cursor, "xoffset"), hotY = -IntKey(*cursor, "yoffset");
    const std::vector<ZQRawImage> alphas = pack.List("resources\\images\\gui\\cursor_alpha.img");
    // The offsets were negated above, so an xoffset of -4 would mean column 4. At 8 bits a pixel
    // the column is also the byte index in the row, and the value there must be well above
    // transparent.
    EXPECT_GT(alphas[0].Row(hotY)[hotX], 100);
}

// A button's images share one rectangle: the hit area comes from the main
// image, and the others are drawn at the same place.
TEST(GuiArt, ButtonStatesShareTheMainImageSize)
{
    ContentPack pack;
    for (const char* button : {"okbtn", "cancelbtn", "playbtn", "midbtn", "blankbtn"}) {
        const std::string base = std::string("resources\\images\\gui\\buttons\\") + button;
        // The main image is the yardstick for the other states of the same button.
        const ZQRawImage main = pack.Bmp(base + "_main.bmp");
        for (const char* state : {"_down", "_disabled"}) {
            const ZQRawImage image = pack.Bmp(base + state + ".bmp");
            const ZQRawImage alpha = pack.Bmp(base + state + "_alpha.bmp");
            EXPECT_EQ(image.Width(), main.Width()) << button << state;
            EXPECT_EQ(image.Height(), main.Height()) << button << state;
            EXPECT_EQ(alpha.Width(), main.Width()) << button << state;
            EXPECT_EQ(alpha.BitsPerPixel(), 8);
        }
    }
    const ZQRawImage highlight = pack.Bmp("resources\\images\\gui\\buttons\\buttonhighlight.bmp");
    EXPECT_EQ(highlight.Width(), pack.Bmp("resources\\images\\gui\\buttons\\okbtn_main.bmp").Width());
    auto toggle = pack.Definition("resources\\entities\\gui\\difficulty.ent");
    EXPECT_EQ(IntKey(*toggle, "NumStates"), 3);
}

TEST(GuiArt, SaveContactSheet)
{
    ContentPack pack;
    ContactSheet sheet(640, 480);
    const std::string gui = "resources\\images\\gui\\";
    // Draws a picture through its alpha map; it works only for pictures that have a partner named
    // with "_alpha" beside them.
    auto place = [&](const std::string& base, int x, int y) {
        const ZQRawImage image = pack.Bmp(base + ".bmp");
        const ZQRawImage alpha = pack.Bmp(base + "_alpha.bmp");
        sheet.Place(image, &alpha, x, y);
    };
    place(gui + "panel", 10, 10);
    place(gui + "logo", 310, 10);
    // Three button rows at y 220, 258 and 296 leave y at 334, just above the row of orbs at 340.
    int y = 220;
    for (const char* button : {"okbtn", "cancelbtn", "optionsbtn"}) {
        int x = 10;
        for (const char* state : {"_main", "_down", "_disabled"}) {
            place(gui + "buttons\\" + button + state, x, y);
            x += 155;
        }
        // After three steps of 155 from x 10 the fourth column is at 475. The main image goes
        // first, because the highlight is laid over it.
        place(gui + "buttons\\" + std::string(button) + "_main", x, y);
        place(gui + "buttons\\buttonhighlight", x, y);
        y += 38;
    }
    place(gui + "buttons\\checkoffmain", 340, 90);
    place(gui + "buttons\\checkonmain", 370, 90);
    place(gui + "buttons\\checkonmain", 400, 90);
    place(gui + "buttons\\checkhighlight", 400, 90);
    const auto frames = pack.List(gui + "cursor.img");
    const auto alphas = pack.List(gui + "cursor_alpha.img");
    // One index serves both lists, so they must be equally long, which the frame test above
    // checks. The three cursor frames land at x 440, 470 and 500.
    for (size_t i = 0; i < frames.size(); ++i)
        sheet.Place(frames[i], &alphas[i], 440 + 30 * int(i), 90);
    const auto orb = pack.List(gui + "orb.img");
    const auto orbAlpha = pack.List(gui + "orb_alpha.img");
    for (size_t i = 0; i < orb.size(); ++i)
        sheet.Place(orb[i], &orbAlpha[i], 10 + 52 * int(i), 340);
    // The plates and cards are placed without an alpha map, so null is passed for it.
    const ZQRawImage plates = pack.Bmp(gui + "plates.bmp");
    for (int k = 0; k < 3; ++k)
        sheet.Place(plates, nullptr, 10 + 64 * k, 400);
    sheet.Place(pack.Bmp(gui + "card_front.bmp"), nullptr, 440, 390);
    sheet.Place(pack.Bmp(gui + "card_back.bmp"), nullptr, 520, 390);
    EXPECT_FALSE(sheet.Save("gui").empty());
}

} // namespace
