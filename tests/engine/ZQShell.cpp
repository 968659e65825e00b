/*
 * Checks which addresses may be handed to the desktop, how they are handed over, and what becomes
 * of a started process. The opening tests swap in a recording or failing starter, so they launch
 * nothing; the last one runs a real program and watches /proc.
 */
#include "engine/core/ZQShell.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ZQShell, OnlyWebAddressesAreOpenable) {
    struct Case {
        std::string address;
        bool openable;
    };
    // The scheme matches in any case and needs a host after it; spaces and control characters are
    // refused anywhere. The \x7F escape ends at the m, which is no hex digit.
    const std::vector<Case> cases = {
        {"http://www.example.com/", true},
        {"https://example.com/news?id=5&x=%20", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"http://example.com/a b", false},
        {"http://example.com/\n--option", false},
        {"http://exa\x7Fmple.com", false},
        {" http://example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsOpenableAddress(c.address), c.openable);
    }
}

TEST(ZQShell, StartsXdgOpenWithTheAddressAsItsOneArgument) {
    std::vector<std::vector<std::string>> started;
    const ZQProcessStarter record = [&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    };
    // The shell metacharacters must arrive unsplit in one argv element. The refused address after
    // it must not reach the starter, so one start is recorded.
    EXPECT_TRUE(OpenWithShell("https://example.com/a;b|c$(d)", record));
    EXPECT_FALSE(OpenWithShell("file:///etc/passwd", record));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://example.com/a;b|c$(d)"}));

    const ZQProcessStarter failing = [](const std::vector<std::string>&) { return false; };
    EXPECT_FALSE(OpenWithShell("https://example.com/", failing));
}

// A started program is reaped once it exits, without anyone waiting for it
// and without a later start: its process entry goes away.
TEST(ZQShell, StartedProgramIsReapedWhenItExits) {
    pid_t pid = 0;
    ASSERT_TRUE(StartProcess({"true"}, &pid));
    ASSERT_GT(pid, 0);
    const std::string entry = "/proc/" + std::to_string(pid);
    bool gone = false;
    // A zombie keeps its /proc entry, so the entry vanishes only after reaping. Polls for about 5
    // seconds (500 × 10 ms).
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = ::access(entry.c_str(), F_OK) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "process " << pid << " was left as a zombie";
    EXPECT_FALSE(StartProcess({"kolvane-no-such-program"}, nullptr));
    EXPECT_FALSE(StartProcess({}, nullptr));
}
