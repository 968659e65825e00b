/*
 * Checks how board set files are read, written and sealed, and how a text source is compiled into
 * the same records. The file tests encode a BoardSetRecord to bytes, often patch a few of them,
 * and hand them to Board::Read, which takes either the header with one layer or the full set.
 * LoadFull completes a header scan from the file at board.path, so that file must be written and
 * the path set before the call. Read does not check the seal in the last four bytes; LoadFull
 * does, so a patched file meant to load must be sealed again.
 */
#include "board/model/Board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "BoardSource.h"
#include "BoardWriter.h"
#include "board/model/BoardFileFormat.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "engine/files/ZQBuffer.h"
#include "support/BoardWorld.h"

namespace {

// The second layer is a copy of the first with another name and a third object, so a test can tell
// the two apart by name and by object count. The thumbnail has a folder in front, which the reader
// drops.
BoardSetRecord TwoLevels()
{
    BoardSetRecord set;
    set.id = 7;
    set.name = "Seven";
    set.packId = 3;
    set.packName = "Pack";
    set.thumbnailName = "thumbs\\seven.bmp";
    set.hidden = 1;
    set.extraFlag = 2;
    BoardLayerRecord first;
    first.tag = 11;
    first.name = "One";
    first.powerUpMask = 0x0F;
    first.background = "space.bmp";
    first.objects = {{"KLVSpriteBrick", "testbrick", 100.0f, 50.0f}, {"KLVSpriteBrick", "wall", 200.0f, 60.0f}};
    BoardLayerRecord second = first;
    second.name = "Two";
    second.objects.push_back({"KLVSpriteBrick", "testbrick", 300.0f, 240.0f});
    set.layers = {first, second};
    return set;
}

// An empty vector gives a buffer of size 0; the copy is skipped then, since data() may be null.
// The truncation test relies on this for length 0.
std::unique_ptr<ZQBuffer> BufferOf(const std::vector<uint8_t>& bytes)
{
    // Exactly the bytes, as an archive member holds them.
    auto buffer = std::make_unique<ZQBuffer>();
    buffer->Allocate(int32_t(bytes.size()), 0);
    if (!bytes.empty())
        std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}

// Overwrites four bytes in place, lowest byte first: 1000 becomes E8 03 00 00. The caller must
// keep at + 4 within the vector, as nothing here checks it.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

class BoardFileTest : public testing::Test {
protected:
    // Reading a set makes its objects from these definitions, and an unknown one fails the whole
    // read, so they must exist before any test reads a board.
    void SetUp() override { world.DefineStandardTypes(); }

    // Writes the bytes as a file and loads it header-only, then fully.
    bool LoadBoth(const std::vector<uint8_t>& bytes, Board& board)
    {
        world.folder.Write("set.tbs", bytes);
        auto buffer = BufferOf(bytes);
        if (!board.Read(buffer.get(), true))
            return false;
        // Read sees only the buffer, so the path is what leads LoadFull to the file written above.
        board.path = "set.tbs";
        return board.LoadFull();
    }

