/*
 * Checks how a high-score entry is turned into bytes and back, and where the score file of a board
 * set lives. An entry is written to a ZQBuffer along with a sum over its fields, and reading from
 * the start of those bytes has to give the same fields and the same sum. The stored form is a
 * 32-bit name length, the name and 32 bytes of fixed fields. A refused record must leave the entry
 * and the sum as they were. The path tests need a published settings manager, since without one
 * there is no folder to name.
 */
#include "app/KLVHighScore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "support/TestHomeFolders.h"

namespace {

struct Record {
    std::string bytes;
    uint32_t sum = 0;
};

// Tell gives the length because the buffer is new and was written from its start. The bytes are
// copied out before the buffer goes away.
Record Write(const KLVHighScore& entry) {
    ZQBuffer file;
    Record record;
    entry.Write(file, &record.sum);
    record.bytes.assign(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.Tell()));
    return record;
}

}  // namespace

TEST(KLVHighScore, NamesUpTo255BytesRoundTripAndLongerOnesAreCut) {
    for (const size_t length : {1u, 32u, 255u, 256u, 1000u}) {
        KLVHighScore entry(std::string(length, 'x'), 77);
        entry.boardsetId = -2;
        entry.boardsPlayed = 9;
        entry.opponentId.data1 = 0xFFFFFFFF;
        // This byte of the id is stored but doesn't enter the sum, which takes only data1 from the
        // id. For length 1 the sum is 1 + 77 - 2 + 9 - 1 + 4 = 88.
        entry.opponentId.data4[0] = 5;
        entry.opponentDifficulty = 4;
        const Record record = Write(entry);
        const size_t stored = std::min<size_t>(length, 255);
        // The 32 bytes are the score, board set, boards played and difficulty at 4 bytes each,
        // plus 16 for the id.
        ASSERT_EQ(record.bytes.size(), 4 + stored + 32) << length;
        // n + 77 - 2 + 9 + 0xFFFFFFFF + 4 modulo 2^32.
        EXPECT_EQ(record.sum, static_cast<uint32_t>(stored + 77 - 2 + 9 - 1 + 4)) << length;

        ZQBuffer file;
        file.WriteBytes(static_cast<int32_t>(record.bytes.size()), record.bytes.data());
        file.Seek(0, 0);
        KLVHighScore read;
        uint32_t sum = 0;
        uint32_t nameLength = 0;
        ASSERT_TRUE(read.Read(file, &sum, &nameLength)) << length;
        EXPECT_EQ(nameLength, stored);
        EXPECT_EQ(sum, record.sum);
        EXPECT_EQ(read.name, std::string(stored, 'x'));
        EXPECT_EQ(read.score, 77);
        EXPECT_EQ(read.boardsetId, -2);
        EXPECT_EQ(read.boardsPlayed, 9);
        EXPECT_EQ(read.opponentId, entry.opponentId);
        EXPECT_EQ(read.opponentDifficulty, 4);
    }
}

TEST(KLVHighScore, AnEmptyNameIsStoredAsTheDefaultSoTheTableStillReads) {
    // The second name is four bytes long but starts with a NUL, so it counts as empty too.
    for (const std::string& name : {std::string{}, std::string("\0abc", 4)}) {
        const Record record = Write(KLVHighScore(name, 5));
        // The length is stored low byte first. The explicit 7 is needed because the expected bytes
        // contain zeros, which would end a plain literal early.
        EXPECT_EQ(record.bytes.substr(0, 7), std::string("\x03\0\0\0MRV", 7));
    }
    EXPECT_EQ(Write(KLVHighScore(std::string("ab\0c", 4), 5)).bytes.substr(0, 6), std::string("\x02\0\0\0ab", 6));
}

TEST(KLVHighScore, ReadCutsTheNameAtItsFirstNul) {
    ZQBuffer file;
    file.WriteUInt32(4);
    file.WriteBytes(4, "Al\0x");
    // Eight zero words fill the 32 bytes of fixed fields and add nothing, so the sum is the stored
    // length 4 and not the 2 letters that remain.
    for (int i = 0; i < 8; ++i) file.WriteUInt32(0);
    file.Seek(0, 0);
    KLVHighScore read;
    uint32_t sum = 0;
    uint32_t nameLength = 0;
    ASSERT_TRUE(read.Read(file, &sum, &nameLength));
    EXPECT_EQ(read.name, "Al");
    EXPECT_EQ(sum, 4u) << "n as read is counted";
}

