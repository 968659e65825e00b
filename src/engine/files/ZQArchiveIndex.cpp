/*
 * Stores directory entries under their own names and looks them up without copying the path.
 */
#include "engine/files/ZQArchiveIndex.h"

bool ZQArchiveIndex::Insert(const ZQArchiveEntry& entry)
{
    return entries.emplace(entry.name, entry).second;
}

const ZQArchiveEntry* ZQArchiveIndex::Find(std::string_view path) const
{
    auto found = entries.find(path);
    return found == entries.end() ? nullptr : &found->second;
}
