#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZQFile;

// The open mode given to every open. Append wins over read and write; callers
// use 5 (read, binary), 6 (write, binary) and 1 (read, text).
using ZQFileOpenFlags = uint32_t;
namespace ZQFileOpen {
inline constexpr ZQFileOpenFlags Read = 1;
inline constexpr ZQFileOpenFlags Write = 2;
inline constexpr ZQFileOpenFlags Binary = 4;
inline constexpr ZQFileOpenFlags Append = 8;
}  // namespace ZQFileOpen

// One source of files (the disk, one archive) mounted into a ZQFileSystem.
// Paths are relative, with '\' or '/' between folders, and are looked up
// under the manager's root.
class ZQFileManager {
public:
    // CloseFile's answers: the file was this manager's and is gone, or it is
    // someone else's and was left alone.
    static constexpr int32_t kClosed = 1;
    static constexpr int32_t kNotMine = 2;

    virtual ~ZQFileManager() = default;
    ZQFileManager(const ZQFileManager&) = delete;
    ZQFileManager& operator=(const ZQFileManager&) = delete;

    // Null when the path is not this manager's or the mode is refused.
    virtual ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags flags) = 0;
    virtual int32_t CloseFile(ZQFile* file) = 0;
    // Appends the matching names to out, each one a path that OpenFile takes
    // back as it stands; returns 0.
    virtual int32_t FindFiles(const std::string& pattern, const std::string& subFolder, bool recurse,
                              std::vector<std::string>& out) = 0;
    // Appends the names of the sub-folders of folder; a source without
    // folders lists nothing.
    virtual int32_t FindFolders(const std::string& folder, std::vector<std::string>& out);
    virtual void SetRoot(const std::string& newRoot) { root = newRoot; }

    const std::string& GetRoot() const { return root; }

protected:
    ZQFileManager() = default;

    std::string root;
};

// The disk manager of this platform, rooted at the working directory: what
// code outside the platform layer mounts, without knowing the class.
std::unique_ptr<ZQFileManager> CreateDiskFileManager();
