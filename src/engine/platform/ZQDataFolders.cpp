/*
 * Works out the folders for a program's settings, user data and common data from environment
 * variables, the home folder and fixed fallbacks. Each base gets company and product joined below
 * it, and an empty string passes through the chain to mean that no base was found. The user and
 * common lookups also try to create their folder, while the settings lookup does not touch the
 * disk beyond finding the home folder.
 */
#include "engine/platform/ZQDataFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

constexpr mode_t kFolderMode = 0700;

// An unset variable and an empty one both come back as an empty string.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string{value} : std::string{};
}

std::string HomeFolder() {
    const std::string home = Environment("HOME");
    if (!home.empty()) return home;
    std::vector<char> scratch(16384);
    passwd entry;
    passwd* found = nullptr;
    // A return of 0 with found still null means the user has no entry. pw_dir points into scratch,
    // so it is copied into the returned string before scratch is destroyed.
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// An XDG base: the variable when it holds an absolute path (relative ones are
// to be ignored), else the fallback below the home folder.
std::string XdgBase(const char* variable, const char* belowHome) {
    const std::string value = Environment(variable);
    if (!value.empty() && value.front() == '/') return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string{} : ZQDataFolders::JoinFolder(home, belowHome);
}

std::string ProgramFolder(const std::string& base, const std::string& company, const std::string& product) {
    // Joining onto an empty base would give "company/product/", a path relative to the working
    // directory.
    if (base.empty()) return {};
    return ZQDataFolders::JoinFolder(ZQDataFolders::JoinFolder(base, company), product);
}

bool IsWritableFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

std::string Created(const std::string& folder) {
    if (!folder.empty()) ZQDataFolders::CreateFolderTree(folder);
    return folder;
}

}  // namespace

namespace ZQDataFolders {

std::string JoinFolder(const std::string& folder, const std::string& sub) {
    std::string joined = folder;
    for (char& c : joined) {
        if (c == '\\') c = '/';
    }
    // An empty folder gets no slash, which would otherwise turn a relative path into one at the
    // root. For example, "a\b" with "c" gives "a/b/c/".
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    if (sub.empty()) return joined;
    for (const char c : sub) joined.push_back(c == '\\' ? '/' : c);
    if (joined.back() != '/') joined.push_back('/');
    return joined;
}

std::string ConfigFolder(const std::string& company, const std::string& product) {
    return ProgramFolder(XdgBase("XDG_CONFIG_HOME", ".config"), company, product);
}

std::string UserFolder(const std::string& company, const std::string& product, const std::string& sub) {
    const std::string folder = ProgramFolder(XdgBase("XDG_DATA_HOME", ".local/share"), company, product);
    return folder.empty() ? folder : Created(JoinFolder(folder, sub));
}

std::string CommonFolder(const std::string& company, const std::string& product, const std::string& sub) {
    const std::string chosen = Environment("KOLVANE_COMMON_DIR");
    // The override is used as given, with no company or product added below it.
    if (!chosen.empty()) return Created(JoinFolder(chosen, sub));
    // The shared folder counts only when the administrator has made it for
    // us; a game never creates system folders of its own accord.
    const std::string shared = ProgramFolder("/var/games", company, product);
    if (IsWritableFolder(shared)) return Created(JoinFolder(shared, sub));
    const std::string user = UserFolder(company, product, "common");
    return user.empty() ? user : Created(JoinFolder(user, sub));
}

bool CreateFolderTree(const std::string& path) {
    std::string prefix;
    // Runs one step past the end so that a last part without a trailing slash is made too: "/a/b"
    // makes "/a", then "/a/b".
    for (size_t i = 0; i <= path.size(); ++i) {
        const bool end = i == path.size();
        if (end || path[i] == '/' || path[i] == '\\') {
            if (!prefix.empty() && prefix != "/" && ::mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST)
                return false;
        }
        if (!end) prefix.push_back(path[i] == '\\' ? '/' : path[i]);
    }
    struct stat info;
    // EEXIST is also reported when a plain file has the name, so the final check insists on a
    // folder.
    return ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace ZQDataFolders
