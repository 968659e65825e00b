#include "engine/core/ZQShell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ZQShell, OnlyWebAddressesAreOpenable) {
    struct Case {
        std::string address;
        bool openable;
    };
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
    EXPECT_TRUE(OpenWithShell("https://example.com/a;b|c$(d)", record));
    EXPECT_FALSE(OpenWithShell("file:///etc/passwd", record));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://example.com/a;b|c$(d)"}));

    const ZQProcessStarter failing = [](const std::vector<std::string>&) { return false; };
    EXPECT_FALSE(OpenWithShell("https://example.com/", failing));
}
