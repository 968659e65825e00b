#pragma once
#include <cstdint>
#include <memory>
#include <string>

class ZQFile;

// One high-score entry. The table stores entries only through Read, Write and
// Clone, so a game keeps whatever else it wants to remember in a derived
// class with its own record.
class ZQHighScore {
public:
    // The name an entry gets when its player leaves the name empty.
    static constexpr const char* kDefaultName = "MRV";

    ZQHighScore(std::string name_, int32_t score_) : name(std::move(name_)), score(score_) {}
    virtual ~ZQHighScore() = default;
    ZQHighScore(const ZQHighScore&) = delete;
    ZQHighScore& operator=(const ZQHighScore&) = delete;

    virtual std::string GetText() const { return {}; }
    virtual bool SetText(const std::string&) { return false; }
    // Reads one record into this entry and adds its counted words to
    // *runningSum. False when no whole record is there; *nameLength then
    // holds the first 32-bit word read at that position (0 when none was),
    // which at the end of a file is its check word.
    virtual bool Read(ZQFile& file, uint32_t* runningSum, uint32_t* nameLength);
    // Appends this entry's record and adds its counted words to *runningSum.
    virtual void Write(ZQFile& file, uint32_t* runningSum) const;
    // A copy of the same class and contents, not flagged new.
    virtual std::unique_ptr<ZQHighScore> Clone() const;

    std::string name;
    int32_t score;
    uint8_t isNew = 0;
};
