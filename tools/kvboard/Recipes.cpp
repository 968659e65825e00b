/*
 * Turns recipe text into board source text in two steps that share only the recipe structs.
 * ParseRecipes checks the lines and fills a pack with its sets and their boards; ExpandBoardSet
 * then prints one set and asks ExpandBoardRows for each board's grid. A cell of the top half gets
 * its pattern value first, then hashed draws choose the brick; after that, walled pockets are
 * opened and the half is mirrored. Expansion does not check names again, so it relies on recipes
 * that passed the parser.
 */
#include "Recipes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "BoardSource.h"

namespace {

// PatternAt and ExpandBoardRows also hold numbers that follow from this size, such as the centre
// 7.5, the fortress columns 2 and 13 and the middle columns 7 and 8. They and kGrid must change
// along with it.
constexpr int kColumns = 16;
constexpr int kRows = 16;  // the top 8 are drawn, the bottom 8 mirror them
constexpr int kHalf = kRows / 2;
// Cell centres: x 20 .. 620, y 90 .. 390, clear of the paddle rows.
constexpr const char* kGrid = "grid 20 90 40 20";
constexpr float kPi = 3.14159265f;

// Each name but scatter has its own branch in PatternAt. A name added only here would parse and
// then expand like scatter.
const std::set<std::string> kPatterns = {"rings", "diamond", "checker", "fortress",
                                         "waves", "spiral",  "columns", "scatter"};
const std::set<std::string> kFamilies = {"red", "orange", "yellow", "green", "cyan", "blue", "purple", "grey"};

// Base 0 lets a mask be written as 0xFFFF, but also reads a leading zero as octal: 010 is 8. A
// word like -1 wraps to a huge 64-bit value and fails the range test. On failure out keeps its old
// value.
bool Unsigned(const std::string& word, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long long value = std::strtoull(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || value > 0xFFFFFFFFull)
        return false;
    out = uint32_t(value);
    return true;
}

bool Share(const std::string& word, float& out)
{
    char* end = nullptr;
    out = std::strtof(word.c_str(), &end);
    // An empty word also leaves end at a terminator, so it needs its own test. "nan" parses but
    // fails both comparisons.
    return !word.empty() && *end == '\0' && out >= 0.0f && out <= 1.0f;
}

// A board line: the pattern, then keyword and value pairs, then the name.
bool ParseBoard(const std::vector<std::string>& w, BoardRecipe& board, std::string& why)
{
    // Fifteen words are "board", the pattern, six pairs of keyword and value, and the name, which
    // counts as one word.
    if (w.size() != 15) {
        why = "a board line is: board <pattern> density d family f multi m steel s powerups p seed n \"name\"";
        return false;
    }
    board.pattern = w[1];
    if (!kPatterns.count(board.pattern)) {
        why = "unknown pattern \"" + board.pattern + "\"";
        return false;
    }
    const char* keys[] = {"density", "family", "multi", "steel", "powerups", "seed"};
    for (int k = 0; k < 6; ++k)
        if (w[size_t(2 + 2 * k)] != keys[k]) {
            // Keyword k is w[2 + 2k] with its value right after it; the message counts words from
            // 1. For "multi", k is 2, so the keyword is w[6], reported as word 7, and the value is
            // w[7].
            why = std::string("expected \"") + keys[k] + "\" as word " + std::to_string(3 + 2 * k);
            return false;
        }
    board.family = w[5];
    board.name = w[14];
    if (!kFamilies.count(board.family)) {
        why = "unknown brick colour \"" + board.family + "\"";
        return false;
    }
    if (!Share(w[3], board.density) || !Share(w[7], board.multi) || !Share(w[9], board.steel)) {
        why = "density, multi and steel are shares from 0 to 1";
        return false;
    }
    if (!Unsigned(w[11], board.powerUps) || !Unsigned(w[13], board.seed)) {
        why = "powerups and seed are numbers";
        return false;
    }
    return true;
}

// A fixed hash of a cell, in 0 .. 1: the same seed gives the same board.
float CellNoise(uint32_t seed, int column, int row, uint32_t salt)
{
    // Seed, column, row and salt take separate bit ranges, so different cells or draws never start
    // from the same value as long as column and row stay below 4096 and salt below 256.
    uint64_t z = (uint64_t(seed) << 32) ^ (uint64_t(uint32_t(column)) << 20) ^ (uint64_t(uint32_t(row)) << 8) ^ salt;
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits fit a float exactly, and dividing by 2^24 keeps the result below 1. A share
    // of 1 therefore always passes a "less than" test and a share of 0 never does.
    return float(z >> 40) / float(1u << 24);
}

// The pattern at a cell of the top half: 0 empty, 1 brick, 2 wall (where a
// fortress would rather stand steel).
int PatternAt(const BoardRecipe& b, int c, int r)
{
    // Cells are twice as wide as tall: distances are taken in rows.
    const float dx = (float(c) - 7.5f) * 2.0f, dy = float(r) - 7.5f;
    // Seeds that differ by a multiple of 7 share a phase, so their boards differ only in the draws
    // of BrickAt.
    const float phase = float(b.seed % 7);
    const std::string& p = b.pattern;
    if (p == "rings")
        return std::fmod(std::hypot(dx, dy * 2.0f) + phase, 5.0f) < 2.6f ? 1 : 0;
    if (p == "diamond") {
        const float m = std::fabs(dx) * 0.5f + std::fabs(dy);
        return m < 10.0f && std::fmod(m + phase * 0.5f, 3.5f) < 2.2f ? 1 : 0;
    }
    if (p == "checker")
        return (std::min(c, kColumns - 1 - c) + r) % 2 == 0 ? 1 : 0;
    if (p == "fortress") {
        const bool inside = c >= 2 && c <= 13;
        const bool wall = inside && (r == 2 || c == 2 || c == 13);
        const bool battlement = inside && r == 1 && c % 2 == 0;
        const bool keep = c >= 5 && c <= 10 && r >= 5;
        return wall || battlement ? 2 : keep ? 1 : 0;
    }
    if (p == "waves") {
        // The crest runs from row 0.9 to 6.1 and each column fills the two or three rows within
        // 1.3 of it. Row 7 is filled as well, and with its mirror forms a band across the middle.
        const float crest = 3.5f + 2.6f * std::sin(float(c) * 0.75f + phase);
        return std::fabs(float(r) - crest) < 1.3f || r == 7 ? 1 : 0;
    }
    if (p == "spiral") {
        const float angle = std::atan2(dy, dx) / (2.0f * kPi);
        // In the top half the angle is negative, down to half a turn, or -1.5 once tripled. Adding
        // 3 keeps the sum positive; fmod keeps the sign of its first argument, and a negative
        // remainder would always count as a brick.
        return std::fmod(angle * 3.0f + std::hypot(dx, dy) * 0.12f + 3.0f + phase * 0.1f, 1.0f) < 0.5f ? 1 : 0;
    }
    if (p == "columns")
        return c % 3 != 1 && r >= 1 ? 1 : 0;
    return 1;  // scatter: the density alone decides
}

char BrickAt(const BoardRecipe& b, int c, int r)
{
    const int pattern = PatternAt(b, c, r);
    // The draws of a cell and of its left-right mirror agree, so that the
    // pattern keeps its shape however many cells the density drops.
    const int m = std::min(c, kColumns - 1 - c);
    // Each decision about a cell has its own salt, 1 to 4, so that the draws do not follow one
    // another. Reusing a salt would tie, say, steel to the cells that barely pass the density.
    if (pattern == 0 || CellNoise(b.seed, m, r, 1) >= b.density)
        return '.';
    // Walls take steel two and a half times as often, up to certainty: a steel share of 0.3 gives
    // 0.75, and 0.4 or more makes every wall brick steel.
    const float steelShare = pattern == 2 ? std::min(1.0f, b.steel * 2.5f) : b.steel;
    if (CellNoise(b.seed, m, r, 2) < steelShare)
        return 'S';
    // The share is applied twice, and only to bricks that are not steel. With multi 0.4, about 60
    // % of them become a, 24 % b and 16 % c.
    if (CellNoise(b.seed, m, r, 3) < b.multi)
        return CellNoise(b.seed, m, r, 4) < b.multi ? 'c' : 'b';
    return 'a';
}

// Balls come in from the top edge and break everything but steel: a cell
// steel walls off from the edge could never be cleared. The steel round
// such a pocket turns into three-hit bricks until nothing is walled off.
void OpenWalledPockets(std::vector<std::string>& rows)
{
    // Searching the top half is enough: a path that crosses the middle has a mirrored path that
    // stays above it. Each pass that finds a walled brick turns at least one steel into c, so the
    // loop ends; steel two cells thick takes two passes.
    for (;;) {
        std::vector<std::vector<bool>> reached(size_t(kHalf), std::vector<bool>(size_t(kColumns), false));
        std::vector<std::pair<int, int>> open;
        for (int c = 0; c < kColumns; ++c)
            if (rows[0][size_t(c)] != 'S')
                open.push_back({c, 0});
        while (!open.empty()) {
            const auto [c, r] = open.back();
            open.pop_back();
            // The bounds are tested before any indexing, because neighbours are pushed unchecked.
            // A cell may be pushed several times; the reached test drops the repeats.
            if (c < 0 || c >= kColumns || r < 0 || r >= kHalf || reached[size_t(r)][size_t(c)] ||
                rows[size_t(r)][size_t(c)] == 'S')
                continue;
            reached[size_t(r)][size_t(c)] = true;
            open.insert(open.end(), {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}});
        }
        bool walled = false;
        std::vector<std::string> next = rows;
        for (int r = 0; r < kHalf; ++r)
            for (int c = 0; c < kColumns; ++c) {
                if (reached[size_t(r)][size_t(c)] || rows[size_t(r)][size_t(c)] == 'S')
                    continue;
                // Only a pocket that holds a brick asks for another pass. If all pockets are
                // empty, the changes in next are thrown away and their steel stays.
                walled = walled || rows[size_t(r)][size_t(c)] != '.';
                for (const auto& [dc, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nc = c + dc, nr = r + dr;
                    if (nc >= 0 && nc < kColumns && nr >= 0 && nr < kHalf && rows[size_t(nr)][size_t(nc)] == 'S')
                        next[size_t(nr)][size_t(nc)] = 'c';
                }
            }
        if (!walled)
            return;
        rows = next;
    }
}

} // namespace

