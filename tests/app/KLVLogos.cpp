// Logos: the files they come from and go to, lookups and drawing, and the
// blob a logo travels in between players.
#include "app/KLVLogos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImageListWriter.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQSurfaceDesc.h"
#include "net/ZQContentTransfer.h"
#include "support/GuiTestWorld.h"
#include "support/TestHomeFolders.h"

namespace {

// The ids are spelled so that each hex digit pair is different, so a byte swapped or dropped on
// the way between text and ZQGuid would give another id.
const char* const kOne = "0F0E0D0C-0B0A-0908-0706-050403020100";
const char* const kTwo = "1F1E1D1C-1B1A-1918-1716-151413121110";

// A text that doesn't parse fails the running test through EXPECT_TRUE, but the caller still gets
// an id back and goes on.
ZQGuid Guid(const char* text)
{
    ZQGuid id;
    EXPECT_TRUE(TextToGuid(text, &id));
    return id;
}

// A 15-bit image whose pixel (x, y) is x + 128 y (low 15 bits), plus seed.
ZQRawImage Pattern(int32_t w, int32_t h, const std::string& name, uint16_t seed = 0)
{
    // Depth 15 still takes two bytes a pixel, which is why columns are addressed as 2 * x in this
    // function.
    ZQRawImage image;
    EXPECT_TRUE(image.Create(w, h, 15));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The set low bit keeps every pixel nonzero, at the price of giving an even value and
            // the odd one after it the same result: (4, 3) is 388 and (5, 3) is 389, and both are
            // stored as 389. Expected values in the tests need the same "| 1".
            const uint16_t v = uint16_t((x + 128 * y + seed) & 0x7FFF) | 1;
            // Low byte first, the order in which PixelOf puts the two bytes together again.
            image.Row(y)[2 * x] = uint8_t(v);
            image.Row(y)[2 * x + 1] = uint8_t(v >> 8);
        }
    image.SetName(name);
    return image;
}

// The encoded list is turned into a string so that a test can write it as a logo file with one
// stream insertion.
std::string SigBytes(const std::vector<ZQRawImage>& images)
{
    const std::vector<uint8_t> bytes = EncodeImageList(images);
    return std::string(bytes.begin(), bytes.end());
}

std::string FileText(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk; a text stream could translate line endings
    // inside pixel data.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

uint16_t PixelOf(const ZQSurfaceDesc& d, int32_t x, int32_t y)
{
    // Rows are stepped by the pitch, not by width * 2, since a surface may pad its rows.
    const uint8_t* p = d.pixels + size_t(y) * size_t(d.pitch) + size_t(x) * 2;
    return uint16_t(p[0] | p[1] << 8);
}

class LogoTest : public testing::Test {
protected:
    // The settings store is installed before anything else, so it is in place for whatever the
    // game looks up later. The game and its logo list each get the screen, and status lines are
    // collected so that a test can compare the whole sequence.
    void SetUp() override
    {
        ZQSettingsManager::SetSingleton(&store);
        game.screen = &world.screen;
        logos().SetScreen(&world.screen);
        logos().postStatus = [this](const std::string& line) { status.push_back(line); };
    }
    // The images are let go while the screen still exists, and the singleton is reset because the
    // store it points to is destroyed with the fixture.
    void TearDown() override
    {
        logos().Clear();
        ZQSettingsManager::SetSingleton(nullptr);
    }
    KLVLogoList& logos() { return game.Logos(); }
    // The returned pixels point into the locked image, so read them first and then call
    // UnlockImage with the same handle. A failed lock is reported but doesn't stop the test.
    ZQSurfaceDesc Lock(int32_t handle)
    {
        ZQSurfaceDesc desc;
        EXPECT_TRUE(world.screen.LockImage(handle, &desc));
        return desc;
    }

    // Order matters here: members are destroyed in reverse, so the game goes before the world
    // whose screen it points to and before the store.
    TestHomeFolders home;
    GuiTestWorld world;
    ZQFileSettingsManager store{"Moravest", "Kolvane"};
    KLVGame game;
    std::vector<std::string> status;
};

}  // namespace

