/*
 * Tests the high-score table in memory, as bytes and as files on disk. The insertion tests fix the
 * order of entries, the limit of ten and the mark on the newest one. The byte tests write a table
 * to a buffer, compare or alter the bytes and read them back through a prototype entry that
 * decides the class of what is loaded. The fixture tests save and load in a temporary home folder
 * and also look at the log, the file mode and leftover files.
 */
#include "gui/highscores/HighScoreTable.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/KLVHighScore.h"
#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "support/TestHomeFolders.h"

namespace {

std::vector<int32_t> Scores(const HighScoreTable& table) {
    std::vector<int32_t> scores;
    for (size_t i = 0; i < table.Size(); ++i) scores.push_back(table.At(i)->score);
    return scores;
}

std::vector<std::string> Names(const HighScoreTable& table) {
    std::vector<std::string> names;
    for (size_t i = 0; i < table.Size(); ++i) names.push_back(table.At(i)->name);
    return names;
}

// Goes through Insert, so the scores must be listed in descending order, at most ten of them, for
// the table to hold them as written. The names p0, p1 and so on keep the old entries apart from
// the one a test adds.
void Fill(HighScoreTable& table, const std::vector<int32_t>& scores) {
    table.Clear();
    for (size_t i = 0; i < scores.size(); ++i) table.Insert(ZQHighScore("p" + std::to_string(i), scores[i]), false);
}

// Sets the fields beyond name and score to values other than zero, including the first word and
// the last byte of the opponent id, so records are not mostly zeros. Callers pass the dereferenced
// entry on; the table makes its own copy.
std::unique_ptr<KLVHighScore> Entry(const std::string& name, int32_t score) {
    auto entry = std::make_unique<KLVHighScore>(name, score);
    entry->boardsetId = 7;
    entry->boardsPlayed = 3;
    entry->opponentId.data1 = 0x11223344;
    entry->opponentId.data4[7] = 0x99;
    entry->opponentDifficulty = 2;
    return entry;
}

std::string Bytes(const ZQBuffer& buffer, int32_t length) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(length));
}

std::string Written(const HighScoreTable& table) {
    ZQBuffer file;
    // The buffer starts empty, so the position after writing is the number of bytes written.
    table.Write(file);
    return Bytes(file, file.Tell());
}

// A file holding exactly these bytes.
std::unique_ptr<ZQBuffer> Over(const std::string& bytes) {
    auto file = std::make_unique<ZQBuffer>();
    // Sized to the bytes exactly, so that a read past the end of a cut file has nothing to find.
    file->Allocate(static_cast<int32_t>(bytes.size()), 0);
    if (!bytes.empty()) std::memcpy(file->GetData(), bytes.data(), bytes.size());
    return file;
}

// Publishes a settings manager for the length of one test and gives it folders of its own. The
// members are built before the constructor body runs, so settings is ready when it is published.
class HighScoreFileTest : public testing::Test {
protected:
    HighScoreFileTest() {
        ZQSettingsManager::SetSingleton(&settings);
        home.Folder().MakeFolder("common");
    }
    // Withdraws the pointer while settings still exists; the members are destroyed only after this
    // body.
    ~HighScoreFileTest() override { ZQSettingsManager::SetSingleton(nullptr); }

    // Names the same file that home.Folder() reaches as "common/" plus the name, so tests can save
    // through one and inspect through the other.
    std::string Path(const std::string& name) const { return home.Common() + "/" + name; }
    std::string Logged() const { return home.Folder().Read("data/Moravest/Kolvane/log.txt"); }

    // Declared first and therefore destroyed last, after the settings manager that works inside
    // it.
    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    HighScoreTable table;
    KLVHighScore prototype;
};

}  // namespace

