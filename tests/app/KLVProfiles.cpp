// Player profiles: the record's versions, its checks and bounds, and the
// profile files in the user's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/KLVProfileChecks.h"
#include "app/KLVProfileFile.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQProtectedText.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/core/ZQSingleton.h"
#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/GuiTestWorld.h"
#include "support/TestHomeFolders.h"

using namespace KLVProfileChecks;
using Result = KLVProfileFile::ReadResult;

namespace {

// Turns a literal id into a ZQGuid. The two constants below call it while the program's statics
// are built, before the first test runs; a text that doesn't parse fails the expectation and the
// id is still returned.
ZQGuid Guid(const char* text)
{
    ZQGuid id;
    EXPECT_TRUE(TextToGuid(text, &id));
    return id;
}

const ZQGuid kPlayerId = Guid("11223344-5566-7788-99AA-BBCCDDEEFF00");
const ZQGuid kOpponentGuid = Guid("A1B2C3D4-0001-0002-0304-050607080910");

// What a hand-made record holds.
struct HandRecord {
    // The defaults make a record that reads back as kOk, so a test changes one field and knows
    // that field decides the result.
    int32_t version = 6;
    std::string className = "KLVSpritePaddle";
    std::string typeName = "testpaddle";
    bool match = true;
    int32_t boardIndex = 4, lives = 3;
    float frequency = 1.5f;
    uint8_t stage = 2;
    bool mayPost = false;
};

// A profile written field by field as the versions lay it out, its check
// value summed by hand.
std::vector<uint8_t> HandProfile(const HandRecord& r)
{
    // Four 32-bit words, 16 bytes, come before the base record, with the version as the fourth.
    // None of them enters the check value.
    ZQBuffer out;
    out.WriteUInt32(0x504C5952);
    out.WriteUInt32(1);
    out.WriteUInt32(15);
    out.WriteUInt32(uint32_t(r.version));
    ZQLobbyPlayer base;
    base.id = 9;
    base.name = "Ray";
    base.wins = 3;
    // The sum starts from what the base record adds for itself. From here it grows in uint32_t, so
    // overflow simply wraps and field order doesn't affect the total.
    uint32_t check = base.WriteRecord(out, {});
    out.WriteGuid(kPlayerId);
    out.WriteGuid(kNewPlayerLogoId);
    // An id adds its first three parts and not its last eight bytes. For kPlayerId that is
    // 0x11223344 + 0x5566 + 0x7788 = 0x11230032.
    check += kPlayerId.data1 + kPlayerId.data2 + kPlayerId.data3;
    check += kNewPlayerLogoId.data1 + kNewPlayerLogoId.data2 + kNewPlayerLogoId.data3;
    if (r.version >= 2) {
        out.WriteUInt32(uint32_t(r.className.size()));
        out.WriteBytes(int32_t(r.className.size()), r.className.data());
        out.WriteUInt32(uint32_t(r.typeName.size()));
        out.WriteBytes(int32_t(r.typeName.size()), r.typeName.data());
        // Of the two strings just the type name's length is summed: "testpaddle" adds 10, while
        // its letters and the whole class name add nothing.
        check += uint32_t(r.typeName.size());
    }
    // The newest fields sit before the match of version 3, so blocks in the file don't follow
    // version order. Neither byte is summed. The first grants kMayEditOwn, the second
    // kMayPostNews.
    if (r.version >= 6) {
        out.WriteUInt8(1);
        out.WriteUInt8(r.mayPost ? 1 : 0);
    }
    if (r.version >= 3) {
        // This byte says whether a match follows. When it is 0 the campaign block comes straight
        // after it.
        out.WriteUInt8(r.match ? 1 : 0);
        if (r.match) {
            const int32_t fields[] = {77, r.boardIndex, 1200, r.lives};
            // Paired by index with the fields above: each value is XORed with its own constant
            // before it is added, so swapping two unequal values, such as score and lives, can
            // change the sum.
            const uint32_t mixes[] = {kBoardsetId, kBoardIndex, kScore, kLives};
            for (int i = 0; i < 4; ++i) {
                out.WriteInt32(fields[i]);
                check += uint32_t(fields[i]) ^ mixes[i];
            }
            out.WriteGuid(kOpponentGuid);
            out.WriteInt32(900);
            out.WriteUInt8(1);
            out.WriteUInt8(3);  // colour: the low bit
            out.WriteUInt8(1);
            // Here an id adds its first part alone, XORed, unlike the player's own id above. The
            // three single bytes before this line are not summed.
            check += (kOpponentGuid.data1 ^ kOpponentId) + (900u ^ kOpponentScore);
            if (r.version >= 4) {
                out.WriteInt32(0x2F);
                // The power-up mask is added as it is, with no XOR: 0x2F adds 47.
                check += 0x2F;
            }
            if (r.version >= 5) {
                out.WriteFloat(r.frequency);
                // The check takes the whole part of the stored number, before any clamping by the
                // reader: 1.5 adds 1, and 3.5 adds 3 although it is read back as 2.0.
                check += TruncatedFloat(r.frequency);
            }
        }
    }
    if (r.version >= 5) {
        // One campaign record, for pack 5. The player keeps campaigns by pack number, so the test
        // looks this one up with at(5).
        out.WriteUInt8(1);
        out.WriteUInt8(5);
        out.WriteUInt8(r.stage);
        check += (5u ^ kPackId) + (uint32_t(r.stage) ^ kStage);
        // Six stage scores, 0 to 500 in steps of 100. All share the kScore constant, so a score of
        // 0 still adds kScore itself.
        for (int i = 0; i < 6; ++i) {
            out.WriteInt32(100 * i);
            check += uint32_t(100 * i) ^ kScore;
        }
        // These two bytes, the 42 and the 0.5 leave the sum alone; 0.5 would truncate to 0 in any
        // case.
        out.WriteUInt8(1);
        out.WriteUInt8(0);
        out.WriteInt32(42);
        out.WriteFloat(0.5f);
        // A 1 here means the campaign has a match of its own. It is shorter than the saved match
        // above: board index, score and lives, each XORed with the same constants as there.
        out.WriteUInt8(1);
        out.WriteInt32(2);
        out.WriteInt32(300);
        out.WriteInt32(4);
        check += (2u ^ kBoardIndex) + (300u ^ kScore) + (4u ^ kLives);
    }
    // The check value comes last, after every field it covers.
    out.WriteUInt32(check);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

Result Read(const std::vector<uint8_t>& bytes, KLVPlayer& player)
{
    return KLVProfileFile::Read(bytes.data(), bytes.size(), player, nullptr);
}

// A file that can't be opened gives an empty string, not an error, so a test that relies on the
// contents must check for that.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(KLVProfileRecord, EveryVersionThroughItsGates)
{
    // A new player for each version, so fields an older record lacks show their defaults and not
    // values left by the previous pass.
    for (int32_t version = 1; version <= 6; ++version) {
        HandRecord r;
        r.version = version;
        KLVPlayer player;
        ASSERT_EQ(Read(HandProfile(r), player), Result::kOk) << "version " << version;
        EXPECT_EQ(player.name, "Ray");
        EXPECT_EQ(player.wins, 3);
        EXPECT_EQ(player.playerId, kPlayerId);
        EXPECT_EQ(player.logoId, kNewPlayerLogoId);
        // A version 1 record names no paddle, and the player keeps the default one.
        EXPECT_EQ(player.paddleRef.typeName, version >= 2 ? "testpaddle" : "defaultpaddle") << version;
        // Before the permission bytes both permissions are granted.
        EXPECT_EQ(player.permissions & ZQLobbyPlayer::kNewPermissions,
                  version >= 6 ? ZQLobbyPlayer::kMayEditOwn : ZQLobbyPlayer::kNewPermissions)
            << version;
        // Asserted, not expected: the checks below dereference the match, and the test must stop
        // if it is missing.
        ASSERT_EQ(player.savedMatch != nullptr, version >= 3) << version;
        if (player.savedMatch) {
            const SavedMatch& m = *player.savedMatch;
            EXPECT_EQ(m.boardsetId, 77);
            EXPECT_EQ(m.boardIndex, 4);
            EXPECT_EQ(m.score, 1200);
            EXPECT_EQ(m.lives, 3);
            EXPECT_EQ(m.opponentId, kOpponentGuid);
            EXPECT_EQ(m.opponentScore, 900);
            EXPECT_EQ(m.colour, 1);
            EXPECT_EQ(m.inputMode, 1);
            EXPECT_EQ(m.powerUpMask, version >= 4 ? 0x2F : 0) << version;
            EXPECT_FLOAT_EQ(m.powerUpFrequency, version >= 5 ? 1.5f : 1.0f) << version;
        }
        ASSERT_EQ(player.campaigns.size(), version >= 5 ? 1u : 0u) << version;
        if (version >= 5) {
            const CampaignProgress& c = *player.campaigns.at(5);
            EXPECT_EQ(c.stage, 2);
            EXPECT_EQ(c.stageScores[5], 500);
            EXPECT_EQ(c.flagA, 1);
            EXPECT_EQ(c.value, 42);
            EXPECT_FLOAT_EQ(c.powerUpFrequency, 0.5f);
            ASSERT_NE(c.match, nullptr);
            EXPECT_EQ(c.match->lives, 4);
        }
    }
}

// Each case must pass the check and still come back between 0 and 2. Had the reader summed the
// clamped value, 3.5 would count as 2 against the file's 3 and the file would be refused.
TEST(KLVProfileRecord, FrequenciesAreClampedAndCheckedAsStored)
{
    const struct {
        float stored, read;
    } cases[] = {
        {3.5f, 2.0f},
        {-0.5f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {1.0e30f, 2.0f},
    };
    for (const auto& c : cases) {
        HandRecord r;
        r.frequency = c.stored;
        KLVPlayer player;
        ASSERT_EQ(Read(HandProfile(r), player), Result::kOk) << c.stored;
        EXPECT_FLOAT_EQ(player.savedMatch->powerUpFrequency, c.read) << c.stored;
    }
    EXPECT_EQ(TruncatedFloat(3.5f), 3u);
    EXPECT_EQ(TruncatedFloat(-0.5f), 0u);
    // A plain cast of NaN or of 1.0e30 to uint32_t is undefined in C++, so the results are pinned
    // here: 0 for NaN and the largest value for a number too big.
    EXPECT_EQ(TruncatedFloat(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(TruncatedFloat(1.0e30f), 0xFFFFFFFFu);
}

TEST(KLVProfileRecord, ValuesOutOfRangeAreDamage)
{
    const std::string longest(255, 'p');
    const struct {
        const char* what;
        HandRecord record;
        Result result;
    } cases[] = {
        {"a 255-byte name", [&] { HandRecord r; r.typeName = longest; return r; }(), Result::kOk},
        {"a 256-byte name", [&] { HandRecord r; r.typeName = longest + "p"; return r; }(), Result::kDamaged},
        {"a 256-byte class", [&] { HandRecord r; r.className = longest + "p"; return r; }(), Result::kDamaged},
        {"stage 6", [] { HandRecord r; r.stage = 6; return r; }(), Result::kOk},
        {"stage 7", [] { HandRecord r; r.stage = 7; return r; }(), Result::kDamaged},
        {"board -1", [] { HandRecord r; r.boardIndex = -1; return r; }(), Result::kDamaged},
        {"0 lives", [] { HandRecord r; r.lives = 0; return r; }(), Result::kDamaged},
        {"99 lives", [] { HandRecord r; r.lives = 99; return r; }(), Result::kOk},
        {"100 lives", [] { HandRecord r; r.lives = 100; return r; }(), Result::kDamaged},
        {"version 7", [] { HandRecord r; r.version = 7; return r; }(), Result::kDamaged},
    };
    for (const auto& c : cases) {
        KLVPlayer player;
        EXPECT_EQ(Read(HandProfile(c.record), player), c.result) << c.what;
    }
    // Every shorter file is refused, never read past its end.
    const std::vector<uint8_t> whole = HandProfile({});
    for (size_t length = 0; length < whole.size(); ++length) {
        KLVPlayer player;
        // The cut is copied into a vector of exactly that length, so a read beyond it leaves the
        // allocation, where a memory checker can see it. At length 0 the data pointer may be null.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(length));
        EXPECT_NE(Read(cut, player), Result::kOk) << length;
    }
}

TEST(KLVProfileRecord, ChangedByteIsCorruption)
{
    std::vector<uint8_t> bytes = HandProfile({});
    KLVPlayer intact;
    // Shows the record is good before the flip, so the flip alone explains the failure below.
    ASSERT_EQ(Read(bytes, intact), Result::kOk);
    // The base record's wins field.
    bytes[16 + 4 + 2 + 4 + 3 + 4 + 4] ^= 0x01;
    KLVPlayer changed;
    EXPECT_EQ(Read(bytes, changed), Result::kCorrupted);
}

TEST(KLVProfileRecord, RoundTripWithTheMostCampaigns)
{
    KLVPlayer player;
    player.playerId = kPlayerId;
    player.name = "Zoe";
    player.losses = 4;
    player.paddleRef = {"KLVSpritePaddle", "widepaddle"};
    player.permissions = ZQLobbyPlayer::kMayPostNews;
    player.savedMatch = std::make_unique<SavedMatch>();
    player.savedMatch->boardIndex = 11;
    player.savedMatch->lives = 2;
    player.savedMatch->powerUpFrequency = 0.75f;
    // Pack 0 is no campaign: 255 records at most.
    for (int pack = 0; pack <= 255; ++pack) {
        auto progress = std::make_unique<CampaignProgress>();
        progress->packId = pack;
        // Stays within 0 to 6, the stages the reader accepts. Pack 255 gets 255 % 7 = 3.
        progress->stage = pack % 7;
        progress->stageScores[0] = pack * 10;
        if (pack % 3 == 0) {
            progress->match = std::make_unique<SavedMatch>();
            // The 1 keeps lives above 0, which the reader refuses. Pack 255 divides by 3 and gets
            // 1 + 3 = 4 lives; pack 254 doesn't and has no match.
            progress->match->lives = 1 + pack % 9;
        }
        player.campaigns[uint8_t(pack)] = std::move(progress);
    }
    const std::vector<uint8_t> bytes = KLVProfileFile::Write(player, nullptr);
    KLVPlayer back;
    ASSERT_EQ(Read(bytes, back), Result::kOk);
    EXPECT_EQ(back.name, "Zoe");
    EXPECT_EQ(back.losses, 4);
    EXPECT_EQ(back.paddleRef.typeName, "widepaddle");
    EXPECT_EQ(back.permissions & ZQLobbyPlayer::kNewPermissions, ZQLobbyPlayer::kMayPostNews);
    ASSERT_NE(back.savedMatch, nullptr);
    EXPECT_EQ(back.savedMatch->boardIndex, 11);
    EXPECT_FLOAT_EQ(back.savedMatch->powerUpFrequency, 0.75f);
    ASSERT_EQ(back.campaigns.size(), 255u);
    EXPECT_EQ(back.campaigns.count(0), 0u);
    EXPECT_EQ(back.campaigns.at(255)->stage, 255 % 7);
    EXPECT_EQ(back.campaigns.at(254)->stageScores[0], 2540);
    EXPECT_EQ(back.campaigns.at(255)->match->lives, 1 + 255 % 9);
    EXPECT_EQ(back.campaigns.at(254)->match, nullptr);
    // The same bytes again.
    EXPECT_EQ(KLVProfileFile::Write(back, nullptr), bytes);
}

// Gives each test its own home folders and a published settings store. Members are built in the
// order declared, home first, and destroyed in reverse; TearDown withdraws the store before it
// goes, so the singleton isn't left pointing at a dead object.
class ProfileFolderTest : public testing::Test {
protected:
    void SetUp() override { ZQSettingsManager::SetSingleton(&store); }
    void TearDown() override { ZQSettingsManager::SetSingleton(nullptr); }
    std::string Folder() const { return KLVGame::ProfileFolder(); }
    // Worked out from the player as it is now. Take the path before changing the player's id or
    // deleting the player.
    std::string PathOf(const KLVPlayer& player) const { return Folder() + KLVProfileFile::FileName(player); }
    // AddPlayer assigns the id and writes the file at once, so tests can read or remove it without
    // SaveProfiles. The game owns the player; the returned pointer is good until that profile is
    // deleted or the game ends.
    KLVPlayer* AddProfile(KLVGame& game, const char* name, int32_t wins = 0)
    {
        auto player = std::make_unique<KLVPlayer>();
        player->name = name;
        player->wins = wins;
        KLVPlayer* raw = player.get();
        EXPECT_TRUE(game.AddPlayer(std::move(player)));
        return raw;
    }

    TestHomeFolders home;
    GuiTestWorld world;
    ZQFileSettingsManager store{"Moravest", "Kolvane"};
};

TEST_F(ProfileFolderTest, ProfilesSurviveARestart)
{
    ZQGuid rayId;
    {
        KLVGame game;
        KLVPlayer* ray = AddProfile(game, "Ray", 5);
        ASSERT_FALSE(ray->playerId.IsZero());
        rayId = ray->playerId;
        EXPECT_FALSE(game.AddPlayer(nullptr));
        ZQLobbyRecordScope scope{false, nullptr};
        ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
        scope.secrets = &secrets;
        ASSERT_TRUE(ray->SetPassword("hunter2secret", scope));
        ray->savedMatch = std::make_unique<SavedMatch>();
        ray->savedMatch->lives = 3;
        // Needed because the password and the match were set after AddPlayer had written the file.
        ASSERT_TRUE(game.SaveProfiles());
        const std::string bytes = FileText(PathOf(*ray));
        EXPECT_EQ(bytes.find("hunter2secret"), std::string::npos);
        // The text is searched for without its "=" padding, so it would be found in padded or
        // unpadded form.
        EXPECT_EQ(bytes.find("aHVudGVyMnNlY3JldA"), std::string::npos) << "nor its Base64";
    }
    KLVGame game;
    game.LoadProfiles();
    KLVPlayer* ray = game.FindPlayer(rayId);
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->name, "Ray");
    EXPECT_EQ(ray->wins, 5);
    EXPECT_EQ(ray->userProfile, 1);
    ASSERT_NE(ray->savedMatch, nullptr);
    EXPECT_EQ(ray->savedMatch->lives, 3);
    // A second object on the same key path must open what the first one protected, so the key has
    // to outlast the object that used it.
    ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
    EXPECT_EQ(ray->GetPassword({false, &secrets}), "hunter2secret");
}

TEST_F(ProfileFolderTest, DamagedAndRepeatedProfilesAreLeftOut)
{
    {
        KLVGame game;
        AddProfile(game, "Ray");
        KLVPlayer* zoe = AddProfile(game, "Zoe");
        // A second file holding Zoe's id.
        KLVPlayer copy;
        // Written straight to disk, since two files with one id are what the loader has to sort
        // out. Zoe's own profile is the one expected to stay.
        copy.playerId = zoe->playerId;
        copy.name = "Copy";
        const std::vector<uint8_t> bytes = KLVProfileFile::Write(copy, nullptr);
        std::ofstream(Folder() + "ZZ-copy.lpl", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // And one with no id.
        KLVPlayer nobody;
        const std::vector<uint8_t> none = KLVProfileFile::Write(nobody, nullptr);
        std::ofstream(Folder() + "none.lpl", std::ios::binary)
            .write(reinterpret_cast<const char*>(none.data()), std::streamsize(none.size()));
        // A changed byte in Ray's wins: his check no longer matches.
        KLVPlayer* ray = game.Players().front().get();
        std::string text = FileText(PathOf(*ray));
        // The same wins offset as in ChangedByteIsCorruption, valid because "Ray" has three
        // letters. Wins is 0 here, so the flip sets a bit.
        text[37] ^= 0x04;
        std::ofstream(PathOf(*ray), std::ios::binary) << text;
        std::ofstream(Folder() + "other.lpl") << "not a profile at all";
    }
    KLVGame game;
    game.LoadProfiles();
    std::string names;
    for (const auto& player : game.Players())
        names += player->name + " ";
    EXPECT_EQ(names, "Zoe ");
    EXPECT_NE(FileText(LogFilePath()).find("Player file has been corrupted."), std::string::npos);
}

TEST_F(ProfileFolderTest, ComputerPlayersAreOrderedByDifficulty)
{
    world.folder.Write("players/three.plyr", "id \"33333333-2222-3333-4444-555555555555\"\nname \"Three\"\nAI 1\nDifficulty 3\n");
    world.folder.Write("players/two.plyr", "id \"22222222-2222-3333-4444-555555555555\"\nname \"Two\"\nAI 1\nDifficulty 2\n");
    world.folder.Write("players/wild.plyr", "id \"44444444-2222-3333-4444-555555555555\"\nname \"Wild\"\nAI 1\nDifficulty 9\n");
    {
        KLVGame game;
        AddProfile(game, "Ray");
        // A profile that claims a computer player's id.
        KLVPlayer* thief = AddProfile(game, "Thief");
        // The old file goes before the id changes, so the one SaveProfiles writes with the stolen
        // id is the thief's only file.
        std::filesystem::remove(PathOf(*thief));
        ASSERT_TRUE(TextToGuid("22222222-2222-3333-4444-555555555555", &thief->playerId));
        game.SaveProfiles();
    }
    KLVGame game;
    game.LoadProfiles();
    std::string names;
    for (const auto& player : game.Players())
        names += player->name + " ";
    // "Wild"'s difficulty is out of range and stays 0.
    EXPECT_EQ(names, "Ray Wild Two Three ");
    // 0 marks a computer player, where a loaded user profile has 1, so this id found "Two" and not
    // the thief.
    EXPECT_EQ(game.FindPlayer("22222222-2222-3333-4444-555555555555")->userProfile, 0);
}

TEST_F(ProfileFolderTest, FailedSaveKeepsTheOldFile)
{
    KLVGame game;
    KLVPlayer* ray = AddProfile(game, "Ray", 1);
    const std::string before = FileText(PathOf(*ray));
    ASSERT_FALSE(before.empty());
    ray->wins = 2;
    // Root ignores permission bits, so this half would fail for it and is skipped.
    if (geteuid() != 0) {
        // Without write permission no file can be created or renamed in the folder. The mode is
        // put back before the next step, which has to write there again.
        ASSERT_EQ(::chmod(Folder().c_str(), 0500), 0);
        EXPECT_FALSE(game.SaveProfiles());
        ::chmod(Folder().c_str(), 0700);
        EXPECT_EQ(FileText(PathOf(*ray)), before);
    }
    // A second profile whose name is taken by a folder cannot be saved; the
    // others still are.
    KLVPlayer* zoe = AddProfile(game, "Zoe");
    std::filesystem::remove(PathOf(*zoe));
    // The inner folder keeps the path from being empty, so neither a rename over it nor a plain
    // remove can clear it away.
    std::filesystem::create_directories(PathOf(*zoe) + "/inside");
    EXPECT_FALSE(game.SaveProfiles());
    EXPECT_TRUE(std::filesystem::is_directory(PathOf(*zoe) + "/inside"));
    EXPECT_NE(FileText(PathOf(*ray)), before) << "Ray's new record was saved";
}

TEST_F(ProfileFolderTest, DeletingAProfileLeavesTheLobbyNothingPointingAtIt)
{
    KLVGame game;
    KLVLobbyCallback lobby;
    lobby.keepsLastRoom = false;
    // Publishing the lobby lets the game reach it when a profile is deleted. Declared after the
    // lobby, it is withdrawn before the lobby is destroyed.
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    KLVPlayer* ray = AddProfile(game, "Ray");
    KLVPlayer* zoe = AddProfile(game, "Zoe");
    // The lobby now holds Ray in three places: local player, selected player and its player list.
    // Deleting him frees the object, so each must be cleared.
    lobby.SetLocalPlayer(ray);
    lobby.selectedPlayer = ray;
    lobby.AddPlayer(ray);
    ASSERT_TRUE(game.DeletePlayer(ray->playerId));
    EXPECT_EQ(lobby.localPlayer, nullptr);
    EXPECT_EQ(lobby.localPlayerId, 0u);
    EXPECT_EQ(lobby.selectedPlayer, nullptr);
    EXPECT_EQ(lobby.FindPlayer(1), nullptr);
    // Another profile's deletion leaves the lobby's player alone.
    lobby.SetLocalPlayer(zoe);
    KLVPlayer* amy = AddProfile(game, "Amy");
    ASSERT_TRUE(game.DeletePlayer(amy->playerId));
    EXPECT_EQ(lobby.localPlayer, zoe);
}

TEST_F(ProfileFolderTest, DeletePlayerRemovesExactlyItsFile)
{
    KLVGame game;
    KLVPlayer* ray = AddProfile(game, "Ray");
    KLVPlayer* zoe = AddProfile(game, "Zoe");
    // Ids and paths are copied out first, because ray and zoe dangle once their profiles are
    // deleted.
    const ZQGuid rayId = ray->playerId;
    const std::string rayPath = PathOf(*ray);
    const std::string zoePath = PathOf(*zoe);
    // Zoe's file is a link to a file outside: the link goes, the file stays.
    const std::string outside = home.Folder().Join("outside.lpl");
    std::filesystem::rename(zoePath, outside);
    std::filesystem::create_symlink(outside, zoePath);
    const ZQGuid zoeId = zoe->playerId;
    EXPECT_TRUE(game.DeletePlayer(zoeId));
    // symlink_status looks at the link itself. A plain exists() on the path follows the link, so
    // it would report on the target instead.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(zoePath)));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(game.FindPlayer(zoeId), nullptr);
    EXPECT_TRUE(std::filesystem::exists(rayPath));
    EXPECT_FALSE(game.DeletePlayer(zoeId)) << "gone already";
    EXPECT_FALSE(game.DeletePlayer(ZQGuid{}));
    auto progress = std::make_unique<CampaignProgress>();
    progress->packId = 3;
    // Moving the unique_ptr into the map doesn't move the record, so this address still identifies
    // it.
    const CampaignProgress* record = progress.get();
    ray->campaigns[3] = std::move(progress);
    EXPECT_EQ(game.FindCampaignOwner(record), ray);
    EXPECT_TRUE(game.HasPlayer(ray));
    EXPECT_TRUE(game.DeletePlayer(rayId));
    // The record was freed with its player, so the pointer serves as an address to compare and
    // must not be read through.
    EXPECT_EQ(game.FindCampaignOwner(record), nullptr);
    EXPECT_FALSE(std::filesystem::exists(rayPath));
}