TEST_F(LogoTest, WidthsAndSlotsAndFlags)
{
    // The two digits before the id are flags, custom first and then saved: "10-" is read back
    // below as custom 1, saved 0, and "01-" as custom 0, saved 1.
    const std::string one = std::string("10-") + kOne;
    const std::string two = std::string("01-") + kTwo;
    logos().AddFileImages({
        Pattern(48, 48, one),           // small: a new entry
        Pattern(100, 100, one),         // unused width: dropped
        Pattern(128, 128, one),         // the large slot of a logo with a small image
        Pattern(200, 200, one),         // both slots full: dropped
        Pattern(64, 64, two),           // small
        Pattern(64, 64, two, 5),        // a second small image: dropped
        Pattern(100, 100, "00-" + std::string(kOne).replace(0, 1, "9")),  // unused: no entry
        Pattern(200, 200, "1"),         // too short for an id: the zero id, custom
    });
    // Eight images leave three entries: kOne, kTwo and the zero id. An image of a dropped width
    // doesn't create an entry for its id.
    ASSERT_EQ(logos().entries.size(), 3u);
    const LogoEntry* first = logos().Find(Guid(kOne));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->custom, 1);
    EXPECT_EQ(first->saved, 0);
    EXPECT_GE(first->smallImage, 0);
    EXPECT_GE(first->largeImage, 0);
    const LogoEntry* second = logos().Find(Guid(kTwo));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->custom, 0);
    EXPECT_EQ(second->saved, 1);
    EXPECT_EQ(second->largeImage, -1);
    // Pixel (0, 0) tells the two 64-wide images apart: it is 1 with seed 0 and 5 with seed 5.
    EXPECT_EQ(PixelOf(Lock(logos().GetImage(Guid(kTwo), false)), 0, 0), 1) << "the first small image stays";
    world.screen.UnlockImage(logos().GetImage(Guid(kTwo), false));
    // A value-initialised ZQGuid is all zeros, the id given to the image whose name was too short.
    const LogoEntry* unnamed = logos().Find(ZQGuid{});
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->custom, 1);
    EXPECT_EQ(unnamed->saved, 0);
    EXPECT_GE(unnamed->largeImage, 0);
    // The small image is preferred below 128 pixels, the other one when missing.
    EXPECT_EQ(logos().GetImage(Guid(kTwo), true), logos().GetImage(Guid(kTwo), false));
    // An id that isn't listed would be answered with the fallback logo, but this list doesn't hold
    // one, so the result is -1.
    EXPECT_EQ(logos().GetImage(Guid("99999999-9999-9999-9999-999999999999"), true), -1) << "no fallback listed";
    // Of the three entries, two have custom set: kOne and the zero id.
    EXPECT_EQ(logos().Count(false), 2);
}

TEST_F(LogoTest, GameLogosComeBeforeTheUsers)
{
    // The first two images share an id and fill the large and the small slot of one entry, so
    // three images here make two entries.
    world.folder.Write("resources/logos/game.sig",
                       SigBytes({Pattern(128, 128, "00-" + GuidToText(kFallbackLogoId)),
                                 Pattern(64, 64, "00-" + GuidToText(kFallbackLogoId)),
                                 Pattern(64, 64, "00-" + GuidToText(kNewPlayerLogoId))}));
    const std::string folder = KLVGame::LogoFolder();
    // The file name is appended directly, so LogoFolder has to end in a separator. The folder must
    // exist too: an ofstream doesn't create one, and a failed open would only show up as a missing
    // entry below.
    std::ofstream(folder + "Custom.sig", std::ios::binary) << SigBytes({Pattern(64, 64, std::string("11-") + kOne)});
    // This file breaks off after a few bytes. Loading must pass over it without adding an entry or
    // losing the logos of the other files.
    std::ofstream(folder + "broken.sig", std::ios::binary) << "IMST and nothing else";
    game.LoadLogos();
    ASSERT_EQ(logos().entries.size(), 3u);
    EXPECT_EQ(logos().entries[0].id, kFallbackLogoId);
    EXPECT_EQ(logos().entries[1].id, kNewPlayerLogoId);
    EXPECT_EQ(logos().entries[2].id, Guid(kOne));
    EXPECT_EQ(game.CountLogos(false), 1);
    EXPECT_EQ(game.CountLogos(true), 2);
    // An unknown id is drawn as the fallback.
    const ZQGuid unknown = Guid(kTwo);
    // Equal handles show that the very same image is used, not a copy made for the unknown id.
    EXPECT_EQ(game.GetLogoImage(unknown, true), game.GetLogoImage(kFallbackLogoId, true));
    EXPECT_TRUE(game.DrawLogo(unknown, 10, 10, 128, 128));
}