    BoardWorld world;
};

TEST_F(BoardFileTest, FullReadKeepsHeaderLayersAndObjectsInFileOrder)
{
    Board board;
    auto buffer = BufferOf(EncodeBoardFile(TwoLevels()));
    ASSERT_TRUE(board.Read(buffer.get(), false));
    EXPECT_EQ(board.id, 7u);
    EXPECT_EQ(board.name, "Seven");
    EXPECT_EQ(board.packId, 3u);
    EXPECT_EQ(board.packName, "Pack");
    EXPECT_EQ(board.thumbnailName, "seven.bmp");  // folders dropped
    EXPECT_EQ(board.hidden, 1);
    EXPECT_EQ(board.extraFlag, 2);
    ASSERT_EQ(board.layers.size(), 2u);
    const BoardLayer& two = *board.layers[1];
    EXPECT_EQ(two.tag, 11u);
    EXPECT_EQ(two.name, "Two");
    EXPECT_EQ(two.powerUpMask, 0x0Fu);
    EXPECT_EQ(two.board, &board);
    ASSERT_EQ(two.PlacedObjects().size(), 3u);
    EXPECT_EQ(two.Objects(), two.PlacedObjects());
    // Ids start at 1 within this layer, although the layer before it already holds two objects.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(two.PlacedObjects()[size_t(k)]->id, k + 1);
    EXPECT_FLOAT_EQ(two.PlacedObjects()[2]->x, 300.0f);
    EXPECT_FLOAT_EQ(two.PlacedObjects()[2]->y, 240.0f);
}

TEST_F(BoardFileTest, WritingABoardSetGivesBackTheFileItWasReadFrom)
{
    BoardSetRecord set = TwoLevels();
    set.thumbnailName = "seven.bmp";  // the reader keeps file names only
    const std::vector<uint8_t> original = EncodeBoardFile(set);
    Board board;
    auto in = BufferOf(original);
    ASSERT_TRUE(board.Read(in.get(), false));
    // Captures the board by reference, so each call encodes it as it is then; the second call
    // below picks up the edits.
    const auto written = [&board] {
        ZQBuffer out;
        board.Write(&out);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    };
    // Byte for byte, the seal included.
    EXPECT_EQ(written(), original);

    // A moved brick and a changed header travel, under a seal the full load accepts.
    board.layers[1]->PlacedObjects()[2]->SetPosition(123.5f, 321.25f);
    // The new name is six bytes longer, so everything behind it in the file moves; a writer that
    // kept old offsets would fail the load below.
    board.name = "Seven Again";
    board.layers[0]->powerUpMask = 0x3;
    Board again;
    ASSERT_TRUE(LoadBoth(written(), again));
    EXPECT_EQ(again.name, "Seven Again");
    ASSERT_EQ(again.layers.size(), 2u);
    EXPECT_EQ(again.layers[0]->powerUpMask, 0x3u);
    EXPECT_EQ(again.layers[1]->backgroundPath, board.layers[1]->backgroundPath);
    ASSERT_EQ(again.layers[1]->PlacedObjects().size(), 3u);
    EXPECT_FLOAT_EQ(again.layers[1]->PlacedObjects()[2]->x, 123.5f);
    EXPECT_FLOAT_EQ(again.layers[1]->PlacedObjects()[2]->y, 321.25f);
    EXPECT_EQ(again.layers[1]->PlacedObjects()[1]->GetType()->GetNames().typeName, "wall");
}

TEST_F(BoardFileTest, HeaderScanReadsOneLayerAndFullLoadCompletesIt)
{
    Board board;
    ASSERT_TRUE(LoadBoth(EncodeBoardFile(TwoLevels()), board));
    // Two and not three: the layer from the header scan is not kept a second time when the full
    // load brings in both.
    ASSERT_EQ(board.layers.size(), 2u);
    EXPECT_EQ(board.layers[0]->name, "One");
    EXPECT_EQ(board.layers[1]->name, "Two");
    // Complete already: nothing more is read.
    EXPECT_TRUE(board.LoadFull());
    EXPECT_EQ(board.layers.size(), 2u);
}

TEST_F(BoardFileTest, HeaderScanOfAnEmptySetStillReadsOneLayerRecord)
{
    BoardSetRecord set = TwoLevels();
    std::vector<uint8_t> bytes = EncodeBoardFile(set);
    // Declare 0 layers; the layer records stay behind the header.
    const size_t countAt = 4 + 4 + 4 + set.name.size() + 4 + 4 + set.packName.size() + 4 +
                           set.thumbnailName.size() + 2;
    // The count follows 12 bytes of version, id and name length, 5 of name, 8 of pack id and
    // length, 4 of pack name, 4 of thumbnail length, 16 of thumbnail and two flag bytes, which
    // puts it at byte 51 for this set.
    PutU32(bytes, countAt, 0);
    Board board;
    auto buffer = BufferOf(bytes);
    ASSERT_TRUE(board.Read(buffer.get(), true));
    EXPECT_EQ(board.layers.size(), 1u);
    // The scan moved the buffer's position, so it goes back to the start. The full read then
    // follows the declared 0 and replaces the layer the scan had left in the board.
    buffer->Seek(0, 0);
    EXPECT_TRUE(board.Read(buffer.get(), false));
    EXPECT_TRUE(board.layers.empty());
}

TEST_F(BoardFileTest, VersionGates)
{
    std::vector<uint8_t> bytes = EncodeBoardFile(TwoLevels());
    struct Case {
        uint32_t version;
        bool read;
    } cases[] = {{4, false}, {5, true}, {6, false}};
    for (const Case& c : cases) {
        // Read accepts version 5 alone of these three, even for a header scan. The seal is left
        // stale here, which Read does not notice.
        PutU32(bytes, 0, c.version);
        Board board;
        auto buffer = BufferOf(bytes);
        EXPECT_EQ(board.Read(buffer.get(), true), c.read) << c.version;
    }
    // Version 6 passes the full load's version test (and then its checks);
    // version 4 does not.
    Board board;
    // A fresh encoding, because the loop left version 6 in bytes. The header scan needs version 5
    // to pass; only the file on disk gets another version.
    auto buffer = BufferOf(EncodeBoardFile(TwoLevels()));
    ASSERT_TRUE(board.Read(buffer.get(), true));
    board.path = "set.tbs";
    // Version 6 adds one to the running sum: seal the file again for it.
    PutU32(bytes, 0, 6);
    const size_t sealAt = bytes.size() - 4;
    uint32_t seal = 0;
    std::memcpy(&seal, &bytes[sealAt], 4);
    // The seal is stored under an XOR mask, and its running sum is scaled by the multiplier. One
    // more in the sum is therefore one multiplier more beneath the mask: take the mask off, add,
    // put it back.
    PutU32(bytes, sealAt, ((seal ^ BoardFileFormat::kSealMask) + BoardFileFormat::kSealMultiplier) ^
                              BoardFileFormat::kSealMask);
    world.folder.Write("set.tbs", bytes);
    EXPECT_TRUE(board.LoadFull());
    Board again;
    // The buffer still holds version 5, so this scan passes and LoadFull is the one to meet
    // version 4 in the file.
    buffer->Seek(0, 0);
    ASSERT_TRUE(again.Read(buffer.get(), true));
    again.path = "set.tbs";
    PutU32(bytes, 0, 4);
    world.folder.Write("set.tbs", bytes);
    EXPECT_FALSE(again.LoadFull());
}

TEST_F(BoardFileTest, AChangedObjectByteFailsTheSeal)
{
    const std::vector<uint8_t> good = EncodeBoardFile(TwoLevels());
    // The last object's y float sits just before the seal.
    std::vector<uint8_t> bad = good;
    // This is the top byte of the y float: 240 (0x43700000) becomes 60 (0x42700000). That is still
    // on the board, so the range check lets it through and the seal has to catch it.
    bad[bad.size() - 5] ^= 0x01;
    Board board;
    EXPECT_FALSE(LoadBoth(bad, board));
    // So does a changed seal.
    bad = good;
    bad.back() ^= 0x80;
    Board other;
    EXPECT_FALSE(LoadBoth(bad, other));
}

// Lengths run from 0 to the full size less 5. A file short of exactly the four seal bytes is left
// out, because Read would accept it.
TEST_F(BoardFileTest, EveryTruncationFailsCleanly)
{
    const std::vector<uint8_t> bytes = EncodeBoardFile(TwoLevels());
    // The header scan does not read the seal: every shorter file fails.
    for (size_t length = 0; length + 4 < bytes.size(); ++length) {
        Board board;
        auto buffer = BufferOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
        const bool ok = board.Read(buffer.get(), false);
        EXPECT_FALSE(ok) << length;
    }
}

// The patched files keep their old seal, but Read ignores it, so each refusal comes from the
// number itself. 0xFFFFFFFF is -1 as a signed 32-bit value, and a count of 1000 runs out of bytes
// after the two layers that are there.
TEST_F(BoardFileTest, HostileNumbersAreRefused)
{
    const BoardSetRecord set = TwoLevels();
    const std::vector<uint8_t> good = EncodeBoardFile(set);
    const size_t nameLengthAt = 8;
    const size_t countAt = 4 + 4 + 4 + set.name.size() + 4 + 4 + set.packName.size() + 4 +
                           set.thumbnailName.size() + 2;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"string longer than the file", nameLengthAt, 0x7FFFFFFF},
        {"negative string length", nameLengthAt, 0xFFFFFFFF},
        {"layer count beyond the bytes", countAt, 1000},
        {"layer count above the cap", countAt, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, c.at, c.value);
        Board board;
        auto buffer = BufferOf(bytes);
        EXPECT_FALSE(board.Read(buffer.get(), false)) << c.what;
    }
}

