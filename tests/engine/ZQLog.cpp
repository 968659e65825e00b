#include "engine/core/ZQLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/ZQFileSettingsManager.h"
#include "support/TestHomeFolders.h"

namespace {

class LogTest : public testing::Test {
protected:
    struct Publish {
        explicit Publish(ZQSettingsManager* s) { ZQSettingsManager::SetSingleton(s); }
        ~Publish() { ZQSettingsManager::SetSingleton(nullptr); }
    };

    LogTest() { SetLogClock(&Now); }
    ~LogTest() override { SetLogClock(nullptr); }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // The file with the time taken off the front of each line.
    std::string Logged() const { return WithoutLogStamps(Read(home.LogFile())); }

    // The per-site limits count seconds on this clock.
    static uint64_t Now() { return nowMs; }
    static inline uint64_t nowMs = 1000000;

    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    Publish published{&settings};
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

TEST_F(LogTest, EveryLineStartsWithTheLocalTimeToTheMillisecond) {
    LogMessage("first");
    LogString("half ");
    LogString("line\nnext\n");
    const std::string raw = Read(home.LogFile());
    EXPECT_TRUE(EveryLineStamped(raw)) << raw;
    EXPECT_EQ(Logged(), "first\r\nhalf line\nnext\n");
    // The date is today's, as the reader's wall clock shows it.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    EXPECT_EQ(raw.substr(0, 10), today);
}

TEST_F(LogTest, TheFileIsTheOwnersAlone) {
    LogMessage("peer 10.0.0.1");
    struct stat info {};
    ASSERT_EQ(::stat(home.LogFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A flood of one refusal writes a few lines a second and says how many it
// held back; another site keeps its own budget.
TEST_F(LogTest, ASiteWritesAFewLinesASecondAndCountsTheRest) {
    for (int i = 0; i < 1000; ++i)
        LogMessage("dropped %d", i);
    LogMessage("another site");
    nowMs += 1000;
    for (int i = 1000; i < 1020; ++i)
        LogMessage("dropped %d", i);
    std::string expected;
    for (uint32_t i = 0; i < kLogBurstLines; ++i)
        expected += "dropped " + std::to_string(i) + "\r\n";
    expected += "another site\r\n(" + std::to_string(1000 - kLogBurstLines) + " similar lines held back)\r\n";
    for (uint32_t i = 1000; i < 1000 + kLogLinesPerSecond; ++i)
        expected += "dropped " + std::to_string(i) + "\r\n";
    EXPECT_EQ(Logged(), expected);
    nowMs += 100000;
}

TEST_F(LogTest, AFullFileIsSetAsideAndANewOneBegins) {
    const std::string block(1 << 20, 'b');
    const std::string old = home.Data() + "/Moravest/Kolvane/log.old.txt";
    for (uint64_t written = 0; written < kLogCapBytes; written += block.size())
        LogString(block.c_str());
    EXPECT_FALSE(std::filesystem::exists(old));
    LogMessage("after");
    EXPECT_EQ(Logged(), "after\r\n");
    EXPECT_GE(std::filesystem::file_size(old), kLogCapBytes);
    // Only one old file is kept: the next rotation replaces it.
    for (uint64_t written = 0; written < kLogCapBytes; written += block.size())
        LogString(block.c_str());
    LogMessage("again");
    EXPECT_EQ(Logged(), "again\r\n");
    EXPECT_LT(std::filesystem::file_size(old), 2 * kLogCapBytes);
}

// A line its budget holds back costs nothing but its count: no folder is
// looked at or made for it. The next line it may write finds the folder
// again, however it went.
TEST_F(LogTest, ALineHeldBackTouchesNoFile) {
    const auto refuse = [](int i) { LogMessage("refused %d", i); };
    for (uint32_t i = 0; i < kLogBurstLines; ++i)
        refuse(int(i));
    const std::filesystem::path folder = std::filesystem::path(home.LogFile()).parent_path();
    std::filesystem::remove_all(folder);
    for (int i = 0; i < 500; ++i)
        refuse(i);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "a held line made the folder again";
    nowMs += 1000;
    refuse(500);
    EXPECT_EQ(Logged(), "(500 similar lines held back)\r\nrefused 500\r\n");
    nowMs += 100000;
}

// The budget is the site's for each source: a flood of one refusal from one
// peer holds back that peer's lines, not the same refusal of another; the
// flooder's count comes with its own next line.
TEST_F(LogTest, OneSourcesFloodHoldsBackOnlyItsOwnLines) {
    const auto refuse = [](const char* who) { LogMessage("refused from %s", who); };
    const uint64_t flooder = ZQLogSource::Peer(0x0100007F, 4000), member = ZQLogSource::Peer(0x0100007F, 4001);
    {
        const ZQLogSource from(flooder);
        for (int i = 0; i < 1000; ++i)
            refuse("flooder");
    }
    {
        const ZQLogSource from(member);
        refuse("member");
        EXPECT_EQ(ZQLogSource::Current(), member);
    }
    EXPECT_EQ(ZQLogSource::Current(), 0u) << "the program's own again";
    nowMs += 1000;
    {
        const ZQLogSource from(flooder);
        refuse("flooder");
    }
    std::string expected;
    for (uint32_t i = 0; i < kLogBurstLines; ++i)
        expected += "refused from flooder\r\n";
    expected += "refused from member\r\n(" + std::to_string(1000 - kLogBurstLines) +
                " similar lines held back)\r\nrefused from flooder\r\n";
    EXPECT_EQ(Logged(), expected);
    nowMs += 100000;
}

// Ever new sources (a spoofed flood) are bounded by the site's shared
// budget, in lines and in memory: the tables are fixed, the sources long
// gone are forgotten, and every line held back is still counted.
TEST_F(LogTest, EverNewSourcesAreBoundedByTheSitesSharedBudget) {
    constexpr uint32_t kSources = 100000, kEach = 3;
    for (uint32_t s = 0; s < kSources; ++s) {
        const ZQLogSource from(ZQLogSource::Peer(s, 9));
        for (uint32_t i = 0; i < kEach; ++i)
            LogMessage("spoofed %u", s);
    }
    const std::string flood = Logged();
    const uint32_t shared = kLogBurstLines * kLogSiteShare;
    EXPECT_EQ(size_t(std::count(flood.begin(), flood.end(), '\n')), size_t(shared));
    nowMs += 1000;
    {
        const ZQLogSource from(ZQLogSource::Peer(kSources, 9));
        LogMessage("spoofed %u", kSources);
    }
    const std::string after = Logged().substr(flood.size());
    EXPECT_EQ(after, "(" + std::to_string(kSources * kEach - shared) + " similar lines held back)\r\nspoofed " +
                         std::to_string(kSources) + "\r\n");
    nowMs += 100000;
}