TEST_F(LogoTest, LogosSurviveARestart)
{
    ZQGuid custom, cached;
    const ZQRawImage large = Pattern(128, 128, "");
    const ZQRawImage small = Pattern(64, 64, "");
    // AddLogo makes up the id and hands it back through the last argument. The third argument sets
    // the custom flag, which decides the file the logo is saved in.
    ASSERT_TRUE(game.AddLogo(&large, &small, true, &custom));
    ASSERT_TRUE(game.AddLogo(nullptr, &small, false, &cached));
    EXPECT_FALSE(game.AddLogo(nullptr, nullptr, true, nullptr));
    ASSERT_TRUE(game.SaveLogos());
    const std::string folder = KLVGame::LogoFolder();
    // Ids are stored as plain text in the image names, so a search of the raw bytes finds them.
    // Custom logos go to one file and the others to the cache file, both with the saved digit set
    // to 1.
    EXPECT_NE(FileText(folder + "Custom.sig").find("11-" + GuidToText(custom)), std::string::npos);
    EXPECT_NE(FileText(folder + "OnlineCache.sig").find("01-" + GuidToText(cached)), std::string::npos);

    // The same game loads while its entries are still listed, so a count of 2 also shows that a
    // load doesn't leave doubles.
    game.LoadLogos();
    ASSERT_EQ(logos().entries.size(), 2u);
    const LogoEntry* back = logos().Find(custom);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->custom, 1);
    EXPECT_GE(back->largeImage, 0);
    EXPECT_GE(back->smallImage, 0);
    const ZQSurfaceDesc d = Lock(game.GetLogoImage(custom, true));
    EXPECT_EQ(d.width, 128);
    // 5 + 128 * 3 is 389, the value Pattern put there, so the pixels came through the file
    // unchanged.
    EXPECT_EQ(PixelOf(d, 5, 3), uint16_t((5 + 128 * 3) | 1));
    world.screen.UnlockImage(game.GetLogoImage(custom, true));
    EXPECT_EQ(logos().Find(cached)->custom, 0);
}

TEST_F(LogoTest, TheCacheKeepsTheNewest)
{
    const ZQRawImage small = Pattern(64, 64, "");
    std::vector<ZQGuid> ids(KLVLogoList::kMaxCachedLogos + 1);
    for (ZQGuid& id : ids)
        ASSERT_TRUE(game.AddLogo(nullptr, &small, false, &id));
    // False selects the logos that aren't custom, the ones written to the cache file.
    const std::vector<uint8_t> file = logos().EncodeFile(false);
    ASSERT_GE(file.size(), 16u);
    uint32_t count = 0;
    // The number of images is a 32-bit value at byte 8 of the file. memcpy reads it without
    // relying on the alignment of the buffer, and the size check above keeps the read inside it.
    std::memcpy(&count, file.data() + 8, 4);
    EXPECT_EQ(count, KLVLogoList::kMaxCachedLogos);
    const std::string text(file.begin(), file.end());
    // One logo more than the limit was added, so exactly the first id has to be missing from the
    // file.
    EXPECT_EQ(text.find(GuidToText(ids.front())), std::string::npos);
    EXPECT_NE(text.find(GuidToText(ids.back())), std::string::npos);
}

