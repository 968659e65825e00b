#include "engine/core/ZQLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/ZQSettingsManager.h"

namespace {

// Lines from several threads may come at once; each is written whole.
std::mutex logMutex;

void AppendToLog(const char* text, size_t length) {
    const std::string path = LogFilePath();
    if (path.empty()) return;
    std::lock_guard<std::mutex> lock(logMutex);
    FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return;
    std::fwrite(text, 1, length, file);
    std::fclose(file);
}

}  // namespace

std::string LogFilePath() {
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    if (!settings) return {};
    const std::string folder = settings->GetUserDataFolder("");
    return folder.empty() ? std::string{} : folder + "log.txt";
}

void LogMessage(const char* format, ...) {
    constexpr size_t kLineBytes = 2048;
    char line[kLineBytes + 2];
    va_list arguments;
    va_start(arguments, format);
    const int wanted = std::vsnprintf(line, kLineBytes, format, arguments);
    va_end(arguments);
    if (wanted < 0) return;
    size_t length = std::strlen(line);
    line[length++] = '\r';
    line[length++] = '\n';
    AppendToLog(line, length);
}

void LogString(const char* text) {
    if (text) AppendToLog(text, std::strlen(text));
}

void DebugTrace(const char*) {}

void DebugMessage(const char*) {}
