#pragma once
#include <functional>
#include <cstdint>
#include <map>
#include <string>

#include "BoardWriter.h"

// The rules a level must keep to be fit for play, checked before a board
// set is written: both halves mirror each other (either player may defend
// either side), nothing lies off the board or where the paddles move and the
// goals are scored, and something on it can be broken, so the round can end.

enum class BrickKind { Breakable, Unbreakable, Unknown };
// How a placed definition plays: whether it breaks, after how many hits.
// Mirror images may differ in colour, not in how they play.
struct BrickTraits {
    BrickKind kind = BrickKind::Unknown;  // Unknown: no definition describes it
    int32_t hits = 0;
    bool operator==(const BrickTraits&) const = default;
};
using BrickTraitsOf = std::function<BrickTraits(const std::string& definition)>;

// The 40 x 20 cell a placed object is taken to fill, and the bands at the top
// and the bottom that stay clear: the goal line, then the paddle's row with
// its punch and room for a ball to pass between it and the bricks.
constexpr float kCellWidth = 40.0f, kCellHeight = 20.0f;
constexpr float kGoalLineDepth = 14.0f, kPaddleRowDepth = 60.0f;

// Empty when every level of the set keeps the rules, else the first fault,
// naming the level.
std::string CheckBoardSet(const BoardSetRecord& set, const BrickTraitsOf& traitsOf);

// Answers from the definition files under a folder, one type a file named
// after the type (any case): a brick breaks when one of its states has no
// collision shape; its hits are its "numhits".
class DefinitionFolder {
public:
    explicit DefinitionFolder(const std::string& root);
    BrickTraits TraitsOf(const std::string& definition) const;

private:
    bool Read(const std::string& type, std::string& text) const;
    std::map<std::string, std::string> files;  // lower-case type name -> path
};
