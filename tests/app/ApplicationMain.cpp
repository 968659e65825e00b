#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FileTestFolder.h"

extern char** environ;

namespace {

// The real program, started headless from a fresh working folder, with its
// settings and user data kept inside that folder.
class RunningGame {
public:
    explicit RunningGame(const FileTestFolder& folder, const std::string& videoDriver = "dummy") {
        std::vector<std::string> env = {
            "SDL_VIDEODRIVER=" + videoDriver,
            "SDL_AUDIODRIVER=dummy",
            "XDG_CONFIG_HOME=" + folder.Join("config"),
            "XDG_DATA_HOME=" + folder.Join("data"),
            "KOLVANE_COMMON_DIR=" + folder.Join("common"),
            "HOME=" + folder.Path(),
        };
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            // Sanitizer settings pass through; nothing else of this process's.
            if (text.rfind("ASAN_", 0) == 0 || text.rfind("UBSAN_", 0) == 0 || text.rfind("PATH=", 0) == 0) {
                env.push_back(text);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = KV_GAME_EXE;
        char* argv[] = {exe.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
        started = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningGame() {
        if (started && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    bool Started() const { return started; }
    // True while the process has not ended.
    bool Alive() {
        if (reaped) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            exitStatus = status;
            return false;
        }
        return true;
    }
    void Signal(int signal) { kill(pid, signal); }
    // Waits at most the bound until the process catches the signal, so that
    // a slow start-up (sanitizers, a loaded machine) is not killed outright
    // by a signal sent before the program installed its handler.
    bool WaitUntilCatching(int signal, std::chrono::seconds bound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (Alive() && !Catches(signal)) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Catches(signal);
    }
    // Waits at most the bound for the end; false when it did not come.
    bool WaitForExit(std::chrono::seconds bound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (Alive()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    int Status() const { return exitStatus; }

private:
    bool Catches(int signal) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            return (caught >> (signal - 1)) & 1;
        }
        return false;
    }

    pid_t pid = -1;
    bool started = false;
    bool reaped = false;
    int exitStatus = -1;
};

TEST(ApplicationMain, StartsAndQuitsCleanlyWhenAskedToEnd) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        FileTestFolder folder;
        RunningGame game(folder);
        ASSERT_TRUE(game.Started());
        ASSERT_TRUE(game.WaitUntilCatching(signal, std::chrono::seconds(30)));
        // Still running after start-up: it opened its window and loops.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(game.Alive()) << "ended on its own with status " << game.Status();
        game.Signal(signal);
        ASSERT_TRUE(game.WaitForExit(std::chrono::seconds(30)));
        ASSERT_TRUE(WIFEXITED(game.Status())) << "status " << game.Status();
        EXPECT_EQ(WEXITSTATUS(game.Status()), 0);
    }
}

TEST(ApplicationMain, EndsCleanlyWhenNoWindowCanBeOpened) {
    FileTestFolder folder;
    RunningGame game(folder, "no-such-driver");
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForExit(std::chrono::seconds(30)));
    ASSERT_TRUE(WIFEXITED(game.Status())) << "status " << game.Status();
    EXPECT_EQ(WEXITSTATUS(game.Status()), 0);
}

}  // namespace
