// Reads untrusted bytes as a high-score file. Whatever is accepted must be a
// sorted table of at most ten entries whose saved form reads back to the same
// table, so a record the writer cannot carry whole shows at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/KLVHighScore.h"
#include "engine/files/ZQBuffer.h"
#include "gui/highscores/HighScoreTable.h"

namespace {

std::string Saved(const HighScoreTable& table) {
    ZQBuffer file;
    table.Write(file);
    return std::string(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.Tell()));
}

bool ReadBytes(HighScoreTable& table, const uint8_t* data, size_t size) {
    ZQBuffer file;
    file.Allocate(static_cast<int32_t>(size), 0);
    if (size > 0) std::memcpy(file.GetData(), data, size);
    KLVHighScore prototype;
    return table.Read(file, prototype);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(HighScoreTable::kMaxFileBytes)) return 0;
    HighScoreTable table;
    if (!ReadBytes(table, data, size)) {
        if (!table.Empty()) std::abort();
        return 0;
    }
    if (table.Size() > HighScoreTable::kMaxEntries || table.FindNewEntry() != -1) std::abort();
    for (size_t i = 1; i < table.Size(); ++i) {
        if (table.At(i - 1)->score < table.At(i)->score) std::abort();
    }
    const std::string written = Saved(table);
    HighScoreTable again;
    if (!ReadBytes(again, reinterpret_cast<const uint8_t*>(written.data()), written.size())) std::abort();
    if (Saved(again) != written) std::abort();
    return 0;
}
