/*
 * Forwards each file request to the mounted managers in mount order. Opening and closing stop at
 * the first manager that accepts, while the two searches visit every manager and append to one
 * shared list.
 */
#include "engine/files/ZQFileSystem.h"

thread_local ZQFileSystem* CurrentFileSystem = nullptr;

ZQFileSystem::~ZQFileSystem()
{
    // Newest first, and each one out of the list before it goes, so that an
    // archive manager closing its archive only reaches managers still alive.
    while (!managers.empty()) {
        std::unique_ptr<ZQFileManager> last = std::move(managers.back());
        managers.pop_back();
        last.reset();
    }
}

ZQFile* ZQFileSystem::OpenFile(const std::string& path, ZQFileOpenFlags flags)
{
    for (auto& manager : managers) {
        if (ZQFile* file = manager->OpenFile(path, flags))
            return file;
    }
    return nullptr;
}

int32_t ZQFileSystem::CloseFile(ZQFile* file)
{
    // A manager that does not own the file answers kNotMine, so the loop moves on until the owner
    // is found.
    for (auto& manager : managers) {
        if (manager->CloseFile(file) == ZQFileManager::kClosed)
            return ZQFileManager::kClosed;
    }
    return ZQFileManager::kNotMine;
}

int32_t ZQFileSystem::FindFiles(const std::string& pattern, const std::string& subFolder, bool recurse,
                                std::vector<std::string>& out)
{
    for (auto& manager : managers)
        manager->FindFiles(pattern, subFolder, recurse, out);
    return 0;
}

int32_t ZQFileSystem::FindFolders(const std::string& folder, std::vector<std::string>& out)
{
    for (auto& manager : managers)
        manager->FindFolders(folder, out);
    return 0;
}

int32_t ZQFileSystem::Mount(std::unique_ptr<ZQFileManager> manager, const std::string& root)
{
    if (!manager)
        return 0;
    // The root is set before the move, because manager is null once it has been moved into the
    // list.
    manager->SetRoot(root);
    managers.push_back(std::move(manager));
    return 1;
}
