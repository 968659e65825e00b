// The archive reader over any bytes: once from memory (the archive seen as a
// ZQBuffer) and once from a file on disk (a ZQFileLE), since the two answer
// past-end reads differently. Every member listed is opened, read and closed.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"

namespace {

constexpr const char* kName = "fuzz.zqa";

// Serves the input as the one file kName.
class MemorySource : public ZQFileManager {
public:
    MemorySource(const uint8_t* data, size_t size) : data(data), size(size) {}

    ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags) override
    {
        if (path != kName)
            return nullptr;
        auto buffer = std::make_unique<ZQBuffer>();
        buffer->Allocate(static_cast<int32_t>(size), 0);
        if (size > 0)
            std::memcpy(buffer->GetData(), data, size);
        open.push_back(std::move(buffer));
        return open.back().get();
    }

    int32_t CloseFile(ZQFile* file) override
    {
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (it->get() == file) {
                open.erase(it);
                return kClosed;
            }
        }
        return kNotMine;
    }

    int32_t FindFiles(const std::string&, const std::string&, bool, std::vector<std::string>&) override { return 0; }

private:
    const uint8_t* data;
    size_t size;
    std::vector<std::unique_ptr<ZQBuffer>> open;
};

void Exercise(ZQFileSystem& files)
{
    files.Mount(std::make_unique<ZQArchiveManager>(&files, kName), "");
    std::vector<std::string> names;
    files.FindFiles("*", "", true, names);
    files.FindFiles("a.ent", "", true, names);
    names.push_back("A/B.ENT");
    size_t tried = 0;
    for (const std::string& name : names) {
        if (++tried > 64)
            break;
        ZQFile* member = files.OpenFile(name, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (!member)
            continue;
        std::vector<uint8_t> bytes(static_cast<size_t>(member->GetSize()));
        if (!bytes.empty())
            member->ReadBytes(static_cast<int32_t>(bytes.size()), bytes.data());
        member->ReadUInt32();
        files.CloseFile(member);
    }
}

// One folder for the whole run, removed at exit. Kept in a plain array: an
// exit handler must not reach a static std::string already destroyed.
char tempFolder[64];

const char* TempFolder()
{
    if (tempFolder[0] == '\0') {
        std::strcpy(tempFolder, "/tmp/kvfuzz-archive-XXXXXX");
        if (!mkdtemp(tempFolder))
            abort();
        atexit([] {
            unlink((std::string(tempFolder) + "/" + kName).c_str());
            rmdir(tempFolder);
        });
    }
    return tempFolder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        ZQFileSystem files;
        files.Mount(std::make_unique<MemorySource>(data, size), "");
        Exercise(files);
    }
    {
        std::string path = std::string(TempFolder()) + "/" + kName;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            abort();
        if (size > 0 && std::fwrite(data, 1, size, out) != size)
            abort();
        std::fclose(out);
        ZQFileSystem files;
        files.Mount(std::make_unique<ZQPosixFileManager>(), TempFolder());
        Exercise(files);
    }
    return 0;
}
