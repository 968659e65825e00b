#include "engine/core/ZQLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "engine/core/ZQSettingsManager.h"

namespace {

// Lines from several threads may come at once; each is written whole.
std::mutex logMutex;
bool atLineStart = true;  // under logMutex
std::atomic<LogClock> logClock{nullptr};

uint64_t NowMs()
{
    if (const LogClock clock = logClock.load())
        return clock();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// "2026-12-16 14:39:42.123 ": the local time a reader after a fault
// compares with the clock on the wall.
size_t WriteStamp(char* out, size_t room)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    const size_t length = std::strftime(out, room, "%Y-%m-%d %H:%M:%S", &local);
    const int tail = std::snprintf(out + length, room - length, ".%03d ", int(ms));
    return tail < 0 ? length : length + size_t(tail);
}

// The path is found once for a settings manager and the home it was found
// under: finding it makes and checks every folder on the way, several
// system calls a line.
struct FoundPath {
    ZQSettingsManager* settings = nullptr;
    std::string dataHome, home, path;
};
std::mutex pathMutex;
FoundPath foundPath;  // under pathMutex

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void ForgetLogFolder()
{
    std::lock_guard<std::mutex> lock(pathMutex);
    foundPath = {};
}


// The full log goes aside once, so the file stays within about twice the cap.
bool IsFull(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && uint64_t(info.st_size) >= kLogCapBytes;
}

void SetAside(const std::string& path)
{
    const size_t cut = path.size() - std::strlen("log.txt");
    std::rename(path.c_str(), (path.substr(0, cut) + "log.old.txt").c_str());
}

int OpenLog(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t done = ::write(fd, text, length);
        if (done <= 0)
            return;
        text += done;
        length -= size_t(done);
    }
}

void AppendToLog(const char* text, size_t length)
{
    const std::string path = LogFilePath();
    if (path.empty() || length == 0)
        return;
    std::lock_guard<std::mutex> lock(logMutex);
    int fd = OpenLog(path);
    if (fd < 0 && errno == ENOENT) {
        // The folder went away since its path was found: made again once.
        ForgetLogFolder();
        if (LogFilePath() == path)
            fd = OpenLog(path);
    }
    if (fd >= 0 && IsFull(fd)) {
        ::close(fd);
        SetAside(path);
        fd = OpenLog(path);
    }
    if (fd < 0)
        return;
    // The stamp goes before every line the text begins.
    const char* end = text + length;
    while (text < end) {
        if (atLineStart) {
            char stamp[64];
            WriteAll(fd, stamp, WriteStamp(stamp, sizeof stamp));
        }
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        const char* stop = newline ? newline + 1 : end;
        WriteAll(fd, text, size_t(stop - text));
        atLineStart = newline != nullptr;
        text = stop;
    }
    ::close(fd);
}

// One budget for each call site and source, found by the format's address
// and the source, and one for each site shared by every source. A site may
// write a burst of lines, then a few a second, from each source; a source's
// budget is forgotten when a newer one needs its slot (it then starts full
// again, so the shared one bounds a flood from ever new sources). Two sites
// that meet in a shared slot share one budget, which only makes both
// stricter. Both tables are fixed: memory does not grow with the sources.
struct Bucket {
    double lines = 0.0;
    uint64_t stamp = 0;
    uint32_t held = 0;

    void Refill(uint64_t now, double burst, double perSecond)
    {
        if (now > stamp)
            lines = std::min(burst, lines + double(now - stamp) * perSecond / 1000.0);
        stamp = now;
    }
};
struct SourceBudget {
    uintptr_t site = 0;  // 0: unused
    uint64_t source = 0;
    Bucket bucket;
};
struct SiteBudget {
    Bucket bucket;
    bool used = false;
};
constexpr size_t kSiteSlots = 512;
constexpr size_t kSourceSlots = 4096;
constexpr size_t kSourceProbes = 8;
std::mutex budgetMutex;
std::array<SiteBudget, kSiteSlots> sites;            // under budgetMutex
std::array<SourceBudget, kSourceSlots> sourceSlots;  // under budgetMutex
thread_local uint64_t currentSource = 0;

uint64_t Mix(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    return value;
}