// Both edges belong to the board: x may be 0 to 640 and y 0 to 480. NaN needs its own case because
// it compares false with both bounds, so a test for "too small or too large" alone would let it
// pass.
TEST_F(BoardFileTest, ObjectsMustBeBoardObjectsOnTheBoard)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* className;
        const char* definition;
        float x, y;
        bool ok;
    } cases[] = {
        {"KLVSpriteBrick", "testbrick", 0.0f, 480.0f, true},
        {"KLVSpriteBrick", "testbrick", 640.0f, 0.0f, true},
        {"KLVSpriteBrick", "testbrick", -1.0f, 10.0f, false},
        {"KLVSpriteBrick", "testbrick", 10.0f, 481.0f, false},
        {"KLVSpriteBrick", "testbrick", nan, 10.0f, false},
        {"KLVSpriteBrick", "testbrick", 10.0f, inf, false},
        {"KLVSpriteBrick", "nosuchbrick", 10.0f, 10.0f, false},
        {"KLVObjectState", "Anon0", 10.0f, 10.0f, false},  // registered, but no board object
    };
    for (const Case& c : cases) {
        BoardSetRecord set = TwoLevels();
        // One layer with one object, so the result of the whole read depends on that object alone.
        set.layers.resize(1);
        set.layers[0].objects = {{c.className, c.definition, c.x, c.y}};
        Board board;
        auto buffer = BufferOf(EncodeBoardFile(set));
        EXPECT_EQ(board.Read(buffer.get(), false), c.ok) << c.className << " " << c.definition << " " << c.x;
    }
}

