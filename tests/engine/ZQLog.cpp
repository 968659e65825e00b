#include "engine/core/ZQLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/ZQFileSettingsManager.h"
#include "support/TestHomeFolders.h"

namespace {

class LogTest : public testing::Test {
protected:
    LogTest() { ZQSettingsManager::SetSingleton(&settings); }
    ~LogTest() override { ZQSettingsManager::SetSingleton(nullptr); }

    std::string Logged() const {
        std::ifstream in(home.LogFile(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
};

}  // namespace

TEST_F(LogTest, MessagesAreFormattedAndEndInCrLf) {
    EXPECT_EQ(LogFilePath(), home.LogFile());
    LogMessage("Error %d", 5);
    LogMessage("%s", "second");
    EXPECT_EQ(Logged(), "Error 5\r\nsecond\r\n");
}

TEST_F(LogTest, OutsideTextIsWrittenUnchanged) {
    const std::string hostile = "100% %s %n done";
    LogMessage("Name: %s", hostile.c_str());
    LogString(hostile.c_str());
    EXPECT_EQ(Logged(), "Name: " + hostile + "\r\n" + hostile);
}

TEST_F(LogTest, LongMessagesAreCutToTheLineBuffer) {
    const std::string longText(5000, 'x');
    LogMessage("%s", longText.c_str());
    EXPECT_EQ(Logged(), std::string(2047, 'x') + "\r\n");
}

TEST_F(LogTest, NothingIsWrittenWithoutASettingsManager) {
    ZQSettingsManager::SetSingleton(nullptr);
    LogMessage("lost %d", 1);
    LogString("lost");
    EXPECT_EQ(LogFilePath(), "");
    EXPECT_FALSE(std::filesystem::exists(home.LogFile()));
}
