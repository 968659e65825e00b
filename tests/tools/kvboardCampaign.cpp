// The campaign's boards: the recipe expander of tools/kvboard (through the
// built tool, as the content build runs it), the Gauntlet as the content
// pack holds it, and computer-against-computer rounds on its boards, each of
// which must end. CI plays each stage's first board and a seeded sample;
// KOLVANE_ALL_BOARDS=1 (./build.sh test-boards) plays every one.
#include <gtest/gtest.h>

#include "RunTool.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQFileSystem.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/FileTestFolder.h"

namespace {

// Runs the board tool as a separate process and judges it by its exit status, its messages and the
// files it writes. Then it loads the packed campaign into the game's own classes. The recipe tests
// write their sources and brick definitions to a temporary folder, and Rows splits the printed
// source into grids to inspect. The Gauntlet fixture resolves one path for each stage. LoadStage
// and HitsToClear use these to measure how long boards hold, and the last test hands them to real
// game instances. Those rounds advance by a fixed frame time, with seeded random numbers and a
// frozen clock for the computer players, so wall time does not steer them.
int Kvboard(const std::string& arguments, std::string& output) { return RunTool("kvboard", arguments, output); }

// A file that cannot be opened reads as an empty string, so two missing files would compare equal.
// Callers therefore also need a check on the content itself.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of each layer of an expanded source, by layer name.
std::map<std::string, std::vector<std::string>> Rows(const std::string& source)
{
    // Layers are keyed by name alone. Two boards of one name would run their rows together into a
    // single entry, so the recipes under test use distinct titles.
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(source);
    std::string line, layer;
    while (std::getline(lines, line)) {
        // The prefix is 7 characters long and the closing quote is one more, hence size minus 8.
        // For layer "Coil", 12 characters, this takes 4 characters from position 7. Text after the
        // closing quote would end up in the name.
        if (line.rfind("layer \"", 0) == 0)
            layer = line.substr(7, line.size() - 8);
        else if (line.rfind("row ", 0) == 0)
            rows[layer].push_back(line.substr(4));
    }
    return rows;
}

const char* const kPackLine = "pack 9 \"Trial\" thumbnail \"pack9.bmp\"\n";
const char* const kSetLine = "set trial 90 2 \"Trial Set\" background \"ember.bmp\"\n";

// Brick definitions the expanded boards place, for the checks of the tool.
void WriteRedBricks(FileTestFolder& folder)
{
    // A brick of n hits gets n + 1 states, the last being rubble. With hits at 2 the file says
    // NumStates 3, then State1 hit1, State2 hit2 and State3 rubble.
    for (int hits = 1; hits <= 3; ++hits) {
        std::string text = "class KLVSpriteBrick\ntype brickred" + std::to_string(hits) + "\nnumhits " +
                           std::to_string(hits) + "\nNumStates " + std::to_string(hits + 1) + "\n";
        for (int k = 1; k <= hits; ++k)
            text += "State" + std::to_string(k) + " KLVObjectState,hit" + std::to_string(k) + "\n";
        text += "State" + std::to_string(hits + 1) + " KLVObjectState,rubble\n";
        folder.Write("board/brickred" + std::to_string(hits) + ".ent", text);
    }
    for (int k = 1; k <= 3; ++k)
        folder.Write("board/hit" + std::to_string(k) + ".ent",
                     "class KLVObjectState\ntype hit" + std::to_string(k) + "\ncollisiontype rect\n");
    folder.Write("board/rubble.ent", "class KLVObjectState\ntype rubble\nNextStateTime 100\n");
    // Steel has a single state and no rubble to go to. It borrows hit1, which the loop above has
    // written.
    folder.Write("board/bricksteel.ent", "class KLVSpriteBrick\ntype bricksteel\nnumhits 1\nNumStates 1\n"
                                         "State1 KLVObjectState,hit1\n");
}

TEST(KvboardRecipes, PrintWritesEachBoardMirroredAndTheSameEveryTime)
{
    FileTestFolder folder;
    // The three recipes cover a mixed board and both extremes: no density at all, and full density
    // with nothing but steel asked for.
    folder.Write("trial.recipes",
                 std::string("# a comment\n") + kPackLine + kSetLine +
                     "board spiral density 0.70 family red multi 0.50 steel 0.10 powerups 783 seed 7 \"Coil\"\n"
                     "board rings density 0.00 family red multi 0.00 steel 0.00 powerups 65535 seed 8 \"Empty\"\n"
                     "board fortress density 1.00 family red multi 0.00 steel 1.00 powerups 1 seed 9 \"Walls\"\n");
    std::string output;
    ASSERT_EQ(Kvboard("--print " + folder.Join("trial.recipes") + " " + folder.Join("a"), output), 0) << output;
    // The second run writes to its own folder, so the comparison below cannot read the first run's
    // file twice.
    ASSERT_EQ(Kvboard("--print " + folder.Join("trial.recipes") + " " + folder.Join("b"), output), 0) << output;
    const std::string source = ReadFile(folder.Join("a/trial.board"));
    EXPECT_EQ(source, ReadFile(folder.Join("b/trial.board"))) << "a recipe always gives the same board";
    for (const char* statement : {"boardset 90 \"Trial Set\"", "pack 9 \"Trial\"", "thumbnail \"pack9.bmp\"",
                                  "hidden 0", "campaign 2", "background \"ember.bmp\"", "powerups 783"})
        EXPECT_NE(source.find(statement), std::string::npos) << statement;
    const auto rows = Rows(source);
    // This must stop the test on failure, because the lookups by board name further down throw
    // when a layer is missing.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& [layer, grid] : rows) {
        ASSERT_EQ(grid.size(), 16u) << layer;
        bool breaks = false;
        for (size_t r = 0; r < grid.size(); ++r) {
            EXPECT_EQ(grid[r].size(), 16u);
            // Row r is held against row 15 - r, so row 0 must equal row 15 and row 7 must equal
            // row 8. The loop visits each pair twice, which is harmless.
            EXPECT_EQ(grid[r], grid[grid.size() - 1 - r]) << layer << " row " << r << ": the halves mirror";
            // The letters a, b and c count as breakable here, while S is steel. One such cell
            // anywhere in the grid is enough.
            breaks = breaks || grid[r].find_first_of("abc") != std::string::npos;
        }
        EXPECT_TRUE(breaks) << layer << ": a round must be able to end";
    }
    // Density 0 leaves only the pair that lets the round end; all steel
    // walls still leave the keep to break.
    size_t bricks = 0;
    // This counts cells marked 'a' over the whole grid.
    for (const std::string& row : rows.at("Empty"))
        bricks += size_t(std::count(row.begin(), row.end(), 'a'));
    EXPECT_EQ(bricks, 4u);
    // The rows are joined so that a match anywhere on the board counts. Only single characters are
    // searched for, so the seams between rows cannot produce a false match. Coil is the recipe
    // that asks for both steel and bricks of several hits.
    const std::string joined = [&] {
        std::string all;
        for (const std::string& row : rows.at("Coil"))
            all += row;
        return all;
    }();
    EXPECT_NE(joined.find('S'), std::string::npos);
    EXPECT_NE(joined.find_first_of("bc"), std::string::npos);
}