TEST(HighScoreTableInsert, PlacesByScoreWithTiesAfterEarlierEntries) {
    struct Case {
        std::vector<int32_t> before;
        int32_t inserted;
        int32_t index; // -1: refused
        std::vector<int32_t> after;
    };
    const std::vector<int32_t> full = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100};
    const Case cases[] = {
        {{}, 500, 0, {500}},
        {{1000, 800, 800, 600}, 800, 3, {1000, 800, 800, 800, 600}},
        {{1000, 800}, 50, 2, {1000, 800, 50}},
        {full, 100, 9, full},                                          // equal to the tenth: takes its place
        {full, 99, -1, full},                                          // below the tenth: refused
        {full, 2000, 0, {2000, 1000, 900, 800, 700, 600, 500, 400, 300, 200}},
        {full, 550, 5, {1000, 900, 800, 700, 600, 550, 500, 400, 300, 200}},
        {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 10, 9, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {{0, -5}, -1, 1, {0, -1, -5}},                                 // scores are signed
    };
    for (const Case& c : cases) {
        HighScoreTable table;
        Fill(table, c.before);
        ZQHighScore* entered = table.Insert(ZQHighScore("new", c.inserted), true);
        SCOPED_TRACE(testing::Message() << "inserting " << c.inserted << " into " << c.before.size() << " entries");
        EXPECT_EQ(Scores(table), c.after);
        // Equal scores look alike in the list, so only the index and the name show where the new
        // entry went. 800 put into 1000, 800, 800, 600 must get index 3, behind both earlier ones;
        // index 1 would give the same scores.
        EXPECT_EQ(table.FindNewEntry(), c.index);
        if (c.index < 0) {
            EXPECT_EQ(entered, nullptr);
            EXPECT_EQ(table.NewEntry(), nullptr);
        } else {
            // Insert returns the table's own entry, not the caller's object, so the caller can go
            // on to change what is stored.
            EXPECT_EQ(entered, table.At(static_cast<size_t>(c.index)));
            EXPECT_EQ(entered->name, "new");
        }
    }
}

TEST(HighScoreTableInsert, OnlyTheLatestEntryIsNewAndTheCallerKeepsItsScore) {
    HighScoreTable table;
    ZQHighScore first("a", 10);
    table.Insert(first, true);
    table.Insert(ZQHighScore("b", 20), true);
    // The 20 goes in above the 10, moving "a" to index 1, and takes the mark from it.
    EXPECT_EQ(table.FindNewEntry(), 0);
    EXPECT_EQ(table.NewEntry()->name, "b");
    EXPECT_FALSE(table.At(1)->isNew);
    EXPECT_NE(table.At(1), &first) << "the table holds a copy";
    // The mark is set on the copy; the caller's object stays as it was.
    EXPECT_FALSE(first.isNew);
    table.Insert(ZQHighScore("c", 1), false);
    // An insertion that is not marked as new still clears the earlier mark.
    EXPECT_EQ(table.FindNewEntry(), -1);
}

TEST(HighScoreTableFile, BytesOfATableAreTheRecordsThenTheCheckWord) {
    HighScoreTable table;
    // No records leave only the check word, four bytes of a zero sum.
    EXPECT_EQ(Written(table), std::string(4, '\0'));

    KLVHighScore entry("Ann", 1200);
    entry.boardsetId = 3;
    entry.boardsPlayed = 5;
    entry.opponentId.data1 = 0x04030201;
    entry.opponentId.data2 = 0x0605;
    entry.opponentId.data3 = 0x0807;
    // The id's bytes count up from 01 to 10 hex, so a swapped or misplaced part shows. The first
    // three parts are stored low byte first: 0x04030201 becomes 01 02 03 04.
    for (int i = 0; i < 8; ++i) entry.opponentId.data4[i] = static_cast<uint8_t>(0x09 + i);
    entry.opponentDifficulty = 2;
    table.Insert(entry, false);
    table.Insert(KLVHighScore("Bo", -1), false);
    // 3 + 1200 + 3 + 5 + 0x04030201 + 2 = 0x040306BE, then
    // 2 + 0xFFFFFFFF (-1) + 0 + 0 + 0 + 0 wraps to + 1: 0x040306BF.
    const std::string expected = std::string("\x03\0\0\0" "Ann" "\xB0\x04\0\0" "\x03\0\0\0" "\x05\0\0\0", 19) +
                                 "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10" +
                                 std::string("\x02\0\0\0" "\x02\0\0\0" "Bo" "\xFF\xFF\xFF\xFF", 14) +
                                 std::string(8 + 16 + 4, '\0') + "\xBF\x06\x03\x04";
    // A record is the name's length, the name, the score, the two board numbers, the 16-byte id
    // and the difficulty: 4 + 3 + 4 + 4 + 4 + 16 + 4 = 39 bytes for "Ann" and 38 for "Bo". With
    // the check word the file has 81 bytes.
    EXPECT_EQ(Written(table), expected);

    HighScoreTable again;
    auto file = Over(expected);
    KLVHighScore prototype;
    ASSERT_TRUE(again.Read(*file, prototype));
    ASSERT_EQ(again.Size(), 2u);
    const auto* read = dynamic_cast<const KLVHighScore*>(again.At(0));
    ASSERT_NE(read, nullptr) << "entries are clones of the prototype's class";
    EXPECT_EQ(read->name, "Ann");
    EXPECT_EQ(read->score, 1200);
    EXPECT_EQ(read->boardsetId, 3);
    EXPECT_EQ(read->boardsPlayed, 5);
    EXPECT_EQ(read->opponentId, entry.opponentId);
    EXPECT_EQ(read->opponentDifficulty, 2);
    EXPECT_EQ(again.At(1)->score, -1);
    // The mark of a new entry is not part of the record, so a loaded table has none.
    EXPECT_EQ(again.FindNewEntry(), -1);
}

