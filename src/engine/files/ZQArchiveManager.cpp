/*
 * Serves the members of one archive file as in-memory buffers. The constructor opens the archive
 * and reads its directory into an index for lookups and a name list for searches; unless that
 * succeeds, OpenFile answers null. OpenFile finds the entry, has ReadMember copy its bytes into a
 * ZQBuffer and keeps that buffer until CloseFile or the destructor frees it. Member reads share
 * the one archive file, so its position is tracked between them.
 */
#include "engine/files/ZQArchiveManager.h"

#include <algorithm>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFileSystem.h"

ZQArchiveManager::ZQArchiveManager(ZQFileSystem* opener, const std::string& archivePath)
    : opener(opener), archivePath(archivePath)
{
    if (!opener || archivePath.empty())
        return;
    archive = opener->OpenFile(archivePath, ZQFileOpen::Read | ZQFileOpen::Binary);
    loaded = archive && ReadDirectory();
}

ZQArchiveManager::~ZQArchiveManager()
{
    openBuffers.clear();
    // A null opener leaves archive null, so this check covers both pointers.
    if (archive)
        opener->CloseFile(archive);
    index.Clear();
    root.clear();
}

bool ZQArchiveManager::ReadDirectory()
{
    if (loaded)
        return false;
    // Kept in the field because ReadMember later checks each member's range against it.
    archiveSize = archive->GetSize();
    if (archiveSize < kHeaderSize)
        return false;
    archive->Seek(0, 0);
    if (archive->Tell() != 0)
        return false;
    if (archive->ReadUInt32() != kMagic)
        return false;
    // The three bytes after the magic are skipped unchecked, but they must be consumed to reach
    // the fields behind them.
    for (int i = 0; i < 3; ++i)
        archive->ReadUInt8();
    archive->ReadUInt32();  // start of the members' bytes: the entries say where each one is
    uint32_t count = archive->ReadUInt32();
    // Checked before reading, so a hostile count cannot keep the loop going
    // long after the file has ended.
    if (count > static_cast<uint32_t>((archiveSize - kHeaderSize) / kMinEntrySize)) {
        LogMessage("Archive %s is damaged: %u entries cannot fit in %d bytes", archivePath.c_str(), count,
                   static_cast<int>(archiveSize));
        return false;
    }
    index.Clear();
    names.clear();
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ZQArchiveEntry entry;
        if (!ReadEntry(archiveSize, entry)) {
            LogMessage("Archive %s is damaged: directory entry %u runs past the end", archivePath.c_str(), i);
            index.Clear();
            names.clear();
            return false;
        }
        names.push_back(entry.name);
        index.Insert(entry);  // a name seen before keeps its first entry
    }
    return true;
}

bool ZQArchiveManager::ReadEntry(int32_t size, ZQArchiveEntry& entry)
{
    // Taken before the length field, so kMinEntrySize covers that field as well as the offset and
    // size. In a 100-byte archive an entry at 80 may have a name of at most 100 - 80 - 12 = 8
    // bytes.
    int32_t position = archive->Tell();
    int32_t length = archive->ReadInt32();
    // The name is read only when it and the two numbers after it are there.
    if (position < 0 || length < 0 || length > size - position - kMinEntrySize)
        return false;
    std::string name(static_cast<size_t>(length), '\0');
    if (length > 0 && archive->ReadBytes(length, name.data()) != length)
        return false;
    name.resize(std::strlen(name.c_str()));  // a stored name ends at its first NUL, like any string field
    entry.name = std::move(name);
    entry.offset = archive->ReadUInt32();
    entry.size = archive->ReadUInt32();
    return true;
}

bool ZQArchiveManager::ReadMember(const ZQArchiveEntry& entry, ZQBuffer& buffer)
{
    // Summed in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and pass the
    // check. Once it passes, both values fit int32_t for the casts below.
    uint64_t end = static_cast<uint64_t>(entry.offset) + entry.size;
    if (end > static_cast<uint64_t>(archiveSize)) {
        LogMessage("Archive %s: member %s lies outside the archive (offset %u, size %u)", archivePath.c_str(),
                   entry.name.c_str(), entry.offset, entry.size);
        return false;
    }
    int32_t size = static_cast<int32_t>(entry.size);
    buffer.Allocate(size, 0);
    if (size == 0)
        return true;
    int32_t offset = static_cast<int32_t>(entry.offset);
    // A member at 32 of 10 bytes leaves readPosition at 42, so a member starting at 42 is read
    // without a seek. Otherwise Tell, not Seek's result, decides whether the move worked.
    const bool placed = readPosition == offset || (archive->Seek(0, offset), archive->Tell() == offset);
    // Forgotten before the read, so that after any failure the next member seeks afresh.
    readPosition = -1;
    if (!placed || archive->ReadBytes(size, buffer.GetData()) != size) {
        LogMessage("Archive %s: member %s could not be read", archivePath.c_str(), entry.name.c_str());
        return false;
    }
    readPosition = int64_t(offset) + size;
    return true;
}

ZQFile* ZQArchiveManager::OpenFile(const std::string& path, ZQFileOpenFlags)
{
    if (!loaded || path.empty())
        return nullptr;
    const ZQArchiveEntry* entry = index.Find(path);
    if (!entry)
        return nullptr;
    auto buffer = std::make_unique<ZQBuffer>();
    if (!ReadMember(*entry, *buffer))
        return nullptr;
    openBuffers.push_back(std::move(buffer));
    // The caller gets a plain pointer while the manager keeps ownership; moving the unique_ptr
    // into the vector, or growing the vector, does not move the buffer itself.
    return openBuffers.back().get();
}

int32_t ZQArchiveManager::CloseFile(ZQFile* file)
{
    auto found = std::find_if(openBuffers.begin(), openBuffers.end(),
                              [file](const std::unique_ptr<ZQBuffer>& open) { return open.get() == file; });
    if (!file || found == openBuffers.end())
        return kNotMine;
    openBuffers.erase(found);
    return kClosed;
}

int32_t ZQArchiveManager::FindFiles(const std::string& pattern, const std::string&, bool,
                                    std::vector<std::string>& out)
{
    // Text before the last '*' is ignored, and a lone "*" leaves an empty suffix that matches
    // every name.
    size_t star = pattern.rfind('*');
    bool wholeComponents = star == std::string::npos;
    std::string_view suffix = pattern;
    if (!wholeComponents)
        suffix.remove_prefix(star + 1);
    for (const std::string& name : names) {
        if (name.size() < suffix.size())
            continue;
        size_t start = name.size() - suffix.size();
        if (ComparePaths(std::string_view(name).substr(start), suffix) != 0)
            continue;
        // For "sysfont.ent", "fonts\sysfont.ent" has start 6 and a separator at 5, so it is
        // listed; "oldsysfont.ent" has start 3 and a 'd' at 2, so it is not.
        if (wholeComponents && start > 0 && !IsPathSeparator(name[start - 1]))
            continue;
        out.push_back(name);
    }
    return 0;
}

void MountDiskAndArchives(ZQFileSystem& files)
{
    // The disk has to be mounted before the search, which goes through the same file system. The
    // archive names are collected before any archive is mounted, so a "*.zqa" member inside an
    // archive is not picked up.
    files.Mount(CreateDiskFileManager(), "");
    std::vector<std::string> archives;
    files.FindFiles("*.zqa", "", false, archives);
    for (const std::string& name : archives)
        files.Mount(std::make_unique<ZQArchiveManager>(&files, name), "");
}
