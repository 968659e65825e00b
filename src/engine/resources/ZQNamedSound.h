#pragma once
#include <string>

struct ZQSoundEntry;

// A sound that a type names in its definition: opened through the asset
// cache with the type's resources and let go with them.
struct ZQNamedSound {
    std::string name;
    ZQSoundEntry* entry = nullptr;

    // Opens the named sound once; an empty name or no cache opens nothing.
    void Open();
    void Release();
};