TEST(HighScoreTableFile, EveryCutOrChangedFileReadsAsEmpty) {
    HighScoreTable table;
    table.Insert(*Entry("Ann", 300), false);
    table.Insert(*Entry("Bo", 200), false);
    const std::string whole = Written(table);
    KLVHighScore prototype;

    for (size_t length = 0; length < whole.size(); ++length) {
        HighScoreTable cut;
        // An entry from before shows that a failed read empties the table rather than leaving old
        // scores in it.
        cut.Insert(*Entry("stale", 1), false);
        auto file = Over(whole.substr(0, length));
        EXPECT_FALSE(cut.Read(*file, prototype)) << "cut to " << length << " bytes";
        EXPECT_TRUE(cut.Empty());
    }
    for (size_t at = 0; at < whole.size(); ++at) {
        std::string changed = whole;
        // Flipping one bit guarantees a different byte at each position. In the first length byte
        // 3 becomes 67, and that record would need 4 + 67 + 32 = 103 bytes of a file of 81.
        changed[at] = static_cast<char>(changed[at] ^ 0x40);
        HighScoreTable damaged;
        auto file = Over(changed);
        // Names and the opponent id past its first word are not counted:
        // records of 39 and 38 bytes, the id's uncounted bytes 23-34 and 61-72.
        const bool uncounted = (at >= 4 && at < 7) || (at >= 23 && at < 35) || (at >= 43 && at < 45) ||
                               (at >= 61 && at < 73);
        EXPECT_EQ(damaged.Read(*file, prototype), uncounted) << "byte " << at << " changed";
    }
    HighScoreTable longer;
    auto file = Over(whole + "x");
    EXPECT_FALSE(longer.Read(*file, prototype)) << "bytes after the check word";
}

TEST(HighScoreTableFile, LengthsBeyondTheFileAreRefusedBeforeUse) {
    KLVHighScore prototype;
    // Length 0 is the subtle one: the 36 bytes after it would just hold the 32 bytes of fixed
    // fields and a check word, so the refusal has to come from the length itself. 0xFFFFFFF0 would
    // be -16 if taken as signed.
    for (const uint32_t length : {0u, 256u, 0xFFFFFFF0u, 40u}) {
        std::string bytes(4, '\0');
        // Stores the length low byte first, as the records do.
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(length >> (8 * i));
        bytes += std::string(36, 'a'); // 40 bytes do not fit: 36 then the fixed fields would be needed
        HighScoreTable table;
        auto file = Over(bytes);
        EXPECT_FALSE(table.Read(*file, prototype)) << length;
        EXPECT_TRUE(table.Empty());
        EXPECT_LE(file->Tell(), 4) << "nothing past the length is read";
    }
}