// Members' logos held in memory: past the cap the least recently used
// download goes, so a flood of new logos keeps the newest and never takes
// a logo on show.
TEST_F(LogoTest, DownloadsPastTheCapDropTheOldestButNotALogoOnShow)
{
    const ZQRawImage small = Pattern(64, 64, "");
    ZQGuid sent;
    ASSERT_TRUE(game.AddLogo(nullptr, &small, true, &sent));
    ContentTransferItem upload;
    upload.id = sent;
    // The sender's upload is used as a source of valid blob bytes, which the downloads below
    // repeat under new ids.
    ASSERT_TRUE(KLVGame::OnLogoUploadRequest(&upload, &game));

    // A second game plays the receiver on the same screen. The fixture doesn't know about it, so
    // the test has to clear its list itself at the end.
    KLVGame other;
    other.Logos().SetScreen(&world.screen);
    other.Logos().postStatus = [](const std::string&) {};
    // Simulates one finished transfer: a fresh id, the logo kind, state 2 for complete, then the
    // size and the bytes. The id goes back to the caller, whose vector thereby records the order
    // of arrival.
    auto download = [&](ZQGuid& id) {
        CreateGuid(&id);
        ContentTransferItem item;
        item.id = id;
        item.kind = KLVLogoList::kLogoKind;
        item.state = 2;
        item.SetSize(upload.size);
        item.chunks = upload.chunks;
        EXPECT_TRUE(KLVGame::OnLogoDownloadEvent(&item, &other));
    };
    const size_t cap = KLVLogoList::kMaxCachedLogos;
    std::vector<ZQGuid> ids(cap + 1);
    for (ZQGuid& id : ids)
        download(id);
    EXPECT_EQ(other.Logos().entries.size(), cap);
    EXPECT_EQ(other.Logos().Find(ids[0]), nullptr) << "the oldest went";
    // This list has no fallback logo either, so a dropped id can't be drawn at all.
    EXPECT_FALSE(other.DrawLogo(ids[0], 0, 0, 64, 64));
    // The ids are checked from oldest to newest, so even if a lookup counted as a use, ids[1]
    // would still be the least recently used afterwards.
    for (size_t i = 1; i <= cap; ++i)
        ASSERT_TRUE(other.Logos().HasImage(ids[i])) << i;

    // The oldest left is on show (drawn every frame): the next download
    // takes the one after it.
    EXPECT_TRUE(other.DrawLogo(ids[1], 0, 0, 64, 64));
    ZQGuid later;
    download(later);
    EXPECT_EQ(other.Logos().entries.size(), cap);
    EXPECT_TRUE(other.Logos().HasImage(ids[1]));
    // Drawing ids[1] made it the most recently used, which left ids[2] as the oldest.
    EXPECT_EQ(other.Logos().Find(ids[2]), nullptr);
    EXPECT_TRUE(other.Logos().HasImage(later));
    ZQSurfaceDesc d = Lock(other.GetLogoImage(ids[1], false));
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(PixelOf(d, 5, 3), uint16_t((5 + 128 * 3) | 1)) << "its own image, not a freed or reused one";
    world.screen.UnlockImage(other.GetLogoImage(ids[1], false));
    other.Logos().Clear();
}

TEST_F(LogoTest, BlobSizesAndHalving)
{
    // Only sides of 64 and 128 can be sent: the first as it is, the second halved. For the others
    // EncodeBlob returns an empty blob.
    const struct {
        int32_t side;
        bool sent;
    } cases[] = {{64, true}, {128, true}, {100, false}, {32, false}};
    for (const auto& c : cases) {
        ZQRawImage image = Pattern(c.side, c.side, "");
        ZQSurfaceDesc desc;
        desc.bytesPerPixel = 2;
        desc.width = c.side;
        desc.height = c.side;
        desc.pitch = int32_t(image.RowBytes());
        // The descriptor only borrows the pixels, so the image has to stay alive until EncodeBlob
        // is done.
        desc.pixels = image.Pixels();
        const std::vector<uint8_t> blob = KLVLogoList::EncodeBlob(desc, 15);
        ASSERT_EQ(!blob.empty(), c.sent) << c.side;
        if (!c.sent)
            continue;
        // 64 * 64 pixels of two bytes are 8192, and 9 more bytes surround them. A 128-pixel logo
        // gives the same size because it is halved first.
        EXPECT_EQ(blob.size(), 8201u);
        // Width and height come first, each with its high byte in front (0, 64), followed by the
        // depth.
        EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.begin() + 5), (std::vector<uint8_t>{0, 64, 0, 64, 15}));
        ZQRawImage back;
        ASSERT_TRUE(KLVLogoList::DecodeBlob(blob.data(), blob.size(), &back));
        // The step is 1 for side 64 and 2 for side 128, so pixel (40, 31) of a halved logo must
        // equal (80, 62) of the source: pixels are picked, not averaged.
        const int32_t step = c.side / 64;
        for (int32_t y : {0, 1, 31, 63})
            for (int32_t x : {0, 1, 40, 63}) {
                const uint8_t* got = back.Row(y) + 2 * x;
                const uint8_t* want = image.Row(y * step) + 2 * x * step;
                EXPECT_EQ(std::memcmp(got, want, 2), 0) << c.side << " at " << x << "," << y;
            }
        // Taken only whole.
        EXPECT_FALSE(KLVLogoList::DecodeBlob(blob.data(), 8196, &back));
    }
    // The length is right in both cases, so it is the header that gets the blob refused. Bytes 1
    // and 3 are the low bytes of width and height, byte 4 is the depth.
    std::vector<uint8_t> odd(8201, 0);
    odd[1] = 32, odd[3] = 64, odd[4] = 16;
    ZQRawImage back;
    EXPECT_FALSE(KLVLogoList::DecodeBlob(odd.data(), odd.size(), &back)) << "32 wide";
    odd[1] = 64, odd[4] = 24;
    EXPECT_FALSE(KLVLogoList::DecodeBlob(odd.data(), odd.size(), &back)) << "depth 24";
}

