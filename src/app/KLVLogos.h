#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/ZQGuid.h"

// One logo: its id, whether this user imported it and whether the user's
// logo files keep it, and its two images in the logo image set (-1 none).
struct LogoEntry {
    ZQGuid id;
    uint8_t custom = 0;
    uint8_t saved = 0;
    int32_t smallImage = -1;
    int32_t largeImage = -1;
    bool HasImage() const { return smallImage >= 0 || largeImage >= 0; }
};

// The game's logos in load order: the game's own first, then the user's.
class KLVLogoList {
public:
    // Images of at most this width are small, wider than kLargeAbove large.
    static constexpr int32_t kSmallMax = 64;
    static constexpr int32_t kLargeAbove = 127;

    LogoEntry* Find(const ZQGuid& id);
    const LogoEntry* Find(const ZQGuid& id) const;
    bool HasImage(const ZQGuid& id) const
    {
        const LogoEntry* entry = Find(id);
        return entry && entry->HasImage();
    }

    std::vector<LogoEntry> entries;
};