TEST(KvboardRecipes, CompilesCheckedSetsAndRefusesFaultyLinesNamingThem)
{
    FileTestFolder folder;
    WriteRedBricks(folder);
    const std::string good = "board checker density 0.80 family red multi 0.30 steel 0.05 powerups 65535 seed 3 \"A\"\n";
    folder.Write("good.recipes", std::string(kPackLine) + kSetLine + good);
    std::string output;
    // The last argument is the folder WriteRedBricks filled, where the definitions of the placed
    // bricks lie.
    EXPECT_EQ(Kvboard("--recipes " + folder.Join("good.recipes") + " " + folder.Join("out") + " " +
                          folder.Join("board"),
                      output),
              0)
        << output;
    EXPECT_TRUE(folder.Exists("out/trial.tbs"));

    const struct {
        std::string text;
        const char* message;
    } faults[] = {
        {std::string(kPackLine) + kSetLine + "board hexagon density 0.5 family red multi 0 steel 0 powerups 1 seed 1 \"x\"\n",
         "line 3: unknown pattern \"hexagon\""},
        {std::string(kPackLine) + kSetLine + "board rings density 1.5 family red multi 0 steel 0 powerups 1 seed 1 \"x\"\n",
         "line 3: density, multi and steel are shares from 0 to 1"},
        {std::string(kPackLine) + kSetLine + "board rings density 0.5 family pink multi 0 steel 0 powerups 1 seed 1 \"x\"\n",
         "line 3: unknown brick colour \"pink\""},
        {std::string(kPackLine) + kSetLine + "board rings density 0.5 family red multi 0 steel 0 seed 1 \"x\"\n",
         "line 3: a board line is"},
        {std::string(kPackLine) + good, "line 2: a board line needs a set line above it"},
        {std::string(kPackLine) + "set trial 90 6 \"x\" background \"ember.bmp\"\n", "line 2: a set line is"},
        {std::string(kSetLine), "line 1: no pack line"},
        {std::string(kPackLine) + "set \"open\n", "line 2: a quote is not closed"},
    };
    for (const auto& fault : faults) {
        folder.Write("bad.recipes", fault.text);
        EXPECT_EQ(Kvboard("--recipes " + folder.Join("bad.recipes") + " " + folder.Join("bad") + " " +
                              folder.Join("board"),
                          output),
                  1)
            << fault.message;
        EXPECT_NE(output.find(fault.message), std::string::npos) << output;
    }
    // All the faulty sources share one output folder, so this single check after the loop covers
    // every one of them.
    EXPECT_FALSE(folder.Exists("bad/trial.tbs"));
}

