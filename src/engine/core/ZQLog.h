#pragma once
#include <string>

// The log file "log.txt" in the user data folder of the published settings
// manager. Each message opens the file for appending and closes it again, so
// lines from several threads never share a stream. Without a settings manager
// nothing is written.

// printf-style; the result (cut to 2047 bytes) gets CR LF appended. Outside
// text must go in through "%s", never as the format itself.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends the text exactly as given (no line end added).
void LogString(const char* text);

// Hooks for development traces; they show nothing in a release.
void DebugTrace(const char* text);
void DebugMessage(const char* text);

// Where the log goes for the published settings manager; empty without one.
std::string LogFilePath();