SiteBudget& SharedBudget(uintptr_t site) { return sites[(site ^ (site >> 9)) % kSiteSlots]; }

// The budget of the site and source: found, or made in a free slot or the
// stalest of those it may take (whose lines held back go to its site's
// shared budget, to be reported with that site's next line).
SourceBudget& FindSourceBudget(uintptr_t site, uint64_t source, uint64_t now)
{
    const size_t first = size_t(Mix(uint64_t(site) * 31 + source) % kSourceSlots);
    SourceBudget* stalest = nullptr;
    for (size_t probe = 0; probe < kSourceProbes; ++probe) {
        SourceBudget& slot = sourceSlots[(first + probe) % kSourceSlots];
        if (slot.site == site && slot.source == source)
            return slot;
        if (!stalest || (stalest->site != 0 && (slot.site == 0 || slot.bucket.stamp < stalest->bucket.stamp)))
            stalest = &slot;
    }
    if (stalest->site != 0)
        SharedBudget(stalest->site).bucket.held += stalest->bucket.held;
    *stalest = SourceBudget{site, source, Bucket{double(kLogBurstLines), now, 0}};
    return *stalest;
}

}  // namespace

ZQLogSource::ZQLogSource(uint64_t source) : previous(currentSource) { currentSource = source; }

ZQLogSource::~ZQLogSource() { currentSource = previous; }

uint64_t ZQLogSource::Current() { return currentSource; }

bool TakeLogLine(const char* format, uint32_t* held)
{
    const auto site = reinterpret_cast<uintptr_t>(format);
    const uint64_t now = NowMs();
    std::lock_guard<std::mutex> lock(budgetMutex);
    SiteBudget& shared = SharedBudget(site);
    if (!shared.used) {
        shared.bucket = Bucket{double(kLogBurstLines * kLogSiteShare), now, 0};
        shared.used = true;
    }
    shared.bucket.Refill(now, double(kLogBurstLines * kLogSiteShare), double(kLogLinesPerSecond * kLogSiteShare));
    SourceBudget& own = FindSourceBudget(site, currentSource, now);
    own.bucket.Refill(now, double(kLogBurstLines), double(kLogLinesPerSecond));
    if (own.bucket.lines < 1.0) {
        ++own.bucket.held;
        return false;
    }
    if (shared.bucket.lines < 1.0) {
        ++shared.bucket.held;
        return false;
    }
    own.bucket.lines -= 1.0;
    shared.bucket.lines -= 1.0;
    *held = own.bucket.held + shared.bucket.held;
    own.bucket.held = 0;
    shared.bucket.held = 0;
    return true;
}

void SetLogClock(LogClock clock) { logClock = clock; }


std::string LogFilePath()
{
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    if (!settings)
        return {};
    std::string dataHome = Variable("XDG_DATA_HOME"), home = Variable("HOME");
    std::lock_guard<std::mutex> lock(pathMutex);
    if (foundPath.settings != settings || foundPath.dataHome != dataHome || foundPath.home != home) {
        const std::string folder = settings->GetUserDataFolder("");
        foundPath = {settings, std::move(dataHome), std::move(home), folder.empty() ? std::string{} : folder + "log.txt"};
    }
    return foundPath.path;
}

void LogMessage(const char* format, ...)
{
    // The budget comes before any file work: a refused line costs nothing
    // but its count.
    if (!format || !ZQSettingsManager::GetSingleton())
        return;
    uint32_t held = 0;
    if (!TakeLogLine(format, &held) || LogFilePath().empty())
        return;
    constexpr size_t kLineBytes = 2048;
    char line[kLineBytes + 2];
    if (held) {
        const int length = std::snprintf(line, sizeof line, "(%u similar lines held back)\r\n", held);
        AppendToLog(line, size_t(length));
    }
    va_list arguments;
    va_start(arguments, format);
    const int wanted = std::vsnprintf(line, kLineBytes, format, arguments);
    va_end(arguments);
    if (wanted < 0)
        return;
    size_t length = std::strlen(line);
    line[length++] = '\r';
    line[length++] = '\n';
    AppendToLog(line, length);
}

void LogString(const char* text)
{
    if (text)
        AppendToLog(text, std::strlen(text));
}

void DebugTrace(const char*) {}

void DebugMessage(const char*) {}
