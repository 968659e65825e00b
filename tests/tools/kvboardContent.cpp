// The content pack's board sets, read back through the game's board reader:
// whole and sealed, grouped into packs with a picture each, campaign stages
// in order; and every board drawn as a match shows it, for a person to look
// at (test-frames/Boards/).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQRawImage.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/TestFrames.h"

namespace {

struct PackedSet {
    std::string path;
    std::unique_ptr<Board> board;
};

class BoardSets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(world.manager.LoadAllDefinitions(), 100);
        std::vector<std::string> names;
        world.files.FindFiles("*.tbs", "", true, names);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names) {
            ZQFile* file = world.files.OpenFile(name, ZQFileOpen::Read | ZQFileOpen::Binary);
            ASSERT_NE(file, nullptr) << name;
            auto board = std::make_unique<Board>();
            board->path = name;
            const bool read = board->Read(file, true);
            world.files.CloseFile(file);
            ASSERT_TRUE(read) << name;
            ASSERT_TRUE(board->LoadFull()) << name << ": every level, and the seal";
            sets.push_back(PackedSet{name, std::move(board)});
        }
    }

    // The sets of each pack, by pack id, in file order.
    std::map<uint32_t, std::vector<const Board*>> Packs() const
    {
        std::map<uint32_t, std::vector<const Board*>> packs;
        for (const PackedSet& set : sets)
            if (set.board->packId != 0)
                packs[set.board->packId].push_back(set.board.get());
        return packs;
    }

    BoardWorld world{BoardWorld::WithContentPack{KV_DATA_DIR}};
    std::vector<PackedSet> sets;
};

std::string PicturePath(uint32_t packId)
{
    return "resources\\images\\packs\\pack" + std::to_string(packId) + ".bmp";
}

int32_t Breakable(const BoardLayer& layer)
{
    int32_t count = 0;
    for (KLVEntityBoardObject* object : layer.Objects())
        if (object && object->IsA(KLVKindBrick) && !static_cast<KLVEntityBrickBase*>(object)->unbreakable)
            ++count;
    return count;
}

TEST_F(BoardSets, EveryPackHasAPictureAndItsSetsHaveDistinctIds)
{
    ASSERT_GE(sets.size(), 11u);
    std::set<uint32_t> ids;
    for (const PackedSet& set : sets) {
        EXPECT_TRUE(ids.insert(set.board->id).second) << set.path << ": id " << set.board->id << " twice";
        for (const auto& layer : set.board->layers)
            EXPECT_GT(Breakable(*layer), 0) << set.path << ": " << layer->name;
    }
    for (const auto& [packId, boards] : Packs()) {
        const std::string picture = PicturePath(packId);
        ZQFile* file = world.files.OpenFile(picture, ZQFileOpen::Read | ZQFileOpen::Binary);
        EXPECT_NE(file, nullptr) << picture;
        if (file)
            world.files.CloseFile(file);
        for (const Board* board : boards)
            EXPECT_EQ(board->packName, boards.front()->packName) << board->name;
    }
}

// A hidden set is offered only online, where the host picks from the
// online sets of each pack the offline screens list: at least two a pack,
// so that the carousel moves.
TEST_F(BoardSets, EveryListedPackHasTwoOnlineSets)
{
    for (const auto& [packId, boards] : Packs()) {
        const auto online = std::count_if(boards.begin(), boards.end(), [](const Board* b) { return b->hidden; });
        if (std::any_of(boards.begin(), boards.end(), [](const Board* b) { return !b->hidden; })) {
            EXPECT_GE(online, 2) << "pack " << packId;
        }
    }
}

// A campaign is a pack; its sets are its six stages, stored as stage + 1,
// each once.
TEST_F(BoardSets, EveryCampaignHasItsSixStages)
{
    int campaigns = 0;
    for (const auto& [packId, boards] : Packs()) {
        std::vector<int> stages;
        for (const Board* board : boards)
            if (board->extraFlag != 0)
                stages.push_back(board->extraFlag - 1);
        if (stages.empty())
            continue;
        ++campaigns;
        std::sort(stages.begin(), stages.end());
        EXPECT_EQ(stages, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "pack " << packId;
    }
    EXPECT_GE(campaigns, 4);
}

// The arenas offered: three packs of three five-board sets, and a Sprint of
// three boards of a few bricks; the hidden stages of Sprint are as short.
TEST_F(BoardSets, ThreePacksOfThreeFiveBoardSetsAndAShortSprint)
{
    int fullPacks = 0;
    for (const auto& [packId, boards] : Packs()) {
        std::vector<const Board*> offered;
        std::copy_if(boards.begin(), boards.end(), std::back_inserter(offered), [](const Board* b) { return !b->hidden; });
        ASSERT_FALSE(offered.empty()) << "pack " << packId;
        fullPacks += offered.size() == 3 && std::all_of(offered.begin(), offered.end(), [](const Board* b) {
                         return b->layers.size() == 5;
                     });
        if (boards.front()->packName != "Sprint")
            continue;
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered.front()->layers.size(), 3u);
        for (const Board* board : boards)
            for (const auto& layer : board->layers)
                EXPECT_LE(Breakable(*layer), 8) << layer->name;
    }
    EXPECT_EQ(fullPacks, 3);
}

