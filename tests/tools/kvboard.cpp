// The board-set compiler: what it refuses, the campaign stage it writes, and
// every board of the content pack drawn as a match shows it.
#include <gtest/gtest.h>

#include "RunTool.h"
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "BoardChecks.h"
#include "BoardSource.h"
#include "support/FileTestFolder.h"

namespace {

// Two colours that play alike, a two-hit brick and steel.
BrickTraits Traits(const std::string& definition)
{
    // Stands in for a folder of definitions, so the checks can run without files. red1 and blue1
    // have equal traits on purpose: a board may mirror one with the other.
    static const std::map<std::string, BrickTraits> known{
        {"red1", {BrickKind::Breakable, 1}},
        {"blue1", {BrickKind::Breakable, 1}},
        {"red2", {BrickKind::Breakable, 2}},
        {"steel", {BrickKind::Unbreakable, 1}},
    };
    auto found = known.find(definition);
    // A name that is not in the table gets default traits, which the checks report as a definition
    // that does not exist.
    return found == known.end() ? BrickTraits{} : found->second;
}

// Returns the fault, or an empty string when the set is accepted. A source that does not even
// parse is marked with "parse: ", so an accepted case cannot hide a mistake in its own text.
std::string Check(const std::string& levels)
{
    BoardSetRecord set;
    std::string error;
    const std::string source = "boardset 7 \"Test\"\n" + levels;
    if (!ParseBoardSource(source, set, error))
        return "parse: " + error;
    return CheckBoardSet(set, Traits);
}

// One level "L" with the legend r red1, b blue1, d red2, s steel.
std::string Level(const std::string& body, const std::string& name = "L")
{
    // The body follows the legends, so it may add a legend of its own before its grid. Bodies end
    // with a line break, which lets two levels be joined into one set.
    return "layer \"" + name +
           "\"\nlegend r KLVSpriteBrick red1\nlegend b KLVSpriteBrick blue1\nlegend d KLVSpriteBrick red2\n"
           "legend s KLVSpriteBrick steel\n" +
           body;
}

// Boards are mirrored about y 240: a brick at y 150 needs a partner at 480 - 150 = 330 that has
// the same class and equal traits.
TEST(KvboardChecks, RefusesBoardsUnfitForPlayNamingTheBoardAndTheFault)
{
    struct Case {
        const char* what;
        std::string levels;
        std::string fault;  // empty: accepted
    };
    // A grid line gives the centre of the first brick and the steps across and down, and a dot
    // leaves a gap. "grid 100 220 40 20" with three rows puts them at y 220, 240 and 260. "grid
    // 100 70 40 340" puts two at 70 and 410, which passes, while 60 and 420 are already on the
    // paddle rows.
    const Case cases[] = {
        {"mirrored rows", Level("grid 100 220 40 20\nrow r.s\nrow .d.\nrow r.s\n"), ""},
        {"mirrored colours that play alike", Level("grid 100 230 40 20\nrow rb\nrow br\n"), ""},
        {"a centre row mirrors itself", Level("grid 100 240 40 20\nrow rrr\n"), ""},
        {"a brick without its mirror", Level("grid 100 150 40 20\nrow r\n"),
         "board 'L' is not top-to-bottom symmetric: red1 at (100, 150) has nothing at (100, 330)"},
        {"a mirror that takes more hits", Level("grid 100 230 40 20\nrow r\nrow d\n"),
         "board 'L' is not top-to-bottom symmetric: red1 at (100, 230) faces red2, which plays differently"},
        {"a mirror of another class", Level("legend a KLVAnimSpriteBrick red1\ngrid 100 230 40 20\nrow r\nrow a\n"),
         "faces red1, which plays differently"},
        {"off the left edge", Level("grid 10 240 40 20\nrow r\n"), "board 'L': red1 at (10, 240) lies off the board"},
        {"off the bottom", Level("object KLVSpriteBrick red1 300 475\nobject KLVSpriteBrick red1 300 5\n"),
         "board 'L': red1 at (300, 475) lies off the board"},
        {"on the top goal line", Level("grid 100 20 40 20\nrow r\n"),
         "board 'L': red1 at (100, 20) lies on the top goal line"},
        {"on the bottom goal line", Level("grid 100 460 40 20\nrow r\n"),
         "board 'L': red1 at (100, 460) lies on the bottom goal line"},
        {"on the top paddle row", Level("grid 100 60 40 20\nrow r\n"),
         "board 'L': red1 at (100, 60) lies on the top paddle row"},
        {"on the bottom paddle row", Level("grid 100 420 40 20\nrow r\n"),
         "board 'L': red1 at (100, 420) lies on the bottom paddle row"},
        {"just clear of the paddle rows", Level("grid 100 70 40 340\nrow r\nrow r\n"), ""},
        {"nothing to break", Level("grid 100 240 40 20\nrow sss\n"), "board 'L' has no breakable brick"},
        {"an empty board", Level(""), "board 'L' has no breakable brick"},
        {"a definition that does not exist", Level("legend n KLVSpriteBrick nosuch\ngrid 100 240 40 20\nrow rn\n"),
         "board 'L': no definition describes 'nosuch'"},
        {"the first unfit board is named",
         Level("grid 100 240 40 20\nrow r\n", "Good") + Level("grid 100 240 40 20\nrow s\n", "Bad"),
         "board 'Bad' has no breakable brick"},
        {"a set without boards", "", "the set has no board"},
    };
    for (const Case& c : cases) {
        const std::string fault = Check(c.levels);
        // An accepted case must give exactly nothing, while a fault is searched for within the
        // message, so a case may quote only the part that matters.
        if (c.fault.empty())
            EXPECT_EQ(fault, "") << c.what;
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
    }
}

TEST(KvboardChecks, CampaignStageIsStoredAsStagePlusOne)
{
    const struct {
        const char* line;
        bool parses;
        uint8_t extraFlag;
    } cases[] = {{"", true, 0}, {"campaign 0\n", true, 1}, {"campaign 5\n", true, 6},
                 {"campaign 6\n", false, 0}, {"campaign -1\n", false, 0}, {"campaign\n", false, 0}};
    // Stages 0 to 5 are stored as 1 to 6, which leaves 0 to mean that the set has no campaign
    // line. A stage outside that range, or none at all, fails the parse.
    for (const auto& c : cases) {
        BoardSetRecord set;
        std::string error;
        EXPECT_EQ(ParseBoardSource(std::string("boardset 7 \"Test\"\n") + c.line, set, error), c.parses) << c.line;
        // After a refused parse the record is not looked at, so the 0 in those cases is only a
        // filler.
        if (c.parses) {
            EXPECT_EQ(set.extraFlag, c.extraFlag) << c.line;
        }
    }
}

// Definitions as kvart stages them: one type a file, states in files of
// their own, a broken state without a collision shape.
void WriteBrickDefinitions(const FileTestFolder& folder)
{
    // Breaks after two hits: its third state, redbroken, has no collisiontype. The file name
    // differs from the type in case.
    folder.Write("board/bricks/RedBrick.ent",
                 "class KLVSpriteBrick\ntype redbrick\nnumhits 2\nNumStates 3\nState1 KLVObjectState,redstate1\n"
                 "State2 KLVObjectState,redstate2\nState3 KLVObjectState,redbroken\n");
    folder.Write("board/bricks/redstate1.ent", "class KLVObjectState\ntype redstate1\ncollisiontype rect\n");
    folder.Write("board/bricks/redstate2.ent", "class KLVObjectState\ntype redstate2\ncollisiontype rect\n");
    folder.Write("board/bricks/redbroken.ent", "class KLVObjectState\ntype redbroken\nNextStateTime 100\n");
    // Steel lies in a folder of its own, so the search has to cover subfolders. Both its states
    // have a shape, which is what makes it unbreakable although numhits is 1.
    folder.Write("board/steel/steel.ent",
                 "class KLVSpriteBrick\ntype steel\nnumhits 1\nNumStates 2\nState1 KLVObjectState,steelstate1\n"
                 "State2 KLVObjectState,steelstate2\n");
    folder.Write("board/steel/steelstate1.ent", "class KLVObjectState\ntype steelstate1\ncollisiontype rect\n");
    folder.Write("board/steel/steelstate2.ent", "class KLVObjectState\ntype steelstate2\ncollisiontype rect\n");
    // Its only state refers to a type that no file here defines, so nothing can tell whether the
    // brick breaks.
    folder.Write("board/bricks/lost.ent", "class KLVSpriteBrick\ntype lost\nNumStates 1\nState1 KLVObjectState,gone\n");
}

TEST(KvboardChecks, DefinitionFolderTellsBricksThatBreakFromSteel)
{
    FileTestFolder folder;
    WriteBrickDefinitions(folder);
    const DefinitionFolder definitions(folder.Join("board"));
    EXPECT_EQ(definitions.TraitsOf("redbrick"), (BrickTraits{BrickKind::Breakable, 2}));
    EXPECT_EQ(definitions.TraitsOf("REDBRICK"), (BrickTraits{BrickKind::Breakable, 2})) << "names in any case";
    EXPECT_EQ(definitions.TraitsOf("steel"), (BrickTraits{BrickKind::Unbreakable, 1}));
    EXPECT_EQ(definitions.TraitsOf("lost").kind, BrickKind::Unknown) << "a state that is not there";
    EXPECT_EQ(definitions.TraitsOf("nosuch").kind, BrickKind::Unknown);
}

// Gives back the tool's exit code. The test below expects 0 for a set that was written, 1 for one
// that was refused and 2 for a call without definitions.
int Kvboard(const std::string& arguments, std::string& output) { return RunTool("kvboard", arguments, output); }

TEST(KvboardChecks, ToolWritesFitSetsAndRefusesUnfitOnesWithTheSourceNamed)
{
    FileTestFolder folder;
    WriteBrickDefinitions(folder);
    // Everything but the rows, shared by both sources. With a start at y 230 and a step of 20, two
    // equal rows lie at 230 and 250 and mirror each other about 240.
    const std::string head = "boardset 7 \"Test\"\ncampaign 1\nlayer \"Only\"\nlegend r KLVSpriteBrick redbrick\n"
                             "legend s KLVSpriteBrick steel\ngrid 100 230 40 20\n";
    folder.Write("good.board", head + "row rs\nrow rs\n");
    folder.Write("steel.board", head + "row ss\nrow ss\n");
    // Begins with a space so that it can be appended as the third argument; the last call leaves
    // it off.
    const std::string definitions = " " + folder.Join("board");
    std::string output;
    EXPECT_EQ(Kvboard(folder.Join("good.board") + " " + folder.Join("out/good.tbs") + definitions, output), 0)
        << output;
    EXPECT_TRUE(folder.Exists("out/good.tbs"));
    EXPECT_EQ(Kvboard(folder.Join("steel.board") + " " + folder.Join("out/steel.tbs") + definitions, output), 1);
    // The message starts with the path of the source, so that a build over many sets shows which
    // one is at fault.
    EXPECT_NE(output.find(folder.Join("steel.board") + ": board 'Only' has no breakable brick"), std::string::npos)
        << output;
    // A refused set must leave no output behind, or a later step could take it for a good one.
    EXPECT_FALSE(folder.Exists("out/steel.tbs"));
    EXPECT_EQ(Kvboard(folder.Join("good.board") + " " + folder.Join("out/x.tbs"), output), 2) << "no definitions";
}

}  // namespace
