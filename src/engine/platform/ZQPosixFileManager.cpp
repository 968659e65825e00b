#include "engine/platform/ZQPosixFileManager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/ZQPaths.h"
#include "engine/files/ZQFile.h"
#include "engine/files/ZQPathCompare.h"

struct ZQPosixFileManager::Ancestor {
    dev_t device;
    ino_t inode;
};

namespace {

struct DirectoryEntry {
    std::string name;
    bool isFolder;
};

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The folder the host calls "" is the working directory.
const char* HostFolder(const std::string& folder)
{
    return folder.empty() ? "." : folder.c_str();
}

bool IsFolder(const std::string& hostPath)
{
    struct stat info;
    return stat(HostFolder(hostPath), &info) == 0 && S_ISDIR(info.st_mode);
}

// Every name but "." and "..", sorted: readdir's order differs from one file
// system to the next, and the first match must not.
std::vector<std::string> ListNames(const std::string& hostFolder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(HostFolder(hostFolder));
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return PathSortsBefore(a, b); });
    return names;
}

std::vector<DirectoryEntry> ListFolder(const std::string& hostFolder)
{
    std::vector<DirectoryEntry> entries;
    for (std::string& name : ListNames(hostFolder)) {
        bool isFolder = IsFolder(Join(hostFolder, name));
        entries.push_back({std::move(name), isFolder});
    }
    return entries;
}

}  // namespace

// A listing is kept only once its folder has stood unchanged this long, so a
// change made within the same tick of a coarse file clock is never missed.
constexpr time_t kSettledSeconds = 3;

// The name in hostFolder that equals component without regard to case: the
// exact spelling when it exists, else the first in sorted order.
bool ZQPosixFileManager::MatchComponent(const std::string& hostFolder, const std::string& component,
                                        std::string& found) const
{
    struct stat info;
    if (stat(Join(hostFolder, component).c_str(), &info) == 0) {
        found = component;
        return true;
    }
    if (stat(HostFolder(hostFolder), &info) != 0)
        return false;
    auto first = [&](const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (ComparePaths(name, component) == 0) {
                found = name;
                return true;
            }
        }
        return false;
    };
    const std::lock_guard<std::mutex> guard(listingLock);
    auto kept = listings.find(hostFolder);
    if (kept != listings.end() && kept->second.device == info.st_dev && kept->second.inode == info.st_ino &&
        kept->second.changed.tv_sec == info.st_mtim.tv_sec && kept->second.changed.tv_nsec == info.st_mtim.tv_nsec)
        return first(kept->second.names);
    std::vector<std::string> names = ListNames(hostFolder);
    const bool matched = first(names);
    if (time(nullptr) - info.st_mtim.tv_sec >= kSettledSeconds)
        listings[hostFolder] = Listing{info.st_dev, info.st_ino, info.st_mtim, std::move(names)};
    else if (kept != listings.end())
        listings.erase(kept);
    return matched;
}

ZQPosixFileManager::ZQPosixFileManager() = default;
ZQPosixFileManager::~ZQPosixFileManager() = default;

std::string ZQPosixFileManager::ModeFor(ZQFileOpenFlags flags)
{
    const char* access = "";
    if (flags & ZQFileOpen::Append)
        access = "a+";
    else if ((flags & ZQFileOpen::Read) && (flags & ZQFileOpen::Write))
        access = "r+";
    else if (flags & ZQFileOpen::Read)
        access = "r";
    else if (flags & ZQFileOpen::Write)
        access = "w";
    // Made from its parts in one go: GCC 12 takes an assignment of a short
    // literal, inlined, for an overlapping copy (-Wrestrict).
    std::string mode(access);
    if (flags & ZQFileOpen::Binary)
        mode.push_back('b');
    return mode;
}

