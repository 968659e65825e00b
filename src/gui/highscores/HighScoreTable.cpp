/*
 * Keeps the best scores in order and moves them to and from a file with a check sum. Load reads
 * the file into memory under a size limit, and Read has the prototype parse record after record
 * and passes each through Insert, so the order is rebuilt on loading. Save goes the other way,
 * with Write filling a buffer that then replaces the file. The globals carry a finished game's
 * result to the screen that shows it.
 */
#include "gui/highscores/HighScoreTable.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQReplaceFile.h"

std::unique_ptr<ZQHighScore> PendingHighScore;
std::string HighScoreMessage;
std::string HighScoreMessage2;
HighScoreTable CurrentHighScoreTable;

namespace {

// Places 1 to 9 take a strictly better score before them; place 10 also
// yields to an equal one.
constexpr size_t kLastPlace = HighScoreTable::kMaxEntries - 1;

// Tables are shared by every user of the machine.
constexpr mode_t kFileMode = 0644;

// Missing is kept apart from Failed because having no file yet is normal and logs nothing.
enum class FileRead { Missing, TooLarge, Failed, Done };

FileRead ReadWholeFile(const std::string& path, ZQBuffer& out) {
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    // One byte more than the limit: a read that gets 65537 bytes shows the file is too large
    // without asking for its size.
    std::vector<uint8_t> bytes(HighScoreTable::kMaxFileBytes + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), stream);
    // Asked before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) return FileRead::Failed;
    if (got > static_cast<size_t>(HighScoreTable::kMaxFileBytes)) return FileRead::TooLarge;
    out.Allocate(static_cast<int32_t>(got), 0);
    if (got > 0) std::memcpy(out.GetData(), bytes.data(), got);
    return FileRead::Done;
}

}  // namespace

ZQHighScore* HighScoreTable::Insert(const ZQHighScore& score, bool isNew) {
    ClearNewFlags();
    std::unique_ptr<ZQHighScore> copy = score.Clone();
    copy->isNew = isNew ? 1 : 0;
    // Moving the unique_ptr into the vector leaves the entry where it is, so this pointer stays
    // valid for the caller.
    ZQHighScore* entered = copy.get();
    for (size_t place = 0; place < entries.size(); ++place) {
        if (place == kLastPlace) {
            // With 500 in tenth place, 499 is turned away, while 500 or more replaces it.
            if (entries[place]->score > copy->score) return nullptr;
            entries[place] = std::move(copy);
            return entered;
        }
        // Only a strictly lower entry gives way: a new 700 entering 900, 700, 700, 400 lands at
        // index 3, before the 400.
        if (entries[place]->score < copy->score) {
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(place), std::move(copy));
            if (entries.size() > kMaxEntries) entries.pop_back();
            return entered;
        }
    }
    // Reached when no entry is lower and the table still has room, an empty table included.
    entries.push_back(std::move(copy));
    return entered;
}

int32_t HighScoreTable::FindNewEntry() const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->isNew) return static_cast<int32_t>(i);
    }
    return -1;
}

ZQHighScore* HighScoreTable::NewEntry() const {
    const int32_t index = FindNewEntry();
    return index < 0 ? nullptr : entries[static_cast<size_t>(index)].get();
}

void HighScoreTable::ClearNewFlags() {
    for (auto& entry : entries) entry->isNew = 0;
}

bool HighScoreTable::Read(ZQFile& file, ZQHighScore& prototype) {
    Clear();
    uint32_t sum = 0;
    uint32_t lastWord = 0;
    // Ends up just behind the last whole record. In a 204-byte file with 200 bytes of records it
    // is 200, which leaves the four bytes of the check word.
    int32_t start = file.Tell();
    while (prototype.Read(file, &sum, &lastWord)) {
        Insert(prototype, false);
        start = file.Tell();
    }
    // The record reader stopped at the check word: it must match and be the
    // file's last four bytes; anything else is a damaged or cut file.
    const int32_t size = file.GetSize();
    if (lastWord == sum && size - start == 4 && file.Tell() == size) return true;
    // Drops the records already entered, so damage never leaves half a table.
    Clear();
    return false;
}

void HighScoreTable::Write(ZQFile& file) const {
    // An empty table is written as the sum 0 alone.
    uint32_t sum = 0;
    for (const auto& entry : entries) entry->Write(file, &sum);
    file.WriteUInt32(sum);
}

void HighScoreTable::Load(const std::string& path, ZQHighScore& prototype) {
    // Done first, so that every early return below leaves an empty table.
    Clear();
    if (path.empty()) return;
    ZQBuffer file;
    switch (ReadWholeFile(path, file)) {
    case FileRead::Missing:
        return;
    case FileRead::TooLarge:
        LogMessage("High-score file \"%s\" is too large to be a table; showing an empty table.", path.c_str());
        return;
    case FileRead::Failed:
        LogMessage("Unable to read the high-score file \"%s\": %s", path.c_str(), std::strerror(errno));
        return;
    case FileRead::Done:
        break;
    }
    if (!Read(file, prototype))
        LogMessage("High-score file \"%s\" is damaged; showing an empty table.", path.c_str());
}

bool HighScoreTable::Save(const std::string& path) const {
    if (path.empty()) return false;
    ZQBuffer file;
    Write(file);
    // The buffer was filled from its start, so the position after Write is the number of bytes to
    // save.
    if (ZQReplaceFile(path, file.GetData(), static_cast<size_t>(file.Tell()), kFileMode)) return true;
    LogMessage("Unable to save the high-score file \"%s\": %s", path.c_str(), std::strerror(errno));
    return false;
}
