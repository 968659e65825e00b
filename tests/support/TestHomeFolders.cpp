#include "TestHomeFolders.h"

#include <cstdlib>
#include <regex>

namespace {

const char* const kNames[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "KOLVANE_COMMON_DIR"};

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
    static const std::regex stamp(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    return std::regex_replace(logText, stamp, "$1");
}
