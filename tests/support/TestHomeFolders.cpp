/*
 * Moves four environment variables into a temporary folder for an object's lifetime, and checks or
 * strips the stamp that starts a log line. The constructor saves the old values before it
 * overwrites them, and the destructor writes them back through Set. The log functions walk the
 * text line by line and share StampAt, which rests on TextHasShape.
 */
#include "TestHomeFolders.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

const char* const kNames[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "KOLVANE_COMMON_DIR"};

// A log line's stamp, "2026-01-02 03:04:05.678 ".
constexpr std::string_view kStampShape = "####-##-## ##:##:##.### ";

bool StampAt(const std::string& text, size_t at) {
    // substr throws when at is past the end; at equal to the size gives an empty view, which has
    // no stamp.
    return at <= text.size() && TextHasShape(std::string_view(text).substr(at), kStampShape);
}

}  // namespace

TestHomeFolders::TestHomeFolders() {
    for (int i = 0; i < 4; ++i) {
        const char* value = std::getenv(kNames[i]);
        // had keeps an unset variable apart from one set to an empty string, so that the first is
        // cleared again and the second restored.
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
        // The newline is copied with its line; a last line without one runs to the end of the
        // text.
        const size_t next = end == std::string::npos ? logText.size() : end + 1;
        out.append(logText, line, next - line);
        line = next;
    }
    return out;
}

bool EveryLineStamped(const std::string& logText) {
    if (logText.empty() || logText.back() != '\n') return false;
    // The text is known to end in a newline, so find succeeds for every line and npos + 1 cannot
    // wrap to 0.
    for (size_t line = 0; line < logText.size(); line = logText.find('\n', line) + 1)
        if (!StampAt(logText, line)) return false;
    return true;
}

bool TextHasShape(std::string_view text, std::string_view shape) {
    if (text.size() < shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        const bool fits = shape[i] == '#' ? digit : shape[i] == '_' ? digit || text[i] == ' ' : text[i] == shape[i];
        if (!fits) return false;
    }
    return true;
}
