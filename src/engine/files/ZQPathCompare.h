#pragma once
#include <string>
#include <string_view>

// Paths as data and code name them, the Windows way: '\' and '/' are the same
// separator and letters match without regard to case. The archive index and
// the disk manager's sorted listings share this order.

bool IsPathSeparator(char c);

// -1, 0 or 1: byte by byte after lower-casing (ASCII), any separator equal to
// any other; the first difference decides by the lower-cased values.
int ComparePaths(std::string_view a, std::string_view b);

// A total order for listings: ComparePaths, then the raw bytes, so names that
// differ only in case still come in one fixed order.
bool PathSortsBefore(std::string_view a, std::string_view b);

// A file name against a pattern with '*' (any run) and '?' (any one
// character), without regard to case. As on Windows, a trailing ".*" also
// matches a name without an extension.
bool MatchesFilePattern(std::string_view pattern, std::string_view name);

// A path as this system shows it (in the log): every separator '/'.
std::string PathAsShown(std::string_view path);