TEST(KLVHighScore, CloneCopiesEveryField) {
    KLVHighScore entry("Cy", 12);
    entry.boardsetId = 4;
    entry.boardsPlayed = 2;
    entry.opponentId.data3 = 0x1234;
    entry.opponentDifficulty = 3;
    entry.isNew = 1;
    const auto copy = entry.Clone();
    const auto* klv = dynamic_cast<const KLVHighScore*>(copy.get());
    ASSERT_NE(klv, nullptr);
    // Comparing the written bytes checks the stored fields in one go. isNew is not among them, and
    // the clone starts without it.
    EXPECT_EQ(Write(*klv).bytes, Write(entry).bytes);
    EXPECT_FALSE(klv->isNew);
}

TEST(KLVHighScoreFile, FileNameKeepsOnlySafeCharacters) {
    // The check for "." and ".." comes after the stripping: "\t.\n." loses its control characters,
    // becomes ".." and is refused. Three dots are an ordinary name. Byte 0x7F is dropped, while
    // 0xE9 stays.
    const struct {
        std::string boardset;
        std::string file;
    } cases[] = {
        {"Arcade Pack", "Arcade Pack.ts"},
        {"What? \"Me\" <worry>: a*b/c\\d|e", "What Me worry abcde.ts"},
        {"../../etc/passwd", "....etcpasswd.ts"},
        {"tab\there\nnow\x7f", "tabherenow.ts"},
        {"Caf\xE9", "Caf\xE9.ts"},
        {"", ""},
        {"?*", ""},
        {".", ""},
        {"..", ""},
        {"\t.\n.", ""},
        {"...", "....ts"},
    };
    for (const auto& c : cases) EXPECT_EQ(HighScoreFileName(c.boardset), c.file) << c.boardset;
}

TEST(KLVHighScoreFile, TablesLiveInTheCommonDataFolder) {
    TestHomeFolders home;
    EXPECT_EQ(HighScoreFilePath("Arcade"), "") << "no settings manager published";
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    ZQSettingsManager::SetSingleton(&settings);
    // The slash is removed from the name, so it can't add a folder level. Asking for the path also
    // creates the scores folder.
    EXPECT_EQ(HighScoreFilePath("Arcade/1"), home.Common() + "/scores/Arcade1.ts");
    EXPECT_TRUE(std::filesystem::is_directory(home.Common() + "/scores"));
    EXPECT_EQ(HighScoreFilePath(".."), "");

    // Without the variable, a shared folder counts only when the system made
    // it; here it falls back to the user data folder's common/.
    TestHomeFolders::Set("KOLVANE_COMMON_DIR", nullptr);
    const std::string path = HighScoreFilePath("Arcade");
    // The singleton is cleared before the local settings object goes out of scope.
    ZQSettingsManager::SetSingleton(nullptr);
    // Where the shared folder already exists the path may differ, so the fallback is checked only
    // without it.
    if (!std::filesystem::is_directory("/var/games/Moravest/Kolvane")) {
        EXPECT_EQ(path, home.Data() + "/Moravest/Kolvane/common/scores/Arcade.ts");
    }
}

TEST(KLVHighScore, ReadRefusesBadLengthsAndCutRecords) {
    KLVHighScore whole("Ann", 1200);
    whole.boardsetId = 3;
    const std::string record = Write(whole).bytes;
    auto lengthWord = [](uint32_t n) {
        return std::string{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
    };
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t firstWord;
    };
    // The whole record has 4 + 3 + 32 = 39 bytes, so the fixed fields start at 7 and the id covers
    // 19 to 34. Cutting 10 bytes leaves 29, which ends inside the id. The 256-byte name is
    // complete, so only the limit refuses it.
    const Case cases[] = {
        {"nothing", "", 0},
        {"half a length", std::string("\3\0", 2), 0},
        {"an empty name", lengthWord(0) + record.substr(4), 0},
        {"a name past the limit", lengthWord(256) + std::string(256, 'x') + record.substr(7), 256},
        {"a name cut short", record.substr(0, 5), 3},
        {"cut in the opponent's id", record.substr(0, record.size() - 10), 3},
        {"cut in the difficulty", record.substr(0, record.size() - 1), 3},
    };
    for (const Case& c : cases) {
        ZQBuffer file;
        file.WriteBytes(static_cast<int32_t>(c.bytes.size()), c.bytes.data());
        file.Seek(0, 0);
        // The starting values 5, 11 and 99 differ from what the cases expect to be written. The
        // sum must stay 11 even when only the last byte is missing, so Read may not change it
        // before the whole record has been read.
        KLVHighScore read("kept", 5);
        uint32_t sum = 11;
        uint32_t nameLength = 99;
        EXPECT_FALSE(read.Read(file, &sum, &nameLength)) << c.what;
        EXPECT_EQ(nameLength, c.firstWord) << c.what << ": the first word stands in the last word";
        EXPECT_EQ(sum, 11u) << c.what << ": nothing is counted";
        EXPECT_EQ(read.name, "kept") << c.what;
    }
}