bool ParseRecipes(const std::string& text, PackRecipe& out, std::string& error)
{
    out = PackRecipe{};
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> w;
    int number = 0;
    // Takes number by reference, so an error names the line being read at that moment. On failure,
    // out may hold what was read before it.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!SplitWords(line, w))
            return fail("a quote is not closed");
        if (w.empty())
            continue;
        if (w[0] == "pack") {
            // Id 0 is refused because it marks a missing pack line in the check after the loop. A
            // later pack line replaces an earlier one.
            if (w.size() != 5 || w[3] != "thumbnail" || !Unsigned(w[1], out.id) || out.id == 0)
                return fail("a pack line is: pack <id> \"name\" thumbnail \"file\"");
            out.name = w[2];
            out.thumbnail = w[4];
        } else if (w[0] == "set") {
            BoardSetRecipe set;
            if (w.size() != 7 || w[5] != "background" || !Unsigned(w[2], set.id) || !Unsigned(w[3], set.stage) ||
                set.stage > 5)
                return fail("a set line is: set <file> <id> <stage 0..5> \"name\" background \"file\"");
            set.file = w[1];
            set.name = w[4];
            set.background = w[6];
            out.sets.push_back(std::move(set));
        } else if (w[0] == "board") {
            if (out.sets.empty())
                return fail("a board line needs a set line above it");
            BoardRecipe board;
            std::string why;
            if (!ParseBoard(w, board, why))
                return fail(why);
            // The board joins the latest set, so the order of lines in the text decides where it
            // belongs.
            out.sets.back().boards.push_back(std::move(board));
        } else {
            return fail("unknown statement \"" + w[0] + "\"");
        }
    }
    if (out.id == 0)
        return fail("no pack line");
    return true;
}

