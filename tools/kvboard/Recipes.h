#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Board recipes: one line a board, expanded by a fixed rule into the board
// source form (tools/lib/BoardSource.h), so that a campaign of many boards
// is described in a page a person can read and tune. ('#' starts a comment.)
//
//   pack <id> "<name>" thumbnail "<file>"
//   set <file> <id> <stage> "<name>" background "<file>"
//   board <pattern> density <0..1> family <colour> multi <0..1> steel <0..1>
//         powerups <mask> seed <n> "<name>"        (one line)
//
// A set line starts a board set (stage 0 .. 5 of the pack's campaign); the
// board lines below it are its levels. Patterns: rings, diamond, checker,
// fortress, waves, spiral, columns, scatter. Density is the share of the
// pattern's cells that get a brick; multi and steel are the shares of those
// bricks that take two or three hits and that never break. Colours are the
// brick families kvart draws (red, orange, yellow, green, cyan, blue,
// purple, grey). The same line always gives the same board.

struct BoardRecipe {
    std::string pattern;
    float density = 0.5f;
    std::string family;
    float multi = 0.0f;
    float steel = 0.0f;
    uint32_t powerUps = 0xFFFF;
    uint32_t seed = 1;
    std::string name;
};

struct BoardSetRecipe {
    std::string file;  // the board file's name, without ".tbs"
    uint32_t id = 0;
    uint32_t stage = 0;
    std::string name;
    std::string background;
    std::vector<BoardRecipe> boards;
};

struct PackRecipe {
    uint32_t id = 0;
    std::string name;
    std::string thumbnail;
    std::vector<BoardSetRecipe> sets;
};

// False with an error naming the line for a line it cannot read, an unknown
// pattern or colour, or a share outside 0 .. 1.
bool ParseRecipes(const std::string& text, PackRecipe& out, std::string& error);

// The board source of one set: the header, then each board as a legend and
// a grid of rows, the top half mirrored into the bottom one.
std::string ExpandBoardSet(const PackRecipe& pack, const BoardSetRecipe& set);

// The grid of one board as rows of legend characters ('.' empty), all 16
// rows; exposed for the tests.
std::vector<std::string> ExpandBoardRows(const BoardRecipe& board);
