#pragma once
#include <string>
#include <string_view>

#include "FileTestFolder.h"

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and KOLVANE_COMMON_DIR at a
// fresh temporary folder for one test, so nothing touches the real home, and
// puts the old values back afterwards.
class TestHomeFolders {
public:
    TestHomeFolders();
    ~TestHomeFolders();
    TestHomeFolders(const TestHomeFolders&) = delete;
    TestHomeFolders& operator=(const TestHomeFolders&) = delete;

    const FileTestFolder& Folder() const { return folder; }
    std::string Config() const { return folder.Join("config"); }
    std::string Data() const { return folder.Join("data"); }
    std::string Common() const { return folder.Join("common"); }
    std::string SettingsFile() const { return Config() + "/Moravest/Kolvane/settings.ini"; }
    std::string LogFile() const { return Data() + "/Moravest/Kolvane/log.txt"; }

    // Sets or (with null) clears one variable until the end of the test.
    static void Set(const char* name, const char* value);

private:
    FileTestFolder folder;
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    Saved saved[4];
};

// The log's text with the time taken off the front of each line; a line
// without one keeps its text, so that a missing stamp shows.
std::string WithoutLogStamps(const std::string& logText);
// True when the text is whole lines, each starting with a log stamp.
bool EveryLineStamped(const std::string& logText);
// True when the text starts with the shape: '#' stands for a digit, '_' for a
// digit or a space, anything else for itself.
bool TextHasShape(std::string_view text, std::string_view shape);
