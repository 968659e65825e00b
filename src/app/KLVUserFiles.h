#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a regular file of the user's folders whole, without following a
// link; false when it cannot be read or holds more than maxBytes.
bool ReadUserFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes);
// The files below folder (recursively, never through a link) whose names end
// in extension, sorted.
std::vector<std::string> FindUserFiles(const std::string& folder, const std::string& extension);
// Replaces the file whole (a new file renamed over it); on failure the old
// file stays and a line naming what (e.g. "Player file") is logged.
bool ReplaceUserFile(const std::string& path, const std::vector<uint8_t>& bytes, unsigned mode, const char* what);
