/*
 * Turns a player into the bytes of a profile file and back, without touching the disk. The writer
 * puts down four 32-bit header words, has the player append its record and ends with the check
 * value that record returned. The reader takes the same fields in the same order, so a change to
 * one side needs the same change on the other.
 */
#include "app/KLVProfileFile.h"

#include <atomic>

#include "app/KLVPlayer.h"
#include "engine/files/ZQBuffer.h"
#include "engine/resources/ZQCheckedReader.h"

namespace KLVProfileFile {

namespace {
std::atomic<bool> skipCheck{false};
}

void SkipCheckComparison(bool skip) { skipCheck = skip; }

std::vector<uint8_t> Write(KLVPlayer& player, ZQProtectedText* secrets)
{
    ZQBuffer out;
    out.WriteUInt32(kMagic);
    out.WriteUInt32(kFormat);
    out.WriteUInt32(uint32_t(kRoomVersion));
    out.WriteUInt32(uint32_t(KLVPlayer::kRecordVersion));
    const uint32_t check = player.WriteRecord(out, ZQLobbyRecordScope{false, secrets});
    out.WriteUInt32(check);
    const uint8_t* data = out.GetData();
    return std::vector<uint8_t>(data, data + out.GetSize());
}

// The record is read into player before the check value is compared, so after kDamaged or
// kCorrupted the player may be partly or wholly filled.
ReadResult Read(const uint8_t* data, size_t size, KLVPlayer& player, ZQProtectedText* secrets)
{
    if (size < 4 || size > kMaxFileBytes)
        return size < 4 ? ReadResult::kNotProfile : ReadResult::kDamaged;
    ZQBuffer file;
    file.WriteBytes(int32_t(size), data);
    file.Seek(0, 0);
    ZQCheckedReader in(file);
    uint32_t magic = 0, format = 0, roomVersion = 0, recordVersion = 0;
    if (!in.ReadU32(magic) || magic != kMagic)
        return ReadResult::kNotProfile;
    if (!in.ReadU32(format) || !in.ReadU32(roomVersion) || !in.ReadU32(recordVersion))
        return ReadResult::kDamaged;
    // Compared unsigned before the casts below: 0xFFFFFFFF is refused here instead of becoming
    // version -1. Older versions pass and are left to ReadRecord.
    if (roomVersion > uint32_t(kRoomVersion) || recordVersion > uint32_t(KLVPlayer::kRecordVersion))
        return ReadResult::kDamaged;
    uint32_t check = 0, stored = 0;
    if (!player.ReadRecord(in, int32_t(roomVersion), int32_t(recordVersion), ZQLobbyRecordScope{false, secrets},
                           check) ||
        !in.ReadU32(stored))
        return ReadResult::kDamaged;
    if (stored != check && !skipCheck.load(std::memory_order_relaxed))
        return ReadResult::kCorrupted;
    return ReadResult::kOk;
}

std::string FileName(const KLVPlayer& player) { return GuidToText(player.playerId) + kExtension; }

}  // namespace KLVProfileFile