// ---- The packed Gauntlet -----------------------------------------------------------

constexpr uint32_t kGauntlet = 6;
// The first Gauntlet test asserts this count for each stage, and the round test uses it as the
// upper bound when choosing levels.
constexpr size_t kBoardsPerStage = 25;

class Gauntlet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(world.manager.LoadAllDefinitions(), 100);
        ASSERT_GE(world.registry.ScanBoardsets(), 6);
        // The lookup takes stages counted from 0, while the set itself stores the stage + 1. An id
        // of -1 means no such stage and stops the setup before a path is asked for.
        for (uint32_t stage = 0; stage < 6; ++stage) {
            const int32_t id = world.registry.FindCampaignBoardset(int32_t(kGauntlet), int32_t(stage));
            ASSERT_NE(id, -1) << "stage " << stage;
            paths[stage] = world.registry.GetBoardsetPath(id);
        }
    }

    // The whole set of a stage, read as the in-game loader reads it.
    std::unique_ptr<Board> LoadStage(uint32_t stage)
    {
        ZQFile* file = world.files.OpenFile(paths[stage], ZQFileOpen::Read | ZQFileOpen::Binary);
        if (!file)
            return nullptr;
        auto board = std::make_unique<Board>();
        board->path = paths[stage];
        // The result is kept rather than returned at once, so that the file is closed whether or
        // not the read succeeded.
        const bool read = board->Read(file, true);
        world.files.CloseFile(file);
        // LoadFull is tried only after a good read. If either step fails the caller gets null and
        // the partly read board is freed.
        return read && board->LoadFull() ? std::move(board) : nullptr;
    }

    BoardWorld world{BoardWorld::WithContentPack{KV_DATA_DIR}};
    std::string paths[6];
};

// The hits a board's breakable bricks take, all told: how long it holds.
int32_t HitsToClear(const BoardLayer& layer)
{
    int32_t hits = 0;
    // Objects that are not bricks fail the cast and add nothing. Two bricks of three hits and one
    // worth no points give 6.
    for (const KLVEntityBoardObject* object : layer.Objects())
        if (const auto* brick = dynamic_cast<const KLVEntityBrickBase*>(object))
            // Steel is worth nothing when it breaks, since it never does.
            if (const auto* type = dynamic_cast<const KLVEntityBrickBaseType*>(brick->GetType()))
                hits += type->destroyPointsValue > 0 ? type->numHits : 0;
    return hits;
}

