#include "engine/core/ZQShell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

#include "engine/core/ZQLog.h"
#include "engine/core/ZQText.h"

extern char** environ;

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::mutex childrenMutex;
std::vector<pid_t> children;

// Handlers we started that have exited since are reaped here, so none
// lingers as a zombie for long and the caller never waits on a browser.
// Only our own children are waited for.
void ReapFinishedChildren() {
    std::erase_if(children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool SpawnDetached(const std::vector<std::string>& argv) {
    std::lock_guard<std::mutex> lock(childrenMutex);
    ReapFinishedChildren();
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    children.push_back(pid);
    return true;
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

bool OpenWithShell(const std::string& address) { return OpenWithShell(address, SpawnDetached); }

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
