#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQFileManager.h"

// One thread's view of all its files: the mounted managers, asked in mount
// order. The disk manager is mounted first, so a loose file wins over an
// archive member of the same name. A file opened here is closed here, on the
// same thread.
class ZQFileSystem {
public:
    ZQFileSystem() = default;
    // Destroys the managers newest first: an archive manager closes its
    // archive through the managers mounted before it.
    virtual ~ZQFileSystem();
    ZQFileSystem(const ZQFileSystem&) = delete;
    ZQFileSystem& operator=(const ZQFileSystem&) = delete;

    // The first manager that opens the path wins; null when none does.
    virtual ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags flags);
    // kClosed by the manager that owns the file, kNotMine when none does
    // (the file is then left alone).
    virtual int32_t CloseFile(ZQFile* file);
    // Every manager appends its matches, in mount order; a name may appear
    // once per manager. Return 0.
    virtual int32_t FindFiles(const std::string& pattern, const std::string& subFolder, bool recurse,
                              std::vector<std::string>& out);
    virtual int32_t FindFolders(const std::string& folder, std::vector<std::string>& out);

    // Sets the manager's root and appends it: 1, or 0 for a null manager.
    int32_t Mount(std::unique_ptr<ZQFileManager> manager, const std::string& root);

    size_t GetManagerCount() const { return managers.size(); }
    ZQFileManager* GetManager(size_t index) const { return managers.at(index).get(); }

private:
    std::vector<std::unique_ptr<ZQFileManager>> managers;
};

// The calling thread's file system, set once by each thread before its first
// file access and never shared with another thread.
extern thread_local ZQFileSystem* CurrentFileSystem;
