// kvpack: builds and lists ".zqa" archives.
//   kvpack pack <archive.zqa> <folder>... [--in <base> <file>...]...
//       every file under each folder, and each file named after "--in <base>"
//       (a path relative to base), stored under its path relative to its
//       folder or base
//   kvpack list <archive.zqa>
//       the members in directory order
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/files/ZQArchiveBuilder.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/files/ZQPathCompare.h"
#include "engine/platform/ZQPosixFileManager.h"

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: kvpack pack <archive.zqa> <folder>... [--in <base> <file>...]...\n"
                 "       kvpack list <archive.zqa>\n");
    return 2;
}

// Names are stored the way the game's data spells paths, with '\' between
// folders. Hidden files (".gitkeep", editor droppings) are not content.
bool MemberName(const fs::path& relative, std::string& name)
{
    name.clear();
    for (const fs::path& part : relative) {
        std::string text = part.string();
        if (text.empty() || text.front() == '.')
            return false;
        if (!name.empty())
            name += '\\';
        name += text;
    }
    return !name.empty();
}

// One source folder, serving only the files collected from it: the sources
// are asked in turn, and a stray file of an earlier folder (left by an older
// generator) must not stand in for a file that a later folder declares.
class SourceFolder : public ZQPosixFileManager {
public:
    ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags flags) override
    {
        return served.count(path) ? ZQPosixFileManager::OpenFile(path, flags) : nullptr;
    }

    std::set<std::string> served;
};

// False on a name that another source (or another spelling in the same
// folder) already gave, since only one of them could ever be opened.
bool AddName(const std::string& name, std::vector<std::string>& names, SourceFolder& source)
{
    for (const std::string& known : names) {
        if (ComparePaths(known, name) == 0) {
            std::fprintf(stderr, "kvpack: %s is given twice (as %s and %s)\n", name.c_str(), known.c_str(),
                         name.c_str());
            return false;
        }
    }
    names.push_back(name);
    source.served.insert(name);
    return true;
}

// Adds the regular files under folder.
bool CollectFolder(const fs::path& folder, std::vector<std::string>& names, SourceFolder& source)
{
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, error);
    if (error) {
        std::fprintf(stderr, "kvpack: cannot list %s: %s\n", folder.string().c_str(), error.message().c_str());
        return false;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            std::fprintf(stderr, "kvpack: cannot list %s: %s\n", folder.string().c_str(), error.message().c_str());
            return false;
        }
        std::string name;
        if (!it->is_regular_file() || !MemberName(fs::relative(it->path(), folder), name))
            continue;
        if (!AddName(name, names, source))
            return false;
    }
    return true;
}

// Adds one named file under base; it must exist, since a generator declared it.
bool CollectFile(const fs::path& base, const fs::path& relative, std::vector<std::string>& names,
                 SourceFolder& source)
{
    std::string name;
    // Normalised first, so "a/../../x" is seen for what it is; ".." is a hidden name.
    if (relative.is_absolute() || !MemberName(relative.lexically_normal(), name)) {
        std::fprintf(stderr, "kvpack: %s is not a plain relative path\n", relative.string().c_str());
        return false;
    }
    std::error_code error;
    if (!fs::is_regular_file(base / relative, error)) {
        std::fprintf(stderr, "kvpack: %s is missing\n", (base / relative).string().c_str());
        return false;
    }
    return AddName(name, names, source);
}

// The sources of one pack command: the folders, then the "--in" groups.
bool CollectSources(const std::vector<std::string>& arguments, ZQFileSystem& sources, std::vector<std::string>& names)
{
    const std::string* base = nullptr;
    SourceFolder* baseSource = nullptr;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--in") {
            if (++i == arguments.size()) {
                std::fprintf(stderr, "kvpack: --in needs a folder\n");
                return false;
            }
            base = &arguments[i];
            auto source = std::make_unique<SourceFolder>();
            baseSource = source.get();
            sources.Mount(std::move(source), *base);
            continue;
        }
        if (base) {
            if (!CollectFile(*base, arguments[i], names, *baseSource))
                return false;
            continue;
        }
        // A folder with nothing in it yet simply adds nothing.
        if (!fs::is_directory(arguments[i]))
            continue;
        auto source = std::make_unique<SourceFolder>();
        if (!CollectFolder(arguments[i], names, *source))
            return false;
        sources.Mount(std::move(source), arguments[i]);
    }
    return true;
}

int Pack(const fs::path& archivePath, const std::vector<std::string>& arguments)
{
    ZQFileSystem sources;
    std::vector<std::string> names;
    if (!CollectSources(arguments, sources, names))
        return 1;
    // Sorted, so the same sources always give the same bytes.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return PathSortsBefore(a, b); });

    std::error_code error;
    if (archivePath.has_parent_path())
        fs::create_directories(archivePath.parent_path(), error);
    // Written beside the archive and renamed over it, so a failed run never
    // leaves a half archive where the game would mount it.
    fs::path temporary = archivePath;
    temporary += ".tmp";
    bool written = false;
    {
        ZQFileLE out(std::fopen(temporary.string().c_str(), "wb"));
        if (out.GetStream())
            written = ZQArchiveBuilder::Build(sources, names, out);
        // Close also tells when the last buffered bytes or the close itself failed.
        written = out.Close() && written;
    }
    if (written) {
        fs::rename(temporary, archivePath, error);
        written = !error;
    }
    if (!written) {
        std::fprintf(stderr, "kvpack: cannot write %s\n", archivePath.string().c_str());
        fs::remove(temporary, error);
        return 1;
    }
    std::printf("kvpack: %s, %zu members\n", archivePath.string().c_str(), names.size());
    return 0;
}

int List(const fs::path& archivePath)
{
    // The disk manager takes relative paths only: its root is the archive's folder.
    ZQFileSystem files;
    files.Mount(std::make_unique<ZQPosixFileManager>(), archivePath.parent_path().string());
    ZQArchiveManager archive(&files, archivePath.filename().string());
    if (!archive.IsLoaded()) {
        std::fprintf(stderr, "kvpack: %s is not a readable archive\n", archivePath.string().c_str());
        return 1;
    }
    std::vector<std::string> names;
    archive.FindFiles("*", "", true, names);
    for (const std::string& name : names) {
        const ZQArchiveEntry* entry = archive.GetIndex().Find(name);
        std::printf("%10u  %s\n", entry ? entry->size : 0u, name.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    if (command == "pack")
        return Pack(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (command == "list" && argc == 3)
        return List(argv[2]);
    return Usage();
}
