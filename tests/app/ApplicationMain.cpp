#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    explicit RunningGame(const FileTestFolder& folder, const std::string& videoDriver = "dummy",
                         const std::string& workFolder = "", const std::string& display = "") {
        std::vector<std::string> env = {
            "SDL_VIDEODRIVER=" + videoDriver,
            "SDL_AUDIODRIVER=dummy",
            "XDG_CONFIG_HOME=" + folder.Join("config"),
            "XDG_DATA_HOME=" + folder.Join("data"),
            "KOLVANE_COMMON_DIR=" + folder.Join("common"),
            "HOME=" + folder.Path(),
        };
        if (!display.empty()) {
            env.push_back("DISPLAY=" + display);
            // The X and D-Bus client libraries keep allocations to the end;
            // leaks are checked by the runs without a display.
            env.push_back("ASAN_OPTIONS=detect_leaks=0");
            // A virtual X server has no GPU: SDL's own software renderer keeps
            // the system's GL driver, whose threads the sanitizers cannot see
            // into, out of the run.
            env.push_back("SDL_RENDER_DRIVER=software");
            env.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
        }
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
        posix_spawn_file_actions_addchdir_np(&actions, workFolder.empty() ? folder.Path().c_str() : workFolder.c_str());
        // What the program prints goes to a file of the test's, to be shown
        // when it ends before its time.
        outputPath = folder.Join("output.txt");
        logPath = folder.Join("data") + "/Moravest/Kolvane/log.txt";
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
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
    // How it ended, the last of what it printed and of its log, for a
    // failure message: a game that ends cleanly says why only in its log.
    std::string Ending() const {
        return (reaped ? "status " + std::to_string(exitStatus) : std::string("still running")) + ", output:\n" +
               Tail(outputPath) + "\nlog:\n" + Tail(logPath);
    }

private:
    static std::string Tail(const std::string& path) {
        std::ifstream file(path);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }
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
    std::string outputPath;
    std::string logPath;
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

// A command's standard output; empty when it failed. The commands are
// fixed strings of this file.
std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    return text;
}

bool OnPath(const char* tool) { return !Output(std::string("command -v ") + tool).empty(); }

// A virtual X server on a display of its own, for as long as it lives.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int n = 60 + int(getpid() % 200); n < 400 && !started; n += 7) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0) continue;
            name = ":" + std::to_string(n);
            std::string exe = "Xvfb";
            std::string screen = "640x480x24";
            std::vector<char*> argv = {exe.data(), name.data(), const_cast<char*>("-screen"), const_cast<char*>("0"),
                                       screen.data(), const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                                       const_cast<char*>("-noreset"), nullptr};
            if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) return;
            // Started once it answers a client: its socket can stand before
            // it listens (one left by a server that was killed), and a game
            // that cannot reach the display ends at once, cleanly. Without
            // -noreset the server starts over when that client leaves, and a
            // game that connects meanwhile cannot open its window.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!started && std::chrono::steady_clock::now() < until && Running()) {
                started = !Output("DISPLAY=" + name + " xdotool getdisplaygeometry 2>/dev/null").empty();
                if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!started) Stop();
        }
    }
    ~VirtualDisplay() { Stop(); }
    bool Started() const { return started; }
    const std::string& Name() const { return name; }

private:
    bool Running() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
        return pid > 0;
    }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid = -1;
    bool started = false;
    std::string name;
};

TEST(ApplicationMain, ShowsItsWindowUnderAVirtualXServerAndQuitsCleanly) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are missing (./build.sh test installs them)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Started());
    FileTestFolder folder;
    RunningGame game(folder, "x11", KV_DATA_DIR, display.Name());
    ASSERT_TRUE(game.Started());
    std::string window;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (window.empty() && game.Alive() && std::chrono::steady_clock::now() < until) {
        window = Output("DISPLAY=" + display.Name() + " xdotool search --name '^Kolvane$' 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no window titled Kolvane; the game: " << game.Ending();
    // Past the loading picture and the curl, the menu shows; keep a picture
    // of it for a person to see.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    if (OnPath("import")) {
        const std::string frames = std::string(KV_BUILD_DIR) + "/test-frames/Xvfb";
        std::filesystem::create_directories(frames);
        Output("DISPLAY=" + display.Name() + " import -window root " + frames + "/window.png 2>/dev/null");
    }
    ASSERT_TRUE(game.Alive());
    // Enter closes the first start's help; Escape on the menu then quits,
    // as the Quit button does.
    const std::string id = window.substr(0, window.find('\n'));
    const std::string xdotool = "DISPLAY=" + display.Name() + " xdotool ";
    // Typed as a keyboard would (not sent to the window), so focus it first.
    Output(xdotool + "windowfocus --sync " + id + " 2>/dev/null");
    Output(xdotool + "key Return 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Output(xdotool + "key Escape 2>/dev/null");
    ASSERT_TRUE(game.WaitForExit(std::chrono::seconds(30)));
    ASSERT_TRUE(WIFEXITED(game.Status())) << "status " << game.Status();
    EXPECT_EQ(WEXITSTATUS(game.Status()), 0);
}

}  // namespace