TEST_F(BoardFileTest, BackgroundsAreLookedUpAmongTheGamesFiles)
{
    // The files must exist before Read, which does the lookup and stores the result in
    // backgroundPath.
    world.folder.Write("resources/images/backgrounds/space.bmp", "x");
    world.folder.Write("elsewhere/deep/stars.bmp", "x");
    struct Case {
        const char* written;
        const char* path;
    } cases[] = {
        {"space.bmp", "resources\\images\\backgrounds\\space.bmp"},
        {"C:\\Program Files\\Game\\space.bmp", "resources\\images\\backgrounds\\space.bmp"},
        {"stars.bmp", "elsewhere\\deep\\stars.bmp"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\..", ""},
        {"/abs", "abs"},
    };
    // Only the last part of the written path counts, after either kind of slash, and it is
    // searched for in folders below the game's own. A name that is not found stays as a bare name,
    // and ".." becomes empty; neither fails the read.
    for (const Case& c : cases) {
        BoardSetRecord set = TwoLevels();
        set.layers.resize(1);
        set.layers[0].background = c.written;
        Board board;
        auto buffer = BufferOf(EncodeBoardFile(set));
        ASSERT_TRUE(board.Read(buffer.get(), false));
        EXPECT_EQ(board.layers[0]->backgroundPath, c.path) << c.written;
    }
}

TEST(BoardSource, CompilesLegendsRowsAndObjects)
{
    const char* source = R"(# two levels
boardset 2 "Second Set"
pack 1 "Classics"
thumbnail "thumb.bmp"
layer "Rows"
background "bg.bmp"
powerups 0x3
legend R KLVSpriteBrick red
legend B KLVSpriteBrick blue
grid 40 100 40 20
row R.B
row .R.
object KLVSpriteBrick red 320 240
)";
    BoardSetRecord set;
    std::string error;
    ASSERT_TRUE(ParseBoardSource(source, set, error)) << error;
    EXPECT_EQ(set.id, 2u);
    EXPECT_EQ(set.name, "Second Set");
    EXPECT_EQ(set.packName, "Classics");
    ASSERT_EQ(set.layers.size(), 1u);
    EXPECT_EQ(set.layers[0].powerUpMask, 3u);
    const auto& objects = set.layers[0].objects;
    // Three from the grid, then the free object. The grid starts at 40,100 with steps of 40 and
    // 20, and a dot leaves its place empty. B in column 2 of the first row gets x = 40 + 2 * 40 =
    // 120; R in column 1 of the second gets 80 and y = 100 + 20 = 120.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[1].definitionName, "blue");
    EXPECT_FLOAT_EQ(objects[1].x, 120.0f);
    EXPECT_FLOAT_EQ(objects[2].x, 80.0f);
    EXPECT_FLOAT_EQ(objects[2].y, 120.0f);
    EXPECT_FLOAT_EQ(objects[3].y, 240.0f);

    // In turn: a row outside a layer, a row letter without a legend, an unclosed quote, a layer
    // without a boardset, and a coordinate that is not a number.
    const char* broken[] = {"boardset 1 \"x\"\nrow R\n", "boardset 1 \"x\"\nlayer \"a\"\nrow Z\n", "layer \"x\n",
                            "layer \"only\"\n", "boardset 1 \"x\"\nlayer \"a\"\nobject A b one 2\n"};
    for (const char* text : broken)
        EXPECT_FALSE(ParseBoardSource(text, set, error)) << text;
}

}  // namespace
