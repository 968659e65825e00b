#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/highscores/ZQHighScore.h"

class ZQFile;

// At most ten entries, best score first, and their file: the entries'
// records back to back, then a check word, the sum modulo 2^32 of every word
// the entries counted while writing. The table owns its entries.
class HighScoreTable {
public:
    static constexpr size_t kMaxEntries = 10;
    // A sane file holds ten records of at most 291 bytes; anything far past
    // that is not a table of ours and is not read at all.
    static constexpr int32_t kMaxFileBytes = 64 * 1024;

    HighScoreTable() = default;
    HighScoreTable(const HighScoreTable&) = delete;
    HighScoreTable& operator=(const HighScoreTable&) = delete;

    // Enters a copy of score, flagged new when asked (every other flag is
    // cleared first). Equal scores keep their places and the copy goes after
    // them, except that a score equal to a full table's tenth takes its
    // place. Null when the copy did not make the table.
    ZQHighScore* Insert(const ZQHighScore& score, bool isNew);
    void Clear() { entries.clear(); }
    // Index of the entry flagged new, or -1.
    int32_t FindNewEntry() const;
    // The entry flagged new, or null.
    ZQHighScore* NewEntry() const;
    void ClearNewFlags();

    // Replaces the table by the file's entries, read through prototype (its
    // contents are overwritten). A missing file gives an empty table; a
    // damaged one an empty table and a log line.
    void Load(const std::string& path, ZQHighScore& prototype);
    // Writes a new file and renames it over the old, so a failed save keeps
    // the previous table; false (and a log line) when it failed. An empty
    // path saves nothing.
    bool Save(const std::string& path) const;

    // Reads the records of an open file from its current position; false,
    // leaving the table empty, when the file is damaged or truncated.
    bool Read(ZQFile& file, ZQHighScore& prototype);
    void Write(ZQFile& file) const;

    size_t Size() const { return entries.size(); }
    bool Empty() const { return entries.empty(); }
    ZQHighScore* At(size_t index) const { return index < entries.size() ? entries[index].get() : nullptr; }

private:
    std::vector<std::unique_ptr<ZQHighScore>> entries;
};

// Hand-over from the game to its high-score screen, which consumes them:
// the finished game's entry (null when there is none to enter), the two
// congratulation lines, and the table the screen shows.
extern std::unique_ptr<ZQHighScore> PendingHighScore;
extern std::string HighScoreMessage;
extern std::string HighScoreMessage2;
extern HighScoreTable CurrentHighScoreTable;
