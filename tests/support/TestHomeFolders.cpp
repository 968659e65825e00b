#include "TestHomeFolders.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

const char* const kNames[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "KOLVANE_COMMON_DIR"};

// A log line's stamp, "2026-01-02 03:04:05.678 ": 'd' stands for a digit.
constexpr std::string_view kStampShape = "dddd-dd-dd dd:dd:dd.ddd ";

bool StampAt(const std::string& text, size_t at) {
    if (text.size() - at < kStampShape.size()) return false;
    for (size_t i = 0; i < kStampShape.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (kStampShape[i] == 'd' ? !std::isdigit(c) : c != static_cast<unsigned char>(kStampShape[i])) return false;
    }
    return true;
}

}  // namespace

TestHomeFolders::TestHomeFolders() {
    for (int i = 0; i < 4; ++i) {
        const char* value = std::getenv(kNames[i]);
        saved[i] = Saved{kNames[i], value != nullptr, value ? value : ""};
    }
    Set("HOME", folder.Join("home").c_str());
    Set("XDG_CONFIG_HOME", Config().c_str());
    Set("XDG_DATA_HOME", Data().c_str());
    Set("KOLVANE_COMMON_DIR", Common().c_str());
}

TestHomeFolders::~TestHomeFolders() {
    for (const Saved& s : saved) Set(s.name, s.had ? s.value.c_str() : nullptr);
}

void TestHomeFolders::Set(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

std::string WithoutLogStamps(const std::string& logText) {
    std::string out;
    size_t line = 0;
    while (line < logText.size()) {
        if (StampAt(logText, line)) line += kStampShape.size();
        const size_t end = logText.find('\n', line);
        const size_t next = end == std::string::npos ? logText.size() : end + 1;
        out.append(logText, line, next - line);
        line = next;
    }
    return out;
}
