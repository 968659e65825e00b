/*
 * Looks up paths without regard to case and splits them as text. FileExists cuts the path into
 * components and walks down folder by folder, backing out of a branch that lacks the rest.
 */
#include "engine/core/ZQPaths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "engine/files/ZQPathCompare.h"

namespace {

// Empty components vanish: "/data//a.txt" gives "data" and "a.txt". The leading separator is lost
// too, so FileExists checks for it separately.
std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (!IsPathSeparator(c)) {
            part.push_back(c);
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool Exists(const std::string& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) == 0;
}

std::string Child(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
}

// Matches parts[index..] below folder: the exact name first, then every entry
// that equals the part without regard to case or matches it as a wildcard.
bool ExistsBelow(const std::string& folder, const std::vector<std::string>& parts, size_t index) {
    if (index == parts.size()) return true;
    const std::string& part = parts[index];
    const std::string exact = Child(folder, part);
    // An exact match does not settle it: when "Data" lacks the remaining parts, a sibling "DATA"
    // may still hold them, so the folder scan follows.
    if (Exists(exact) && ExistsBelow(exact, parts, index + 1)) return true;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        // The exact name was already tried above, and the dot entries must not match a wildcard.
        if (name == "." || name == ".." || name == part) continue;
        if (MatchesFilePattern(part, name)) found = ExistsBelow(Child(folder, name), parts, index + 1);
    }
    ::closedir(dir);
    return found;
}

bool IsSplitPoint(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

bool FileExists(const std::string& path) {
    const std::vector<std::string> parts = SplitComponents(path);
    if (parts.empty()) return false;
    // A relative path starts from the empty folder, which Child joins without a slash and
    // ExistsBelow opens as ".".
    const std::string start = IsPathSeparator(path.front()) ? "/" : "";
    return ExistsBelow(start, parts, 0);
}

bool FileExistsIn(const std::string& folder, const std::string& name) { return FileExists(folder + "\\" + name); }

void SplitDirectoryAndName(const std::string& path, std::string& folder, std::string& name) {
    // The test comes before the decrement, so i runs from the last index down to 1. A separator at
    // index 0 does not count: "/a" gives an empty folder and the name "/a".
    for (size_t i = path.size(); i-- > 1;) {
        if (IsSplitPoint(path[i])) {
            folder = path.substr(0, i + 1);
            name = path.substr(i + 1);
            return;
        }
    }
    folder.clear();
    name = path;
}

void StripToFolder(std::string& path) {
    // "my file" becomes "my " here, since the space is a cut.
    const size_t cut = path.find_last_of(" /\\");
    if (cut == std::string::npos) path.clear();
    else path.resize(cut + 1);
}