std::vector<std::string> ExpandBoardRows(const BoardRecipe& board)
{
    std::vector<std::string> rows(size_t(kRows), std::string(size_t(kColumns), '.'));
    bool breaks = false;
    for (int r = 0; r < kHalf; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const char brick = BrickAt(board, c, r);
            rows[size_t(r)][size_t(c)] = brick;
            breaks = breaks || (brick != '.' && brick != 'S');
        }
    // Must come before the mirror copy, since it changes only the top eight rows; later changes
    // would leave the halves unequal.
    OpenWalledPockets(rows);
    // A round must be able to end: a board without a brick that breaks gets
    // a pair in the middle.
    if (!breaks)
        rows[size_t(kHalf - 1)][7] = rows[size_t(kHalf - 1)][8] = 'a';
    // Either player may defend either side: the bottom mirrors the top.
    for (int r = 0; r < kHalf; ++r)
        rows[size_t(kRows - 1 - r)] = rows[size_t(r)];
    return rows;
}

std::string ExpandBoardSet(const PackRecipe& pack, const BoardSetRecipe& set)
{
    std::ostringstream out;
    out << "# Expanded by kvboard from its recipes; change the recipes, not this text.\n"
        << "boardset " << set.id << " \"" << set.name << "\"\n"
        << "pack " << pack.id << " \"" << pack.name << "\"\n"
        << "thumbnail \"" << pack.thumbnail << "\"\n"
        << "hidden 0\n"
        << "campaign " << set.stage << "\n";
    for (const BoardRecipe& board : set.boards) {
        // The legend names the four letters BrickAt can return, whether or not this board uses
        // them. A new letter there needs a legend line here.
        out << "\nlayer \"" << board.name << "\"\n"
            << "# " << board.pattern << ", density " << board.density << ", " << board.family << ", multi "
            << board.multi << ", steel " << board.steel << ", seed " << board.seed << "\n"
            << "background \"" << set.background << "\"\n"
            << "powerups " << board.powerUps << "\n"
            << "legend a KLVSpriteBrick brick" << board.family << "1\n"
            << "legend b KLVSpriteBrick brick" << board.family << "2\n"
            << "legend c KLVSpriteBrick brick" << board.family << "3\n"
            << "legend S KLVSpriteBrick bricksteel\n"
            << kGrid << "\n";
        for (const std::string& row : ExpandBoardRows(board))
            out << "row " << row << "\n";
    }
    return out.str();
}