std::string ZQPosixFileManager::RootFolder() const
{
    std::string folder = root;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

bool ZQPosixFileManager::ResolvePath(const std::string& path, bool mayCreate, std::string& hostPath) const
{
    // The system stops a name at its first NUL byte: "a.ent\0x" would open
    // a.ent, and "\0x" the root folder itself.
    if (path.empty() || IsPathSeparator(path.front()) || path.find('\0') != std::string::npos)
        return false;
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        std::string component = path.substr(start, end - start);
        if (component == "..")
            return false;
        if (!component.empty() && component != ".")
            components.push_back(component);
        start = end + 1;
    }
    std::string host = RootFolder();
    for (size_t i = 0; i < components.size(); ++i) {
        std::string found;
        bool last = i + 1 == components.size();
        if (!MatchComponent(host, components[i], found)) {
            if (!(last && mayCreate))
                return false;
            found = components[i];
        }
        host = Join(host, found);
    }
    hostPath = host;
    return true;
}

ZQFile* ZQPosixFileManager::OpenFile(const std::string& path, ZQFileOpenFlags flags)
{
    std::string mode = ModeFor(flags);
    // The C library refuses a mode that neither reads, writes nor appends.
    if (mode.empty() || mode.front() == 'b')
        return nullptr;
    bool creates = mode.front() != 'r';
    std::string hostPath;
    if (!ResolvePath(path, creates, hostPath) || IsFolder(hostPath))
        return nullptr;
    FILE* stream = std::fopen(hostPath.c_str(), mode.c_str());
    if (!stream)
        return nullptr;
    openFiles.push_back(std::make_unique<ZQFileLE>(stream));
    return openFiles.back().get();
}

int32_t ZQPosixFileManager::CloseFile(ZQFile* file)
{
    auto found = std::find_if(openFiles.begin(), openFiles.end(),
                              [file](const std::unique_ptr<ZQFileLE>& open) { return open.get() == file; });
    if (!file || found == openFiles.end())
        return kNotMine;
    std::fflush((*found)->GetStream());
    openFiles.erase(found);
    return kClosed;
}

int32_t ZQPosixFileManager::FindFiles(const std::string& pattern, const std::string& subFolder, bool recurse,
                                      std::vector<std::string>& out)
{
    // An absolute pattern names nothing under the root; let through, it
    // would match nothing here but everything in each sub-folder, where it
    // is joined onto the folder's name.
    if (!pattern.empty() && IsPathSeparator(pattern.front()))
        return 0;
    std::vector<Ancestor> ancestors;
    FindFilesIn(pattern, subFolder, recurse, out, ancestors);
    return 0;
}

void ZQPosixFileManager::FindFilesIn(const std::string& pattern, const std::string& subFolder, bool recurse,
                                     std::vector<std::string>& out, std::vector<Ancestor>& ancestors) const
{
    std::string folderPart;
    std::string namePart;
    SplitDirectoryAndName(pattern, folderPart, namePart);
    std::string hostFolder = RootFolder();
    if (!folderPart.empty() && !ResolvePath(folderPart, false, hostFolder))
        return;
    struct stat info;
    if (stat(HostFolder(hostFolder), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    std::vector<DirectoryEntry> entries = ListFolder(hostFolder);
    if (recurse) {
        // A folder linked back into its own ancestors would recurse forever.
        for (const Ancestor& ancestor : ancestors) {
            if (ancestor.device == info.st_dev && ancestor.inode == info.st_ino)
                return;
        }
        ancestors.push_back({info.st_dev, info.st_ino});
        for (const DirectoryEntry& entry : entries) {
            if (entry.isFolder)
                FindFilesIn(folderPart + entry.name + "\\" + namePart, subFolder + entry.name + "\\", true, out,
                            ancestors);
        }
        ancestors.pop_back();
    }
    for (const DirectoryEntry& entry : entries) {
        if (MatchesFilePattern(namePart, entry.name))
            out.push_back(subFolder + entry.name);
    }
}

int32_t ZQPosixFileManager::FindFolders(const std::string& folder, std::vector<std::string>& out)
{
    std::string hostFolder = RootFolder();
    if (!folder.empty() && !ResolvePath(folder, false, hostFolder))
        return 0;
    for (const DirectoryEntry& entry : ListFolder(hostFolder)) {
        if (entry.isFolder)
            out.push_back(entry.name);
    }
    return 0;
}

std::unique_ptr<ZQFileManager> CreateDiskFileManager() { return std::make_unique<ZQPosixFileManager>(); }
