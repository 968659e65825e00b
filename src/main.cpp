/*
 * Starts the program: seeds the random generator, then passes the arguments as one line to
 * ApplicationMain, whose result is the exit code.
 */
#include <chrono>
#include <string>

#include "app/ApplicationMain.h"
#include "engine/core/ZQRandom.h"

namespace {

// No quotes are added, so the arguments "a b" and "c" become a b c.
std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    SeedRandom(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    return ApplicationMain(JoinArguments(argc, argv));
}
