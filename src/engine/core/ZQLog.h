#pragma once
#include <cstdint>
#include <string>

// The log file "log.txt" in the user data folder of the published settings
// manager. Each message opens the file for appending and closes it again, so
// lines from several threads never share a stream. Without a settings manager
// nothing is written. The file is created readable by its owner only (it
// holds peer addresses); past kLogCapBytes it is renamed to log.old.txt and
// a new one begins. Every line starts with the local time to the
// millisecond.

constexpr uint64_t kLogCapBytes = uint64_t(4) << 20;
constexpr uint32_t kLogBurstLines = 50;
constexpr uint32_t kLogLinesPerSecond = 10;

// printf-style; the result (cut to 2047 bytes) gets CR LF appended. Outside
// text must go in through "%s", never as the format itself. Each call site
// (told apart by its format) writes a burst of kLogBurstLines, then at most
// kLogLinesPerSecond lines a second: a flood of refusals cannot grow the file
// without bound. The lines held back are counted and reported with the next
// one written.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The per-site budget LogMessage keeps, for the program's other logs (a
// hosted room's) to share: true when the site, told apart by its format,
// may write a line now; *held gets the lines it held back since its last.
bool TakeLogLine(const char* format, uint32_t* held);

// Appends the text exactly as given (no line end added); a text that starts
// a line gets the time in front.
void LogString(const char* text);

// Hooks for development traces; they show nothing in a release.
void DebugTrace(const char* text);
void DebugMessage(const char* text);

// Where the log goes for the published settings manager; empty without one.
std::string LogFilePath();

// The clock the per-site limits count seconds on (ms); null for the steady
// clock. Tests set their own.
using LogClock = uint64_t (*)();
void SetLogClock(LogClock clock);
