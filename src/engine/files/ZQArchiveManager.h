#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQArchiveIndex.h"
#include "engine/files/ZQFileManager.h"

class ZQBuffer;
class ZQFileSystem;

// One ".zqa" archive, mounted behind the disk manager. The archive file stays
// open for the manager's life; an open reads the member whole into a
// ZQBuffer. A damaged archive (wrong magic, a directory that runs past the
// end) leaves the manager not loaded: it still mounts and answers nothing.
//
// Format, little-endian: the bytes '0' 'A' 'Q' 'Z'; three bytes 1 0 0; u32
// offset of the first member's bytes; u32 count; count entries of s32 name
// length, the name's bytes, u32 offset, u32 size; then the members' bytes.
class ZQArchiveManager : public ZQFileManager {
public:
    static constexpr uint32_t kMagic = 0x5A514130;  // 'ZQA0', first letter most significant
    static constexpr int32_t kHeaderSize = 15;
    // The smallest directory entry: an empty name, its offset and size.
    static constexpr int32_t kMinEntrySize = 12;

    // Opens archivePath through opener (read, binary). The opener must outlive
    // the manager, which closes the archive through it; mounting the manager
    // into the opener itself does that.
    ZQArchiveManager(ZQFileSystem* opener, const std::string& archivePath);
    ~ZQArchiveManager() override;

    // The member named path (any case, either slash), whatever the flags;
    // null when there is none or when its bytes do not lie inside the
    // archive.
    ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags flags) override;
    // kClosed for a buffer this manager handed out, kNotMine for any other.
    int32_t CloseFile(ZQFile* file) override;
    // Every member, in directory order, whose name ends with the pattern's
    // text after its last '*' ("*.ent": every definition at any depth). A
    // pattern without '*' names whole components: "sysfont.ent" finds
    // "fonts\sysfont.ent" but not "oldsysfont.ent". subFolder and recurse
    // play no part: members are listed at every depth.
    int32_t FindFiles(const std::string& pattern, const std::string& subFolder, bool recurse,
                      std::vector<std::string>& out) override;

    bool IsLoaded() const { return loaded; }
    const ZQArchiveIndex& GetIndex() const { return index; }

private:
    bool ReadDirectory();
    bool ReadEntry(int32_t archiveSize, ZQArchiveEntry& entry);
    bool ReadMember(const ZQArchiveEntry& entry, ZQBuffer& buffer);

    ZQFileSystem* opener;
    ZQFile* archive = nullptr;
    std::string archivePath;
    int32_t archiveSize = 0;
    // Where the archive file stands after our last read (-1 unknown): members
    // read one after another need no seek between them.
    int64_t readPosition = -1;
    ZQArchiveIndex index;
    // Every directory entry's name in file order, duplicates included, for
    // listings.
    std::vector<std::string> names;
    bool loaded = false;
    std::vector<std::unique_ptr<ZQBuffer>> openBuffers;
};

// A worker thread's view of the game's files: the disk first, so loose files
// win over archive members, then every archive of the working folder in the
// order the search returns them.
void MountDiskAndArchives(ZQFileSystem& files);
