// The disk manager's path resolver and its '*'/'?' matcher over untrusted
// names, on a small fixed folder tree whose names differ in case. The input
// is a pattern, a line end, then a path. Checked: the matcher agrees with a
// plain table-driven one; a resolved path never leaves the root; whatever a
// listing names matches the pattern and, for a pattern without a folder,
// opens again through the resolver.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ZQPaths.h"
#include "engine/files/ZQPathCompare.h"
#include "engine/platform/ZQPosixFileManager.h"

#include "FuzzCheck.h"

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// match[i][j]: the first i pattern bytes match the first j name bytes.
bool ReferenceMatch(std::string_view pattern, std::string_view name)
{
    std::vector<std::vector<char>> match(pattern.size() + 1, std::vector<char>(name.size() + 1, 0));
    match[0][0] = 1;
    for (size_t i = 1; i <= pattern.size(); ++i) {
        const char p = pattern[i - 1];
        match[i][0] = p == '*' && match[i - 1][0];
        for (size_t j = 1; j <= name.size(); ++j) {
            if (p == '*')
                match[i][j] = match[i - 1][j] || match[i][j - 1];
            else
                match[i][j] = (p == '?' || Lower(p) == Lower(name[j - 1])) && match[i - 1][j - 1];
        }
    }
    return match[pattern.size()][name.size()];
}

bool ReferenceFilePattern(std::string_view pattern, std::string_view name)
{
    if (ReferenceMatch(pattern, name))
        return true;
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           ReferenceMatch(pattern.substr(0, pattern.size() - 2), name);
}

void MakeFile(const std::string& path)
{
    if (FILE* file = std::fopen(path.c_str(), "w"))
        std::fclose(file);
}

// Built once per process under a fresh temporary folder.
const std::string& Root()
{
    static const std::string root = [] {
        char folder[] = "/tmp/kvfuzz_paths_XXXXXX";
        CHECK(::mkdtemp(folder) != nullptr);
        const std::string base = folder;
        for (const char* sub : {"/Resources", "/Resources/Images", "/resources", "/Sub", "/sub", "/Sub/deep"})
            ::mkdir((base + sub).c_str(), 0700);
        for (const char* file : {"/a.ent", "/A.ENT", "/noext", "/Resources/Images/Ball.BMP", "/resources/sound.wav",
                                 "/Sub/B.ENT", "/sub/c.ent", "/Sub/deep/x.y.z", "/.hidden"})
            MakeFile(base + file);
        return base;
    }();
    return root;
}

std::string LastComponent(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 512)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string pattern = input.substr(0, split);
    const std::string path = split == std::string::npos ? std::string() : input.substr(split + 1);

    CHECK(MatchesFilePattern(pattern, path) == ReferenceFilePattern(pattern, path));
    CHECK(ComparePaths(pattern, path) == -ComparePaths(path, pattern));

    ZQPosixFileManager disk;
    disk.SetRoot(Root());
    for (const bool mayCreate : {false, true}) {
        std::string host;
        if (disk.ResolvePath(path, mayCreate, host))
            CHECK(host.compare(0, Root().size() + 1, Root() + "/") == 0 || host == Root());
    }

    // Listed names are subFolder + name, so they open again as they stand
    // when the pattern names no folder of its own.
    std::vector<std::string> found;
    disk.FindFiles(pattern, "", true, found);
    std::string patternFolder;
    std::string patternName;
    SplitDirectoryAndName(pattern, patternFolder, patternName);
    const bool plainPattern = patternFolder.empty();
    for (const std::string& name : found) {
        std::string host;
        CHECK(!plainPattern || disk.ResolvePath(name, false, host));
        CHECK(MatchesFilePattern(patternName, LastComponent(name)));
    }
    found.clear();
    disk.FindFiles(pattern, path, false, found);
    std::vector<std::string> folders;
    disk.FindFolders(path, folders);
    return 0;
}
