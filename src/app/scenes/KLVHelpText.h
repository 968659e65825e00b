#pragma once
#include <cstddef>
#include <string>

// The help boxes read at most this much of their file.
constexpr size_t kHelpTextLimit = 1023;

// The start of a help file of the calling thread's file system, as the
// message box shows it (up to its first NUL); false when it does not open.
bool ReadHelpText(const char* path, std::string* text);