TEST_F(Gauntlet, SixOfferedStagesOfTwentyFiveBoardsGettingHarder)
{
    double previous = 0.0;
    for (uint32_t stage = 0; stage < 6; ++stage) {
        std::unique_ptr<Board> set = LoadStage(stage);
        ASSERT_NE(set, nullptr) << paths[stage];
        EXPECT_EQ(set->packId, kGauntlet);
        EXPECT_EQ(set->packName, "The Gauntlet");
        EXPECT_EQ(set->extraFlag, stage + 1) << "the stage byte is the stage + 1";
        EXPECT_EQ(set->hidden, 0) << "also an arena of its own";
        ASSERT_EQ(set->layers.size(), kBoardsPerStage) << set->name;
        double hits = 0.0;
        for (const auto& layer : set->layers)
            hits += HitsToClear(*layer);
        // Dividing by the constant is right only because the layer count was asserted above. A
        // stage of 1000 hits averages 40 a board. The first stage is compared with 0, so it must
        // hold something breakable too.
        const double average = hits / double(kBoardsPerStage);
        EXPECT_GT(average, previous) << "stage " << stage << " holds longer than the one before";
        previous = average;
    }
}

// Whether every board is played, or each stage's first and a seeded sample.
bool AllBoards()
{
    // An unset variable gives null, which must be ruled out before a string is built from it. Only
    // the exact value 1 turns the full run on.
    const char* all = std::getenv("KOLVANE_ALL_BOARDS");
    return all && std::string(all) == "1";
}

// Rookie against Overlord until the board is cleared; the time-out's
// lightning clears what the computers leave standing.
TEST_F(Gauntlet, CampaignRoundsBetweenComputersEndWithinTheirBound)
{
    // At 60 frames a second this is 72000 frames of about 16.7 ms each. It counts simulated time,
    // so a slow machine does not use it up faster.
    constexpr int kFrameLimit = 20 * 60 * 60;  // twenty minutes of play
    const float frame = 1000.0f / 60.0f;
    // Seeding comes before the sample is drawn, so each sampled run picks the same boards. When
    // all boards are played the draw is skipped, which leaves the generator at a different point
    // as the rounds begin.
    SeedRandom(20261216);
    std::vector<std::pair<uint32_t, size_t>> rounds;
    for (uint32_t stage = 0; stage < 6; ++stage) {
        rounds.push_back({stage, 0});
        for (size_t level = 1; level < kBoardsPerStage; ++level)
            if (AllBoards() || RandomInt(48) == 0)
                rounds.push_back({stage, level});
    }
    for (uint32_t stage = 0; stage < 6; ++stage) {
        KLVPlayer red, blue;
        ASSERT_TRUE(LoadContentPlayer(world, "players\\rookie.plyr", red));
        ASSERT_TRUE(LoadContentPlayer(world, "players\\overlord.plyr", blue));
        // A fatal failure inside a helper returns only from the helper, so this wrapper is needed
        // to stop the test as well.
        ASSERT_NO_FATAL_FAILURE(GiveDefaultPaddles(world, red, blue));
        for (const auto& [s, level] : rounds) {
            if (s != stage)
                continue;
            // Each round gets a new game and new controls, while the two players are loaded once
            // per stage and carried from round to round.
            KLVGameInstance game;
            game.soundOn = 0;
            game.backScreen = &world.screen;
            ASSERT_TRUE(game.LoadBoardset(paths[stage]));
            ASSERT_TRUE(game.board->LoadFull());
            for (KLVPlayer* player : {&red, &blue}) {
                auto control = std::make_unique<KLVAIPlayerControl>(player);
                // The real clock would cut a scanning frame short on a busy
                // machine and change how the round goes.
                control->clock = [] { return 0u; };
                player->SetControl(std::move(control));
            }
            game.hostPlayer = &red;
            game.opponentPlayer = &blue;
            game.SetPlayer(0, &red);
            game.SetPlayer(1, &blue);
            game.StartLevel(int32_t(level));
            game.state = 2;
            ASSERT_NE(game.layer, nullptr);
            int frames = 0;
            while (!game.levelOver && frames < kFrameLimit) {
                game.Update(frame);
                ++frames;
            }
            // This does not abort, so one board that never ends is reported and the remaining
            // rounds still run.
            EXPECT_TRUE(game.levelOver) << "stage " << stage << " board " << level << " ("
                                        << game.layer->name << ") still stands after " << frames << " frames";
            game.EndGame();
        }
    }
}

} // namespace
