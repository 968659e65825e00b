/*
 * Compares and matches file names without regard to ASCII case. Ordering folds each byte and lets
 * the first difference decide, with a raw byte comparison as tie-breaker for sorted listings.
 * Pattern matching runs a separate wildcard matcher, once or twice depending on how the pattern
 * ends.
 */
#include "engine/files/ZQPathCompare.h"

#include <cstddef>

namespace {

// Separators fold onto one value so that "a\b" and "a/b" compare equal.
unsigned char Fold(char c)
{
    if (IsPathSeparator(c))
        return '\\';
    // Unsigned, so that bytes from 0x80 up sort after ASCII instead of turning negative.
    unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Unlike Fold, this keeps '\' and '/' distinct, so wildcard matching does not treat them as equal.
unsigned char FoldCase(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Greedy match with one back-tracking point: the last '*' seen takes one more
// character whenever the rest fails. Linear in practice, never exponential.
bool MatchWildcards(std::string_view pattern, std::string_view name)
{
    size_t p = 0;
    size_t n = 0;
    size_t starPattern = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            // Pattern "*ab" on "aab": 'a' matches, then 'b' fails against the second 'a'. The star
            // takes one character, matching resumes at index 1, and "ab" fits.
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over at the end match an empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

int ComparePaths(std::string_view a, std::string_view b)
{
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = Fold(a[i]);
        unsigned char y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // With an equal common part the shorter path sorts first: "a/b" comes before "a/b/c".
    return a.size() < b.size() ? -1 : 1;
}

bool PathSortsBefore(std::string_view a, std::string_view b)
{
    int folded = ComparePaths(a, b);
    if (folded != 0)
        return folded < 0;
    return a < b;
}

bool MatchesFilePattern(std::string_view pattern, std::string_view name)
{
    if (MatchWildcards(pattern, name))
        return true;
    // "*.*" fails on "readme" for lack of a dot, so the retry uses "*", which matches.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return MatchWildcards(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

std::string PathAsShown(std::string_view path)
{
    std::string shown(path);
    for (char& c : shown)
        if (IsPathSeparator(c))
            c = '/';
    return shown;
}
