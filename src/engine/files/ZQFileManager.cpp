/*
 * Supplies the base folder listing, which leaves the caller's list untouched.
 */
#include "engine/files/ZQFileManager.h"

int32_t ZQFileManager::FindFolders(const std::string&, std::vector<std::string>&)
{
    return 0;
}
