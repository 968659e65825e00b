#include "engine/core/ZQShell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "engine/core/ZQLog.h"
#include "engine/core/ZQText.h"

extern char** environ;

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Each handler is waited for by a small thread of its own, so it is reaped
// as soon as it exits (no zombie is left behind) while the caller never
// waits on a browser. The thread holds nothing but the child's id, so it may
// outlive every object of the program.
void ReapWhenDone(pid_t pid) {
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

bool IsOpenableAddress(const std::string& address) {
    size_t hostStart = 0;
    if (StartsWithNoCase(address, "https://")) hostStart = 8;
    else if (StartsWithNoCase(address, "http://")) hostStart = 7;
    else return false;
    if (hostStart >= address.size() || address[hostStart] == '/') return false;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F) return false;
    }
    return true;
}

bool StartProcess(const std::vector<std::string>& argv, pid_t* started) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    ReapWhenDone(pid);
    if (started) *started = pid;
    return true;
}

bool OpenWithShell(const std::string& address) {
    return OpenWithShell(address, [](const std::vector<std::string>& argv) { return StartProcess(argv, nullptr); });
}

bool OpenWithShell(const std::string& address, const ZQProcessStarter& start) {
    if (!IsOpenableAddress(address)) {
        LogMessage("Refused to open \"%s\": only http and https addresses are opened.", address.c_str());
        return false;
    }
    if (!start({"xdg-open", address})) {
        LogMessage("Unable to start xdg-open for \"%s\".", address.c_str());
        return false;
    }
    return true;
}
