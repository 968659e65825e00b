#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/ZQGuid.h"
#include "gui/highscores/ZQHighScore.h"

// The game's high-score entry: the base's name and score, and which board set
// was played, how far, and against which computer opponent. Its record, all
// numbers 4-byte little-endian: name length n (1..255), n name bytes, score,
// board set id, boards played, the opponent's 16-byte id, the opponent's
// difficulty. It counts n, the four numbers and the id's first word.
class KLVHighScore : public ZQHighScore {
public:
    static constexpr uint32_t kMaxNameBytes = 255;

    KLVHighScore() : ZQHighScore({}, 0) {}
    KLVHighScore(std::string name_, int32_t score_) : ZQHighScore(std::move(name_), score_) {}

    bool Read(ZQFile& file, uint32_t* runningSum, uint32_t* nameLength) override;
    void Write(ZQFile& file, uint32_t* runningSum) const override;
    std::unique_ptr<ZQHighScore> Clone() const override;

    int32_t boardsetId = 0;
    int32_t boardsPlayed = 0;
    ZQGuid opponentId;
    int32_t opponentDifficulty = 0;

private:
    uint32_t CountedWords(uint32_t nameLength) const;
};

// The file name of a board set's table: the board set's name without the
// characters that file names cannot hold or that would leave the folder,
// then ".ts". Empty when nothing usable is left of the name.
std::string HighScoreFileName(const std::string& boardsetName);

// That file in the common data folder's "scores"; empty without a usable
// name or without a published settings manager (the table is then neither
// loaded nor saved).
std::string HighScoreFilePath(const std::string& boardsetName);
