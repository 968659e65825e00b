/*
 * Packs named byte blocks into one archive image and writes it to a file. Build reads each source
 * whole through the file system into a Member, passes the list to Encode and writes the result in
 * a single call. Encode works purely in memory and totals the sizes first, because the directory
 * precedes the data yet must state where each member's bytes will lie.
 */
#include "engine/files/ZQArchiveBuilder.h"

#include <algorithm>
#include <limits>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"

namespace {

// ZQArchiveManager casts offsets and sizes to int32_t when it reads a member, so the whole archive
// has to stay within that range.
constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

void PutUInt32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first whatever the host's byte order: kMagic 0x5A514130 goes out as 30 41 51 5A.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

bool ReadWhole(ZQFileSystem& opener, const std::string& name, std::vector<uint8_t>& bytes)
{
    ZQFile* file = opener.OpenFile(name, ZQFileOpen::Read | ZQFileOpen::Binary);
    if (!file)
        return false;
    int32_t size = file->GetSize();
    bool read = size >= 0;
    if (read) {
        bytes.resize(static_cast<size_t>(size));
        file->Seek(0, 0);
        // An empty file counts as read without a ReadBytes call, since bytes.data() may then be
        // null. A short read fails, but the file is still closed below.
        read = size == 0 || file->ReadBytes(size, bytes.data()) == size;
    }
    opener.CloseFile(file);
    return read;
}

}  // namespace

bool ZQArchiveBuilder::Encode(const std::vector<Member>& members, std::vector<uint8_t>& out)
{
    uint64_t directorySize = 0;
    uint64_t dataSize = 0;
    for (const Member& member : members) {
        directorySize += ZQArchiveManager::kMinEntrySize + member.name.size();
        dataSize += member.bytes.size();
    }
    // One member "a.ent" of 10 bytes gives a directory of 12 + 5 = 17, so its data starts at 15 +
    // 17 = 32 and the archive is 42 bytes long.
    uint64_t dataStart = ZQArchiveManager::kHeaderSize + directorySize;
    if (dataStart + dataSize > kLimit)
        return false;

    std::vector<uint8_t> archive;
    archive.reserve(static_cast<size_t>(dataStart + dataSize));
    PutUInt32(archive, ZQArchiveManager::kMagic);
    archive.insert(archive.end(), {1, 0, 0});
    PutUInt32(archive, static_cast<uint32_t>(dataStart));
    PutUInt32(archive, static_cast<uint32_t>(members.size()));
    uint64_t offset = dataStart;
    for (const Member& member : members) {
        PutUInt32(archive, static_cast<uint32_t>(member.name.size()));
        archive.insert(archive.end(), member.name.begin(), member.name.end());
        PutUInt32(archive, static_cast<uint32_t>(offset));
        PutUInt32(archive, static_cast<uint32_t>(member.bytes.size()));
        offset += member.bytes.size();
    }
    for (const Member& member : members)
        archive.insert(archive.end(), member.bytes.begin(), member.bytes.end());
    out = std::move(archive);
    return true;
}

bool ZQArchiveBuilder::Build(ZQFileSystem& opener, const std::vector<std::string>& names, ZQFile& out,
                             const Progress& progress)
{
    auto tell = [&progress](int32_t stage, int32_t amount) {
        if (progress)
            progress(stage, amount);
    };
    // Clamped so that doubling it cannot overflow int32_t.
    int32_t count = static_cast<int32_t>(std::min<size_t>(names.size(), kLimit / 2));
    tell(1, 2 * count);

    std::vector<Member> members;
    members.reserve(names.size());
    for (const std::string& name : names) {
        Member member{name, {}};
        if (!ReadWhole(opener, name, member.bytes)) {
            LogMessage("Archive source %s could not be read", name.c_str());
            return false;
        }
        members.push_back(std::move(member));
        tell(2, 1);
    }
    std::vector<uint8_t> bytes;
    if (!Encode(members, bytes)) {
        LogMessage("Archive of %zu members is too large", members.size());
        return false;
    }
    int32_t size = static_cast<int32_t>(bytes.size());
    if (out.WriteBytes(size, bytes.data()) != size) {
        LogMessage("Archive of %zu members could not be written", members.size());
        return false;
    }
    for (size_t i = 0; i < members.size(); ++i)
        tell(2, 1);
    return true;
}