TEST_F(LogoTest, TransferCallbacksCarryALogoAcross)
{
    const ZQRawImage large = Pattern(128, 128, "");
    ZQGuid id;
    // Only the large image is given, so the blob for the upload has to be made by halving it.
    ASSERT_TRUE(game.AddLogo(&large, nullptr, true, &id));

    ContentTransferItem upload;
    upload.id = id;
    // The callbacks get the game as a plain pointer in their second argument. The item needs only
    // its id here; the call fills in size, kind and bytes.
    ASSERT_TRUE(KLVGame::OnLogoUploadRequest(&upload, &game));
    EXPECT_EQ(upload.size, 8201);
    EXPECT_EQ(upload.kind, KLVLogoList::kLogoKind);
    ContentTransferItem unknown;
    unknown.id = Guid(kTwo);
    EXPECT_FALSE(KLVGame::OnLogoUploadRequest(&unknown, &game));

    // The receiving side: another game's list.
    KLVGame other;
    other.Logos().SetScreen(&world.screen);
    std::vector<std::string> received;
    other.Logos().postStatus = [&](const std::string& line) { received.push_back(line); };
    ContentTransferItem download;
    download.id = id;
    EXPECT_TRUE(KLVGame::OnLogoDownloadEvent(&download, &other)) << "no kind yet: not a logo";
    download.kind = KLVLogoList::kLogoKind;
    // False means the logo isn't complete yet. It turns true at state 2, when the bytes can be
    // decoded.
    EXPECT_FALSE(KLVGame::OnLogoDownloadEvent(&download, &other));
    download.state = 1;
    EXPECT_FALSE(KLVGame::OnLogoDownloadEvent(&download, &other));
    download.state = 2;
    download.SetSize(upload.size);
    download.chunks = upload.chunks;
    EXPECT_TRUE(KLVGame::OnLogoDownloadEvent(&download, &other));
    EXPECT_TRUE(KLVGame::OnLogoDownloadEvent(&download, &other)) << "a repeat";
    // The repeated event found the id already listed and didn't add a second entry.
    ASSERT_EQ(other.Logos().entries.size(), 1u);
    const LogoEntry* got = other.Logos().Find(id);
    ASSERT_NE(got, nullptr);
    // The logo is custom for its sender, but the receiver files it as a downloaded one, to be
    // saved with the cache.
    EXPECT_EQ(got->custom, 0);
    EXPECT_EQ(got->saved, 1);
    EXPECT_EQ(got->largeImage, -1);
    ZQSurfaceDesc d = Lock(other.GetLogoImage(id, true));
    EXPECT_EQ(d.width, 64);
    // Pixel (3, 2) comes from (6, 4) of the large image: 6 + 128 * 4 is 518, and the set low bit
    // makes it 519.
    EXPECT_EQ(PixelOf(d, 3, 2), uint16_t((6 + 128 * 4) | 1)) << "every second pixel of every second row";
    world.screen.UnlockImage(other.GetLogoImage(id, true));
    EXPECT_TRUE(other.DrawLogo(id, 0, 0, 128, 128)) << "the small image, scaled";

    // A blob of another size is ignored.
    ContentTransferItem odd;
    odd.id = Guid(kTwo);
    odd.kind = KLVLogoList::kLogoKind;
    odd.state = 2;
    odd.SetSize(8201);
    // The header claims 32 by 32 at depth 15, while the length is that of a normal blob. The event
    // still returns true, as the transfer is over, but no entry is made.
    odd.chunks[1] = 32;
    odd.chunks[3] = 32;
    odd.chunks[4] = 15;
    EXPECT_TRUE(KLVGame::OnLogoDownloadEvent(&odd, &other));
    EXPECT_EQ(other.Logos().Find(Guid(kTwo)), nullptr);

    upload.state = 2;
    KLVGame::OnLogoUploadRequest(&upload, &game);
    // Comparing the whole list also shows that the request for the unknown id posted nothing.
    EXPECT_EQ(status, (std::vector<std::string>{"Uploading Custom Logo to Client", "Logo Upload Completed"}));
    // Several events led to just two lines: the repeat and the ignored blob didn't post another.
    EXPECT_EQ(received, (std::vector<std::string>{"Requested Custom Logo Download", "Custom Logo Downloaded"}));
    other.Logos().Clear();
}

