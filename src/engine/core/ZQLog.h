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
// (told apart by its format) writes, for each source (ZQLogSource), a burst
// of kLogBurstLines, then at most kLogLinesPerSecond lines a second; all
// sources together write kLogSiteShare times that. So a flood of refusals
// from one peer cannot grow the file without bound, and holds back only its
// own lines, not the same refusal of another peer. The lines held back are
// counted and reported with the next one written.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
constexpr uint32_t kLogSiteShare = 8;

// The source of the lines this thread logs while it stands (a peer's
// address and port, say), for the budgets: 0, the program itself, outside
// any. Nested sources give way to the inner one while it stands.
class ZQLogSource {
public:
    explicit ZQLogSource(uint64_t source);
    ~ZQLogSource();
    ZQLogSource(const ZQLogSource&) = delete;
    ZQLogSource& operator=(const ZQLogSource&) = delete;
    static uint64_t Current();
    // A peer as a source: its IPv4 address and port, as they are kept.
    static uint64_t Peer(uint32_t address, uint16_t port) { return uint64_t(address) << 16 | port | uint64_t(1) << 48; }

private:
    uint64_t previous;
};

// The budget LogMessage keeps, for the program's other logs (a hosted
// room's) to share: true when the site, told apart by its format, may
// write a line for this thread's source now; *held gets the lines of that
// site held back since its last (the source's own, and those the shared
// budget or a forgotten source held back).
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
