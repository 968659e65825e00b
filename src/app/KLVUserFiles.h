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