// The pack's picture as the screen would hold it.
bool ReadPicture(ZQFileSystem& files, uint32_t packId, ZQImageSurface& out)
{
    ZQFile* file = files.OpenFile(PicturePath(packId), ZQFileOpen::Read | ZQFileOpen::Binary);
    if (!file)
        return false;
    ZQRawImage image;
    const bool read = image.ReadBmp(file, 0);
    files.CloseFile(file);
    return read && out.CreateFromRawImage(image, ZQPixelFormat::Rgb555(), 0);
}

// The picture enlarged zoom times, its top-left corner at (x0, y0).
void Enlarge(const ZQImageSurface& picture, int zoom, ZQImageSurface& sheet, int x0, int y0)
{
    for (uint32_t y = 0; y < picture.Height() * uint32_t(zoom); ++y)
        for (uint32_t x = 0; x < picture.Width() * uint32_t(zoom); ++x)
            sheet.Row(uint32_t(y0) + y)[uint32_t(x0) + x] = picture.Row(y / uint32_t(zoom))[x / uint32_t(zoom)];
}

// Each board as a match shows it (end zones and paddles included), a third
// of its size, a pack to a sheet: a row per set, after the pack's picture
// four times its size and as it is.
TEST_F(BoardSets, SaveContactSheetsOfEveryPack)
{
    constexpr int kScale = 3, kGap = 6, kWidth = 640 / kScale, kHeight = 480 / kScale, kZoom = 4;
    constexpr int kLeft = kGap + 22 * kZoom + kGap;
    KLVPlayer red, blue;
    ASSERT_NO_FATAL_FAILURE(GiveDefaultPaddles(world, red, blue));
    const ZQRect all{0, 640, 0, 480};
    for (const auto& [packId, boards] : Packs()) {
        size_t columns = 0;
        for (const Board* board : boards)
            columns = std::max(columns, board->layers.size());
        ZQImageSurface sheet;
        ASSERT_TRUE(sheet.Allocate(uint32_t(kLeft + columns * (kWidth + kGap)),
                                   uint32_t(std::max<size_t>(boards.size() * (kHeight + kGap) + kGap, 150))));
        for (uint32_t y = 0; y < sheet.Height(); ++y)
            std::fill(sheet.Row(y), sheet.Row(y) + sheet.Width(), uint16_t(0x0842));
        ZQImageSurface picture;
        ASSERT_TRUE(ReadPicture(world.files, packId, picture)) << "pack " << packId;
        ASSERT_EQ(picture.Width(), 22u);
        ASSERT_EQ(picture.Height(), 22u);
        Enlarge(picture, kZoom, sheet, kGap, kGap);
        Enlarge(picture, 1, sheet, kGap, 2 * kGap + 22 * kZoom);
        for (size_t row = 0; row < boards.size(); ++row) {
            KLVGameInstance game;
            game.soundOn = 0;
            game.backScreen = &world.screen;
            ASSERT_TRUE(game.LoadBoardset(boards[row]->path)) << boards[row]->path;
            ASSERT_TRUE(game.board->LoadFull());
            game.SetPlayer(0, &red);
            game.SetPlayer(1, &blue);
            for (size_t level = 0; level < game.board->layers.size(); ++level) {
                game.StartLevel(int32_t(level));
                game.state = 2;
                world.screen.AddDirtyRect(&all, true);
                game.Draw(&world.screen);
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        sheet.Row(uint32_t(kGap + int(row) * (kHeight + kGap) + y))[kLeft + int(level) * (kWidth + kGap) + x] =
                            world.screen.Pixel(x * kScale + 1, y * kScale + 1);
            }
            game.EndGame();
        }
        EXPECT_FALSE(SaveTestFrame("Boards", "pack" + std::to_string(packId), sheet).empty());
    }
}

}  // namespace
