#pragma once
// A scratch folder a fuzz target makes once a process, in memory where the
// system has such a folder: the readers under test save with a sync, which
// on a disk would cost more than the input itself.
#include <cstdlib>
#include <string>

// The folder's path, ending in '/'.
inline std::string FuzzScratchFolder(const char* name)
{
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/" + name + "_XXXXXX";
        if (mkdtemp(pattern.data()))
            return pattern + "/";
    }
    return "/tmp/";
}
