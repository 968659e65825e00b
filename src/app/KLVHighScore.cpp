#include "app/KLVHighScore.h"

#include <cstring>

#include "engine/files/ZQFile.h"
#include "engine/core/ZQSettingsManager.h"

namespace {

// After the name: score, board set, boards played, opponent id, difficulty.
constexpr int32_t kFixedTailBytes = 4 + 4 + 4 + 16 + 4;

int32_t Remaining(ZQFile& file) { return file.GetSize() - file.Tell(); }

bool IsUnsafeFileNameChar(unsigned char c) {
    return c < 32 || c == 127 || std::strchr("\"*/:<>?\\|", c) != nullptr;
}

// The name as the record stores it: cut at a NUL (a reader would cut there)
// and to the longest name a reader accepts, never empty, so that a saved
// table always reads back whole.
std::string RecordName(const std::string& name) {
    std::string stored = name.substr(0, name.find('\0'));
    if (stored.size() > KLVHighScore::kMaxNameBytes) stored.resize(KLVHighScore::kMaxNameBytes);
    if (stored.empty()) stored = ZQHighScore::kDefaultName;
    return stored;
}

}  // namespace

bool KLVHighScore::Read(ZQFile& file, uint32_t* runningSum, uint32_t* nameLength) {
    *nameLength = 0;
    // Every length is checked against what the file still holds before it
    // is used, so a damaged file can neither over-read nor over-allocate.
    if (Remaining(file) < 4) return false;
    const uint32_t length = file.ReadUInt32();
    *nameLength = length;
    if (length == 0 || length > kMaxNameBytes) return false;
    const int32_t nameBytes = static_cast<int32_t>(length);
    if (Remaining(file) < nameBytes + kFixedTailBytes) return false;
    char buffer[kMaxNameBytes];
    file.ReadBytes(nameBytes, buffer);
    name.assign(buffer, static_cast<size_t>(nameBytes));
    name.resize(std::strlen(name.c_str()));
    score = file.ReadInt32();
    boardsetId = file.ReadInt32();
    boardsPlayed = file.ReadInt32();
    opponentId = file.ReadGuid();
    opponentDifficulty = file.ReadInt32();
    *runningSum += CountedWords(length);
    return true;
}

void KLVHighScore::Write(ZQFile& file, uint32_t* runningSum) const {
    const std::string stored = RecordName(name);
    const uint32_t length = static_cast<uint32_t>(stored.size());
    file.WriteUInt32(length);
    file.WriteBytes(static_cast<int32_t>(length), stored.data());
    file.WriteInt32(score);
    file.WriteInt32(boardsetId);
    file.WriteInt32(boardsPlayed);
    file.WriteGuid(opponentId);
    file.WriteInt32(opponentDifficulty);
    *runningSum += CountedWords(length);
}

// Sums wrap modulo 2^32, as the check word does.
uint32_t KLVHighScore::CountedWords(uint32_t nameLength) const {
    return nameLength + static_cast<uint32_t>(score) + static_cast<uint32_t>(boardsetId) +
           static_cast<uint32_t>(boardsPlayed) + opponentId.data1 + static_cast<uint32_t>(opponentDifficulty);
}

std::unique_ptr<ZQHighScore> KLVHighScore::Clone() const {
    auto copy = std::make_unique<KLVHighScore>(name, score);
    copy->boardsetId = boardsetId;
    copy->boardsPlayed = boardsPlayed;
    copy->opponentId = opponentId;
    copy->opponentDifficulty = opponentDifficulty;
    return copy;
}

std::string HighScoreFileName(const std::string& boardsetName) {
    std::string kept;
    for (const char c : boardsetName) {
        if (!IsUnsafeFileNameChar(static_cast<unsigned char>(c))) kept.push_back(c);
    }
    if (kept.empty() || kept == "." || kept == "..") return {};
    return kept + ".ts";
}

std::string HighScoreFilePath(const std::string& boardsetName) {
    const std::string file = HighScoreFileName(boardsetName);
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    if (file.empty() || !settings) return {};
    const std::string folder = settings->GetCommonDataFolder("scores");
    return folder.empty() ? std::string{} : folder + file;
}
