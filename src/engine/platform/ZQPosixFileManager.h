#pragma once
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/files/ZQFileManager.h"

class ZQFileLE;

// The disk, under the root folder (empty: the working directory). Paths from
// data are written the Windows way, so '\' and '/' both separate folders and
// each component is matched without regard to case; an exact match is taken
// first, else the first of the differently cased names in sorted order.
// Absolute paths, ".." and names holding a NUL byte are refused: data never
// reaches outside the root or names another file than it spells.
// Listings come sorted, so the first match is the same on every machine.
class ZQPosixFileManager : public ZQFileManager {
public:
    ZQPosixFileManager();
    // Closes any file still open through this manager.
    ~ZQPosixFileManager() override;

    ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags flags) override;
    int32_t CloseFile(ZQFile* file) override;
    // Recursion lists the sub-folders first, depth first, each as
    // subFolder + "dir\" + name, so "sub\b.ent" comes before "a.ent".
    // '*' and '?' are wildcards; a trailing ".*" also matches a name without
    // an extension, so "*.*" lists everything.
    int32_t FindFiles(const std::string& pattern, const std::string& subFolder, bool recurse,
                      std::vector<std::string>& out) override;
    int32_t FindFolders(const std::string& folder, std::vector<std::string>& out) override;

    // The stdio mode for the flags: append "a+", read and write "r+", read
    // "r", write "w", then "b" for binary. A mode that neither reads, writes
    // nor appends ("", "b") opens nothing.
    static std::string ModeFor(ZQFileOpenFlags flags);
    // The host path that path names under the root, with every component
    // matched as described above; false when it does not exist (the last
    // component may be missing when mayCreate is set) or would leave the root.
    bool ResolvePath(const std::string& path, bool mayCreate, std::string& hostPath) const;

private:
    struct Ancestor;
    // A folder's sorted names as last listed, with what identifies that state
    // of the folder: the same folder, not changed since.
    struct Listing {
        dev_t device = 0;
        ino_t inode = 0;
        timespec changed{};
        std::vector<std::string> names;
    };
    bool MatchComponent(const std::string& hostFolder, const std::string& component, std::string& found) const;
    void FindFilesIn(const std::string& pattern, const std::string& subFolder, bool recurse,
                     std::vector<std::string>& out, std::vector<Ancestor>& ancestors) const;
    std::string RootFolder() const;

    std::vector<std::unique_ptr<ZQFileLE>> openFiles;
    // Every open of a name that is not spelt as on disk (each archive member
    // is first looked for here) would otherwise list its folder again.
    mutable std::mutex listingLock;
    mutable std::unordered_map<std::string, Listing> listings;
};
