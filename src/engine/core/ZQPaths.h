#pragma once
#include <string>

// Path helpers for paths written the Windows way: '\' and '/' both separate,
// and on disk each component is matched without regard to case.

// True when a file or folder matches path; '*' and '?' in a component are
// wildcards.
bool FileExists(const std::string& path);
// FileExists (folder + "\" + name).
bool FileExistsIn(const std::string& folder, const std::string& name);

// Splits after the last '/', '\' or ':' found at index 1 or later: folder
// keeps the separator, name is the rest. Without one the folder is empty and
// the name is the whole path.
void SplitDirectoryAndName(const std::string& path, std::string& folder, std::string& name);

// Keeps path up to and including its last space, '/' or '\' (a space counts
// as a cut too); empty when none occurs.
void StripToFolder(std::string& path);
