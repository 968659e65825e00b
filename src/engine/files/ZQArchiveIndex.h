#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/files/ZQPathCompare.h"

// Where one member's bytes lie in its archive.
struct ZQArchiveEntry {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// An archive's directory as a balanced search tree ordered by ComparePaths,
// so an open costs one descent whatever the case or slashes of the name.
class ZQArchiveIndex {
public:
    // False (and the stored entry stays) when the name is already there.
    bool Insert(const ZQArchiveEntry& entry);
    // Null when no member has that name.
    const ZQArchiveEntry* Find(std::string_view path) const;
    void Clear() { entries.clear(); }
    size_t Size() const { return entries.size(); }

private:
    struct Less {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return ComparePaths(a, b) < 0; }
    };
    std::map<std::string, ZQArchiveEntry, Less> entries;
};