// Logos are shown in round frames. An imported square picture is drawn cut to
// the circle, so round it the screen keeps what the frame put there; its
// stored image stays whole for the files and the transfer. A logo that
// already keeps its corners clear, as the game's own do, is drawn as it is.
TEST_F(LogoTest, AnImportedSquareIsDrawnCutToItsCircle)
{
    // Two different values, so each screen pixel shows whether the logo covered it or left it
    // alone.
    const uint16_t background = 0x1234, ink = 0x7C1F;
    ZQRawImage square;
    ASSERT_TRUE(square.Create(16, 16, 15));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            square.Row(y)[2 * x] = uint8_t(ink);
            square.Row(y)[2 * x + 1] = uint8_t(ink >> 8);
        }
    ZQRawImage round;
    ASSERT_TRUE(CutToInscribedCircle(square, &round));
    ZQRawImage again;
    // The result tells whether anything was cut, so a second pass over an already round picture
    // returns false.
    EXPECT_FALSE(CutToInscribedCircle(round, &again)) << "a round logo has nothing to cut";
    ZQGuid imported, own;
    ASSERT_TRUE(logos().AddLogo(nullptr, &square, true, &imported));
    ASSERT_TRUE(logos().AddLogo(nullptr, &round, false, &own));

    for (const ZQGuid& id : {imported, own}) {
        // The screen is refilled for each logo, or the second could pass on pixels left by the
        // first.
        world.screen.Fill(background);
        // The 16-pixel logo is drawn at twice its size over x 10 to 41 and y 20 to 51, which puts
        // the centre at (26, 36).
        ASSERT_TRUE(logos().Draw(id, 10, 20, 32, 32));
        // Pixel centres against the circle of radius 16 round (26, 36); each
        // picture pixel is drawn two wide, so the rim may fall a pixel and a
        // half either way.
        for (int32_t y = 20; y < 52; ++y)
            for (int32_t x = 10; x < 42; ++x) {
                // Adding 0.5 measures from the middle of the pixel. The corner (10, 20) is about
                // 21.9 away and must be background; (26, 36) is about 0.7 away and must be ink.
                // Distances from 14.5 to 17.5 aren't checked.
                const double dx = x + 0.5 - 26, dy = y + 0.5 - 36, d = std::sqrt(dx * dx + dy * dy);
                if (d > 17.5) {
                    ASSERT_EQ(world.screen.Pixel(x, y), background) << x << "," << y;
                } else if (d < 14.5) {
                    ASSERT_EQ(world.screen.Pixel(x, y), ink) << x << "," << y;
                }
            }
        // These two pixels lie just outside the left and right edges of the target, at half its
        // height, where the circle comes closest to them.
        EXPECT_EQ(world.screen.Pixel(9, 36), background);
        EXPECT_EQ(world.screen.Pixel(42, 36), background);
    }
    // This reads the stored image, not the screen, so it shows that the cut was made for drawing
    // only.
    ZQSurfaceDesc stored = Lock(logos().GetImage(imported, false));
    EXPECT_EQ(PixelOf(stored, 0, 0), ink) << "the stored picture keeps its corners";
    world.screen.UnlockImage(logos().GetImage(imported, false));
}
