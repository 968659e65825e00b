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

// One budget for each call site, found by its format's address; two sites
// that meet in a slot share one budget, which only makes both stricter. A
// site may write a burst of lines, then a few a second.
struct SiteBudget {
    double lines = double(kLogBurstLines);
    uint64_t stamp = 0;
    uint32_t held = 0;
    bool used = false;
};
constexpr size_t kSiteSlots = 512;
std::mutex budgetMutex;
std::array<SiteBudget, kSiteSlots> budgets;  // under budgetMutex

}  // namespace

bool TakeLogLine(const char* format, uint32_t* held)
{
    const auto address = reinterpret_cast<uintptr_t>(format);
    const uint64_t now = NowMs();
    std::lock_guard<std::mutex> lock(budgetMutex);
    SiteBudget& budget = budgets[(address ^ (address >> 9)) % kSiteSlots];
    if (budget.used && now > budget.stamp)
        budget.lines = std::min(double(kLogBurstLines),
                                budget.lines + double(now - budget.stamp) * kLogLinesPerSecond / 1000.0);
    budget.stamp = now;
    budget.used = true;
    if (budget.lines < 1.0) {
        ++budget.held;
        return false;
    }
    budget.lines -= 1.0;
    *held = budget.held;
    budget.held = 0;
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