TEST(HighScoreTableFile, TwelveEntriesLoadAsTheFirstTen) {
    // Written straight through the records, as another program might.
    ZQBuffer file;
    uint32_t sum = 0;
    const int32_t scores[12] = {120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 30, 20};
    // Each Write adds its record to the running sum, which must then follow the last record as the
    // check word.
    for (int i = 0; i < 12; ++i) Entry("n" + std::to_string(i), scores[i])->Write(file, &sum);
    file.WriteUInt32(sum);
    // Taken before the rewind, as the position is the only measure of how much was written.
    const int32_t length = file.Tell();
    file.Seek(0, 0);
    auto exact = Over(Bytes(file, length));
    HighScoreTable table;
    KLVHighScore prototype;
    ASSERT_TRUE(table.Read(*exact, prototype));
    // Entries compete in file order. n10 with 30 ties with n9 and replaces it, and n11 with 20
    // falls below the tenth and is left out.
    EXPECT_EQ(Scores(table), (std::vector<int32_t>{120, 110, 100, 90, 80, 70, 60, 50, 40, 30}));
    EXPECT_EQ(table.At(9)->name, "n10") << "an eleventh equal to the tenth takes its place";
}

TEST_F(HighScoreFileTest, SavedTableLoadsBackAndAMissingFileIsEmpty) {
    table.Insert(*Entry("Ann", 300), false);
    // Saved while marked as new, so the check after loading shows that the mark does not survive
    // the file.
    table.Insert(*Entry("Bo", 500), true);
    ASSERT_TRUE(table.Save(Path("arena.ts")));
    struct stat info {};
    ASSERT_EQ(::stat(Path("arena.ts").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "every user of the machine reads the tables";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Common()), {}), 1) << "no temporary left";

    HighScoreTable loaded;
    // Load has to replace this entry and its mark, not add to them.
    loaded.Insert(*Entry("stale", 1), true);
    loaded.Load(Path("arena.ts"), prototype);
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"Bo", "Ann"}));
    EXPECT_EQ(loaded.FindNewEntry(), -1);

    loaded.Load(Path("missing.ts"), prototype);
    EXPECT_TRUE(loaded.Empty());
    loaded.Insert(*Entry("x", 1), false);
    loaded.Load("", prototype);
    EXPECT_TRUE(loaded.Empty());
    EXPECT_FALSE(loaded.Save(""));
    EXPECT_EQ(Logged(), "") << "a missing file is no fault";
}

TEST_F(HighScoreFileTest, DamagedOrOversizedFilesLoadEmptyWithALogLine) {
    table.Insert(*Entry("Ann", 300), false);
    ASSERT_TRUE(table.Save(Path("arena.ts")));
    std::string bytes = home.Folder().Read("common/arena.ts");
    // The last byte belongs to the check word, so the records stay intact and only the sum
    // disagrees.
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    home.Folder().Write("common/arena.ts", bytes);
    table.Load(Path("arena.ts"), prototype);
    EXPECT_TRUE(table.Empty());
    EXPECT_NE(Logged().find("High-score file \"" + Path("arena.ts") + "\" is damaged"), std::string::npos);

    // One byte over the limit, the smallest size that must be turned away.
    home.Folder().Write("common/huge.ts", std::string(HighScoreTable::kMaxFileBytes + 1, '\0'));
    table.Load(Path("huge.ts"), prototype);
    EXPECT_TRUE(table.Empty());
    EXPECT_NE(Logged().find("huge.ts\" is too large"), std::string::npos);
}

TEST_F(HighScoreFileTest, AFailedSaveKeepsTheOldFile) {
    table.Insert(*Entry("Ann", 300), false);
    ASSERT_TRUE(table.Save(Path("arena.ts")));
    const std::string before = home.Folder().Read("common/arena.ts");
    // The scores 400 to 409 push Ann's 300 out. Ten records of 4 + 200 + 32 = 236 bytes and the
    // check word make 2364 bytes, well past the limit of 1024 set below.
    for (int i = 0; i < 10; ++i) table.Insert(*Entry(std::string(200, static_cast<char>('a' + i)), 400 + i), false);

    // A file-size limit below the new file makes its writing fail midway, as a
    // full disk would; the log line still fits.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, it lets the write return an error that
    // Save can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit goes down; an ordinary process could not raise a lowered hard limit
    // again.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = table.Save(Path("arena.ts"));
    // Restored before any check, so that neither the test's own output nor later tests run under
    // the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    // The old bytes survive only if the new ones are completed elsewhere before they take the
    // file's place.
    EXPECT_EQ(home.Folder().Read("common/arena.ts"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Common()), {}), 1) << "no temporary left";
    EXPECT_NE(Logged().find("Unable to save the high-score file \"" + Path("arena.ts") + "\""), std::string::npos);
}
